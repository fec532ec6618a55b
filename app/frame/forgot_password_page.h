#pragma once

// Asking the backend to e-mail a password-reset link. Opened over the login
// screen with the login screen's client; nothing is stored.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QVTMobileApiClient;
class SignInButton;
class SignInErrorBox;
class SignInField;
class SignInLink;

class ForgotPasswordPageState : public QObject
{
    Q_OBJECT
public:
    ForgotPasswordPageState(QWidget *page, QVTMobileApiClient *client);

    const QString &email() const { return m_email; }
    void setEmail(const QString &text) { m_email = text; }
    bool sending() const { return m_sending; }
    const QString &errorText() const { return m_errorText; }

    // "Envoyer le lien": one request at a time.
    QCoro::Task<> sendResetLink();
    // "Retour à la connexion"; nothing while sending.
    void close();

Q_SIGNALS:
    void changed();

private:
    QPointer<QWidget> m_page;
    QPointer<QVTMobileApiClient> m_client;
    QString m_email;
    bool m_sending = false;
    QString m_errorText;
};

class ForgotPasswordPage : public QWidget
{
    Q_OBJECT
public:
    explicit ForgotPasswordPage(QVTMobileApiClient *client, QWidget *parent = nullptr);
    ForgotPasswordPageState *state() const { return m_state; }

private:
    void render();

    ForgotPasswordPageState *m_state = nullptr;
    SignInField *m_email = nullptr;
    SignInErrorBox *m_error = nullptr;
    SignInButton *m_send = nullptr;
    SignInLink *m_back = nullptr;
};
