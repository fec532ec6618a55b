#pragma once

// Pull-to-refresh for a scrolling page: an upward wheel at the top of the
// content's outermost scrollable (or over content that does not scroll) runs
// the refresh, one at a time, without a spinner.

#include <QCoro/QCoroTask>

#include <QPointer>

#include <QWidget>

#include <functional>

class QScrollBar;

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
    // A wheel reaches this box once per event, after everything inside it
    // declined it (a list at its top, content that does not scroll); a wheel
    // taken inside (a list that scrolls, a map that zooms) never pulls.
    void wheelEvent(QWheelEvent *event) override;

private:
    QScrollBar *outerScrollBar() const;
    static QCoro::Task<> runRefresh(QPointer<PullToRefresh> self, Refresh refresh);

    Refresh m_refresh;
    QPointer<QWidget> m_content;
    QPointer<QScrollBar> m_watchedBar; // its moves start the pull over
    int m_pull = 0;
    bool m_pullQueued = false;
    bool m_refreshing = false;
};
