/*
 * Reads the call board for this device's call screen over the current business day, keeps the last
 * good result, and raises a ready call-out when a new order enters the ready list. Polling,
 * realtime passes, pulls and taps all go through refreshCallBoard, and callBoardRefreshing lets
 * only one read run at a time. Each successful read first passes through
 * trackCallBoardReadyChanges, which compares the ready ids with the previous read. A newly ready
 * order starts a looping pulse animation, a one-shot timer that ends it, and the call-ready sound.
 * A tap sends the order's action, keeps its id busy until it is done, then reads the board, orders
 * and dashboard again.
 */
#include "shell_call_board.h"

#include "callscreens/mobile_api_client_call_board.h"
#include "client/date_time_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/order_display.h"
#include "client/service_day.h"
#include "platform/host_channel.h"
#include "platform/host_sound.h"
#include "platform/preferences_store.h"
#include "platform/task_launch.h"

#include <QDebug>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QVariantAnimation>

#include <chrono>
#include <exception>

using namespace Qt::Literals::StringLiterals;

ShellCallBoard::ShellCallBoard(ShellPartHost &host, QObject *parent)
    : ShellPart(host, parent)
{
    // One loop is a whole pulse, out and back (callReadyFlashPulse).
    callReadyFlashController = new QVariantAnimation(this);
    callReadyFlashController->setStartValue(0.0);
    callReadyFlashController->setEndValue(1.0);
    // The loop is twice pulseDuration because callReadyFlashPulse rises over the first half of
    // each loop and falls over the second; with 900 ms one loop lasts 1800 ms. A loop count of -1
    // repeats until endFlash or shellDisposed stops it.
    callReadyFlashController->setDuration(int(2 * pulseDuration.count()));
    callReadyFlashController->setLoopCount(-1);
    callReadyFlashTimer = new QTimer(this);
    // Single-shot: the call-out ends once, flashDuration after the last flash started.
    callReadyFlashTimer->setSingleShot(true);
    connect(callReadyFlashTimer, &QTimer::timeout, this, &ShellCallBoard::endFlash);
}

ShellCallBoard::~ShellCallBoard() = default;

double ShellCallBoard::callReadyFlashPulse() const
{
    if (!callReadyFlashController || callReadyFlashController->state() != QAbstractAnimation::Running)
        return 0.0;
    const int duration = callReadyFlashController->duration();
    if (duration <= 0)
        return 0.0;
    // Phase is the position within the current loop, from 0 to 1, turned into a triangle wave.
    // With a duration of 1800: loop time 450 gives phase 0.25 and pulse 0.5, 900 gives 1.0, 1350
    // gives phase 0.75 and pulse 0.5 again.
    const double phase = double(callReadyFlashController->currentLoopTime()) / duration;
    return phase <= 0.5 ? 2 * phase : 2 * (1 - phase);
}

qint64 ShellCallBoard::establishmentId() const
{
    // The installer's hook wins; otherwise the client's establishment is used, and 0 when there is
    // no client.
    if (entreprise)
        return entreprise();
    QVTMobileApiClient *client = host().client();
    return client ? client->entreprise() : 0;
}

// ---- reading the board ----------------------------------------------------------------

void ShellCallBoard::updateCallBoardPolling()
{
    if (!host().alive() || host().currentPage() != callBoardPage || (isLocked && isLocked()))
        return;
    // The read is silent when the board already holds orders, so a poll neither clears the shown
    // error nor replaces a good board with a failure.
    qvtLaunch(refreshCallBoard(!callBoard.isEmpty()), "Appel");
}

QCoro::Task<> ShellCallBoard::refreshCallBoard(bool silent)
{
    // A second call while a read is running returns at once; the running read updates the board
    // for both.
    if (callBoardRefreshing || !host().alive())
        co_return;
    // The part can be destroyed during the await; after it, no member is touched unless self still
    // points to it.
    QPointer self(this);
    callBoardRefreshing = true;
    // A loud read clears the old error and repaints before the request goes out.
    if (!silent) {
        callBoardError.clear();
        host().emitChanged();
    }
    // May create and store the screen id on first use.
    const QString screenId = ensureCallScreenId();
    const auto [start, end] = callBoardRangeSql();
    std::optional<QVTCallBoardResult> result;
    QString error;
    try {
        QVTMobileApiClient *client = host().client();
        if (!client)
            throw QVTApiException(u"Session API absente."_s);
        result = co_await fetchCallBoard(*client, establishmentId(), screenId, start, end);
    } catch (const QVTApiException &e) {
        error = e.message;
    } catch (...) {
        error = u"Chargement de l'appel impossible."_s;
    }
    if (!self)
        co_return;
    // The flag is dropped before the alive check, so a dead host still leaves the part able to
    // read later.
    callBoardRefreshing = false;
    if (!host().alive())
        co_return;
    // A success replaces the board and clears any error, silent or not; the ready ids are compared
    // before the board is replaced.
    if (result) {
        trackCallBoardReadyChanges(*result);
        callBoard = std::move(*result);
        callBoardLoading = false;
        callBoardError.clear();
        host().emitChanged();
        co_return;
    }
    // A failed silent read over a non-empty board changes nothing, so a passing failure does not
    // blank the screen. A loud read, or a silent one over an empty board, shows the error.
    if (silent && !callBoard.isEmpty())
        co_return;
    callBoardLoading = false;
    callBoardError = error;
    host().emitChanged();
}

