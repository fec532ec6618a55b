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

using namespace Qt::Literals::StringLiterals;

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
    if (r.app_update && !r.app_update->required)
        steps << DashboardStep::AppUpdateLine;
    if (std::any_of(r.alerts.begin(), r.alerts.end(),
                    [](const QVTDashboardAlert &a) { return a.action != "haccp_incidents"_L1; }))
        steps << DashboardStep::Alerts;
    if (inputs.canSeeStats)
        steps << DashboardStep::Indicators;
    if (inputs.canSeeStats || gate(u"module_home_loss_messages"_s))
        steps << DashboardStep::ChartAndLosses;
    if (inputs.canSeeStats)
        steps << DashboardStep::MiniCards;
    if (std::any_of(r.alerts.begin(), r.alerts.end(),
                    [](const QVTDashboardAlert &a) { return a.action == "haccp_incidents"_L1; }))
        steps << DashboardStep::IncidentBanners;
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

void DashboardTab::setInputs(DashboardTabInputs inputs)
{
    m_inputs = std::move(inputs);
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
    if ((DesktopUpdateScope::maybeOf(this) != nullptr) != m_updateScope)
        rebuild();
}

void DashboardTab::rebuild()
{
    m_updateScope = DesktopUpdateScope::maybeOf(this) != nullptr;
    // One width for the whole page: the arrangement of every step and the
    // slots of every grid come from W.
    m_builtWidth = columnWidth();
    m_narrow = isNarrowWidth(int(m_builtWidth));
    m_compact = dashboardCompactType(this);
    // The new column keeps the place the user scrolled to.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // The time-clock header outlives the column it sits in.
    if (m_pointageSurface) {
        m_pointageSurface->hide();
        m_pointageSurface->setParent(this);
    }
    // So does the chart, whose bars animate from one record to the next.
    if (m_chart) {
        m_chart->hide();
        m_chart->setParent(this);
    }
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    auto *content = new QWidget;
    content->setObjectName(u"dashboardColumn"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);
    m_content = content;

    for (const DashboardStep step : dashboardSteps(m_inputs, m_updateScope)) {
        QWidget *part = nullptr;
        int after = 10;
        switch (step) {
        case DashboardStep::UpdateCard:
            part = buildUpdateCardStep();
            after = 0;
            break;
        case DashboardStep::ConnectBanner:
            part = buildConnectBannerStep();
            break;
        case DashboardStep::SetupBanners:
            part = buildSetupBannersStep();
            break;
        case DashboardStep::SettingsPrompt:
            part = buildSettingsPromptStep();
            break;
        case DashboardStep::AppUpdateLine:
            part = buildAppUpdateStep();
            after = 8;
            break;
        case DashboardStep::Alerts:
            part = buildAlertsStep();
            after = 8;
            break;
        case DashboardStep::Indicators:
            part = buildIndicatorsStep();
            break;
        case DashboardStep::ChartAndLosses:
            part = buildChartAndLossesStep();
            break;
        case DashboardStep::MiniCards:
            part = buildMiniCardsStep();
            break;
        case DashboardStep::IncidentBanners:
            part = buildIncidentBannersStep();
            after = 8;
            break;
        case DashboardStep::MarketplaceOrders:
            part = buildMarketplaceStep();
            after = 0;
            break;
        case DashboardStep::HaccpModules:
            part = buildHaccpModulesStep();
            after = 0;
            break;
        case DashboardStep::PointageAndCaisse:
            column->addSpacing(10);
            part = buildPointageAndCaisseStep();
            after = 0;
            break;
        }
        if (!part)
            continue;
        column->addWidget(part);
        if (after)
            column->addSpacing(after);
    }
    column->addStretch(1);
    // A chart the new column no longer shows goes.
    if (m_chart && m_chart->parent() == this) {
        m_chart->deleteLater();
        m_chart = nullptr;
    }
    m_scroll->setWidget(content);
    if (scrolled > 0) {
        QTimer::singleShot(0, this, [this, scrolled] { m_scroll->verticalScrollBar()->setValue(scrolled); });
    }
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
    props.onTap = m_inputs.onConnectRestaurants;
    if (m_inputs.onDismissStartPrompt) {
        auto dismiss = m_inputs.onDismissStartPrompt;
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
    props.onLock = m_inputs.onOpenUsers;
    props.onInventory = m_inputs.onOpenArticles;
    props.prompts = m_inputs.result.start_prompts;
    props.onDismiss = m_inputs.onDismissStartPrompt;
    props.width = columnWidth();
    return new QVTDashboardSetupBanners(std::move(props));
}

QWidget *DashboardTab::buildSettingsPromptStep()
{
    return new DashboardSettingsPrompt(m_compact, m_inputs.onOpenBusinessSettings, m_inputs.onOpenTables,
                                       m_inputs.onOpenHaccp, [dismiss = m_inputs.onDismissStartPrompt] {
                                           if (dismiss)
                                               qvtLaunch(dismiss(u"dashboard-settings"_s), "Alerte de démarrage");
                                       });
}

QWidget *DashboardTab::buildAppUpdateStep()
{
    const QVTAppUpdate update = *m_inputs.result.app_update;
    QVTDashboardAlert alert;
    alert.tone = u"success"_s;
    alert.icon = u"download"_s;
    alert.text = update.message;
    alert.action = u"app_update"_s;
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
    for (const QVTDashboardAlert &alert : m_inputs.result.alerts) {
        if (alert.action == "haccp_incidents"_L1)
            continue;
        layout->addWidget(new DashboardAlertLine(alert, m_compact, m_inputs.onAlertTap, box));
    }
    return box;
}

QWidget *DashboardTab::buildIndicatorsStep()
{
    return DashboardIndicators::topKpiCards(m_inputs.result.kpis, columnWidth(), m_inputs.onOpenLosses);
}

QWidget *DashboardTab::buildChartAndLossesStep()
{
    DashboardIndicators::ChartAndLossInputs inputs;
    inputs.record = &m_inputs.result;
    inputs.width = columnWidth();
    inputs.canSeeStats = m_inputs.canSeeStats;
    inputs.lossGate = dashboardModuleGate(m_inputs.result, m_inputs.permissions, u"module_home_loss_messages"_s);
    inputs.onOpenLosses = m_inputs.onOpenLosses;
    inputs.animationMs = chartAnimationMs;
    inputs.chart = m_chart;
    inputs.narrow = m_narrow;
    QWidget *block = DashboardIndicators::chartAndLossBlock(inputs);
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
    return DashboardIndicators::miniCards(m_inputs.result.mini_cards, columnWidth(), m_inputs.onOpenLosses);
}

QWidget *DashboardTab::buildIncidentBannersStep()
{
    auto *box = new QWidget;
    box->setObjectName(u"dashboardIncidents"_s);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const QVTDashboardAlert &alert : m_inputs.result.alerts) {
        if (alert.action != "haccp_incidents"_L1)
            continue;
        auto *tap = new DashboardIncidentBanner(alert, m_inputs.onAlertTap, box);
        layout->addWidget(tap);
    }
    return box;
}

