#pragma once

// Pull-to-refresh for a scrolling page: an upward wheel gesture begun at the
// top of the content's outermost scrollable (or over content that does not
// scroll) runs the refresh, one at a time, without a spinner.
//
// A pull is a gesture of its own. A mouse wheel's gesture is a run of wheel
// events with no pause of `restMs` between them (timed by the events' own
// time stamps); it pulls only when its first event finds the page already at
// its top and reaches this box. A touchpad gesture pulls when it begins
// (Qt::ScrollBegin) at the top. Scrolling up to the top and going on, in one
// run, never pulls; neither does a run that something inside took.

#include <QCoro/QCoroTask>

#include <QPointer>

#include <QWidget>

#include <functional>
#include <optional>

class QScrollBar;

class PullToRefresh : public QWidget
{
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<>()>;

    // Takes the content as its child; refresh runs on each full pull.
    PullToRefresh(QWidget *content, Refresh refresh, QWidget *parent = nullptr);
    ~PullToRefresh() override;

    bool refreshing() const { return m_refreshing; }
    QWidget *content() const { return m_content; }
    // The wheel travel that makes one pull (three notches of 120).
    static constexpr int pullDistance = 360;
    // Runs the refresh as a full pull does (keyboard, tests); nothing while
    // one runs.
    void pull();

    // The pause that ends a wheel gesture.
    int restMs = 400;
    // A monotonic clock in milliseconds, for wheel events without a time stamp.
    std::function<qint64()> clock;

Q_SIGNALS:
    void refreshFinished();

protected:
    // Sees every wheel event whose first receiver lies in this box: how the
    // gestures begin and end, including the events taken inside.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A wheel reaches this box once per event, after everything inside it
    // declined it (a list at its top, content that does not scroll); a wheel
    // taken inside (a list that scrolls, a map that zooms) never pulls.
    void wheelEvent(QWheelEvent *event) override;

private:
    QScrollBar *outerScrollBar() const;
    void watch(QScrollBar *bar);
    void endGesture();
    static QCoro::Task<> runRefresh(QPointer<PullToRefresh> self, Refresh refresh);

    Refresh m_refresh;
    QPointer<QWidget> m_content;
    QPointer<QScrollBar> m_watchedBar; // its moves end the gesture
    std::optional<qint64> m_lastWheelAt;
    bool m_gestureStarting = false; // its first event is on its way
    bool m_lastReachedBox = true;   // the last event was declined inside
    bool m_armed = false;           // the gesture under way is a pull
    int m_pull = 0;
    bool m_pullQueued = false;
    bool m_refreshing = false;
};
