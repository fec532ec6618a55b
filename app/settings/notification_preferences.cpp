/*
 * Defines the fixed list of notification topics, an immutable preferences value and its text
 * storage in the shared preferences store. A preferences value is an ordered list of topic/flag
 * pairs. Lookups fall back to the topic's default, or to false for a key not in the list. Parsing
 * starts from the defaults and overrides only listed topics whose stored value is a boolean, a
 * number or a string. Serializing writes the pairs in list order. load yields once to the event
 * loop before reading, while save writes at once.
 */
#include "notification_preferences.h"

#include "platform/preferences_store.h"

#include <QCoro/QCoroTimer>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

const QList<QVTNotificationTopic> &QVTNotificationTopic::all()
{
    // The order of this list fixes the order of defaults(), of parse() and therefore of
    // serialize()'s output.
    static const QList<QVTNotificationTopic> topics{
        {u"new_order"_s, u"Nouvelle commande"_s, u"Toutes les nouvelles commandes."_s, false, false, false},
        {u"new_marketplace_order"_s, u"Nouvelle commande Uber/Deliveroo"_s,
         u"Commandes reçues depuis les plateformes."_s, true, false, false},
        {u"new_site_order"_s, u"Nouvelle commande site de commandes"_s,
         u"Commandes reçues depuis le site de commandes."_s, true, false, false},
        {u"item_unavailable"_s, u"Article ou option indisponible"_s, u"Un article ou une option passe indisponible."_s,
         true, false, false},
        {u"virtual_restaurant_offline"_s, u"Restaurant Uber/Deliveroo indisponible"_s,
         u"Un restaurant virtuel est hors ligne."_s, true, false, false},
        {u"virtual_restaurant_online"_s, u"Restaurant Uber/Deliveroo disponible"_s,
         u"Un restaurant virtuel est en ligne."_s, true, false, false},
        {u"support_reply"_s, u"Nouvelle réponse à un ticket"_s, u"Lorsque notre support vous répond."_s, true, false,
         false},
        {u"haccp_task_due"_s, u"Tâches HACCP"_s, u"Échéances et rappels de retard des tâches d’hygiène."_s, true,
         false, false},
        {u"haccp_anomaly"_s, u"Anomalies sanitaires HACCP"_s, u"Écarts à surveiller et non-conformités sanitaires."_s,
         true, false, false},
        {u"cash_closing"_s, u"Clôture de caisse"_s, u"Notification avec le montant de clôture."_s, true, true, false},
        {u"restaurant_delivery_delivered"_s, u"Commande livrée par les livreurs"_s,
         u"Notification avec la référence commande."_s, true, false, true},
        {u"marketplace_order_cancelled"_s, u"Commande annulée Uber/Deliveroo"_s,
         u"Annulation reçue depuis une plateforme."_s, true, false, false},
        {u"employee_clock"_s, u"Employé pointé/dépointé"_s, u"Un employé pointe ou dépointe."_s, true, false, false},
        {u"new_refund"_s, u"Nouveau remboursement"_s, u"Notification avec le montant du remboursement."_s, true, true,
         false},
    };
    return topics;
}

QVTNotificationPreferences QVTNotificationPreferences::defaults()
{
    // One pair per listed topic, each holding its onByDefault.
    QList<QPair<QString, bool>> values;
    for (const QVTNotificationTopic &topic : QVTNotificationTopic::all())
        values.append({topic.key, topic.onByDefault});
    return QVTNotificationPreferences(values);
}

// A linear scan; a key not in the list gives false.
bool QVTNotificationPreferences::defaultFor(const QString &topic)
{
    for (const QVTNotificationTopic &t : QVTNotificationTopic::all()) {
        if (t.key == topic)
            return t.onByDefault;
    }
    return false;
}

// A stored value wins even when it is false. Only a topic missing from the pairs falls back to
// defaultFor.
bool QVTNotificationPreferences::enabled(const QString &topic) const
{
    for (const auto &[key, value] : m_values) {
        if (key == topic)
            return value;
    }
    return defaultFor(topic);
}

// Works on a copy, so the original value is unchanged. An existing key keeps its position with the
// new flag; a new key is appended at the end.
QVTNotificationPreferences QVTNotificationPreferences::copyWithValue(const QString &topic, bool value) const
{
    QList<QPair<QString, bool>> values = m_values;
    for (auto &entry : values) {
        if (entry.first == topic) {
            entry.second = value;
            return QVTNotificationPreferences(values);
        }
    }
    values.append({topic, value});
    return QVTNotificationPreferences(values);
}

QVTNotificationPreferences QVTNotificationPreferenceStorage::parse(const QString &text)
{
    // Starting from the defaults means empty text, malformed JSON or a non-object document all
    // give the defaults.
    QVTNotificationPreferences preferences = QVTNotificationPreferences::defaults();
    if (text.trimmed().isEmpty())
        return preferences;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return preferences;
    const QJsonObject map = doc.object();
    // Only listed topics are read, so unknown stored keys are dropped. A null, array or object
    // value leaves that topic at its default.
    for (const QVTNotificationTopic &topic : QVTNotificationTopic::all()) {
        const QJsonValue value = map.value(topic.key);
        if (value.isBool()) {
            preferences = preferences.copyWithValue(topic.key, value.toBool());
        } else if (value.isDouble()) {
            // Truncated, then compared with 1: 1 and 1.9 turn the topic on; 0, 2 and -1 turn it
            // off.
            preferences = preferences.copyWithValue(topic.key, std::trunc(value.toDouble()) == 1.0);
        } else if (value.isString()) {
            const QString s = value.toString();
            // "1", or "true" in any case, turns the topic on. Anything else, such as "yes" or "
            // 1", turns it off.
            preferences = preferences.copyWithValue(topic.key, s == u"1" || s.toLower() == u"true");
        }
    }
    return preferences;
}

QString QVTNotificationPreferenceStorage::serialize(const QVTNotificationPreferences &preferences)
{
    // Written by hand so that the keys keep the map's order.
    QString out = u"{"_s;
    bool first = true;
    for (const auto &[key, value] : preferences.values()) {
        // A comma goes before every pair except the first.
        if (!first)
            out += u',';
        first = false;
        // The key is quoted by writing a one-element compact JSON array, ["key"], and cutting off
        // the brackets, which keeps JSON escaping. For example, a"b becomes "a\"b".
        out += QString::fromUtf8(QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
        out += value ? u":true"_s : u":false"_s;
    }
    out += u'}';
    return out;
}

QCoro::Task<QVTNotificationPreferences> QVTNotificationPreferenceStorage::load()
{
    // The store answers on a later turn of the event loop, as a platform store does.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // A missing entry becomes an empty string, which parse turns into the defaults.
    const QString text =
        QVTPreferencesStore::shared().text(QString::fromLatin1(QVTNotificationPreferences::storageKey)).value_or(QString());
    co_return parse(text);
}

QCoro::Task<> QVTNotificationPreferenceStorage::save(QVTNotificationPreferences preferences)
{
    // The store is written at once, and the task completes without suspending.
    QVTPreferencesStore::shared().setText(QString::fromLatin1(QVTNotificationPreferences::storageKey),
                                          serialize(preferences));
    co_return;
}

QCoro::Task<bool> QVTOneSignalService::requestPermission()
{
    co_return false;
}

QCoro::Task<> QVTOneSignalService::applyTopics(QVTNotificationPreferences preferences)
{
    Q_UNUSED(preferences);
    co_return;
}
