/*
 * Builds the dashboard page as a scrollable column of parts, one part per DashboardStep, in the
 * order dashboardSteps gives. rebuild throws the whole column away and builds every part again
 * from the inputs. setInputs calls the incremental update instead when the column width W, the
 * compact type and the update scope are all unchanged. update compares each step's inputs in
 * m_shown with the new ones through dashboardStepChanged and keeps the parts that did not change.
 * It patches the chart block and the time-clock/cash block in place where it can and rebuilds only
 * the rest. The chart card and the time-clock surface are held by the tab across rebuilds: retire
 * reparents them to the tab so the next build can reuse them.
 */
#include "dashboard_tab.h"

#include "dashboard_indicators.h"
#include "dashboard_marketplace.h"
#include "dashboard_setup_banners.h"
#include "frame/card_kit.h"

#include "backoffice/pointage_qr_surface.h"
#include "frame/app_update.h"
#include "frame/badges.h"
#include "frame/desktop_update_card.h"
#include "frame/desktop_updates.h"
#include "frame/theme.h"
#include "platform/task_launch.h"
#include "reports/connect_restaurants_banner.h"
#include "reports/dashboard_cards.h"
#include "reports/dashboard_kit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <type_traits>

using namespace Qt::Literals::StringLiterals;

// The order of the list is the order of the column. Alerts are split in two: "haccp_incidents"
// alerts go to IncidentBanners lower down, and every other alert goes to Alerts near the top. For
// example, a result holding only one "haccp_incidents" alert yields IncidentBanners but no Alerts
// step.
QList<DashboardStep> dashboardSteps(const DashboardTabInputs &inputs, bool updateScope)
{
    const QVTDashboardResult &r = inputs.result;
    const auto gate = [&](const QString &key) { return dashboardModuleGate(r, inputs.permissions, key); };
    QList<DashboardStep> steps;
    if (updateScope)
        steps << DashboardStep::UpdateCard;
    if (r.start_prompts.connect)
        steps << DashboardStep::ConnectBanner;
    if (r.start_prompts.lock || r.start_prompts.inventory)
        steps << DashboardStep::SetupBanners;
    if (r.start_prompts.settings)
        steps << DashboardStep::SettingsPrompt;
    // A required update is not shown as this line.
    if (r.app_update && !r.app_update->required)
        steps << DashboardStep::AppUpdateLine;
    if (std::any_of(r.alerts.begin(), r.alerts.end(),
                    [](const QVTDashboardAlert &a) { return a.action != "haccp_incidents"_L1; }))
        steps << DashboardStep::Alerts;
    if (inputs.canSeeStats)
        steps << DashboardStep::Indicators;
    // The loss gate alone is enough here, so a user without statistics can still get the loss
    // messages.
    if (inputs.canSeeStats || gate(u"module_home_loss_messages"_s))
        steps << DashboardStep::ChartAndLosses;
    if (inputs.canSeeStats)
        steps << DashboardStep::MiniCards;
    if (std::any_of(r.alerts.begin(), r.alerts.end(),
                    [](const QVTDashboardAlert &a) { return a.action == "haccp_incidents"_L1; }))
        steps << DashboardStep::IncidentBanners;
    // The marketplace step needs both the gate and at least one order.
    if (gate(u"module_marketplace_photo"_s) && !r.marketplace_orders.isEmpty())
        steps << DashboardStep::MarketplaceOrders;
    if (r.hygiene.enabled)
        steps << DashboardStep::HaccpModules;
    if (gate(u"module_pointage"_s) || gate(u"module_caisse_open_close"_s))
        steps << DashboardStep::PointageAndCaisse;
    return steps;
}

DashboardTab::DashboardTab(DashboardTabInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(u"dashboardTab"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"dashboardScroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    rebuild();
}

PointageQrSurface *DashboardTab::pointageSurface() const
{
    return m_pointageSurface;
}

DashboardIndicators::ChartCard *DashboardTab::chartCard() const
{
    return m_chart;
}

// An incremental update is only possible once a column exists and W, the compact type and the
// presence of an update controller are what the column was built with. Any change to one of these
// alters the arrangement, so the whole page is rebuilt.
void DashboardTab::setInputs(DashboardTabInputs inputs)
{
    m_inputs = std::move(inputs);
    if (m_content && columnWidth() == m_builtWidth && dashboardCompactType(this) == m_compact
        && (DesktopUpdateScope::maybeOf(this) != nullptr) == m_updateScope)
        update();
    else
        rebuild();
}

void DashboardTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The arrangement and the slots follow W.
    if (columnWidth() != m_builtWidth)
        rebuild();
}

void DashboardTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The update controller is looked up from the widget's place in the tree, which can differ by
    // the time the tab is shown. Rebuilding adds or removes the update card to match.
    if ((DesktopUpdateScope::maybeOf(this) != nullptr) != m_updateScope)
        rebuild();
}

namespace {

// The finished task that relayed task-returning callbacks hand back once the tab or its callback
// is gone.
QCoro::Task<> dashboardNothingToDo()
{
    co_return;
}

// Two values are the same when both are empty, or when both are set with equal platform, storeUrl,
// message and required fields.
bool sameAppUpdate(const std::optional<QVTAppUpdate> &a, const std::optional<QVTAppUpdate> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a
           || (a->platform == b->platform && a->storeUrl == b->storeUrl && a->message == b->message
               && a->required == b->required);
}

} // namespace

namespace {

// Compares only whether the callback is set. Swapping one set callback for another counts as no
// change, because relay reads the current callback at each call.
template<typename M>
bool dashboardGivenChanged(const DashboardTabInputs &before, const DashboardTabInputs &after,
                           M DashboardTabInputs::*member)
{
    return bool(before.*member) != bool(after.*member);
}

// The module gates of the time clock and the cash register.
bool dashboardGatesChanged(const DashboardTabInputs &before, const DashboardTabInputs &after)
{
    return before.result.module_permissions != after.result.module_permissions
           || before.permissions != after.permissions;
}

// What the cash-register card shows.
bool dashboardCaisseChanged(const DashboardTabInputs &before, const DashboardTabInputs &after)
{
    return before.result.caisse != after.result.caisse || before.caisseBusy != after.caisseBusy
           || before.ticketXBusy != after.ticketXBusy || before.ticketZBusy != after.ticketZBusy
           || dashboardGivenChanged(before, after, &DashboardTabInputs::onCaisseAction)
           || dashboardGivenChanged(before, after, &DashboardTabInputs::onPrintTicketX)
           || dashboardGivenChanged(before, after, &DashboardTabInputs::onPrintTicketZ);
}

// What the time-clock card shows.
bool dashboardPointageChanged(const DashboardTabInputs &before, const DashboardTabInputs &after)
{
    return before.result.pointage_users != after.result.pointage_users
           || before.busyPointageUserIds != after.busyPointageUserIds || before.apiClient != after.apiClient
           || dashboardGivenChanged(before, after, &DashboardTabInputs::onRefresh)
           || dashboardGivenChanged(before, after, &DashboardTabInputs::onTogglePointage);
}

} // namespace

// Tells whether the part for a step has to change between two sets of inputs. A step value that no
// case handles falls through to true, so that part is rebuilt.
bool dashboardStepChanged(DashboardStep step, const DashboardTabInputs &before, const DashboardTabInputs &after)
{
    const QVTDashboardResult &a = before.result;
    const QVTDashboardResult &b = after.result;
    const auto given = [&](auto member) { return dashboardGivenChanged(before, after, member); };
    const bool gates = dashboardGatesChanged(before, after);
    switch (step) {
    case DashboardStep::UpdateCard:
        return false; // it follows its controller
    case DashboardStep::ConnectBanner:
        // The connect banner's texts are fixed, so only the presence of its callbacks can change
        // it.
        return given(&DashboardTabInputs::onConnectRestaurants) || given(&DashboardTabInputs::onDismissStartPrompt);
    case DashboardStep::SetupBanners:
        return a.start_prompts != b.start_prompts || given(&DashboardTabInputs::onOpenUsers)
               || given(&DashboardTabInputs::onOpenArticles) || given(&DashboardTabInputs::onDismissStartPrompt);
    case DashboardStep::SettingsPrompt:
        return given(&DashboardTabInputs::onOpenBusinessSettings) || given(&DashboardTabInputs::onOpenTables)
               || given(&DashboardTabInputs::onOpenHaccp) || given(&DashboardTabInputs::onDismissStartPrompt);
    case DashboardStep::AppUpdateLine:
        return !sameAppUpdate(a.app_update, b.app_update);
    case DashboardStep::Alerts:
    case DashboardStep::IncidentBanners:
        return a.alerts != b.alerts || given(&DashboardTabInputs::onAlertTap);
    case DashboardStep::Indicators:
        return a.kpis != b.kpis || given(&DashboardTabInputs::onOpenLosses);
    case DashboardStep::ChartAndLosses:
        return a.chart != b.chart || a.service_time != b.service_time || a.loss_alerts != b.loss_alerts
               || before.canSeeStats != after.canSeeStats || gates || given(&DashboardTabInputs::onOpenLosses);
    case DashboardStep::MiniCards:
        return a.mini_cards != b.mini_cards || given(&DashboardTabInputs::onOpenLosses);
    case DashboardStep::MarketplaceOrders:
        return a.marketplace_orders != b.marketplace_orders || given(&DashboardTabInputs::onMarketplacePhoto);
    case DashboardStep::HaccpModules:
        return a.hygiene.overview.modules != b.hygiene.overview.modules
               || given(&DashboardTabInputs::onOpenHaccpModule);
    case DashboardStep::PointageAndCaisse:
        return gates || dashboardCaisseChanged(before, after) || dashboardPointageChanged(before, after);
    }
    return true;
}

