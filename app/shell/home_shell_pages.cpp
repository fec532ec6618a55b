// Pages of the home shell: the permission rule, page selection, the
// permission re-read, the guards of a page's body, the period of a build and
// the pull-to-refresh.

#include "home_shell_state.h"

#include "client/date_time_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/service_day.h"
#include "platform/task_launch.h"
#include "reports/shell_reports.h"
#include "shell/page_table.h"
#include "shell/shell_establishments.h"
#include "shell/shell_lock.h"

#include <QCoro/QCoroTimer>

using namespace Qt::Literals::StringLiterals;

// Once refreshPermissions has stored a re-read session, that session answers every permission
// check; until then the session the shell was built with does.
const QVTMobileSession &HomeShellState::effectivePermissionSession() const
{
    return permissionSession ? *permissionSession : m_config.session;
}

// An explicit canViewEstablishments value from the establishments list wins outright; otherwise
// the ready establishments are counted. For example, three establishments of which two read
// "ready" as true give true, and a single ready one gives false.
bool HomeShellState::hasMultipleReadyEstablishments() const
{
    if (establishments().canViewEstablishments)
        return *establishments().canViewEstablishments;
    int ready = 0;
    for (const QJsonObject &establishment : establishments().establishments) {
        if (qvtBool(establishment.value("ready"_L1)))
            ++ready;
    }
    return ready > 1;
}

// The page table gets three inputs: the build session, the possibly re-read permission session,
// and the multi-establishment answer. The rule itself lives in qvtCanOpenPage.
bool HomeShellState::canOpenPage(int id) const
{
    return qvtCanOpenPage(id, m_config.session, effectivePermissionSession(), hasMultipleReadyEstablishments());
}

int HomeShellState::firstAllowedPage() const
{
    return qvtFirstAllowedPage(m_config.session, effectivePermissionSession(), hasMultipleReadyEstablishments());
}

// Cart actions are judged on the effective permission session alone; the second argument to can is
// true only when that session's role is "1".
bool HomeShellState::canUseCartAction(const QString &key) const
{
    const QVTMobileSession &session = effectivePermissionSession();
    return session.can(key, session.role == "1"_L1);
}

// A refused id is swapped for the first allowed page and a Danger notice is shown, so the shown
// page stays one the permissions allow. For example, asking for a refused page lands on
// firstAllowedPage() with "Accès non autorisé.".
void HomeShellState::selectPage(int id, bool closeMobileMenu)
{
    if (!alive())
        return;
    // Counts as user activity for the idle lock, which restarts its timer unless the screen is
    // locked.
    lock().onUserInteraction();
    const int target = canOpenPage(id) ? id : firstAllowedPage();
    if (target != id)
        showNotice(u"Accès non autorisé."_s, ShellNoticeTone::Danger);

    // Each visit to Tickets bumps ticketsViewVersion, which pageBuildKey folds into the Tickets
    // key, so every visit yields a new key. Leaving Tickets drops the ticket detail title.
    if (target == ShellPage::Tickets)
        ++ticketsViewVersion;
    else
        ticketDetailTitle.clear();
    if (target != ShellPage::Clients)
        clientDetailTitle.clear();
    page = target;
    if (closeMobileMenu)
        mobileMenuOpen = false;
    emitChanged();

    // Polling and the parts' background work are re-evaluated only after the new page is stored
    // and emitted, so both see the page just chosen.
    updateCallBoardPolling();
    updatePartsBackgroundWork();
    switch (target) {
    case ShellPage::Preparation:
        qvtLaunch(refreshPreparationOrders(true), "Préparation");
        break;
    case ShellPage::Delivery:
        qvtLaunch(refreshDeliveryOrders(true), "Livraison");
        break;
    // The flag passed is whether data is already on hand: a loaded loss report here, a loaded
    // dashboard below.
    case ShellPage::Perte:
        qvtLaunch(reports().refreshPerte(reports().perte != nullptr), "Perte");
        break;
    case ShellPage::Pointage:
        qvtLaunch(reports().refreshDashboard(reports().dashboard.has_value()), "Dashboard");
        break;
    default:
        break;
    }
}

