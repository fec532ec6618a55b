#pragma once

// The home shell's state: its core holds what more than one page needs
// (configuration and hooks, lifecycle, pages and permissions, the menu, the
// live order lists and the realtime loop), the shell's timers, the busy flags
// of its actions and the operations the pages receive as callbacks. No
// painting here: HomeShell draws from it and follows changed().
//
// Each subsystem keeps its own fields and operations in a part declared in
// its folder (frame/shell_part.h): the core owns it and reaches it by an
// accessor (state.reports()); a later subsystem registers its part
// (registerPart) instead of editing the core. Every operation runs on the UI
// loop; a coroutine checks that the state is still alive (alive()) after each
// wait before it touches a field.

#include "client/mobile_session.h"
#include "client/order.h"
#include "client/orders_result.h"
#include "frame/shell_part.h"
#include "platform/app_lifecycle.h"
#include "platform/image_picker.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DesktopUpdates;
class DialogRoute;
class QTimer;
class QVariant;
class QVTMobileApiClient;
class QVTPrintAgent;
class QWidget;
class ShellReports;
class ShellEstablishments;
class ShellLock;
class ShellSupport;
class ShellVirtualRestaurants;
struct QVTDashboardAlert;
struct QVTPointageUser;
struct QVTRealtimeEvent;
struct PeriodSelection;

// The screen's configuration: what its creator hands it.
struct HomeShellConfig
{
    std::function<void()> onToggleTheme;
    QVTMobileApiClient *client = nullptr; // taken over by the shell for its signed-in life
    QVTMobileSession session;
    QVTMobileAppConfig appConfig;
    bool showStartupOverlay = false;
};

class HomeShellState : public QObject, public ShellPartHost
{
    Q_OBJECT
public:
    explicit HomeShellState(HomeShellConfig config, QObject *parent = nullptr);
    ~HomeShellState() override;

    // --- configuration ---------------------------------------------------------
    const HomeShellConfig &config() const { return m_config; }
    QVTMobileApiClient *client() const override;
    const QVTMobileSession &session() const { return m_config.session; }
    // Hands the client on to a new shell (an unlock by another user): this
    // shell's disposal then leaves its orders socket alone and does not delete it.
    QVTMobileApiClient *handOnClient();

    // --- start-up and disposal -------------------------------------------------
    // The start-up sequence: first page, client establishment and print
    // channel, print agent, observers, then the first loads (not awaited).
    void start();
    bool started() const { return m_started; }
    // Stops every timer, the realtime loop and the print agent; idempotent.
    // Runs from the destructor at the latest.
    void dispose();
    bool disposed() const { return m_disposed; }
    // The state is still on screen (not disposed).
    bool alive() const override { return !m_disposed; }

    // --- parts ---------------------------------------------------------------------
    // The idle lock's part: the stored flag, the idle timer, the lock and the unlock.
    ShellLock &lock() const { return *m_lock; }
    // The reports' part: dashboard, losses, business days.
    ShellReports &reports() const { return *m_reports; }
    // The support card's part: support code, countdown, support line.
    ShellSupport &support() const { return *m_support; }
    // The establishments' part: the list, the multi-restaurant page, the switch.
    ShellEstablishments &establishments() const { return *m_establishments; }
    // The virtual restaurants' part: their dialog and background sync.
    ShellVirtualRestaurants &virtualRestaurants() const { return *m_virtualRestaurants; }
    // Adds a subsystem's own state to every shell made from then on; that
    // state reaches the shell through ShellPartHost and hears from it through
    // the hooks it overrides.
    using PartFactory = std::function<std::unique_ptr<ShellPart>(HomeShellState &state)>;
    static void registerPart(PartFactory factory);
    // The registered part of a type; null when none was registered.
    template<typename T>
    T *part() const
    {
        for (const std::unique_ptr<ShellPart> &candidate : m_registeredParts) {
            if (auto *found = qobject_cast<T *>(candidate.get()))
                return found;
        }
        return nullptr;
    }

    // The background-work hooks of every part (ShellPart): the lock stops
    // them while the shell is locked.
    void updatePartsBackgroundWork();
    void stopPartsBackgroundWork();
    // The page or the lock may have changed (a page selected, the return to
    // the foreground, the lock restored open, an unlock, an order dropped,
    // shown or opened): the call board is read when page 6 is shown.
    void updateCallBoardPolling();

