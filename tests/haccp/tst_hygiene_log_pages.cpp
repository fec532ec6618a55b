// The HACCP log pages: period to request dates, when a page reloads (one
// load at a time, a reload asked during a load runs after it), the error and
// empty states, the table geometry, the columns, the photo cells and dialogs.

#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "frame/article_image.h"
#include "frame/white_site_dialog.h"
#include "haccp/hygiene_log_pages.h"
#include "haccp/hygiene_photo_cells.h"
#include "platform/preferences_store.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_haccp_pages.h"
#include "shell/shell_page.h"
#include "test_support.h"
#include "wheel_gesture.h"

#include "frame/site_buttons.h"
#include "frame/theme.h"

#include <QBuffer>
#include <QScrollArea>
#include <QScrollBar>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <array>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Wraps rows in the list reply shape the log pages read: ok set to true and the rows under items.
QJsonObject logPagesReply(const QList<QJsonObject> &rows)
{
    QJsonArray items;
    for (const QJsonObject &r : rows)
        items.append(r);
    return QJsonObject{{u"ok"_s, true}, {u"items"_s, items}};
}

// Encodes a small solid red PNG as Base64 so that photo tests have bytes that decode into a real
// picture. The photo dialog reply uses the string as it is, and the traceability test decodes it
// back into bytes to serve as an upload.
QString logPagesPngBase64()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

// Widget tests that run each HACCP log page against a FakeBackend listening on a local port,
// through the real API client. A server and a client are built fresh for every test function, so
// request lists and route handlers never carry over between tests.
class TestHygieneLogPages : public QObject
{
    Q_OBJECT

private:
    // Holds the preferences file that initTestCase points the store at, so it must live for the
    // whole run; the directory and its file go away with the test object.
    QTemporaryDir m_dir;
    std::unique_ptr<FakeBackend> m_server;
    // cleanup resets the client before the server. businessDayOfTheShell releases the client to
    // the shell config, after which cleanup's reset has nothing to destroy.
    std::unique_ptr<QVTMobileApiClient> m_client;

    // Builds a page config for one business day by default, 04:00 on 5 January to midnight
    // starting 6 January. The kind is set only for tests of the thermal page, which reads it.
    HygieneLogConfig config(const QString &start = u"2026-01-05 04:00:00"_s,
                            const QString &end = u"2026-01-06 00:00:00"_s, const QString &kind = {}) const
    {
        HygieneLogConfig c;
        c.client = m_client.get();
        c.startSql = start;
        c.endSql = end;
        c.kind = kind;
        return c;
    }

    // Every list call goes through the same ajax entry point, so requests are filtered on their f
    // query value to count calls to one list only.
    QList<FakeRequest> listRequests(const QString &endpoint) const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : m_server->requestsTo(u"/admin/ajax.php"_s)) {
            if (r.queryValue(u"f"_s) == endpoint)
                out.append(r);
        }
        return out;
    }

    // A load counts as finished only when neither refreshing nor loading is set. The wait lasts up
    // to ten seconds and returns false on timeout so that QVERIFY fails instead of hanging.
    static bool waitLoaded(HygieneLogTabState *state)
    {
        return QTest::qWaitFor([state] { return !state->refreshing() && !state->loading(); }, 10000);
    }

