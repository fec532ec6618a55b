// A theme switch on the reports, accounting, time-clock, kitchen and
// catalogue pages: a page holding what the user chose or started (an option
// group, a CSV export, an employee's hours, a delay picked on a card, the
// map's folded panel, an opened rayon, a group, a page of rayons) stays with
// it, repainted in the new palette.

#include "backoffice/pointages_tab.h"
#include "catalogue/inventory_articles_tab.h"
#include "catalogue/inventory_options_tab.h"
#include "catalogue/inventory_rayons_tab.h"
#include "client/notices.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "kitchen/delivery_map_tab.h"
#include "kitchen/preparation_card.h"
#include "kitchen/preparation_tab.h"
#include "platform/save_file_picker.h"
#include "platform/tile_map.h"
#include "reports/comptabilite_tab.h"
#include "reports/reports_tab.h"
#include "shell/home_shell.h"
#include "shell/home_shell_install.h"
#include "shell/page_table.h"
#include "catalogue_fixture.h"
#include "delivery_map_backend.h"
#include "reports_fixture.h"
#include "shell_fixture.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

// The save dialog answering one path.
class KeepsViewsSavePicker : public SaveFilePicker
{
public:
    // Returned unchanged by every pickSavePath call; comptaExportCarriesOn points it into a
    // temporary directory before the download is tapped, so the export writes there.
    QString path;
    // Ignores the parent and the three strings and resolves at once with path, so an export never
    // waits on a real dialog.
    QCoro::Task<QString> pickSavePath(QWidget *, QString, QString, QString) override
    {
        co_return QString(path); // a copy: the promise takes what it is given
    }
};

} // namespace

// Each case opens one page on the fake backend, puts it into a state the user would have reached,
// switches from dark to light through switchKeeps, then checks that the same page object is still
// shown, its state is unchanged and what it paints follows the light palette.
class TestThemeKeepsViews : public QObject
{
    Q_OBJECT
    ShellFixture f;
    // Replaced by every open call and dropped in cleanup; page() reads through it and so returns
    // null before the first open.
    std::unique_ptr<HomeShell> shell;

    // A shell on the fake backend showing that page once built.
    template<typename Page>
    Page *open(int pageId)
    {
        // Built from the fixture's config, so the shell talks to the fake backend; each case
        // registers its routes before calling open.
        shell = std::make_unique<HomeShell>(f.shellConfig());
        // A fixed window size so every run lays the page out the same way.
        shell->resize(1440, 900);
        shell->show();
        // The page is only selected once the lock state has loaded; on a 5 s timeout open returns
        // null and the caller's QVERIFY(tab) fails.
        if (!QTest::qWaitFor([this] { return shell->state()->lock().lockStateLoaded; }, 5000))
            return nullptr;
        shell->state()->selectPage(pageId);
        // Waits for the current page to be of type Page and to be visible; a page of another type
        // or one still hidden keeps the wait going for up to 5 s.
        if (!QTest::qWaitFor([this] { return page<Page>() && page<Page>()->isVisible(); }, 5000))
            return nullptr;
        return page<Page>();
    }
    template<typename Page>
    Page *page() const
    {
        // qobject_cast gives null when the current page is of another type, so the lambdas polling
        // this are safe to call before the page exists.
        return shell ? qobject_cast<Page *>(shell->currentPage()) : nullptr;
    }
    // The switch to the light theme; true when the shell kept the page.
    bool switchKeeps()
    {
        // The QPointer turns null if the switch deletes the page, so the check below reads false
        // instead of touching a deleted widget.
        QPointer<QWidget> before = shell->currentPage();
        // init leaves every case in the dark theme, so this is always a real change of palette.
        qvtApplyTheme(ThemeMode::Light);
        // Kept means the very same object is still current and becomes visible again within 5 s; a
        // fresh page of the same type would be a different pointer and fail.
        return before && shell->currentPage() == before.data()
               && QTest::qWaitFor([&before] { return before && before->isVisible(); }, 5000);
    }

private Q_SLOTS:
    // Installed once for the whole run, before any case builds a shell.
    void initTestCase() { qvtInstallHomeShell(); }
    void init()
    {
        f.setUp();
        // Every case starts dark so that switchKeeps' move to light is a real switch.
        qvtApplyTheme(ThemeMode::Dark);
    }
    void cleanup()
    {
        // The shell and its pages go first, before the theme is reset and before the fixture's
        // backend is torn down; the theme goes back to dark for the next case.
        shell.reset();
        qvtApplyTheme(ThemeMode::Dark);
        f.tearDown();
    }

