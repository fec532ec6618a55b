// The pages with data of their own after an outage: the backend gone, its
// data changed meanwhile, the backend back. The page shown reads its data
// again by itself, without a loading state or an error; a page with a form
// open keeps what is being typed.

#include "backoffice/client_crm_detail_page.h"
#include "backoffice/clients_crm_tab.h"
#include "backoffice/crm_blocks.h"
#include "backoffice/help_center.h"
#include "backoffice/pointages_tab.h"
#include "backoffice/support_ticket_detail_page.h"
#include "backoffice/tickets_tab.h"
#include "catalogue/inventory_articles_state.h"
#include "catalogue/inventory_articles_tab.h"
#include "catalogue/inventory_options_state.h"
#include "catalogue/inventory_options_tab.h"
#include "catalogue/inventory_rayons_state.h"
#include "catalogue/inventory_rayons_tab.h"
#include "haccp/hygiene_log_pages.h"
#include "platform/task_launch.h"
#include "reports/comptabilite_tab.h"
#include "reports/comptabilite_tab_state.h"
#include "reports/perte_record.h"
#include "reports/reports_tab.h"
#include "reports/shell_reports.h"
#include "settings/settings_users_tab.h"
#include "shell/home_shell.h"
#include "shell/page_table.h"
#include "shell/shell_assistance_pages.h"
#include "shell/shell_catalogue_pages.h"
#include "shell/shell_compta_page.h"
#include "shell/shell_crm_pages.h"
#include "shell/shell_haccp_pages.h"
#include "shell/shell_perte_page.h"
#include "shell/shell_pointage_page.h"
#include "shell/shell_reports_page.h"
#include "shell/shell_users_pages.h"
#include "shell_fixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// One page: how it is installed, the routes that serve its data with a
// marker, the marker it holds now (or its error), and its own endpoint.
struct OutageCase
{
    // ShellPage value handed to selectPage; two cases ("Articles" and "Articles en liste") share
    // the same page and differ only in what they read from it.
    int page = 0;
    // Called at the start of a test, before the HomeShell is built, so the page's widgets exist
    // for the shell to show.
    void (*install)() = nullptr;
    // Registers on the given backend the routes whose replies carry the marker. A restarted
    // backend starts with no routes, so each test calls it again after the outage with the new
    // marker.
    std::function<void(FakeBackend &, const QString &marker)> serve;
    // Returns an empty string while the page is not of the expected type or still loading, "erreur
    // : …" when it holds an error, else the marker. QTRY_COMPARE keeps polling through the empty
    // values, so a loading state only delays the check.
    std::function<QString(QWidget *page, HomeShellState &state)> shown;
    // Only used by failedRefreshKeepsWhatIsShown, to register the refusing reply on the same
    // method and path the page reads.
    QByteArray method = "GET";
    // For ajax routes this is the file name, matched against the request's "f" query value;
    // otherwise a full api path, matched as a suffix of the request path.
    QString path; // empty: the data come from the shell's own lists
    // Chooses onAjax instead of on when the refusal is registered, and widens the request match in
    // failedRefreshKeepsWhatIsShown.
    bool ajax = false;
    // A view of the page to open once it is shown (true once it is open).
    std::function<bool(QWidget *page)> open;
};

// dynamic_cast yields nullptr when the current page is some other widget, e.g. before selectPage
// has switched. Every shown lambda turns that into an empty string.
template<typename Tab>
Tab *outagePage(QWidget *page)
{
    return dynamic_cast<Tab *>(page);
}

// The prefix means an error can never equal an expected marker. A comparison that fails on an
// error prints the error text instead of a bare value.
QString outageError(const QString &error)
{
    return u"erreur : "_s + error;
}

// The support tickets' endpoint: the list holds one ticket with the marker
// as subject; the ticket itself holds one message, the marker.
void serveSupportTickets(FakeBackend &b, const QString &m)
{
    // One route serves both the list and a single ticket. The two are told apart by the "ticket"
    // query parameter.
    b.on("GET", FakeBackend::api(u"/support_tickets.php"_s), [m](const FakeRequest &r) {
        const QJsonObject ticket{{u"code"_s, u"TCK-1"_s}, {u"subject"_s, m}};
        // No ticket parameter: the list reply, one ticket coded TCK-1 whose subject is the marker.
        if (r.queryValue(u"ticket"_s).isEmpty())
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"tickets"_s, QJsonArray{ticket}}});
        // With a ticket parameter: the same ticket plus one message whose text is the marker,
        // which openTicketConversation reads as the first message.
        return FakeReply::json(QJsonObject{{u"ok"_s, true},
                                           {u"ticket"_s, ticket},
                                           {u"messages"_s, QJsonArray{QJsonObject{{u"message"_s, m}}}}});
    });
}

