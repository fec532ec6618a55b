#include "frame/pull_to_refresh.h"

#include "platform/task_launch.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

qint64 pullMonotonicMs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

} // namespace

PullToRefresh::PullToRefresh(QWidget *content, Refresh refresh, QWidget *parent)
    : QWidget(parent)
    , clock(pullMonotonicMs)
    , m_refresh(std::move(refresh))
    , m_content(content)
{
    setObjectName(QStringLiteral("pullToRefresh"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(this);
    layout->addWidget(content);
    qApp->installEventFilter(this);
}

PullToRefresh::~PullToRefresh()
{
    qApp->removeEventFilter(this);
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    // The window system's wheel event reaches its first receiver marked
    // spontaneous, and each parent it is handed on to unmarked: one call here
    // per event.
    if (event->type() != QEvent::Wheel || !event->spontaneous() || !watched->isWidgetType())
        return false;
    auto *receiver = static_cast<QWidget *>(watched);
    if (receiver != this && !isAncestorOf(receiver))
        return false;
    const auto *wheel = static_cast<QWheelEvent *>(event);
    // When the user turned the wheel, not when a busy program got to it:
    // events queued behind a long paint are no pause.
    const qint64 at = wheel->timestamp() != 0 ? qint64(wheel->timestamp()) : clock();
    // The previous event (or the first of the gesture) was taken inside: the
    // page or a list moved, a slider turned. This gesture pulls no more.
    if (!m_lastReachedBox || m_gestureStarting)
        endGesture();
    m_lastReachedBox = false;
    const bool paused = !m_lastWheelAt || at - *m_lastWheelAt >= restMs || at < *m_lastWheelAt;
    m_lastWheelAt = at;
    watch(outerScrollBar());
    switch (wheel->phase()) {
    case Qt::NoScrollPhase:
        m_gestureStarting = paused;
        break;
    case Qt::ScrollBegin:
        m_gestureStarting = true;
        break;
    case Qt::ScrollEnd:
        endGesture();
        break;
    case Qt::ScrollUpdate:
    case Qt::ScrollMomentum:
        break;
    }
    return false;
}

void PullToRefresh::wheelEvent(QWheelEvent *event)
{
    m_lastReachedBox = true;
    const int dy = event->angleDelta().y();
    const Qt::ScrollPhase phase = event->phase();
    QScrollBar *bar = outerScrollBar();
    const bool atTop = !bar || bar->value() == bar->minimum();
    if (m_gestureStarting) {
        m_gestureStarting = false;
        // A touchpad tells where its gesture begins; a wheel's run begins
        // after a pause (so the page rested where it is meanwhile).
        m_armed = atTop && (phase == Qt::ScrollBegin ? dy >= 0 : dy > 0);
    }
    if (dy <= 0 || !atTop) {
        if (dy < 0 || !atTop)
            endGesture();
        // A touchpad's begin is left to whoever takes the gesture's moves.
        event->ignore();
        return;
    }
    event->accept();
    if (!m_armed || phase == Qt::ScrollMomentum)
        return;
    m_pull += dy;
    if (m_pull < pullDistance || m_pullQueued)
        return;
    // One pull per gesture.
    endGesture();
    // The refresh may rebuild the page whose widgets are still handing this
    // event on: it starts once the event is delivered.
    m_pullQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pullQueued = false;
            pull();
        },
        Qt::QueuedConnection);
}

void PullToRefresh::endGesture()
{
    m_gestureStarting = false;
    m_armed = false;
    m_pull = 0;
}

void PullToRefresh::watch(QScrollBar *bar)
{
    if (bar == m_watchedBar)
        return;
    if (m_watchedBar)
        disconnect(m_watchedBar, nullptr, this, nullptr);
    m_watchedBar = bar;
    if (bar)
        connect(bar, &QScrollBar::valueChanged, this, [this] { endGesture(); });
}

QScrollBar *PullToRefresh::outerScrollBar() const
{
    if (!m_content)
        return nullptr;
    // The outermost scrollable of the content (nesting depth 0).
    if (auto *own = qobject_cast<QAbstractScrollArea *>(m_content.data()))
        return own->verticalScrollBar();
    const auto areas = m_content->findChildren<QAbstractScrollArea *>();
    for (QAbstractScrollArea *area : areas) {
        bool outer = true;
        for (QWidget *w = area->parentWidget(); w && w != m_content; w = w->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea *>(w)) {
                outer = false;
                break;
            }
        }
        if (outer)
            return area->verticalScrollBar();
    }
    return nullptr;
}

void PullToRefresh::pull()
{
    if (m_refreshing || !m_refresh)
        return;
    m_refreshing = true;
    qvtLaunch(runRefresh(this, m_refresh), "Actualisation");
}

// The refresh, then the way open to the next pull, whether it failed or not.
QCoro::Task<> PullToRefresh::runRefresh(QPointer<PullToRefresh> self, Refresh refresh)
{
    try {
        QCoro::Task<> running = refresh();
        co_await std::move(running);
    } catch (...) {
        if (self) {
            self->m_refreshing = false;
            Q_EMIT self->refreshFinished();
        }
        throw;
    }
    if (self) {
        self->m_refreshing = false;
        Q_EMIT self->refreshFinished();
    }
}