// An API error keeps the previous permissions. Any other exception type is not caught here and
// leaves through the task. A re-read whose entreprise differs from the build session is ignored.
QCoro::Task<> HomeShellState::refreshPermissions()
{
    if (!m_client || !alive())
        co_return;
    QPointer self(this);
    std::optional<QVTMobileSession> fresh;
    try {
        fresh = co_await m_client->refreshSession();
    } catch (const QVTApiException &) {
        co_return; // the previous permissions stay
    }
    if (!self || !alive() || !fresh)
        co_return;
    if (fresh->entreprise != m_config.session.entreprise)
        co_return; // another establishment's session: not ours
    permissionSession = std::move(fresh);
    emitChanged();
}

// Each key joins the page id with whatever distinguishes one build of that page. For example,
// Tickets with ticketsViewVersion 3 gives "<id>:3". Pages not listed get their bare id.
QString HomeShellState::pageBuildKey(int id) const
{
    const QString base = QString::number(id);
    switch (id) {
    case ShellPage::Tickets:
        return base + u":"_s + QString::number(ticketsViewVersion);
    case ShellPage::OrderEditor:
        // With no editor key yet, the suffix is empty and the key ends in ":".
        return base + u":"_s + (orderEditorKey ? QString::number(*orderEditorKey) : QString());
    case ShellPage::Articles:
        return base + u":"_s + QString::number(articlesTabKey);
    case ShellPage::Rayons:
        return base + u":"_s + QString::number(rayonsTabKey);
    case ShellPage::Options:
        return base + u":"_s + QString::number(optionsTabKey);
    case ShellPage::DeliveryMap:
        return base + u":"_s + QString::number(deliveryMapTabKey);
    case ShellPage::TablePlan:
        return base + u":"_s + QString::number(tablePlanTabKey);
    case ShellPage::Clients:
        return base + u":"_s + QString::number(clientsCrmTabKey);
    case ShellPage::SiteCommande:
    case ShellPage::CallScreenSettings:
        return base + u":"_s + QString::number(m_config.session.entreprise);
    case ShellPage::Rechauffement:
    case ShellPage::Refroidissement:
    case ShellPage::Decongelation:
        return u"thermal"_s; // one page state for the three kinds
    // The stored period is appended as "start/end", so choosing another multi-restaurant period
    // yields another key.
    case ShellPage::MultiRestaurant:
        return base + u":"_s
               + (multiRestaurantPeriod ? multiRestaurantPeriod->start + u"/"_s + multiRestaurantPeriod->end
                                        : QString());
    default:
        return base;
    }
}

// With nothing selected, the editor falls back to the first order of the period list, or to none
// when the list is empty.
std::optional<Order> HomeShellState::editorOrder() const
{
    if (selectedOrder)
        return selectedOrder;
    if (!orders.isEmpty())
        return orders.first();
    return std::nullopt;
}

// A new key is drawn only when there is none yet or the editor's order id differs from the one the
// key was made for, including a move to or from no order. Reselecting the same order keeps its
// key.
void HomeShellState::renewOrderEditorKey()
{
    const std::optional<Order> order = editorOrder();
    const std::optional<qint64> id = order ? std::optional<qint64>(order->id) : std::nullopt;
    if (!orderEditorKey || id != orderEditorKeyOrderId) {
        orderEditorKey = newPageKey();
        orderEditorKeyOrderId = id;
    }
}

// The checks run in a fixed order. The multi-restaurant page passes before the permission check
// whenever several establishments are ready. An orders page with no orders reports loading before
// error, so a stale ordersError stays hidden while ordersLoading is true. The dashboard checks
// follow the same pattern.
HomeShellState::PageGuard HomeShellState::pageGuard() const
{
    if (page == ShellPage::MultiRestaurant && hasMultipleReadyEstablishments())
        return PageGuard::Page;
    if (!canOpenPage(page))
        return PageGuard::Refused;
    if (page == ShellPage::Delivery && !deliveryError.isEmpty() && deliveryOrders.isEmpty())
        return PageGuard::DeliveryError;
    if (qvtPageNeedsOrders(page) && orders.isEmpty()) {
        if (ordersLoading)
            return PageGuard::OrdersLoading;
        if (!ordersError.isEmpty())
            return PageGuard::OrdersError;
    }
    if (qvtPageNeedsDashboard(page) && !reports().dashboard) {
        if (reports().dashboardLoading)
            return PageGuard::DashboardLoading;
        if (!reports().dashboardError.isEmpty())
            return PageGuard::DashboardError;
    }
    return PageGuard::Page;
}