// Keyed by the same strings as the data rows' names, which the tests look up with operator[]. A
// name here and its row name must match exactly.
const QHash<QString, OutageCase> &outageCases()
{
    // Function-local static: built on the first call and shared by all tests, so the lambdas must
    // hold no per-test state.
    static const QHash<QString, OutageCase> cases{
        {u"Comptabilité"_s,
         {ShellPage::Comptabilite, qvtInstallComptaPage,
          [](FakeBackend &b, const QString &m) {
              // The marker is the paid-sum display string of the summary, read back unchanged from
              // the tab's record.
              b.on("GET", FakeBackend::api(u"/comptabilite.php"_s),
                   FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"summary"_s, QJsonObject{{u"sum_paid_display"_s, m}}}}));
          },
          [](QWidget *page, HomeShellState &) -> QString {
              auto *tab = outagePage<ComptabiliteTab>(page);
              // A loading state reads as "nothing yet", so a page caught mid-reload does not fail
              // the comparison.
              if (!tab || tab->state()->loading)
                  return {};
              if (!tab->state()->error.isEmpty())
                  return outageError(tab->state()->error);
              return tab->state()->record.summary.sum_paid_display;
          },
          "GET", FakeBackend::api(u"/comptabilite.php"_s)}},
        {u"Pointage"_s,
         {ShellPage::Pointage, qvtInstallPointagePage,
          [](FakeBackend &b, const QString &m) {
              // The dashboard reply lists a single user with id 4; the shown lambda looks that id
              // up in the tab's states.
              b.on("GET", FakeBackend::api(u"/dashboard.php"_s),
                   FakeReply::json(QJsonObject{
                       {u"ok"_s, true},
                       {u"pointage_users"_s, QJsonArray{QJsonObject{{u"id"_s, 4}, {u"name"_s, u"Ana"_s}}}}}));
              // The page's own endpoint is a POST, and the marker is the running state's start
              // time, e.g. "08:00" before and "09:30" after.
              b.on("POST", FakeBackend::api(u"/pointage_page.php"_s),
                   FakeReply::json(QJsonObject{
                       {u"ok"_s, true}, {u"state"_s, QJsonObject{{u"running"_s, true}, {u"start_hm"_s, m}}}}));
          },
          [](QWidget *page, HomeShellState &) -> QString {
              auto *tab = outagePage<PointagesTab>(page);
              if (!tab || tab->state()->loading)
                  return {};
              if (!tab->state()->error.isEmpty())
                  return outageError(tab->state()->error);
              // value(4) gives a default entry with an empty start when user 4 has no state yet,
              // which keeps the wait going.
              return tab->state()->states.value(4).start;
          },
          "POST", FakeBackend::api(u"/pointage_page.php"_s)}},
        {u"Gestion des huiles"_s,
         {ShellPage::GestionHuiles, qvtInstallHaccpPages,
          [](FakeBackend &b, const QString &m) {
              // Served as an ajax call by file name, hence the true ajax flag in this case.
              b.onAjax("GET", u"ajax_hygiene_huiles_list.php"_s,
                       FakeReply::json(QJsonObject{{u"ok"_s, true},
                                                   {u"items"_s, QJsonArray{QJsonObject{{u"checkpoint"_s, m}}}}}));
          },
          [](QWidget *page, HomeShellState &) -> QString {
              auto *tab = outagePage<HygieneOilsTab>(page);
              // Loading is a method on this state, and the error text comes from the tab itself
              // rather than from its state.
              if (!tab || tab->state()->loading())
                  return {};
              if (!tab->errorText().isEmpty())
                  return outageError(tab->errorText());
              const auto &items = tab->state()->result().items;
              // An empty list reads as an empty string, the same as not loaded.
              return items.isEmpty() ? QString() : items.first().checkpoint;
          },
          "GET", u"ajax_hygiene_huiles_list.php"_s, true}},
        {u"Clients"_s,
         {ShellPage::Clients, qvtInstallCrmPages,
          [](FakeBackend &b, const QString &m) {
              // Customer id 7 matches the id of the customer_detail replies in openFormIsKept,
              // which opens this first customer.
              b.on("GET", FakeBackend::api(u"/customers.php"_s),
                   FakeReply::json(QJsonObject{
                       {u"ok"_s, true},
                       {u"customers"_s, QJsonArray{QJsonObject{{u"id"_s, 7}, {u"first_name"_s, m}, {u"orders"_s, 2}}}}}));
          },
          [](QWidget *page, HomeShellState &) -> QString {
              auto *tab = outagePage<ClientsCrmTab>(page);
              if (!tab || tab->state()->loading)
                  return {};
              if (!tab->state()->error.isEmpty())
                  return outageError(tab->state()->error);
              const auto &customers = tab->state()->result.customers;
              return customers.isEmpty() ? QString() : customers.first().firstName;
          },
          "GET", FakeBackend::api(u"/customers.php"_s)}},
        {u"Utilisateurs"_s,
         {ShellPage::Users, qvtInstallUsersPages,
          [](FakeBackend &b, const QString &m) {
              // The reply flags the user as admin along with the users list; the marker is the
              // first user's "prenom".
              b.on("GET", FakeBackend::api(u"/settings.php"_s),
                   FakeReply::json(QJsonObject{{u"ok"_s, true},
                                               {u"is_admin"_s, true},
                                               {u"users"_s, QJsonArray{QJsonObject{{u"id"_s, 5}, {u"prenom"_s, m}}}}}));
          },
          [](QWidget *page, HomeShellState &) -> QString {
              auto *tab = outagePage<SettingsUsersTab>(page);
              if (!tab || tab->state()->loading)
                  return {};
              if (!tab->state()->error.isEmpty())
                  return outageError(tab->state()->error);
              const auto &users = tab->state()->users;
              // Users are kept as JSON objects, so the first name is read by its key.
              return users.isEmpty() ? QString() : users.first().value("prenom"_L1).toString();
          },
          "GET", FakeBackend::api(u"/settings.php"_s)}},
        {u"Articles"_s,
         {ShellPage::Articles, qvtInstallCataloguePages,
          [](FakeBackend &b, const QString &m) {
              // This reply carries no "ok" field; the marker is the name of the first rayon.
              b.on("GET", FakeBackend::api(u"/inventory_articles.php"_s),
                   FakeReply::json(QJsonObject{
                       {u"rayons"_s, QJsonArray{QJsonObject{{u"id"_s, 1}, {u"nom"_s, m}, {u"articles_count"_s, 1}}}}}));
          },
          [](QWidget *page, HomeShellState &) -> QString {
              auto *tab = outagePage<InventoryArticlesSiteTab>(page);
              if (!tab || tab->state()->loading)
                  return {};
              if (!tab->state()->error.isEmpty())
                  return outageError(tab->state()->error);
              const auto &rayons = tab->state()->rayons;
              return rayons.isEmpty() ? QString() : rayons.first().nom;
          },
          "GET", FakeBackend::api(u"/inventory_articles.php"_s)}},
        {u"Articles en liste"_s,
         {ShellPage::Articles, qvtInstallCataloguePages,
          [](FakeBackend &b, const QString &m) {
              // The rayon name is fixed here, so the marker can only appear through the list
              // view's HTML row.
              b.on("GET", FakeBackend::api(u"/inventory_articles.php"_s),
                   FakeReply::json(QJsonObject{
                       {u"rayons"_s, QJsonArray{QJsonObject{{u"id"_s, 1}, {u"nom"_s, u"Plats"_s}, {u"articles_count"_s, 1}}}}}));
              b.onAjax("GET", u"ajax_articles_list.php"_s,
                       FakeReply::json(QJsonObject{
                           {u"html"_s, u"<tr class=\"article-draggable-row\" data-article-id=\"3\" data-rayon-id=\"1\">"
                                       u"<td><span class=\"second fs-13\">%1</span></td></tr>"_s.arg(m)}}));
          },
          [](QWidget *page, HomeShellState &) -> QString {
              auto *tab = outagePage<InventoryArticlesSiteTab>(page);
              // Empty until the list view is open and its rows are loaded, so showPage waits past
              // the rayons view.
              if (!tab || !tab->state()->listView || tab->state()->listLoading)
                  return {};
              if (!tab->state()->listError.isEmpty())
                  return outageError(tab->state()->listError);
              const auto &rows = tab->state()->listRows;
              return rows.isEmpty() ? QString() : rows.first().nom;
          },
          "GET", u"ajax_articles_list.php"_s, true,
          [](QWidget *page) {
              // Polled by QTRY_VERIFY in showPage. It launches openListView only once the page has
              // finished loading and the list is not open yet, and reports true once listView is
              // set.
              auto *tab = outagePage<InventoryArticlesSiteTab>(page);
              if (tab && !tab->state()->loading && !tab->state()->listView)
                  qvtLaunch(tab->state()->openListView(), "test: list view");
              return tab && tab->state()->listView;
          }}},
        {u"Rayons"_s,
         {ShellPage::Rayons, qvtInstallCataloguePages,
          [](FakeBackend &b, const QString &m) {
              // Rayons are read through an ajax route; the marker is the first row's name.
              b.onAjax("GET", u"ajax_rayons_list.php"_s,
                       FakeReply::json(QJsonObject{{u"rayons"_s, QJsonArray{QJsonObject{{u"id"_s, 1}, {u"nom"_s, m}}}}}));
          },
          [](QWidget *page, HomeShellState &) -> QString {
              auto *tab = outagePage<InventoryRayonsTab>(page);
              if (!tab || tab->state()->loading)
                  return {};
              if (!tab->state()->error.isEmpty())
                  return outageError(tab->state()->error);
              const auto &rows = tab->state()->rows;
              return rows.isEmpty() ? QString() : rows.first().nom;
          },
          "GET", u"ajax_rayons_list.php"_s, true}},
        {u"Options"_s,
         {ShellPage::Options, qvtInstallCataloguePages,
          [](FakeBackend &b, const QString &m) {
              // The marker is the first option group's name, read from this endpoint, which is the
              // one the refusal targets.
              b.onAjax("GET", u"ajax_option_groups_values.php"_s,
                       FakeReply::json(QJsonObject{{u"groups"_s, QJsonArray{QJsonObject{{u"id"_s, 5}, {u"nom"_s, m}}}}}));
              // The options list also gets a reply, an empty HTML fragment, so it has something to
              // answer with.
              b.onAjax("GET", u"ajax_options_list.php"_s, FakeReply::json(QJsonObject{{u"html"_s, u""_s}}));
          },
          [](QWidget *page, HomeShellState &) -> QString {
              auto *tab = outagePage<InventoryOptionsTab>(page);
              if (!tab || tab->state()->loading)
                  return {};
              if (!tab->state()->error.isEmpty())
                  return outageError(tab->state()->error);
              const auto &groups = tab->state()->groups;
              return groups.isEmpty() ? QString() : groups.first().nom;
          },
          "GET", u"ajax_option_groups_values.php"_s, true}},
        {u"Pertes"_s,
         {ShellPage::Perte, qvtInstallPertePage,
          [](FakeBackend &b, const QString &m) {
              // The marker is the label of the first card, keyed "total".
              b.on("GET", FakeBackend::api(u"/perte.php"_s),
                   FakeReply::json(QJsonObject{
                       {u"ok"_s, true},
                       {u"cards"_s, QJsonArray{QJsonObject{{u"key"_s, u"total"_s}, {u"label"_s, m}}}}}));
          },
          [](QWidget *, HomeShellState &state) -> QString {
              // Pertes keeps its data in the shell's reports, not in the widget, so the page
              // argument is unused.
              const ShellReports &reports = state.reports();
              // The error is checked before the cards, so an error shows even when older cards are
              // still held.
              if (!reports.perteError.isEmpty())
                  return outageError(reports.perteError);
              // perte is optional; with no cards the lambda reads as not loaded.
              if (!reports.perte || reports.perte->cards.isEmpty())
                  return {};
              return reports.perte->cards.first().label;
          },
          "GET", FakeBackend::api(u"/perte.php"_s)}},
        {u"Rapports"_s,
         {ShellPage::Reports, qvtInstallReportsPage,
          [](FakeBackend &, const QString &) {
              // The figures come from the shell's orders (the fixture's).
          },
          [](QWidget *page, HomeShellState &) -> QString {
              // The marker is the comma-joined ids of the current orders, e.g. "1,2" for the
              // fixture's two orders and "1,2,5" once the outage adds order 5. There is no path,
              // so this case has no row in failedRefreshKeepsWhatIsShown.
              auto *tab = outagePage<ReportsTab>(page);
              if (!tab || tab->state()->loading())
                  return {};
              if (!tab->state()->error().isEmpty())
                  return outageError(tab->state()->error());
              // Ids are joined in the order currentOrders holds them.
              QStringList ids;
              for (const Order &o : tab->state()->data().currentOrders)
                  ids << QString::number(o.id);
              return ids.join(u',');
          }}},
        {u"Rapports, rayons"_s,
         {ShellPage::Reports, qvtInstallReportsPage,
          [](FakeBackend &b, const QString &m) {
              // A reports payload with one column, one rayon named by the marker and an empty
              // activity grid.
              b.on("GET", FakeBackend::api(u"/reports.php"_s),
                   FakeReply::json(QJsonObject{
                       {u"ok"_s, true},
                       {u"payload"_s,
                        QJsonObject{{u"columns"_s, QJsonArray{u"Caisse"_s}},
                                    {u"rayons"_s, QJsonArray{QJsonObject{{u"name"_s, m}}}},
                                    {u"activity"_s,
                                     QJsonObject{{u"days"_s, QJsonArray{}},
                                                 {u"slots"_s, QJsonArray{}},
                                                 {u"counts"_s, QJsonArray{}}}}}}}));
          },
          [](QWidget *page, HomeShellState &) -> QString {
              auto *tab = outagePage<ReportsTab>(page);
              // Breakdowns are read apart from the figures, with their own pending flag.
              if (!tab || tab->state()->breakdownsPending())
                  return {};
              const auto &b = tab->state()->breakdowns();
              // No breakdowns at all reads as "indisponibles", which matches no marker and fails a
              // comparison plainly.
              if (!b)
                  return u"indisponibles"_s;
              return b->rayons.isEmpty() ? QString() : b->rayons.first().value("name"_L1).toString();
          },
          "GET", FakeBackend::api(u"/reports.php"_s)}},
        {u"Tickets"_s,
         {ShellPage::Tickets, qvtInstallAssistancePages, serveSupportTickets,
          [](QWidget *page, HomeShellState &) -> QString {
              // qobject_cast here, unlike the dynamic_cast of the other cases, which requires
              // TicketsTab to be a QObject type with its own meta-object.
              auto *tab = qobject_cast<TicketsTab *>(page);
              if (!tab || tab->state()->loading)
                  return {};
              if (!tab->state()->error.isEmpty())
                  return outageError(tab->state()->error);
              const auto &tickets = tab->state()->tickets;
              return tickets.isEmpty() ? QString() : tickets.first().subject;
          },
          "GET", FakeBackend::api(u"/support_tickets.php"_s)}},
        {u"Centre d'aide"_s,
         {ShellPage::HelpCenter, qvtInstallAssistancePages,
          [](FakeBackend &b, const QString &m) {
              b.on("GET", FakeBackend::api(u"/help_center.php"_s),
                   FakeReply::json(QJsonObject{
                       {u"ok"_s, true},
                       {u"topics"_s, QJsonArray{QJsonObject{
                                         {u"title"_s, m},
                                         {u"items"_s, QJsonArray{QJsonObject{{u"question"_s, u"Comment ?"_s}}}}}}}}));
          },
          [](QWidget *page, HomeShellState &) -> QString {
              // The help center only keeps a failed flag, with no message, so its error reads as a
              // fixed "échec".
              auto *tab = qobject_cast<HelpCenterTab *>(page);
              if (!tab || tab->state()->loading)
                  return {};
              if (tab->state()->failed)
                  return outageError(u"échec"_s);
              const auto &topics = tab->state()->topics;
              return topics.isEmpty() ? QString() : topics.first().title;
          },
          "GET", FakeBackend::api(u"/help_center.php"_s)}},
    };
    // A reference to the static, so lookups copy nothing until the caller indexes it.
    return cases;
}

