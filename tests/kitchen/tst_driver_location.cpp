// The driver's position push: which deliveries are tracked, when the push
// starts and stops, the location notices, the non-reentrant push, the stream
// replaced after an error, and a real NMEA drive replayed through
// QtPositioning.

#include "frame/shell_part.h"
#include "kitchen/driver_location.h"
#include "kitchen/mobile_api_client_kitchen.h"
#include "kitchen_fixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <iterator>


using namespace Qt::Literals::StringLiterals;

namespace {

// The shell as the part sees it.
struct DriverTestHost final : ShellPartHost
{
    // The client handed to the sync under test; init points it at the fixture's client before any
    // sync is built.
    QVTMobileApiClient *apiClient = nullptr;
    // Collects every notice message in the order it is shown, so tests can compare the whole list,
    // including how many times a message was repeated.
    QStringList notices;
    QVTMobileApiClient *client() const override { return apiClient; }
    bool alive() const override { return true; }
    QDateTime now() const override { return kKitchenNow; }
    int currentPage() const override { return 22; }
    ShellOrdersPeriod ordersPeriod() const override { return {}; }
    void emitChanged() override {}
    void showNotice(const QString &message, ShellNoticeTone) override { notices.append(message); }
};

// A position stream that only records that it was cancelled, so tests can tell live streams from
// stopped ones.
class DriverTestStream final : public QVTPositionStream
{
public:
    using QVTPositionStream::QVTPositionStream;
    void cancel() override { cancelled = true; }
    bool cancelled = false;
};

// A location service whose answers the test sets.
class DriverTestGeolocation final : public QVTGeolocation
{
public:
    // Each field below is an answer the test sets before running the sync; init resets them all to
    // these defaults.
    bool on = true;
    QVTLocationPermission permission = QVTLocationPermission::WhileInUse;
    QVTLocationPermission answer = QVTLocationPermission::WhileInUse;
    // Counts calls to requestPermission, so tests can check when the sync asks the user and when
    // it does not.
    int requests = 0;
    // The position currentPosition returns, used by pushes made without an explicit position.
    QVTPosition here{48.85, 2.35, 5, 3, 90};
    // Every stream ever opened, held by QPointer so a deleted stream reads as null rather than
    // dangling.
    QList<QPointer<DriverTestStream>> streams;

    QCoro::Task<bool> serviceEnabled() override { co_return on; }
    QCoro::Task<QVTLocationPermission> checkPermission() override { co_return permission; }
    QCoro::Task<QVTLocationPermission> requestPermission() override
    {
        ++requests;
        co_return answer;
    }
    QCoro::Task<QVTPosition> currentPosition(QObject *) override { co_return here; }
    QVTPositionStream *openStream(QObject *parent) override
    {
        auto *s = new DriverTestStream(parent);
        streams.append(s);
        return s;
    }
    // Counts streams that still exist and were not cancelled; the bool adds 1 or 0 to the count.
    int liveStreams() const
    {
        int n = 0;
        for (const auto &s : streams)
            n += s && !s->cancelled;
        return n;
    }
};

// Builds a delivery order with the given status and mode and a preparation status of 2; the
// default mode is "del".
QJsonObject driverOrder(qint64 id, int status, const QString &mode = u"del"_s)
{
    QJsonObject o = KitchenBackend::order(id, u"web"_s, status);
    o.insert(u"mode"_s, mode);
    o.insert(u"status_preparation"_s, 2);
    return o;
}

} // namespace

class TestDriverLocation : public QObject
{
    Q_OBJECT

    KitchenFixture f;
    DriverTestHost host;
    DriverTestGeolocation geo;
    // Read by the sync through a lambda at each call, so a test can change the deliveries after
    // the sync is built.
    QList<Order> deliveries;
    // Plays the shell's lock state, also read live through a lambda.
    bool locked = false;

    // Builds a sync over the test host whose delivery and lock callbacks read this object's
    // current fields, then swaps in the fake location service.
    std::unique_ptr<DriverLocationSync> sync()
    {
        auto s = std::make_unique<DriverLocationSync>(host, [this] { return deliveries; }, [this] { return locked; });
        s->geolocation = &geo;
        return s;
    }