// Hands widgets a wrapper rather than the callback itself. An unset callback gives an empty
// function, so widgets can tell that the action is absent. Otherwise the wrapper holds a guarded
// pointer to the tab and calls whatever callback m_inputs holds at that moment. If the tab is gone
// or the callback has since been cleared, a void call does nothing and other calls return
// dashboardNothingToDo's task.
template<typename R, typename... Args>
std::function<R(Args...)> DashboardTab::relay(std::function<R(Args...)> DashboardTabInputs::*member)
{
    if (!(m_inputs.*member))
        return {};
    QPointer<DashboardTab> self(this);
    return [self, member](Args... args) -> R {
        if (self && (self->m_inputs.*member))
            return (self->m_inputs.*member)(std::forward<Args>(args)...);
        if constexpr (std::is_void_v<R>)
            return;
        else
            return dashboardNothingToDo();
    };
}

void DashboardTab::rebuild()
{
    // The scope, W, narrowness and compact type recorded here are what setInputs and resizeEvent
    // later compare against.
    m_updateScope = DesktopUpdateScope::maybeOf(this) != nullptr;
    // One width for the whole page: the arrangement of every step and the
    // slots of every grid come from W.
    m_builtWidth = columnWidth();
    m_narrow = isNarrowWidth(int(m_builtWidth));
    m_compact = dashboardCompactType(this);
    // The new column keeps the place the user scrolled to.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    if (m_content) {
        // The kept chart and time-clock surface are lifted out of the old column before it is
        // scheduled for deletion.
        retire(m_content);
        m_content = nullptr;
    }
    auto *content = new QWidget;
    content->setObjectName(u"dashboardColumn"_s);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(10, 10, 10, 10);
    m_column->setSpacing(0);
    m_content = content;

    m_parts.clear();
    for (const DashboardStep step : dashboardSteps(m_inputs, m_updateScope)) {
        if (QWidget *part = buildStep(step))
            m_parts.append({step, part});
    }
    // m_shown is the snapshot of the inputs that the parts now show, and update diffs the new
    // inputs against it.
    m_shown = m_inputs;
    placeParts();
    // A chart the new column no longer shows goes.
    if (m_chart && m_chart->parent() == this) {
        m_chart->deleteLater();
        m_chart = nullptr;
    }
    m_scroll->setWidget(content);
    if (scrolled > 0) {
        // Giving this as the timer's context keeps the lambda from running once the tab is
        // destroyed.
        QTimer::singleShot(0, this, [this, scrolled] { m_scroll->verticalScrollBar()->setValue(scrolled); });
    }
}

void DashboardTab::update()
{
    // Incremental pass: it keeps, patches or rebuilds each part, then retires the parts whose
    // steps are no longer listed.
    const QList<DashboardStep> steps = dashboardSteps(m_inputs, m_updateScope);
    // Holds the current part for each step, indexed by the step's value; the size assumes
    // PointageAndCaisse is the last step. Each entry is cleared once it is reused or replaced, so
    // whatever is left at the end belongs to steps that dropped out.
    std::array<QPointer<QWidget>, int(DashboardStep::PointageAndCaisse) + 1> kept{};
    for (const Part &part : std::as_const(m_parts))
        kept[size_t(part.step)] = part.widget;
    // Stays true only while the new steps match the old parts position by position and every old
    // part still exists. Only then can widgets be swapped in the layout instead of placing every
    // part again.
    bool sameColumn = steps.size() == m_parts.size();
    QList<Part> parts;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const DashboardStep step = steps.at(i);
        QPointer<QWidget> &old = kept[size_t(step)];
        // The check covers m_parts.at(i) only while sameColumn is still true, which keeps i within
        // the old list's size.
        sameColumn = sameColumn && m_parts.at(i).step == step && old;
        if (old && !dashboardStepChanged(step, m_shown, m_inputs)) {
            parts.append({step, old});
            old = nullptr;
            continue;
        }
        // The chart and the time-clock/cash blocks first try a patch in place, which keeps the
        // chart's animation state and the time-clock surface.
        if (old && step == DashboardStep::ChartAndLosses && updateChartAndLosses(old)) {
            parts.append({step, old});
            old = nullptr;
            continue;
        }
        if (old && step == DashboardStep::PointageAndCaisse && updatePointageAndCaisse(old)) {
            parts.append({step, old});
            old = nullptr;
            continue;
        }
        // The old pointer is taken out of kept before retiring it, so the final sweep does not
        // retire it a second time.
        QWidget *before = old;
        old = nullptr;
        if (before)
            retire(before);
        QWidget *part = buildStep(step);
        // replaceWidget gives back null when the old widget is no longer in the column, for
        // example a chart that stood alone and that retire moved to the tab. The pass then falls
        // back to placing every part again.
        if (part && before && sameColumn) {
            // In the same place of the same column (a kept chart that stood
            // alone left it when it was taken out).
            if (QLayoutItem *was = m_column->replaceWidget(before, part))
                delete was;
            else
                sameColumn = false;
        } else {
            sameColumn = false;
        }
        if (part)
            parts.append({step, part, true});
    }
    for (const QPointer<QWidget> &left : kept) {
        if (left)
            retire(left);
    }
    m_parts = parts;
    m_shown = m_inputs;
    if (!sameColumn)
        placeParts();
    // New parts show with this frame, not on the next turn of the loop.
    for (Part &part : m_parts) {
        if (part.fresh && part.widget)
            part.widget->show();
        // The flag is cleared so that later passes treat the part as one that was already there.
        part.fresh = false;
    }
    if (m_chart && m_chart->parent() == this) {
        m_chart->deleteLater();
        m_chart = nullptr;
    }
}

