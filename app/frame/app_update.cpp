/*
 * Reads the backend's store-update offer and opens the store it names. fromApiJson accepts an
 * offer only when available is true, the address is https without user info, and its host, path
 * and app id match the configured store for the platform, read through the setting functions.
 * openAppUpdateStore tries the Android market link, then the https page, and reports a failure
 * through onFailure or the replaceable notice hook.
 */
#include "app_update.h"

#include "app_settings.h"
#include "json_coercion.h"
#include "notices.h"
#include "platform/url_opener.h"

#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>
#include <QWidget>

QString qvtAppStoreHost()
{
    return qvtSetting("QVT_APP_STORE_HOST", QStringLiteral("apps.apple.com"));
}

QString qvtAppStoreId()
{
    return qvtSetting("QVT_APP_STORE_ID", QString()).trimmed();
}

QString qvtPlayStoreHost()
{
    return qvtSetting("QVT_PLAY_STORE_HOST", QStringLiteral("play.google.com"));
}

QString qvtAndroidPackageId()
{
    return qvtSetting("QVT_ANDROID_PACKAGE_ID", QStringLiteral("fr.quorvante.admin"));
}

std::optional<QVTAppUpdate> QVTAppUpdate::fromApiJson(const QJsonValue &json)
{
    // A value that is not an object reads as an empty object, which then fails the available
    // check.
    const QJsonObject map = json.isObject() ? json.toObject() : QJsonObject();
    const QJsonValue available = map.value(QLatin1String("available"));
    // Only a JSON true counts: a string or number under available gives no update.
    if (!available.isBool() || !available.toBool())
        return std::nullopt;
    const QString platform = qvtString(map.value(QLatin1String("platform"))).trimmed().toLower();
    // StrictMode leaves malformed addresses invalid, so the next check refuses them.
    const QUrl url(qvtString(map.value(QLatin1String("store_url"))).trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || !url.userInfo().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    if (platform == u"ios") {
        // Without the identifier no address can be told to be this app's.
        const QString storeId = qvtAppStoreId();
        // E.g. with QVT_APP_STORE_ID set to 123, a path ending /id123 passes, while /id1234 and
        // /id12 fail.
        if (storeId.isEmpty() || host != qvtAppStoreHost().toLower()
            || !url.path().endsWith(QStringLiteral("/id") + storeId))
            return std::nullopt;
    } else if (platform == u"android") {
        // Host, exact path and the decoded id query value must all match, so the details page of
        // another app is refused.
        if (host != qvtPlayStoreHost().toLower() || url.path() != u"/store/apps/details"
            || QUrlQuery(url).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded) != qvtAndroidPackageId())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    QVTAppUpdate update;
    update.platform = platform;
    // Kept fully encoded, and parsed again with StrictMode when the store is opened.
    update.storeUrl = url.toString(QUrl::FullyEncoded);
    const QJsonValue required = map.value(QLatin1String("required"));
    update.required = required.isBool() && required.toBool();
    update.message = qvtString(map.value(QLatin1String("message"))).trimmed();
    if (update.message.isEmpty())
        update.message = update.required
                             ? QStringLiteral("Cette mise à jour est nécessaire pour continuer")
                             : QStringLiteral("Une nouvelle mise à jour est disponible, veuillez mettre à jour cet appareil.");
    return update;
}

std::function<void(QWidget *, const QString &)> &qvtAppUpdateNotice()
{
    // A static returned by reference: assigning through that reference replaces the hook for every
    // later failure.
    static std::function<void(QWidget *, const QString &)> notice = [](QWidget *context, const QString &text) {
        qvtShowNotice(context, text);
    };
    return notice;
}

namespace {

// The shared opener's answer; an exception counts as not opened.
bool openOutside(const QUrl &url)
{
    try {
        return qvtOpenUrl(url);
    } catch (...) {
        return false;
    }
}

} // namespace

QCoro::Task<> openAppUpdateStore(QWidget *context, QVTAppUpdate update, std::function<void()> onFailure)
{
    // Guards context: a failure is reported only while the screen still exists.
    const QPointer<QWidget> screen(context);
    bool opened = false;
    if (update.platform == u"android") {
        // The market deep link is not an http or https address: qvtOpenUrl
        // refuses it and the store's web page is opened instead.
        QUrl market(QStringLiteral("market://details"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("id"), qvtAndroidPackageId());
        market.setQuery(query);
        opened = openOutside(market);
    }
    if (!opened)
        opened = openOutside(QUrl(update.storeUrl, QUrl::StrictMode));
    // Nothing is reported when the store opened or when the screen is gone.
    if (opened || !screen)
        co_return;
    // A caller's onFailure replaces the notice instead of adding to it.
    if (onFailure) {
        onFailure();
        co_return;
    }
    // The hook may have been emptied, and then nothing is shown.
    if (const auto &notice = qvtAppUpdateNotice())
        notice(screen, QStringLiteral("Impossible d’ouvrir le store. Réessayez dans un instant."));
}
