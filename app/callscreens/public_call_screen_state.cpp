/*
 * Keeps the public call board current and turns orders that have just become ready into
 * announcements: a flash, then a chime, then the order's voice. The board arrives by HTTP polling
 * and by pushes over a WebSocket; each push carries a cursor, and while a cursor is held polling
 * stops. HTTP uses one network manager that stores no cookies, follows no redirect and caches
 * nothing, and every request is capped in time and size. Stale work is dropped by counters:
 * socketAttempt for old sockets and boardGeneration for a refresh overtaken by a push. Flags
 * (refreshing, warming, announcing) keep each coroutine to one run at a time. start() runs once,
 * pause() and resume() follow the app lifecycle, and close() is final.
 */
#include "public_call_screen_state.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/wait_latch.h"
#include "platform/capped_reply_watch.h"
#include "platform/host_channel.h"
#include "platform/task_launch.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QVariantAnimation>
#include <QWebSocket>

#include <algorithm>
#include <exception>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Label under which every coroutine of the state is launched.
const char publicCallStateWhat[] = "Écran d'appel public";

// A jar that keeps nothing and offers nothing: the screen's requests carry
// no cookie of any kind.
class PublicCallNoCookies : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    // Both directions are refused: no cookie is offered to any request, and none received is
    // stored.
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};


// The voice of one announcement, fetched while the chime plays.
struct PublicCallVoiceSlot
{
    // Empty when the order has no audio, when the download fails or when the state is gone; done
    // is released after the attempt whatever its result.
    std::optional<QByteArray> bytes;
    QVTLatch done;
};

// Fills the slot from voice() and then releases done, so the announcement waiting on either the
// voice or a stop can go on.
QCoro::Task<> publicCallFetchVoice(QPointer<PublicCallScreenPageState> state, std::optional<QUrl> audio,
                                   std::shared_ptr<PublicCallVoiceSlot> slot)
{
    try {
        if (state) {
            auto pending = state->voice(std::move(audio));
            slot->bytes = co_await std::move(pending);
        }
    } catch (...) {
        slot->bytes.reset();
    }
    slot->done.release();
}

// True if any order in the list has this key.
bool publicCallHolds(const QList<PublicCallOrder> &orders, const QString &key)
{
    return std::any_of(orders.begin(), orders.end(), [&](const PublicCallOrder &o) { return o.key == key; });
}

} // namespace

PublicCallScreenPageState::PublicCallScreenPageState(QVTPublicCallScreen screen, QObject *parent)
    : QObject(parent)
    , m_screen(std::move(screen))
{
    m_http = new QNetworkAccessManager(this);
    m_http->setCookieJar(new PublicCallNoCookies(m_http));
    // Redirects are not followed, so a 3xx reply fails download's 2xx check.
    m_http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Replies are kept so download can read the status and body after finished, then delete them
    // itself.
    m_http->setAutoDeleteReplies(false);
    // All four timers are single-shot and re-armed explicitly by their users.
    for (QTimer **timer : {&reconnectTimer, &pollTimer, &warmupTimer, &m_idleTimer}) {
        *timer = new QTimer(this);
        (*timer)->setSingleShot(true);
    }
    QObject::connect(reconnectTimer, &QTimer::timeout, this, &PublicCallScreenPageState::connectSocket);
    QObject::connect(pollTimer, &QTimer::timeout, this, &PublicCallScreenPageState::refresh);
    QObject::connect(warmupTimer, &QTimer::timeout, this, &PublicCallScreenPageState::warmup);
    // The idle timer closes the attempt recorded when the socket connected; each message heard
    // restarts it.
    QObject::connect(m_idleTimer, &QTimer::timeout, this, [this] { disconnectSocket(m_idleAttempt); });
    flash = new QVariantAnimation(this);
    flash->setStartValue(0.0);
    flash->setEndValue(1.0);
    // Each step of the flash repaints the page.
    QObject::connect(flash, &QVariantAnimation::valueChanged, this, &PublicCallScreenPageState::changed);
    // When the flash ends, the announced order is cleared and the overlay disappears.
    QObject::connect(flash, &QAbstractAnimation::finished, this, [this] {
        announced.reset();
        Q_EMIT changed();
    });
}

PublicCallScreenPageState::~PublicCallScreenPageState()
{
    close();
}