// Returns true once the block has been brought up to date in place, and false to make the caller
// rebuild it. The block is rebuilt when the statistics right or the gates change, when no chart is
// held, or when statistics are hidden.
bool DashboardTab::updateChartAndLosses(QWidget *block)
{
    const QVTDashboardResult &before = m_shown.result;
    const QVTDashboardResult &after = m_inputs.result;
    // Which cards the block holds follows the statistics right and the gate.
    if (m_shown.canSeeStats != m_inputs.canSeeStats || dashboardGatesChanged(m_shown, m_inputs) || !m_chart
        || !m_inputs.canSeeStats)
        return false;
    const bool lossesChanged = before.loss_alerts != after.loss_alerts
                               || dashboardGivenChanged(m_shown, m_inputs, &DashboardTabInputs::onOpenLosses);
    // When the block is the chart itself, there is no loss card to look for.
    auto *losses = block == m_chart ? nullptr : block->findChild<DashboardIndicators::LossAlertsCard *>();
    if (lossesChanged) {
        // The chart alone, or a block whose loss card is not where it was built.
        if (!losses || losses->parentWidget() != block || !block->layout())
            return false;
        DashboardIndicators::LossAlertsCard *fresh = DashboardIndicators::lossAlertsCard(
            after.loss_alerts, relay(&DashboardTabInputs::onOpenLosses), !m_narrow, block);
        // In the wide arrangement the new card takes the old card's size, so the row beside the
        // chart keeps its geometry.
        if (!m_narrow)
            fresh->setFixedSize(losses->size());
        QLayoutItem *was = block->layout()->replaceWidget(losses, fresh);
        // A null result means the old card was not in this layout, so the new card is discarded
        // and the block is rebuilt instead.
        if (!was) {
            delete fresh;
            return false;
        }
        delete was;
        // The old card is hidden at once because deleteLater only removes it on a later loop turn.
        losses->hide();
        losses->deleteLater();
        fresh->show();
    }
    // The chart's bars move to the new record in place.
    if (before.chart != after.chart || before.service_time != after.service_time) {
        // The chart moves to the new values with the page's animation duration instead of being
        // recreated.
        m_chart->animationMs = chartAnimationMs;
        m_chart->setChart(after.chart, after.service_time);
    }
    return true;
}

// Patches the time-clock and cash block. The cash card is replaced whole, while the time-clock
// card is refreshed through its surface. Returns false when the gates changed or when the cash
// card cannot be swapped.
bool DashboardTab::updatePointageAndCaisse(QWidget *block)
{
    // The gates decide which cards the block holds: then it is built anew.
    if (dashboardGatesChanged(m_shown, m_inputs))
        return false;
    if (dashboardCaisseChanged(m_shown, m_inputs)) {
        if (!m_caisseCard || !block->layout())
            return false;
        QWidget *card = caisseCard();
        QLayoutItem *was = block->layout()->replaceWidget(m_caisseCard, card);
        if (!was) {
            delete card;
            return false;
        }
        delete was;
        m_caisseCard->hide();
        m_caisseCard->deleteLater();
        m_caisseCard = card;
        card->show();
    }
    // The time-clock card lays its rows out again from the page's inputs.
    if (dashboardPointageChanged(m_shown, m_inputs))
        pointageCard();
    return true;
}

