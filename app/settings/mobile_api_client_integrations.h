#pragma once

// The web back office's integrations page, shown in the embedded web view:
// its address (no token in it) and the headers that carry the session.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

class QVTMobileApiClient;

// The base URL's scheme, host and port, the path "/admin/integrations.php"
// and the query "app"=1 then "_ts" (now, in milliseconds). Throws
// QVTApiException "Session API absente." without a session token.
QUrl adminWebViewUrl(const QVTMobileApiClient &client);
// The request headers that sign the page in: "authorization" and "X-Mobile-Token".
QList<QPair<QByteArray, QByteArray>> adminWebViewHeaders(const QVTMobileApiClient &client);
