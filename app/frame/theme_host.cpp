#include "theme_host.h"

#include "platform/preferences_store.h"
#include "session_gate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

const QString ThemeHostState::themeModeKey = QStringLiteral("qvt_mobile_theme_mode_v1");

ThemeHostState::ThemeHostState(QObject *parent)
    : QObject(parent)
{
}

ThemeHostState::~ThemeHostState()
{
    if (m_watching && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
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

ThemeHost::ThemeHost(QWidget *parent)
    : QWidget(parent)
    , m_state(new ThemeHostState(this))
{
    setObjectName(QStringLiteral("qvtThemeHost"));
    m_state->start();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<ThemeHostState> state(m_state);
    m_gate = new SessionGate(
        [state] {
            if (state)
                state->toggleTheme();
        },
        this);
    layout->addWidget(m_gate);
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
