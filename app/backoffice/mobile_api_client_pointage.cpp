// The QR time clock on the backend, and this computer's time-clock id.

#include "client/mobile_api_client.h"

#include "backoffice/mobile_api_client_pointage.h"
#include "backoffice/pointage_qr.h"
#include "platform/secure_store.h"
#include "platform/store_error.h"

using namespace Qt::Literals::StringLiterals;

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
    if (!create || !id.isEmpty())
        co_return id;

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
    const QString device = co_await pointageDevice(action == "authorize_device"_L1);
    if (!alive)
        throw qvtClientClosedFailure();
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
