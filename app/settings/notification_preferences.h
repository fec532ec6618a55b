#pragma once

// This device's choice of push notifications: one switch per topic, kept in
// the preferences store under "qvt_notification_preferences_v1". Nothing is
// sent to the backend and nothing else in the program reads the choice.

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

struct QVTNotificationTopic
{
    QString key;
    QString title;
    QString description;
    bool onByDefault = true;
    bool carriesAmount = false;
    bool carriesOrderReference = false;

    // The 14 topics, in the order every loop runs over them.
    static const QList<QVTNotificationTopic> &all();
};

class QVTNotificationPreferences
{
public:
    static constexpr const char *storageKey = "qvt_notification_preferences_v1";

    QVTNotificationPreferences() = default;
    explicit QVTNotificationPreferences(QList<QPair<QString, bool>> values)
        : m_values(std::move(values))
    {
    }

    // Every topic at its default.
    static QVTNotificationPreferences defaults();
    // The default of a topic key; false for a key outside the table.
    static bool defaultFor(const QString &topic);
    // The held value, else the topic's default.
    bool enabled(const QString &topic) const;
    // A copy with the topic set to the value (added at the end when absent).
    QVTNotificationPreferences copyWithValue(const QString &topic, bool value) const;
    // The map, in the order held (the table's for values built here).
    const QList<QPair<QString, bool>> &values() const { return m_values; }

    bool operator==(const QVTNotificationPreferences &other) const { return m_values == other.m_values; }
    bool operator!=(const QVTNotificationPreferences &other) const { return !(*this == other); }

private:
    QList<QPair<QString, bool>> m_values; // ordered: the stored JSON keeps this order
};

class QVTNotificationPreferenceStorage
{
public:
    // The stored choice, leniently read; missing or unreadable content gives
    // the defaults. Throws QVTStoreError only when the store cannot be read.
    static QCoro::Task<QVTNotificationPreferences> load();
    // Writes the whole map as one JSON object, in its order; a store that
    // cannot be written throws QVTStoreError.
    static QCoro::Task<> save(QVTNotificationPreferences preferences);
    // The lenient reading of a stored text.
    static QVTNotificationPreferences parse(const QString &text);
    // The stored text of a choice.
    static QString serialize(const QVTNotificationPreferences &preferences);
};

// The push-notification service's front. The desktop has none: permission
// is never granted and topics are not registered anywhere.
class QVTOneSignalService
{
public:
    static QCoro::Task<bool> requestPermission();
    static QCoro::Task<> applyTopics(QVTNotificationPreferences preferences);
};
