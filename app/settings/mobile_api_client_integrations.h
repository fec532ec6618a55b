#pragma once

// The web back office's integrations page, shown in the embedded web view:
// its address and the headers that also carry the session on the first
// request. The page signs in from its address, so the session token stands
// in it: the address is a secret, never logged nor shown, and the view sends
// no referrer to another origin.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

class QVTMobileApiClient;

// The base URL's scheme, host and port, the path "/admin/integrations.php"
// and the query "app"=1, "token"=the session token, then "_ts" (now, in
// milliseconds). Throws
// QVTApiException "Session API absente." without a session token.
QUrl adminWebViewUrl(const QVTMobileApiClient &client);
// The request headers that sign the page in: "authorization" and "X-Mobile-Token".
QList<QPair<QByteArray, QByteArray>> adminWebViewHeaders(const QVTMobileApiClient &client);