    // The option group chosen on "Rapports" stays chosen and shown, its
    // label in the light theme's text colour.
    void reportsOptionGroupStays()
    {
        auto *tab = open<ReportsTab>(ShellPage::Reports);
        QVERIFY(tab);
        // Figures are stored only after the page's own load has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!tab->state()->loading(), 5000);
        ReportsData data = qvtSampleReportsData(2, 2, 0);
        // Adds a "Boissons" group with a single value "Eau" to the current aggregate.
        data.currentAgg.optionGroups.append({u"Boissons"_s, {{u"val:eau"_s, ReportOptionAgg{u"Eau"_s, 2, 20000}}}});
        // The list of group names is recomputed from both aggregates so it takes in the group just
        // added.
        data.optionGroups = reportOptionGroupNames(data.currentAgg, data.previousAgg);
        tab->state()->storeFigures(data);
        tab->state()->setSelectedOptionGroup(u"Sauces"_s);
        // Looked up anew on each call, since the label shown after the switch may be another
        // widget than the one shown before it.
        const auto groupText = [&tab] { return tab->findChild<QLabel *>(u"reportOptionGroupText"_s); };
        // The chosen group must reach the label before the switch, or the later checks would prove
        // nothing.
        QTRY_VERIFY(groupText() && groupText()->text() == u"Sauces"_s);

        QVERIFY(switchKeeps());
        QCOMPARE(tab->state()->selectedOptionGroup(), u"Sauces"_s);
        QTRY_VERIFY(groupText() && groupText()->isVisible());
        QCOMPARE(groupText()->text(), u"Sauces"_s);
        // Equal to the light palette's text colour, so the label was repainted and not merely kept
        // as it was.
        QCOMPARE(groupText()->palette().color(QPalette::WindowText), qvtTheme().text);
    }

    // The employee whose hours are open on "Pointage" stays open.
    void pointageChosenEmployeeStays()
    {
        // Two employees, ids 3 and 5, so the page shows two history buttons.
        f.backend->on("GET", FakeBackend::api(u"/dashboard.php"_s),
                      FakeReply::json(qvtQuotedJson("{'ok': true, 'service_time': '05:00:00', 'pointage_users': ["
                                                    "{'id': 3, 'name': 'Alice'}, {'id': 5, 'name': 'Bruno'}]}")));
        // A "history" action gets an empty history; any other action on this endpoint gets a clock
        // that is not running.
        f.backend->on("POST", FakeBackend::api(u"/pointage_page.php"_s), [](const FakeRequest &r) {
            if (r.formValue(u"action"_s) == u"history"_s)
                return FakeReply::json(QJsonObject{{u"success"_s, true}, {u"history"_s, QJsonArray()}});
            return FakeReply::json(qvtQuotedJson("{'success': true, 'state': {'running': false}}"));
        });
        auto *tab = open<PointagesTab>(ShellPage::Pointage);
        QVERIFY(tab);
        QTRY_VERIFY_WITH_TIMEOUT(tab->findChildren<QWidget *>(u"pointagesHistoryButton"_s).size() == 2, 5000);
        // The second history button; the title check below confirms it opened Bruno, whose id is
        // 5.
        QTest::mouseClick(tab->findChildren<QWidget *>(u"pointagesHistoryButton"_s).at(1), Qt::LeftButton);
        const auto title = [&tab] { return tab->findChild<QLabel *>(u"pointagesHistoryTitle"_s); };
        QTRY_VERIFY(tab->state()->historyShown && title() && title()->text() == u"Bruno"_s);
        // The dark title's style sheet is kept to be compared with the rebuilt one.
        const QString darkSheet = title()->styleSheet();
        QPointer<QLabel> darkTitle = title();

        QVERIFY(switchKeeps());
        QCOMPARE(tab->state()->selectedId, qint64(5));
        QVERIFY(tab->state()->historyShown);
        // The old label is gone, so the title was built again while the selected employee and the
        // open history survived the switch.
        QTRY_VERIFY(!darkTitle && title() && title()->isVisible());
        QCOMPARE(title()->text(), u"Bruno"_s);
        // A different style sheet on the rebuilt label shows it carries the new palette; the dark
        // sheet is printed on failure.
        QVERIFY2(title()->styleSheet() != darkSheet, qPrintable(darkSheet));
    }

