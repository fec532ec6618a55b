#pragma once

// The one client of the backend. It owns what has state: the request
// pipeline, the back-office gateway and its web session, the identity and its
// session operations, the realtime channel, the print channel and relay, and
// the last delivery quote. Every other backend operation is a free function
// taking the client first, declared in the folder of the subsystem that owns
// it (mobile_api_client_<family>.h beside its .cpp). Only request() and its
// two form variants touch headers, time limits, the status rule and the error
// mapping.

#include "api_exception.h"
#include "google_places.h"
#include "http_text.h"
#include "mobile_session.h"
#include "realtime_event.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;
class QWebSocket;
class QVTPrintAgent;
class QVTEstablishmentWatch;
class OrdersSocketConnection;

// A web-session priming in flight; its waiters resume on done().
class AdminWebSessionPriming : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void done();
};

class QVTReplyDocument;

// The decoded body of one successful reply: a map, a list, {} for an empty
// body, or {"message": text} when the body is not JSON. When the request asked
// for it and the body is a JSON map, the body parsed by the fast reader
// instead (data is then {}).
struct ApiCallResult
{
    QJsonValue data;
    std::shared_ptr<const QVTReplyDocument> document;
    QByteArray bytes; // with RequestOptions::keepBytes: the 2xx body exactly as received
};

struct RequestOptions
{
    std::optional<QJsonValue> body;           // sent as JSON, sanitised
    std::optional<QString> requestBodyRaw;    // sent as it is, with contentTypeOverride
    QString contentTypeOverride;
    bool requiresAuth = true;
    QNetworkAccessManager *requestClient = nullptr; // replaces httpClient for one exchange
    bool readDocument = false;                // a big reply: see ApiCallResult
    QUrl url;                                 // when valid: the address, in place of baseUrl + path
    QString refusalMessage;                   // an "ok" false without a message ("Erreur API" when empty)
    bool readStatusField = true;              // the reply's "status" goes into the error
    // A file, not JSON: a 2xx body is handed over byte for byte in
    // ApiCallResult::bytes (unless it is a JSON refusal, "ok" false); other
    // statuses fail as usual.
    bool keepBytes = false;
};

class QVTMobileApiClient : public QObject
{
    Q_OBJECT
public:
    // Empty baseUrl: the built-in default (setting QVT_API_BASE_URL).
    explicit QVTMobileApiClient(const QString &baseUrl = {}, QObject *parent = nullptr);
    // Ends every request in flight as dispose() does.
    ~QVTMobileApiClient() override;

    // Tears the client down: every request in flight is aborted, so that its
    // waiters resume with the failure they expect ("Erreur API inattendue:
    // client fermé" from the pipeline), every wait on the realtime channel and
    // on the web-session priming ends, and no new request goes out; the object
    // is then deleted once the stack has unwound (deleteLater, no parent).
    void dispose();
    bool isDisposed() const { return m_disposed; }

    const QString &baseUrl() const { return m_baseUrl; }
    const QString &token() const { return m_token; } // empty: none
    qint64 entreprise() const { return m_entreprise; }
    QNetworkAccessManager *httpClient() const { return m_httpClient; }
    int printChannel() const { return m_printChannel; }
    QVTPrintAgent *printRelay() const { return m_printRelay; }
    // The delivery quote of the last order created (pos/mobile_api_client_pos.h).
    const QJsonObject &deliveryQuote() const { return m_deliveryQuote; }
    void setDeliveryQuote(QJsonObject quote) { m_deliveryQuote = std::move(quote); }
    bool adminWebSessionReady() const { return m_adminWebSessionReady; }
    qint64 ordersSocketEntreprise() const { return m_ordersSocketEntreprise; }

    // False once a request to the backend's origin could not connect
    // (refused, host not found, cut before an answer, the connection limit);
    // true again at its next answer of any status.
    bool backendReachable() const { return m_backendReachable; }

    // Time limits; tests shorten them.
    std::chrono::milliseconds connectLimit{12000};
    std::chrono::milliseconds headersLimit{20000};
    std::chrono::milliseconds bodyLimit{20000};
    // Size limits of what the backend sends, far above a day's orders or the
    // largest report page: a reply (or an event stream) past its limit is
    // dropped as a broken connection, a socket message past its limit closes
    // the socket. Tests lower them.
    static constexpr qint64 maxReplyBytes = 32 * 1024 * 1024;
    static constexpr qint64 maxSocketMessageBytes = 32 * 1024 * 1024;
    qint64 replyByteLimit = maxReplyBytes;
    qint64 socketMessageByteLimit = maxSocketMessageBytes;

