#include "frame/pull_to_refresh.h"

#include "platform/task_launch.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

PullToRefresh::PullToRefresh(QWidget *content, Refresh refresh, QWidget *parent)
    : QWidget(parent)
    , m_refresh(std::move(refresh))
    , m_content(content)
{
    setObjectName(QStringLiteral("pullToRefresh"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(this);
    layout->addWidget(content);
}

void PullToRefresh::wheelEvent(QWheelEvent *event)
{
    const int dy = event->angleDelta().y();
    QScrollBar *bar = outerScrollBar();
    const bool atTop = !bar || bar->value() == bar->minimum();
    if (dy <= 0 || !atTop) {
        m_pull = 0;
        event->ignore();
        return;
    }
    event->accept();
    if (bar != m_watchedBar) {
        if (m_watchedBar)
            disconnect(m_watchedBar, nullptr, this, nullptr);
        m_watchedBar = bar;
        if (bar)
            connect(bar, &QScrollBar::valueChanged, this, [this] { m_pull = 0; });
    }
    m_pull += dy;
    if (m_pull < pullDistance || m_pullQueued)
        return;
    m_pull = 0;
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