std::pair<QString, QString> ShellCallBoard::callBoardRangeSql(const QDateTime &now, const QString &serviceTime)
{
    const QDate day = qvtServiceBusinessDay(now, serviceTime);
    const QDateTime start = qvtServiceStartForDay(day, serviceTime);
    // The end is one second before the next business day's service start, so the ranges of two
    // consecutive days never overlap.
    const QDateTime end = qvtServiceStartForDay(day.addDays(1), serviceTime).addSecs(-1);
    return {qvtToSqlDateTime(start), qvtToSqlDateTime(end)};
}

std::pair<QString, QString> ShellCallBoard::callBoardRangeSql() const
{
    // An unset hook or a blank service time falls back to 04:00:00.
    QString service = serviceTime ? serviceTime().trimmed() : QString();
    if (service.isEmpty())
        service = u"04:00:00"_s;
    return callBoardRangeSql(host().now(), service);
}

QString ShellCallBoard::ensureCallScreenId()
{
    // The cached id comes first, then the preferences; a new id is made and stored only when both
    // are blank, so the device keeps one id across runs.
    const QString known = callScreenId.trimmed();
    if (!known.isEmpty())
        return known;
    const QString key = QString::fromLatin1(callScreenIdKey);
    QVTPreferencesStore &store = QVTPreferencesStore::shared();
    QString id = store.text(key).value_or(QString()).trimmed();
    if (id.isEmpty()) {
        const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        // The id joins the microseconds since the epoch and a random number below 999999, as
        // "screen_<micros>_<n>".
        id = u"screen_%1_%2"_s.arg(micros).arg(QRandomGenerator::global()->bounded(999999));
        store.setText(key, id);
    }
    callScreenId = id;
    if (host().alive())
        host().emitChanged();
    return id;
}

// ---- the ready call-out -----------------------------------------------------------------

void ShellCallBoard::trackCallBoardReadyChanges(const QVTCallBoardResult &result)
{
    // Only positive ids are tracked; an order without one is never announced.
    QSet<qint64> fresh;
    for (const QVTCallBoardOrder &order : result.ready) {
        if (order.id > 0)
            fresh.insert(order.id);
    }
    // The first read only records the ready set, so orders that were already ready when the board
    // was first read raise no call-out.
    if (!callBoardReadyPrimed) {
        callBoardReadyIds = fresh;
        callBoardReadyPrimed = true;
        return;
    }
    std::optional<QVTCallBoardOrder> found;
    // Only the first newly ready order, in the reply's order, is called out, even when several
    // become ready together.
    for (const QVTCallBoardOrder &order : result.ready) {
        if (order.id > 0 && !callBoardReadyIds.contains(order.id)) {
            found = order;
            break;
        }
    }
    // The set is replaced before the page checks, so an order that became ready while another page
    // was shown, or while something lay over the shell, is never announced later. An unset
    // isTopRoute counts as on top.
    callBoardReadyIds = fresh;
    if (!found || host().currentPage() != callBoardPage || (isTopRoute && !isTopRoute()))
        return;
    showCallReadyFlash(*found);
    playCallReadySound();
}

QString ShellCallBoard::callNumber(const QVTCallBoardOrder &order)
{
    return qvtCallBoardNumber(order);
}

QString ShellCallBoard::callModeLabel(const QVTCallBoardOrder &order)
{
    // Keys are compared after normalisation. "del" and "dbr" share a label, and any other key
    // falls back to the platform label, with "Commande" as the default.
    const QString mode = qvtNormalizeModeKey(order.mode);
    if (mode == u"sp")
        return u"Sur place"_s;
    if (mode == u"ae")
        return u"A emporter"_s;
    if (mode == u"del" || mode == u"dbr")
        return u"Livraison par le restaurant"_s;
    if (mode == u"dbu")
        return u"Livraison par Uber Eats"_s;
    if (mode == u"dbd")
        return u"Livraison par Deliveroo"_s;
    if (mode == u"dbp")
        return u"Livraison par la plateforme"_s;
    return qvtNormalizePlatformDeliveryLabel(order.platform_label, u"Commande"_s);
}

