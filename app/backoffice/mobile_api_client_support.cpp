// The support code of the signed-in establishment.

#include "backoffice/mobile_api_client_support.h"
#include "backoffice/support_code.h"
#include "client/mobile_api_client.h"

using namespace Qt::Literals::StringLiterals;

QCoro::Task<QVTSupportCodePayload> fetchSupportCode(QVTMobileApiClient &client, QString action)
{
    const QString asked = action.trimmed().toLower();
    RequestOptions options;
    options.body = QJsonObject{{u"action"_s, asked == u"status" ? u"status"_s : u"generate"_s}};
    const ApiCallResult result = co_await client.request(u"POST"_s, u"/support_code.php"_s, std::move(options));
    co_return QVTSupportCodePayload::fromApiJson(asMap(result.data));
}