// Returns null for a step that has nothing to show: an update card without a controller, empty
// mini cards or HACCP modules, or an empty chart block. The callers then leave that step out.
QWidget *DashboardTab::buildStep(DashboardStep step)
{
    switch (step) {
    case DashboardStep::UpdateCard:
        return buildUpdateCardStep();
    case DashboardStep::ConnectBanner:
        return buildConnectBannerStep();
    case DashboardStep::SetupBanners:
        return buildSetupBannersStep();
    case DashboardStep::SettingsPrompt:
        return buildSettingsPromptStep();
    case DashboardStep::AppUpdateLine:
        return buildAppUpdateStep();
    case DashboardStep::Alerts:
        return buildAlertsStep();
    case DashboardStep::Indicators:
        return buildIndicatorsStep();
    case DashboardStep::ChartAndLosses:
        return buildChartAndLossesStep();
    case DashboardStep::MiniCards:
        return buildMiniCardsStep();
    case DashboardStep::IncidentBanners:
        return buildIncidentBannersStep();
    case DashboardStep::MarketplaceOrders:
        return buildMarketplaceStep();
    case DashboardStep::HaccpModules:
        return buildHaccpModulesStep();
    case DashboardStep::PointageAndCaisse:
        return buildPointageAndCaisseStep();
    }
    return nullptr;
}

// Lays the column out again from m_parts. It takes out only the layout items, not the widgets. The
// spacing after a part is 10 pixels by default, none after the update card, marketplace and HACCP
// grid, and 8 after alert lines and incident banners. The time-clock block gets 10 pixels before
// it and none after. For example, Alerts followed by Indicators gives Alerts, 8, Indicators, 10.
// The closing stretch keeps the parts at the top.
void DashboardTab::placeParts()
{
    while (QLayoutItem *item = m_column->takeAt(0))
        delete item; // the widgets stay in the column
    for (const Part &part : std::as_const(m_parts)) {
        int after = 10;
        switch (part.step) {
        case DashboardStep::UpdateCard:
        case DashboardStep::MarketplaceOrders:
        case DashboardStep::HaccpModules:
            after = 0;
            break;
        case DashboardStep::AppUpdateLine:
        case DashboardStep::Alerts:
        case DashboardStep::IncidentBanners:
            after = 8;
            break;
        case DashboardStep::PointageAndCaisse:
            m_column->addSpacing(10);
            after = 0;
            break;
        default:
            break;
        }
        m_column->addWidget(part.widget);
        if (after)
            m_column->addSpacing(after);
    }
    m_column->addStretch(1);
}

// Removes a part from the page without losing the time-clock surface or the chart. These are
// hidden and reparented to the tab before the part is deleted, so its deletion does not take them
// along.
void DashboardTab::retire(QWidget *part)
{
    // The time-clock header and the chart outlive the part they sat in.
    for (QWidget *kept : {static_cast<QWidget *>(m_pointageSurface), static_cast<QWidget *>(m_chart.data())}) {
        if (kept && part->isAncestorOf(kept)) {
            kept->hide();
            kept->setParent(this);
        }
    }
    // A part that is itself the surface or the chart was already hidden and reparented by the
    // loop, since a widget counts as its own ancestor, so it is not deleted.
    if (part == m_pointageSurface || part == m_chart)
        return;
    part->hide();
    part->deleteLater();
}

// ---- steps --------------------------------------------------------------------------------

QWidget *DashboardTab::buildUpdateCardStep()
{
    DesktopUpdates *controller = DesktopUpdateScope::maybeOf(this);
    if (!controller)
        return nullptr;
    auto *card = new DesktopUpdateCard(controller, true);
    card->setObjectName(u"dashboardUpdateCard"_s);
    return card;
}

QWidget *DashboardTab::buildConnectBannerStep()
{
    QVTConnectRestaurantsBanner::Props props;
    props.title = u"Connectez vos restaurants"_s;
    props.text = u"Intégrez vos commandes Uber Eats et Deliveroo à vos outils, indiquez quand une commande est "
                 u"prête, mettez en pause vos restaurants et protégez vous des fraudeurs..."_s;
    props.imageAsset = u"assets/images/uber-deliveroo-start.png"_s;
    props.accentColor = KitColor::green;
    props.onTap = relay(&DashboardTabInputs::onConnectRestaurants);
    // The connect banner is dismissed under the key "dashboard". Without a dismiss callback it has
    // no dismiss action, though it is still marked dismissible.
    if (auto dismiss = relay(&DashboardTabInputs::onDismissStartPrompt)) {
        props.onDismiss = [dismiss]() { return dismiss(u"dashboard"_s); };
    }
    props.dismissible = true;
    auto *banner = new QVTConnectRestaurantsBanner(props);
    banner->setObjectName(u"dashboardConnectBanner"_s);
    return banner;
}

