// The support code of the signed-in establishment.

#include "backoffice/mobile_api_client_support.h"
#include "backoffice/support_code.h"
#include "backoffice/support_tickets.h"
#include "client/http_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/reply_document.h"

#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

QCoro::Task<QVTSupportCodePayload> fetchSupportCode(QVTMobileApiClient &client, QString action)
{
    // Example: " Status " becomes "status" and sends "status". "", "generate" or any other text
    // sends "generate".
    const QString asked = action.trimmed().toLower();
    RequestOptions options;
    options.body = QJsonObject{{u"action"_s, asked == u"status" ? u"status"_s : u"generate"_s}};
    const ApiCallResult result = co_await client.request(u"POST"_s, u"/support_code.php"_s, std::move(options));
    co_return QVTSupportCodePayload::fromApiJson(asMap(result.data));
}

// ---- support tickets ----------------------------------------------------------

QString qvtSupportTextBase64(const QString &text)
{
    // The text is sanitised first, then encoded as UTF-8, then Base64. Reading the Base64 as
    // Latin-1 loses nothing, because its characters are all ASCII.
    return QString::fromLatin1(qvtTypedText(text).toUtf8().toBase64());
}

QCoro::Task<QVTSupportTicketsResult> fetchSupportTickets(QVTMobileApiClient &client, QString search, QString status)
{
    QueryItems query;
    // Both the emptiness test and the value sent use the trimmed text. "st" goes before "q". When
    // both are blank, the path has no "?" at all.
    if (!status.trimmed().isEmpty())
        query.append({u"st"_s, status.trimmed()});
    if (!search.trimmed().isEmpty())
        query.append({u"q"_s, search.trimmed()});
    QString path = u"/support_tickets.php"_s;
    if (!query.isEmpty())
        path += u"?"_s + qvtEncodeQuery(query);
    RequestOptions options;
    // A parsed document is requested. When the pipeline supplies one, the result is built from it.
    // Otherwise the result falls back to the JSON data map.
    options.readDocument = true;
    auto pending = client.request(u"GET"_s, path, std::move(options));
    const ApiCallResult result = co_await std::move(pending);
    if (result.document)
        co_return QVTSupportTicketsResult::fromDocument(*result.document);
    co_return QVTSupportTicketsResult::fromApiJson(asMap(result.data));
}

QCoro::Task<QVTSupportTicketDetailResult> fetchSupportTicketDetail(QVTMobileApiClient &client, QString code)
{
    // The code is sanitised, then query-encoded, so its characters cannot change the query string.
    const QString path = u"/support_tickets.php?"_s + qvtEncodeQuery({{u"ticket"_s, qvtTypedText(code)}});
    RequestOptions options;
    options.readDocument = true;
    auto pending = client.request(u"GET"_s, path, std::move(options));
    const ApiCallResult result = co_await std::move(pending);
    if (result.document)
        co_return QVTSupportTicketDetailResult::fromDocument(*result.document);
    co_return QVTSupportTicketDetailResult::fromApiJson(asMap(result.data));
}

QCoro::Task<> createSupportTicket(QVTMobileApiClient &client, QString subject, QString category, QString priority,
                                  QString message, QVTSupportAttachment attachment)
{
    RequestOptions options;
    // Subject and message travel as Base64 of the sanitised text. Category, priority and the
    // attachment's name and MIME type are sanitised. The attachment's Base64 is sent unchanged,
    // and with no attachment, all three attachment fields are empty strings.
    options.body = QJsonObject{{u"subject_b64"_s, qvtSupportTextBase64(subject)},
                               {u"category"_s, qvtTypedText(category)},
                               {u"priority"_s, qvtTypedText(priority)},
                               {u"message_b64"_s, qvtSupportTextBase64(message)},
                               {u"attachment_name"_s, qvtTypedText(attachment.name)},
                               {u"attachment_mime"_s, qvtTypedText(attachment.mime)},
                               {u"attachment_base64"_s, attachment.base64}};
    auto pending = client.request(u"POST"_s, u"/support_tickets.php"_s, std::move(options));
    // The reply's content is not read. The task finishes once the request has been awaited.
    co_await std::move(pending);
}

QCoro::Task<> updateSupportTicketStatus(QVTMobileApiClient &client, QString code, QString status)
{
    RequestOptions options;
    options.body = QJsonObject{{u"action"_s, u"status"_s},
                               {u"ticket_code"_s, qvtTypedText(code)},
                               {u"status"_s, qvtTypedText(status)}};
    auto pending = client.request(u"POST"_s, u"/support_tickets.php"_s, std::move(options));
    co_await std::move(pending);
}

QCoro::Task<> replySupportTicket(QVTMobileApiClient &client, QString code, QString message,
                                 QVTSupportAttachment attachment)
{
    RequestOptions options;
    // This is the same layout as a new ticket, minus subject, category and priority, with the
    // ticket named by its sanitised code.
    options.body = QJsonObject{{u"action"_s, u"reply"_s},
                               {u"ticket_code"_s, qvtTypedText(code)},
                               {u"message_b64"_s, qvtSupportTextBase64(message)},
                               {u"attachment_name"_s, qvtTypedText(attachment.name)},
                               {u"attachment_mime"_s, qvtTypedText(attachment.mime)},
                               {u"attachment_base64"_s, attachment.base64}};
    auto pending = client.request(u"POST"_s, u"/support_tickets.php"_s, std::move(options));
    co_await std::move(pending);
}

// ---- help centre -----------------------------------------------------------------

QCoro::Task<QList<QJsonObject>> fetchHelpCenter(QVTMobileApiClient &client)
{
    auto pending = client.request(u"GET"_s, u"/help_center.php"_s);
    const ApiCallResult result = co_await std::move(pending);
    // An absent or non-list "topics" is passed straight to qvtMapList.
    co_return qvtMapList(asMap(result.data).value("topics"_L1));
}
