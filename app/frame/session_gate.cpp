/*
 * Decides the program's first screen. SessionGateState reads the cached sign-in and keeps the
 * loading screen up for a minimum time. It then restores the session over a new API client and
 * emits changed() once it has a result. SessionGate listens to changed(), and rebuild() picks the
 * home shell, the loading ring or the login page. It builds those pages with the factories from
 * SessionGateDestinations::installed(), which default to placeholder labels. The constructor
 * connects the signal and rebuilds once, showing the loading screen because m_loading starts true,
 * and only then starts the restore, unless startNow is false.
 */
#include "session_gate.h"

#include "client/mobile_api_client.h"
#include "client/session_storage.h"
#include "client/task_limit.h"
#include "client/wait_latch.h"
#include "frame/theme.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

// A centred label carrying the given object name, used in place of a destination whose real
// factory has not been set.
QWidget *placeholder(QWidget *parent, const QString &name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

SessionGateDestinations defaultDestinations()
{
    SessionGateDestinations d;
    // The login placeholder ignores the theme toggle, the restorePersisted flag and the
    // configuration.
    d.login = [](QWidget *parent, SessionGateDestinations::ToggleTheme, bool, const QVTMobileAppConfig &) {
        return placeholder(parent, QStringLiteral("qvtLoginPlaceholder"), QStringLiteral("Connexion"));
    };
    d.homeShell = [](QWidget *parent, SessionGateDestinations::ToggleTheme, QVTMobileApiClient *client,
                     const QVTMobileSession &, const QVTMobileAppConfig &, bool) {
        QWidget *page = placeholder(parent, QStringLiteral("qvtHomeShellPlaceholder"), QStringLiteral("Accueil"));
        // Reparenting moves the client under the page, so the client is deleted with the page
        // rather than with the gate's state.
        if (client)
            client->setParent(page);
        return page;
    };
    return d;
}

} // namespace

SessionGateDestinations &SessionGateDestinations::installed()
{
    // A function-local static, built once on first use. Screens replace its factories through the
    // returned reference, and the gate reads it at every rebuild, so a factory set later takes
    // effect at the next page switch.
    static SessionGateDestinations destinations = defaultDestinations();
    return destinations;
}

// ---- state ------------------------------------------------------------------

SessionGateState::SessionGateState(QObject *parent)
    : QObject(parent)
    , loadCachedSession([] { return QVTMobileSessionStorage::load(); })
{
}

QVTMobileApiClient *SessionGateState::client() const
{
    // Through the QPointer this yields null once the client has been destroyed, for example along
    // with a home page that took it over.
    return m_client.data();
}

QCoro::Task<> SessionGateState::restoreSession()
{
    // The coroutine can outlive the state while suspended; every resumption checks self before
    // touching members.
    QPointer self(this);
    QElapsedTimer started;
    started.start();
    // Copied before the first suspension, so this run keeps the minimum that was in force when it
    // started.
    const std::chrono::milliseconds minimum = minimumLoading;

    // The cached sign-in, within the load limit; a failure counts as none.
    const std::optional<std::optional<QVTCachedSession>> read =
        co_await qvtTaskWithin(loadCachedSession(), loadLimit);
    // A load that exceeded loadLimit (empty outer optional) and a load that found nothing (empty
    // inner one) both become "no cached session".
    const std::optional<QVTCachedSession> cached = read ? *read : std::nullopt;

    // The loading screen stays up at least `minimum` (or until the gate goes).
    while (self && std::chrono::milliseconds(started.elapsed()) < minimum)
        co_await qvtPauseWhileAlive(this, minimum - std::chrono::milliseconds(started.elapsed()));
    if (!self)
        co_return;

    // A blank or whitespace-only token counts as no sign-in, which sends the gate to the login
    // page.
    const QString token = cached ? cached->session.token.trimmed() : QString();
    if (token.isEmpty()) {
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }

    // Parented to the state, so an abandoned restore does not leak the client; the QPointer lets
    // the check below see if it was deleted meanwhile.
    QPointer<QVTMobileApiClient> client = new QVTMobileApiClient(cached->baseUrl, this);
    const std::optional<QVTRestoredSignIn> restored = co_await qvtRestoreCachedSignIn(client, *cached);
    // Either the state or the client may have been destroyed while the restore was suspended.
    if (!self || !client || !restored)
        co_return; // the client went with the gate
    const QVTMobileSession session = restored->session;
    const QVTMobileAppConfig config = restored->appConfig;

    // All members are set before the signal, so rebuild() sees the client and the session together
    // and chooses the home shell.
    m_client = client;
    m_session = session;
    m_appConfig = config;
    m_loading = false;
    Q_EMIT changed();
}

