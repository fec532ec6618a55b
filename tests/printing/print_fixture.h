#pragma once

// What the printing tests share: preferences in a file of the test's own,
// secrets in memory, a recording URL opener, the fake backend and a signed-in
// client; and the helpers that write a device print settings record.

#include "fake_backend.h"
#include "mobile_api_client.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "platform/url_opener.h"
#include "printing/device_print_settings.h"
#include "test_support.h"

#include <QTemporaryDir>

struct PrintFixture
{
    std::unique_ptr<QTemporaryDir> dir;
    FakeBackend *server = nullptr;
    QVTMobileApiClient *client = nullptr;
    QVTMemorySecureStore *secrets = nullptr;
    QVTRecordingUrlOpener *opener = nullptr;

    bool setUp(QObject *owner)
    {
        dir = std::make_unique<QTemporaryDir>();
        QVTPreferencesStore::useFile(dir->filePath(QStringLiteral("prefs.ini")));
        auto store = std::make_unique<QVTMemorySecureStore>();
        secrets = store.get();
        QVTSecureStore::setShared(std::move(store));
        auto recording = std::make_unique<QVTRecordingUrlOpener>();
        opener = recording.get();
        QVTUrlOpener::setShared(std::move(recording));
        server = new FakeBackend(owner);
        if (!server->listen())
            return false;
        client = new QVTMobileApiClient(server->baseUrl(), owner);
        client->restoreToken(QStringLiteral("tok"));
        client->setEntreprise(42);
        return true;
    }

    void tearDown()
    {
        delete client;
        delete server;
        client = nullptr;
        server = nullptr;
        QVTUrlOpener::setShared(nullptr);
        QVTSecureStore::setShared(nullptr);
        QVTPreferencesStore::useFile({});
    }

    // The record as the preferences hold it (secrets included, as an old
    // version of the program kept them).
    static void storeRecordText(const QByteArray &json)
    {
        QVTPreferencesStore::shared().setText(DevicePrintSettingsStore::recordKey, QString::fromUtf8(json));
    }

    // The body of the last request to an API endpoint.
    QJsonObject lastBody(const QString &endpoint) const
    {
        const auto list = server->requestsTo(FakeBackend::api(endpoint));
        return list.isEmpty() ? QJsonObject{} : list.last().json().toObject();
    }
};
