#pragma once

// This device's print settings and the print profile sent with every print
// request. The record lives in the preferences, except its cloud-printing
// secrets (keys ending in "expedy_token" or "expedy_sid"), which live in the
// secure store; readers get the whole record back.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class DevicePrintSettingsStore
{
public:
    static const QString recordKey;  // preferences: the record without its secrets
    static const QString secretsKey; // secure store: {key: secret, ...}

    // Whether a record key holds a secret.
    static bool isSecretKey(const QString &key);

    // The whole record; empty when absent or unreadable, never fails. Secrets
    // still found in the preferences are moved to the secure store once.
    static QCoro::Task<QJsonObject> load();
    // Stores a whole record, its secrets apart. Fails with QVTStoreError.
    static QCoro::Task<> save(QJsonObject record);
};

// The device print settings record, possibly empty.
QCoro::Task<QJsonObject> devicePrintSettings();

// The profile of a document kind ("receipt", "preparation", "haccp") built
// from a record: an object, or null when there is none.
QJsonValue qvtDevicePrintProfileFromRecord(const QJsonObject &record, const QString &kind);

// The same from this device's stored record.
QCoro::Task<QJsonValue> devicePrintProfile(QString kind);
