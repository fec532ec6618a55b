// The public call screen page: how boards turn into announcements (first
// board, order, categories, orders leaving the queue, the voice of an order
// still ready), pausing on the lifecycle, the page's layout rules, and the
// shell's opening of the page.

#include "callscreens/public_call_records.h"
#include "callscreens/public_call_screen_page.h"
#include "callscreens/public_call_screen_state.h"
#include "callscreens/shell_public_call_screen.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "frame/app_navigator.h"
#include "frame/tap_widget.h"
#include "platform/app_lifecycle.h"
#include "platform/host_channel_recorder.h"
#include "platform/task_launch.h"
#include "test_support.h"

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Makes the WAV bytes for the chime and the voices. played() reads a voice's key from byte 44 on,
// so pageVoice asks for no data bytes and appends the key itself.
QByteArray qvtTestWav(quint32 byteRate, quint32 dataSize, qsizetype actualData);

namespace {

// Screen key placed in every board, audio and websocket URL of these tests.
const QString pageKey = u"00112233445566778899aabbccddeeff"_s;

struct PageOrder
{
    QString key;
    QString category;
};

// Each order's key also serves as its reference and as the id in its audio URL. display_categories
// is written only when categories are given, so a board can carry none.
QJsonObject pageBoard(const QList<PageOrder> &ready, const std::optional<QStringList> &categories = std::nullopt)
{
    QJsonArray r;
    for (const PageOrder &o : ready)
        r.append(QJsonObject{{u"key"_s, o.key},
                             {u"reference"_s, o.key},
                             {u"category"_s, o.category},
                             {u"audio"_s, QString(u"/ecran-appel?ecran="_s + pageKey + u"&format=audio&id="_s + o.key)}});
    QJsonObject board{{u"ok"_s, true}, {u"prepa"_s, QJsonArray()}, {u"ready"_s, r}};
    if (categories)
        board.insert(u"display_categories"_s, QJsonArray::fromStringList(*categories));
    return board;
}

// Keys in queue order, for short comparisons.
QStringList pageKeys(const QList<PublicCallOrder> &orders)
{
    QStringList keys;
    for (const PublicCallOrder &o : orders)
        keys.append(o.key);
    return keys;
}

// The voice of an order: a short WAV whose data bytes spell its key.
QByteArray pageVoice(const QString &key)
{
    // The header declares key.size() data bytes and the key follows it, so the file is well formed
    // and carries its key.
    QByteArray wav = qvtTestWav(1000000, quint32(key.size()), 0);
    return wav + key.toLatin1();
}

// What the shell's part reaches of the core.
class PageTestHost : public ShellPartHost
{
public:
    QVTMobileApiClient *apiClient = nullptr;
    bool isAlive = true;
    // The page the shell reports as current; a test changes it during an opening.
    int page = 6;
    int changes = 0;
    // Each notice is prefixed "danger:" or "other:", so tests can check the tone along with the
    // text.
    QStringList notices;
    QVTMobileApiClient *client() const override { return apiClient; }
    bool alive() const override { return isAlive; }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    int currentPage() const override { return page; }
    ShellOrdersPeriod ordersPeriod() const override { return {}; }
    void emitChanged() override { ++changes; }
    void showNotice(const QString &message, ShellNoticeTone tone) override
    {
        notices.append((tone == ShellNoticeTone::Danger ? u"danger:"_s : u"other:"_s) + message);
    }
};

} // namespace

class TestPublicCallPage : public QObject
{
    Q_OBJECT

private:
    FakeBackend *m_server = nullptr;
    QVTRecordingHostChannels *m_host = nullptr;
    PublicCallScreenPageState *m_state = nullptr;
    QStringList m_voicesAsked;
    QString m_slowVoice; // the voice answered late

