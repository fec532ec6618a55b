// HACCP labels: what the previews show and what the print requests send
// (each with its own defaults), and the outcomes of a print: the thermal
// preview closes, the DLC preview stays, a failure keeps the preview open,
// two quick presses print once.

#include "../printing/print_fixture.h"
#include "client/notices.h"
#include "frame/site_buttons.h"
#include "frame/white_site_dialog.h"
#include "haccp/hygiene_labels.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

// Drives the HACCP label helpers and previews against the fake backend held by PrintFixture, with
// a notice presenter that records each notice text in m_notices instead of showing it. Each test
// starts from init, which sets up the fixture and shows a 900x800 window; host() hands that window
// to the previews as their dialog context. Cleanup pops every open dialog route before the window
// is destroyed and the fixture torn down. A preview test registers a reply for the print endpoint,
// opens the preview, finds the HygieneLabelPreview under the current route and acts on it, then
// waits for the task returned by the open call to settle.
class TestHaccpLabels : public QObject
{
    Q_OBJECT

private:
    // Fake client, server and request log, set up fresh in init and torn down in cleanup; lastBody
    // and countTo read what the previews sent.
    PrintFixture f;
    // Notice texts in the order they were shown; cleared in init so each test compares only its
    // own notices.
    QStringList m_notices;
    // Context window for the preview dialogs; created in init and reset in cleanup only after all
    // routes are popped.
    std::unique_ptr<QWidget> m_window;

    // Host for every preview: the fixture's client, the test window as dialog context, and an
    // alive check that answers true, so the preview treats its owner as present for the whole
    // test.
    HygieneLabelHost host()
    {
        HygieneLabelHost h;
        h.client = f.client;
        h.context = m_window.get();
        h.alive = [] { return true; };
        return h;
    }

    // Reply the print tests treat as success: ok true, directory mode, and a directory job marked
    // handled with one dispatch. The failure data below keeps the same shape with handled false to
    // fail while the HTTP status is still 200.
    static QJsonObject dispatched()
    {
        return qvtQuotedJson("{'ok':true,'mode':'directory','directory_job':{'handled':true,'dispatched':1}}");
    }

private Q_SLOTS:
    // Zero transition time, so pushing or popping a route does not wait on an animation before the
    // QTRY checks on DialogRoute::current() can see it.
    void initTestCase() { DialogRoute::transitionMs = 0; }

