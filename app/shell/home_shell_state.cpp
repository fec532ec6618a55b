// The home shell's life: start-up, the application lifecycle, the update
// gate, the print channel, sign-out and disposal.

#include "home_shell_state.h"

#include "client/mobile_api_client.h"
#include "client/print_agent.h"
#include "client/print_channel.h"
#include "client/session_storage.h"
#include "frame/desktop_updates.h"
#include "platform/preferences_store.h"
#include "backoffice/shell_support.h"
#include "platform/task_launch.h"
#include "reports/shell_reports.h"
#include "shell/page_table.h"
#include "shell/shell_establishments.h"
#include "shell/shell_lock.h"
#include "shell/shell_virtual_restaurants.h"

#include <QApplication>
#include <QTimer>

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace {

// The factories live in a function-local static, so registerPart works even from another file's
// static initialiser; a factory added after a shell was built reaches only shells built later.
std::vector<HomeShellState::PartFactory> &partFactories()
{
    static std::vector<HomeShellState::PartFactory> factories;
    return factories;
}

} // namespace

void HomeShellState::registerPart(PartFactory factory)
{
    // An empty std::function is dropped here, so the constructor's loop can call every stored
    // factory without checking it.
    if (factory)
        partFactories().push_back(std::move(factory));
}

HomeShellState::HomeShellState(HomeShellConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_client(m_config.client)
    , m_lock(std::make_unique<ShellLock>(*this))
    , m_reports(std::make_unique<ShellReports>(*this))
    , m_support(std::make_unique<ShellSupport>(*this))
    , m_establishments(std::make_unique<ShellEstablishments>(*this))
    , m_virtualRestaurants(std::make_unique<ShellVirtualRestaurants>(*this))
{
    // The shell owns the client for the signed-in life.
    if (m_client)
        m_client->setParent(this);
    imagePicker = qvtImagePicker();
    // Keys come from the process-wide counter, so two shells never share a tab key and a new
    // shell's pages are built afresh.
    clientsCrmTabKey = newPageKey();
    articlesTabKey = newPageKey();
    rayonsTabKey = newPageKey();
    optionsTabKey = newPageKey();
    deliveryMapTabKey = newPageKey();
    tablePlanTabKey = newPageKey();

    // A fresh dashboard record sets the idle-lock delay, the service start
    // and the bounds of the orders period.
    connect(m_reports.get(), &ShellReports::dashboardApplied, this, [this](const QVTDashboardResult &record) {
        // The qint64 is clamped to -1..1,000,000 before the int cast so a huge value cannot
        // overflow; for example, 5,000,000 arrives as 1,000,000.
        lock().applyIdleLockSeconds(int(std::clamp<qint64>(record.lock_seconds, -1, 1000000)));
        const QString service = record.service_time.trimmed();
        // A blank service time keeps the previous one, which defaults to "04:00:00".
        if (!service.isEmpty())
            serviceTime = service;
        const QString start = record.start_sql.trimmed();
        const QString end = record.end_sql.trimmed();
        // Start and end are replaced only as a pair, so a record carrying one bound never leaves
        // the period half-updated.
        if (!start.isEmpty() && !end.isEmpty()) {
            ordersStartSql = start;
            ordersEndSql = end;
        }
    });

    // All named parts exist by now, so a factory may reach any accessor; a factory returning null
    // adds nothing.
    for (const PartFactory &factory : partFactories()) {
        if (std::unique_ptr<ShellPart> part = factory(*this))
            m_registeredParts.push_back(std::move(part));
    }
}

HomeShellState::~HomeShellState()
{
    // dispose() runs first so every part still gets shellDisposed and the client's requests end
    // while all parts exist.
    dispose();
    // The parts go before the core they point at.
    m_registeredParts.clear();
    m_virtualRestaurants.reset();
    m_establishments.reset();
    m_support.reset();
    m_reports.reset();
    m_lock.reset();
}

std::vector<ShellPart *> HomeShellState::parts() const
{
    // Named parts come first in a fixed order, then registered ones in registration order; every
    // hook loop follows this order.
    std::vector<ShellPart *> all{m_lock.get(), m_reports.get(), m_support.get(), m_establishments.get(), m_virtualRestaurants.get()};
    for (const std::unique_ptr<ShellPart> &part : m_registeredParts)
        all.push_back(part.get());
    return all;
}

void HomeShellState::updatePartsBackgroundWork()
{
    for (ShellPart *part : parts())
        part->updateBackgroundWork();
}

void HomeShellState::stopPartsBackgroundWork()
{
    for (ShellPart *part : parts())
        part->stopBackgroundWork();
}

ShellOrdersPeriod HomeShellState::ordersPeriod() const
{
    return ShellOrdersPeriod{ordersPeriodApplied, ordersStartSql, ordersEndSql, serviceTime};
}

QVTMobileApiClient *HomeShellState::client() const
{
    return m_client.data();
}

quint64 HomeShellState::newPageKey()
{
    // The counter starts at 1, so the key fields' default 0 is not handed out as a page key.
    static std::atomic<quint64> next{1};
    return next++;
}

std::function<std::unique_ptr<QVTPrintAgent>(QVTMobileApiClient *, qint64)> &HomeShellState::printAgentFactory()
{
    // Stays empty until something installs a factory; start() then creates no print agent.
    static std::function<std::unique_ptr<QVTPrintAgent>(QVTMobileApiClient *, qint64)> factory;
    return factory;
}

QVTMobileApiClient *HomeShellState::handOnClient()
{
    // The flag makes dispose() skip m_client->dispose(), and unparenting keeps this QObject's
    // destruction from deleting the client; m_client still tracks it.
    m_clientHandedOn = true;
    if (m_client && m_client->parent() == this)
        m_client->setParent(nullptr);
    return m_client;
}

void HomeShellState::start()
{
    // A shell starts at most once and never after disposal.
    if (m_started || m_disposed)
        return;
    m_started = true;
    const QVTMobileSession &signedIn = m_config.session;

    showStartupOverlay = m_config.showStartupOverlay;
    page = canOpenPage(ShellPage::Dashboard) ? ShellPage::Dashboard : firstAllowedPage();

    // The print channel passed here is still the field's value; loadPrintChannel sends the stored
    // one later.
    if (m_client) {
        m_client->setEntreprise(signedIn.entreprise);
        m_client->setPrintChannel(printChannel);
    }

    // An agent is made only with a client, a non-empty token, the page_business permission and an
    // installed factory. m_printRelayOwner owns it, and printRelay is the raw pointer the client
    // and dispose() use.
    if (m_client && !signedIn.token.isEmpty() && signedIn.can(u"page_business"_s) && printAgentFactory()) {
        m_printRelayOwner = printAgentFactory()(m_client, signedIn.entreprise);
        printRelay = m_printRelayOwner.get();
        if (printRelay) {
            m_client->setPrintRelay(printRelay);
            // A throwing run() is only logged; the agent stays installed, so dispose() still
            // detaches and closes it.
            try {
                printRelay->run();
            } catch (...) {
                qDebug("Initialisation du relais d’impression indisponible.");
            }
        }
    }

    connect(QVTAppLifecycle::instance(), &QVTAppLifecycle::stateChanged, this, &HomeShellState::onLifecycleChanged);
    if (m_client) {
        // Queued: the refresh starts after the answer that brought the backend back.
        connect(
            m_client, &QVTMobileApiClient::backendReachableChanged, this,
            [this](bool reachable) {
                if (reachable && alive())
                    qvtLaunch(refreshAfterReconnect(), "Reconnexion");
            },
            Qt::QueuedConnection);
    }

    // None of these is awaited, so they can finish in any order, each after its own wait.
    qvtLaunch(lock().restoreAppLockState(), "Verrou");
    qvtLaunch(refreshOrders(false), "Commandes");
    qvtLaunch(refreshPreparationOrders(true), "Préparation");
    qvtLaunch(refreshDeliveryOrders(true), "Livraison");
    qvtLaunch(establishments().loadEstablishments(), "Établissements");
    qvtLaunch(reports().refreshDashboard(false), "Dashboard");
    qvtLaunch(reports().refreshPerte(true), "Perte");
    startOrdersRealtime();
    virtualRestaurants().startVirtualRestaurantsSync();
    qvtLaunch(support().loadSupportModule(), "Support");
    qvtLaunch(loadPrintChannel(), "Canal d’impression");
    // Parts hear shellStarted only after the core's loads were launched, then get their first
    // background-work update.
    for (ShellPart *part : parts())
        part->shellStarted();
    updatePartsBackgroundWork();

    if (showStartupOverlay) {
        // The timer is owned by this object, but the alive() check also covers a disposal before
        // the overlay delay ends.
        QPointer self(this);
        QTimer::singleShot(startupOverlayDuration, this, [self] {
            if (!self || !self->alive())
                return;
            self->showStartupOverlay = false;
            self->emitChanged();
        });
    }
    // One changed() covers the first page, the overlay flag and the print relay set above.
    emitChanged();
}

void HomeShellState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // Dropping the lifecycle connection first keeps a late Resumed from relaunching refreshes on a
    // disposed shell.
    disconnect(QVTAppLifecycle::instance(), nullptr, this, nullptr);
    realtimeActive = false;
    // The realtime loop reads this flag (realtimeEnded) to stop for good.
    m_realtimeEnded = true;

    if (printRelay) {
        // The client's relay is cleared only while it is still this shell's agent, so a relay
        // installed by someone else is left alone.
        if (m_client && m_client->printRelay() == printRelay)
            m_client->setPrintRelay(nullptr);
        // Close errors are swallowed because dispose() also runs from the destructor.
        try {
            printRelay->close();
        } catch (...) {
        }
        printRelay = nullptr;
        m_printRelayOwner.reset();
    }

    // Detaching stops the controller from asking this shell; the callbacks' QPointer covers any
    // call that still comes.
    if (desktopUpdates)
        desktopUpdates->detachHome(this);
    desktopUpdates = nullptr;

    const auto stopTimer = [](QTimer *&timer) {
        if (timer) {
            timer->stop();
            timer->deleteLater();
            timer = nullptr;
        }
    };
    // Parts hear shellDisposed before the client is disposed; alive() already returns false for
    // them.
    for (ShellPart *part : parts())
        part->shellDisposed();

    // The client goes with the shell unless it was handed on: its requests
    // end now, the object itself once the stack has unwound.
    if (m_client && !m_clientHandedOn)
        m_client->dispose();
}

