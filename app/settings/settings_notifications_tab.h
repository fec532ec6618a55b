#pragma once

// Settings page "Notifications": this device's push-notification switches,
// one per topic, and the banner that asks for the permission to show them
// (never granted on the desktop). A write the store refuses puts the switch
// back and says so.

#include "settings/notification_preferences.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QWidget>

class QVBoxLayout;
class QVTMobileApiClient;
struct QVTMobileSession;
enum class QVTNoticeTone;

class SettingsNotificationsTabState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    QVTNotificationPreferences preferences = QVTNotificationPreferences::defaults();
    bool loading = true;
    bool busy = false;
    bool permission = false;
    QString error;

    QCoro::Task<> load();
    QCoro::Task<> setTopic(QString key, bool value);
    QCoro::Task<> requestPermission();

Q_SIGNALS:
    void changed();
    void notice(const QString &message, QVTNoticeTone tone);
};

class SettingsNotificationsTab : public QWidget
{
    Q_OBJECT
public:
    // Neither input is used on the desktop.
    SettingsNotificationsTab(const QVTMobileSession &session, QVTMobileApiClient *client, QWidget *parent = nullptr);

    SettingsNotificationsTabState *state() const { return m_state; }

private:
    void rebuild();
    QWidget *topicTile(const QVTNotificationTopic &topic, QWidget *parent);

    SettingsNotificationsTabState *m_state = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
};
