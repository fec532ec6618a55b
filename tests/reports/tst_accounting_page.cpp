// The accounting page: its layout switch, the table columns, its texts and
// detail rows, and the page's states over the fake backend.

#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "reports/comptabilite_tab.h"
#include "paint_checks.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// Tests ComptabiliteTab, the accounting page widget, and its layout and text helpers. Before each
// test, init starts a FakeBackend whose comptabilite.php handler returns the member reply at
// request time, so a test may change reply before open or between loads. open builds the tab with
// fixed period inputs in a 1280×800 window and waits until its state stops loading. Pure helpers
// such as column widths, range labels, detail rows and the side-by-side threshold are called
// directly, and everything else is checked through child widgets found by object name. cleanup
// pops open dialog routes, waiting for each to leave, before destroying the window, client and
// backend.
class TestAccountingPage : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeBackend> backend;
    QVTMobileApiClient *client = nullptr;
    std::unique_ptr<QWidget> window;
    // Read by the backend handler on every request, so the change in errorThenRetry is seen by the
    // reload.
    QJsonObject reply;

    QString path() const { return FakeBackend::api(u"/comptabilite.php"_s); }
    ComptabiliteTab *open(const QString &label = {})
    {
        ComptabiliteTabInputs in;
        in.client = client;
        in.periodStart = u"2025-03-01 04:00:00"_s;
        in.periodEnd = u"2025-03-07 00:00:00"_s;
        in.serviceTime = u"04:00:00"_s;
        in.periodLabel = label;
        auto *tab = new ComptabiliteTab(in, window.get());
        window->layout()->addWidget(tab);
        window->show();
        // Waits up to 10 s; on timeout qFail records the failure, but the tab is still returned to
        // the caller.
        if (!QTest::qWaitFor([tab] { return !tab->state()->loading; }, 10000))
            QTest::qFail("the tab did not finish loading", __FILE__, __LINE__);
        return tab;
    }