// The current page's refresh after the outage, counted when it ends.
QCoro::Task<> outageCountedRefresh(std::function<QCoro::Task<>()> refresh, std::shared_ptr<int> ended)
{
    // With no refresh installed for the page the counter still moves, so a wait on it cannot hang
    // for that reason alone.
    if (refresh)
        co_await refresh();
    // Incremented after the awaited refresh returns, so the count is of refreshes that have ended,
    // not started.
    ++*ended;
}

} // namespace

// Each test builds its own HomeShell against the fixture's fake backend; init and cleanup set the
// fixture up and tear it down around every test function and data row.
class TestPageRefreshAfterOutage : public QObject
{
    Q_OBJECT
    ShellFixture f;

    // Counts the ends of the shell's refresh of the current page.
    static std::shared_ptr<int> countPageRefreshes(HomeShellState &state)
    {
        // Shared so the counter lives as long as the wrapper stored in the state, even after the
        // test drops its own pointer.
        auto ended = std::make_shared<int>(0);
        // The previous callback is captured so the shell's own refresh still runs inside the
        // wrapper.
        std::function<QCoro::Task<>()> refresh = state.currentPageSilentRefresh;
        // Calling this again wraps the earlier wrapper, so older counters keep counting too. The
        // tests reassign their pointer so each wait starts from 0.
        state.currentPageSilentRefresh = [refresh, ended] { return outageCountedRefresh(refresh, ended); };
        // Installed after the page is shown, so the initial loads are not counted.
        return ended;
    }

