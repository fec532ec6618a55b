#pragma once

// The application root: QVTAdminApp holds one ThemeHost for the life of the
// program. The theme host keeps the light or dark mode and its stored choice
// ("qvt_mobile_theme_mode_v1"), turns every key event and every pointer press,
// drag and scroll into activity() (the update controller's clock), keeps
// tooltips from ever showing, and shows the session gate.

#include <QObject>
#include <QWidget>

#include <functional>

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

    // Reads the stored mode ("light", any case, blanks around: light; anything
    // else or nothing: dark; a store failure changes nothing) and starts
    // watching the program's input for activity.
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
};

class ThemeHost : public QWidget
{
    Q_OBJECT
public:
    explicit ThemeHost(QWidget *parent = nullptr);

    ThemeHostState *state() const { return m_state; }
    SessionGate *gate() const { return m_gate; }

private:
    ThemeHostState *m_state = nullptr;
    SessionGate *m_gate = nullptr;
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