    QVTPublicCallScreen screen() const
    {
        // Board and websocket URLs are relative, resolved against the fake backend's base URL.
        return QVTPublicCallScreen::fromResponse(
            m_server->baseUrl(),
            QJsonObject{{u"restaurant"_s, u"Test"_s},
                        {u"board_url"_s, QString(u"/ecran-appel?ecran="_s + pageKey + u"&format=json"_s)},
                        {u"websocket_url"_s, QString(u"/ws/orders?start_sql="_s + pageKey + u"&end_sql=call-screen"_s)}});
    }

    // Parses against the page's own screen, then applies the board as the live path would.
    void apply(const QJsonObject &json) { m_state->applyBoard(PublicCallBoard::fromJson(json, m_state->screen())); }

    // The sounds handed to the host, the chime as "chime", a voice as its key.
    QStringList played() const
    {
        // Only playPublicCallSound calls count. Bytes equal to the chime read "chime"; anything
        // else reads from byte 44, the key pageVoice appended.
        QStringList out;
        for (const auto &call : m_host->calls) {
            if (call.method != u"playPublicCallSound")
                continue;
            const QByteArray bytes = call.arguments.toByteArray();
            out.append(bytes == m_state->chime ? u"chime"_s : QString::fromLatin1(bytes.mid(44)));
        }
        return out;
    }

private Q_SLOTS:
    void init()
    {
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        m_voicesAsked.clear();
        m_slowVoice.clear();
        m_server->on("GET", u"/ecran-appel"_s, [this](const FakeRequest &r) {
            const QString id = r.queryValue(u"id"_s);
            // Only requests asking for format=audio with voice=1 get a voice; any other audio
            // request gets 404 and is not recorded.
            if (r.queryValue(u"format"_s) != u"audio" || r.queryValue(u"voice"_s) != u"1")
                return FakeReply::empty(404);
            m_voicesAsked.append(id);
            FakeReply reply = FakeReply::text(pageVoice(id), 200, "audio/wav");
            // The slow voice arrives after 300 ms, long enough for another board to land first.
            return id == m_slowVoice ? reply.withDelay(300) : reply;
        });
        m_host = new QVTRecordingHostChannels;
        m_state = new PublicCallScreenPageState(screen());
        // A chime of 5 data bytes at a high byte rate, plus a 1 ms flash, keeps announcements
        // brief.
        m_state->chime = qvtTestWav(1000000, 5, 5);
        m_state->flashDuration = 1ms;
        m_state->soundHoldScale = 0;
    }

    void cleanup()
    {
        delete m_state;
        delete m_host;
        delete m_server;
    }

    // The first board only records what is ready: no queue, no announcement and no call to the
    // host.
    void firstBoardAnnouncesNothing()
    {
        apply(pageBoard({{u"A"_s, {}}, {u"B"_s, {}}}));
        QVERIFY(m_state->queue.isEmpty());
        QVERIFY(!m_state->announced);
        QCOMPARE(*m_state->readyKeys, (QSet<QString>{u"A"_s, u"B"_s}));
        QCOMPARE(m_host->calls.size(), 0);
    }

    // The empty first board sets the baseline, so both orders are new. They are announced B then
    // A, each as a chime followed by its voice, with voices fetched in the same order.
    void newlyReadyOrdersAreAnnouncedLastFirst()
    {
        apply(pageBoard({}));
        apply(pageBoard({{u"A"_s, {}}, {u"B"_s, {}}}));
        QTRY_VERIFY(!m_state->announcing);
        QCOMPARE(played(), (QStringList{u"chime"_s, u"B"_s, u"chime"_s, u"A"_s}));
        QCOMPARE(m_voicesAsked, (QStringList{u"B"_s, u"A"_s}));
        QVERIFY(!m_state->announced);
    }