private Q_SLOTS:
    // With a zero transition, opening and popping dialog routes completes without waiting for an
    // animation.
    void initTestCase() { DialogRoute::transitionMs = 0; }
    void init()
    {
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        // The reply holds a record error, a blank payment reference, one cash ticket with a
        // print_url and one without, and both an open and a finished Z row.
        reply = qvtQuotedJson(
            "{'ok': true, 'start': '2025-03-01', 'end': '2025-03-07', 'error': 'Clôture en retard',"
            " 'summary': {'sum_paid_display': '1 234.50€'},"
            " 'ticket_z': {'open_count_display': '1', 'finalized_count_display': '2',"
            "   'rows': [{'is_open': true, 'date_business': '2025-03-07'}, {'z_number': 12, 'date_business': '2025-03-06'}]},"
            " 'payments': [{'date': '2025-03-01 12:00', 'reference': ' ', 'mode': 'cb'}],"
            " 'tickets_caisse': [{'ticket_no': 5, 'status': '2'}, {'ticket_no': 6, 'print_url': 'https://x.test/ticket_caisse_print_view.php'}],"
            " 'events': [{'event_type': 'PAYMENT', 'total_before': 12.5, 'total_after': 20}]}");
        backend->on("GET", path(), [this](const FakeRequest &) { return FakeReply::json(reply); });
        client = new QVTMobileApiClient(backend->baseUrl());
        client->restoreToken(u"tok"_s);
        window = std::make_unique<QWidget>();
        new QVBoxLayout(window.get());
        window->layout()->setContentsMargins(0, 0, 0, 0);
        window->resize(1280, 800);
        // Notices are discarded here because no page test reads them.
        qvtSetNoticePresenter([](QObject *, const QString &, QVTNoticeTone) {});
    }
    void cleanup()
    {
        qvtSetNoticePresenter({});
        // Each route is popped and awaited until none is current, so no dialog outlives its
        // window.
        while (DialogRoute *route = DialogRoute::current()) {
            route->pop();
            QTRY_VERIFY(DialogRoute::current() != route);
        }
        window.reset();
        delete client;
        client = nullptr;
        backend.reset();
    }

    void scaledWidths_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<qreal>("available");
        QTest::addColumn<qreal>("total");
        QTest::addColumn<qreal>("last");
        // The base widths sum to 882. Squeezed to 300, the actions column keeps the reserved 32
        // and the other six share 268 in proportion to their base sum of 806. Stretched to 1764,
        // every column doubles, so the last becomes 152. In compact mode, 500 is below 882, so the
        // base total of 882 is kept with a last column of 76.
        QTest::newRow("squeezed, actions kept") << false << qreal(300) << qreal(300) << qreal(32);
        QTest::newRow("stretched") << false << qreal(1764) << qreal(1764) << qreal(152);
        QTest::newRow("compact keeps its base") << true << qreal(500) << qreal(882) << qreal(76);
    }
    void scaledWidths()
    {
        QFETCH(bool, compact);
        QFETCH(qreal, available);
        QFETCH(qreal, total);
        QFETCH(qreal, last);
        const QList<qreal> base{162, 128, 118, 122, 108, 168, 76};
        const ComptaTableWidths w = comptaScaledTableWidths(base, compact, available, 32);
        QCOMPARE(w.total, total);
        QCOMPARE(w.columns.size(), base.size());
        QVERIFY(qAbs(w.columns.last() - last) < 1e-9);
        qreal sum = 0;
        for (qreal c : w.columns)
            sum += c;
        QVERIFY(qAbs(sum - total) < 1e-6);
        if (available == 300) // the six others share 268 in proportion of 806
            QVERIFY(qAbs(w.columns.first() - 162 * 268.0 / 806) < 1e-9);
        // The payments table in the compact layout scrolls sideways at its base.
        QCOMPARE(comptaScaledTableWidths({180, 98, 108, 104, 84, 86}, true, 500).total, qreal(660));
    }

    void labels_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("shown");
        // A typographic apostrophe becomes an ASCII one and any other given label is shown as is.
        // With no label, a yyyy-MM-dd start becomes "du dd/MM/yyyy au …" and a blank start becomes
        // "Période courante". A start in another form is shown unchanged while the end is still
        // reformatted.
        QTest::newRow("typographic apostrophe") << u"Aujourd’hui"_s << QString() << u"Aujourd'hui"_s;
        QTest::newRow("shell label") << u"7 derniers jours"_s << QString() << u"7 derniers jours"_s;
        QTest::newRow("from the record") << QString() << u"2025-03-01"_s << u"du 01/03/2025 au 07/03/2025"_s;
        QTest::newRow("blank start") << QString() << u" "_s << u"Période courante"_s;
        QTest::newRow("other date form") << QString() << u"01-03-2025"_s << u"du 01-03-2025 au 07/03/2025"_s;
    }
    void labels()
    {
        QFETCH(QString, label);
        QFETCH(QString, start);
        QFETCH(QString, shown);
        QVTComptaResult record;
        record.start = start;
        record.end = u"2025-03-07"_s;
        QCOMPARE(comptaDisplayRangeLabel(label, record), shown);
    }

    void detailRows()
    {
        QVTComptaTicketCaisseRow t;
        t.ticket_no = 5;
        t.reference = u"  "_s;
        t.status = u"2"_s;
        // A ticket number shows as "#5", a blank reference and a missing order both show "-", and
        // status "2" shows as "partiellement payé".
        const ComptaDetailRows ticket = comptaTicketDetailRows(t);
        QCOMPARE(ticket.at(0), qMakePair(u"Ticket"_s, u"#5"_s));
        QCOMPARE(ticket.at(2), qMakePair(u"Référence"_s, u"-"_s));
        QCOMPARE(ticket.at(3), qMakePair(u"Order"_s, u"-"_s));
        QCOMPARE(ticket.at(4), qMakePair(u"Statut"_s, u"partiellement payé"_s));
        QVTComptaEventRow e;
        e.reference = u" R7 "_s;
        e.order_id = 9;
        e.total_before = 12.5;
        e.total_after = -3;
        // The reference is trimmed and prefixed with "#", and totals get two decimals and "€" with
        // the sign kept, for example -3 becomes "-3.00€". A missing hash shows "-".
        const ComptaDetailRows event = comptaEventDetailRows(e);
        QCOMPARE(event.at(2).second, u"#R7"_s);
        QCOMPARE(event.at(3).second, u"9"_s);
        QCOMPARE(event.at(6), qMakePair(u"Avant"_s, u"12.50€"_s));
        QCOMPARE(event.at(7), qMakePair(u"Après"_s, u"-3.00€"_s));
        QCOMPARE(event.last(), qMakePair(u"Hash"_s, u"-"_s));
        QVTComptaTicketZRow open;
        open.is_open = true;
        open.z_number = 4;
        open.date_business = u"2025-03-07"_s;
        // An open row is labelled Ticket X without its number; a finished row is labelled Ticket Z
        // with its number.
        QCOMPARE(comptaTicketZLabel(open), u"Ticket X • 2025-03-07"_s);
        open.is_open = false;
        QCOMPARE(comptaTicketZLabel(open), u"Ticket Z #4 • 2025-03-07"_s);
    }

    void pageShowsTheRecord()
    {
        ComptabiliteTab *tab = open(u"Aujourd’hui"_s);
        QCOMPARE(tab->rangeLabel(), u"Aujourd'hui"_s);
        QCOMPARE(tab->findChild<QLabel *>(u"comptaRecordError"_s)->text(), u"Clôture en retard"_s);
        // The payment's blank reference in column 1 is shown as "-".
        QCOMPARE(tab->paymentsTable()->rows().first().cells.at(1), u"-"_s);
        // A cash ticket without a print address: its view button only.
        QCOMPARE(tab->ticketsTable()->rows().at(0).icons, QStringList{u"eye"_s});
        // The printer icon appears only for the ticket whose reply carries a print_url.
        QCOMPARE(tab->ticketsTable()->rows().at(1).icons, (QStringList{u"printer"_s, u"eye"_s}));
        QCOMPARE(tab->eventsTable()->rows().first().icons, QStringList{u"eye"_s});
        QStringList zRows;
        // Z rows are found by object name, and only their labels starting with "Ticket" are kept,
        // in the order of the reply's rows.
        for (QWidget *row : tab->findChildren<QWidget *>(u"comptaZRow"_s))
            for (QLabel *label : row->findChildren<QLabel *>())
                if (label->text().startsWith(u"Ticket"_s))
                    zRows << label->text();
        QCOMPARE(zRows, (QStringList{u"Ticket X • 2025-03-07"_s, u"Ticket Z #12 • 2025-03-06"_s}));
        // The detail of a cash ticket opens over the page.
        tab->ticketsTable()->trigger(0, 0);
        QTRY_VERIFY(DialogRoute::current() && DialogRoute::current()->content());
        QStringList values;
        for (QLabel *value : DialogRoute::current()->content()->findChildren<QLabel *>(u"comptaDetailValue"_s))
            values << value->text();
        QVERIFY(values.contains(u"partiellement payé"_s));
    }

    void downloadDisabledWhileExporting()
    {
        const QString link = backend->baseUrl() + u"/comptabilite_export.php"_s;
        // One CSV action points at the backend's export script, and the 150 ms delay keeps the
        // export running long enough to see the button disabled.
        reply = QJsonObject{{u"ok"_s, true},
                            {u"actions"_s, QJsonArray{QJsonObject{{u"label"_s, u"CSV"_s}, {u"download_url"_s, link}}}}};
        backend->on("GET", FakeBackend::api(u"/comptabilite_export.php"_s),
                    FakeReply::text("", 200, "text/csv").withDelay(150));
        ComptabiliteTab *tab = open();
        auto download = [tab] { return tab->findChild<QWidget *>(u"comptaDownload"_s); };
        QVERIFY(download() && download()->isEnabled());
        static_cast<TapWidget *>(download())->tap();
        QTRY_VERIFY(tab->state()->exporting);
        QTRY_VERIFY(download() && !download()->isEnabled());
        QTRY_VERIFY(!tab->state()->exporting);
        QTRY_VERIFY(download() && download()->isEnabled());
    }

    void sideBySideAbove768_data()
    {
        QTest::addColumn<int>("sectionWidth");
        QTest::addColumn<bool>("side");
        QTest::newRow("768") << 768 << false;
        QTest::newRow("769") << 769 << true;
    }
    void sideBySideAbove768()
    {
        QFETCH(int, sectionWidth);
        QFETCH(bool, side);
        QCOMPARE(comptaSideBySide(sectionWidth), side);
        ComptabiliteTab *tab = open();
        // The page pads its sections by 10 on each side.
        window->resize(sectionWidth + 20 + 40, 800);
        QTRY_VERIFY(tab->sectionWidth() > 0);
        window->resize(window->width() + (sectionWidth - tab->sectionWidth()), 800);
        QTRY_COMPARE(tab->sectionWidth(), sectionWidth);
        QCOMPARE(tab->topSideBySide(), side);
        // At 769 the layout is side by side, so the payments table total is (769 - 10) / 2 - 24 =
        // 355.5; at 768 it is stacked, so the total is 768 - 24 = 744.
        const qreal expected = side ? (sectionWidth - 10) / 2.0 - 24 : sectionWidth - 24;
        QVERIFY(qAbs(tab->paymentsTable()->widths().total - expected) < 1);
    }

    // The window is given its size before the page loads: the two tables
    // stand in their slots (side by side above 768, else one under the
    // other), each table as wide as its card less the card's margins.
    void tablesFillTheirSlots_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("side");
        QTest::newRow("1024 wide: side by side") << 1024 << true;
        QTest::newRow("700 wide: stacked") << 700 << false;
    }
    void tablesFillTheirSlots()
    {
        QFETCH(int, windowWidth);
        QFETCH(bool, side);
        window->resize(windowWidth, 700);
        ComptabiliteTab *tab = open();
        // The card is three parents above the table, and the widget two parents above must be
        // exactly as wide as the table.
        const auto card = [](ComptaTable *table) { return table->parentWidget()->parentWidget()->parentWidget(); };
        QWidget *payments = card(tab->paymentsTable());
        QWidget *tickets = card(tab->ticketsTable());
        const int w = tab->sectionWidth();
        // Side by side, the two cards split the section width less a 10-pixel gap.
        const qreal slot = side ? (w - 10) / 2.0 : w;
        QTRY_VERIFY(payments->isVisible() && qAbs(payments->width() - slot) <= 1);
        QVERIFY(qAbs(tickets->width() - slot) <= 1);
        QCOMPARE(tickets->y() == payments->y(), side);
        QCOMPARE(tickets->x() > payments->x(), side);
        for (ComptaTable *table : {tab->paymentsTable(), tab->ticketsTable()}) {
            // Each table is as wide as its card less 24 of margins, within 1 pixel.
            QVERIFY2(qAbs(table->width() - (card(table)->width() - 24)) <= 1,
                     qPrintable(u"table %1 in a card %2 wide"_s.arg(table->width()).arg(card(table)->width())));
            QCOMPARE(table->parentWidget()->parentWidget()->width(), table->width());
        }
    }

    void compactTablesScrollSideways()
    {
        ComptabiliteTab *tab = open();
        // The resize happens after loading, so the compact layout must be reached by relayout.
        window->resize(500, 800);
        QTRY_VERIFY(tab->sectionWidth() > 0 && tab->sectionWidth() < 500);
        // The width 660 is the compact payments base total checked in scaledWidths.
        QTRY_COMPARE(tab->paymentsTable()->width(), 660);
        auto *frame = qobject_cast<QScrollArea *>(tab->paymentsTable()->parentWidget()->parentWidget());
        QVERIFY(frame);
        QVERIFY(frame->width() < 660);
        // The frame fits the card's inner width, with 1 pixel of tolerance, and is tall enough for
        // every row without vertical scrolling.
        QVERIFY(frame->width() <= tab->sectionWidth() - 24 + 1);
        QVERIFY(frame->height() >= tab->paymentsTable()->height());
    }

    void errorThenRetry()
    {
        reply = qvtQuotedJson("{'ok': false, 'message': 'Comptabilité indisponible'}");
        ComptabiliteTab *tab = open();
        QCOMPARE(tab->findChild<QLabel *>(u"comptaError"_s)->text(), u"Comptabilité indisponible"_s);
        // The retry is answered with an ok record, so a second request clears the error and shows
        // the payments table.
        reply = qvtQuotedJson("{'ok': true}");
        static_cast<TapWidget *>(tab->findChild<QWidget *>(u"comptaRetry"_s))->tap();
        QTRY_VERIFY(tab->state()->error.isEmpty() && backend->countTo(path()) == 2);
        QTRY_VERIFY(tab->paymentsTable() && tab->paymentsTable()->isVisible());
    }

    // "Réessayer" reads as a filled button on the page in both themes.
    void retryShowsInBothThemes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ThemeMode::Light);
        QTest::newRow("dark") << int(ThemeMode::Dark);
    }
    void retryShowsInBothThemes()
    {
        QFETCH(int, mode);
        qvtApplyTheme(ThemeMode(mode));
        // The guard puts the dark theme back after either row, so later tests run with the same
        // theme.
        const auto restore = qScopeGuard([] { qvtApplyTheme(ThemeMode::Dark); });
        reply = qvtQuotedJson("{'ok': false, 'message': 'Comptabilité indisponible'}");
        ComptabiliteTab *tab = open();
        QWidget *retry = tab->findChild<QWidget *>(u"comptaRetry"_s);
        QVERIFY(retry);
        QTRY_VERIFY(retry->isVisible());
        QString why;
        // On failure, why receives the reason, which is added to the check's message.
        QVERIFY2(qvtFilledButtonShows(retry, &why), qPrintable(u"Réessayer: "_s + why));
    }
};

QTEST_MAIN(TestAccountingPage)
#include "tst_accounting_page.moc"
