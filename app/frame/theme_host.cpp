#include "theme_host.h"

#include "desktop_update_card.h"
#include "desktop_updates.h"
#include "desktop_updates_channel.h"
#include "platform/preferences_store.h"
#include "session_gate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

const QString ThemeHostState::themeModeKey = QStringLiteral("qvt_mobile_theme_mode_v1");

ThemeHostState::ThemeHostState(QObject *parent)
    : QObject(parent)
    , m_updates(new DesktopUpdates(std::make_unique<DesktopUpdatesChannel>(), this))
{
    connect(this, &ThemeHostState::activity, m_updates, &DesktopUpdates::recordActivity);
}

ThemeHostState::~ThemeHostState()
{
    if (m_watching && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_updates->dispose();
}

std::function<void(bool dark)> &ThemeHostState::themeApplier()
{
    static std::function<void(bool)> applier;
    return applier;
}

void ThemeHostState::start()
{
    // The first frame is dark; a stored "light" switches at once.
    if (themeApplier())
        themeApplier()(m_dark);
    try {
        const QString stored = QVTPreferencesStore::shared().text(themeModeKey).value_or(QString());
        setDark(stored.trimmed().toLower() != QLatin1String("light"));
    } catch (...) {
        // An unreadable preference leaves the mode as it is.
    }
    m_updates->start();
    if (!m_watching && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_watching = true;
    }
}

void ThemeHostState::toggleTheme()
{
    setDark(!m_dark);
    try {
        QVTPreferencesStore::shared().setText(themeModeKey, m_dark ? QStringLiteral("dark") : QStringLiteral("light"));
    } catch (...) {
        // Not reported: the mode on screen stands.
    }
}

void ThemeHostState::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    if (themeApplier())
        themeApplier()(m_dark);
    Q_EMIT modeChanged(m_dark);
}

bool ThemeHostState::eventFilter(QObject *watched, QEvent *event)
{
    // An input event passes the filter at each receiver on its way (window,
    // widget, parents): activity() may come more than once for one event,
    // which only stamps the same moment again.
    switch (event->type()) {
    case QEvent::ToolTip:
        return true; // no tooltip is ever shown
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::Wheel:
        Q_EMIT activity();
        break;
    case QEvent::MouseMove:
        if (static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton)
            Q_EMIT activity();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// --- the update barrier ------------------------------------------------------------

namespace {
// Black at 54 % opacity.
constexpr int kBarrierAlpha = 138;
constexpr int kCardMaxWidth = 520;
constexpr int kCardMargin = 24;
} // namespace

DesktopUpdateBarrier::DesktopUpdateBarrier(DesktopUpdates *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("qvtDesktopUpdateBarrier"));
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kCardMargin, kCardMargin, kCardMargin, kCardMargin);
    m_card = new DesktopUpdateCard(controller, false, this);
    layout->addWidget(m_card, 0, Qt::AlignCenter);
    hide();
    connect(controller, &DesktopUpdates::changed, this, &DesktopUpdateBarrier::sync);
}

void DesktopUpdateBarrier::sync()
{
    const bool installing = m_controller && m_controller->installing() && !m_controller->isDisposed();
    if (!installing) {
        hide();
        return;
    }
    m_dimmed = !m_controller->quiet();
    if (!m_dimmed)
        m_card->hide(); // the dashboard shows its own card (it runs before us on changed())
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    if (!isVisible()) {
        show();
        raise();
        // Keys go nowhere else while the update installs.
        setFocus(Qt::OtherFocusReason);
    }
    update();
}

bool DesktopUpdateBarrier::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: // no shortcut of a screen fires
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void DesktopUpdateBarrier::paintEvent(QPaintEvent *)
{
    if (!m_dimmed)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, kBarrierAlpha));
}

void DesktopUpdateBarrier::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_card->setFixedWidth(qMax(0, qMin(kCardMaxWidth, width() - 2 * kCardMargin)));
}

// --- the theme host --------------------------------------------------------------------

ThemeHost::ThemeHost(QWidget *parent)
    : QWidget(parent)
    , m_state(new ThemeHostState(this))
{
    setObjectName(QStringLiteral("qvtThemeHost"));
    m_state->start();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Every screen reaches the controller through the scope.
    m_scope = new DesktopUpdateScope(m_state->updates(), this);
    auto *scopeLayout = new QVBoxLayout(m_scope);
    scopeLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scope);
    QPointer<ThemeHostState> state(m_state);
    m_gate = new SessionGate(
        [state] {
            if (state)
                state->toggleTheme();
        },
        m_scope);
    scopeLayout->addWidget(m_gate);
    m_barrier = new DesktopUpdateBarrier(m_state->updates(), this);
    m_barrier->sync();
}

void ThemeHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_barrier->setGeometry(rect());
}

QVTAdminApp::QVTAdminApp(QWidget *parent)
    : QWidget(parent)
    , m_host(new ThemeHost(this))
{
    setObjectName(QStringLiteral("qvtAdminApp"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_host);
}