    // --- what the parts read (ShellPartHost) -----------------------------------------
    QDateTime now() const override { return clock(); }
    int currentPage() const override { return page; }
    ShellOrdersPeriod ordersPeriod() const override;
    void emitChanged() override { Q_EMIT changed(); }
    void showNotice(const QString &message, ShellNoticeTone tone = ShellNoticeTone::Inferred) override
    {
        Q_EMIT notice(message, tone);
    }

    // --- seams and durations (tests shorten them) -----------------------------
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    std::chrono::milliseconds startupOverlayDuration{700};
    std::chrono::milliseconds realtimeRetryDelay{2000};
    std::chrono::milliseconds preparationSoundGap{900};
    std::chrono::milliseconds emptyPullWait{120};
    std::chrono::milliseconds supportPullWait{180};
    int realtimeWaitSeconds = 6;
    // The cash register's request (open, close, X and Z tickets); empty: the
    // backend's (dashboardCaisseAction). Tests fail it in ways no reply can.
    std::function<QCoro::Task<QJsonObject>(QVTMobileApiClient &client, QString action, QString serviceStart)>
        dashboardCaisseRequest;
    // The desktop print agent of a session that may open the business
    // settings (the printing subsystem installs the real one).
    static std::function<std::unique_ptr<QVTPrintAgent>(QVTMobileApiClient *client, qint64 entreprise)>
        &printAgentFactory();
    // Replaces every route by the login page (the screen sets it; tests too).
    std::function<void()> showLoginPage;
    // Whether nothing (dialog, screen) lies over the shell.
    std::function<bool()> isTopRoute;
    // Puts a new shell in this one's place (the screen sets it; tests record
    // it): allRoutes true removes every route of the navigator without a
    // transition, false replaces only the shell's own route. The new shell
    // takes config.client: a shell passing on its own client hands it on
    // first (handOnClient), so that its disposal leaves it alone.
    std::function<void(HomeShellConfig config, bool allRoutes)> replaceShell;
    // Pops the route on top of the navigator when it can be popped (the
    // screen sets it); false when nothing was popped.
    std::function<bool()> popRoute;
    // The order editor's answer while page 4 is shown (none: no editor state).
    std::function<std::optional<bool>()> orderEditorCanRestart;
    // The widget dialogs and pickers open over (the screen sets it).
    QPointer<QWidget> dialogContext;

    // ===================== fields (in the order of declaration) =================
    std::optional<QVTMobileSession> permissionSession;
    int page = 0;
    int pageBeforeMultiRestaurant = 0;
    std::optional<QVTEstablishmentsPeriod> multiRestaurantPeriod;
    bool cuisineMenuOpen = false;
    bool analyticsMenuOpen = false;
    bool inventaireMenuOpen = false;
    bool crmMenuOpen = false;
    bool hygieneMenuOpen = false;
    bool assistanceMenuOpen = false;
    bool parametresMenuOpen = false;
    bool mobileMenuOpen = false;
    int ticketsViewVersion = 0;
    QString ticketDetailTitle;
    quint64 clientsCrmTabKey = 0;
    QString clientDetailTitle;
    std::optional<qint64> clientDetailId; // the customer titled so, while the title is set
    bool ordersLoading = true;
    int printChannel = 1;
    QString ordersError;
    QList<Order> orders;
    QList<Order> preparationOrders;
    qint64 preparationZoneId = 0;
    int preparationRequestId = 0;
    QMap<qint64, QSet<qint64>> preparationLineIds;
    QMap<qint64, QList<PreparationLineChange>> preparationChanges;
    QList<Order> deliveryOrders;
    QString deliveryError;
    QVTOrdersStats ordersStats = QVTOrdersStats::empty();
    std::optional<Order> selectedOrder;
    int orderOpenRequestId = 0;
    QPointer<DesktopUpdates> desktopUpdates;
    std::optional<quint64> orderEditorKey;
    std::optional<qint64> orderEditorKeyOrderId;
    QString orderSource = QStringLiteral("order");
    bool realtimeRefreshBusy = false;
    bool backgroundDashboardRefreshBusy = false;
    bool realtimeActive = false;
    QString realtimeCursor;
    QString ordersStartSql;
    QString ordersEndSql;
    QString serviceTime = QStringLiteral("04:00:00");
    bool ordersPeriodApplied = false;
    QString ordersPeriodPreset = QStringLiteral("today");
    bool topBarDialogOpen = false;
    QVTPrintAgent *printRelay = nullptr; // owned (m_printRelayOwner)
    QSet<qint64> knownPreparationOrderIds;
    bool preparationSoundPrimed = false;
    bool preparationSoundPlaying = false;
    std::optional<QDateTime> lastPreparationSoundAt;
    int prepNormalSeconds = 400;
    int prepLateSeconds = 500;
    ImagePicker *imagePicker = nullptr; // the program's picker unless a test installs one
    QSet<qint64> readyPhotoUploadIds;
    QSet<qint64> pointageBusyUserIds;
    bool caisseActionBusy = false;
    bool ticketXBusy = false;
    bool ticketZBusy = false;
    bool newOrderBusy = false;
    bool loggingOut = false;
    bool showStartupOverlay = false;
    std::optional<QDateTime> backgroundedAt;
    quint64 articlesTabKey = 0;
    quint64 rayonsTabKey = 0;
    quint64 optionsTabKey = 0;
    quint64 deliveryMapTabKey = 0;
    quint64 tablePlanTabKey = 0;