    // The dashboard's service start as the orders' replies give it (the
    // default): the shell's period stays the same through each refresh, so
    // no page reloads for a new period.
    void steadyPeriod()
    {
        // Registered in init and again after each restart, since a new backend starts with no
        // routes.
        f.backend->on("GET", FakeBackend::api(u"/dashboard.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"service_time"_s, u"04:00:00"_s}}));
    }

    // The signed-in shell on the case's page, showing `data`.
    static void showPage(HomeShell &shell, const OutageCase &c, const QString &data)
    {
        // A fixed size so every run lays out the same.
        shell.resize(1440, 900);
        shell.show();
        HomeShellState *state = shell.state();
        // A short retry delay, so the shell notices the restarted backend well within the 5-second
        // waits.
        state->realtimeRetryDelay = 20ms;
        // Waits for the lock state and the fixture's two orders before any page is chosen.
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded && state->orders.size() == 2, 5000);
        state->selectPage(c.page);
        // Only the list-view case has an open step; the others go straight to the data comparison.
        if (c.open)
            QTRY_VERIFY_WITH_TIMEOUT(c.open(shell.currentPage()), 5000);
        // This macro returns from showPage on failure, which is why the callers check
        // QTest::currentTestFailed afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(c.shown(shell.currentPage(), *state), data, 5000);
    }

    // The backend gone until the banner says so, then back on its port.
    void outage(HomeShell &shell, const std::function<void()> &whileDown)
    {
        // The port is kept so the new backend listens where the shell's config already points.
        const quint16 port = f.backend->port();
        // Destroying the backend makes every request fail from here on.
        f.backend.reset();
        // Waiting for the banner makes sure the shell has seen the outage before any data change;
        // otherwise the return could pass unnoticed and trigger no refresh.
        QTRY_VERIFY_WITH_TIMEOUT(shellBackendBannerShown(shell), 5000);
        // Changes made here happen while the shell cannot see them, e.g. a new order appended to
        // the fixture.
        whileDown();
        // A QVERIFY failure returns only from outage, and the caller's later waits then fail on
        // timeout.
        QVERIFY(f.startBackend(port));
        // The page's own routes are not here; each caller serves them after outage returns, with
        // the new marker.
        steadyPeriod();
    }

private Q_SLOTS:
    // Runs before each test function and each data row, so every case starts with a fresh backend.
    void init()
    {
        f.setUp();
        steadyPeriod();
    }
    // Runs after each test function and each data row.
    void cleanup() { f.tearDown(); }

    // Each row gives the case name and the markers served before and after the outage; the two
    // must differ for the test to show a real reread.
    void pageReadsItsDataAgain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("Comptabilité") << u"Comptabilité"_s << u"12.00€"_s << u"98.50€"_s;
        QTest::newRow("Pointage") << u"Pointage"_s << u"08:00"_s << u"09:30"_s;
        QTest::newRow("Gestion des huiles") << u"Gestion des huiles"_s << u"Friteuse 1"_s << u"Friteuse 2"_s;
        QTest::newRow("Clients") << u"Clients"_s << u"Ana"_s << u"Léa"_s;
        QTest::newRow("Utilisateurs") << u"Utilisateurs"_s << u"Alice"_s << u"Bruno"_s;
        QTest::newRow("Articles") << u"Articles"_s << u"Plats"_s << u"Desserts"_s;
        QTest::newRow("Rayons") << u"Rayons"_s << u"Plats"_s << u"Desserts"_s;
        QTest::newRow("Options") << u"Options"_s << u"Sauces"_s << u"Cuissons"_s;
        QTest::newRow("Pertes") << u"Pertes"_s << u"Avant"_s << u"Après"_s;
        // Orders 1 and 2 come from the fixture; order 5 is the one the test appends during the
        // outage.
        QTest::newRow("Rapports") << u"Rapports"_s << u"1,2"_s << u"1,2,5"_s;
        QTest::newRow("Articles en liste") << u"Articles en liste"_s << u"Tarte"_s << u"Flan"_s;
        QTest::newRow("Rapports, rayons") << u"Rapports, rayons"_s << u"Plats"_s << u"Desserts"_s;
        QTest::newRow("Tickets") << u"Tickets"_s << u"Imprimante"_s << u"Facture"_s;
        QTest::newRow("Centre d'aide") << u"Centre d'aide"_s << u"Caisse"_s << u"Stocks"_s;
    }

