/*
 * Wraps the three public call-screen requests, all aimed at the client's "/call_screen.php" path.
 * Opening posts an action and hands the reply map, together with the base URL, to
 * QVTPublicCallScreen::fromResponse. Reading and saving the settings both ask the client for the
 * parsed reply document, so the categories keep the order they were written in.
 */
#include "mobile_api_client_public_call.h"

#include "client/http_text.h"
#include "client/mobile_api_client.h"
#include "client/reply_document.h"

using namespace Qt::Literals::StringLiterals;

namespace {

RequestOptions publicCallPost(QJsonObject body)
{
    RequestOptions options;
    options.body = QJsonValue(std::move(body));
    return options;
}

QVTCallScreenSettingsReply publicCallSettingsReply(const ApiCallResult &result)
{
    QVTCallScreenSettingsReply reply;
    // With a document the categories come in the order the reply wrote them. Without one they fall
    // back to iterating the JSON object, which is sorted by key, so categories written as "b" then
    // "a" arrive as "a" then "b".
    if (result.document) {
        reply.map = result.document->object();
        reply.categories = result.document->fieldsInOrder("categories"_L1);
    } else {
        reply.map = asMap(result.data);
        const QJsonObject categories = reply.map.value("categories"_L1).toObject();
        for (auto it = categories.begin(); it != categories.end(); ++it)
            reply.categories.append({it.key(), it.value()});
    }
    return reply;
}

} // namespace

QCoro::Task<QVTPublicCallScreen> openPublicCallScreen(QVTMobileApiClient &client)
{
    // The base URL is read before the await, so the screen is built with the address the request
    // was sent to even if the client's base changes while it is pending.
    const QString baseUrl = client.baseUrl();
    auto pending = client.request(u"POST"_s, u"/call_screen.php"_s, publicCallPost(QJsonObject{{u"action"_s, u"open"_s}}));
    const ApiCallResult result = co_await std::move(pending);
    co_return QVTPublicCallScreen::fromResponse(baseUrl, asMap(result.data));
}

QCoro::Task<QVTCallScreenSettingsReply> fetchCallScreenSettings(QVTMobileApiClient &client)
{
    RequestOptions options;
    options.readDocument = true;
    auto pending = client.request(u"GET"_s, u"/call_screen.php"_s, std::move(options));
    const ApiCallResult result = co_await std::move(pending);
    co_return publicCallSettingsReply(result);
}

QCoro::Task<QVTCallScreenSettingsReply> saveCallScreenSettings(QVTMobileApiClient &client, QJsonObject body)
{
    RequestOptions options = publicCallPost(std::move(body));
    options.readDocument = true;
    auto pending = client.request(u"POST"_s, u"/call_screen.php"_s, std::move(options));
    const ApiCallResult result = co_await std::move(pending);
    co_return publicCallSettingsReply(result);
}
