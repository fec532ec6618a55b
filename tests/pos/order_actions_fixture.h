#pragma once

// What the editor's action tests share: the fake backend, a signed-in client
// on entreprise 3, the notices shown, and an editor configuration whose hooks
// record the orders updated, shown in the cart and deleted.

#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "pos/order_layout_lab_page_state.h"

#include <QPointer>
#include <QTest>

#include <memory>
#include <optional>

struct OrderActionsFixture
{
    std::unique_ptr<FakeBackend> backend;
    QPointer<QVTMobileApiClient> client;
    QList<Order> updates;
    QList<Order> shown;
    QList<qint64> deleted;
    QStringList notices;

    void setUp()
    {
        updates.clear();
        shown.clear();
        deleted.clear();
        notices.clear();
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone) { notices.append(text); });
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        client = new QVTMobileApiClient(backend->baseUrl(), backend.get());
        client->restoreToken(QStringLiteral("tok-1"));
        client->setEntreprise(3);
    }

    void tearDown()
    {
        qvtSetNoticePresenter({});
        backend.reset();
    }

    // The editor's configuration for an order, its hooks recording.
    OrderLayoutLabPageConfig configFor(std::optional<Order> order)
    {
        OrderLayoutLabPageConfig config;
        config.order = std::move(order);
        config.client = client;
        config.onOrderUpdated = [this](const Order &o) { updates.append(o); };
        config.showOrderInCart = [this](const Order &o) { shown.append(o); };
        config.onOrderDeleted = [this](qint64 id) { deleted.append(id); };
        return config;
    }
};