    // ===================== lifecycle (home_shell_state.cpp) ====================
    QCoro::Task<> logout();
    QCoro::Task<> loadPrintChannel();
    bool canInstallDesktopUpdate() const;
    bool isIdleHome() const;
    // The update controller in scope changed (or was first found).
    void setDesktopUpdates(DesktopUpdates *controller);
    void refreshAfterSettingsSave();
    void refreshAfterUsersChanged();
    void onLifecycleChanged(QVTAppLifecycleState state);
    // The idle-lock delay in force: 0 or less means 600, then 30..86,400.
    static int effectiveIdleLockSeconds(int seconds);
    // A new page-state key (pages rebuilt afresh when theirs changes).
    static quint64 newPageKey();

    // ===================== pages and permissions (home_shell_pages.cpp) ========
    const QVTMobileSession &effectivePermissionSession() const;
    bool canOpenPage(int id) const;
    int firstAllowedPage() const;
    void selectPage(int id, bool closeMobileMenu = false);
    QCoro::Task<> refreshPermissions();
    bool canUseCartAction(const QString &key) const;
    bool hasMultipleReadyEstablishments() const;
    // The key under which the current page is built: a change builds it afresh.
    QString pageBuildKey(int id) const;
    // The order the editor shows: the selected one, else the first of the list.
    std::optional<Order> editorOrder() const;
    // Renews the editor's key when the order it shows changed (before a build).
    void renewOrderEditorKey();
    // What the body of the current page shows this build.
    enum class PageGuard { Page, Refused, DeliveryError, OrdersLoading, OrdersError, DashboardLoading, DashboardError };
    PageGuard pageGuard() const;
    // After a frame showing "Accès non autorisé.": move to the first allowed page.
    void correctRefusedPage(int firstAllowedAtBuild);
    // The period texts of this build: start, end and end day (local
    // date-time text), computed from the orders period or the business day.
    struct PeriodTexts
    {
        QString start;
        QString end;
        QString endDay;
    };
    PeriodTexts periodTexts() const;
    QCoro::Task<> refreshActiveTabFromPull();
    // The page's own refresh for pages 9, 10, 11, 23 and 24 (the screen sets it).
    std::function<QCoro::Task<>()> currentPageRefresh;
    // Opens the public call screen from the top bar's shortcut (the call
    // screens' part sets it; unset, the shortcut does nothing).
    std::function<QCoro::Task<>()> openPublicCallScreen;

    // ===================== menu and drawer (navigation_menu.cpp) ===============
    void openMobileMenu();
    void closeMobileMenu();
    void toggleMenuGroup(const QString &group);

