#pragma once

// A home shell state on the fake backend: the orders, kitchen, delivery,
// order, dashboard and session endpoints serve scriptable lists, and the
// realtime stream serves the events a test queues (503 while none is queued,
// so the loop keeps polling on a shortened clock).

#include "backoffice/shell_support.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "reports/shell_reports.h"
#include "shell/home_shell_state.h"
#include "shell/shell_establishments.h"
#include "shell/shell_lock.h"
#include "shell/shell_virtual_restaurants.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

// The banner that says the backend cannot be reached, shown over the pages.
inline bool shellBackendBannerShown(const QWidget &shell)
{
    const QWidget *banner = shell.findChild<QWidget *>(QStringLiteral("shellBackendUnreachable"));
    return banner && banner->isVisible();
}

inline QJsonObject shellSampleOrder(qint64 id, int preparation = 1)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("uuid"), QStringLiteral("u-%1").arg(id)},
                       {QStringLiteral("reference"), QStringLiteral("C%1").arg(id)},
                       {QStringLiteral("status_preparation"), preparation},
                       {QStringLiteral("created_at"), QStringLiteral("2026-01-05 12:00:00")}};
}

struct ShellFixture
{
    QTemporaryDir dir;
    std::unique_ptr<FakeBackend> backend;
    QList<QJsonObject> orders{shellSampleOrder(1), shellSampleOrder(2)};
    QList<QJsonObject> kitchen{shellSampleOrder(1)};
    qint64 kitchenZone = 0;
    QJsonObject kitchenChanges; // order id (text) -> changes array
    QList<FakeReply> events;    // served in turn by the stream
    int eventsServed = 0;
    qsizetype servedIndex = -1; // the request that got the last event
    HomeShellState *state = nullptr;
    QVTMobileSession session;

    void setUp()
    {
        QVERIFY(dir.isValid());
        QFile::remove(dir.filePath(QStringLiteral("prefs.ini")));
        QVTPreferencesStore::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        QVTSecureStore::setShared(std::make_unique<QVTMemorySecureStore>());
        QVERIFY(startBackend());

        session = {};
        orders = {shellSampleOrder(1), shellSampleOrder(2)};
        kitchen = {shellSampleOrder(1)};
        kitchenZone = 0;
        kitchenChanges = {};
        eventsServed = 0;
        servedIndex = -1;
        events.clear();
        session.token = QStringLiteral("tok");
        session.entreprise = 7;
        session.role = QStringLiteral("1");
    }

    // A backend with the routes below, on a port of its own or the given one
    // (a backend back after an outage).
    bool startBackend(quint16 port = 0)
    {
        backend = std::make_unique<FakeBackend>();
        if (!backend->listen(port))
            return false;
        // Pictures of the web host (the top bars' default avatar) come from the fake too.
        qputenv("QVT_WEB_ORIGIN", backend->origin().toUtf8());
        backend->on("GET", FakeBackend::api(QStringLiteral("/orders.php")), [this](const FakeRequest &r) {
            QJsonArray list;
            for (const QJsonObject &o : orders)
                list.append(o);
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                               {QStringLiteral("orders"), list},
                                               {QStringLiteral("start_sql"), r.queryValue(QStringLiteral("start_sql"))},
                                               {QStringLiteral("end_sql"), r.queryValue(QStringLiteral("end_sql"))}});
        });
        backend->on("GET", FakeBackend::api(QStringLiteral("/prepare.php")), [this](const FakeRequest &) {
            QJsonArray list;
            for (QJsonObject o : kitchen) {
                const QString id = QString::number(o.value(QStringLiteral("id")).toInteger());
                if (kitchenChanges.contains(id))
                    o.insert(QStringLiteral("preparation_changes"), kitchenChanges.value(id));
                list.append(o);
            }
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                               {QStringLiteral("orders"), list},
                                               {QStringLiteral("preparation_zone_id"), kitchenZone}});
        });
        backend->on("GET", FakeBackend::api(QStringLiteral("/livraison.php")),
                    FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("orders"), QJsonArray()}}));
        backend->on("GET", FakeBackend::api(QStringLiteral("/dashboard.php")),
                    FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                                {QStringLiteral("service_time"), QStringLiteral("05:00:00")}}));
        backend->on("GET", FakeBackend::api(QStringLiteral("/order.php")), [this](const FakeRequest &r) {
            const QString uuid = r.queryValue(QStringLiteral("uuid"));
            for (const QJsonObject &o : orders) {
                if (o.value(QStringLiteral("uuid")).toString() == uuid
                    || (uuid.isEmpty()
                        && QString::number(o.value(QStringLiteral("id")).toInteger()) == r.queryValue(QStringLiteral("id"))))
                    return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("order"), o}});
            }
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false},
                                               {QStringLiteral("message"), QStringLiteral("Commande introuvable.")}},
                                   404);
        });
        backend->on("GET", FakeBackend::api(QStringLiteral("/orders_events.php")), [this](const FakeRequest &) {
            if (events.isEmpty())
                return FakeReply::text("indisponible", 503);
            ++eventsServed;
            servedIndex = backend->requests().size() - 1;
            return events.takeFirst();
        });
        return true;
    }

    QVTMobileApiClient *makeClient()
    {
        auto *client = new QVTMobileApiClient(backend->baseUrl());
        client->restoreToken(session.token);
        client->setEntreprise(session.entreprise);
        client->realtimeSecond = 10ms;
        client->eventStreamMargin = 200ms;
        client->ordersPingPeriod = 1h;
        client->connectLimit = 2s;
        return client;
    }

    // A shell's configuration: a client of this backend and the session.
    HomeShellConfig shellConfig()
    {
        HomeShellConfig config;
        config.client = makeClient();
        config.session = session;
        return config;
    }

    // A state on the backend, started, with its first loads done.
    HomeShellState *startState(QObject *parent = nullptr)
    {
        state = new HomeShellState(shellConfig(), parent);
        state->realtimeRetryDelay = 20ms;
        state->start();
        return state;
    }

    void tearDown()
    {
        delete state;
        state = nullptr;
        backend.reset();
        QVTSecureStore::setShared(nullptr);
        QVTPreferencesStore::useFile({});
    }

    static FakeReply event(const QString &type, const QString &cursor = {})
    {
        QJsonObject payload;
        if (!cursor.isEmpty())
            payload.insert(QStringLiteral("cursor"), cursor);
        return FakeReply::eventStream({"event: " + type.toUtf8(),
                                       "data: " + QJsonDocument(payload).toJson(QJsonDocument::Compact), ""});
    }

    // The API endpoints asked (without "/admin/mobile_api" and the query),
    // from the request at index `from`.
    QStringList pathsFrom(qsizetype from) const
    {
        QStringList out;
        const auto &all = backend->requests();
        for (qsizetype i = from; i < all.size(); ++i)
            out << QString(all.at(i).path).remove(QString::fromLatin1(FakeBackend::apiPath));
        return out;
    }
};