// ---- application lifecycle ---------------------------------------------------

int HomeShellState::effectiveIdleLockSeconds(int seconds)
{
    // Worked cases: 0 or -1 give 600, 10 gives 30, 45 stays 45, and 100,000 gives 86,400.
    if (seconds <= 0)
        seconds = 600;
    return std::clamp(seconds, 30, 86400);
}

void HomeShellState::onLifecycleChanged(QVTAppLifecycleState state)
{
    if (!alive())
        return;
    switch (state) {
    case QVTAppLifecycleState::Resumed: {
        // Copying and clearing before the checks means a second Resumed without a pause in between
        // cannot lock again.
        const std::optional<QDateTime> since = backgroundedAt;
        backgroundedAt.reset();
        if (!lock().locked && since) {
            // Measured with the injectable clock. For example, backgrounded at 10:00 and resumed
            // at 10:12 with the default delay: 720 ≥ 600, so the session locks and the return
            // skips the refreshes below.
            const qint64 away = since->secsTo(clock());
            if (away >= effectiveIdleLockSeconds(lock().idleLockSeconds)) {
                qvtLaunch(lock().lockSession(false), "Verrouillage");
                return;
            }
        }
        lock().onUserInteraction(true);
        updateCallBoardPolling();
        updatePartsBackgroundWork();
        qvtLaunch(reports().refreshDashboard(true), "Dashboard");
        qvtLaunch(refreshPermissions(), "Permissions");
        break;
    }
    // These only record the time. Inactive followed by Paused overwrites it, so the idle time
    // counts from the later one.
    case QVTAppLifecycleState::Inactive:
    case QVTAppLifecycleState::Paused:
        backgroundedAt = clock();
        break;
    // Background work stops only here; it resumes through updatePartsBackgroundWork on a Resumed
    // that does not lock.
    case QVTAppLifecycleState::Detached:
        backgroundedAt = clock();
        stopPartsBackgroundWork();
        break;
    }
}