    void init()
    {
        QVERIFY(f.setUp(this));
        m_notices.clear();
        // The tone is ignored; only the text is kept, so tests compare plain lists of texts.
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone) { m_notices.append(text); });
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // Pops until no route is current, so a test that fails with a preview still open leaves
        // nothing for the next one.
        while (DialogRoute::current())
            DialogRoute::current()->pop();
        m_window.reset();
        // An empty presenter, so notices after this point no longer append to this test object.
        qvtSetNoticePresenter({});
        f.tearDown();
    }

    void thermalDefaults()
    {
        // One data object read two ways. The preview trims the type (' refroidissement ' gives
        // 'refroidissement') and shows '-' for missing or blank fields such as status. The print
        // request leaves product name and printed-at empty but still fills ended-at and operator
        // with '-'.
        const QJsonObject data = qvtQuotedJson("{'type':' refroidissement ','started_at':'10:00','status':'  '}");
        const HygieneThermalLabel preview = qvtThermalLabelForPreview(data);
        QCOMPARE(preview.type, u"refroidissement"_s);
        QCOMPARE(preview.productName, u"-"_s);
        QCOMPARE(preview.status, u"-"_s);
        QCOMPARE(preview.printedAt, u"-"_s);
        const HygieneThermalLabel request = qvtThermalLabelForPrint(data);
        QCOMPARE(request.productName, QString());
        QCOMPARE(request.printedAt, QString());
        QCOMPARE(request.endedAt, u"-"_s);
        QCOMPARE(request.operatorName, u"-"_s);
    }

    void dlcLots_data()
    {
        // Lots must be a JSON array. Each entry is trimmed and blank entries are dropped; the
        // shown text joins what remains with ', ' or is '-' when nothing remains. A string such as
        // 'A1' gives no lots at all.
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QStringList>("lots");
        QTest::addColumn<QString>("shown");
        QTest::newRow("not a list") << qvtQuotedJson("{'lots':'A1'}") << QStringList{} << u"-"_s;
        QTest::newRow("only blanks") << qvtQuotedJson("{'lots':[' ','']}") << QStringList{} << u"-"_s;
        QTest::newRow("padded, blank, second") << qvtQuotedJson("{'lots':['  A1 ',' ','B2']}")
                                               << QStringList{u"A1"_s, u"B2"_s} << u"A1, B2"_s;
    }

    void dlcLots()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QStringList, lots);
        QFETCH(QString, shown);
        // With no type or product name in the data, the reader gives '-' for the type but leaves
        // the product name empty.
        const HygieneDlcLabel l = qvtDlcLabelFromData(data);
        QCOMPARE(l.lots, lots);
        QCOMPARE(qvtDlcLotsText(l.lots), shown);
        QCOMPARE(l.type, u"-"_s);
        QCOMPARE(l.productName, QString());
        // The request carries the list itself.
        f.server->on("POST", FakeBackend::api(u"/hygiene_label_print.php"_s), FakeReply::json(dispatched()));
        // await runs the print to completion; the server error's message, or otherError when there
        // is none, is printed only if the check fails.
        const auto got = await(printDlcLabel(*f.client, data));
        QVERIFY2(got.ok(), qPrintable(got.error ? got.error->message : got.otherError));
        // The body's lots array equals the cleaned list, so data holding only blanks sends an
        // empty array.
        QCOMPARE(f.lastBody(u"/hygiene_label_print.php"_s).value("lots"_L1).toArray(),
                 QJsonArray::fromStringList(lots));
    }

    void previewShowsPreviewDefaultsAndSendsRequestDefaults()
    {
        f.server->on("POST", FakeBackend::api(u"/hygiene_thermal_label_print.php"_s), FakeReply::json(dispatched()));
        // Only type and operator are given, so the remaining fields show their preview defaults:
        // the printed-at line reads '-' beside the operator.
        auto opened = qvtOpenThermalLabelPreview(host(), qvtQuotedJson("{'type':'Refroidissement','operator':'Léa'}"));
        QTRY_VERIFY(DialogRoute::current());
        auto *dialog = DialogRoute::current()->findChild<WhiteSiteDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->props().title, u"Étiquette HACCP"_s);
        auto *preview = dialog->findChild<HygieneLabelPreview *>();
        QVERIFY(preview);
        const QStringList texts = preview->labelTexts();
        QVERIFY(texts.contains(u"ETIQUETTE HACCP"_s));
        QVERIFY(texts.contains(u"Operateur: Léa\nImprime le: -"_s));
        QCOMPARE(preview->printButton()->props().label, u"Imprimer l'étiquette"_s);
        QVERIFY(dialog->footerLifted());
        // Saves a picture of the dialog one directory above the test binary; the check fails if
        // the file cannot be written.
        QVERIFY(dialog->grab().save(QCoreApplication::applicationDirPath() + u"/../haccp_label_thermal.png"_s));
        preview->print();
        // A successful thermal print pops the route by itself, with no pop from the test.
        QTRY_VERIFY(!DialogRoute::current()); // the thermal preview closes
        // settle turns the end of the open task into a result, which must be ok once the dialog
        // has closed.
        QVERIFY(QCoro::waitFor(settle(std::move(opened))).ok());
        const QJsonObject body = f.lastBody(u"/hygiene_thermal_label_print.php"_s);
        // Request defaults, not preview ones: empty product name and printed-at, and '-' for the
        // missing started-at.
        QCOMPARE(body.value("product_name"_L1).toString(), QString());
        QCOMPARE(body.value("printed_at"_L1).toString(), QString());
        QCOMPARE(body.value("started_at"_L1).toString(), u"-"_s);
        QCOMPARE(body.value("type"_L1).toString(), u"Refroidissement"_s);
        QCOMPARE(m_notices, QStringList{u"Ticket imprimé"_s});
    }

    void dlcPreviewStaysOpenAndPrintsOnce()
    {
        f.server->on("POST", FakeBackend::api(u"/hygiene_label_print.php"_s), FakeReply::json(dispatched()));
        // The DLC preview is opened with one lot, which must appear among the label's texts.
        auto opened = qvtOpenDlcLabelPreview(host(), qvtQuotedJson("{'product_name':'Pâte','lots':['A1'],'dlc':'12/03/2026'}"));
        QTRY_VERIFY(DialogRoute::current());
        auto *preview = DialogRoute::current()->findChild<HygieneLabelPreview *>();
        QVERIFY(preview);
        QVERIFY(preview->labelTexts().contains(u"A1"_s));
        auto *frame = DialogRoute::current()->findChild<WhiteSiteDialog *>();
        QVERIFY(frame->grab().save(QCoreApplication::applicationDirPath() + u"/../haccp_label_dlc.png"_s));
        // print() marks the preview printing and the button loading before the reply arrives. The
        // second press comes during that window, and the count of one request shows it sends
        // nothing.
        preview->print();
        QVERIFY(preview->printing());
        QVERIFY(preview->printButton()->props().loading);
        preview->print(); // a second press while printing
        QTRY_VERIFY(!preview->printing());
        QCOMPARE(f.server->countTo(FakeBackend::api(u"/hygiene_label_print.php"_s)), 1);
        QVERIFY(DialogRoute::current()); // still open
        QCOMPARE(m_notices, QStringList{u"Ticket imprimé"_s});
        // Unlike the thermal preview, the DLC preview stays until popped here; only then does the
        // open task settle.
        DialogRoute::current()->pop();
        QTRY_VERIFY(!DialogRoute::current());
        QVERIFY(QCoro::waitFor(settle(std::move(opened))).ok());
    }

    void failureKeepsThePreviewOpen_data()
    {
        // Two failing replies: an HTTP 403 with ok false, and a 200 whose directory job was not
        // handled. Both must give the same error notice and leave the preview open.
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("reply");
        QTest::newRow("refused") << 403 << qvtQuotedJson("{'ok':false,'message':'Imprimante absente'}");
        QTest::newRow("nothing printed") << 200
                                         << qvtQuotedJson("{'ok':true,'mode':'directory','directory_job':{'handled':false}}");
    }

    void failureKeepsThePreviewOpen()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, reply);
        f.server->on("POST", FakeBackend::api(u"/hygiene_thermal_label_print.php"_s), FakeReply::json(reply, status));
        auto opened = qvtOpenThermalLabelPreview(host(), qvtQuotedJson("{'type':'x'}"));
        QTRY_VERIFY(DialogRoute::current());
        auto *preview = DialogRoute::current()->findChild<HygieneLabelPreview *>();
        QVERIFY(preview);
        preview->print();
        // While the request is pending the button shows '...' and has no tap action, so it cannot
        // be pressed again.
        QCOMPARE(preview->printButton()->props().label, u"..."_s);
        QVERIFY(!preview->printButton()->hasTapAction());
        QTRY_VERIFY(!preview->printing());
        QCOMPARE(m_notices, QStringList{u"Erreur d'impression"_s});
        QVERIFY(DialogRoute::current());
        // After the failure the label and tap action come back, so the user can retry from the
        // same preview.
        QCOMPARE(preview->printButton()->props().label, u"Imprimer l'étiquette"_s);
        QVERIFY(preview->printButton()->hasTapAction());
        DialogRoute::current()->pop();
        QTRY_VERIFY(!DialogRoute::current());
        QVERIFY(QCoro::waitFor(settle(std::move(opened))).ok());
    }
};

QTEST_MAIN(TestHaccpLabels)
#include "tst_haccp_labels.moc"
