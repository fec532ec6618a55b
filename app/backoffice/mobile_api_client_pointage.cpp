// The QR time clock on the backend, and this computer's time-clock id.

#include "client/mobile_api_client.h"

#include "backoffice/mobile_api_client_pointage.h"
#include "backoffice/pointage_qr.h"
#include "client/json_coercion.h"
#include "platform/secure_store.h"
#include "platform/store_error.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

// A failed read is only an error when create is set. Otherwise it yields "", the same as having no
// id, so a plain QR action still goes out, just without a device.
QCoro::Task<QString> pointageDevice(bool create)
{
    const QString key = QString::fromLatin1(kPointageDeviceKey);
    QString id;
    bool unreadable = false;
    try {
        const std::optional<QString> stored = co_await QVTSecureStore::shared().read(key);
        id = stored.value_or(QString());
    } catch (const QVTStoreError &) {
        unreadable = true;
    }
    if (unreadable) {
        if (create)
            throw QVTApiException(u"Impossible de lire le stockage de cet appareil."_s);
        co_return QString();
    }
    // Without create, whatever was read is returned, including "". With create, an existing id is
    // reused, so the computer keeps the same id across calls.
    if (!create || !id.isEmpty())
        co_return id;

    // The new id is returned only after it has been stored. If the store refuses the write, the
    // call throws instead of handing out an id that would not be there next time.
    const QString fresh = pointageNewDeviceId();
    bool refused = false;
    try {
        co_await QVTSecureStore::shared().write(key, fresh);
    } catch (const QVTStoreError &) {
        refused = true;
    }
    if (refused)
        throw QVTApiException(u"Impossible d’enregistrer cet appareil."_s);
    co_return fresh;
}

QCoro::Task<QJsonObject> pointageQr(QVTMobileApiClient &client, QString action, QString code)
{
    // A sign-out or an establishment switch deletes the client meanwhile.
    QPointer<QVTMobileApiClient> alive(&client);
    // Of all the actions, only "authorize_device" asks for an id to be created.
    const QString device = co_await pointageDevice(action == "authorize_device"_L1);
    // The client is checked after the await, since the await may outlive it. If it is gone, the
    // call fails with qvtClientClosedFailure instead of touching the reference.
    if (!alive)
        throw qvtClientClosedFailure();
    // "code" and "device" are added only when they are non-empty. A computer without an id
    // therefore sends no "device" key at all.
    QJsonObject body{{u"action"_s, action}};
    if (!code.isEmpty())
        body.insert(u"code"_s, code);
    if (!device.isEmpty())
        body.insert(u"device"_s, device);
    RequestOptions options;
    options.body = body;
    const ApiCallResult r = co_await client.request(u"POST"_s, u"/pointage_qr.php"_s, options);
    co_return asMap(r.data);
}

namespace {

// The pipeline's texts for an exchange that broke off: a cut HTTP exchange, a
// socket failure, a time limit.
bool pointagePageInterrupted(const QVTApiException &error)
{
    // An error that carries a status code came from an actual reply, so it never counts as an
    // interruption.
    if (error.statusCode)
        return false;
    return error.message.startsWith(u"Erreur HTTP:"_s) || error.message == u"Connexion API impossible."_s
        || error.message == u"API hors délai."_s;
}

QCoro::Task<QJsonObject> pointagePageAttempt(QVTMobileApiClient &client, QueryItems form,
                                             QNetworkAccessManager *connection)
{
    const ApiCallResult r = co_await client.requestForm(std::move(form), u"/pointage_page.php"_s, connection);
    const QJsonObject map = asMap(r.data);
    const QJsonValue success = map.value("success"_L1);
    // Only an explicit boolean false is a failure. A missing or non-boolean "success" lets the map
    // through. The failure's text is the reply's "message", or "Erreur pointage." when there is
    // none.
    if (success.isBool() && !success.toBool())
        throw QVTApiException(qvtString(map.value("message"_L1), u"Erreur pointage."_s));
    co_return map;
}

} // namespace

QCoro::Task<QJsonObject> pointagePageAction(QVTMobileApiClient &client, QueryItems form)
{
    QString action;
    // Every item is scanned, so if "action" appears twice, the last one wins.
    for (const auto &[key, value] : std::as_const(form)) {
        if (key == "action"_L1)
            action = value;
    }
    const bool read = action == "state"_L1 || action == "history"_L1;
    QPointer<QVTMobileApiClient> alive(&client);
    std::optional<QVTApiException> first;
    try {
        // The first attempt passes nullptr for the connection.
        co_return co_await pointagePageAttempt(client, form, nullptr);
    } catch (const QVTApiException &e) {
        if (!pointagePageInterrupted(e))
            throw;
        first = e;
    }
    // A write that broke off is never sent again. The message asks the user to refresh and see
    // whether it was recorded.
    if (!read)
        throw QVTApiException(
            u"Connexion interrompue. Actualisez le pointage pour vérifier si l’action a été enregistrée."_s);
    if (!alive)
        throw qvtClientClosedFailure();
    // A connection of its own, so that parallel repeats never share one.
    QPointer<QNetworkAccessManager> fresh = new QNetworkAccessManager(&client);
    std::optional<QJsonObject> reply;
    std::optional<QVTApiException> failure;
    try {
        reply = co_await pointagePageAttempt(client, form, fresh);
    } catch (const QVTApiException &e) {
        failure = e;
    }
    if (fresh)
        fresh->deleteLater(); // not deleted here: its reply is still finishing
    if (reply)
        co_return *reply;
    // A second interruption becomes a message advising another refresh. Any other error is
    // rethrown unchanged.
    if (failure && pointagePageInterrupted(*failure))
        throw QVTApiException(u"Connexion interrompue. Réessayez d’actualiser le pointage."_s);
    throw *failure;
}

QString pointageExportPath(const QVTMobileApiClient &client, qint64 userId, const QString &serviceStart,
                           const QString &start, const QString &end)
{
    // The token is checked before the path is built, so no export path is produced without a
    // session.
    if (client.token().isEmpty())
        throw QVTApiException(u"Session API absente."_s);
    // The order is "action", "user_key", "dbt_service", then "start" and "end". For example, start
    // "" and end "2" append only "end".
    QueryItems q{{u"action"_s, u"export"_s}, {u"user_key"_s, QString::number(userId)},
                 {u"dbt_service"_s, serviceStart}};
    if (!start.isEmpty())
        q.append({u"start"_s, start});
    if (!end.isEmpty())
        q.append({u"end"_s, end});
    return u"/pointage_page.php?"_s + qvtEncodeQuery(q);
}

QString pointageExportUrl(const QVTMobileApiClient &client, qint64 userId, const QString &serviceStart,
                          const QString &start, const QString &end)
{
    // The base URL and the path are simply joined. The path supplies the leading "/".
    return client.baseUrl() + pointageExportPath(client, userId, serviceStart, start, end);
}

QCoro::Task<QByteArray> downloadPointageExport(QVTMobileApiClient &client, QString path)
{
    RequestOptions options;
    options.keepBytes = true; // the file as the backend wrote it, whatever its encoding
    const ApiCallResult r = co_await client.request(u"GET"_s, path, options);
    // Only the raw bytes are returned. result.data is not read.
    co_return r.bytes;
}
