#include "frame/pull_to_refresh.h"

#include "platform/task_launch.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::Literals::StringLiterals;

PullToRefresh::PullToRefresh(QWidget *page, Refresh refresh, QWidget *parent)
    : QWidget(parent)
    , m_refresh(std::move(refresh))
{
    setObjectName(u"pullToRefresh"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    page->setParent(this);
    layout->addWidget(page);
    m_page = page;
    page->installEventFilter(this);
    for (QWidget *child : page->findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        if (auto *w = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child())) {
            w->installEventFilter(this);
            for (QWidget *child : w->findChildren<QWidget *>())
                child->installEventFilter(this);
        }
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
    // The outermost scrollable of the page (nesting depth 0).
    const auto areas = m_page->findChildren<QAbstractScrollArea *>();
    for (QAbstractScrollArea *area : areas) {
        bool outer = true;
        for (QWidget *w = area->parentWidget(); w && w != m_page; w = w->parentWidget()) {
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
    qvtLaunch(run(this, m_refresh), "Actualisation");
}

// The refresh, then the way open to the next pull, whether it failed or not.
QCoro::Task<> PullToRefresh::run(QPointer<PullToRefresh> self, Refresh refresh)
{
    try {
        co_await refresh();
    } catch (...) {
        if (self)
            self->m_refreshing = false;
        throw;
    }
    if (self)
        self->m_refreshing = false;
}