    // Returns the JSON body of each POST to driver_location.php in the order the fake server
    // received them.
    QList<QJsonObject> sends() const
    {
        QList<QJsonObject> out;
        for (const FakeRequest &r : f.server->requestsTo(FakeBackend::api(u"/driver_location.php"_s)))
            out.append(r.json().toObject());
        return out;
    }

private Q_SLOTS:
    // Every push is answered with {"ok":true} unless a test registers another reply, and the host,
    // location service, deliveries and lock are reset for each test.
    void init()
    {
        f.setUp();
        f.server->on("POST", FakeBackend::api(u"/driver_location.php"_s), FakeReply::json(QJsonObject{{u"ok"_s, true}}));
        host = DriverTestHost{};
        host.apiClient = f.client;
        geo = DriverTestGeolocation{};
        deliveries.clear();
        locked = false;
    }
    void cleanup() { f.tearDown(); }

    // Only status 6 with an own-driver mode starts the push: status 4 does not, and neither does
    // the "dbu" mode at status 6.
    void startsOnlyForRunningOwnDeliveries_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("runs");
        QTest::newRow("ready only") << 4 << u"del"_s << false;
        QTest::newRow("on the road") << 6 << u"dbr"_s << true;
        QTest::newRow("uber on the road") << 6 << u"dbu"_s << false;
    }
    void startsOnlyForRunningOwnDeliveries()
    {
        QFETCH(int, status);
        QFETCH(QString, mode);
        QFETCH(bool, runs);
        deliveries = {Order::fromApiJson(driverOrder(3, status, mode))};
        auto s = sync();
        s->updateDriverLocationSyncState();
        // The timer is created synchronously, but the first send and the stream subscription
        // arrive later, hence the QTRY waits below.
        QCOMPARE(s->driverLocationTimer != nullptr, runs);
        if (runs) {
            QTRY_COMPARE(sends().size(), 1);
            QTRY_VERIFY(s->driverLocationSubscription);
            const QJsonObject body = sends().first();
            QCOMPARE(body.value(u"order_id"_s).toInteger(), 3);
            QCOMPARE(body.value(u"latitude"_s).toDouble(), 48.85);
            QCOMPARE(body.value(u"heading"_s).toDouble(), 90.0);
            QCOMPARE(body.value(u"source"_s).toString(), u"mobile"_s);
            // A running push keeps exactly one stream open.
            QCOMPARE(geo.liveStreams(), 1);
            // The last one delivered: everything stops.
            deliveries.clear();
            s->updateDriverLocationSyncState();
            QVERIFY(!s->driverLocationTimer);
            QVERIFY(!s->driverLocationSubscription);
            QCOMPARE(geo.liveStreams(), 0);
        } else {
            QVERIFY(!s->driverLocationSubscription);
            QCOMPARE(geo.streams.size(), 0);
            QCOMPARE(sends().size(), 0);
        }
    }

    // Orders 8 and 2 are on the road (status 6) and order 4 is not, so two bodies are expected: 8
    // first, then 2, both carrying the given position.
    void onePushPerDeliveryInListOrder()
    {
        deliveries = {Order::fromApiJson(driverOrder(8, 6)), Order::fromApiJson(driverOrder(4, 4)),
                      Order::fromApiJson(driverOrder(2, 6))};
        auto s = sync();
        QVERIFY(await(s->pushDriverLocation(QVTPosition{1.5, 2.5, 3, 4, 5})).ok());
        const auto got = sends();
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.at(0).value(u"order_id"_s).toInteger(), 8);
        QCOMPARE(got.at(1).value(u"order_id"_s).toInteger(), 2);
        for (const QJsonObject &b : got) {
            QCOMPARE(b.value(u"longitude"_s).toDouble(), 2.5);
            QCOMPARE(b.value(u"speed"_s).toDouble(), 4.0);
        }
        QVERIFY(!s->driverLocationPushInFlight);
    }

    // Each row pushes twice. "asked" counts permission requests over both pushes, and "sent"
    // counts the bodies posted.
    void locationRefusals_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("permission");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QStringList>("notices");
        using P = QVTLocationPermission;
        // With the service off, the sync neither asks for permission nor sends, and shows its
        // notice once across both pushes.
        QTest::newRow("service off") << false << int(P::WhileInUse) << int(P::WhileInUse) << 0 << 0
                                     << QStringList{u"Activez la localisation pour le suivi livreur."_s};
        // DeniedForever is not asked again, even though the answer would have been Always.
        QTest::newRow("denied for good") << true << int(P::DeniedForever) << int(P::Always) << 0 << 0
                                         << QStringList{u"Autorisez la localisation pour suivre le livreur."_s};
        // Denied is asked on each push; a refusal sends nothing and still yields a single notice.
        QTest::newRow("asked, refused") << true << int(P::Denied) << int(P::Denied) << 2 << 0
                                        << QStringList{u"Autorisez la localisation pour suivre le livreur."_s};
        // A grant on each request lets both pushes send, with no notice.
        QTest::newRow("asked, granted") << true << int(P::Denied) << int(P::Always) << 2 << 2 << QStringList{};
    }
    void locationRefusals()
    {
        QFETCH(bool, on);
        QFETCH(int, permission);
        QFETCH(int, answer);
        QFETCH(int, asked);
        QFETCH(int, sent);
        QFETCH(QStringList, notices);
        geo.on = on;
        geo.permission = QVTLocationPermission(permission);
        geo.answer = QVTLocationPermission(answer);
        deliveries = {Order::fromApiJson(driverOrder(3, 6))};
        auto s = sync();
        QVERIFY(await(s->pushDriverLocation()).ok());
        QVERIFY(await(s->pushDriverLocation()).ok());
        QCOMPARE(geo.requests, asked);
        QCOMPARE(sends().size(), sent);
        QCOMPARE(host.notices, notices);
    }

    // Locking stops the timer and the stream; a push while locked sends nothing; unlocking
    // restarts the timer at once, then the send and a single new stream follow.
    void lockStopsAndUnlockResumes()
    {
        deliveries = {Order::fromApiJson(driverOrder(3, 6))};
        auto s = sync();
        s->updateDriverLocationSyncState();
        QTRY_COMPARE(sends().size(), 1);
        QTRY_VERIFY(s->driverLocationSubscription);
        locked = true;
        s->stopBackgroundWork();
        QVERIFY(!s->driverLocationTimer);
        QVERIFY(!s->driverLocationSubscription);
        QVERIFY(await(s->pushDriverLocation()).ok());
        QCOMPARE(sends().size(), 1);
        locked = false;
        s->updateBackgroundWork();
        QVERIFY(s->driverLocationTimer);
        QTRY_COMPARE(sends().size(), 2);
        QTRY_COMPARE(geo.liveStreams(), 1);
    }

    // A 150 ms reply keeps the first push in flight while a second push with its own position
    // arrives. That second push still reports success but sends nothing, so the only body carries
    // the service's latitude 48.85 and not 9.
    void positionDuringPushIsDropped()
    {
        FakeReply slow = FakeReply::json(QJsonObject{{u"ok"_s, true}});
        slow.delayMs = 150;
        f.server->on("POST", FakeBackend::api(u"/driver_location.php"_s), slow);
        deliveries = {Order::fromApiJson(driverOrder(3, 6))};
        auto s = sync();
        bool done = false;
        QCoro::connect(s->pushDriverLocation(), s.get(), [&done] { done = true; });
        QTRY_VERIFY(s->driverLocationPushInFlight);
        QVERIFY(await(s->pushDriverLocation(QVTPosition{9, 9, 9, 9, 9})).ok());
        QTRY_VERIFY(done);
        QCOMPARE(sends().size(), 1);
        QCOMPARE(sends().first().value(u"latitude"_s).toDouble(), 48.85);
    }

    void erroredStreamIsReplaced()
    {
        deliveries = {Order::fromApiJson(driverOrder(3, 6))};
        auto s = sync();
        s->updateDriverLocationSyncState();
        QTRY_VERIFY(s->driverLocationSubscription);
        // Held by QPointer because the sync may delete the failed stream rather than only cancel
        // it.
        QPointer<DriverTestStream> first = geo.streams.first();
        Q_EMIT first->failed(u"lost"_s);
        // The failure drops the subscription at once, without waiting for the next state update.
        QVERIFY(!s->driverLocationSubscription);
        QVERIFY(!first || first->cancelled);
        s->updateDriverLocationSyncState();
        QTRY_VERIFY(s->driverLocationSubscription);
        QCOMPARE(geo.streams.size(), 2);
        QCOMPARE(geo.liveStreams(), 1);
        // Its positions are pushed.
        QTRY_VERIFY(!s->driverLocationPushInFlight);
        const int before = int(sends().size());
        Q_EMIT geo.streams.last()->position(QVTPosition{7, 8, 1, 2, 3});
        QTRY_COMPARE(sends().size(), before + 1);
        QCOMPARE(sends().last().value(u"latitude"_s).toDouble(), 7.0);
    }

    // A position wait ends with whoever asked: a log without a fix keeps
    // the source silent, and only the owner's end releases the wait.
    void positionWaitEndsWithItsOwner()
    {
        // The log's only sentence carries no fix, so the real source never delivers a position.
        QTemporaryDir dir;
        const QString log = dir.filePath(u"nofix.nmea"_s);
        {
            QFile file(log);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("$GPRMC,,V,,,,,,,,,,N*53\r\n");
        }
        QVTQtGeolocation real(log);
        // The timeout is far above the 5 s wait below, so only the owner's deletion can end the
        // wait.
        real.currentPositionTimeoutMs = 600000;
        auto *owner = new QObject;
        bool ended = false;
        bool failed = false;
        auto wait = [&]() -> QCoro::Task<> {
            try {
                co_await real.currentPosition(owner);
            } catch (const std::exception &) {
                failed = true;
            }
            ended = true;
        };
        QCoro::Task<> task = wait();
        // After 300 ms with no fix the wait must still be pending.
        QTest::qWait(300);
        QVERIFY(!ended);
        delete owner;
        QTRY_VERIFY_WITH_TIMEOUT(ended, 5000);
        // The wait ends by throwing, which the coroutine catches and records as failed.
        QVERIFY(failed);
    }

    void nmeaDrive()
    {
        const QString log = QFINDTESTDATA("fixtures/drive.nmea");
        QVERIFY(!log.isEmpty());
        // Replays the fixture log through the real QtPositioning-backed service.
        QVTQtGeolocation real(log);
        QVERIFY(QCoro::waitFor(real.serviceEnabled()));
        deliveries = {Order::fromApiJson(driverOrder(3, 6))};
        // Unlike sync(), this sync uses the real service and is never locked.
        auto s = std::make_unique<DriverLocationSync>(host, [this] { return deliveries; }, [] { return false; });
        s->geolocation = &real;
        std::unique_ptr<QVTPositionStream> stream(real.openStream(nullptr));
        QVERIFY(stream);
        QList<QVTPosition> positions;
        connect(stream.get(), &QVTPositionStream::position, this, [&positions](const QVTPosition &p) { positions.append(p); });
        // The first position may take a few seconds, because the log is replayed.
        QTRY_VERIFY_WITH_TIMEOUT(!positions.isEmpty(), 5000);
        const QVTPosition first = positions.first();
        QVERIFY(await(s->pushDriverLocation(first)).ok());
        const QJsonObject body = sends().value(0);
        // One of the log's fixes: its place, its speed (knots in metres per
        // second) and its course.
        struct Fix
        {
            double latitude, longitude, knots, course;
        };
        // The five fixes in the log. The first one delivered is matched by latitude within 1e-5,
        // so any of them is accepted.
        const Fix fixes[] = {{48.856613, 2.352222, 12.0, 45.0}, {48.856700, 2.352350, 14.0, 47.5},
                             {48.856800, 2.352480, 15.5, 50.0}, {48.856905, 2.352620, 13.0, 52.0},
                             {48.857010, 2.352760, 11.0, 55.0}};
        const double lat = body.value(u"latitude"_s).toDouble();
        const Fix *fix = std::find_if(std::begin(fixes), std::end(fixes),
                                      [lat](const Fix &x) { return std::abs(x.latitude - lat) < 1e-5; });
        QVERIFY2(fix != std::end(fixes), qPrintable(QString::number(lat, 'f', 6)));
        QVERIFY(std::abs(body.value(u"longitude"_s).toDouble() - fix->longitude) < 1e-5);
        // Speed is compared in hundredths of metres per second: knots × 1852 / 3600 × 100 = knots
        // × 1852 / 36. For example, 12 knots gives 617 (6.17 m/s).
        QCOMPARE(qRound(body.value(u"speed"_s).toDouble() * 100), qRound(fix->knots * 1852 / 36));
        QCOMPARE(body.value(u"heading"_s).toDouble(), fix->course);
        QVERIFY(body.value(u"accuracy"_s).toDouble() > 0);
    }
};

QTEST_MAIN(TestDriverLocation)
#include "tst_driver_location.moc"
