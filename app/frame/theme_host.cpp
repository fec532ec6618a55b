#include "theme_host.h"

#include "desktop_update_card.h"
#include "desktop_updates.h"
#include "desktop_updates_channel.h"
#include "platform/preferences_store.h"
#include "session_gate.h"
#include "theme_fade.h"
#include "platform/reduce_motion.h"
#include "white_site_dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QFileDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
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

DesktopUpdateBarrier::DesktopUpdateBarrier(DesktopUpdates *controller, QWidget *anchor)
    : QWidget(anchor)
    , m_controller(controller)
    , m_anchor(anchor)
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

DesktopUpdateBarrier::~DesktopUpdateBarrier()
{
    watchInput(false);
}

void DesktopUpdateBarrier::sync()
{
    const bool installing = m_controller && m_controller->installing() && !m_controller->isDisposed();
    if (!installing) {
        watchInput(false);
        hide();
        return;
    }
    m_dimmed = !m_controller->quiet();
    if (!m_dimmed)
        m_card->hide(); // the dashboard shows its own card (it runs before us on changed())
    // The dialogs stand on the window, beside the screens: so does the barrier.
    QWidget *layer = m_anchor ? m_anchor->window() : parentWidget();
    if (layer && layer != parentWidget())
        setParent(layer);
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    watchInput(true);
    if (!isVisible()) {
        show();
        raise();
        // Keys go nowhere else while the update installs.
        setFocus(Qt::OtherFocusReason);
        closeWindowsOver();
    }
    update();
}

void DesktopUpdateBarrier::watchInput(bool on)
{
    if (on == m_watching || !QCoreApplication::instance())
        return;
    m_watching = on;
    if (on)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

bool DesktopUpdateBarrier::isOurs(const QObject *object) const
{
    return object == this || (object->isWidgetType() && isAncestorOf(static_cast<const QWidget *>(object)));
}

void DesktopUpdateBarrier::closeWindowsOver()
{
    // Menus, lists and file dialogs are windows of their own, which no
    // widget of this window can cover: they close as a cancel.
    qvtCancelWindowsOver();
}

bool DesktopUpdateBarrier::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_watching || !isVisible() || !watched->isWidgetType() || isOurs(watched))
        return QWidget::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::ShortcutOverride: // no shortcut of a screen fires
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        // Nothing outside the barrier takes input while the update installs,
        // wherever the event was sent (a dialog over the window, a window of
        // its own).
        event->accept();
        return true;
    case QEvent::Show:
    case QEvent::ZOrderChange:
        if (widget->parentWidget() == parentWidget()) {
            // A dialog opened (or raised) over the window goes under us.
            raise();
        } else if (widget->windowType() == Qt::Popup || qobject_cast<QFileDialog *>(widget)) {
            if (!m_closePending) {
                m_closePending = true;
                QTimer::singleShot(0, this, [this] {
                    m_closePending = false;
                    if (isVisible())
                        closeWindowsOver();
                });
            }
        }
        break;
    case QEvent::Resize:
        if (widget == parentWidget())
            setGeometry(widget->rect());
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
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
    QPointer<ThemeHost> self(this);
    m_gate = new SessionGate(
        [state, self] {
            if (!state)
                return;
            // The window goes from its old look to the new one in a fade.
            ThemeFade::crossFade(self, [state] {
                if (state)
                    state->toggleTheme();
            });
        },
        m_scope);
    scopeLayout->addWidget(m_gate);
    m_barrier = new DesktopUpdateBarrier(m_state->updates(), this);
    m_barrier->sync();
}

ThemeHost::~ThemeHost()
{
    // A picture of the screens must not outlive them on the window.
    ThemeFade::endOver(this);
    // Once raised, the barrier lives on the window, not under this host.
    if (m_barrier && m_barrier->parentWidget() != this)
        delete m_barrier.data();
}

void ThemeHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_barrier && m_barrier->parentWidget() == this)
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

// --- the fade of a change of theme mode -------------------------------------------------

namespace {
int g_durationMs = 200;
} // namespace

int ThemeFade::durationMs() { return g_durationMs; }
void ThemeFade::setDurationMs(int ms) { g_durationMs = ms; }

ThemeFade::ThemeFade(QWidget *window, QPixmap picture)
    : QWidget(window)
    , m_picture(std::move(picture))
{
    setObjectName(QStringLiteral("qvtThemeFade"));
    // A picture only: every click, scroll and key goes to what it covers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);

    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(1.0);
    m_animation->setEndValue(0.0);
    m_animation->setDuration(g_durationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toReal();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, &ThemeFade::finish);
}

void ThemeFade::crossFade(QWidget *context, const std::function<void()> &change)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window || !window->isVisible() || window->size().isEmpty() || qvtAnimationsDisabled()) {
        endOver(window);
        change();
        return;
    }
    // What the window shows now, a fade still running included.
    QPixmap before = window->grab();
    endOver(window);
    const QPointer<QWidget> guard(window);
    change();
    if (!guard || !guard->isVisible() || before.isNull())
        return;
    auto *fade = new ThemeFade(guard, std::move(before));
    fade->show();
    fade->raise();
    fade->m_animation->start();
}

int ThemeFade::duration() const
{
    return m_animation->duration();
}

ThemeFade *ThemeFade::over(const QWidget *window)
{
    if (!window)
        return nullptr;
    for (ThemeFade *fade : window->findChildren<ThemeFade *>(Qt::FindDirectChildrenOnly)) {
        if (!fade->m_done)
            return fade;
    }
    return nullptr;
}

void ThemeFade::endOver(const QWidget *context)
{
    const QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return;
    for (ThemeFade *fade : window->findChildren<ThemeFade *>(Qt::FindDirectChildrenOnly))
        fade->finish();
}

void ThemeFade::finish()
{
    if (m_done)
        return;
    m_done = true;
    m_opacity = 0;
    m_animation->stop();
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    hide();
    deleteLater();
}

bool ThemeFade::eventFilter(QObject *watched, QEvent *event)
{
    // The picture is of the window at its size then: a window resized or
    // hidden meanwhile shows its new look at once.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Hide))
        finish();
    return QWidget::eventFilter(watched, event);
}

void ThemeFade::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.drawPixmap(0, 0, m_picture);
}
