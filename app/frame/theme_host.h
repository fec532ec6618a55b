#pragma once

// The application root: QVTAdminApp holds one ThemeHost for the life of the
// program. The theme host keeps the light or dark mode and its stored choice
// ("qvt_mobile_theme_mode_v1"), owns the self-update controller, turns every
// key event and every pointer press, drag and scroll into activity() (the
// controller's clock), keeps tooltips from ever showing, and shows the session
// gate under the update scope, behind the update barrier while an update
// installs. Its theme toggle fades the window from the old look to the new
// one (ThemeFade, theme_fade.h).

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class DesktopUpdateCard;
class DesktopUpdateScope;
class DesktopUpdates;
class SessionGate;

class ThemeHostState : public QObject
{
    Q_OBJECT
public:
    static const QString themeModeKey; // "qvt_mobile_theme_mode_v1"

    explicit ThemeHostState(QObject *parent = nullptr);
    ~ThemeHostState() override;

    // Dark when created.
    bool isDark() const { return m_dark; }
    // The self-update controller over the host's update channel: created with
    // the state, started by start(), fed every activity(), disposed with the
    // state.
    DesktopUpdates *updates() const { return m_updates; }

    // Reads the stored mode ("light", any case, blanks around: light; anything
    // else or nothing: dark; a store failure changes nothing), starts the
    // update controller and starts watching the program's input for activity.
    void start();
    // Switches mode at once, then stores "light" or "dark" (a failed write is
    // not reported).
    void toggleTheme();

    // Applies a mode to the program's look; set where the theme lives
    // (nothing until then). Called at every change of mode.
    static std::function<void(bool dark)> &themeApplier();

Q_SIGNALS:
    void modeChanged(bool dark);
    // A key event, a pointer press, a drag with a button held, or a scroll
    // (possibly more than once for one event).
    void activity();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setDark(bool dark);

    bool m_dark = true;
    bool m_watching = false;
    DesktopUpdates *m_updates = nullptr;
};

// Covers the whole window while an update installs: takes every pointer and
// key event, dimmed with the update card in its centre, or transparent and
// bare when the controller is quiet. It stands on the window of its anchor
// (the theme host), above the dialogs that open over that window, also those
// opened while it stands; no key or click reaches a widget outside it, and
// menus, lists and file dialogs (windows of their own, which it cannot cover)
// close as a cancel.
class DesktopUpdateBarrier : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopUpdateBarrier(DesktopUpdates *controller, QWidget *anchor);
    ~DesktopUpdateBarrier() override;

    bool dimmed() const { return m_dimmed; }
    DesktopUpdateCard *card() const { return m_card; }
    // Follows the controller: shown over everything while it installs.
    void sync();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool) override { return true; }
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void watchInput(bool on);
    void closeWindowsOver();
    bool isOurs(const QObject *object) const;

    DesktopUpdates *m_controller = nullptr;
    QPointer<QWidget> m_anchor;
    DesktopUpdateCard *m_card = nullptr;
    bool m_dimmed = true;
    bool m_watching = false;
    bool m_closePending = false;
};

class ThemeHost : public QWidget
{
    Q_OBJECT
public:
    explicit ThemeHost(QWidget *parent = nullptr);
    ~ThemeHost() override;

    ThemeHostState *state() const { return m_state; }
    DesktopUpdateScope *updateScope() const { return m_scope; }
    SessionGate *gate() const { return m_gate; }
    DesktopUpdateBarrier *barrier() const { return m_barrier; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ThemeHostState *m_state = nullptr;
    DesktopUpdateScope *m_scope = nullptr;
    SessionGate *m_gate = nullptr;
    QPointer<DesktopUpdateBarrier> m_barrier; // on this host's window while it stands
};

// The root screen of the program, filling `parent`.
class QVTAdminApp : public QWidget
{
    Q_OBJECT
public:
    explicit QVTAdminApp(QWidget *parent = nullptr);

    ThemeHost *themeHost() const { return m_host; }

private:
    ThemeHost *m_host = nullptr;
};