// ---- loading screen ------------------------------------------------------------

InitialLoadingScreen::InitialLoadingScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("qvtInitialLoading"));
    // A 16 ms timer gives about 60 frames a second. Each tick turns the arc 8 degrees, so a full
    // turn takes 45 ticks, about 0.72 s.
    m_timer = startTimer(16);
}

void InitialLoadingScreen::timerEvent(QTimerEvent *event)
{
    // Timers that are not the spinner's go to the base class.
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    m_angle = (m_angle + 8) % 360;
    update();
}

void InitialLoadingScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr qreal side = 26;
    constexpr qreal stroke = 2.5;
    QPen pen(qvtTheme().text, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The square is inset by half the 2.5 px stroke, so the pen stays within the 26 px box centred
    // in the widget.
    const QRectF ring(width() / 2.0 - side / 2 + stroke / 2, height() / 2.0 - side / 2 + stroke / 2, side - stroke,
                      side - stroke);
    // QPainter arc angles are in sixteenths of a degree. The start angle is negated, so the arc
    // turns clockwise as m_angle grows, and its 270-degree span leaves a 90-degree gap.
    painter.drawArc(ring, -m_angle * 16, 270 * 16);
}

// ---- gate ---------------------------------------------------------------------

SessionGate::SessionGate(SessionGateDestinations::ToggleTheme onToggleTheme, QWidget *parent, bool startNow)
    : QWidget(parent)
    , m_onToggleTheme(std::move(onToggleTheme))
    , m_state(new SessionGateState(this))
{
    setObjectName(QStringLiteral("qvtSessionGate"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Connected before the first rebuild and before the restore starts, so no changed() is missed.
    connect(m_state, &SessionGateState::changed, this, &SessionGate::rebuild);
    rebuild();
    if (startNow)
        m_state->restoreSession();
}

void SessionGate::rebuild()
{
    // Home needs both a live client and a session. Otherwise the gate shows loading while
    // loading() holds, and login after that.
    Shown next = Shown::Login;
    if (m_state->client() && m_state->session())
        next = Shown::Home;
    else if (m_state->loading())
        next = Shown::Loading;
    // A repeated changed() that leads to the same kind of page keeps the current page and whatever
    // state it holds.
    if (next == m_shown)
        return;

    QWidget *page = nullptr;
    const SessionGateDestinations &to = SessionGateDestinations::installed();
    switch (next) {
    case Shown::Home:
        // The gate hands its client to the factory, and the startup overlay flag is always true
        // from here.
        page = to.homeShell(this, m_onToggleTheme, m_state->client(), *m_state->session(), m_state->appConfig(), true);
        break;
    case Shown::Loading:
        page = new InitialLoadingScreen(this);
        break;
    case Shown::Login:
    // None is only the initial m_shown; next is never None, but listing it keeps the switch
    // complete.
    case Shown::None:
        page = to.login(this, m_onToggleTheme, false, m_state->appConfig());
        break;
    }
    if (m_current) {
        layout()->removeWidget(m_current);
        // deleteLater defers destruction to the event loop, so the old page is not destroyed while
        // a call is still running inside it.
        m_current->deleteLater();
    }
    m_current = page;
    m_shown = next;
    layout()->addWidget(page);
    page->show();
}