    // A delay picked on a card waiting for acceptance stays picked; the card
    // is built again in the light theme, and accepting then sends that delay.
    void preparationDelayStays()
    {
        QJsonObject order = shellSampleOrder(3);
        order.insert(u"status"_s, 8);
        order.insert(u"type"_s, u"uber"_s);
        // The same order is given to both the kitchen list and the order list.
        f.kitchen = {order};
        f.orders = {order};
        // Accepting posts to this endpoint; the reply echoes the order back.
        f.backend->on("POST", FakeBackend::api(u"/order_delay.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, order}}));
        auto *tab = open<PreparationTab>(ShellPage::Preparation);
        QVERIFY(tab);
        const auto control = [&tab] { return tab->findChild<PrepDelayControl *>(u"prepDelayControl"_s); };
        QTRY_VERIFY_WITH_TIMEOUT(control() && control()->isVisible(), 5000);
        // Reads the delay the state holds for the first filtered order, not the text of the
        // widget.
        const auto shownDelay = [&tab] { return tab->state()->delayMinutes(tab->state()->filteredOrders().first()); };
        const int first = shownDelay();
        // Steps up below 25 and down from 25: a first value of 20 gives 25, a first value of 30
        // gives 25 too.
        const int step = first >= 25 ? -5 : 5;
        control()->step(step);
        const QString picked = QString::number(first + step);
        QTRY_VERIFY(control() && control()->valueText().contains(picked));
        // Tracked so the check after the switch can see the dark control was deleted.
        QPointer<PrepDelayControl> darkControl = control();

        QVERIFY(switchKeeps());
        // The old control is gone and a new one is shown, yet the state still holds the picked
        // delay.
        QTRY_VERIFY(!darkControl && control() && control()->isVisible());
        QCOMPARE(shownDelay(), first + step);
        QVERIFY2(control()->valueText().contains(picked), qPrintable(control()->valueText()));

        // Keeps the last visible button labelled "Accepter"; hidden ones are skipped.
        PrepActionButton *accept = nullptr;
        for (PrepActionButton *button : tab->findChildren<PrepActionButton *>()) {
            if (button->label() == u"Accepter"_s && button->isVisible())
                accept = button;
        }
        QVERIFY(accept);
        // Clicked at its centre so the press lands inside the button's own area.
        QTest::mouseClick(accept, Qt::LeftButton, {}, accept->rect().center());
        const QString delayPath = FakeBackend::api(u"/order_delay.php"_s);
        QTRY_VERIFY(!f.backend->requestsTo(delayPath).isEmpty());
        // The first request's JSON body must carry the delay picked before the switch, e.g. 25
        // when the card first showed 20.
        QCOMPARE(f.backend->requestsTo(delayPath).first().json().toObject().value(u"delay_minutes"_s).toInt(),
                 first + step);
    }

    // A CSV export asked on "Comptabilité" before the switch still comes to
    // be saved; the page shows the light theme's text.
    void comptaExportCarriesOn()
    {
        // An absolute link on the fake backend, as the page would get it from the server.
        const QString link = f.backend->baseUrl() + u"/comptabilite_export.php"_s;
        f.backend->on("GET", FakeBackend::api(u"/comptabilite.php"_s),
                      FakeReply::json(QJsonObject{
                          {u"ok"_s, true},
                          {u"actions"_s, QJsonArray{QJsonObject{{u"label"_s, u"CSV"_s}, {u"download_url"_s, link}}}}}));
        // The 300 ms delay keeps the export running while the theme switches.
        f.backend->on("GET", FakeBackend::api(u"/comptabilite_export.php"_s),
                      FakeReply::text("date;total\n", 200, "text/csv").withDelay(300));
        QTemporaryDir dir;
        KeepsViewsSavePicker picker;
        picker.path = dir.filePath(u"compta.csv"_s);
        // Every save in this case is answered by this picker.
        qvtSetSaveFilePicker(&picker);
        // Gathers the notices shown during the case for the check at the end.
        auto notices = qvtCollectNotices();
        // Declared after the picker, so it runs before the picker is destroyed and also when a
        // QVERIFY returns early; it unhooks the picker and the notice presenter.
        const auto restore = qScopeGuard([] {
            qvtSetSaveFilePicker(nullptr);
            qvtSetNoticePresenter({});
        });
        auto *tab = open<ComptabiliteTab>(ShellPage::Comptabilite);
        QVERIFY(tab);
        const auto download = [&tab] { return tab->findChild<TapWidget *>(u"comptaDownload"_s); };
        QTRY_VERIFY_WITH_TIMEOUT(download() && download()->isVisible(), 5000);
        // Starts the export; the flag below confirms it is under way before the switch.
        download()->tap();
        QTRY_VERIFY(tab->state()->exporting);
        // Tracked so the check after the switch can see this label was deleted and built again.
        QPointer<QWidget> darkRange = tab->findChild<QLabel *>(u"comptaRange"_s);

        QVERIFY(switchKeeps());
        // The dark range label has been deleted, so the page rebuilt its view.
        QTRY_VERIFY(!darkRange);
        auto *range = tab->findChild<QLabel *>(u"comptaRange"_s);
        QVERIFY(range && range->isVisible());
        // The style sheet names the light theme's muted text colour in #AARRGGBB form.
        QVERIFY2(range->styleSheet().contains(qvtTheme().textMuted.name(QColor::HexArgb)), qPrintable(range->styleSheet()));
        // The delayed reply still lands after the switch; 5 s leaves room for its 300 ms.
        QTRY_VERIFY_WITH_TIMEOUT(!tab->state()->exporting, 5000);
        // Exactly one notice, the one reporting the saved file.
        QCOMPARE(*notices, QStringList{u"Fichier CSV enregistré."_s});
        QFile saved(picker.path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The saved file holds the reply body byte for byte.
        QCOMPARE(saved.readAll(), QByteArray("date;total\n"));
    }

    // The map's panel folded stays folded, with the map or with its error;
    // the header and the retry button take the light tones.
    void deliveryMapPanelStays_data()
    {
        // Run once with the map shown and once with the live endpoint failing.
        QTest::addColumn<bool>("failing");
        QTest::newRow("map shown") << false;
        QTest::newRow("map failed") << true;
    }
    void deliveryMapPanelStays()
    {
        QFETCH(bool, failing);
        DeliveryMapBackend map(*f.backend);
        // A single order, labelled C4, at the given coordinates.
        map.orders = {DeliveryMapBackend::order(4, u"C4"_s, 48.85, 2.35)};
        if (failing)
            map.scripted.insert(DeliveryMapBackend::liveEndpoint, FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Carte indisponible.'}"), 500));
        FakeMapService service;
        // A local map service on a free port, so tiles never come from the network.
        QVERIFY(service.server.listen());
        QTemporaryDir tiles;
        // Tiles are cached in a throwaway directory.
        TileMapView::setDiskCacheFolder(tiles.path());
        // Points the map at the local service; unset again by the guard below.
        qputenv("QVT_MAP_HOST", service.server.origin().toUtf8());
        qputenv("QVT_MAP_TOKEN", "pk.test");
        // Runs before service and tiles are destroyed, and drops the shell first so the map view
        // is gone before the server and cache folder it uses.
        const auto restore = qScopeGuard([this] {
            shell.reset();
            qunsetenv("QVT_MAP_HOST");
            qunsetenv("QVT_MAP_TOKEN");
            TileMapView::setDiskCacheFolder({});
        });
        auto *tab = open<DeliveryMapTab>(ShellPage::DeliveryMap);
        QVERIFY(tab);
        QTRY_VERIFY_WITH_TIMEOUT(!tab->state()->loading, 5000);
        // An error exactly in the failing row.
        QCOMPARE(!tab->state()->error.isEmpty(), failing);
        // Folds the panel; the next check shows it started unfolded.
        tab->state()->togglePanel();
        QVERIFY(tab->state()->panelCollapsed);
        // May be null in the failing row, which the check below allows.
        QPointer<QWidget> mapView = tab->mapView();
        QVERIFY(mapView || failing);

        QVERIFY(switchKeeps());
        QVERIFY(tab->state()->panelCollapsed);
        auto *panel = tab->findChild<QWidget *>(u"deliveryMapPanel"_s);
        // The panel is either not built or hidden.
        QVERIFY(!panel || !panel->isVisible());
        auto *title = tab->findChild<PageTitle *>();
        QVERIFY(title);
        // The header title takes the light theme's text colour.
        QCOMPARE(title->props().style.color, qvtTheme().text);
        auto *retry = tab->findChild<SolidSiteBtn *>(u"deliveryMapRetry"_s);
        QVERIFY(retry);
        // The retry button is built in both rows; only its visibility differs.
        QCOMPARE(retry->props().background, qvtTheme().primary);
        QCOMPARE(retry->props().textColor, qvtTheme().onPrimary);
        QCOMPARE(retry->isVisible(), failing);
        // The same map widget, or null in both cases, as before the switch.
        QCOMPARE(tab->mapView(), mapView.data()); // the map stays where it was moved
    }

    // "Articles": the rayon opened stays open, its cards in the light theme.
    void openedRayonStays()
    {
        // Serves one rayon, id 1, with three articles, as the checks below expect.
        qvtServeOneLargeRayon(*f.backend, 3);
        auto *tab = open<InventoryArticlesSiteTab>(ShellPage::Articles);
        QVERIFY(tab);
        QTRY_VERIFY_WITH_TIMEOUT(!tab->state()->loading && tab->state()->rayons.size() == 1, 5000);
        // Opens the only rayon.
        tab->state()->openRayon(tab->state()->rayons.first());
        QTRY_VERIFY_WITH_TIMEOUT(!tab->state()->articlesLoading && tab->state()->articles.size() == 3, 5000);
        // Article reads so far; an equal count after the switch shows the articles were not
        // fetched again.
        const int reads = f.backend->countTo(FakeBackend::api(u"/inventory_articles.php"_s));

        QVERIFY(switchKeeps());
        QVERIFY(tab->state()->inRayon());
        QCOMPARE(tab->state()->selectedRayonId, qint64(1));
        QTRY_VERIFY(tab->grid() && tab->grid()->isVisible());
        // The grid's data is no longer marked dark.
        QVERIFY(!tab->grid()->data().dark);
        QCOMPARE(tab->grid()->data().articles.size(), 3);
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/inventory_articles.php"_s)), reads);
    }

    // "Options": the second group chosen stays chosen with its options.
    void chosenOptionGroupStays()
    {
        // Two groups, 5 and 6; the page starts on group 5.
        f.backend->onAjax("GET", u"ajax_option_groups_values.php"_s,
                          FakeReply::json(qvtQuotedJson("{'groups':[{'id':5,'nom':'Sauces'},{'id':6,'nom':'Cuissons'}]}")));
        // Each group answers with one row whose option and group ids equal group_id, e.g.
        // group_id=6 gives "Option 6".
        f.backend->onAjax("GET", u"ajax_options_list.php"_s, [](const FakeRequest &req) {
            const QString group = req.queryValue(u"group_id"_s);
            return FakeReply::json(QJsonObject{
                {u"html"_s, u"<tr data-option-id=\"%1\" data-group-id=\"%1\"><td>Option %1</td><td>1,00 €</td>"
                            "<td></td><td>disponible</td></tr>"_s.arg(group)}});
        });
        auto *tab = open<InventoryOptionsTab>(ShellPage::Options);
        QVERIFY(tab);
        QTRY_VERIFY_WITH_TIMEOUT(!tab->state()->loading && tab->state()->selectedGroupId == 5, 5000);
        // Blocks until the switch to group 6 has finished.
        QCoro::waitFor(tab->state()->switchGroup(6));
        QTRY_VERIFY(!tab->state()->loading && tab->state()->options.size() == 1);
        // Reads of the group list so far; an equal count afterwards shows the groups were not
        // fetched again.
        const qsizetype reads = qvtAjaxRequests(*f.backend, u"ajax_option_groups_values.php"_s).size();

        QVERIFY(switchKeeps());
        QCOMPARE(tab->state()->selectedGroupId, qint64(6));
        QCOMPARE(tab->state()->options.size(), 1);
        QCOMPARE(qvtAjaxRequests(*f.backend, u"ajax_option_groups_values.php"_s).size(), reads);
    }

    // "Rayons": the second page shown stays shown.
    void rayonsPageStays()
    {
        // The page number is taken as at least 1; page n answers one rayon with id 10 + n, out of
        // 2 pages.
        f.backend->onAjax("GET", u"ajax_rayons_list.php"_s, [](const FakeRequest &req) {
            const int page = std::max(1, req.queryValue(u"page"_s).toInt());
            return FakeReply::json(QJsonObject{
                {u"success"_s, true}, {u"current_page"_s, page}, {u"total_pages"_s, 2},
                {u"rayons"_s, QJsonArray{QJsonObject{{u"id"_s, 10 + page}, {u"nom"_s, u"Rayon %1"_s.arg(page)}}}}});
        });
        auto *tab = open<InventoryRayonsTab>(ShellPage::Rayons);
        QVERIFY(tab);
        QTRY_VERIFY_WITH_TIMEOUT(!tab->state()->loading && tab->state()->totalPages == 2, 5000);
        // Blocks until page 2 has loaded.
        QCoro::waitFor(tab->state()->loadPage(2));
        QTRY_VERIFY(!tab->state()->loading && tab->state()->page == 2);
        // Reads of the list so far; the count must not grow across the switch.
        const qsizetype reads = qvtAjaxRequests(*f.backend, u"ajax_rayons_list.php"_s).size();

        QVERIFY(switchKeeps());
        QCOMPARE(tab->state()->page, 2);
        QCOMPARE(tab->state()->rows.size(), 1);
        // 12 is the id served for page 2, 10 + 2.
        QCOMPARE(tab->state()->rows.first().id, qint64(12));
        QCOMPARE(qvtAjaxRequests(*f.backend, u"ajax_rayons_list.php"_s).size(), reads);
    }
};

QTEST_MAIN(TestThemeKeepsViews)
#include "tst_theme_keeps_views.moc"