    // The second board is filtered by the first board's {"sp"}: X ("ae") is left out, and Y (no
    // category) and Z are queued in reverse, Z then Y. The third board is filtered by {"ae"}: W
    // ("sp") is left out and V is appended.
    void categoriesOfTheBoardBefore()
    {
        m_state->announcing = true; // hold the sequence: the queue stays to be read
        apply(pageBoard({}, QStringList{u"sp"_s}));
        // This board's own set ({"ae"}) applies only from the next board.
        apply(pageBoard({{u"X"_s, u"ae"_s}, {u"Y"_s, QString()}, {u"Z"_s, u"sp"_s}}, QStringList{u"ae"_s}));
        QCOMPARE(pageKeys(m_state->queue), (QStringList{u"Z"_s, u"Y"_s}));
        QCOMPARE(m_state->board.ready.size(), 3); // every order is shown
        apply(pageBoard({{u"X"_s, u"ae"_s}, {u"Y"_s, QString()}, {u"Z"_s, u"sp"_s}, {u"W"_s, u"sp"_s},
                         {u"V"_s, u"ae"_s}}));
        QCOMPARE(pageKeys(m_state->queue), (QStringList{u"Z"_s, u"Y"_s, u"V"_s}));
    }

    // With the sequence held, the queue is not consumed. B leaves the queue once a board no longer
    // lists it.
    void ordersLeavingTheQueueAreNotAnnounced()
    {
        m_state->announcing = true;
        apply(pageBoard({}));
        apply(pageBoard({{u"A"_s, {}}, {u"B"_s, {}}}));
        QCOMPARE(pageKeys(m_state->queue), (QStringList{u"B"_s, u"A"_s}));
        apply(pageBoard({{u"A"_s, {}}}));
        QCOMPARE(pageKeys(m_state->queue), (QStringList{u"A"_s}));
    }

    // A's voice is requested once, but A is no longer ready when it arrives, so only the chime was
    // played.
    void anOrderNoLongerReadyKeepsItsChimeButNotItsVoice()
    {
        m_slowVoice = u"A"_s;
        apply(pageBoard({}));
        apply(pageBoard({{u"A"_s, {}}}));
        QTRY_COMPARE(played(), QStringList{u"chime"_s}); // the voice is still on its way
        apply(pageBoard({}));
        QTRY_VERIFY(!m_state->announcing);
        QCOMPARE(m_voicesAsked, QStringList{u"A"_s});
        QCOMPARE(played(), QStringList{u"chime"_s});
    }

    void pausingStopsTheAnnouncement()
    {
        // A scale of 1 with a two-second chime keeps the announcement running long enough to pause
        // it.
        m_state->soundHoldScale = 1;
        m_state->chime = qvtTestWav(8000, 16000, 16000); // two seconds
        // Hour-long delays keep polling and reconnects out of the way once start() runs.
        m_state->reconnectUnit = 1h;
        m_state->pollDelay = 1h;
        m_state->failedPollDelay = 1h;
        m_state->start();
        apply(pageBoard({}));
        apply(pageBoard({{u"A"_s, {}}, {u"B"_s, {}}}));
        QTRY_COMPARE(played(), QStringList{u"chime"_s});
        QVERIFY(m_state->announcing);
        // Pausing empties the queue, forgets the ready keys and tells the audio channel to stop
        // the sound.
        QVTAppLifecycle::instance()->report(QVTAppLifecycleState::Paused);
        QVERIFY(m_state->paused);
        QVERIFY(m_state->queue.isEmpty());
        QVERIFY(!m_state->readyKeys);
        QCOMPARE(m_host->methods(u"quorvante/audio"_s).last(), u"stopPublicCallSound"_s);
        QTRY_VERIFY(!m_state->announcing);
        QCOMPARE(played(), QStringList{u"chime"_s});

        // Back: the first board only records what is ready.
        QVTAppLifecycle::instance()->report(QVTAppLifecycleState::Resumed);
        QVERIFY(!m_state->paused);
        // With the ready keys forgotten, this board counts as a first one, so A, B and C are not
        // announced.
        apply(pageBoard({{u"A"_s, {}}, {u"B"_s, {}}, {u"C"_s, {}}}));
        QVERIFY(m_state->queue.isEmpty());
        QVERIFY(!m_state->announcing);
    }