    // ===================== live refresh (home_shell_realtime.cpp) ==============
    void startOrdersRealtime();
    QCoro::Task<> ordersRealtimeLoop();
    QCoro::Task<> refreshOrders(bool silent);
    // Takes an orders answer: period, service start, list, statistics, selection.
    void applyOrdersResult(QVTOrdersResult result);
    QCoro::Task<> refreshPreparationOrders(bool silent = true);
    QCoro::Task<> refreshDeliveryOrders(bool silent);
    QCoro::Task<> refreshTestAppOrderFromApi(bool silent);
    void onOrderUpdated(const Order &order);
    void onOrderDeleted(qint64 id);
    void onPreparationOrderGone(qint64 id);
    void showOrderInCart(const Order &order);
    QCoro::Task<> openOrderInTestApp(Order order, QString source);
    QCoro::Task<> openOrderByIdInTestApp(qint64 id);
    QCoro::Task<> uploadOrderReadyPhotoFromOrders(Order order, ImagePickSource source);
    void handlePreparationSound(const QList<Order> &kitchenOrders,
                                const QMap<qint64, QList<PreparationLineChange>> &changes);
    void playPrepareNewOrderSound();
    // A silent dashboard refresh unless one started by the loop is running.
    QCoro::Task<> backgroundDashboardRefresh();
    // The client reaches the backend again after failing to: the realtime
    // channel connects afresh, and the live lists, the parts' lists and the
    // current page's own data are refreshed silently, so nothing from before
    // the outage stays on screen.
    QCoro::Task<> refreshAfterReconnect();
    // The current page's silent refresh of its own data (the screen sets it).
    std::function<QCoro::Task<>()> currentPageSilentRefresh;
    // Whether the loop has ended for good (401/403 or disposal).
    bool realtimeEnded() const { return m_realtimeEnded; }
    // The thresholds as every kitchen and delivery answer sets them.
    static std::pair<int, int> normalizedThresholds(qint64 normal, qint64 late);


    // ===================== top bars (home_shell_top_bars.cpp) ====================
    // The title of a detail view (order editor, open ticket, open customer).
    std::optional<QString> detailTopBarTitle() const;
    void handleDetailTopBarBack();
    int orderDetailBackIndex() const;
    QString topBarUserName() const;
    QCoro::Task<> handleNewOrderFromHeader();
    void showCaisseClosedForNewOrderNotice();
    QCoro::Task<> openPointageQrFromHeader();
    // One top-bar dialog at a time: none at once when one is open or the
    // shell is gone; otherwise the value the dialog closed with.
    QCoro::Task<std::optional<QVariant>> showTopBarDialog(std::function<QWidget *(DialogRoute *route)> builder,
                                                          bool barrierDismissible = true);
    // The period dialogs (orders, losses, the multi-restaurant period).
    QCoro::Task<> openActivePeriodModal();
    QCoro::Task<> openOrdersPeriodModal(bool multiRestaurant = false);
    QCoro::Task<> openPertePeriodModal();
    // What the avatar of the top bars shows: the user's photo (from the
    // dashboard's time-clock users; empty: none) and the name's initial.
    struct TopBarAvatarInfo
    {
        QString imageUrl;
        QString initial;
    };
    TopBarAvatarInfo topBarAvatar(const QString &name) const;
    // Asks the customers page to close its open customer (the screen sets
    // it): false when the page is not there or had none open.
    std::function<bool()> closeClientsDetail;
    // The preset of multiRestaurantPeriod: "today", "last7", "last30" or "custom".
    QString multiRestaurantPeriodPreset;

    // ===================== periods (home_shell_periods.cpp) ======================
    // "Aujourd’hui", "7 derniers jours", "30 derniers jours" or "DD/MM/YYYY → DD/MM/YYYY" ("" when unreadable).
    QString ordersPeriodLabel() const;
    // The selection the orders' period dialog opens with.
    PeriodSelection ordersPeriodSelection(bool multiRestaurant) const;
    // The service start of the cash register's actions: the dashboard's, else the orders'.
    QString dashboardServiceTime() const;

    // ===================== dashboard actions (home_shell_dashboard.cpp) ===========
    // Each runs one request at a time under its busy flag (cleared on every
    // path), then refreshes the dashboard silently.
    QCoro::Task<> printDashboardTicketX();
    QCoro::Task<> printDashboardTicketZ();
    // "open" or "close" (the dashboard's button asks for dashboardCaisseToggleAction()).
    QCoro::Task<> runDashboardCaisseAction(QString action);
    // "close" while the held record says the cash register is open, else "open".
    QString dashboardCaisseToggleAction() const;
    // Clocks a time-clock employee out when running, else in.
    QCoro::Task<> toggleDashboardPointage(QVTPointageUser user);
    // Opens the HACCP dialog an alert's action names (none for other actions).
    QCoro::Task<> handleDashboardAlertTap(QVTDashboardAlert alert);

