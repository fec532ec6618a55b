// The time-clock page: its backend action with the repeat of broken reads,
// the export, the records and texts, and the page's state (employees,
// selection, history order, manual clocking).

#include "backoffice/mobile_api_client_pointage.h"
#include "backoffice/pointage_history.h"
#include "backoffice/pointages_tab.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "frame/card_kit.h"
#include "fake_backend.h"
#include "platform/save_file_picker.h"
#include "platform/secure_store.h"
#include "platform/task_launch.h"
#include "test_support.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QJsonArray>
#include <QTemporaryDir>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Answers the save dialog with a path chosen by the test.
class PointagePageSavePicker : public SaveFilePicker
{
public:
    // Returned by every pick. The test checks that nothing is saved when the backend refuses the
    // export.
    QString path;
    // The last suggested file name, kept so the test can check how it was built from the period
    // dates.
    QString suggested;
    QCoro::Task<QString> pickSavePath(QWidget *, QString, QString suggestedName, QString) override
    {
        suggested = suggestedName;
        co_return QString(path); // a copy: the twin answers the same each time
    }
};

// Builds a user with only id, name and running set; every other field keeps its default.
QVTPointageUser pointagePageUser(qint64 id, const QString &name, bool running = false)
{
    QVTPointageUser u;
    u.id = id;
    u.name = name;
    u.running = running;
    return u;
}

// A successful state reply with the given running flag and a start time of 08:00.
FakeReply pointagePageState(bool running)
{
    return FakeReply::json(QJsonObject{{u"success"_s, true},
                                       {u"state"_s, QJsonObject{{u"running"_s, running}, {u"start_hm"_s, u"08:00"_s}}}});
}

} // namespace

// Fixture that serves every POST to the time-clock endpoint from per-action queues, then from
// fallback, so one test can script a timeout followed by a success for a single action.
class TestPointagePage : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeBackend> backend;
    QVTMobileApiClient *client = nullptr;
    // Replies by action, served in turn; then the default for the action.
    QHash<QString, QList<FakeReply>> queued;
    // Used once an action's queue is empty; init makes "history" return an empty list and every
    // other action return a stopped state, and tests replace it.
    std::function<FakeReply(const FakeRequest &)> fallback;
    QStringList notices;

    QString path() const { return FakeBackend::api(u"/pointage_page.php"_s); }
    // Requests to the endpoint whose form field "action" matches, in the order they were received.
    QList<FakeRequest> sent(const QString &action) const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : backend->requestsTo(path()))
            if (r.formValue(u"action"_s) == action)
                out << r;
        return out;
    }
    // The period runs from 2026-03-01 to 2026-03-07 with a 05:00:00 service start; tests expect
    // only the date parts in "start", "end" and the export file name.
    PointagesTabConfig config(QList<QVTPointageUser> users)
    {
        PointagesTabConfig c;
        c.client = client;
        c.employees = std::move(users);
        c.serviceStart = u"05:00:00"_s;
        c.periodStart = u"2026-03-01 05:00:00"_s;
        c.periodEndDay = u"2026-03-07 05:00:00"_s;
        return c;
    }

