#pragma once

// What the kitchen tests share: preferences in a file of the test's own, the
// fake backend with the kitchen endpoints, a signed-in client, the notices
// shown, and a kitchen state on a fixed clock built from the fake's orders.

#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "kitchen/preparation_tab.h"
#include "kitchen_backend.h"
#include "platform/preferences_store.h"
#include "test_support.h"

#include <QTemporaryDir>

#include <memory>

inline const QDateTime kKitchenNow = QDateTime(QDate(2026, 1, 5), QTime(12, 10, 0));

struct KitchenFixture
{
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<FakeBackend> server;
    std::unique_ptr<KitchenBackend> kitchen;
    QVTMobileApiClient *client = nullptr;
    QStringList notices;
    QList<Order> updated;
    QList<qint64> zoneCompleted;

    void setUp()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVTPreferencesStore::useFile(dir->filePath(QStringLiteral("prefs.ini")));
        server = std::make_unique<FakeBackend>();
        QVERIFY(server->listen());
        kitchen = std::make_unique<KitchenBackend>(*server);
        client = new QVTMobileApiClient(server->baseUrl());
        client->restoreToken(QStringLiteral("tok"));
        client->setEntreprise(42);
        notices.clear();
        updated.clear();
        zoneCompleted.clear();
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone) { notices.append(text); });
    }

    void tearDown()
    {
        qvtSetNoticePresenter({});
        delete client;
        client = nullptr;
        kitchen.reset();
        server.reset();
        QVTPreferencesStore::useFile({});
    }

    // The configuration of the fake's orders read as the feed gives them.
    PreparationTabConfig config(qint64 zone = 0)
    {
        PreparationTabConfig c;
        for (const QJsonObject &o : std::as_const(kitchen->orders))
            c.orders.append(Order::fromApiJson(o));
        c.apiClient = client;
        c.preparationZoneId = zone;
        c.onOrderUpdated = [this](const Order &o) { updated.append(o); };
        c.onZoneOrderCompleted = [this](qint64 id) { zoneCompleted.append(id); };
        return c;
    }

    // A state on the fixed clock, not started.
    std::unique_ptr<PreparationTabState> state(qint64 zone = 0)
    {
        auto s = std::make_unique<PreparationTabState>(config(zone));
        s->clock = [] { return kKitchenNow; };
        s->beep = [] {};
        return s;
    }

    int count(const QString &endpoint) const { return server->countTo(FakeBackend::api(endpoint)); }
};
