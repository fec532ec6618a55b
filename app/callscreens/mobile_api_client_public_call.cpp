#include "mobile_api_client_public_call.h"

#include "client/http_text.h"
#include "client/mobile_api_client.h"

using namespace Qt::Literals::StringLiterals;

namespace {

RequestOptions publicCallPost(QJsonObject body)
{
    RequestOptions options;
    options.body = QJsonValue(std::move(body));
    return options;
}

} // namespace

QCoro::Task<QVTPublicCallScreen> openPublicCallScreen(QVTMobileApiClient &client)
{
    const QString baseUrl = client.baseUrl();
    auto pending = client.request(u"POST"_s, u"/call_screen.php"_s, publicCallPost(QJsonObject{{u"action"_s, u"open"_s}}));
    const ApiCallResult result = co_await std::move(pending);
    co_return QVTPublicCallScreen::fromResponse(baseUrl, asMap(result.data));
}

QCoro::Task<QJsonObject> fetchCallScreenSettings(QVTMobileApiClient &client)
{
    auto pending = client.request(u"GET"_s, u"/call_screen.php"_s);
    const ApiCallResult result = co_await std::move(pending);
    co_return asMap(result.data);
}

QCoro::Task<QJsonObject> saveCallScreenSettings(QVTMobileApiClient &client, QJsonObject body)
{
    auto pending = client.request(u"POST"_s, u"/call_screen.php"_s, publicCallPost(std::move(body)));
    const ApiCallResult result = co_await std::move(pending);
    co_return asMap(result.data);
}