private Q_SLOTS:
    // With a zero transition time, dialog routes push and pop without waiting for an animation,
    // and preferences go to a file inside m_dir.
    void initTestCase()
    {
        DialogRoute::transitionMs = 0;
        QVTPreferencesStore::useFile(m_dir.filePath(u"prefs.ini"_s));
    }

    // The token and entreprise are set before any page is built, because pages start loading as
    // soon as they are constructed; the spinner check right after construction in the traceability
    // test relies on this.
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        QVERIFY(m_server->listen());
        m_client = std::make_unique<QVTMobileApiClient>(m_server->baseUrl());
        m_client->restoreToken(u"tok"_s);
        m_client->setEntreprise(3);
    }

    void cleanup()
    {
        m_client.reset();
        m_server.reset();
    }

    // Only the date part of each SQL datetime is sent, and it is trimmed first, so "2026-01-05
    // 04:00:00" becomes start=2026-01-05. If either side is blank or not in year-first form, both
    // dates are empty.
    void periodToDates_data()
    {
        QTest::addColumn<QString>("startSql");
        QTest::addColumn<QString>("endSql");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::newRow("one business day") << u"2026-01-05 04:00:00"_s << u"2026-01-05 00:00:00"_s << u"2026-01-05"_s
                                          << u"2026-01-05"_s;
        QTest::newRow("a week") << u"2026-01-05 04:00:00"_s << u"2026-01-11 00:00:00"_s << u"2026-01-05"_s
                                << u"2026-01-11"_s;
        QTest::newRow("spaces around") << u" 2026-01-05 04:00:00 "_s << u" 2026-01-06 00:00:00"_s << u"2026-01-05"_s
                                       << u"2026-01-06"_s;
        QTest::newRow("end blank") << u"2026-01-05 04:00:00"_s << QString() << QString() << QString();
        QTest::newRow("start unreadable") << u"05/01/2026"_s << u"2026-01-06 00:00:00"_s << QString() << QString();
    }

    void periodToDates()
    {
        QFETCH(QString, startSql);
        QFETCH(QString, endSql);
        QFETCH(QString, start);
        QFETCH(QString, end);
        m_server->onAjax("GET", u"ajax_hygiene_huiles_list.php"_s, FakeReply::json(logPagesReply({})));
        HygieneOilsTab tab(config(startSql, endSql));
        QCOMPARE(tab.state()->rangeYmd(), std::make_pair(start, end));
        QVERIFY(waitLoaded(tab.state()));
        const QList<FakeRequest> sent = listRequests(u"ajax_hygiene_huiles_list.php"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).queryValue(u"start"_s), start);
        QCOMPARE(sent.at(0).queryValue(u"end"_s), end);
        // The raw query is checked because queryValue returns empty text both when the parameter
        // is absent and when it is sent empty; empty dates must leave start out entirely.
        QCOMPARE(sent.at(0).rawQuery.contains(u"start="_s), !start.isEmpty());
    }

    void toYmdPads()
    {
        // toYmd zero-pads the year to four digits, so year 987 gives "0987".
        QCOMPARE(HygieneLogTabState::toYmd(QDate(987, 3, 4)), u"0987-03-04"_s);
    }

    void businessDayOfTheShell()
    {
        // At 02:30 with service at 04:00 the page asks for the previous day.
        qvtInstallHaccpPages();
        m_server->onAjax("GET", u"ajax_hygiene_temperatures_list.php"_s, FakeReply::json(logPagesReply({})));
        HomeShellConfig shellConfig;
        shellConfig.client = m_client.release();
        auto state = std::make_unique<HomeShellState>(shellConfig);
        // A fixed clock makes the business day independent of when the test runs.
        state->clock = [] { return QDateTime(QDate(2026, 1, 6), QTime(2, 30)); };
        state->serviceTime = u"04:00:00"_s;
        state->page = ShellPage::Temperatures;
        // The page is held by a unique_ptr and reset before the state it was built from.
        std::unique_ptr<QWidget> page(qvtBuildShellPage(*state, ShellPage::Temperatures, nullptr));
        auto *tab = qobject_cast<TemperaturesTab *>(page.get());
        QVERIFY(tab);
        QVERIFY(waitLoaded(tab->state()));
        QVERIFY2(tab->state()->error().isEmpty(), qPrintable(tab->state()->error()));
        const QList<FakeRequest> sent = listRequests(u"ajax_hygiene_temperatures_list.php"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).queryValue(u"start"_s), u"2026-01-05"_s);
        QCOMPARE(sent.at(0).queryValue(u"end"_s), u"2026-01-05"_s);
        // The three thermal pages share one build key.
        QCOMPARE(state->pageBuildKey(ShellPage::Rechauffement), state->pageBuildKey(ShellPage::Decongelation));
        // Temperatures uses a key of its own, so moving between it and a thermal page builds a new
        // page.
        QVERIFY(state->pageBuildKey(ShellPage::Rechauffement) != state->pageBuildKey(ShellPage::Temperatures));
        page.reset();
        state.reset();
    }

    // setConfig compares periods after trimming. The padded copy of the same period starts no
    // load, while the next day does, so two requests are sent and the second starts on 2026-01-06.
    void sameTrimmedPeriodDoesNotReload()
    {
        m_server->onAjax("GET", u"ajax_hygiene_cleaning_list.php"_s, FakeReply::json(logPagesReply({})));
        HygieneCleaningTab tab(config());
        QVERIFY(waitLoaded(tab.state()));
        tab.setConfig(config(u"  2026-01-05 04:00:00 "_s, u"2026-01-06 00:00:00  "_s));
        QVERIFY(!tab.state()->refreshing());
        tab.setConfig(config(u"2026-01-06 04:00:00"_s, u"2026-01-07 00:00:00"_s));
        QVERIFY(waitLoaded(tab.state()));
        const QList<FakeRequest> sent = listRequests(u"ajax_hygiene_cleaning_list.php"_s);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(1).queryValue(u"start"_s), u"2026-01-06"_s);
    }

    // Wheel notches on the viewport while the list is at the top count as a pull-down and ask for
    // one more load. The tab is sized and shown so the viewport can receive the events.
    void pullDownAtTheTopReloads()
    {
        m_server->onAjax("GET", u"ajax_hygiene_cleaning_list.php"_s, FakeReply::json(logPagesReply({})));
        HygieneCleaningTab tab(config());
        tab.resize(900, 600);
        tab.show();
        QVERIFY(waitLoaded(tab.state()));
        QVERIFY(!qvtWheelNotches(tab.scrollArea()->viewport(), 3).receiverLost);
        QTRY_COMPARE(listRequests(u"ajax_hygiene_cleaning_list.php"_s).size(), 2);
        QVERIFY(waitLoaded(tab.state()));
    }

    // The handler delays only its first answer, by 400 ms, so the kind change arrives while that
    // load is in flight. The page runs the new load after the first one instead of alongside it.
    // The result is two requests in order, and a table holding the second kind's row rather than
    // the late first answer.
    void kindChangeDuringALoadRunsAfterIt()
    {
        int served = 0;
        m_server->onAjax("GET", u"ajax_hygiene_thermal_list.php"_s, [&served](const FakeRequest &r) {
            ++served;
            const QString checkpoint = u"Sauce "_s + r.queryValue(u"kind"_s);
            QJsonObject row;
            row.insert(u"checkpoint"_s, checkpoint);
            FakeReply reply = FakeReply::json(logPagesReply(QList<QJsonObject>{row}));
            if (served == 1)
                reply.withDelay(400); // still in flight when the kind changes
            return reply;
        });
        ThermalHygieneTab tab(config({}, {}, u"rechauffement"_s));
        QCOMPARE(tab.titleText(), u"Réchauffement"_s);
        // Waiting until the first request has been served makes sure it is in flight before
        // setConfig changes the kind.
        QTRY_COMPARE(served, 1);
        // The title follows at once, and the second request shows that the kind is trimmed and
        // lowercased before it is sent.
        tab.setConfig(config({}, {}, u" Refroidissement "_s));
        QCOMPARE(tab.titleText(), u"Refroidissement"_s);
        QVERIFY(waitLoaded(tab.state()));
        const QList<FakeRequest> sent = listRequests(u"ajax_hygiene_thermal_list.php"_s);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).queryValue(u"kind"_s), u"rechauffement"_s);
        QCOMPARE(sent.at(1).queryValue(u"kind"_s), u"refroidissement"_s);
        QCOMPARE(tab.table()->rowCount(), 1);
        QCOMPARE(tab.table()->cellText(0, 0), u"Sauce refroidissement"_s);
    }

    // A 403 reply with ok false shows the server's own message. The spinner is up from
    // construction until the load ends, and the table stays empty with its empty-state text.
    void failedFirstLoadShowsTheErrorAndTheEmptyTable()
    {
        m_server->onAjax("GET", u"ajax_tracabilite_list.php"_s,
                         FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Module désactivé.'}"), 403));
        TracabiliteTab tab(config());
        QVERIFY(tab.showsSpinner());
        QVERIFY(waitLoaded(tab.state()));
        QVERIFY(!tab.showsSpinner());
        QCOMPARE(tab.errorText(), u"Module désactivé."_s);
        QCOMPARE(tab.table()->rowCount(), 0);
        QCOMPARE(tab.table()->emptyText(), u"Aucune saisie pour cette période."_s);
    }

    // A failed reload keeps the rows of the last good load and only adds the error text. The first
    // load fills two rows before the server starts refusing.
    void failedReloadKeepsTheRows()
    {
        bool refuse = false;
        m_server->onAjax("GET", u"ajax_hygiene_congelation_list.php"_s, [&refuse](const FakeRequest &) {
            if (refuse)
                return FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Hors service'}"), 403);
            return FakeReply::json(logPagesReply({qvtQuotedJson("{'checkpoint':'Pâte'}"),
                                                  qvtQuotedJson("{'checkpoint':'Sauce'}")}));
        });
        EtiquetageDlcTab tab(config());
        QVERIFY(waitLoaded(tab.state()));
        QCOMPARE(tab.table()->rowCount(), 2);
        QVERIFY(tab.errorText().isEmpty());
        refuse = true;
        // QCoro::waitFor runs the event loop until the refresh task completes, so the reply has
        // been applied before the checks.
        QCoro::waitFor(tab.state()->refresh());
        QCOMPARE(tab.errorText(), u"Hors service"_s);
        QCOMPARE(tab.table()->rowCount(), 2);
        QCOMPARE(tab.table()->cellText(1, 0), u"Sauce"_s);
        // The next load clears the message when it succeeds.
        refuse = false;
        QCoro::waitFor(tab.state()->refresh());
        QVERIFY(tab.errorText().isEmpty());
    }

    // Page numbers pick the tab in geometry: 16 temperatures, 15 traceability, 21 cleaning,
    // anything else thermal. A non-compact table is the offered width less 24: 900 gives 876. The
    // 56-pixel last column keeps its width, and the others share 876 − 56 = 820 in proportion to
    // their natural widths, which total 980. In compact mode traceability and cleaning keep their
    // natural totals of 1145 and 796 and scroll, unless 1500 − 24 = 1476 is available, in which
    // case every column scales by 1476 / 1145.
    void geometry_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<qreal>("offered");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("firstColumn");
        QTest::addColumn<qreal>("lastColumn");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("temperatures 900") << 16 << 900.0 << false << 876.0 << 200 * 820.0 / 980 << 56.0 << false;
        QTest::newRow("traceability compact 366") << 15 << 366.0 << true << 1145.0 << 210.0 << 70.0 << true;
        QTest::newRow("cleaning compact 366") << 21 << 366.0 << true << 796.0 << 320.0 << 56.0 << true;
        QTest::newRow("traceability compact, wide") << 15 << 1500.0 << true << 1476.0 << 210 * 1476.0 / 1145 << 70 * 1476.0 / 1145
                                                    << false;
        // An offered width of 10 leaves a table 1 pixel wide, and the thermal columns, whose
        // natural total is 1360, are scaled by 1 / 1360.
        QTest::newRow("thermal tiny") << 17 << 10.0 << false << 1.0 << 200.0 / 1360 << 170.0 / 1360 << false;
    }

    void geometry()
    {
        QFETCH(int, page);
        QFETCH(qreal, offered);
        QFETCH(bool, compact);
        QFETCH(qreal, width);
        QFETCH(qreal, firstColumn);
        QFETCH(qreal, lastColumn);
        QFETCH(bool, scrolls);
        std::unique_ptr<HygieneLogTab> tab;
        if (page == 16)
            tab = std::make_unique<TemperaturesTab>(config());
        else if (page == 15)
            tab = std::make_unique<TracabiliteTab>(config());
        else if (page == 21)
            tab = std::make_unique<HygieneCleaningTab>(config());
        else
            tab = std::make_unique<ThermalHygieneTab>(config());
        // The geometry is computed straight from the column list, with no widget or layout
        // involved.
        const HygieneTableGeometry g = qvtHygieneTableGeometry(tab->table()->columns(), offered, compact);
        QCOMPARE(g.width, width);
        QVERIFY(qAbs(g.columns.first() - firstColumn) < 0.01);
        QVERIFY(qAbs(g.columns.last() - lastColumn) < 0.01);
        QCOMPARE(g.scrolls, scrolls);
        qreal sum = 0;
        for (qreal w : g.columns)
            sum += w;
        // The columns must fill the table exactly, but never less than 57 for temperatures and
        // cleaning, which is their 56-pixel last column plus one pixel; other pages need at least
        // 1.
        QVERIFY(qAbs(sum - std::max<qreal>(width, page == 16 || page == 21 ? 57 : 1)) < 0.01);
    }

    void tableFollowsTheOfferedWidth()
    {
        m_server->onAjax("GET", u"ajax_hygiene_temperatures_list.php"_s, FakeReply::json(logPagesReply({})));
        TemperaturesTab tab(config());
        tab.resize(900, 600);
        tab.show();
        QVERIFY(waitLoaded(tab.state()));
        QTRY_VERIFY(tab.table()->width() > 1);
        // Three parents up is the card around the table. The table takes the card width less 24,
        // rounded up, and fits without a horizontal scroll bar.
        const int card = tab.table()->parentWidget()->parentWidget()->parentWidget()->width();
        QCOMPARE(tab.table()->width(), int(std::ceil(card - 24.0)));
        QVERIFY(!tab.tableScroll()->horizontalScrollBar()->isVisible());
    }

    // Each page's headers in order, and the empty-state text it shows. In every page the first
    // column is left-aligned and the last is right-aligned.
    void columns_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QString>("empty");
        QTest::newRow("traceability") << 15
                                      << QStringList{u"Produit"_s, u"Lot / DLC"_s, u"Employé"_s, u"Temp."_s,
                                                     u"Fournisseur"_s, u"Date"_s, u"Statut"_s, u"Photo"_s}
                                      << u"Aucune saisie pour cette période."_s;
        QTest::newRow("temperatures") << 16
                                      << QStringList{u"Équipement"_s, u"Température"_s, u"Cible"_s, u"Employé"_s,
                                                     u"Date"_s, u"Statut"_s, u"Photo"_s}
                                      << u"Aucune donnée pour ce module."_s;
        QTest::newRow("thermal") << 17
                                 << QStringList{u"Produit"_s, u"Type"_s, u"Commencé à"_s, u"Terminé à"_s, u"Durée"_s,
                                                u"Employé"_s, u"Statut"_s, u"Action"_s}
                                 << u"Aucune donnée pour ce module."_s;
        QTest::newRow("labels") << 18
                                << QStringList{u"Produit"_s, u"Type"_s, u"Lot / DLC"_s, u"Employé"_s, u"Date"_s,
                                               u"Action"_s}
                                << u"Aucune donnée pour ce module."_s;
        QTest::newRow("oils") << 20 << QStringList{u"Poste"_s, u"Action"_s, u"Employé"_s, u"Date"_s, u"Photo"_s}
                              << u"Aucun changement d'huile sur la période."_s;
        QTest::newRow("cleaning") << 21 << QStringList{u"Élément"_s, u"Employé"_s, u"Date"_s, u"Photo"_s}
                                  << u"Aucun nettoyage sur la période."_s;
    }

    void columns()
    {
        QFETCH(int, page);
        QFETCH(QStringList, headers);
        QFETCH(QString, empty);
        std::unique_ptr<HygieneLogTab> tab;
        switch (page) {
        case 15: tab = std::make_unique<TracabiliteTab>(config()); break;
        case 16: tab = std::make_unique<TemperaturesTab>(config()); break;
        case 17: tab = std::make_unique<ThermalHygieneTab>(config()); break;
        case 18: tab = std::make_unique<EtiquetageDlcTab>(config()); break;
        case 20: tab = std::make_unique<HygieneOilsTab>(config()); break;
        default: tab = std::make_unique<HygieneCleaningTab>(config()); break;
        }
        QStringList got;
        for (const HygieneTableColumn &c : tab->table()->columns())
            got.append(c.header);
        QCOMPARE(got, headers);
        QVERIFY(tab->table()->columns().last().alignRight);
        QVERIFY(!tab->table()->columns().first().alignRight);
        QCOMPARE(tab->table()->emptyText(), empty);
    }

    // Traceability rows. A blank lot shows "-" and is joined to the DLC with " • ", while a blank
    // DLC drops out and leaves "L-42" alone. The employee tooltip is the trimmed raw name, empty
    // when there is none. The tone is trimmed and matched without case. A row with an empty
    // status_label still shows "OK", and status "alert" shows "Non conforme". A blank photo_url
    // leaves the photo cell empty, and a missing temperature shows "-".
    void traceabilityRows()
    {
        m_server->onAjax("GET", u"ajax_tracabilite_list.php"_s, FakeReply::json(logPagesReply({
            qvtQuotedJson("{'checkpoint':'Saumon','lot':'L-42','dlc_display':' ','operator_short':'Léa',"
                          "'operator_raw':' Léa Martin ','status_tone':' Warning ','status_label':'',"
                          "'photo_url':'uploads/p.png'}"),
            qvtQuotedJson("{'checkpoint':'Poulet','lot':' ','dlc_display':'12/03/2026','photo_url':'   ',"
                          "'status':'alert'}"),
        })));
        TracabiliteTab tab(config());
        QVERIFY(waitLoaded(tab.state()));
        HygieneLogTable *t = tab.table();
        QCOMPARE(t->rowCount(), 2);
        QCOMPARE(t->cellText(0, 1), u"L-42"_s);
        QCOMPARE(t->cellText(1, 1), u"- • 12/03/2026"_s);
        QCOMPARE(t->cell(0, 2).tooltip, u"Léa Martin"_s);
        QCOMPARE(t->cell(1, 2).tooltip, QString());
        QCOMPARE(t->cellText(0, 6), u"OK"_s);
        QCOMPARE(qvtHygieneToneColor(t->cell(0, 6).tone), KitColor::amber);
        QCOMPARE(t->cell(0, 6).badgeRadius, 30.0);
        QCOMPARE(t->cellText(1, 6), u"Non conforme"_s);
        QCOMPARE(t->cell(0, 7).kind, HygieneTableCell::Kind::Button);
        QCOMPARE(t->cell(1, 7).kind, HygieneTableCell::Kind::Empty);
        QCOMPARE(t->cellText(1, 3), u"-"_s);
    }

    // Tones are trimmed and matched without case; any tone other than danger or warning is drawn
    // green.
    void toneColours_data()
    {
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("danger") << u"danger"_s << KitColor::red;
        QTest::newRow(" Warning ") << u" Warning "_s << KitColor::amber;
        QTest::newRow("success") << u"success"_s << KitColor::green;
        QTest::newRow("other") << u"neutral"_s << KitColor::green;
    }

    void toneColours()
    {
        QFETCH(QString, tone);
        QFETCH(QColor, colour);
        QCOMPARE(qvtHygieneToneColor(tone), colour);
    }

    // A photo button appears only when has_photo is set and the id is positive, so ids 0 and −2
    // get none. A HygieneLogPhotoCell built directly must agree with the cell in the table.
    void photoCellRules_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("hasPhoto");
        QTest::addColumn<bool>("button");
        QTest::newRow("photo, id 0") << qint64(0) << true << false;
        QTest::newRow("no photo, an id") << qint64(5) << false << false;
        QTest::newRow("photo and id") << qint64(5) << true << true;
        QTest::newRow("negative id") << qint64(-2) << true << false;
    }

    void photoCellRules()
    {
        QFETCH(qint64, id);
        QFETCH(bool, hasPhoto);
        QFETCH(bool, button);
        m_server->onAjax("GET", u"ajax_hygiene_temperatures_list.php"_s,
                         FakeReply::json(logPagesReply({QJsonObject{{u"id"_s, id}, {u"has_photo"_s, hasPhoto}}})));
        TemperaturesTab tab(config());
        QVERIFY(waitLoaded(tab.state()));
        QCOMPARE(tab.table()->cell(0, 6).kind == HygieneTableCell::Kind::Button, button);
        const HygieneLogPhotoCell cell{56, m_client.get(), id, hasPhoto, {}, {}};
        QCOMPARE(cell.cell(nullptr).isEmpty(), !button);
    }

    // Photo dialog outcomes. A successful reply with no photo_base64, or with valid Base64 that is
    // not an image, says the photo cannot be read. A refused request, or text that is not Base64,
    // says it cannot be loaded. Only a decodable picture leaves the text empty.
    void photoDialog_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("picture") << 200 << QJsonObject{{u"ok"_s, true}, {u"photo_base64"_s, logPagesPngBase64()}}
                                 << QString();
        QTest::newRow("no photo_base64") << 200 << qvtQuotedJson("{'ok':true}") << u"Impossible de lire la photo."_s;
        QTest::newRow("not a picture") << 200 << qvtQuotedJson("{'ok':true,'photo_base64':'aGVsbG8='}")
                                       << u"Impossible de lire la photo."_s;
        QTest::newRow("refused") << 403 << qvtQuotedJson("{'ok':false,'message':'Non'}")
                                 << u"Impossible de charger la photo."_s;
        QTest::newRow("not Base64") << 200 << qvtQuotedJson("{'ok':true,'photo_base64':'%%%%'}")
                                    << u"Impossible de charger la photo."_s;
    }

    void photoDialog()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, reply);
        QFETCH(QString, text);
        m_server->on("POST", FakeBackend::api(u"/dashboard_hygiene.php"_s), FakeReply::json(reply, status));
        m_server->onAjax("GET", u"ajax_hygiene_huiles_list.php"_s,
                         FakeReply::json(logPagesReply({QJsonObject{{u"id"_s, 31}, {u"has_photo"_s, true}}})));
        HygieneOilsTab tab(config());
        tab.resize(1000, 700);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QVERIFY(waitLoaded(tab.state()));
        QTRY_VERIFY(tab.table()->width() > 100);
        HygieneLogTable *t = tab.table();
        // Column 4 is the oils page's photo column; the click lands in the middle of row 0's
        // button.
        QTest::mouseClick(t, Qt::LeftButton, {}, t->buttonRect(0, 4).center().toPoint());
        QTRY_VERIFY(DialogRoute::current());
        auto *dialog = DialogRoute::current()->findChild<WhiteSiteDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->props().title, u"Photo"_s);
        auto *view = dialog->findChild<HygienePhotoView *>();
        QVERIFY(view);
        QTRY_VERIFY(view->shows() != HygienePhotoView::Shows::Loading);
        QCOMPARE(view->text(), text);
        QCOMPARE(view->shows() == HygienePhotoView::Shows::Picture, text.isEmpty());
        const QList<FakeRequest> asked = m_server->requestsTo(FakeBackend::api(u"/dashboard_hygiene.php"_s));
        QCOMPARE(asked.size(), 1);
        // The photo is asked for by POST, with action log_photo and the row's id, 31.
        QCOMPARE(asked.at(0).json().toObject(), qvtQuotedJson("{'action':'log_photo','log_id':31}"));
        DialogRoute::current()->pop();
        QTRY_VERIFY(!DialogRoute::current());
        // Every tap asks again.
        QTest::mouseClick(t, Qt::LeftButton, {}, t->buttonRect(0, 4).center().toPoint());
        // The count reaching 2 shows that the photo dialog keeps no cached answer between taps.
        QTRY_COMPARE(m_server->countTo(FakeBackend::api(u"/dashboard_hygiene.php"_s)), 2);
        QTRY_VERIFY(DialogRoute::current());
        DialogRoute::current()->pop();
        QTRY_VERIFY(!DialogRoute::current());
    }

    // A relative photo path is resolved against the scheme, host and port of the API base,
    // dropping the base path whether or not the photo path starts with a slash. Absolute http or
    // https paths are kept after trimming, and blank text gives empty text.
    void photoUrl_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("url");
        const QString base = u"https://api.example.test:8443/admin/mobile_api"_s;
        QTest::newRow("blank") << u"   "_s << base << QString();
        QTest::newRow("absolute https") << u" https://cdn.test/p.jpg "_s << base << u"https://cdn.test/p.jpg"_s;
        QTest::newRow("absolute http") << u"http://cdn.test/p.jpg"_s << base << u"http://cdn.test/p.jpg"_s;
        QTest::newRow("relative, no slash") << u"uploads/p.jpg"_s << base
                                            << u"https://api.example.test:8443/uploads/p.jpg"_s;
        QTest::newRow("relative, slash") << u"/uploads/p.jpg"_s << u"http://h.test/admin/mobile_api"_s
                                         << u"http://h.test/uploads/p.jpg"_s;
    }

    void photoUrl()
    {
        QFETCH(QString, photo);
        QFETCH(QString, base);
        QFETCH(QString, url);
        QCOMPARE(qvtResolveHygienePhotoUrl(photo, base), url);
    }

    // Traceability photos are fetched straight from their upload URL without the authorization or
    // mobile token header. The shared image cache is cleared first so the picture must come from
    // this server and the request can be inspected.
    void traceabilityPhotoCarriesNoToken()
    {
        QByteArray png = QByteArray::fromBase64(logPagesPngBase64().toLatin1());
        m_server->on("GET", u"/uploads/t.png"_s, FakeReply::text(png, 200, "image/png"));
        m_server->onAjax("GET", u"ajax_tracabilite_list.php"_s,
                         FakeReply::json(logPagesReply({qvtQuotedJson("{'checkpoint':'Saumon','photo_url':'uploads/t.png'}")})));
        NetworkImageLoader::instance()->clearCache();
        TracabiliteTab tab(config());
        tab.resize(1300, 700);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QVERIFY(waitLoaded(tab.state()));
        QTRY_VERIFY(tab.table()->width() > 100);
        HygieneLogTable *t = tab.table();
        QTest::mouseClick(t, Qt::LeftButton, {}, t->buttonRect(0, 7).center().toPoint());
        QTRY_VERIFY(DialogRoute::current());
        auto *dialog = DialogRoute::current()->findChild<WhiteSiteDialog *>();
        QVERIFY(dialog);
        // The traceability page opens a dialog with its own title, unlike the "Photo" title of the
        // log photo dialog.
        QCOMPARE(dialog->props().title, u"Photo traçabilité"_s);
        auto *view = dialog->findChild<HygienePhotoView *>();
        QVERIFY(view);
        QTRY_COMPARE(view->shows(), HygienePhotoView::Shows::Picture);
        const QList<FakeRequest> got = m_server->requestsTo(u"/uploads/t.png"_s);
        QCOMPARE(got.size(), 1);
        QVERIFY(!got.at(0).hasHeader("authorization"));
        QVERIFY(!got.at(0).hasHeader("x-mobile-token"));
        DialogRoute::current()->pop();
        QTRY_VERIFY(!DialogRoute::current());
    }

    // Unknown kinds fall back to the reheating title.
    void thermalTitles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("refroidissement spaced") << u"Refroidissement "_s << u"Refroidissement"_s;
        QTest::newRow("decongelation") << u"decongelation"_s << u"Décongélation"_s;
        QTest::newRow("rechauffement") << u"rechauffement"_s << u"Réchauffement"_s;
        QTest::newRow("other") << u"cuisson"_s << u"Réchauffement"_s;
    }

    void thermalTitles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QCOMPARE(qvtThermalTitle(kind), title);
    }

    // A print button appears only when print_data is a non-empty object; an array or an empty
    // object leaves the cell empty. A tap hands the object to onPrintLabel unchanged, padding
    // included, and does not reload the list.
    void printButtonsPassTheDataUnchanged()
    {
        const QJsonObject data = qvtQuotedJson("{'product_name':' Sauce ','lots':['A1 ']}");
        m_server->onAjax("GET", u"ajax_hygiene_thermal_list.php"_s,
                         FakeReply::json(logPagesReply({QJsonObject{{u"print_data"_s, data}},
                                                        QJsonObject{{u"print_data"_s, QJsonArray{1}}},
                                                        QJsonObject{{u"print_data"_s, QJsonObject{}}}})));
        QList<QJsonObject> printed;
        HygieneLogConfig c = config({}, {}, u"refroidissement"_s);
        c.onPrintLabel = [&printed](QJsonObject d) { printed.append(d); };
        ThermalHygieneTab tab(c);
        tab.resize(1400, 700);
        tab.show();
        QVERIFY(waitLoaded(tab.state()));
        QTRY_VERIFY(tab.table()->width() > 100);
        HygieneLogTable *t = tab.table();
        QCOMPARE(t->cell(0, 7).kind, HygieneTableCell::Kind::Button);
        QCOMPARE(t->cell(1, 7).kind, HygieneTableCell::Kind::Empty);
        QCOMPARE(t->cell(2, 7).kind, HygieneTableCell::Kind::Empty);
        QTest::mouseClick(t, Qt::LeftButton, {}, t->buttonRect(0, 7).center().toPoint());
        QCOMPARE(printed, QList<QJsonObject>{data});
        QCOMPARE(listRequests(u"ajax_hygiene_thermal_list.php"_s).size(), 1); // no reload
    }

    // The temperatures header has two buttons. The first opens the equipment list through
    // onOpenEquipments and does not reload. The second, a card action button, calls
    // onNewEntryForSlot with an empty slot and then reloads the list, giving a second request.
    void newEntryReloadsEquipmentDoesNot()
    {
        m_server->onAjax("GET", u"ajax_hygiene_temperatures_list.php"_s, FakeReply::json(logPagesReply({})));
        QStringList opened;
        HygieneLogConfig c = config();
        c.onNewEntryForSlot = [&opened](QString slot) -> QCoro::Task<> {
            opened.append(u"reading:"_s + slot);
            co_return;
        };
        c.onOpenEquipments = [&opened]() -> QCoro::Task<> {
            opened.append(u"equipments"_s);
            co_return;
        };
        TemperaturesTab tab(c);
        QVERIFY(waitLoaded(tab.state()));
        const QList<QWidget *> buttons = tab.headerButtons();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons.at(0)->toolTip(), u"Température à relever"_s);
        // invokeMethod calls the click slot directly, so the test does not depend on where the
        // button sits.
        QMetaObject::invokeMethod(buttons.at(0), "click");
        QCOMPARE(opened, QStringList{u"equipments"_s});
        QCOMPARE(listRequests(u"ajax_hygiene_temperatures_list.php"_s).size(), 1);
        auto *entry = qobject_cast<QVTCardActionButton *>(buttons.at(1));
        QVERIFY(entry);
        QCOMPARE(entry->props().label, u"nouvelle saisie"_s);
        entry->tap();
        QTRY_COMPARE(listRequests(u"ajax_hygiene_temperatures_list.php"_s).size(), 2);
        QCOMPARE(opened.last(), u"reading:"_s);
    }

    // The shell deletes a page on every navigation: one closed while its list
    // loads is left alone when the answer comes (run under the sanitizers).
    void pageClosedDuringItsLoad_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("traceability") << 0 << u"ajax_tracabilite_list.php"_s;
        QTest::newRow("temperatures") << 1 << u"ajax_hygiene_temperatures_list.php"_s;
        QTest::newRow("thermal") << 2 << u"ajax_hygiene_thermal_list.php"_s;
        QTest::newRow("expiry labels") << 3 << u"ajax_hygiene_congelation_list.php"_s;
        QTest::newRow("oils") << 4 << u"ajax_hygiene_huiles_list.php"_s;
        QTest::newRow("cleaning") << 5 << u"ajax_hygiene_cleaning_list.php"_s;
    }
    void pageClosedDuringItsLoad()
    {
        QFETCH(int, page);
        QFETCH(QString, endpoint);
        m_server->onAjax("GET", endpoint,
                         FakeReply::json(logPagesReply({qvtQuotedJson("{'checkpoint':'Pâte'}")})).withDelay(300));
        // Using watch as the context object ends the connection when this function returns, so the
        // lambda never runs later against locals that are gone.
        QObject watch;
        bool answered = false;
        connect(m_client->httpClient(), &QNetworkAccessManager::finished, &watch,
                [&answered, endpoint](QNetworkReply *reply) { answered = answered || reply->url().query().contains(endpoint); });
        const HygieneLogConfig c = config({}, {}, u"rechauffement"_s);
        // One factory per page, indexed by the row's page number, so every page type goes through
        // the same delete-during-load sequence with the same config.
        const std::array<std::function<QWidget *()>, 6> pages{
            [&c] { return new TracabiliteTab(c); },   [&c] { return new TemperaturesTab(c); },
            [&c] { return new ThermalHygieneTab(c); }, [&c] { return new EtiquetageDlcTab(c); },
            [&c] { return new HygieneOilsTab(c); },   [&c] { return new HygieneCleaningTab(c); }};
        QWidget *tab = pages.at(page)();
        QTRY_COMPARE(listRequests(endpoint).size(), 1);
        // The page is deleted while its 300 ms delayed reply is still in flight.
        delete tab;
        QTRY_VERIFY(answered);
        // Events queued by the finished reply run here, after the page is gone; the count then
        // confirms that the late answer did not start another request.
        QCoreApplication::processEvents();
        QCOMPARE(listRequests(endpoint).size(), 1);
    }
};

// Runs every private slot in declaration order, with init and cleanup around each one.
QTEST_MAIN(TestHygieneLogPages)
#include "tst_hygiene_log_pages.moc"
