/*
 * Drives the password-reset request. ForgotPasswordPageState holds the typed e-mail, the sending
 * flag and the error text, and emits changed after each update it makes itself; ForgotPasswordPage
 * builds the sign-in card and redraws everything from that state in render. Field edits go into
 * setEmail without a signal back, and taps reach sendResetLink or close through lambdas that hold
 * the state by QPointer. The state is a QObject child of the page, so it is destroyed with it.
 */
#include "frame/forgot_password_page.h"

#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "frame/app_navigator.h"
#include "frame/sign_in_kit.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QVBoxLayout>

ForgotPasswordPageState::ForgotPasswordPageState(QWidget *page, QVTMobileApiClient *client)
    : QObject(page)
    , m_page(page)
    , m_client(client)
{
}

QCoro::Task<> ForgotPasswordPageState::sendResetLink()
{
    QPointer self(this);
    // Focus is cleared before the sending check, so even a refused tap closes the keyboard.
    qvtClearKeyboardFocus();
    if (m_sending)
        co_return;
    const QString email = m_email.trimmed();
    // Only a minimal check: " a@ " trims to "a@" and passes. An empty address, or one without '@',
    // sets the error and sends no request.
    if (email.isEmpty() || !email.contains(u'@')) {
        m_errorText = QStringLiteral("Email invalide.");
        Q_EMIT changed();
        co_return;
    }
    // Setting sending and emitting before the await lets render show the busy button and disable
    // the back link at once.
    m_sending = true;
    m_errorText.clear();
    Q_EMIT changed();

    QString answer;
    std::optional<QString> failure;
    try {
        // A missing client throws into the catch-all below, so it shows the same generic message
        // as a network failure.
        if (!m_client)
            throw std::runtime_error("no client");
        answer = co_await m_client->requestPasswordReset(email);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = QStringLiteral("Envoi impossible pour le moment.");
    }
    // If the page, and with it this state, was destroyed during the await, no member is touched.
    if (!self)
        co_return;
    // Both outcomes end sending. On success the server's reply text is shown as a notice and the
    // error stays cleared.
    m_sending = false;
    if (failure)
        m_errorText = *failure;
    else
        qvtShowNotice(m_page, answer, QVTNoticeTone::success);
    Q_EMIT changed();
}

void ForgotPasswordPageState::close()
{
    if (m_sending || !m_page)
        return;
    if (AppNavigator *navigator = AppNavigator::of(m_page))
        navigator->close(m_page);
}

ForgotPasswordPage::ForgotPasswordPage(QVTMobileApiClient *client, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("forgotPasswordPage"));
    m_state = new ForgotPasswordPageState(this, client);
    auto *page = SignInCardPage::fill(this, 340);
    QVBoxLayout *card = page->cardLayout();
    QWidget *host = page->card();
    page->addTitle(QStringLiteral("Mot de passe oublié"));
    page->addNote(QStringLiteral("Saisissez votre adresse email"), 14);
    card->addSpacing(14);
    m_email = new SignInField(QStringLiteral("Email"), SignInField::Kind::Email, 6, host);
    m_email->setObjectName(QStringLiteral("forgotEmail"));
    card->addWidget(m_email);
    m_error = page->addErrorBox();
    card->addSpacing(16);
    m_send = new SignInButton(QStringLiteral("Envoyer le lien"), host);
    m_send->setObjectName(QStringLiteral("forgotSend"));
    card->addWidget(m_send);
    card->addSpacing(10);
    m_back = new SignInLink(QStringLiteral("Retour à la connexion"), host);
    m_back->setMinimumTapHeight(30);
    card->addWidget(m_back);

    QPointer<ForgotPasswordPageState> state = m_state;
    connect(m_email, &SignInField::edited, m_state, &ForgotPasswordPageState::setEmail);
    m_send->setTapAction([state] {
        if (!state || state->sending())
            return;
        qvtLaunch(state->sendResetLink(), "Mot de passe oublié");
    });
    m_back->setTapAction([state] {
        if (state)
            state->close();
    });
    connect(m_state, &ForgotPasswordPageState::changed, this, &ForgotPasswordPage::render);
    render();
}

void ForgotPasswordPage::render()
{
    const bool sending = m_state->sending();
    m_send->setBusy(sending);
    m_send->setEnabled(!sending);
    m_back->setEnabled(!sending);
    m_error->setError(m_state->errorText());
    m_email->setText(m_state->email());
}