QWidget *DashboardTab::buildSetupBannersStep()
{
    QVTDashboardSetupBanners::Props props;
    props.onLock = relay(&DashboardTabInputs::onOpenUsers);
    props.onInventory = relay(&DashboardTabInputs::onOpenArticles);
    props.prompts = m_inputs.result.start_prompts;
    props.onDismiss = relay(&DashboardTabInputs::onDismissStartPrompt);
    // W lets the setup banners choose between side by side and stacked.
    props.width = columnWidth();
    return new QVTDashboardSetupBanners(std::move(props));
}

QWidget *DashboardTab::buildSettingsPromptStep()
{
    // The settings prompt dismisses under the key "dashboard-settings" and starts the task without
    // waiting for it. It does nothing when no dismiss callback is set.
    return new DashboardSettingsPrompt(m_compact, relay(&DashboardTabInputs::onOpenBusinessSettings),
                                       relay(&DashboardTabInputs::onOpenTables), relay(&DashboardTabInputs::onOpenHaccp),
                                       [dismiss = relay(&DashboardTabInputs::onDismissStartPrompt)] {
                                           if (dismiss)
                                               qvtLaunch(dismiss(u"dashboard-settings"_s), "Alerte de démarrage");
                                       });
}

QWidget *DashboardTab::buildAppUpdateStep()
{
    // Dereferenced without a check. dashboardSteps lists this step only when app_update is set and
    // not required.
    const QVTAppUpdate update = *m_inputs.result.app_update;
    QVTDashboardAlert alert;
    alert.tone = u"success"_s;
    alert.icon = u"download"_s;
    alert.text = update.message;
    alert.action = u"app_update"_s;
    // The line captures a copy of the update, so it opens the store with the values it was built
    // from. The guarded pointer skips the call once the tab is gone.
    QPointer self(this);
    auto *line = new DashboardAlertLine(alert, m_compact, [self, update](const QVTDashboardAlert &) {
        if (self)
            qvtLaunch(openAppUpdateStore(self, update), "Mise à jour de l’application");
    });
    line->setObjectName(u"dashboardAppUpdateLine"_s);
    line->setAccessibleName(update.message);
    line->setAccessibleDescription(u"bouton"_s);
    line->setFocusPolicy(Qt::StrongFocus);
    return line;
}

QWidget *DashboardTab::buildAlertsStep()
{
    auto *box = new QWidget;
    box->setObjectName(u"dashboardAlerts"_s);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const DashboardAlertLine::OnTap onTap = relay(&DashboardTabInputs::onAlertTap);
    // Incident alerts are left out here because IncidentBanners shows them lower in the column.
    for (const QVTDashboardAlert &alert : m_inputs.result.alerts) {
        if (alert.action == "haccp_incidents"_L1)
            continue;
        layout->addWidget(new DashboardAlertLine(alert, m_compact, onTap, box));
    }
    return box;
}

QWidget *DashboardTab::buildIndicatorsStep()
{
    return DashboardIndicators::topKpiCards(m_inputs.result.kpis, columnWidth(), relay(&DashboardTabInputs::onOpenLosses));
}

QWidget *DashboardTab::buildChartAndLossesStep()
{
    DashboardIndicators::ChartAndLossInputs inputs;
    inputs.record = &m_inputs.result;
    inputs.width = columnWidth();
    inputs.canSeeStats = m_inputs.canSeeStats;
    // The loss gate is the same one dashboardSteps checks when it decides to list this step.
    inputs.lossGate = dashboardModuleGate(m_inputs.result, m_inputs.permissions, u"module_home_loss_messages"_s);
    inputs.onOpenLosses = relay(&DashboardTabInputs::onOpenLosses);
    inputs.animationMs = chartAnimationMs;
    inputs.chart = m_chart;
    inputs.narrow = m_narrow;
    // Built inside the column: the kept chart never stands alone as a window.
    QWidget *block = DashboardIndicators::chartAndLossBlock(inputs, m_content);
    // The block may be the chart card alone or a container holding it, and m_chart follows it
    // either way, so the next build and in-place patches reuse it.
    if (auto *chart = qobject_cast<DashboardIndicators::ChartCard *>(block))
        m_chart = chart;
    else if (block)
        m_chart = block->findChild<DashboardIndicators::ChartCard *>();
    return block;
}

QWidget *DashboardTab::buildMiniCardsStep()
{
    if (m_inputs.result.mini_cards.isEmpty())
        return nullptr;
    return DashboardIndicators::miniCards(m_inputs.result.mini_cards, columnWidth(),
                                          relay(&DashboardTabInputs::onOpenLosses));
}

