#pragma once

// Notices: the one way the program reports a result or an error to the user.
// A short toast over the whole window, one at a time, for 3 s, coloured by
// its tone; the tone is the caller's or inferred from the French wording, a
// few messages are rewritten to a fixed wording and a few are never shown.
//
// The rules are free functions (tested with tables); notices_toast.cpp holds
// the toast itself.

#include <QRgb>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

enum class QVTNoticeTone { success, warning, danger };

// Background colour of a notice.
QRgb qvtNoticeBackground(QVTNoticeTone tone);
// Colour of its text.
inline constexpr QRgb kQvtNoticeTextColor = 0xFF111929;

// ---- rules ----------------------------------------------------------------

// Trimmed, every run of white space as one space, lower case.
QString qvtNoticeNormalize(const QString &text);
// The text shown for a message (its fixed rewrites, else the message trimmed).
QString qvtNoticeNormalizeMessage(const QString &message);
// Whether a display text is never shown (applied to its normalised form).
bool qvtNoticeShouldSkip(const QString &displayText);
// The tone inferred from a display text (applied to its normalised form).
QVTNoticeTone qvtNoticeInferTone(const QString &displayText);
// The tone a notice takes: danger for marketplace and offline errors whatever
// the caller asked, else the caller's tone, else the inferred one.
QVTNoticeTone qvtNoticeEffectiveTone(const QString &message, std::optional<QVTNoticeTone> tone);

// Layout: compact (a bar along the bottom edge) when the window's shortest
// side is below 700 or unknown (an empty size); else a wide card whose width
// is at most the window width less 30 (1200 less 30 when unknown), a limit
// never below 260.
bool qvtNoticeIsCompact(int windowWidth, int windowHeight);
int qvtNoticeCardMaxWidth(int windowWidth);

// ---- showing ----------------------------------------------------------------

// Shows a notice over the window of `context` (nothing without a context).
// Replaces the current notice at once. Never fails.
void qvtShowNotice(QWidget *context, const QString &message, std::optional<QVTNoticeTone> tone = std::nullopt);
// Removes the current notice at once, without animation; nothing without one.
void qvtDismissNotice();
// A screen's snack bar shown as a notice instead: its plain text trimmed, or
// when empty the plain text of its rich text (HTML) trimmed; nothing when
// both are empty.
void qvtShowNoticeFromSnackBar(QWidget *context, const QString &plainText, const QString &richText = {},
                               std::optional<QVTNoticeTone> tone = std::nullopt);
// The notice callback of preparation prints, bound to a screen: while that
// screen exists it shows "Commande envoyée en préparation. " followed by
// "Ticket envoyé aux imprimantes disponibles." for the warning tone, else by
// "Impression impossible.", a line break and the message, in that tone.
std::function<void(const QString &message, QVTNoticeTone tone)> qvtPreparationPrintNoticeHandler(QWidget *context);

// The current notice's widget (object name "qvtNotice"), or null. For tests
// and for screens that must keep clear of it.
QWidget *qvtCurrentNotice();

// Durations in milliseconds; tests shorten them.
struct QVTNoticeTimings
{
    int visibleMs = 3000; // until it hides by itself
    int slideMs = 220;    // slide in, slide out, and removal after hiding
};
QVTNoticeTimings &qvtNoticeTimings();
