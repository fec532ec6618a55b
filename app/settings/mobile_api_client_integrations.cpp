#include "mobile_api_client_integrations.h"

#include "client/api_exception.h"
#include "client/mobile_api_client.h"

#include <QDateTime>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

QUrl adminWebViewUrl(const QVTMobileApiClient &client)
{
    if (client.token().isEmpty())
        throw QVTApiException(u"Session API absente."_s);
    const QUrl base(client.baseUrl());
    QUrl url;
    url.setScheme(base.scheme());
    url.setHost(base.host());
    url.setPort(base.port());
    url.setPath(u"/admin/integrations.php"_s);
    QUrlQuery query;
    query.addQueryItem(u"app"_s, u"1"_s);
    query.addQueryItem(u"_ts"_s, QString::number(QDateTime::currentMSecsSinceEpoch()));
    url.setQuery(query);
    return url;
}

QList<QPair<QByteArray, QByteArray>> adminWebViewHeaders(const QVTMobileApiClient &client)
{
    const QByteArray token = client.token().toUtf8();
    return {{"authorization", "Bearer " + token}, {"X-Mobile-Token", token}};
}