    void pageReadsItsDataAgain()
    {
        QFETCH(QString, name);
        QFETCH(QString, before);
        QFETCH(QString, after);
        // A const QHash returns a copy from operator[], and binding it to a const reference keeps
        // it alive for the whole test.
        const OutageCase &c = outageCases()[name];
        // Installed before the HomeShell below is constructed.
        c.install();
        c.serve(*f.backend, before);

        HomeShell shell(f.shellConfig());
        showPage(shell, c, before);
        // showPage's macros only return from showPage, so this stops the test on a failure there.
        if (QTest::currentTestFailed())
            return;
        HomeShellState *state = shell.state();
        // QPointer becomes null if the page widget is deleted; the checks below need the very same
        // widget, not a rebuilt one.
        QPointer<QWidget> page = shell.currentPage();
        // Counting starts only now, so only refreshes after the outage are counted.
        const std::shared_ptr<int> refreshed = countPageRefreshes(*state);

        // A new order (the selected one stays: a vanished one would take the
        // shell to the orders page).
        outage(shell, [&] { f.orders.append(shellSampleOrder(5)); });
        // Served after the restart; until then the new backend has no route for the page.
        c.serve(*f.backend, after);

        // The banner clears once the shell reaches the backend again.
        QTRY_VERIFY_WITH_TIMEOUT(!shellBackendBannerShown(shell), 5000);
        // At least one ended refresh, so the comparison below follows the page's reread.
        QTRY_VERIFY_WITH_TIMEOUT(*refreshed >= 1, 5000);
        // The same page, now with the new data and no error.
        QVERIFY(page);
        QCOMPARE(shell.currentPage(), page.data());
        // Polled, since the page may still be loading the new marker when the refresh counter
        // moves.
        QTRY_COMPARE_WITH_TIMEOUT(c.shown(page, *state), after, 5000);
    }