    // --- request pipeline ---------------------------------------------------
    QCoro::Task<ApiCallResult> request(QString method, QString path, RequestOptions options = {});
    QCoro::Task<ApiCallResult> requestForm(QueryItems form, QString path,
                                           QNetworkAccessManager *requestClient = nullptr);
    QCoro::Task<ApiCallResult> requestFormUri(QueryItems form, QUrl uri);
    // The build's identifying query parts; always empty in this program.
    QCoro::Task<QStringList> appBuildQuery();
    static QString readResponseBody(QNetworkReply *reply);

    // --- back-office AJAX gateway ---------------------------------------------
    QCoro::Task<QJsonObject> requestAdminAjax(QString endpoint, QString method,
                                              QueryItems form = {}, QueryItems query = {});
    QCoro::Task<QJsonObject> adminAjaxGet(QString endpoint, QueryItems query = {});
    QCoro::Task<QJsonObject> adminAjaxPost(QString endpoint, QueryItems form);
    QCoro::Task<QJsonObject> requestAdminAjaxWithHygieneFallback(QString endpoint, QString method,
                                                                 QueryItems form = {},
                                                                 QueryItems query = {});
    QCoro::Task<QJsonObject> requestSharedHygieneAjax(QString endpoint, QueryItems form,
                                                      QString method, QueryItems query);
    // Whether a failed gateway call is made again on the shared hygiene path:
    // a GET on a missing or broken route, a POST only on a missing route.
    static bool isRetryableAdminAjaxError(const QVTApiException &error, QStringView method = u"GET");
    QCoro::Task<> ensureAdminWebSession();

    // --- session, sign-in and establishments (mobile_api_client_session.cpp) --
    // Every change of token or establishment goes through these; an identity
    // change drops the web session and the orders socket, and a change of
    // establishment the print agent too (setEntreprise).
    QCoro::Task<QVTMobileSession> login(QString email, QString password);
    QCoro::Task<QVTMobileSession> registerAccount(QVTRegistrationForm form);
    QCoro::Task<QJsonObject> checkRegistrationEmail(QString email, QString multiRestaurantCode);
    QCoro::Task<QVTMobileSession> refreshSession();
    // The other establishment's session; the caller adopts it.
    QCoro::Task<QVTMobileSession> switchEstablishment(qint64 id);
    // No code: send one by e-mail; with a code: check it.
    QCoro::Task<> verifyEstablishmentEmail(std::optional<QString> code = std::nullopt);
    QCoro::Task<QJsonObject> fetchEstablishments(std::optional<QVTEstablishmentsPeriod> period = std::nullopt,
                                                 bool summary = false);
    // None: the same user stays signed in. Otherwise the client has taken the
    // new identity.
    QCoro::Task<std::optional<QVTMobileSession>> verifyUnlockCode(QString code);
    // The text to show.
    QCoro::Task<QString> requestPasswordReset(QString email);
    QCoro::Task<QVTMobileAppConfig> fetchAppConfig();
    static QVTMobileSession sessionFromAuthPayload(const QJsonObject &payload);
    // The base URL with its path replaced by "/admin/register.php".
    QUrl registrationUri() const;

    // --- address autocomplete (mobile_api_client_places.cpp) -----------------
    // The outside address service, not the backend: at most clamp(limit, 1, 10)
    // suggestions in the service's order; an input under 3 characters asks
    // nothing. Refusals are QVTApiException; no answer or a body that is not
    // JSON is another std::exception.
    QCoro::Task<QList<QVTGooglePlaceSuggestion>> googleAddressSuggestions(int limit, QString input);
    // "address", "zip", "city", "country"; empty for a blank identifier.
    QCoro::Task<QMap<QString, QString>> googleAddressDetails(QString placeId);

    // --- identity -----------------------------------------------------------
    // Blank: no token.
    void restoreToken(const QString &token);
    // Below 1: none (0).
    void setEntreprise(qint64 id);
    void clearToken();
    // The shell attaches its print agent (not owned by the client); it
    // detaches it (nullptr) before deleting it.
    void setPrintRelay(QVTPrintAgent *agent) { m_printRelay = agent; }
    // Keeps qvtNormalizePrintChannel of it.
    void setPrintChannel(int channel);

