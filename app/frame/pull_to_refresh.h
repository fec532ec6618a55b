#pragma once

// Pull-down to reload: an upward wheel at the top of the page's outermost
// scrollable (or of a page that does not scroll) runs the refresh, one at a
// time, without a spinner.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class PullToRefresh : public QWidget
{
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<>()>;
    // Takes the page as its only child.
    PullToRefresh(QWidget *page, Refresh refresh, QWidget *parent = nullptr);

    bool refreshing() const { return m_refreshing; }
    // Wheel travel (eighths of a degree) that makes one pull.
    static constexpr int pullDistance = 360;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool atTop() const;
    void pull();
    static QCoro::Task<> run(QPointer<PullToRefresh> self, Refresh refresh);

    Refresh m_refresh;
    QWidget *m_page = nullptr;
    int m_pull = 0;
    bool m_refreshing = false;
};