QWidget *DashboardTab::buildIncidentBannersStep()
{
    auto *box = new QWidget;
    box->setObjectName(u"dashboardIncidents"_s);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const DashboardAlertLine::OnTap onTap = relay(&DashboardTabInputs::onAlertTap);
    for (const QVTDashboardAlert &alert : m_inputs.result.alerts) {
        if (alert.action != "haccp_incidents"_L1)
            continue;
        auto *tap = new DashboardIncidentBanner(alert, onTap, box);
        layout->addWidget(tap);
    }
    return box;
}

QWidget *DashboardTab::buildMarketplaceStep()
{
    DashboardMarketplaceCards::Props props;
    props.orders = m_inputs.result.marketplace_orders;
    props.onPhoto = relay(&DashboardTabInputs::onMarketplacePhoto);
    props.width = columnWidth();
    return new DashboardMarketplaceCards(std::move(props));
}

// W: the column's width inside its 10-pixel margins, the width the cards
// fill. Every step's arrangement and slots come from it.
double DashboardTab::columnWidth() const
{
    // For example, a width of 500 gives a W of 480, and any width under 20 gives 0.
    return std::max(0, width() - 20);
}

QWidget *DashboardTab::buildHaccpModulesStep()
{
    const QList<QVTHygieneOverviewModule> &modules = m_inputs.result.hygiene.overview.modules;
    if (modules.isEmpty())
        return nullptr;
    auto *grid = new QWidget;
    grid->setObjectName(u"dashboardHaccpGrid"_s);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Modules fill the grid row by row: a module's row is index / columns and its column is index
    // % columns. For example, five modules on a wide page give four in row 0 and one in row 1,
    // column 0.
    const int columns = m_narrow ? 2 : 4;
    for (int c = 0; c < columns; ++c)
        layout->setColumnStretch(c, 1);
    int index = 0;
    for (const QVTHygieneOverviewModule &module : modules) {
        layout->addWidget(haccpCard(module), index / columns, index % columns, Qt::AlignTop);
        ++index;
    }
    return grid;
}

QWidget *DashboardTab::buildPointageAndCaisseStep()
{
    const bool pointage = dashboardModuleGate(m_inputs.result, m_inputs.permissions, u"module_pointage"_s);
    const bool caisse = dashboardModuleGate(m_inputs.result, m_inputs.permissions, u"module_caisse_open_close"_s);
    auto *block = new QWidget;
    block->setObjectName(u"dashboardPointageCaisse"_s);
    QBoxLayout *layout = nullptr;
    // The two cards sit side by side only when both gates are open and the page is not narrow.
    if (pointage && caisse && !m_narrow)
        layout = new QHBoxLayout(block);
    else
        layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    if (pointage) {
        // pointageCard returns null while there is no API client, and the block then holds only
        // the cash card.
        if (QWidget *card = pointageCard()) {
            layout->addWidget(card, 1);
            card->show(); // the kept header was hidden while the page was rebuilt
        }
    }
    if (caisse) {
        // The cash card is kept so that updatePointageAndCaisse can swap it within the block.
        m_caisseCard = caisseCard();
        layout->addWidget(m_caisseCard, 1);
    }
    return block;
}

// ---- cards -------------------------------------------------------------------------------

QWidget *DashboardTab::cardShell(QWidget *child, QMargins inset)
{
    return new DashboardCardShell(child, inset, dashboardSize(m_compact, 8, 10));
}

QWidget *DashboardTab::pointageCard()
{
    // The surface is created once, as soon as an API client is available. Later calls reuse it,
    // giving it the current client and builder each time.
    if (!m_pointageSurface && m_inputs.apiClient) {
        m_pointageSurface = new PointageQrSurface(m_inputs.apiClient, relay(&DashboardTabInputs::onRefresh), {}, this);
    }
    if (!m_pointageSurface)
        return nullptr;
    m_pointageSurface->state()->setClient(m_inputs.apiClient);
    QPointer self(this);
    // The builder holds a guarded pointer. If the tab is gone, it deletes the actions widget it
    // was given and returns null.
    m_pointageSurface->setBuilder(
        [self](bool manualMode, QWidget *actions) -> QWidget * {
            if (!self) {
                delete actions;
                return nullptr;
            }
            return self->cardShell(self->pointageCardContent(manualMode, actions), QMargins(14, 14, 14, 0));
        },
        relay(&DashboardTabInputs::onRefresh));
    return m_pointageSurface;
}

QWidget *DashboardTab::pointageCardContent(bool manualMode, QWidget *actions)
{
    DashboardPointageCardContent::Inputs in;
    in.users = m_inputs.result.pointage_users;
    in.manualMode = manualMode;
    in.busyUserIds = m_inputs.busyPointageUserIds;
    in.onToggle = relay(&DashboardTabInputs::onTogglePointage);
    in.compact = m_compact;
    return new DashboardPointageCardContent(in, actions);
}