    // The page's own read fails when the backend is back: what it showed
    // stays, with no error and no loading state.
    void failedRefreshKeepsWhatIsShown_data()
    {
        // There is no Rapports row: that case has no endpoint of its own to refuse.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Comptabilité") << u"Comptabilité"_s << u"12.00€"_s;
        QTest::newRow("Pointage") << u"Pointage"_s << u"08:00"_s;
        QTest::newRow("Gestion des huiles") << u"Gestion des huiles"_s << u"Friteuse 1"_s;
        QTest::newRow("Clients") << u"Clients"_s << u"Ana"_s;
        QTest::newRow("Utilisateurs") << u"Utilisateurs"_s << u"Alice"_s;
        QTest::newRow("Articles") << u"Articles"_s << u"Plats"_s;
        QTest::newRow("Rayons") << u"Rayons"_s << u"Plats"_s;
        QTest::newRow("Options") << u"Options"_s << u"Sauces"_s;
        QTest::newRow("Pertes") << u"Pertes"_s << u"Avant"_s;
        QTest::newRow("Articles en liste") << u"Articles en liste"_s << u"Tarte"_s;
        QTest::newRow("Rapports, rayons") << u"Rapports, rayons"_s << u"Plats"_s;
        QTest::newRow("Tickets") << u"Tickets"_s << u"Imprimante"_s;
        QTest::newRow("Centre d'aide") << u"Centre d'aide"_s << u"Caisse"_s;
    }

    void failedRefreshKeepsWhatIsShown()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        const OutageCase &c = outageCases()[name];
        c.install();
        // Served with the marker the page must still show at the end.
        c.serve(*f.backend, shown);

        HomeShell shell(f.shellConfig());
        showPage(shell, c, shown);
        if (QTest::currentTestFailed())
            return;
        HomeShellState *state = shell.state();
        QPointer<QWidget> page = shell.currentPage();
        const std::shared_ptr<int> refreshed = countPageRefreshes(*state);