// The page moves to the first page allowed at build time only when the current page is refused now
// and is not already that page. Without that second test, an already-correct page would emit
// again.
void HomeShellState::correctRefusedPage(int firstAllowedAtBuild)
{
    if (!alive() || page == firstAllowedAtBuild || canOpenPage(page))
        return;
    page = firstAllowedAtBuild;
    emitChanged();
}

// A blank or unparseable bound falls back to the current service business day. The start becomes
// that day's service start, and the end becomes one second before the next day's service start.
// endDay is the business day the end falls in, at midnight.
HomeShellState::PeriodTexts HomeShellState::periodTexts() const
{
    const QDateTime now = clock();
    const QDate today = qvtServiceBusinessDay(now, serviceTime);
    QDateTime start = qvtParseSqlDateTime(ordersStartSql).value_or(QDateTime());
    if (ordersStartSql.trimmed().isEmpty() || !start.isValid())
        start = qvtServiceStartForDay(today, serviceTime);
    QDateTime end = qvtParseSqlDateTime(ordersEndSql).value_or(QDateTime());
    if (ordersEndSql.trimmed().isEmpty() || !end.isValid())
        end = qvtServiceStartForDay(today.addDays(1), serviceTime).addSecs(-1);
    PeriodTexts texts;
    texts.start = qvtToSqlDateTime(start);
    texts.end = qvtToSqlDateTime(end);
    texts.endDay = qvtToSqlDateTime(QDateTime(qvtServiceBusinessDay(end, serviceTime), QTime(0, 0)));
    return texts;
}

// A part that claims the page handles the pull alone and the switch is skipped.
QCoro::Task<> HomeShellState::refreshActiveTabFromPull()
{
    QPointer self(this);
    for (ShellPart *part : parts()) {
        if (part->refreshesPage(page)) {
            co_await part->refreshPageFromPull(page);
            co_return;
        }
    }
    switch (page) {
    case ShellPage::Dashboard:
    case ShellPage::HygieneOverview:
        co_await reports().refreshDashboard(false);
        break;
    case ShellPage::Orders:
        co_await refreshOrders(false);
        break;
    case ShellPage::Tickets:
    case ShellPage::HelpCenter:
        // Pages with nothing to reload still wait a fixed delay, so the pull task takes some time
        // before it ends.
        co_await QCoro::sleepFor(supportPullWait);
        break;
    case ShellPage::OrderEditor:
        co_await refreshTestAppOrderFromApi(false);
        break;
    case ShellPage::Preparation:
        co_await refreshPreparationOrders(false);
        break;
    case ShellPage::CallBoard:
        break; // the call board's part refreshes it (refreshesPage)
    case ShellPage::Reports:
        co_await refreshOrders(false);
        // On Reports the dashboard is reloaded only if the shell outlived the orders refresh.
        if (self && alive())
            co_await reports().refreshDashboard(true);
        break;
    case ShellPage::Perte:
        co_await reports().refreshPerte(false);
        break;
    case ShellPage::Articles:
    case ShellPage::Rayons:
    case ShellPage::Options:
    case ShellPage::DeliveryMap:
    case ShellPage::TablePlan:
    case ShellPage::Pointage:
        // These pages register their own reload in currentPageRefresh; if none is registered, the
        // pull ends at once.
        if (currentPageRefresh)
            co_await currentPageRefresh();
        break;
    case ShellPage::Delivery:
        co_await refreshDeliveryOrders(false);
        break;
    default:
        co_await QCoro::sleepFor(emptyPullWait);
        break;
    }
}
