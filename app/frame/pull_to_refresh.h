#pragma once

// Pull-to-refresh for a scrolling page: an upward wheel at the top of the
// content's outermost scrollable (or over content that does not scroll) runs
// the refresh, one at a time, without a spinner.

#include <QCoro/QCoroTask>

#include <QPointer>

#include <QWidget>

#include <functional>

class PullToRefresh : public QWidget
{
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<>()>;

    // Takes the content as its child; refresh runs on each full pull.
    PullToRefresh(QWidget *content, Refresh refresh, QWidget *parent = nullptr);

    bool refreshing() const { return m_refreshing; }
    QWidget *content() const { return m_content; }
    // The wheel travel that makes one pull (three notches of 120).
    static constexpr int pullDistance = 360;
    // Runs the refresh as a full pull does (keyboard, tests); nothing while
    // one runs.
    void pull();

Q_SIGNALS:
    void refreshFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool atTop() const;
    static QCoro::Task<> runRefresh(QPointer<PullToRefresh> self, Refresh refresh);

    Refresh m_refresh;
    QWidget *m_content = nullptr;
    int m_pull = 0;
    bool m_refreshing = false;
};