        // Nothing changes during this outage.
        outage(shell, [] {});
        // "Nouveau" would show up if the page's endpoint answered; the other routes the case needs
        // keep answering normally.
        c.serve(*f.backend, u"Nouveau"_s);
        // Status 503 with ok false and a message, so a page that took the refusal as an error
        // would show "erreur : …".
        const FakeReply refused = FakeReply::json(
            QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Service indisponible."_s}}, 503);
        if (c.ajax)
            f.backend->onAjax(c.method, c.path, refused);
        else
            f.backend->on(c.method, c.path, refused);

        // Waits for the shell's refresh to end; the refused read happens inside it.
        QTRY_VERIFY_WITH_TIMEOUT(*refreshed >= 1, 5000);
        QVERIFY(page);
        QCOMPARE(shell.currentPage(), page.data());
        // The page asked, and was refused.
        const auto asked = [&] {
            // Requests are those recorded by the new backend, so only reads made after the restart
            // count.
            for (const FakeRequest &r : f.backend->requests()) {
                // Api routes match on the path suffix; ajax routes match on the "f" query value
                // against the file name.
                if (r.path.endsWith(c.path) || (c.ajax && r.queryValue(u"f"_s) == c.path))
                    return true;
            }
            return false;
        };
        // Proves the page did ask, so the unchanged data below is not explained by a read that
        // never happened.
        QVERIFY(asked());
        // A single comparison, not a polled one: once the refresh has ended, the old marker must
        // already be back and never replaced by an error.
        QCOMPARE(c.shown(page, *state), shown);
    }

    // An open ticket's conversation is read again after an outage, but not
    // while a reply is being typed: the reply and the messages stay as they
    // are until the next return of the backend with the reply sent or cleared.
    void openTicketConversation()
    {
        // Uses only the tickets route; the detail page reads the same endpoint with a ticket
        // parameter.
        qvtInstallAssistancePages();
        serveSupportTickets(*f.backend, u"Bonjour"_s);
        HomeShell shell(f.shellConfig());
        shell.resize(1440, 900);
        shell.show();
        HomeShellState *state = shell.state();
        state->realtimeRetryDelay = 20ms;
        // The same readiness condition as showPage.
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded && state->orders.size() == 2, 5000);
        state->selectPage(ShellPage::Tickets);
        const auto tab = [&shell] { return qobject_cast<TicketsTab *>(shell.currentPage()); };
        // The list must hold the one served ticket before it is opened.
        QTRY_VERIFY_WITH_TIMEOUT(tab() && tab()->state()->tickets.size() == 1, 5000);
        // Opening the preview makes the detail page read the conversation through the
        // ticket-parameter branch.
        tab()->state()->openTicketPreview(tab()->state()->tickets.first());
        QTRY_VERIFY_WITH_TIMEOUT(tab()->detailPage() && !tab()->detailPage()->state()->loading, 5000);
        QPointer<SupportTicketDetailPage> detail = tab()->detailPage();
        const auto shown = [&] {
            const auto &messages = detail->state()->messages;
            return messages.isEmpty() ? QString() : messages.first().message;
        };
        QCOMPARE(shown(), u"Bonjour"_s);
        // Text typed into the reply editor before the outage.
        QTest::keyClicks(detail->replyEdit(), u"Merci"_s);
        // Counting starts after the typing, so only the refreshes after the outage count.
        std::shared_ptr<int> refreshed = countPageRefreshes(*state);

        outage(shell, [] {});
        serveSupportTickets(*f.backend, u"Réponse du support"_s);
        QTRY_VERIFY_WITH_TIMEOUT(*refreshed >= 1, 5000);
        // The new backend records requests from zero, so zero means neither the list nor the
        // conversation was read after the restart.
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/support_tickets.php"_s)), 0);
        QVERIFY(detail);
        QCOMPARE(tab()->detailPage(), detail.data());
        // The typed reply is untouched.
        QCOMPARE(detail->replyEdit()->toPlainText(), u"Merci"_s);
        QCOMPARE(shown(), u"Bonjour"_s);

