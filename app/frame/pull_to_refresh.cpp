#include "frame/pull_to_refresh.h"

#include "platform/task_launch.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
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
    content->installEventFilter(this);
    for (QWidget *child : content->findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        if (auto *w = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            w->installEventFilter(this);
    } else if (event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->angleDelta().y() > 0 && atTop()) {
            m_pull += wheel->angleDelta().y();
            if (m_pull >= pullDistance) {
                m_pull = 0;
                pull();
            }
        } else {
            m_pull = 0;
        }
    }
    Q_UNUSED(watched);
    return false;
}

bool PullToRefresh::atTop() const
{
    // The outermost scrollable of the content (nesting depth 0).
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
            return area->verticalScrollBar()->value() == area->verticalScrollBar()->minimum();
    }
    return true;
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
