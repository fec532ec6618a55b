#pragma once

// The first screen: restores a cached sign-in and opens the program on the
// home shell, or on the login screen without one. The two destinations are
// plugged in by their screens (SessionGateDestinations); until then the gate
// shows plain placeholders.

#include "client/mobile_session.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QVTMobileApiClient;

// How the gate builds its two destinations. Each factory makes the screen as
// a child of `parent`.
struct SessionGateDestinations
{
    using ToggleTheme = std::function<void()>;

    // The login screen: with the theme toggle, restorePersisted (false from
    // the gate) and the gate's configuration (the default one).
    std::function<QWidget *(QWidget *parent, ToggleTheme onToggleTheme, bool restorePersisted,
                            const QVTMobileAppConfig &appConfig)>
        login;
    // The home shell: takes over `client` (the gate hands it over with the
    // gate as its parent; the shell reparents it).
    std::function<QWidget *(QWidget *parent, ToggleTheme onToggleTheme, QVTMobileApiClient *client,
                            const QVTMobileSession &session, const QVTMobileAppConfig &appConfig,
                            bool showStartupOverlay)>
        homeShell;

    // The factories in use; the login and home-shell screens set theirs.
    // Placeholders until then (objects "qvtLoginPlaceholder" and
    // "qvtHomeShellPlaceholder").
    static SessionGateDestinations &installed();
};

class SessionGateState : public QObject
{
    Q_OBJECT
public:
    explicit SessionGateState(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QVTMobileApiClient *client() const;
    const std::optional<QVTMobileSession> &session() const { return m_session; }
    const QVTMobileAppConfig &appConfig() const { return m_appConfig; }

    // The loading screen shows at least this long; a cached sign-in that takes
    // longer than loadLimit to read counts as none. Tests shorten both.
    std::chrono::milliseconds minimumLoading{150};
    std::chrono::milliseconds loadLimit{4000};
    // Reads the cached sign-in (QVTMobileSessionStorage::load unless a test
    // replaces it).
    std::function<QCoro::Task<std::optional<QVTCachedSession>>()> loadCachedSession;

    // Restores the cached sign-in, once; clears `loading` at the end and
    // emits changed(). Never throws.
    QCoro::Task<> restoreSession();

Q_SIGNALS:
    void changed();

private:
    bool m_loading = true;
    QPointer<QVTMobileApiClient> m_client;
    std::optional<QVTMobileSession> m_session;
    QVTMobileAppConfig m_appConfig;
};

// An empty page with a small progress ring in the middle.
class InitialLoadingScreen : public QWidget
{
    Q_OBJECT
public:
    explicit InitialLoadingScreen(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int m_angle = 0;
    int m_timer = 0;
};

class SessionGate : public QWidget
{
    Q_OBJECT
public:
    // onToggleTheme: handed to the login screen and to the home shell.
    // startNow false leaves restoreSession() to the caller (tests).
    explicit SessionGate(SessionGateDestinations::ToggleTheme onToggleTheme, QWidget *parent = nullptr,
                         bool startNow = true);

    SessionGateState *state() const { return m_state; }
    // The screen shown now.
    QWidget *current() const { return m_current; }

private:
    void rebuild();

    SessionGateDestinations::ToggleTheme m_onToggleTheme;
    SessionGateState *m_state = nullptr;
    QWidget *m_current = nullptr;
    enum class Shown { None, Loading, Login, Home } m_shown = Shown::None;
};
