#pragma once

// The home page (page 0): the dashboard record drawn as one scrolling column
// of cards. It holds no state of its own: the shell hands it the record, the
// busy flags and its actions (DashboardTabInputs) and hands it new ones after
// every change. The page then builds again only the steps whose inputs
// changed, in place in the same column; the others stay as they are, their
// taps reaching the page's current actions. A new width or text size lays
// the whole column out again. The time-clock card's header
// (PointageQrSurface) and the revenue chart live across every rebuild.
//
// The column, top to bottom, each step only under its condition: the desktop
// update card, the connect banner, the setup banners, the settings prompt,
// the app-update line, the alerts, the top indicator cards, the chart with
// the loss alerts, the mini cards, the HACCP incident banners, the
// marketplace orders, the HACCP module cards, then the time clock and the
// cash register.

#include "client/order.h"
#include "reports/dashboard_record.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

namespace DashboardIndicators {
class ChartCard;
}
class PointageQrSurface;
class QScrollArea;
class QVBoxLayout;
class QVTMobileApiClient;
class TapWidget;

struct DashboardTabInputs
{
    QVTDashboardResult result = QVTDashboardResult::empty();
    bool canSeeStats = true;
    QMap<QString, bool> permissions; // the session's, second source of the module gates
    QVTMobileApiClient *apiClient = nullptr;
    std::function<QCoro::Task<>()> onRefresh; // silent
    std::function<void(const QVTDashboardAlert &alert)> onAlertTap;
    std::function<void()> onOpenLosses;
    std::function<void()> onOpenBusinessSettings;
    std::function<void()> onConnectRestaurants;
    std::function<void()> onOpenUsers;
    std::function<void()> onOpenArticles;
    std::function<void()> onOpenTables;
    std::function<void()> onOpenHaccp;
    std::function<QCoro::Task<>(QString key)> onDismissStartPrompt;
    std::function<void(const QVTPointageUser &user)> onTogglePointage;
    std::function<void()> onCaisseAction;
    std::function<void()> onPrintTicketX;
    std::function<void()> onPrintTicketZ;
    QSet<qint64> busyPointageUserIds;
    bool caisseBusy = false;
    bool ticketXBusy = false;
    bool ticketZBusy = false;
    std::function<void(const QString &moduleKey)> onOpenHaccpModule;
    std::function<void(const Order &order)> onMarketplacePhoto;
};

// The steps of the column, in order.
enum class DashboardStep {
    UpdateCard,
    ConnectBanner,
    SetupBanners,
    SettingsPrompt,
    AppUpdateLine,
    Alerts,
    Indicators,
    ChartAndLosses,
    MiniCards,
    IncidentBanners,
    MarketplaceOrders,
    HaccpModules,
    PointageAndCaisse,
};

// The steps a record shows, in order (the update card only where an update
// controller is in scope).
QList<DashboardStep> dashboardSteps(const DashboardTabInputs &inputs, bool updateScope);

// Whether a step built from `before` shows something else for `after` (at
// the same width and text size): its part of the record, the flags and
// gates it reads, or which of its actions are given.
bool dashboardStepChanged(DashboardStep step, const DashboardTabInputs &before, const DashboardTabInputs &after);

class DashboardTab : public QWidget
{
    Q_OBJECT
public:
    explicit DashboardTab(DashboardTabInputs inputs, QWidget *parent = nullptr);

    // New inputs: the page is laid out again.
    void setInputs(DashboardTabInputs inputs);
    const DashboardTabInputs &inputs() const { return m_inputs; }
    // W at most 768. W is the width the cards are laid out in: the page's
    // width less the column's 10-pixel margins.
    static bool isNarrowWidth(int width) { return width <= 768; }
    bool narrow() const { return m_narrow; }
    double layoutWidth() const { return columnWidth(); }
    // The revenue chart, kept from one layout to the next (none while the
    // page shows no chart).
    DashboardIndicators::ChartCard *chartCard() const;
    // The time-clock card's header (none while the time-clock gate is closed
    // or before the page has a client).
    PointageQrSurface *pointageSurface() const;
    // The chart's bar animation; tests and benchmarks set 0.
    int chartAnimationMs = 240;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The update controller's scope is found once the page is placed.
    void showEvent(QShowEvent *event) override;

private:
    struct Part {
        DashboardStep step;
        QPointer<QWidget> widget;
        bool fresh = false; // built by this update
    };
    // The whole column anew (first layout, a new width or text size, the
    // update scope found), or only the steps whose inputs changed.
    void rebuild();
    void update();
    QWidget *buildStep(DashboardStep step);
    // The time clock and the cash register, each card built again only
    // when its own inputs changed; false when the block must be built anew.
    bool updatePointageAndCaisse(QWidget *block);
    // The chart takes the new record in place and the loss card is built
    // again only when its lines changed; false when the block must be built
    // anew.
    bool updateChartAndLosses(QWidget *block);
    // Lays the parts out in the column, with their gaps.
    void placeParts();
    // A part that goes: the kept header and chart leave it first.
    void retire(QWidget *part);
    // An action of the inputs as handed to a widget: it calls the page's
    // current one (none when the inputs give none).
    template<typename R, typename... Args>
    std::function<R(Args...)> relay(std::function<R(Args...)> DashboardTabInputs::*member);
    // One builder per step; a step without a widget (null) takes no room.
    QWidget *buildUpdateCardStep();
    QWidget *buildConnectBannerStep();
    QWidget *buildSetupBannersStep();      // the lock and inventory banners
    QWidget *buildSettingsPromptStep();
    QWidget *buildAppUpdateStep();
    QWidget *buildAlertsStep();
    QWidget *buildIndicatorsStep();        // the three top cards
    QWidget *buildChartAndLossesStep();    // the revenue chart and loss alerts
    QWidget *buildMiniCardsStep();
    QWidget *buildIncidentBannersStep();
    QWidget *buildMarketplaceStep();       // the marketplace order cards
    QWidget *buildHaccpModulesStep();
    QWidget *buildPointageAndCaisseStep();

    // The cards of the last block.
    QWidget *pointageCard();
    QWidget *pointageCardContent(bool manualMode, QWidget *actions);
    QWidget *caisseCard();
    TapWidget *printButton(const QString &label, bool busy, std::function<void()> action, const QColor &color);
    QWidget *haccpCard(const QVTHygieneOverviewModule &module);
    QWidget *cardShell(QWidget *child, QMargins inset = QMargins(14, 14, 14, 14));
    double columnWidth() const;

    DashboardTabInputs m_inputs;
    bool m_narrow = false;
    bool m_compact = true;
    bool m_updateScope = false;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_content;
    QVBoxLayout *m_column = nullptr;
    QList<Part> m_parts;
    DashboardTabInputs m_shown; // the inputs m_parts were built from
    QPointer<PointageQrSurface> m_pointageSurface;
    QPointer<DashboardIndicators::ChartCard> m_chart;
    QPointer<QWidget> m_caisseCard; // in the last block
    double m_builtWidth = -1;
};
