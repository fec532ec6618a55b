#pragma once

// The short-lived support code the backend issues for the signed-in
// establishment, with the support service's identifier, state and line.

#include <QJsonObject>
#include <QString>

// QVT_SUPPORT_PHONE: the support line's number in international form (a "+"
// then digits), used when a reply gives none.
QString qvtDefaultSupportPhone();

struct QVTSupportCodePayload
{
    QString identifier;
    QString code;
    qint64 remaining_seconds = 0;
    bool support_is_open = true;
    QString support_status_label = QStringLiteral("ouvert");
    // Whether the reply gave a label at all: without one the label above
    // reads "ouvert", and the sidebar card words the open flag instead.
    bool support_status_label_sent = false;
    QString support_phone_tel = qvtDefaultSupportPhone();
    QString support_image_url;

    // Never fails: missing or mistyped values keep the defaults above.
    static QVTSupportCodePayload fromApiJson(const QJsonObject &json);
};