    // --- realtime orders channel (mobile_api_client_realtime.cpp) --------------
    // The next orders event after the cursor: one event-stream request, and
    // unless that is refused (401/403), a wait on the shared orders socket
    // that gives a "ping" event when nothing comes in time. The wait is
    // clamped to 5..30 s. Every event of the socket is also emitted as
    // realtimeEvent(). With an owner (the screen or state whose loop waits),
    // the wait ends with it: its request is dropped at once, not held to its
    // time limit, and the wait gives a "ping".
    QCoro::Task<QVTRealtimeEvent> waitForOrdersEvent(QString cursor, int waitSeconds, QObject *owner = nullptr);
    // A watch of one establishment's changes on a socket of its own; the
    // caller owns it (parent) and starts it.
    QVTEstablishmentWatch *watchEstablishmentChanges(qint64 id, QObject *parent = nullptr);
    // ws(s)://host[:port]/ws/orders?entreprise=…[&with_items=1]&with_products=1&with_fiscal=1[&cursor=…]
    QUrl buildOrdersWsUri(const QString &cursor, qint64 entreprise, bool withItems = true) const;
    // Drops the orders socket, its pending connection and its timers. Never fails.
    void closeOrdersWs();
    bool ordersSocketOpen() const;
    bool ordersSocketPending() const { return !m_pendingOrdersSocket.isNull(); }

    // Periods and limits of the channel; tests shorten them.
    std::chrono::milliseconds realtimeSecond{1000};           // one second of a wait
    std::chrono::milliseconds eventStreamMargin{10000};       // bound of a stream: wait + margin
    std::chrono::milliseconds ordersPingPeriod{6000};         // synthetic "ping" events
    std::chrono::milliseconds ordersSocketPingInterval{20000};// protocol pings; no pong by the next: closed

Q_SIGNALS:
    // The realtime orders events; reaches whoever is connected when emitted.
    void realtimeEvent(const QVTRealtimeEvent &event);
    // Once, when the client is torn down (dispose or deletion): waits on the
    // client end.
    void disposing();
    // backendReachable() changed.
    void backendReachableChanged(bool reachable);

protected:
    void resetWebSession();
    void dropPrintAgent();
    // Takes a signed-in identity: the token, the establishment through
    // setEntreprise, then drops the web session and the orders socket.
    void adoptIdentity(const QString &token, qint64 entreprise);

    // A request to url carrying the session's credentials. They stay with
    // the origin they were meant for: a redirect to another scheme, host or
    // port is refused (so https never falls back to http).
    QNetworkRequest authorizedRequest(const QUrl &url) const;
    // Aborts every reply in flight; later requests are refused.
    void endRequestsInFlight();

    // The pieces of the exchange every variant shares.
    enum class BodyKind { None, Json, Raw };
    QCoro::Task<ApiCallResult> exchange(QNetworkAccessManager *client, QNetworkRequest request,
                                        QByteArray verb, QByteArray body, bool readStatusField,
                                        bool formUriMapping, bool readDocument = false,
                                        QString refusalMessage = {}, bool keepBytes = false);

    // Notes how an exchange with url ended: an HTTP answer, or the
    // transport's error (connectFailed: the connection limit ran out).
    void noteBackendExchange(const QUrl &url, bool answered, QNetworkReply::NetworkError error,
                             bool connectFailed = false);

    QString m_baseUrl;
    QString m_token;
    bool m_backendReachable = true;
    qint64 m_entreprise = 0;
    QNetworkAccessManager *m_httpClient = nullptr;
    QPointer<QWebSocket> m_ordersSocket;
    qint64 m_ordersSocketEntreprise = 0;
    int m_printChannel = 1;
    QVTPrintAgent *m_printRelay = nullptr;
    QJsonObject m_deliveryQuote;
    QTimer *m_ordersPingTimer = nullptr;

    // --- realtime orders channel ----------------------------------------------
    // Each wait ends when its owner goes (the caller's, or the client itself).
    QCoro::Task<QVTRealtimeEvent> waitForEventStream(QString cursor, int waitSeconds, QPointer<QObject> owner);
    QCoro::Task<QVTRealtimeEvent> waitForOrdersSocketEvent(QString cursor, int waitSeconds, QPointer<QObject> owner);
    // Returns once the socket is open, or at once when the owner goes.
    QCoro::Task<> ensureOrdersWsConnected(QString cursor, QPointer<QObject> owner);
    // The connection itself: the client's, run to its end whoever waits.
    QCoro::Task<> connectOrdersSocket(QUrl url, qint64 entreprise, QPointer<OrdersSocketConnection> pending);
    void adoptOrdersSocket(QWebSocket *socket, qint64 entreprise);
    void onOrdersSocketText(const QString &text);
    void onOrdersKeepAliveTick();
    QPointer<OrdersSocketConnection> m_pendingOrdersSocket;
    quint64 m_ordersSocketGeneration = 0; // bumped by closeOrdersWs: late connections are dropped
    QTimer *m_ordersKeepAliveTimer = nullptr;
    bool m_ordersPongDue = false;
    bool m_adminWebSessionReady = false;
    // The priming in progress: waiters are resumed by its signal.
    QPointer<AdminWebSessionPriming> m_pendingAdminWebSession;
    bool m_disposed = false;
};