double PublicCallScreenPageState::flashValue() const
{
    // Outside a running flash, the value is 1 while an order is still announced and 0 otherwise.
    if (!flash || flash->state() != QAbstractAnimation::Running)
        return announced ? 1.0 : 0.0;
    return flash->currentValue().toDouble();
}

// ---- start, end and lifecycle ---------------------------------------------------------------

void PublicCallScreenPageState::start()
{
    // A second start, or a start after close, does nothing, so the lifecycle signal is connected
    // once.
    if (m_started || closed)
        return;
    m_started = true;
    QObject::connect(QVTAppLifecycle::instance(), &QVTAppLifecycle::stateChanged, this,
                     &PublicCallScreenPageState::onLifecycle);
    ensureChime();
    refresh();
    connectSocket();
}

void PublicCallScreenPageState::close()
{
    if (closed)
        return;
    closed = true;
    // paused is set too, so later pause() and resume() calls return at once.
    paused = true;
    QObject::disconnect(QVTAppLifecycle::instance(), nullptr, this, nullptr);
    closeSocket();
    pollTimer->stop();
    warmupTimer->stop();
    m_idleTimer->stop();
    queue.clear();
    cancelPlayback();
    abortDownloads();
    if (flash) {
        // Its end wakes an announcement waiting for it.
        QVariantAnimation *gone = flash;
        flash = nullptr;
        delete gone;
    }
    announced.reset();
}

void PublicCallScreenPageState::onLifecycle(QVTAppLifecycleState state)
{
    // Paused and Detached both pause, Resumed resumes, and any other state is ignored.
    if (state == QVTAppLifecycleState::Paused || state == QVTAppLifecycleState::Detached)
        pause();
    else if (state == QVTAppLifecycleState::Resumed)
        resume();
}

void PublicCallScreenPageState::pause()
{
    if (closed || paused)
        return;
    paused = true;
    closeSocket();
    pollTimer->stop();
    warmupTimer->stop();
    queue.clear();
    // Forgetting the ready keys makes the first board after resuming a baseline: orders that
    // became ready while paused are shown but not announced.
    readyKeys.reset();
    cancelPlayback();
    Q_EMIT changed();
}

void PublicCallScreenPageState::resume()
{
    if (closed || !paused)
        return;
    paused = false;
    // The board is read again at once rather than waiting for the first push.
    refresh();
    connectSocket();
}

// ---- socket --------------------------------------------------------------------------------

void PublicCallScreenPageState::connectSocket()
{
    if (closed || paused)
        return;
    // Each socket gets a new attempt number; handlers holding an older number ignore their events.
    const int attempt = ++socketAttempt;
    auto *ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    ws->setMaxAllowedIncomingFrameSize(quint64(socketMessageMaxBytes));
    ws->setMaxAllowedIncomingMessageSize(quint64(socketMessageMaxBytes));
    // The limit timer is a child of the socket and dies with it; it bounds the handshake to
    // connectLimit.
    auto *limit = new QTimer(ws);
    limit->setSingleShot(true);
    QPointer<QWebSocket> guard(ws);
    // The handshake timed out: the half-open socket is aborted, and the drop handling polls and
    // schedules a reconnect.
    QObject::connect(limit, &QTimer::timeout, this, [this, guard, attempt] {
        if (guard) {
            guard->disconnect(this);
            guard->abort();
            guard->deleteLater();
        }
        disconnectSocket(attempt);
    });
    QObject::connect(ws, &QWebSocket::connected, this, [this, guard, limit, attempt] {
        limit->stop();
        if (!guard)
            return;
        // A socket that connects after being superseded, or while the screen is paused or closed,
        // is thrown away.
        if (closed || paused || attempt != socketAttempt) {
            guard->disconnect(this);
            guard->abort();
            guard->deleteLater();
            return;
        }
        // socket becomes current only once the handshake succeeds, and the idle countdown starts
        // then.
        socket = guard;
        m_idleAttempt = attempt;
        m_idleTimer->start(idleLimit);
    });
    QObject::connect(ws, &QWebSocket::textMessageReceived, this, [this, attempt](const QString &message) {
        if (attempt != socketAttempt)
            return;
        // Any text message proves the link is alive, so the idle countdown restarts before the
        // message is read.
        m_idleTimer->start(idleLimit);
        receive(message);
    });
    QObject::connect(ws, &QWebSocket::binaryMessageReceived, this, [this, attempt](const QByteArray &) {
        if (attempt == socketAttempt)
            m_idleTimer->start(idleLimit); // heard, though not text
    });
    QObject::connect(ws, &QWebSocket::disconnected, this, [this, attempt] { disconnectSocket(attempt); });
    QObject::connect(ws, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, [this, attempt] { disconnectSocket(attempt); });
    limit->start(connectLimit);
    ws->open(QNetworkRequest(m_screen.websocket_url));
}

