// The accounting record, its period rule, the CSV export saved byte for
// byte, the print decision and the periodic Z preview check.

#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "platform/save_file_picker.h"
#include "platform/task_launch.h"
#include "platform/url_opener.h"
#include "reports/comptabilite_tab_state.h"
#include "reports/mobile_api_client_compta.h"
#include "test_support.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QJsonArray>
#include <QTemporaryDir>

// Tests the accounting record parser, the tab state's period rule, the CSV export and the print
// and periodic Z decisions against a FakeBackend listening locally. Before each test, init builds
// a new backend and an API client with short header and body time limits. It also installs a
// notice presenter that records text, a recording URL opener and the AccountingSavePicker as
// process-wide hooks, and cleanup removes them before the client and backend are destroyed. Tests
// drive ComptabiliteTabState through start, setInputs, downloadExport, openPrint and
// openPeriodicTicket, then read the backend's request log, the notices list, the opener's URLs and
// the picker's fields. Declaring FakeReply as a metatype lets exportReplies_data use it as a QTest
// data column.
Q_DECLARE_METATYPE(FakeReply)

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Save-path picker that records the suggested name and type filter it was given and answers with
// path; an empty path makes the export behave as a cancelled dialog, as exportSavedByteForByte
// shows.
class AccountingSavePicker : public SaveFilePicker
{
public:
    QString path;
    QString suggested;
    QString filter;
    // Counts calls so a test can tell whether the export reached the dialog at all, for example 1
    // rather than 2 when a second export is ignored.
    int asked = 0;
    QCoro::Task<QString> pickSavePath(QWidget *, QString, QString suggestedName, QString typeFilter) override
    {
        ++asked;
        suggested = suggestedName;
        filter = typeFilter;
        co_return QString(path);
    }
};

// BOM, accents, a quoted ";" and a line break, CRLF.
const QByteArray kAccountingCsv = QByteArray("\xEF\xBB\xBF") + "Date;Libell\xC3\xA9;Montant\r\n"
                                  + "2025-03-01;\"Caf\xC3\xA9; cr\xC3\xA8me\";2.50\r\n"
                                  + "2025-03-02;\"ligne\r\nsuite\";10.00\r\n";

} // namespace

// Each test slot runs between init and cleanup, so a backend, client, page and hook set exist only
// for that test.
class TestAccounting : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeBackend> backend;
    // Owned here and deleted in cleanup before the backend is reset.
    QVTMobileApiClient *client = nullptr;
    std::unique_ptr<QWidget> page;
    // Collects every notice text in the order shown, so tests can compare exact sequences and
    // counts.
    QStringList notices;
    // Points into the recording opener whose ownership passes to QVTUrlOpener::setShared; it stays
    // valid until cleanup replaces the shared opener with null.
    QVTRecordingUrlOpener *opener = nullptr;
    // A member reused by every test, so init clears its path and call count and registers it again
    // by address.
    AccountingSavePicker picker;

    QString path() const { return FakeBackend::api(u"/comptabilite.php"_s); }
    QString exportPath() const { return FakeBackend::api(u"/comptabilite_export.php"_s); }
    // The defaults describe a week starting at 04:00 with a 04:00 service time; a test changes one
    // argument to form another range.
    ComptabiliteTabInputs inputs(const QString &start = u"2025-03-01 04:00:00"_s,
                                 const QString &end = u"2025-03-07 00:00:00"_s,
                                 const QString &service = u"04:00:00"_s)
    {
        ComptabiliteTabInputs in;
        in.client = client;
        in.periodStart = start;
        in.periodEnd = end;
        in.serviceTime = service;
        return in;
    }
    // When disposition is empty the content-disposition header is left off the reply.
    static FakeReply csv(const QByteArray &body, const QByteArray &type = "text/csv; charset=utf-8",
                         const QByteArray &disposition = "attachment; filename=\"Compta_2025-03.CSV\"", int status = 200)
    {
        FakeReply r = FakeReply::text(body, status, type);
        if (!disposition.isEmpty())
            r.withHeader("content-disposition", disposition);
        return r;
    }

