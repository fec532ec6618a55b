#pragma once

// The cross-fade of a change of theme mode: a picture of the window as it
// was, taken just before the change, laid over the window and faded out
// while the window shows its new look underneath. The picture never takes
// input (clicks, the wheel and keys go to what it covers) and goes at once
// when something must not be seen through it (a lock, a sign-out).

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

class ThemeFade : public QWidget
{
    Q_OBJECT
public:
    // 200 ms; tests lengthen it to catch a fade midway.
    static int durationMs();
    static void setDurationMs(int ms);

    // Runs change() (a switch of the theme mode) under a fade of the window
    // holding context, from its look before to its look after. Without a
    // shown window, or where animations are to be disabled, change() runs
    // bare. A fade still running over that window is ended first (the new
    // picture is what the window showed then, the old picture included).
    static void crossFade(QWidget *context, const std::function<void()> &change);
    // The fade standing over that window, or none.
    static ThemeFade *over(const QWidget *window);
    // Ends at once the fade over the window of context, if any.
    static void endOver(const QWidget *context);

    // How much of the old look still shows (1 down to 0).
    qreal opacity() const { return m_opacity; }
    // The length of this fade in milliseconds.
    int duration() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ThemeFade(QWidget *window, QPixmap picture);
    void finish();

    QPixmap m_picture;
    qreal m_opacity = 1.0;
    bool m_done = false;
    QVariantAnimation *m_animation = nullptr;
};
