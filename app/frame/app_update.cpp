#include "app_update.h"

#include "app_settings.h"
#include "json_coercion.h"
#include "notices.h"

#include <QDesktopServices>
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
    return qvtSetting("QVT_APP_STORE_ID", QStringLiteral("6449352716"));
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
    const QJsonObject map = json.isObject() ? json.toObject() : QJsonObject();
    const QJsonValue available = map.value(QLatin1String("available"));
    if (!available.isBool() || !available.toBool())
        return std::nullopt;
    const QString platform = qvtString(map.value(QLatin1String("platform"))).trimmed().toLower();
    const QUrl url(qvtString(map.value(QLatin1String("store_url"))).trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || !url.userInfo().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    if (platform == u"ios") {
        if (host != qvtAppStoreHost().toLower() || !url.path().endsWith(QStringLiteral("/id") + qvtAppStoreId()))
            return std::nullopt;
    } else if (platform == u"android") {
        if (host != qvtPlayStoreHost().toLower() || url.path() != u"/store/apps/details"
            || QUrlQuery(url).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded) != qvtAndroidPackageId())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    QVTAppUpdate update;
    update.platform = platform;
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

std::function<bool(const QUrl &)> &qvtExternalUrlOpener()
{
    static std::function<bool(const QUrl &)> opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}

bool qvtOpenExternalUrl(const QUrl &url)
{
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http"))
        return false;
    try {
        const auto &opener = qvtExternalUrlOpener();
        return opener && opener(url);
    } catch (...) {
        return false;
    }
}

std::function<void(QWidget *, const QString &)> &qvtAppUpdateNotice()
{
    static std::function<void(QWidget *, const QString &)> notice = [](QWidget *context, const QString &text) {
        qvtShowNotice(context, text);
    };
    return notice;
}

QCoro::Task<> openAppUpdateStore(QWidget *context, QVTAppUpdate update, std::function<void()> onFailure)
{
    const QPointer<QWidget> screen(context);
    bool opened = false;
    if (update.platform == u"android") {
        // The market deep link is not an http or https address: the opener
        // refuses it and the store's web page is opened instead.
        QUrl market(QStringLiteral("market://details"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("id"), qvtAndroidPackageId());
        market.setQuery(query);
        opened = qvtOpenExternalUrl(market);
    }
    if (!opened)
        opened = qvtOpenExternalUrl(QUrl(update.storeUrl, QUrl::StrictMode));
    if (opened || !screen)
        co_return;
    if (onFailure) {
        onFailure();
        co_return;
    }
    if (const auto &notice = qvtAppUpdateNotice())
        notice(screen, QStringLiteral("Impossible d’ouvrir le store. Réessayez dans un instant."));
}