    void panels_data()
    {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("800 x 1000") << QSizeF(800, 1000) << false;
        // Only the 1400 by 900 page puts the panels side by side.
        QTest::newRow("1400 x 900") << QSizeF(1400, 900) << true;
        QTest::newRow("600 x 400") << QSizeF(600, 400) << false;
        QTest::newRow("660 x 500") << QSizeF(660, 500) << false;
    }

    void panels()
    {
        QFETCH(QSizeF, page);
        QFETCH(bool, sideBySide);
        QCOMPARE(publicCallSideBySide(page), sideBySide);
        // Panels are the same size, do not overlap and sit above the banner, and the title ends 80
        // from the right edge. The margin is 2.2% of the width within 14 and 40: 800 gives 17.6,
        // 600 gives 13.2, clamped to 14.
        const PublicCallLayout l = PublicCallLayout::compute(page, true, true);
        QVERIFY(!l.prepa.intersects(l.ready));
        QCOMPARE(l.prepa.width() == l.ready.width() && l.prepa.height() == l.ready.height(), true);
        QCOMPARE(qFuzzyCompare(l.prepa.top(), l.ready.top()), sideBySide);
        QVERIFY(l.banner.top() > std::max(l.prepa.bottom(), l.ready.bottom()));
        QVERIFY(l.title.right() <= page.width() - 80 + 0.01);
        QCOMPARE(l.margin, std::clamp(page.width() * 0.022, 14.0, 40.0));
    }

