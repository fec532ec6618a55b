#pragma once

// The support code of the signed-in establishment.

#include "backoffice/support_code.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

class QVTMobileApiClient;

// POST /support_code.php {action}: "status" when asked (trimmed, any case),
// "generate" otherwise, which issues a new code.
QCoro::Task<QVTSupportCodePayload> fetchSupportCode(QVTMobileApiClient &client,
                                                    QString action = QStringLiteral("generate"));

// ---- support tickets: "/support_tickets.php" ------------------------------

struct QVTSupportTicketsResult;
struct QVTSupportTicketDetailResult;

// An attached picture: file name, MIME type and Base64 content; all three
// empty when there is none.
struct QVTSupportAttachment
{
    QString name;
    QString mime;
    QString base64;
};

// GET, with "st" (status key) then "q" (search), each only when not blank.
QCoro::Task<QVTSupportTicketsResult> fetchSupportTickets(QVTMobileApiClient &client, QString search,
                                                         QString status);
// GET "?ticket=<code>".
QCoro::Task<QVTSupportTicketDetailResult> fetchSupportTicketDetail(QVTMobileApiClient &client, QString code);
// POST {subject_b64, category, priority, message_b64, attachment_name,
// attachment_mime, attachment_base64}.
QCoro::Task<> createSupportTicket(QVTMobileApiClient &client, QString subject, QString category, QString priority,
                                  QString message, QVTSupportAttachment attachment);
// POST {action: "status", ticket_code, status}.
QCoro::Task<> updateSupportTicketStatus(QVTMobileApiClient &client, QString code, QString status);
// POST {action: "reply", ticket_code, message_b64, attachment_name,
// attachment_mime, attachment_base64}.
QCoro::Task<> replySupportTicket(QVTMobileApiClient &client, QString code, QString message,
                                 QVTSupportAttachment attachment);

// The standard Base64 of the UTF-8 bytes of a text, sanitised and trimmed.
QString qvtSupportTextBase64(const QString &text);

// ---- help centre: GET "/help_center.php" ------------------------------------

// The reply's "topics": each element that is a map, in order.
QCoro::Task<QList<QJsonObject>> fetchHelpCenter(QVTMobileApiClient &client);