void PublicCallScreenPageState::disconnectSocket(int attempt)
{
    // closeSocket raises socketAttempt, so a drop reported twice (error, then disconnected) is
    // handled only once.
    if (closed || paused || attempt != socketAttempt)
        return;
    closeSocket();
    // Polls at once unless a refresh is already running or a poll is already scheduled.
    if (!refreshing && !pollTimer->isActive())
        refresh();
    // Back-off: the first wait is one reconnectUnit times reconnectSeconds, then the count doubles
    // up to maxReconnectSeconds, giving waits of 1, 2, 4, … units. receive resets it to 1 on a
    // valid cursor.
    reconnectTimer->start(reconnectUnit * reconnectSeconds);
    reconnectSeconds = std::min(reconnectSeconds * 2, maxReconnectSeconds);
}

void PublicCallScreenPageState::closeSocket()
{
    // Raising the counter makes every handler of the old sockets stale before they are torn down.
    ++socketAttempt;
    reconnectTimer->stop();
    m_idleTimer->stop();
    // Without a cursor, runRefresh goes back to polling.
    cursor.clear();
    // Every socket of an attempt, open or still connecting, goes now.
    const QList<QWebSocket *> sockets = findChildren<QWebSocket *>(QString(), Qt::FindDirectChildrenOnly);
    socket = nullptr;
    for (QWebSocket *old : sockets) {
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
}

void PublicCallScreenPageState::receive(const QString &message)
{
    if (paused || closed)
        return;
    // Read inside a list so that any JSON value, not only a document, parses.
    QJsonParseError error;
    const QJsonDocument wrapped = QJsonDocument::fromJson(u"["_s.toUtf8() + message.toUtf8() + "]", &error);
    // Input such as "1,2" also parses inside the brackets; anything other than exactly one value
    // is treated as unreadable, so the cursor is dropped and the board read again.
    if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1) {
        cursor.clear();
        refresh();
        return;
    }
    const QJsonValue value = wrapped.array().at(0);
    // Readable values that are not objects are ignored.
    if (!value.isObject())
        return;
    const QJsonObject map = value.toObject();
    const QString next = qvtString(map.value(u"cursor"_s));
    if (qvtIsPublicCallCursor(next)) {
        // A valid cursor shows the socket works, so the reconnect back-off starts again from 1.
        reconnectSeconds = 1;
        // The same cursor again is a repeat and is ignored.
        if (next == cursor)
            return;
        cursor = next;
        const QJsonValue signal = map.value(u"signal"_s);
        const QJsonValue ok = signal.toObject().value(u"ok"_s);
        // A pushed board with "ok" true is applied directly. The generation bump makes a refresh
        // in flight drop its result, and any scheduled or pending poll is cancelled.
        if (signal.isObject() && ok.isBool() && ok.toBool()) {
            try {
                const PublicCallBoard pushed = PublicCallBoard::fromJson(signal.toObject(), m_screen);
                ++boardGeneration;
                pollTimer->stop();
                refreshPending = false;
                applyBoard(pushed);
            } catch (...) {
                // An unreadable pushed board clears the cursor, so the state falls back to HTTP
                // polling.
                cursor.clear();
                refresh();
            }
            return;
        }
        // A new cursor without a full board means the board changed; it is fetched by HTTP.
        refresh();
        return;
    }
    // "unavailable" is acted on only while a cursor is held; clearing it returns to polling.
    if (!cursor.isEmpty() && next == u"unavailable") {
        cursor.clear();
        refresh();
    }
}

// ---- HTTP -----------------------------------------------------------------------------------

void PublicCallScreenPageState::refresh()
{
    qvtLaunch(runRefresh(), publicCallStateWhat);
}

