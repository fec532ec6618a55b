// The backend's reports endpoint.

#include "reports/mobile_api_client_reports.h"

#include "client/http_text.h"
#include "client/mobile_api_client.h"

using namespace Qt::Literals::StringLiterals;

QCoro::Task<ReportBreakdowns> fetchReportBreakdowns(QVTMobileApiClient &client, QString start, QString end)
{
    // The query carries all three keys every time, even when start or end is empty. Unlike the
    // losses request, no bound is dropped here.
    const QString query = qvtEncodeQuery({{u"view"_s, u"breakdowns"_s}, {u"start"_s, start}, {u"end"_s, end}});
    RequestOptions options;
    options.readDocument = false;
    const ApiCallResult result = co_await client.request(u"GET"_s, u"/reports.php?"_s + query, options);
    // The breakdowns are read from the reply's "payload" object, not from its top level.
    const QJsonObject payload = asMap(asMap(result.data).value(u"payload"_s));
    std::optional<ReportBreakdowns> read = ReportBreakdowns::fromJson(payload);
    // An unreadable payload reaches the awaiting caller as an API exception, not as an empty
    // record.
    if (!read)
        throw QVTApiException(u"Rayons et affluence illisibles."_s);
    co_return std::move(*read);
}
