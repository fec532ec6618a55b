// The losses record of the backend.

#include "reports/mobile_api_client_perte.h"

#include "client/http_text.h"
#include "client/mobile_api_client.h"

// Both bounds are trimmed first, so a bound made only of spaces counts as absent. If either one is
// absent, the request goes out with no query at all.
QCoro::Task<QVTPerteResult> fetchPerte(QVTMobileApiClient &client, QString start, QString end)
{
    start = start.trimmed();
    end = end.trimmed();
    QString path = QStringLiteral("/perte.php");
    if (!start.isEmpty() && !end.isEmpty())
        path += QLatin1Char('?') + qvtEncodeQuery({{QStringLiteral("start"), start}, {QStringLiteral("end"), end}});
    const ApiCallResult result = co_await client.request(QStringLiteral("GET"), path);
    co_return QVTPerteResult::fromApiJson(asMap(result.data));
}