QCoro::Task<> PublicCallScreenPageState::runRefresh()
{
    if (closed || paused)
        co_return;
    // A refresh asked for while one runs is remembered once and run when the current one ends.
    if (refreshing) {
        refreshPending = true;
        co_return;
    }
    QPointer self(this);
    pollTimer->stop();
    refreshing = true;
    // A push arriving during the download raises boardGeneration, and this snapshot then marks the
    // result as stale.
    const int generation = boardGeneration;
    std::optional<PublicCallBoard> read;
    bool failed = false;
    try {
        auto pending = download(m_screen.board_url, "GET", boardTimeout, boardMaxBytes);
        const QByteArray bytes = co_await std::move(pending);
        // The reply is parsed only if nothing has superseded it while downloading.
        if (self && !closed && !paused && generation == boardGeneration) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject())
                throw QVTFormatError("Invalid call board");
            read = PublicCallBoard::fromJson(doc.object(), m_screen);
        }
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    // A stale result is neither applied nor reported as a lost connection.
    const bool dropped = closed || paused || generation != boardGeneration;
    if (!dropped) {
        if (read) {
            applyBoard(*read);
        } else {
            failed = true;
            // A failed fetch or parse keeps the last board and shows the connection banner.
            connectionLost = true;
            Q_EMIT changed();
        }
    }
    refreshing = false;
    if (closed || paused)
        co_return;
    // A refresh requested meanwhile runs now. A dropped result polls again only without a cursor,
    // and a failure retries after failedPollDelay. A success polls after pollDelay only when no
    // cursor is held, since pushes keep the board current otherwise.
    if (refreshPending) {
        refreshPending = false;
        refresh();
    } else if (dropped) {
        if (cursor.isEmpty())
            pollTimer->start(pollDelay);
    } else if (failed) {
        pollTimer->start(failedPollDelay);
    } else if (cursor.isEmpty()) {
        pollTimer->start(pollDelay);
    }
}

QCoro::Task<QByteArray> PublicCallScreenPageState::download(QUrl url, QByteArray method,
                                                            std::chrono::milliseconds timeout, qint64 maxBytes)
{
    if (closed)
        throw QVTApiException(u"Call screen closed"_s);
    QNetworkRequest request(url);
    // Each request repeats the manager's rules: manual redirects, no cookie loading or saving,
    // always the network and nothing written to the cache.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A POST sends an empty body.
    QNetworkReply *reply = method == "POST" ? m_http->post(request, QByteArray()) : m_http->get(request);
    // The step limits restart with every chunk.
    auto *watch = new CappedReplyWatch(reply, {timeout, timeout, timeout, true}, maxBytes);
    // Recorded so abortDownloads can cut the request short.
    m_downloads.append(reply);
    QPointer<QNetworkReply> guard(reply);
    QPointer<CappedReplyWatch> watchGuard(watch);
    QVTLatch finished;
    finished.releaseOn(reply, &QNetworkReply::finished);
    // If the reply finished before the latch was connected, the latch is released by hand so the
    // wait ends.
    if (reply->isFinished())
        finished.release();
    co_await qvtWaitFor(finished);
    // A reply or watch deleted during the wait counts as a failed request.
    if (!guard || !watchGuard)
        throw QVTApiException(u"Call screen request failed"_s);
    reply->deleteLater();
    m_downloads.removeAll(guard);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An oversize reply is reported before other errors, with its own message.
    if (watch->tooLarge())
        throw QVTApiException(u"Call screen response too large"_s);
    if (reply->error() != QNetworkReply::NoError && (status < 200 || status > 299))
        throw QVTApiException(u"Call screen request failed"_s);
    // Only a 2xx reply with no abort reason from the watch returns a body; a 302 or 304, for
    // example, throws.
    if (watch->reason() != ReplyLimitWatch::Abort::None || status < 200 || status > 299)
        throw QVTApiException(u"Call screen request failed"_s);
    co_return watch->body();
}

void PublicCallScreenPageState::abortDownloads()
{
    // Works on a copy and clears the member first, so the list is not changed under the loop.
    const QList<QPointer<QNetworkReply>> running = m_downloads;
    m_downloads.clear();
    for (const QPointer<QNetworkReply> &reply : running) {
        if (reply && !reply->isFinished())
            reply->abort();
    }
}

void PublicCallScreenPageState::warmup()
{
    qvtLaunch(runWarmup(), publicCallStateWhat);
}