    // ===================== HACCP dialogs =======================================
    // (home_shell_haccp.cpp, home_shell_haccp_cleaning.cpp,
    // home_shell_haccp_dispatch.cpp, home_shell_equipment.cpp); none opens
    // without the hygiene pages' permission.
    QCoro::Task<> openHaccpIncidents();
    QCoro::Task<> openDashboardTemperatureModal(QString slotKey);
    QCoro::Task<> openDashboardCleaningModal();
    QCoro::Task<> openDashboardOilChangeModal();
    QCoro::Task<> openDashboardHaccpModal(QString moduleKey);
    // The HACCP log pages' entry dialogs.
    QCoro::Task<> openDashboardEquipmentsModal();
    QCoro::Task<> openDashboardThermalModal(QString kind);

    // ===================== equipment dialogs (home_shell_equipment.cpp) ==========
    // (with openDashboardEquipmentsModal above, the list "Température à relever")
    // The add dialog: true when an equipment was saved.
    QCoro::Task<bool> openDashboardAddEquipmentModal();
    // The other-type bottom sheet: the type chosen (the highlighted one
    // however it closed), none for an empty list or a closed shell.
    QCoro::Task<std::optional<QString>> openEquipmentTypePicker(QString currentType, QStringList types);

    // ===================== HACCP capture and labels (home_shell_haccp.cpp) =======
    // The traceability capture flow (camera, then the entry dialog), and the
    // expiry labelling dialog followed by the DLC label preview of its reply;
    // neither opens without the hygiene pages' permission.
    QCoro::Task<> openDashboardTracabiliteModal();
    QCoro::Task<> openDashboardEtiquetageDlcModal();
    // The label previews "Étiquette HACCP"; each completes when it closes.
    QCoro::Task<> openThermalLabelPrintModal(QJsonObject printData);
    QCoro::Task<> openDlcLabelPrintModal(QJsonObject printData);
    // The label's print instruction carried out, then its notice; failures
    // reach the caller.
    QCoro::Task<> printThermalLabel(QJsonObject printData);
    QCoro::Task<> printDlcLabel(QJsonObject printData);

    // ===================== HACCP dispatch (home_shell_haccp_dispatch.cpp) =======
    // True while a dialog opened through openDashboardHaccpModal is on
    // screen (or loading its data): one HACCP entry dialog at a time.
    bool haccpModalOpen = false;
    // Shows the log page of a module key (compared exactly); the hub for any
    // other key. selectPage checks the permission.
    void openHaccpModule(const QString &moduleKey);
    // The log page of a module key: the hub (14) for any other key.
    static int haccpModulePage(const QString &moduleKey);

Q_SIGNALS:
    // Any field changed: the screen rebuilds from the state.
    void changed();
    // A notice to show over the screen.
    void notice(const QString &message, ShellNoticeTone tone);

private:
    // Every part, named or registered, for the hooks.
    std::vector<ShellPart *> parts() const;
    // One order-event refresh pass (orders_changed, snapshot).
    QCoro::Task<> realtimeRefreshPass();
    QCoro::Task<> uploadReadyPhoto(Order order, ImagePickSource source);
    // The X or Z ticket: "print_x"/"ticket_x" or "print_z"/"ticket_z".
    QCoro::Task<> printDashboardTicket(QString action, QString replyKey, bool HomeShellState::*busy);
    QCoro::Task<QJsonObject> sendDashboardCaisseAction(QVTMobileApiClient &client, QString action);

    HomeShellConfig m_config;
    QPointer<QVTMobileApiClient> m_client;
    bool m_clientHandedOn = false;
    std::unique_ptr<QVTPrintAgent> m_printRelayOwner;
    bool m_started = false;
    bool m_disposed = false;
    bool m_realtimeEnded = false;
    // A refresh pass asked for while one runs: the running one goes round again.
    bool m_realtimePassAgain = false;
    // Request counters of the lists (a reply older than the last applied one is dropped).
    int m_ordersRequestId = 0;
    int m_ordersAppliedRequestId = 0;
    int m_deliveryRequestId = 0;
    int m_deliveryAppliedRequestId = 0;

    std::unique_ptr<ShellLock> m_lock;
    std::unique_ptr<ShellReports> m_reports;
    std::unique_ptr<ShellSupport> m_support;
    std::unique_ptr<ShellEstablishments> m_establishments;
    std::unique_ptr<ShellVirtualRestaurants> m_virtualRestaurants;
    std::vector<std::unique_ptr<ShellPart>> m_registeredParts;
};