QWidget *DashboardTab::caisseCard()
{
    const QVTDashboardCaisse &caisse = m_inputs.result.caisse;
    // Only an is_open value of 1 counts as open.
    const bool open = caisse.is_open == 1;
    const QColor color = toneColor(caisse.action_tone);
    const bool desktop = qvtUsesDesktopControls();
    // The main label is one point smaller on desktop while the register is open, which matches the
    // print buttons' size.
    const qreal labelSize = dashboardSize(m_compact, 16, 20) - (open && desktop ? 1 : 0);

    auto *body = new QWidget;
    body->setObjectName(u"dashboardCaisseCard"_s);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(qvtCardTitle(u"Caisse"_s, body));
    layout->addSpacing(8);
    layout->addWidget(qvtCardRule(body));
    layout->addSpacing(10);
    if (open) {
        if (!desktop)
            layout->addSpacing(14);
        TapWidget *x = printButton(u"Imprimer le ticket X"_s, m_inputs.ticketXBusy, relay(&DashboardTabInputs::onPrintTicketX),
                                   KitColor::amber);
        x->setObjectName(u"dashboardTicketX"_s);
        TapWidget *z = printButton(u"Imprimer le dernier ticket Z"_s, m_inputs.ticketZBusy, relay(&DashboardTabInputs::onPrintTicketZ),
                                   KitColor::green);
        z->setObjectName(u"dashboardTicketZ"_s);
        // Compact pages stack the two print buttons; otherwise they share a row in equal halves.
        QBoxLayout *prints = m_compact ? static_cast<QBoxLayout *>(new QVBoxLayout) : new QHBoxLayout;
        prints->setSpacing(10);
        prints->addWidget(x, 1);
        prints->addWidget(z, 1);
        layout->addLayout(prints);
        layout->addSpacing(10);
    } else {
        layout->addSpacing(14);
    }
    DashboardOutlineButton::Props main;
    main.label = caisse.action_label;
    main.icon = u"file-text"_s;
    main.color = color;
    main.busy = m_inputs.caisseBusy;
    main.height = int(dashboardSize(m_compact, 42, 48));
    main.iconSize = dashboardSize(m_compact, 17, 20);
    main.gap = dashboardSize(m_compact, 6, 7);
    main.fontSize = labelSize;
    main.onTap = relay(&DashboardTabInputs::onCaisseAction);
    auto *button = new DashboardOutlineButton(main, body);
    button->setObjectName(u"dashboardCaisseMain"_s);
    // The main action stays disabled while any of the three actions is busy.
    button->setEnabled(!m_inputs.caisseBusy && !m_inputs.ticketXBusy && !m_inputs.ticketZBusy);
    layout->addWidget(button);
    layout->addSpacing(10);
    auto *message = new QLabel(caisse.auto_message, body);
    message->setObjectName(u"dashboardCaisseAutoMessage"_s);
    message->setWordWrap(true);
    message->setFont(qvtFontIn(this, dashboardSize(m_compact, 11, 14), 500));
    message->setStyleSheet(u"color: %1;"_s.arg(qvtThemeAt(this).textMuted.name(QColor::HexArgb)));
    layout->addWidget(message);
    layout->addStretch(1);
    return cardShell(body);
}

TapWidget *DashboardTab::printButton(const QString &label, bool busy, std::function<void()> action, const QColor &color)
{
    const bool desktop = qvtUsesDesktopControls();
    DashboardOutlineButton::Props props;
    props.label = label;
    props.icon = u"printer"_s;
    props.color = color;
    props.busy = busy;
    props.height = int(dashboardSize(m_compact, 42, 48));
    props.iconSize = dashboardSize(m_compact, 17, 20);
    props.gap = dashboardSize(m_compact, 6, 7);
    props.fontSize = dashboardSize(m_compact, 16, 20) - (desktop ? 1 : 0);
    props.onTap = std::move(action);
    auto *button = new DashboardOutlineButton(props);
    // A print button is disabled while its own print or the cash action is busy.
    button->setEnabled(!busy && !m_inputs.caisseBusy);
    return button;
}

QWidget *DashboardTab::haccpCard(const QVTHygieneOverviewModule &module)
{
    auto *card = new DashboardHaccpCard(module, m_compact);
    const QString key = module.module_key;
    // A tap action is set only when the callback exists. The module key is copied so that the
    // action does not depend on the module record.
    if (auto open = relay(&DashboardTabInputs::onOpenHaccpModule))
        card->setTapAction([open, key] { open(key); });
    return card;
}