private Q_SLOTS:
    void init()
    {
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        // The default handler echoes the start query value as the record's start, so a test can
        // tell which period a reply answered.
        backend->on("GET", path(), [](const FakeRequest &r) {
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"start"_s, r.queryValue(u"start"_s)}});
        });
        client = new QVTMobileApiClient(backend->baseUrl());
        client->restoreToken(u"secret-token"_s);
        // A 2 s header limit and a 300 ms body limit keep the stalled-reply cases short;
        // exportReplies lowers the header limit further for its "slow head" row.
        client->headersLimit = 2s;
        client->bodyLimit = 300ms;
        page = std::make_unique<QWidget>();
        notices.clear();
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone) { notices << text; });
        auto recording = std::make_unique<QVTRecordingUrlOpener>();
        opener = recording.get();
        // The shared opener takes ownership, so only the raw pointer is kept.
        QVTUrlOpener::setShared(std::move(recording));
        picker.path.clear();
        picker.asked = 0;
        qvtSetSaveFilePicker(&picker);
    }
    void cleanup()
    {
        // Hooks are removed first, so nothing registered still refers to this test's picker,
        // opener or notice list once the client and backend go.
        qvtSetSaveFilePicker(nullptr);
        QVTUrlOpener::setShared(nullptr);
        qvtSetNoticePresenter({});
        page.reset();
        delete client;
        client = nullptr;
        backend.reset();
    }

    void records()
    {
        // Badly typed fields fall back instead of failing. An object for actions gives no actions,
        // and a non-object payment entry is skipped, leaving 1 payment. A string summary gives a
        // default summary, and a missing service_time gives 04:00:00. The strings '4', '1.5' and
        // '9' are read as numbers, and print_mode is lowercased.
        const QVTComptaResult r = QVTComptaResult::fromApiJson(qvtQuotedJson(
            "{'actions': {'label': 'x'}, 'payments': [1, {'mode': ' DPD ', 'amount_display': '12.00€'}],"
            " 'summary': 'x', 'ticket_z': {'rows': [{'is_open': 1, 'z_number': '4'}, {'is_open': true,"
            " 'print_mode': 'ESCPOS'}]}, 'events': [{'total_before': '1.5', 'order_id': '9'}]}"));
        QVERIFY(r.actions.isEmpty());
        QCOMPARE(r.payments.size(), 1);
        QCOMPARE(r.payments.first().mode, u"dbd"_s);
        QCOMPARE(r.payments.first().change_due_display, u"0.00€"_s);
        QCOMPARE(r.summary, QVTComptaSummary{});
        QCOMPARE(r.service_time, u"04:00:00"_s);
        QCOMPARE(r.ticket_z.rows.size(), 2);
        QVERIFY(!r.ticket_z.rows.at(0).is_open); // 1 is not the JSON true
        QCOMPARE(r.ticket_z.rows.at(0).z_number, 4);
        QVERIFY(r.ticket_z.rows.at(1).is_open);
        QCOMPARE(r.ticket_z.rows.at(1).print_mode, u"escpos"_s);
        QCOMPARE(r.events.first().total_before, 1.5);
        QCOMPARE(r.events.first().order_id, 9);
        QCOMPARE(r.events.first().before_after_display, u"0.00€ / 0.00€"_s);
    }

    void rangeAndQuery_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("rawQuery");
        // A readable start sends only the dates as start=2025-03-01&end=2025-03-07 with the times
        // dropped; an unreadable start sends no query string at all.
        QTest::newRow("readable") << u"2025-03-01 04:00:00"_s << u"start=2025-03-01&end=2025-03-07"_s;
        QTest::newRow("unreadable start") << u"hier"_s << QString();
    }
    void rangeAndQuery()
    {
        QFETCH(QString, start);
        QFETCH(QString, rawQuery);
        ComptabiliteTabState state(inputs(start), page.get());
        // The range key joins the raw start, end and service time with "|" plus a final field,
        // even when the start cannot be read.
        QCOMPARE(state.rangeKey(), start + u"|2025-03-07 00:00:00|04:00:00|1"_s);
        state.start();
        QTRY_VERIFY(!state.loading);
        QCOMPARE(backend->requestsTo(path()).size(), 1);
        QCOMPARE(backend->requestsTo(path()).first().rawQuery, rawQuery);
        // After the load, the loaded range is remembered as lastRangeKey and equals the current
        // key.
        QCOMPARE(state.lastRangeKey, state.rangeKey());
    }

    void reloadOnlyOnANewRange()
    {
        ComptabiliteTabState state(inputs(), page.get());
        state.start();
        QTRY_VERIFY(!state.loading);
        // Changing only the service time counts as a new range and brings a second request.
        state.setInputs(inputs(u" 2025-03-01 04:00:00 "_s)); // same once trimmed
        QCOMPARE(backend->countTo(path()), 1);
        state.setInputs(inputs(u"2025-03-01 04:00:00"_s, u"2025-03-07 00:00:00"_s, u"05:00:00"_s));
        QTRY_COMPARE(backend->countTo(path()), 2);
    }

    void staleRangeDropped()
    {
        // The first period's reply is held back 250 ms, so the newer period's reply arrives first.
        backend->on("GET", path(), [](const FakeRequest &r) {
            const QString start = r.queryValue(u"start"_s);
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"start"_s, start}})
                .withDelay(start == u"2025-03-01" ? 250 : 0);
        });
        ComptabiliteTabState state(inputs(), page.get());
        state.start();
        // Waiting for the first request to reach the backend makes both requests in flight at
        // once.
        QTRY_COMPARE(backend->countTo(path()), 1);
        state.setInputs(inputs(u"2025-04-01 04:00:00"_s, u"2025-04-02 00:00:00"_s));
        QTRY_COMPARE(state.record.start, u"2025-04-01"_s);
        // The older period's reply comes last and changes nothing.
        int changes = 0;
        connect(&state, &ComptabiliteTabState::changed, this, [&changes] { ++changes; });
        int finished = 1; // the newer reply is in
        // Counts finished replies on the client's network manager; reaching 2 means the delayed
        // older reply has also been delivered.
        connect(client->httpClient(), &QNetworkAccessManager::finished, this, [&finished] { ++finished; });
        QTRY_COMPARE(finished, 2);
        // Lets any handler queued behind the finished signal run before checking that neither the
        // record nor the changed count moved.
        QCoreApplication::processEvents();
        QCOMPARE(state.record.start, u"2025-04-01"_s);
        QCOMPARE(changes, 0);
    }

    void exportLink_data()
    {
        QTest::addColumn<QString>("link"); // %1: the backend's origin, %2: its port
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the endpoint") << u"%1/admin/mobile_api/comptabilite_export.php?month=3"_s << true;
        QTest::newRow("other host") << u"http://example.org/admin/mobile_api/comptabilite_export.php"_s << false;
        QTest::newRow("other scheme") << u"https://127.0.0.1:%2/admin/mobile_api/comptabilite_export.php"_s << false;
        QTest::newRow("user information") << u"http://u:p@127.0.0.1:%2/admin/mobile_api/comptabilite_export.php"_s
                                          << false;
        QTest::newRow("another folder") << u"%1/other/comptabilite_export.php"_s << false;
    }
    void exportLink()
    {
        QFETCH(QString, link);
        QFETCH(bool, accepted);
        // The placeholders are filled from the live backend, so the accepted row matches its host
        // and port exactly, while https on the same port and user information are refused.
        const QUrl url(QString(link).replace(u"%1"_s, backend->origin()).replace(u"%2"_s, QString::number(backend->port())));
        QCOMPARE(qvtIsComptaExportLink(url, client->baseUrl()), accepted);
        if (!accepted) {
            // A refused link fails with the invalid-link message before any request is sent.
            const auto got = await(fetchComptabiliteCsv(*client, url));
            QCOMPARE(got.error->message, u"Lien d’export CSV invalide."_s);
            QCOMPARE(backend->requests().size(), 0);
        }
    }

    void fileName_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("name");
        // Only a quoted name without spaces is kept, with its case unchanged; an unquoted name, a
        // name with a space or no header gives comptabilite.csv.
        QTest::newRow("quoted, any case") << QByteArray("attachment; filename=\"Compta_2025-03.CSV\"")
                                          << u"Compta_2025-03.CSV"_s;
        QTest::newRow("a space") << QByteArray("attachment; filename=\"Compta 2025.csv\"") << u"comptabilite.csv"_s;
        QTest::newRow("not quoted") << QByteArray("attachment; filename=compta.csv") << u"comptabilite.csv"_s;
        QTest::newRow("none") << QByteArray() << u"comptabilite.csv"_s;
    }
    void fileName()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, name);
        QCOMPARE(qvtComptaCsvFileName(header), name);
    }

    void exportReplies_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("error"); // empty: the file
        // A redirect to a sibling script is not followed and counts as an unavailable export.
        FakeReply redirect = FakeReply::empty(302);
        redirect.withHeader("location", "/admin/mobile_api/comptabilite_export_bis.php");
        // Sends one chunk and then keeps the connection open, so the body never ends and the body
        // time limit is reached.
        FakeReply stalled;
        stalled.headers = {{"content-type", "text/csv"}};
        stalled.streamed = true;
        stalled.chunks = {{0, "a;b\r\n"}};
        stalled.holdOpen = true;
        QTest::newRow("the file") << csv(kAccountingCsv) << QString();
        QTest::newRow("redirect") << redirect << u"L’export CSV est indisponible."_s;
        QTest::newRow("html") << csv("<html>", "text/html") << u"L’export CSV est indisponible."_s;
        // A CSV named like the server's error export is refused even with a text/csv type.
        QTest::newRow("error file")
            << csv("x", "text/csv", "attachment; filename=\"comptabilite_export_error.csv\"")
            << u"L’export CSV est indisponible."_s;
        QTest::newRow("empty") << csv(QByteArray()) << u"L’export CSV est vide."_s;
        // Time limits met while the file is awaited: a failed save.
        QTest::newRow("stalled body") << stalled << u"Impossible d’enregistrer le CSV."_s;
        // Delayed 400 ms while exportReplies lowers the header limit to 100 ms for this row only,
        // so the headers arrive too late.
        QTest::newRow("slow head") << csv(kAccountingCsv).withDelay(400) << u"Impossible d’enregistrer le CSV."_s;
        // A reply being thrown away that stalls is still unavailable.
        FakeReply stalledHtml = stalled;
        stalledHtml.headers = {{"content-type", "text/html"}};
        QTest::newRow("stalled html") << stalledHtml << u"L’export CSV est indisponible."_s;
    }
    void exportReplies()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, error);
        backend->on("GET", exportPath(), reply);
        // With the default 2 s header limit, this row would simply wait out the 400 ms delay.
        if (QByteArrayView(QTest::currentDataTag()) == "slow head")
            client->headersLimit = 100ms;
        // The token parameter in the link is stripped: the request carries only month=3 and sends
        // the token as both an Authorization bearer header and an x-mobile-token header.
        const QUrl link(backend->baseUrl() + u"/comptabilite_export.php?month=3&token=leak"_s);
        const auto got = await(fetchComptabiliteCsv(*client, link));
        const FakeRequest sent = backend->requestsTo(exportPath()).first();
        QCOMPARE(sent.rawQuery, u"month=3"_s);
        QCOMPARE(sent.header("accept"), QByteArray("text/csv"));
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer secret-token"));
        QCOMPARE(sent.header("x-mobile-token"), QByteArray("secret-token"));
        // Exactly one request in every row, which also shows the redirect was not followed.
        QCOMPARE(backend->requests().size(), 1); // no redirect followed
        if (error.isEmpty()) {
            QVERIFY(got.ok());
            QCOMPARE(got.value->bytes, kAccountingCsv);
            QCOMPARE(got.value->filename, u"Compta_2025-03.CSV"_s);
        } else {
            QVERIFY(got.error);
            QCOMPARE(got.error->message, error);
            // No error message repeats the client's token.
            QVERIFY(!got.error->message.contains(u"secret-token"_s));
        }
    }

    void exportSavedByteForByte()
    {
        // The suggested name comes from the reply's disposition header and the filter is "CSV
        // (*.csv)". The saved file must match kAccountingCsv exactly, including its BOM, the
        // quoted ";", the embedded line break and the CRLF endings.
        backend->on("GET", exportPath(), csv(kAccountingCsv));
        QTemporaryDir dir;
        picker.path = dir.filePath(u"out.csv"_s);
        ComptabiliteTabState state(inputs(), page.get());
        const QString link = backend->baseUrl() + u"/comptabilite_export.php?month=3"_s;
        await(state.downloadExport(link));
        QCOMPARE(picker.suggested, u"Compta_2025-03.CSV"_s);
        QCOMPARE(picker.filter, u"CSV (*.csv)"_s);
        QFile file(picker.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kAccountingCsv);
        QCOMPARE(notices, QStringList{u"Fichier CSV enregistré."_s});
        QVERIFY(!state.exporting);
        // Cancelled: nothing written, nothing said, the button back.
        picker.path.clear();
        // The first file is removed so the cancelled run can be shown to write none.
        QVERIFY(QFile::remove(dir.filePath(u"out.csv"_s)));
        await(state.downloadExport(link));
        QCOMPARE(picker.asked, 2);
        QVERIFY(!QFile::exists(dir.filePath(u"out.csv"_s)));
        QCOMPARE(notices.size(), 1);
        QVERIFY(!state.exporting);
        // Not the export endpoint: opened in the browser.
        await(state.downloadExport(backend->origin() + u"/docs/guide.pdf"_s));
        QCOMPARE(opener->opened, QList<QUrl>{QUrl(backend->origin() + u"/docs/guide.pdf"_s)});
    }

    void exportWriteFailure()
    {
        backend->on("GET", exportPath(), csv(kAccountingCsv));
        QTemporaryDir dir;
        picker.path = dir.filePath(u"missing/out.csv"_s); // a folder that is not there
        ComptabiliteTabState state(inputs(), page.get());
        await(state.downloadExport(backend->baseUrl() + u"/comptabilite_export.php"_s));
        QCOMPARE(notices, QStringList{u"Impossible d’enregistrer le CSV."_s});
        // A failed write leaves no file behind, shows a single notice and clears exporting.
        QVERIFY(!QFile::exists(picker.path));
        QVERIFY(!state.exporting);
    }

    void oneExportAtATime()
    {
        // The 150 ms delay keeps the first export running while the second call is made.
        backend->on("GET", exportPath(), csv(kAccountingCsv).withDelay(150));
        QTemporaryDir dir;
        picker.path = dir.filePath(u"out.csv"_s);
        ComptabiliteTabState state(inputs(), page.get());
        const QString link = backend->baseUrl() + u"/comptabilite_export.php"_s;
        // qvtLaunch starts the export without awaiting it, so exporting is already set when the
        // second call arrives, and that call returns without a request or a dialog.
        qvtLaunch(state.downloadExport(link), "test");
        QVERIFY(state.exporting);
        await(state.downloadExport(link)); // ignored while the first runs
        QTRY_VERIFY(!state.exporting);
        QCOMPARE(backend->countTo(exportPath()), 1);
        QCOMPARE(picker.asked, 1);
    }

    void printRoute_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("dispatched");
        // A print-view address is dispatched for any mode, and the file name is matched without
        // regard to case. Other addresses are dispatched only for agent or expedy, so default, "
        // ESCPOS " and fax stay local.
        const QString view = u"https://x.test/admin/ticket_x_print_view.php?id=3"_s;
        const QString other = u"https://x.test/admin/facture.php?id=3"_s;
        QTest::newRow("view, default") << view << u"default"_s << true;
        QTest::newRow("view, anything") << view << u"whatever"_s << true;
        QTest::newRow("periodic Z view in capitals")
            << u"https://x.test/TICKET_Z_PERIODIQUE_PRINT_VIEW.PHP"_s << u"escpos"_s << true;
        QTest::newRow("other, default") << other << u"default"_s << false;
        QTest::newRow("other, escpos") << other << u" ESCPOS "_s << false;
        QTest::newRow("other, agent") << other << u"agent"_s << true;
        QTest::newRow("other, expedy") << other << u"expedy"_s << true;
        QTest::newRow("other, unknown") << other << u"fax"_s << false;
    }
    void printRoute()
    {
        QFETCH(QString, address);
        QFETCH(QString, mode);
        QFETCH(bool, dispatched);
        QCOMPARE(qvtComptaPrintRoute(address, mode) == ComptaPrintRoute::Dispatch, dispatched);
    }

    void printDispatchReplies_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QString>("notice");
        // An escpos reply with a print_url opens that address and reports success. A default reply
        // without an address reports a print error, agent reports success without opening
        // anything, and a refusal shows the server's message. The notice is matched by prefix, so
        // text may follow.
        QTest::newRow("escpos with an address")
            << qvtQuotedJson("{'ok': true, 'mode': 'escpos', 'print_url': 'https://x.test/view.php'}")
            << QStringList{u"https://x.test/view.php"_s} << u"Ticket imprimé"_s;
        QTest::newRow("default without an address")
            << qvtQuotedJson("{'ok': true, 'mode': 'default'}") << QStringList() << u"Erreur d'impression"_s;
        QTest::newRow("agent") << qvtQuotedJson("{'ok': true, 'mode': 'agent'}") << QStringList()
                               << u"Ticket imprimé"_s;
        QTest::newRow("refused") << qvtQuotedJson("{'ok': false, 'message': 'Imprimante absente'}") << QStringList()
                                 << u"Imprimante absente"_s;
    }
    void printDispatchReplies()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QStringList, opened);
        QFETCH(QString, notice);
        backend->on("POST", FakeBackend::api(u"/comptabilite_print_dispatch.php"_s), FakeReply::json(reply));
        ComptabiliteTabState state(inputs(), page.get());
        // A ticket_z print view in default mode takes the dispatch route, as printRoute shows, so
        // exactly one dispatch POST is expected.
        await(state.openPrint(u"https://x.test/admin/ticket_z_print_view.php?id=1"_s, u"default"_s));
        QCOMPARE(backend->countTo(FakeBackend::api(u"/comptabilite_print_dispatch.php"_s)), 1);
        QStringList got;
        for (const QUrl &u : std::as_const(opener->opened))
            got << u.toString();
        QCOMPARE(got, opened);
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().startsWith(notice));
    }

    void failedLaunchSaysSo()
    {
        // The opener reports failure; facture.php in default mode is opened directly, not
        // dispatched, so the failure notice is the last one shown.
        opener->result = false;
        ComptabiliteTabState state(inputs(), page.get());
        await(state.openPrint(u"https://x.test/facture.php"_s, u"default"_s));
        QCOMPARE(notices.last(), u"Impossible d'ouvrir le lien."_s);
        // Only the web opens in the browser.
        opener->result = true;
        // A file URL must not reach the opener; the loop checks that every URL opened so far is
        // http or https.
        state.openLink(u"file:///etc/passwd"_s);
        QVERIFY(opener->opened.size() <= 2);
        for (const QUrl &u : std::as_const(opener->opened))
            QVERIFY(u.scheme().startsWith(u"http"_s));
    }

    void periodicPreviewCheck_data()
    {
        QTest::addColumn<QString>("suffix");
        // Each row is a link the periodic check refuses: no preview flag, preview=0 or another
        // script. A relative link without an origin is refused as well even with preview=1, giving
        // a second notice.
        QTest::newRow("no preview") << u"/ticket_z_periodique_print_view.php?from=2025-03-01"_s;
        QTest::newRow("preview 0") << u"/ticket_z_periodique_print_view.php?preview=0"_s;
        QTest::newRow("other path") << u"/ticket_z_print_view.php?preview=1"_s;
    }
    void periodicPreviewCheck()
    {
        QFETCH(QString, suffix);
        ComptabiliteTabState state(inputs(), page.get());
        await(state.openPeriodicTicket(backend->baseUrl() + suffix));
        QCOMPARE(notices, QStringList{u"Impossible d’ouvrir le ticket Z périodique."_s});
        await(state.openPeriodicTicket(u"ticket_z_periodique_print_view.php?preview=1"_s));
        QCOMPARE(notices.size(), 2);
    }
};

QTEST_MAIN(TestAccounting)
#include "tst_accounting.moc"