void ShellCallBoard::showCallReadyFlash(const QVTCallBoardOrder &order)
{
    const QString number = callNumber(order);
    const QString label = callModeLabel(order);
    // Stopping both first lets a new order restart the call-out: the pulse starts again from 0 and
    // the timer runs a full flashDuration. The duration is set again to pick up a changed
    // pulseDuration.
    callReadyFlashTimer->stop();
    callReadyFlashController->stop();
    callReadyFlashController->setDuration(int(2 * pulseDuration.count()));
    callReadyFlashNumber = number;
    callReadyFlashLabel = label;
    callReadyFlashVisible = true;
    callReadyFlashController->start();
    callReadyFlashTimer->start(flashDuration);
    if (host().alive())
        host().emitChanged();
}

void ShellCallBoard::endFlash()
{
    // Once the animation is stopped, callReadyFlashPulse returns 0.
    callReadyFlashController->stop();
    callReadyFlashVisible = false;
    if (host().alive())
        host().emitChanged();
}

void ShellCallBoard::playCallReadySound()
{
    // The flag and the last play time are passed by reference along with soundGap; the host
    // channel plays the sound itself.
    qvtPlaySpacedSound(callReadySoundPlaying, callReadySoundLastAt, host().now(), soundGap,
                       [] { return qvtHostChannels().playCallReadySound(); });
}

// ---- a tapped order -----------------------------------------------------------------------

QCoro::Task<> ShellCallBoard::onCallBoardOrderTap(QVTCallBoardOrder order)
{
    const qint64 id = order.id;
    // Only orders with a positive id and preparation status 1 or 2 take a tap, and the status is
    // passed on to the action. A second tap while the order's action is in flight is ignored.
    if (id <= 0 || (order.status_preparation != 1 && order.status_preparation != 2)
        || callBoardBusyOrderIds.contains(id) || !host().alive())
        co_return;
    QPointer self(this);
    callBoardBusyOrderIds.insert(id);
    // Repaints at once so the page can show the order as busy.
    host().emitChanged();
    QString notice;
    std::exception_ptr other;
    try {
        QVTMobileApiClient *client = host().client();
        if (!client)
            throw QVTApiException(u"Session API absente."_s);
        // After the action, the board is read again silently, then the orders and dashboard when
        // their hooks are set. Each step checks self and alive because either may go away during
        // an await.
        co_await callBoardAction(*client, establishmentId(), id, ensureCallScreenId(), order.status_preparation);
        if (self && host().alive())
            co_await refreshCallBoard(true);
        if (self && host().alive() && refreshOrders)
            co_await refreshOrders();
        if (self && host().alive() && refreshDashboard)
            co_await refreshDashboard();
    } catch (const QVTApiException &e) {
        notice = e.message;
    } catch (...) {
        // Other exceptions are held so that the busy id is still cleared and the page repainted
        // before they are rethrown.
        other = std::current_exception();
    }
    if (!self)
        co_return;
    // The busy id is removed after success or failure, unless the part itself is gone.
    callBoardBusyOrderIds.remove(id);
    if (host().alive()) {
        if (!notice.trimmed().isEmpty())
            host().showNotice(notice.trimmed());
        host().emitChanged();
    }
    if (other)
        std::rethrow_exception(other);
}

// ---- hooks ------------------------------------------------------------------------------

void ShellCallBoard::shellStarted()
{
    // Creating the id at start means it is already stored before the first read.
    ensureCallScreenId();
}

QCoro::Task<> ShellCallBoard::realtimeRefreshPass()
{
    // Realtime passes read only on page 6 and not while a read runs, always silently.
    if (host().currentPage() == callBoardPage && !callBoardRefreshing)
        co_await refreshCallBoard(true);
}

QCoro::Task<> ShellCallBoard::refreshPageFromPull(int page)
{
    Q_UNUSED(page);
    // A pull is a loud read: it clears the error first and shows a failure even over an existing
    // board.
    co_await refreshCallBoard(false);
}

void ShellCallBoard::shellDisposed()
{
    // Stopping both keeps endFlash and the pulse from running after disposal.
    callReadyFlashTimer->stop();
    callReadyFlashController->stop();
    callReadyFlashVisible = false;
}
