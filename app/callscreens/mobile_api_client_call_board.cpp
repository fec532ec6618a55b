/*
 * Builds the two call-board requests to the back office's ajax gateway. Each one validates its
 * arguments, throwing QVTApiException before anything is sent, and builds a query that names the
 * script in "f" alongside the screen id, the company and a millisecond timestamp. The URL it sends
 * to through the client's request replaces the base path entirely. The fetch is a GET whose reply
 * map is parsed into a QVTCallBoardResult; the action is a form-encoded POST whose reply map is
 * returned unchanged.
 */
#include "mobile_api_client_call_board.h"

#include "client/http_text.h"
#include "client/mobile_api_client.h"

#include <QDateTime>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

QString callBoardInvalidMessage()
{
    return u"Paramètres d'appel invalides."_s;
}

// The gateway's address: the base URL's origin, whatever its path.
QUrl callBoardGatewayUrl(const QVTMobileApiClient &client, const QueryItems &query)
{
    const QUrl base(client.baseUrl());
    // Only the scheme, the host and an explicit port (port() is -1 when none is given) are kept.
    // Whatever path the base URL has is dropped, so the gateway always sits at the origin's root.
    QString origin = base.scheme() + u"://"_s + base.host();
    if (base.port() != -1)
        origin += u':' + QString::number(base.port());
    return QUrl(origin + u"/admin/ajax.php?"_s + qvtEncodeQuery(query));
}

RequestOptions callBoardOptions(QUrl url)
{
    RequestOptions options;
    options.url = std::move(url);
    options.refusalMessage = u"Erreur API d'appel"_s;
    options.readStatusField = false;
    return options;
}

QString callBoardNowMs()
{
    // A fresh epoch-millisecond value on each request makes every URL distinct, which keeps a
    // cache from answering with an earlier reply.
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

} // namespace

QCoro::Task<QVTCallBoardResult> fetchCallBoard(QVTMobileApiClient &client, qint64 entreprise, QString screenId,
                                               QString startSql, QString endSql)
{
    // The id is trimmed before the check, so a blank id counts as missing. The two SQL bounds are
    // only trimmed, never checked, and an empty bound is sent as empty.
    screenId = screenId.trimmed();
    if (entreprise <= 0 || screenId.isEmpty())
        throw QVTApiException(callBoardInvalidMessage());
    const QueryItems query{{u"f"_s, u"ajax_orders_call_board.php"_s},
                           {u"ecran_id"_s, screenId},
                           {u"entreprise"_s, QString::number(entreprise)},
                           {u"start_sql"_s, startSql.trimmed()},
                           {u"end_sql"_s, endSql.trimmed()},
                           {u"_ts"_s, callBoardNowMs()}};
    const ApiCallResult result =
        co_await client.request(u"GET"_s, QString(), callBoardOptions(callBoardGatewayUrl(client, query)));
    co_return QVTCallBoardResult::fromApiJson(asMap(result.data));
}

QCoro::Task<QJsonObject> callBoardAction(QVTMobileApiClient &client, qint64 entreprise, qint64 orderId,
                                         QString screenId, int statusPreparation)
{
    screenId = screenId.trimmed();
    // Only the statuses 1 and 2 are accepted. Any other status, or a company or order id below 1,
    // fails before a request is made.
    if (entreprise < 1 || orderId < 1 || screenId.isEmpty() || (statusPreparation != 1 && statusPreparation != 2))
        throw QVTApiException(callBoardInvalidMessage());
    const QueryItems query{{u"f"_s, u"ajax_orders_call_action.php"_s},
                           {u"ecran_id"_s, screenId},
                           {u"entreprise"_s, QString::number(entreprise)},
                           {u"_ts"_s, callBoardNowMs()}};
    RequestOptions options = callBoardOptions(callBoardGatewayUrl(client, query));
    // The order and its status travel in the form body while the screen, the company and the
    // timestamp stay in the URL; the content type is forced to match that body encoding.
    options.requestBodyRaw = qvtEncodeQuery({{u"order_id"_s, QString::number(orderId)},
                                             {u"status_preparation"_s, QString::number(statusPreparation)}});
    options.contentTypeOverride = u"application/x-www-form-urlencoded; charset=utf-8"_s;
    const ApiCallResult result = co_await client.request(u"POST"_s, QString(), std::move(options));
    co_return asMap(result.data);
}