// ---- desktop updates -----------------------------------------------------------

void HomeShellState::setDesktopUpdates(DesktopUpdates *controller)
{
    // The same controller again is a no-op, so it is not detached and re-attached.
    if (!alive() || controller == desktopUpdates)
        return;
    if (desktopUpdates)
        desktopUpdates->detachHome(this);
    desktopUpdates = controller;
    if (controller) {
        QPointer self(this);
        controller->attachHome(
            this, [self] { return self && self->canInstallDesktopUpdate(); },
            [self] { return self && self->isIdleHome(); });
    }
}

bool HomeShellState::isIdleHome() const
{
    // An unset isTopRoute counts as nothing lying over the shell.
    return alive() && page == ShellPage::Dashboard && !lock().locked && (!isTopRoute || isTopRoute());
}

bool HomeShellState::canInstallDesktopUpdate() const
{
    // Until the stored lock state is loaded, no update may install.
    if (!alive() || !lock().lockStateLoaded)
        return false;
    if (showStartupOverlay || mobileMenuOpen || topBarDialogOpen)
        return false;
    if (lock().unlocking || loggingOut || lock().locking)
        return false;
    if (caisseActionBusy || ticketXBusy || ticketZBusy || newOrderBusy)
        return false;
    if (!pointageBusyUserIds.isEmpty() || !readyPhotoUploadIds.isEmpty())
        return false;
    if (isTopRoute && !isTopRoute())
        return false;
    // Only these two pages always allow a restart; the order editor decides for itself, and every
    // other page refuses.
    if (page == ShellPage::Dashboard || page == ShellPage::Orders)
        return true;
    if (page == ShellPage::OrderEditor) {
        // An unset callback and an editor answering none both count as false.
        const std::optional<bool> editor = orderEditorCanRestart ? orderEditorCanRestart() : std::nullopt;
        return editor.value_or(false);
    }
    return false;
}

