// This device's print settings and print profile.

#include "printing/device_print_settings.h"

#include "client/json_coercion.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcDevicePrintSettings, "qvt.printing.settings")

const QString DevicePrintSettingsStore::recordKey = u"qvt_print_settings_device_v1"_s;
const QString DevicePrintSettingsStore::secretsKey = u"qvt_print_settings_device_v1_secrets"_s;

namespace {

// Absent text, malformed JSON and JSON that is not an object (an array, say) all give an empty
// object.
QJsonObject printSettingsObjectFromText(const std::optional<QString> &text)
{
    if (!text)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject{};
}

QString printSettingsText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

bool DevicePrintSettingsStore::isSecretKey(const QString &key)
{
    // The match is on the suffix, so prefixed keys such as "impression_expedy_token" and
    // "impression_preparation_expedy_sid" also count as secrets.
    return key.endsWith("expedy_token"_L1) || key.endsWith("expedy_sid"_L1);
}

QCoro::Task<QJsonObject> DevicePrintSettingsStore::load()
{
    QJsonObject record;
    try {
        // If the preferences cannot be read, the result is an empty record and the secure store is
        // never asked.
        record = printSettingsObjectFromText(QVTPreferencesStore::shared().text(recordKey));
    } catch (...) {
        qCWarning(lcDevicePrintSettings, "print settings unreadable: read as empty");
        co_return QJsonObject{};
    }
    // No settings on this device: nothing to ask the keychain for.
    if (record.isEmpty())
        co_return record;

    QJsonObject found; // secrets still kept in the preferences
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (isSecretKey(it.key()))
            found.insert(it.key(), it.value());
    }

    QJsonObject secrets;
    // Migration happens only when the secure store was actually read. Writing the merged object
    // without that read would overwrite any secrets the store already holds with just the
    // leftovers.
    bool secureStoreAnswered = true;
    try {
        secrets = printSettingsObjectFromText(co_await QVTSecureStore::shared().read(secretsKey));
    } catch (...) {
        secureStoreAnswered = false;
        qCWarning(lcDevicePrintSettings, "secure store unreadable: %s not read", qPrintable(secretsKey));
    }

    if (!found.isEmpty() && secureStoreAnswered) {
        // Moved once: written to the secure store, then removed from the
        // preferences. Should either step fail, the preferences keep them and
        // the next read tries again; nothing is lost.
        QJsonObject merged = secrets;
        // When a key is both in the preferences and in the secure store, the value from the
        // preferences wins in the merged object.
        for (auto it = found.begin(); it != found.end(); ++it)
            merged.insert(it.key(), it.value());
        bool moved = false;
        try {
            co_await QVTSecureStore::shared().write(secretsKey, printSettingsText(merged));
            moved = true;
        } catch (...) {
            qCWarning(lcDevicePrintSettings, "secure store refused %s: secrets left in place", qPrintable(secretsKey));
        }
        if (moved) {
            secrets = merged;
            QJsonObject plain = record;
            for (auto it = found.begin(); it != found.end(); ++it)
                plain.remove(it.key());
            try {
                // If this rewrite fails, the secrets stay in both places. The next load finds them
                // again and repeats the migration, which rewrites the same values.
                QVTPreferencesStore::shared().setText(recordKey, printSettingsText(plain));
            } catch (...) {
                qCWarning(lcDevicePrintSettings, "print settings not rewritten without their secrets");
            }
        }
    }

    // The secure store's values win over leftovers in the preferences.
    for (auto it = secrets.begin(); it != secrets.end(); ++it) {
        // Only secret keys are taken from the secure store. When the store did not answer, the
        // record keeps whatever secrets the preferences still hold.
        if (isSecretKey(it.key()))
            record.insert(it.key(), it.value());
    }
    co_return record;
}

// The secure store is written first. If that throws, the exception leaves the coroutine and the
// preferences are left untouched. An empty set of secrets removes the stored entry, so old secrets
// cannot come back through load.
QCoro::Task<> DevicePrintSettingsStore::save(QJsonObject record)
{
    QJsonObject secrets;
    QJsonObject plain;
    for (auto it = record.begin(); it != record.end(); ++it)
        (isSecretKey(it.key()) ? secrets : plain).insert(it.key(), it.value());
    if (secrets.isEmpty())
        co_await QVTSecureStore::shared().remove(secretsKey);
    else
        co_await QVTSecureStore::shared().write(secretsKey, printSettingsText(secrets));
    // The plain part replaces the whole stored record. Keys not passed in are dropped.
    QVTPreferencesStore::shared().setText(recordKey, printSettingsText(plain));
}

QCoro::Task<QJsonObject> devicePrintSettings()
{
    return DevicePrintSettingsStore::load();
}

QJsonValue qvtDevicePrintProfileFromRecord(const QJsonObject &record, const QString &kind)
{
    if (record.isEmpty())
        return QJsonValue::Null;
    const bool receipt = kind == "receipt"_L1;
    // For example, kind "preparation" gives the prefix "impression_preparation_" and reads
    // "impression_preparation_mode", which defaults to "same". A receipt reads "print_mode"
    // instead, which defaults to "default".
    const QString prefix = receipt ? u"impression_"_s : u"impression_"_s + kind + u'_';
    const QString method = receipt ? qvtString(record.value("print_mode"_L1), u"default"_s)
                                   : qvtString(record.value(prefix + "mode"_L1), u"same"_s);
    if (method == "same"_L1)
        return receipt ? QJsonValue(QJsonValue::Null) : qvtDevicePrintProfileFromRecord(record, u"receipt"_s);

    QJsonObject profile{{u"method"_s, method}};
    // A method other than "ip" or "expedy" gives just {"method": m}, with no printers.
    if (method != "ip"_L1 && method != "expedy"_L1)
        return profile;

    // Values as stored; a missing key gives null.
    const auto stored = [&](const char *suffix) {
        const QJsonValue value = record.value(prefix + QLatin1String(suffix));
        return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
    };
    QJsonObject first;
    // For example, {"print_mode":"ip","impression_ip_host":"h"} gives
    // {"method":"ip","printers":[{"host":"h","port":null,"paper_width":null}]}.
    if (method == "ip"_L1) {
        first.insert(u"host"_s, stored("ip_host"));
        first.insert(u"port"_s, stored("ip_port"));
        first.insert(u"paper_width"_s, stored("ip_paper_width"));
    } else {
        first.insert(u"uid"_s, stored("expedy_uid"));
        first.insert(u"sid"_s, stored("expedy_sid"));
        first.insert(u"token"_s, stored("expedy_token"));
    }
    QJsonArray printers{first};
    // Only the preparation kind appends extra printers. They are appended as stored, without
    // checking that each is an object.
    if (kind == "preparation"_L1) {
        const QJsonValue more = record.value("impression_preparation_additional_printers"_L1);
        if (more.isArray()) {
            for (const QJsonValue &printer : more.toArray())
                printers.append(printer);
        }
    }
    profile.insert(u"printers"_s, printers);
    return profile;
}

QCoro::Task<QJsonValue> devicePrintProfile(QString kind)
{
    const QJsonObject record = co_await devicePrintSettings();
    co_return qvtDevicePrintProfileFromRecord(record, kind);
}
