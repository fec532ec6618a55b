#pragma once

// The screen of a signed-out program: e-mail and password, the sign-in, the
// links to password reset and registration, and optionally the restore of
// the cached sign-in. It signs in with a client of its own on the built-in
// base URL and hands that client to the home shell.

#include "client/mobile_session.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class QVTMobileApiClient;
class QStackedLayout;
class SignInButton;
class SignInField;
class SignInLink;

class LoginPageState : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        std::function<void()> onToggleTheme;
        bool restorePersisted = false;
        QVTMobileAppConfig appConfig;
    };

    // page: the screen (notices, navigation); the state lives as its child.
    LoginPageState(QWidget *page, Options options);

    // Takes the configuration, fetches a fresh one and restores the cached
    // sign-in when asked (else the form shows at once).
    void start();

    const QString &email() const { return m_email; }
    const QString &password() const { return m_password; }
    void setEmail(const QString &text) { m_email = text; }
    void setPassword(const QString &text) { m_password = text; }
    bool busy() const { return m_busy; }
    bool restoring() const { return m_restoring; }
    const QVTMobileAppConfig &appConfig() const { return m_appConfig; }
    QVTMobileApiClient *client() const { return m_client; }

    // The restore shows the ring at least this long when nothing is
    // restored, and gives the stores this long to answer. Tests shorten them.
    std::chrono::milliseconds restoreMinimum{500};
    std::chrono::milliseconds restoreLoadLimit{4000};

    QCoro::Task<> loadAppConfig();
    QCoro::Task<> restorePersistedSession();
    // "Connexion".
    QCoro::Task<> login();
    void openHome(QVTMobileApiClient *client, const QVTMobileSession &session, bool showStartupOverlay = false);
    // "Créer un compte".
    void openRegister();
    // The registration screen's onAuthenticated. A failed save reaches it.
    QCoro::Task<> handleRegisterAuthenticated(QVTMobileSession session);
    // "Mot de passe oublié".
    void openForgotPassword();

Q_SIGNALS:
    void changed();

private:
    void setRestoring(bool restoring);

    QPointer<QWidget> m_page;
    std::function<void()> m_onToggleTheme;
    bool m_restorePersisted = false;
    QVTMobileApiClient *m_client = nullptr;
    QString m_email;
    QString m_password;
    bool m_busy = false;
    bool m_restoring = true;
    bool m_homeOpened = false;
    QVTMobileAppConfig m_appConfig;
};

// Makes the session gate open this screen (in a navigation stack of its own)
// when there is no cached sign-in.
void qvtInstallLoginScreen();

class LoginPage : public QWidget
{
    Q_OBJECT
public:
    explicit LoginPage(LoginPageState::Options options, QWidget *parent = nullptr);

    LoginPageState *state() const { return m_state; }
    // Starts the state (configuration fetch, restore); once, when first
    // shown, or by the caller before that.
    void start();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();

    LoginPageState *m_state = nullptr;
    bool m_started = false;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_ringView = nullptr;
    QWidget *m_formView = nullptr;
    SignInField *m_email = nullptr;
    SignInField *m_password = nullptr;
    SignInButton *m_submit = nullptr;
    SignInLink *m_forgot = nullptr;
    SignInLink *m_register = nullptr;
    QWidget *m_leftEdge = nullptr;
    QWidget *m_middleGap = nullptr;
    QWidget *m_rightEdge = nullptr;
};