        // The reply given up: the next return reads the conversation.
        detail->replyEdit()->clear();
        // A fresh counter, since the earlier one has already moved past 1.
        refreshed = countPageRefreshes(*state);
        outage(shell, [] {});
        serveSupportTickets(*f.backend, u"Réponse du support"_s);
        QTRY_VERIFY_WITH_TIMEOUT(*refreshed >= 1, 5000);
        QVERIFY(detail);
        QCOMPARE(tab()->detailPage(), detail.data());
        // Polled, as the reread lands after the counter moves; "Réponse du support" is the message
        // served after the second restart.
        QTRY_COMPARE_WITH_TIMEOUT(shown(), u"Réponse du support"_s, 5000);
        // The conversation loaded without an error.
        QVERIFY(detail->state()->error.isEmpty());
    }

    // The Articles page's list view is not read while an article is dragged
    // in it; once the drag is over, the next return of the backend reads it.
    void listViewWaitsForDrag()
    {
        // Reuses the list-view case for its routes and its open step.
        const OutageCase &c = outageCases()[u"Articles en liste"_s];
        c.install();
        c.serve(*f.backend, u"Tarte"_s);
        HomeShell shell(f.shellConfig());
        shell.resize(1440, 900);
        shell.show();
        HomeShellState *state = shell.state();
        state->realtimeRetryDelay = 20ms;
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded && state->orders.size() == 2, 5000);
        state->selectPage(ShellPage::Articles);
        // The same open and wait steps as showPage, done inline here.
        QTRY_VERIFY_WITH_TIMEOUT(c.open(shell.currentPage()), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(c.shown(shell.currentPage(), *state), u"Tarte"_s, 5000);
        QPointer<QWidget> page = shell.currentPage();
        // The state is kept so the drag can be started and finished directly, without mouse
        // events.
        InventoryArticlesSiteTabState *tab = outagePage<InventoryArticlesSiteTab>(page)->state();
        // Article 3 in rayon 1, the ids of the served HTML row; a true result means the drag has
        // started.
        QVERIFY(tab->startListArticleDrag(3, 1));
        std::shared_ptr<int> refreshed = countPageRefreshes(*state);

        outage(shell, [] {});
        c.serve(*f.backend, u"Flan"_s);
        QTRY_VERIFY_WITH_TIMEOUT(*refreshed >= 1, 5000);
        // Counts ajax list reads by their "f" value among the new backend's requests.
        const auto listReads = [&] {
            int n = 0;
            for (const FakeRequest &r : f.backend->requests())
                n += r.queryValue(u"f"_s) == u"ajax_articles_list.php"_s;
            return n;
        };
        // No list read at all while the drag is in progress.
        QCOMPARE(listReads(), 0);
        QCOMPARE(c.shown(page, *state), u"Tarte"_s);

        // The drag ends without a move: nothing saved, and the next return
        // reads the list.
        QCoro::waitFor(tab->finishListArticleDrag());
        // A cleared rayon id means the drag is over.
        QVERIFY(!tab->listDragRayonId);
        refreshed = countPageRefreshes(*state);
        outage(shell, [] {});
        c.serve(*f.backend, u"Flan"_s);
        QTRY_VERIFY_WITH_TIMEOUT(*refreshed >= 1, 5000);
        QVERIFY(page);
        // Polled until the list view shows the marker served after the second restart.
        QTRY_COMPARE_WITH_TIMEOUT(c.shown(page, *state), u"Flan"_s, 5000);
    }

    // A customer open in the customers page is a form: the refresh leaves it
    // as it is, with what is being typed.
    void openFormIsKept()
    {
        qvtInstallCrmPages();
        // The customers list comes from the Clients case, with "Ana" as the first name.
        outageCases()[u"Clients"_s].serve(*f.backend, u"Ana"_s);
        // The detail reply uses customer id 7, the id of the listed customer.
        f.backend->on("GET", FakeBackend::api(u"/customer_detail.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, true},
                                                  {u"customer"_s, QJsonObject{{u"id"_s, 7}, {u"first_name"_s, u"Ana"_s}}}}));
        HomeShell shell(f.shellConfig());
        shell.resize(1440, 900);
        shell.show();
        HomeShellState *state = shell.state();
        state->realtimeRetryDelay = 20ms;
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded && state->orders.size() == 2, 5000);
        state->selectPage(ShellPage::Clients);
        // Waits for the customers page to be current and done loading before opening a customer.
        QTRY_VERIFY_WITH_TIMEOUT(dynamic_cast<ClientsCrmTab *>(shell.currentPage())
                                     && !dynamic_cast<ClientsCrmTab *>(shell.currentPage())->state()->loading,
                                 5000);
        auto *tab = dynamic_cast<ClientsCrmTab *>(shell.currentPage());
        // Opens the first listed customer, which brings up the detail page through the
        // customer_detail route.
        tab->state()->openClient(tab->state()->result.customers.first());
        QTRY_VERIFY_WITH_TIMEOUT(tab->detailPage() && !tab->detailPage()->state()->loading, 5000);
        QPointer<ClientCrmDetailPage> detail = tab->detailPage();
        // A QPointer, so a rebuilt or deleted editor shows up as null.
        QPointer<QLineEdit> edit = detail->fieldWidget(CrmField::FirstName)->editor();
        // selectAll makes the typed text replace "Ana", leaving "Anabel" in the editor.
        edit->selectAll();
        QTest::keyClicks(edit, u"Anabel"_s);
        const std::shared_ptr<int> refreshed = countPageRefreshes(*state);

        outage(shell, [] {});
        outageCases()[u"Clients"_s].serve(*f.backend, u"Léa"_s);
        // "Léa" would replace the typed name if the detail were read again.
        f.backend->on("GET", FakeBackend::api(u"/customer_detail.php"_s),
                      FakeReply::json(QJsonObject{{u"ok"_s, true},
                                                  {u"customer"_s, QJsonObject{{u"id"_s, 7}, {u"first_name"_s, u"Léa"_s}}}}));

        QTRY_VERIFY_WITH_TIMEOUT(*refreshed >= 1, 5000);
        QCOMPARE(tab->detailPage(), detail.data());
        QVERIFY(edit);
        QCOMPARE(edit->text(), u"Anabel"_s);
        // Zero reads of both the list and the detail since the restart: the open form blocks the
        // whole page's refresh.
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/customers.php"_s)), 0);
        QCOMPARE(f.backend->countTo(FakeBackend::api(u"/customer_detail.php"_s)), 0);
    }
};

// QTEST_MAIN builds the application object that the shell's widgets need.
QTEST_MAIN(TestPageRefreshAfterOutage)
#include "tst_page_refresh_after_outage.moc"