QCoro::Task<> PublicCallScreenPageState::runWarmup()
{
    // Stops the timer, so a direct call and a pending timeout do not run twice.
    warmupTimer->stop();
    if (closed || paused || warming)
        co_return;
    std::optional<QUrl> candidate;
    // Searches from the last preparing order backward for the first warm-up address not yet
    // warmed.
    for (qsizetype i = board.prepa.size() - 1; i >= 0; --i) {
        const std::optional<QUrl> &address = board.prepa.at(i).warmup;
        if (address && !warmed.contains(*address)) {
            candidate = *address;
            break;
        }
    }
    if (!candidate)
        co_return;
    QPointer self(this);
    warming = true;
    bool ok = false;
    try {
        auto pending = download(*candidate, "POST", slowTimeout, 0);
        co_await std::move(pending);
        ok = true;
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    if (ok) {
        // The address is recorded only if a preparing order still carries it, so warmed holds only
        // current addresses.
        const bool stillThere = std::any_of(board.prepa.begin(), board.prepa.end(),
                                            [&](const PublicCallOrder &o) { return o.warmup == candidate; });
        if (stillThere)
            warmed.insert(*candidate);
    }
    warming = false;
    if (closed || paused)
        co_return;
    // After a success the next address is tried at once; after a failure the state waits
    // warmupRetryDelay, and the same address is tried again since it was not recorded.
    warmupTimer->start(ok ? 0ms : warmupRetryDelay);
}

QCoro::Task<std::optional<QByteArray>> PublicCallScreenPageState::voice(std::optional<QUrl> audio)
{
    // With no audio address there is nothing to fetch; any download failure also ends as nullopt.
    if (!audio)
        co_return std::nullopt;
    try {
        auto pending = download(qvtPublicCallVoiceUrl(*audio), "GET", slowTimeout, voiceMaxBytes);
        QByteArray bytes = co_await std::move(pending);
        co_return bytes;
    } catch (...) {
        co_return std::nullopt;
    }
}

// ---- sound ------------------------------------------------------------------------------------

QCoro::Task<> PublicCallScreenPageState::playWav(QByteArray bytes, std::shared_ptr<QVTLatch> stop)
{
    // A playback already stopped plays nothing.
    if (closed || paused || !stop || stop->isReleased())
        co_return;
    const std::optional<std::chrono::microseconds> length = qvtPublicCallWavLength(bytes);
    // Bytes that are not a canonical WAV, an empty chime included, return at once with no sound.
    if (!length)
        co_return;
    const QVTChannelReply reply = qvtHostChannels().playPublicCallSound(bytes);
    if (!reply.isSuccess())
        co_return; // refused or unknown to the host: no sound to wait for
    QVTLatch done;
    // The wait ends when the playback is stopped or when the hold timer fires, whichever comes
    // first.
    done.releaseOn(stop.get(), &QVTLatch::released);
    QTimer hold;
    hold.setSingleShot(true);
    QObject::connect(&hold, &QTimer::timeout, &done, &QVTLatch::release);
    // The hold is the sound's length times soundHoldScale, in milliseconds. With a scale of 1.0, a
    // 1,500,000 µs WAV holds for 1500 ms.
    hold.start(std::chrono::milliseconds(qint64(double(length->count()) * soundHoldScale / 1000.0)));
    co_await qvtWaitFor(done);
}

void PublicCallScreenPageState::cancelPlayback()
{
    // The latch is moved out, so a second call finds nothing. The host is told to stop only when
    // this call is the one that releases the latch.
    const std::shared_ptr<QVTLatch> stop = std::move(playback);
    playback.reset();
    if (!stop || stop->isReleased())
        return;
    stop->release();
    qvtHostChannels().stopPublicCallSound();
}

void PublicCallScreenPageState::ensureChime()
{
    // The chime is read once. If the resource fails to open, chime stays empty and the read is
    // retried on the next call.
    if (!chime.isEmpty())
        return;
    QFile file(u":/assets/sounds/call-public-chime.wav"_s);
    if (file.open(QIODevice::ReadOnly))
        chime = file.readAll();
}

// ---- boards and announcements ---------------------------------------------------------------------

void PublicCallScreenPageState::applyBoard(const PublicCallBoard &next)
{
    // The previous ready keys and categories decide which orders count as newly ready.
    const std::optional<QSet<QString>> previousKeys = readyKeys;
    const std::optional<QSet<QString>> previousCategories = board.display_categories;
    QSet<QString> keys;
    for (const PublicCallOrder &order : next.ready)
        keys.insert(order.key);
    readyKeys = keys;
    board = next;
    connectionLost = false;
    Q_EMIT changed();
    // Warm-up records are kept only for addresses still on a preparing order.
    QSet<QUrl> stillWarm;
    for (const PublicCallOrder &order : board.prepa) {
        if (order.warmup && warmed.contains(*order.warmup))
            stillWarm.insert(*order.warmup);
    }
    warmed = stillWarm;
    // With no previous keys (the first board after start or resume), the board is only shown and
    // nothing is announced.
    if (previousKeys) {
        // Queued orders that are no longer ready are dropped before new ones are added.
        queue.erase(std::remove_if(queue.begin(), queue.end(),
                                   [&](const PublicCallOrder &o) { return !keys.contains(o.key); }),
                    queue.end());
        // Orders that just became ready are appended, walking the ready list from last to first.
        for (qsizetype i = board.ready.size() - 1; i >= 0; --i) {
            const PublicCallOrder &order = board.ready.at(i);
            if (previousKeys->contains(order.key))
                continue;
            // An order whose category is absent from the previous board's display categories is
            // not announced; orders without a category always qualify.
            if (previousCategories && !order.category.isEmpty() && !previousCategories->contains(order.category))
                continue;
            queue.append(order);
        }
        announce();
    }
    warmup();
}

void PublicCallScreenPageState::announce()
{
    qvtLaunch(runAnnounce(), publicCallStateWhat);
}

QCoro::Task<> PublicCallScreenPageState::runAnnounce()
{
    // Only one announcement sequence runs at a time; new queue entries are picked up by its loop.
    if (announcing)
        co_return;
    announcing = true;
    QPointer self(this);
    try {
        auto pending = announceSequence();
        co_await std::move(pending);
    } catch (const std::exception &e) {
        qWarning("Écran d'appel public : annonce interrompue (%s)", e.what());
    } catch (...) {
        qWarning("Écran d'appel public : annonce interrompue");
    }
    // The flag is reset only if the state still exists.
    if (self)
        announcing = false;
}

QCoro::Task<> PublicCallScreenPageState::announceSequence()
{
    QPointer self(this);
    while (!closed && !paused && !queue.isEmpty()) {
        const PublicCallOrder order = queue.takeFirst();
        announced = order;
        // The flash restarts from 0 for each order.
        flash->stop();
        flash->setDuration(int(flashDuration.count()));
        flash->start();
        Q_EMIT changed();
        // This latch is the stop signal for both the chime and the voice; cancelPlayback releases
        // it.
        auto stop = std::make_shared<QVTLatch>();
        playback = stop;
        auto voiceSlot = std::make_shared<PublicCallVoiceSlot>();
        // The voice is fetched while the chime plays, so it is usually ready when the chime ends.
        qvtLaunch(publicCallFetchVoice(self, order.audio, voiceSlot), publicCallStateWhat);
        ensureChime();
        {
            auto pending = playWav(chime, stop);
            co_await std::move(pending);
        }
        if (!self || closed || paused)
            co_return;
        {
            // Waits until the voice fetch ends or the playback is stopped, whichever comes first.
            QVTLatch either;
            either.releaseOn(&voiceSlot->done, &QVTLatch::released);
            either.releaseOn(stop.get(), &QVTLatch::released);
            if (voiceSlot->done.isReleased() || stop->isReleased())
                either.release();
            co_await qvtWaitFor(either);
        }
        if (!self || closed || paused)
            co_return;
        // The voice plays only if it was fetched, playback was not stopped and the order is still
        // on the ready list.
        if (voiceSlot->bytes && !stop->isReleased() && publicCallHolds(board.ready, order.key)) {
            auto pending = playWav(*voiceSlot->bytes, stop);
            co_await std::move(pending);
            if (!self || closed || paused)
                co_return;
        }
        // Waits for the flash to end before the next order, so each announcement gets a full
        // flash; its end also clears announced.
        if (flash && flash->state() == QAbstractAnimation::Running) {
            QVTLatch flashEnd;
            flashEnd.releaseOn(flash, &QAbstractAnimation::finished);
            co_await qvtWaitFor(flashEnd);
            if (!self)
                co_return;
        }
    }
}