QWidget *DashboardTab::buildMarketplaceStep()
{
    DashboardMarketplaceCards::Props props;
    props.orders = m_inputs.result.marketplace_orders;
    props.onPhoto = m_inputs.onMarketplacePhoto;
    props.width = columnWidth();
    return new DashboardMarketplaceCards(std::move(props));
}

// W: the column's width inside its 10-pixel margins, the width the cards
// fill. Every step's arrangement and slots come from it.
double DashboardTab::columnWidth() const
{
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
    if (pointage && caisse && !m_narrow)
        layout = new QHBoxLayout(block);
    else
        layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    if (pointage) {
        if (QWidget *card = pointageCard()) {
            layout->addWidget(card, 1);
            card->show(); // the kept header was hidden while the page was rebuilt
        }
    }
    if (caisse)
        layout->addWidget(caisseCard(), 1);
    return block;
}

// ---- cards -------------------------------------------------------------------------------

QWidget *DashboardTab::cardShell(QWidget *child, QMargins inset)
{
    return new DashboardCardShell(child, inset, dashboardSize(m_compact, 8, 10));
}

QWidget *DashboardTab::pointageCard()
{
    if (!m_pointageSurface && m_inputs.apiClient) {
        m_pointageSurface = new PointageQrSurface(m_inputs.apiClient, m_inputs.onRefresh, {}, this);
    }
    if (!m_pointageSurface)
        return nullptr;
    m_pointageSurface->state()->setClient(m_inputs.apiClient);
    QPointer self(this);
    m_pointageSurface->setBuilder(
        [self](bool manualMode, QWidget *actions) -> QWidget * {
            if (!self) {
                delete actions;
                return nullptr;
            }
            return self->cardShell(self->pointageCardContent(manualMode, actions), QMargins(14, 14, 14, 0));
        },
        m_inputs.onRefresh);
    return m_pointageSurface;
}

QWidget *DashboardTab::pointageCardContent(bool manualMode, QWidget *actions)
{
    DashboardPointageCardContent::Inputs in;
    in.users = m_inputs.result.pointage_users;
    in.manualMode = manualMode;
    in.busyUserIds = m_inputs.busyPointageUserIds;
    in.onToggle = m_inputs.onTogglePointage;
    in.compact = m_compact;
    return new DashboardPointageCardContent(in, actions);
}

QWidget *DashboardTab::caisseCard()
{
    const QVTDashboardCaisse &caisse = m_inputs.result.caisse;
    const bool open = caisse.is_open == 1;
    const QColor color = toneColor(caisse.action_tone);
    const bool desktop = qvtUsesDesktopControls();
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
        TapWidget *x = printButton(u"Imprimer le ticket X"_s, m_inputs.ticketXBusy, m_inputs.onPrintTicketX,
                                   KitColor::amber);
        x->setObjectName(u"dashboardTicketX"_s);
        TapWidget *z = printButton(u"Imprimer le dernier ticket Z"_s, m_inputs.ticketZBusy, m_inputs.onPrintTicketZ,
                                   KitColor::green);
        z->setObjectName(u"dashboardTicketZ"_s);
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
    main.onTap = m_inputs.onCaisseAction;
    auto *button = new DashboardOutlineButton(main, body);
    button->setObjectName(u"dashboardCaisseMain"_s);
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
    button->setEnabled(!busy && !m_inputs.caisseBusy);
    return button;
}

QWidget *DashboardTab::haccpCard(const QVTHygieneOverviewModule &module)
{
    auto *card = new DashboardHaccpCard(module, m_compact);
    const QString key = module.module_key;
    if (auto open = m_inputs.onOpenHaccpModule)
        card->setTapAction([open, key] { open(key); });
    return card;
}
