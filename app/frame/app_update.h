#pragma once

// The store update the backend may attach to a reply ("app_update"), and the
// opening of the store page it names.

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

struct QVTAppUpdate
{
    QString platform; // "ios" or "android"
    QString storeUrl; // normalised
    QString message;
    bool required = false;

    // The value of the reply's "app_update" key; nothing unless it offers an
    // update of this app on its platform's store over https.
    static std::optional<QVTAppUpdate> fromApiJson(const QJsonValue &json);
};

// Settings: QVT_APP_STORE_HOST, QVT_APP_STORE_ID (none built in: without it
// no App Store update is offered), QVT_PLAY_STORE_HOST, QVT_ANDROID_PACKAGE_ID.
QString qvtAppStoreHost();
QString qvtAppStoreId();
QString qvtPlayStoreHost();
QString qvtAndroidPackageId();

// Shows a notice over a screen; tests replace it.
std::function<void(QWidget *context, const QString &text)> &qvtAppUpdateNotice();

// Opens the store page of update with the shared URL opener (qvtOpenUrl);
// when nothing opened and context is still there, runs onFailure or shows
// "Impossible d’ouvrir le store. Réessayez dans un instant.".
QCoro::Task<> openAppUpdateStore(QWidget *context, QVTAppUpdate update, std::function<void()> onFailure = {});