    void tilesPerRow_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("gap");
        QTest::addColumn<int>("tiles");
        QTest::newRow("narrow") << 100.0 << 8.0 << 1;
        // 210 is exactly one tile; 428 = 2 × 210 + 8 fits two; 427.9 falls short and gives one.
        QTest::newRow("one exactly") << 210.0 << 8.0 << 1;
        QTest::newRow("two exactly") << 428.0 << 8.0 << 2;
        QTest::newRow("just short of two") << 427.9 << 8.0 << 1;
        // 662 = 3 × 210 + 2 × 16.
        QTest::newRow("three with 16") << 662.0 << 16.0 << 3;
    }

    void tilesPerRow()
    {
        QFETCH(double, width);
        QFETCH(double, gap);
        QFETCH(int, tiles);
        QCOMPARE(publicCallTilesPerRow(width, gap), tiles);
    }

    void pulse()
    {
        // Without the flag the pulse ramps from 0 to 1 over 0.1 (0.05 gives 0.5); with it the
        // pulse is 1 at 0.
        QCOMPARE(publicCallPulse(0, false), 0.0);
        QVERIFY(qFuzzyCompare(publicCallPulse(0.1, false), 1.0));
        QVERIFY(qFuzzyCompare(publicCallPulse(0.05, false), 0.5));
        QCOMPARE(publicCallPulse(0, true), 1.0);
        QCOMPARE(publicCallBlend(Qt::black, Qt::white, 0.5).red(), 128);
        // The light default background is F0 F2 F6. A theme colour replaces it, and the text on it
        // is then F6 F7 FB.
        const PublicCallColours light = PublicCallColours::from({}, false);
        QCOMPARE(light.background, QColor(0xF0, 0xF2, 0xF6));
        const PublicCallColours themed = PublicCallColours::from({{u"background"_s, QColor(1, 2, 3)}}, true);
        QCOMPARE(themed.background, QColor(1, 2, 3));
        QCOMPARE(themed.backgroundText, QColor(0xF6, 0xF7, 0xFB));
    }

    void shellOpensTheScreenOnce()
    {
        PageTestHost host;
        QVTMobileApiClient client(m_server->baseUrl());
        client.restoreToken(u"tok"_s);
        host.apiClient = &client;
        const QJsonObject opened{{u"ok"_s, true},
                                 {u"restaurant"_s, u"Chez Test"_s},
                                 {u"board_url"_s, QString(u"/ecran-appel?ecran="_s + pageKey + u"&format=json"_s)},
                                 {u"websocket_url"_s, QString(u"/ws/orders?start_sql="_s + pageKey + u"&end_sql=call-screen"_s)}};
        // The 100 ms delay leaves time for the second call to find the opening still in progress.
        m_server->on("POST", FakeBackend::api(u"/call_screen.php"_s), FakeReply::json(opened).withDelay(100));
        AppNavigator navigator;
        auto *shellPage = new QWidget;
        navigator.push(shellPage);
        ShellPublicCallScreen part(host);
        part.navigatorContext = [shellPage] { return shellPage; };
        int boardReads = 0;
        // Counts board reads instead of loading a board; closing the page should trigger exactly
        // one.
        part.refreshCallBoard = [&boardReads]() -> QCoro::Task<> {
            ++boardReads;
            co_return;
        };
        qvtLaunch(part.openPublicCallScreen(), "test");
        QVERIFY(part.openingPublicCallScreen);
        qvtLaunch(part.openPublicCallScreen(), "test"); // while opening: nothing
        QTRY_VERIFY(part.page);
        QCOMPARE(navigator.top(), part.page.data());
        qvtLaunch(part.openPublicCallScreen(), "test"); // while shown: nothing
        // Three calls, but only one POST: later calls do nothing while opening or shown.
        QCOMPARE(m_server->countTo(FakeBackend::api(u"/call_screen.php"_s)), 1);
        QCOMPARE(part.page->closeControl()->toolTip(), u"Revenir à l’écran d’appel interne"_s);

        // Closing pops back to the shell page, refreshes the board once, clears the opening flag
        // and leaves no notice.
        part.page->closeControl()->tap();
        QTRY_VERIFY(!part.openingPublicCallScreen);
        QCOMPARE(boardReads, 1);
        QCOMPARE(navigator.top(), shellPage);
        QVERIFY(host.notices.isEmpty());
    }

    void shellOpeningRefused()
    {
        PageTestHost host;
        QVTMobileApiClient client(m_server->baseUrl());
        client.restoreToken(u"tok"_s);
        host.apiClient = &client;
        // This reply has an absolute board URL and no websocket URL; the opening ends in a danger
        // notice, and no page is pushed.
        m_server->on("POST", FakeBackend::api(u"/call_screen.php"_s),
                     FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"board_url"_s, u"https://x.test/ecran-appel"_s}}));
        AppNavigator navigator;
        auto *shellPage = new QWidget;
        navigator.push(shellPage);
        ShellPublicCallScreen part(host);
        part.navigatorContext = [shellPage] { return shellPage; };
        QVERIFY(await(part.openPublicCallScreen()).ok());
        QCOMPARE(host.notices, QStringList{u"danger:Écran d’appel indisponible."_s});
        QVERIFY(!part.openingPublicCallScreen);
        QCOMPARE(navigator.depth(), 1);

        // Left page 6 while opening: nothing shown.
        m_server->on("POST", FakeBackend::api(u"/call_screen.php"_s), [&host](const FakeRequest &) {
            // The user leaves page 6 while the request is in flight, so the screen is not pushed
            // when the reply arrives.
            host.page = 7;
            return FakeReply::json(QJsonObject{
                {u"ok"_s, true},
                {u"board_url"_s, QString(u"/ecran-appel?ecran="_s + pageKey + u"&format=json"_s)},
                {u"websocket_url"_s, QString(u"/ws/orders?start_sql="_s + pageKey + u"&end_sql=call-screen"_s)}});
        });
        QVERIFY(await(part.openPublicCallScreen()).ok());
        QCOMPARE(navigator.depth(), 1);
        QVERIFY(!part.openingPublicCallScreen);
    }
};

QTEST_MAIN(TestPublicCallPage)
#include "tst_public_call_page.moc"