private Q_SLOTS:
    void init()
    {
        // Each test gets a fresh in-memory secure store, so no stored value carries over from the
        // previous test.
        QVTSecureStore::setShared(std::make_unique<QVTMemorySecureStore>());
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        queued.clear();
        notices.clear();
        fallback = [](const FakeRequest &r) {
            if (r.formValue(u"action"_s) == "history"_L1)
                return FakeReply::json(QJsonObject{{u"success"_s, true}, {u"history"_s, QJsonArray()}});
            return pointagePageState(false);
        };
        // Takes the next queued reply for the action and falls back once the queue is empty.
        backend->on("POST", path(), [this](const FakeRequest &r) {
            QList<FakeReply> &list = queued[r.formValue(u"action"_s)];
            return list.isEmpty() ? fallback(r) : list.takeFirst();
        });
        client = new QVTMobileApiClient(backend->baseUrl());
        client->restoreToken(u"secret-token"_s);
        // Short limits make a silent or cut reply fail fast, so the repeat cases finish quickly.
        client->connectLimit = 2s;
        client->headersLimit = 300ms;
        client->bodyLimit = 300ms;
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone) { notices << text; });
    }
    // Clears the web origin set by the avatar test, and removes the presenter and the picker,
    // which point into objects of the finished test.
    void cleanup()
    {
        qunsetenv("QVT_WEB_ORIGIN");
        qvtSetNoticePresenter({});
        qvtSetSaveFilePicker(nullptr);
        delete client;
        client = nullptr;
        backend.reset();
    }

    // Reads ("state", "history") are sent a second time after one timeout or cut body; the write
    // "manual_stop", a status 500, "success" false and "ok" false are sent once, and two broken
    // reads in a row give up after two requests.
    void retry_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<FakeReply>>("replies");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("error"); // empty: success
        FakeReply silent;
        silent.neverAnswer = true;
        FakeReply dropped; // cut inside the body (a cut before any answer is resent by Qt itself)
        dropped.dropAfterHeaders = true;
        dropped.body = "{}";
        const FakeReply ok = pointagePageState(true);
        QTest::newRow("read times out, then succeeds") << u"state"_s << QList<FakeReply>{silent, ok} << 2 << QString();
        QTest::newRow("read cut, then succeeds") << u"history"_s << QList<FakeReply>{dropped, ok} << 2 << QString();
        QTest::newRow("write times out") << u"manual_stop"_s << QList<FakeReply>{silent, ok} << 1
                                         << u"Connexion interrompue. Actualisez le pointage pour vérifier si l’action a été enregistrée."_s;
        QTest::newRow("status 500 not repeated")
            << u"state"_s << QList<FakeReply>{FakeReply::json(QJsonObject{{u"message"_s, u"Panne"_s}}, 500), ok} << 1
            << u"Panne"_s;
        QTest::newRow("success false") << u"history"_s
                                       << QList<FakeReply>{FakeReply::json(QJsonObject{{u"success"_s, false}})} << 1
                                       << u"Erreur pointage."_s;
        QTest::newRow("ok false not repeated")
            << u"state"_s << QList<FakeReply>{FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Refusé"_s}}), ok}
            << 1 << u"Refusé"_s;
        QTest::newRow("read broken twice") << u"history"_s << QList<FakeReply>{silent, dropped, ok} << 2
                                           << u"Connexion interrompue. Réessayez d’actualiser le pointage."_s;
    }
    // Queues the row's replies, runs the action once, and checks how many requests went out and
    // which error message, if any, came back.
    void retry()
    {
        QFETCH(QString, action);
        QFETCH(QList<FakeReply>, replies);
        QFETCH(int, requests);
        QFETCH(QString, error);
        queued[action] = replies;
        const auto got = await(pointagePageAction(
            *client, {{u"action"_s, action}, {u"user_key"_s, u"4"_s}, {u"dbt_service"_s, u"04:00:00"_s}}));
        QCOMPARE(sent(action).size(), requests);
        if (error.isEmpty()) {
            QVERIFY(got.ok());
            QCOMPARE(got.value->value("state"_L1).toObject().value("running"_L1).toBool(), true);
            // The repeat went out on a connection of its own.
            QVERIFY(sent(action).at(0).peerPort != sent(action).at(1).peerPort);
        } else {
            QVERIFY(got.error);
            QCOMPARE(got.error->message, error);
        }
    }

    // Builds the export URL with the colon in 04:00:00 percent-encoded as %3A and no start or end
    // when they are empty; a client without a token throws with "Session API absente.".
    void exportLink()
    {
        QCOMPARE(pointageExportUrl(*client, 12, u"04:00:00"_s, {}, {}),
                 backend->baseUrl() + u"/pointage_page.php?action=export&user_key=12&dbt_service=04%3A00%3A00"_s);
        QVTMobileApiClient anonymous(backend->baseUrl());
        bool refused = false;
        try {
            pointageExportPath(anonymous, 12, {}, {}, {});
        } catch (const QVTApiException &e) {
            refused = e.message == "Session API absente."_L1;
        }
        QVERIFY(refused);
    }

    // The export is saved exactly as the backend sent it: no text decoding,
    // so Latin-1 bytes stay as they are and an empty export stays empty.
    void downloadSavesFile_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("utf-8 csv") << QByteArrayLiteral("date;debut\n2026-03-02;08:00\n") << QByteArrayLiteral("text/csv");
        QTest::newRow("latin-1 bytes") << QByteArrayLiteral("nom;d\xE9" "but\nL\xE9" "a;08:00\r\n")
                                       << QByteArrayLiteral("text/csv; charset=iso-8859-1");
        QTest::newRow("empty") << QByteArray() << QByteArrayLiteral("text/csv");
        QTest::newRow("json-looking file") << QByteArrayLiteral("{\"a\":1}") << QByteArrayLiteral("application/json");
    }

    // The GET must carry the token only in the Authorization header, never in the query; the
    // period dates go in "start" and "end"; the suggested name is built from both dates; and the
    // saved bytes equal the body.
    void downloadSavesFile()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        PointagePageSavePicker picker;
        picker.path = dir.filePath(u"out.csv"_s);
        qvtSetSaveFilePicker(&picker);
        backend->on("GET", path(), FakeReply::text(body, 200, type));
        PointagesTabState state(config({pointagePageUser(7, u"Lina"_s)}));
        state.start();
        QTRY_VERIFY(!state.refreshing);
        // The download returns ok and raises no notice.
        QCOMPARE(await(state.downloadHistory(nullptr)).ok(), true);
        std::optional<FakeRequest> get;
        for (const FakeRequest &r : backend->requestsTo(path()))
            if (r.method == "GET")
                get = r;
        QVERIFY(get);
        QVERIFY(!get->rawQuery.contains(u"token"_s));
        QVERIFY(!get->rawQuery.contains(u"secret"_s));
        QCOMPARE(get->queryValue(u"start"_s), u"2026-03-01"_s);
        QCOMPARE(get->queryValue(u"end"_s), u"2026-03-07"_s);
        QCOMPARE(get->header("authorization"), QByteArrayLiteral("Bearer secret-token"));
        QCOMPARE(notices, QStringList());
        QCOMPARE(picker.suggested, u"horaires_2026-03-01_2026-03-07.csv"_s);
        QFile saved(picker.path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), body);
        QVERIFY(!state.exporting);
    }

    // A refusal written as JSON is not saved as the file.
    void downloadRefusedSavesNothing()
    {
        QTemporaryDir dir;
        PointagePageSavePicker picker;
        picker.path = dir.filePath(u"out.csv"_s);
        qvtSetSaveFilePicker(&picker);
        backend->on("GET", path(), FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Export refusé.'}")));
        PointagesTabState state(config({pointagePageUser(7, u"Lina"_s)}));
        state.start();
        QTRY_VERIFY(!state.refreshing);
        // The task still returns ok: the JSON refusal is reported only as a notice, and no file is
        // written.
        QCOMPARE(await(state.downloadHistory(nullptr)).ok(), true);
        QCOMPARE(notices, QStringList{u"Export refusé."_s});
        QVERIFY(!QFile::exists(picker.path));
        QVERIFY(!state.exporting);
    }

    // Id 0 and the second user with id 3 ("C") are dropped; the first 3 and then 5 are kept in
    // their order, each gets one state request, and the selection starts on the first kept user.
    void employeesNormalized()
    {
        PointagesTabState state(config({pointagePageUser(3, u"A"_s), pointagePageUser(0, u"Z"_s),
                                        pointagePageUser(5, u"B"_s), pointagePageUser(3, u"C"_s)}));
        state.start();
        QTRY_VERIFY(!state.loading);
        QCOMPARE(state.employees().size(), 2);
        QCOMPARE(state.employees().at(0).id, 3);
        QCOMPARE(state.employees().at(1).id, 5);
        QStringList keys;
        for (const FakeRequest &r : sent(u"state"_s))
            keys << r.formValue(u"user_key"_s);
        // Sorted so the check does not depend on the order in which the state requests arrive.
        keys.sort();
        QCOMPARE(keys, (QStringList{u"3"_s, u"5"_s}));
        QCOMPARE(state.selectedId, 3);
        QCOMPARE(state.selectedName, u"A"_s);
        QVERIFY(state.states.value(3).running == false);
    }

    // Users are compared by id, name and image; the running flag is ignored, and zero or repeated
    // ids are dropped before comparing.
    void sameUsers_data()
    {
        QTest::addColumn<QList<QVTPointageUser>>("a");
        QTest::addColumn<QList<QVTPointageUser>>("b");
        QTest::addColumn<bool>("same");
        const auto a = pointagePageUser(1, u"A"_s);
        auto renamed = a;
        renamed.name = u"Ann"_s;
        auto pictured = a;
        pictured.image_url = u"x.png"_s;
        auto running = a;
        running.running = true;
        QTest::newRow("equal") << QList{a} << QList{a} << true;
        QTest::newRow("name") << QList{a} << QList{renamed} << false;
        QTest::newRow("image") << QList{a} << QList{pictured} << false;
        QTest::newRow("state only") << QList{a} << QList{running} << true;
        QTest::newRow("duplicate and zero ignored")
            << QList{a, pointagePageUser(0, u"Z"_s), a} << QList{a} << true;
        QTest::newRow("length") << QList{a} << QList{a, pointagePageUser(2, u"B"_s)} << false;
    }
    void sameUsers()
    {
        QFETCH(QList<QVTPointageUser>, a);
        QFETCH(QList<QVTPointageUser>, b);
        QFETCH(bool, same);
        QCOMPARE(PointagesTabState::sameUsers(a, b), same);
    }

    // When the new config drops the selected user 5, the selection falls back to the first user,
    // 3, whose history is asked for at once with the spinner on, and 5's state is removed.
    void lostSelection()
    {
        PointagesTabState state(config({pointagePageUser(3, u"A"_s), pointagePageUser(5, u"B"_s)}));
        state.start();
        QTRY_VERIFY(!state.refreshing);
        QCOMPARE(await(state.selectUser(pointagePageUser(5, u"B"_s))).ok(), true);
        QCOMPARE(state.selectedId, 5);
        // Clears the log so that the history checks below see only requests made after setConfig.
        backend->clearRequests();
        state.setConfig(config({pointagePageUser(3, u"A"_s), pointagePageUser(8, u"C"_s)}));
        QCOMPARE(state.selectedId, 3);
        QVERIFY(state.historyLoading); // asked at once, with the spinner
        QTRY_VERIFY(!state.historyLoading);
        QVERIFY(state.historyShown);
        QVERIFY(!state.states.contains(5));
        QVERIFY(!sent(u"history"_s).isEmpty());
        QCOMPARE(sent(u"history"_s).last().formValue(u"user_key"_s), u"3"_s);
    }

    // 26100 s is 7 h plus 900 s, so 07h15; 25500 s is 7 h plus 300 s, so 07h05; hours are not
    // limited to two digits, so 125h00.
    void totals_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << u"00h00"_s;
        QTest::newRow("7h15") << qint64(26100) << u"07h15"_s;
        QTest::newRow("7h05") << qint64(25500) << u"07h05"_s;
        QTest::newRow("125h") << qint64(125 * 3600) << u"125h00"_s;
    }
    void totals()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(pointageTotalText(seconds), text);
    }

    // The string entry in the history is dropped, leaving two rows. The total is 14400 + 11700 =
    // 26100 s, shown as 07h15, and the running row shows "--" as its end even though it has 12:15.
    void historyRows()
    {
        fallback = [](const FakeRequest &r) {
            if (r.formValue(u"action"_s) != "history"_L1)
                return pointagePageState(false);
            const QJsonArray rows{
                QJsonObject{{u"date"_s, u"02/03"_s}, {u"start_hm"_s, u"08:00"_s}, {u"end_hm"_s, u"12:00"_s},
                            {u"duration_hms"_s, u"04:00:00"_s}, {u"duration_seconds"_s, 14400}},
                u"skipped"_s,
                QJsonObject{{u"date"_s, u"03/03"_s}, {u"start_hm"_s, u"09:00"_s}, {u"end_hm"_s, u"12:15"_s},
                            {u"running"_s, true}, {u"duration_seconds"_s, 11700}}};
            return FakeReply::json(QJsonObject{{u"success"_s, true}, {u"history"_s, rows}});
        };
        PointagesTabState state(config({pointagePageUser(3, u"A"_s)}));
        QCOMPARE(await(state.selectUser(pointagePageUser(3, u"A"_s))).ok(), true);
        QCOMPARE(state.history.size(), 2);
        QCOMPARE(state.history.at(0).departureText(), u"12:00"_s);
        QCOMPARE(state.history.at(1).departureText(), u"--"_s); // running, whatever the end
        QCOMPARE(pointageTotalText(state.totalSeconds), u"07h15"_s);
        const FakeRequest r = sent(u"history"_s).last();
        // The form fields are sent in this order, with the period dates cut to their date parts.
        QCOMPARE(r.form(), (QList<QPair<QString, QString>>{{u"action"_s, u"history"_s},
                                                            {u"user_key"_s, u"3"_s},
                                                            {u"dbt_service"_s, u"05:00:00"_s},
                                                            {u"start"_s, u"2026-03-01"_s},
                                                            {u"end"_s, u"2026-03-07"_s}}));
    }

    // The user is not running, so the toggle sends "manual_start". A second toggle while 3 is busy
    // is ignored: one request, one onChanged call, and the reply's message as the only notice.
    void doubleClickSendsOnce()
    {
        int changes = 0;
        PointagesTabConfig c = config({pointagePageUser(3, u"A"_s)});
        c.onChanged = [&changes]() -> QCoro::Task<> {
            ++changes;
            co_return;
        };
        queued[u"manual_start"_s] = {FakeReply::json(QJsonObject{{u"success"_s, true}, {u"state"_s, QJsonObject()},
                                                                 {u"message"_s, u"Pointé"_s}})
                                         .withDelay(50)};
        PointagesTabState state(c);
        qvtLaunch(state.togglePointage(pointagePageUser(3, u"A"_s)), "test");
        QVERIFY(state.busyIds.contains(3));
        qvtLaunch(state.togglePointage(pointagePageUser(3, u"A"_s)), "test");
        QTRY_VERIFY(state.busyIds.isEmpty());
        QCOMPARE(sent(u"manual_start"_s).size(), 1);
        QCOMPARE(changes, 1);
        QCOMPARE(state.states.value(3).running, false); // an empty state changes nothing
        QCOMPARE(notices, QStringList{u"Pointé"_s});
    }

    // User 3's history is answered 150 ms late and 5's at once. 3's task is started but awaited
    // last, so its late reply must not replace 5's rows.
    void outOfOrderHistory()
    {
        fallback = [](const FakeRequest &r) {
            if (r.formValue(u"action"_s) != "history"_L1)
                return pointagePageState(false);
            const QString id = r.formValue(u"user_key"_s);
            const QJsonArray rows{QJsonObject{{u"date"_s, QString(u"row of "_s + id)}}};
            return FakeReply::json(QJsonObject{{u"success"_s, true}, {u"history"_s, rows}})
                .withDelay(id == "3"_L1 ? 150 : 0);
        };
        PointagesTabState state(config({pointagePageUser(3, u"A"_s), pointagePageUser(5, u"B"_s)}));
        QCoro::Task<> first = state.selectUser(pointagePageUser(3, u"A"_s));
        QCOMPARE(await(state.selectUser(pointagePageUser(5, u"B"_s))).ok(), true);
        QCOMPARE(await(std::move(first)).ok(), true); // the slow reply arrives last
        QCOMPARE(sent(u"history"_s).size(), 2);
        QCOMPARE(state.history.size(), 1);
        QCOMPARE(state.history.at(0).date, u"row of 5"_s);
    }

    // State replies are delayed 30 ms, so the first state text is "ne travaille pas"; once the
    // states and history arrive, the running text, the start time, the 07h15 total and the end
    // time 15:15 are shown.
    void pageShowsTeamAndHistory()
    {
        fallback = [](const FakeRequest &r) {
            if (r.formValue(u"action"_s) != "history"_L1)
                return pointagePageState(true).withDelay(30);
            const QJsonArray rows{QJsonObject{{u"date"_s, u"02/03"_s}, {u"start_hm"_s, u"08:00"_s},
                                              {u"end_hm"_s, u"15:15"_s}, {u"duration_seconds"_s, 26100}}};
            return FakeReply::json(QJsonObject{{u"success"_s, true}, {u"history"_s, rows}});
        };
        PointagesTab tab(config({pointagePageUser(3, u"Lina"_s)}));
        // Labels visible relative to the tab, since the tab itself is never shown.
        const auto texts = [&tab] {
            QStringList out;
            for (const QLabel *l : tab.findChildren<QLabel *>())
                if (l->isVisibleTo(&tab))
                    out << l->text();
            return out;
        };
        QVERIFY(texts().contains(u"Cliquez sur l'icône horloge pour afficher les horaires."_s));
        QVERIFY(texts().contains(u"ne travaille pas"_s));
        QTRY_VERIFY(texts().contains(u"07h15"_s));
        QVERIFY(texts().contains(u"Équipe"_s));
        QVERIFY(texts().contains(u"travaille actuellement"_s));
        QVERIFY(texts().contains(u"a commencé à 08:00"_s));
        QVERIFY(texts().contains(u"Total de la période"_s));
        QVERIFY(texts().contains(u"15:15"_s));
        auto *toggle = tab.findChild<QWidget *>(u"pointagesToggleButton"_s);
        QVERIFY(toggle);
        QCOMPARE(toggle->toolTip(), u"Dépointer Lina"_s);
    }

    // An employee without a picture gets the default one from the web host.
    void employeeWithoutPictureShowsTheDefault()
    {
        // An 8x8 PNG served at the default picture path, with QVT_WEB_ORIGIN pointing the web host
        // at the fake backend; the image cache is cleared so the picture is fetched over the
        // network.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        backend->on("GET", u"/shared_restaurants/images/product.png"_s, FakeReply::text(png, 200, "image/png"));
        qputenv("QVT_WEB_ORIGIN", backend->origin().toUtf8() + "/");
        NetworkImageLoader::instance()->clearCache();
        PointagesTab tab(config({pointagePageUser(3, u"Lina"_s)}));
        // The team is rebuilt as the employees' states come: ask the avatars shown now.
        const auto pictured = [&tab] {
            const QList<PersonAvatar *> avatars = tab.findChildren<PersonAvatar *>();
            // Every avatar shown must display the picture; an empty list does not count.
            return !avatars.isEmpty() && std::all_of(avatars.begin(), avatars.end(), [](PersonAvatar *a) { return a->showsPicture(); });
        };
        QTRY_VERIFY(pictured());
        // Only one request for the default picture, even though the team is rebuilt while the
        // states arrive.
        QCOMPARE(backend->requestsTo(u"/shared_restaurants/images/product.png"_s).size(), 1);
    }

    // A running state shows its start time; a worked day, given by worked_today or by
    // no_work_today set to false, shows its last end time; a missing time shows "--h--"; and an
    // empty state means no work today.
    void subtitles_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("empty") << QJsonObject() << u"n'a pas travaillé aujourd'hui"_s;
        QTest::newRow("running") << qvtQuotedJson("{'running': true, 'start_hm': '08:02'}") << u"a commencé à 08:02"_s;
        QTest::newRow("running no start") << qvtQuotedJson("{'running': true}") << u"a commencé à --h--"_s;
        QTest::newRow("worked") << qvtQuotedJson("{'worked_today': true, 'last_end_hm': '14:30'}")
                                << u"a terminé à 14:30"_s;
        QTest::newRow("worked no end") << qvtQuotedJson("{'worked_today': true}") << u"a terminé à --h--"_s;
        QTest::newRow("explicit flag") << qvtQuotedJson("{'no_work_today': false, 'last_end_hm': '11:00'}")
                                       << u"a terminé à 11:00"_s;
    }
    void subtitles()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QString, subtitle);
        QCOMPARE(pointageStateSubtitle(PointageUserState::fromApi(json)), subtitle);
    }
};

// Builds the application and runs each private slot as a test, with init before it and cleanup
// after it.
QTEST_MAIN(TestPointagePage)
#include "tst_pointage_page.moc"
