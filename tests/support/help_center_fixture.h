#pragma once

// Sample help centre topics, as the backend publishes them: answers with
// chips of each tone, inline SVG icons (printer, calendar, lock with check…),
// a picture, links and a script that must never run. Shared by the tests, the
// demo backend and the rendering benchmark.

#include "backoffice/help_html.h"

#include <QJsonArray>
#include <QList>
#include <QString>

// The five topics; the picture's "src" is picturePath (relative to the web
// origin, or absolute).
QJsonArray helpCenterSampleTopics(const QString &picturePath = QStringLiteral("/demo-help/caisse.png"));
// The heaviest sample answer (chips, icons, a picture).
QString helpCenterSampleAnswer(const QString &picturePath = QStringLiteral("/demo-help/caisse.png"));
// A PNG picture for the answers (drawn with shapes only).
QByteArray helpCenterSamplePicture();

// Answers that no writer means to send: the shapes that once froze or
// crashed the help centre, at their first size, at the limits of an answer
// and just past them (the hostile answers' tests and benchmark).
struct HelpHtmlHostileAnswer
{
    const char *name;
    QString html;
    QVTHelpHtmlRefusal expected; // none: drawn
};

QList<HelpHtmlHostileAnswer> helpHtmlHostileAnswers();

// Answers a help author would write, within the input limits, each drawn
// whole: a FAQ of nine sections (13.8 KB), a price table of 101 rows, 120
// short paragraphs, a FAQ of 30 KiB with headings, lists, links, pictures
// and chips.
struct HelpHtmlBenignAnswer
{
    const char *name;
    QString html;
    int blocks; // paragraphs and pictures of its plan
};

QList<HelpHtmlBenignAnswer> helpHtmlBenignAnswers();