// ---- print channel, settings callbacks ---------------------------------------

QCoro::Task<> HomeShellState::loadPrintChannel()
{
    // The load may finish after the shell is gone, hence the guard read after the wait.
    QPointer self(this);
    int value = 1;
    try {
        value = co_await QVTPrintChannelStorage::load();
    } catch (...) {
        co_return; // the channel stays 1
    }
    if (!self || !alive())
        co_return;
    printChannel = qvtNormalizePrintChannel(value);
    if (m_client)
        m_client->setPrintChannel(value);
    emitChanged();
}

// Each refresh is launched, not awaited, so this returns before any of them finishes.
void HomeShellState::refreshAfterSettingsSave()
{
    if (!alive())
        return;
    qvtLaunch(establishments().loadEstablishments(), "Établissements");
    qvtLaunch(reports().refreshDashboard(true), "Dashboard");
    qvtLaunch(refreshOrders(true), "Commandes");
    qvtLaunch(refreshTestAppOrderFromApi(true), "Commande ouverte");
}

void HomeShellState::refreshAfterUsersChanged()
{
    if (!alive())
        return;
    qvtLaunch(reports().refreshDashboard(true), "Dashboard");
}

// ---- sign-out -------------------------------------------------------------------

QCoro::Task<> HomeShellState::logout()
{
    // A sign-out already running, or a disposed shell, makes a second call a no-op; changed() then
    // lets the screen show it as busy.
    if (loggingOut || !alive())
        co_return;
    QPointer self(this);
    loggingOut = true;
    emitChanged();

    // Every step runs even when an earlier one failed: the stored sign-in must
    // not outlive a sign-out, and the user must reach the login page.
    QStringList failures;
    // The token goes before the first wait, so nothing sent during the sign-out carries it.
    if (m_client)
        m_client->clearToken();
    try {
        co_await QVTMobileSessionStorage::clear();
    } catch (const std::exception &e) {
        failures << u"connexion enregistrée : "_s + QString::fromUtf8(e.what());
    } catch (...) {
        failures << u"connexion enregistrée"_s;
    }
    if (!failures.isEmpty()) {
        // The secure store refused: at least the base URL and any session kept
        // in the preferences go, so the next start finds no usable sign-in there.
        try {
            // Errors from the fallback removal are swallowed, so the lock reset below still runs.
            QVTPreferencesStore::shared().remove(QVTMobileSessionStorage::sessionKey);
            QVTPreferencesStore::shared().remove(QVTMobileSessionStorage::baseUrlKey);
        } catch (...) {
        }
    }
    try {
        co_await QVTAppLockStorage::setLocked(false);
    } catch (const std::exception &e) {
        failures << u"verrouillage : "_s + QString::fromUtf8(e.what());
    } catch (...) {
        failures << u"verrouillage"_s;
    }
    // If the shell went away during the waits, nothing is shown and the login page is not opened.
    if (!self || !alive())
        co_return;
    if (!failures.isEmpty()) {
        qDebug("Déconnexion incomplète : %s", qPrintable(failures.join(u", "_s)));
        showNotice(u"Déconnexion effectuée, mais la connexion enregistrée n’a pas pu être entièrement effacée."_s,
                   ShellNoticeTone::Warning);
    }
    // showLoginPage replaces every route, which may take this shell down, hence the second check
    // before the flag is cleared.
    if (showLoginPage)
        showLoginPage();
    if (!self || !alive())
        co_return;
    loggingOut = false;
    emitChanged();
}
