// Latency of the realtime orders channel on loopback: from the moment the
// server pushes a message on the orders socket to the moment the client
// delivers the QVTRealtimeEvent to its listeners, over many events.
// Last line: BENCH realtime_latency median_us=… p99_us=…

#include "fake_backend.h"
#include "mobile_api_client.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int events = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;
    const int warmup = 200;

    FakeBackend backend;
    if (!backend.listen())
        return 1;
    FakeWebSocketChannel channel(backend);
    channel.setExpectedToken(u"bench-token"_s);
    // No event stream here: every wait goes to the socket.
    backend.on("GET", FakeBackend::api(u"/orders_events.php"_s), FakeReply::text("indisponible", 503));

    QVTMobileApiClient client(backend.baseUrl());
    client.restoreToken(u"bench-token"_s);
    client.setEntreprise(1);
    client.realtimeSecond = std::chrono::milliseconds(1); // the opening wait ends at once
    const auto opened = await(client.waitForOrdersEvent(QString(), 5));
    if (!opened.ok() || !client.ordersSocketOpen() || channel.clientCount() != 1) {
        std::fprintf(stderr, "bench: the orders socket did not open\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    qint64 sentAt = 0;
    qint64 deliveredAt = -1;
    QEventLoop loop;
    QObject::connect(&client, &QVTMobileApiClient::realtimeEvent, &loop, [&](const QVTRealtimeEvent &event) {
        if (event.type != u"orders_changed")
            return;
        deliveredAt = clock.nsecsElapsed();
        loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] { loop.exit(1); });

    QList<double> micros;
    micros.reserve(events);
    for (int i = 0; i < warmup + events; ++i) {
        const QString message = QStringLiteral(R"({"type":"orders_changed","cursor":"%1","order_id":%2})")
                                    .arg(i)
                                    .arg(1000 + i);
        deliveredAt = -1;
        guard.start(5000);
        sentAt = clock.nsecsElapsed();
        channel.sendText(message);
        if (loop.exec() != 0 || deliveredAt < 0) {
            std::fprintf(stderr, "bench: event %d was not delivered\n", i);
            return 1;
        }
        if (i >= warmup)
            micros.append(double(deliveredAt - sentAt) / 1000.0);
    }

    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) { return micros.at(qMin(micros.size() - 1, qsizetype(q * micros.size()))); };
    std::printf("events=%d min_us=%.1f max_us=%.1f\n", events, micros.first(), micros.last());
    std::printf("BENCH realtime_latency median_us=%.1f p99_us=%.1f\n", at(0.5), at(0.99));
    return 0;
}
