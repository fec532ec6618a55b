#include "mobile_api_client_integrations.h"

#include "client/api_exception.h"
#include "client/http_text.h"
#include "client/mobile_api_client.h"

#include <QDateTime>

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
    // The back office's page signs in from its address: the token goes in
    // it, between "app" and "_ts" (each value percent-encoded, "+" too).
    url.setQuery(qvtEncodeQuery({{u"app"_s, u"1"_s},
                                 {u"token"_s, client.token()},
                                 {u"_ts"_s, QString::number(QDateTime::currentMSecsSinceEpoch())}}),
                 QUrl::StrictMode);
    return url;
}

QList<QPair<QByteArray, QByteArray>> adminWebViewHeaders(const QVTMobileApiClient &client)
{
    const QByteArray token = client.token().toUtf8();
    return {{"authorization", "Bearer " + token}, {"X-Mobile-Token", token}};
}
