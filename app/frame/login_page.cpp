/*
 * Runs the sign-in screen. LoginPageState owns an API client, loads the app configuration and may
 * restore a cached session while the page shows a progress ring. It also signs in, and pushes
 * registration and password reset as pages on the AppNavigator. Every successful path ends in
 * openHome, which builds the home shell through SessionGateDestinations, hands it the client, and
 * replaces either the navigation stack or, with no navigator, the page itself. LoginPage only
 * mirrors the state in render, forwards taps, and starts the state's work once, on first show.
 */
#include "frame/login_page.h"

#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "client/session_storage.h"
#include "client/task_limit.h"
#include "client/wait_latch.h"
#include "frame/app_navigator.h"
#include "frame/forgot_password_page.h"
#include "frame/session_gate.h"
#include "frame/register_account_page.h"
#include "frame/sign_in_kit.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const QString kFieldsRequired = QStringLiteral("Email et mot de passe obligatoires.");
const QString kLoginFailed = QStringLiteral("Connexion impossible. Vérifiez votre API mobile.");


} // namespace

LoginPageState::LoginPageState(QWidget *page, Options options)
    : QObject(page)
    , m_page(page)
    , m_onToggleTheme(std::move(options.onToggleTheme))
    , m_restorePersisted(options.restorePersisted)
    , m_appConfig(options.appConfig)
{
    // The built-in base URL; after a sign-in the client belongs to the shell.
    m_client = new QVTMobileApiClient(QString(), this);
}

// Config loading always runs. Without a restore, the restoring flag is cleared here, which brings
// up the form if the flag was set.
void LoginPageState::start()
{
    qvtLaunch(loadAppConfig(), "Configuration");
    if (m_restorePersisted)
        qvtLaunch(restorePersistedSession(), "Session enregistrée");
    else
        setRestoring(false);
}

void LoginPageState::setRestoring(bool restoring)
{
    // Emits only on a real change, so repeated calls cause no redraw.
    if (m_restoring == restoring)
        return;
    m_restoring = restoring;
    Q_EMIT changed();
}

QCoro::Task<> LoginPageState::loadAppConfig()
{
    QPointer self(this);
    QVTMobileAppConfig config;
    try {
        config = co_await m_client->fetchAppConfig();
    } catch (...) {
        // Any failure falls back to a default-constructed config, which still replaces the current
        // one and emits changed.
        config = QVTMobileAppConfig{};
    }
    if (!self)
        co_return;
    m_appConfig = config;
    Q_EMIT changed();
}

QCoro::Task<> LoginPageState::restorePersistedSession()
{
    QPointer self(this);
    QElapsedTimer shown;
    shown.start();
    // The ring stays up for at least restoreMinimum even when loading is quick. For example, with
    // a 600 ms minimum and 250 ms already spent, waitMinimum pauses 350 ms; once past the minimum
    // it returns at once.
    const auto minimum = restoreMinimum;
    // (Ends early when the page goes.)
    auto waitMinimum = [self, shown, minimum]() -> QCoro::Task<> {
        const auto left = minimum - std::chrono::milliseconds(shown.elapsed());
        if (left.count() > 0)
            co_await qvtPauseWhileAlive(self.data(), left);
    };

    // The storage load is bounded by restoreLoadLimit. An empty outer optional is treated the same
    // as an empty inner one: no cached session.
    const std::optional<std::optional<QVTCachedSession>> loaded =
        co_await qvtTaskWithin(QVTMobileSessionStorage::load(), restoreLoadLimit);
    if (!self)
        co_return;
    const std::optional<QVTCachedSession> cached = loaded ? *loaded : std::nullopt;

    if (!cached) {
        co_await waitMinimum();
        // Checking m_homeOpened keeps the ring from being swapped back for the form if the home
        // shell was opened during the wait.
        if (self && !m_homeOpened)
            setRestoring(false);
        co_return;
    }

    const QString token = cached->session.token.trimmed();
    // A cached session with no token cannot sign in, so the cache is cleared before the form is
    // shown; errors from clearing are ignored.
    if (token.isEmpty()) {
        try {
            co_await QVTMobileSessionStorage::clear();
        } catch (...) {
        }
        co_await waitMinimum();
        if (self && !m_homeOpened)
            setRestoring(false);
        co_return;
    }

    // The cached sign-in talks to its own base URL.
    QPointer<QVTMobileApiClient> client = new QVTMobileApiClient(cached->baseUrl, this);
    // The restore client is parented to this state until openHome passes it to the shell. Because
    // it is a QPointer, a client deleted during the await is caught below.
    const std::optional<QVTRestoredSignIn> restored = co_await qvtRestoreCachedSignIn(client, *cached);
    if (!self || !client || !restored)
        co_return;
    // The config that came with the restored sign-in replaces the one from loadAppConfig, and the
    // home opens with its startup overlay.
    m_appConfig = restored->appConfig;
    const QVTMobileSession session = restored->session;
    openHome(client, session, true);
}

QCoro::Task<> LoginPageState::login()
{
    QPointer self(this);
    qvtClearKeyboardFocus();
    const QString email = m_email.trimmed();
    const QString password = m_password;
    // Fields are checked before the busy flag, so an empty-field tap shows the notice even during
    // a request. A password of only spaces is refused, but a non-empty password is sent untrimmed.
    if (email.isEmpty() || password.trimmed().isEmpty()) {
        qvtShowNotice(m_page, kFieldsRequired, QVTNoticeTone::danger);
        co_return;
    }
    if (m_busy)
        co_return;
    m_busy = true;
    Q_EMIT changed();

    // A QPointer copy, so a client deleted during the request is not touched after the await.
    QPointer<QVTMobileApiClient> client = m_client;
    std::optional<QString> failure;
    QVTMobileSession session;
    try {
        session = co_await client->login(email, password);
        // The session is saved only while both the state and the client are alive. An error from
        // saving is caught like a sign-in error and keeps the user on the form.
        if (self && client) {
            client->setEntreprise(session.entreprise);
            co_await QVTMobileSessionStorage::save(client->baseUrl(), session);
        }
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = kLoginFailed;
    }
    if (!self || !client)
        co_return;
    if (failure) {
        qvtShowNotice(m_page, *failure, QVTNoticeTone::danger);
        m_busy = false;
        Q_EMIT changed();
        co_return;
    }
    // busy stays set: the screen is on its way out.
    openHome(client, session, false);
}

void LoginPageState::openHome(QVTMobileApiClient *client, const QVTMobileSession &session, bool showStartupOverlay)
{
    if (!m_page || !client)
        return;
    // Set first, so a restore that is still waiting does not switch the page back to the form.
    m_homeOpened = true;
    // The shell is created with no parent; below, either the navigator or the page's holder
    // parents it.
    QWidget *shell = SessionGateDestinations::installed().homeShell(nullptr, m_onToggleTheme, client, session,
                                                                    m_appConfig, showStartupOverlay);
    // The shell owns the client from now on.
    if (client->parent() == this)
        client->setParent(shell);
    // With m_client dropped, openRegister and openForgotPassword refuse from now on, and
    // destroying this state no longer touches the client the shell now holds.
    if (client == m_client)
        m_client = nullptr; // the shell's now
    if (AppNavigator *navigator = AppNavigator::of(m_page)) {
        // replaceAll swaps the whole stack, login page included, for the shell.
        navigator->replaceAll(shell);
    } else {
        // Not in a navigation stack (embedded on its own): the shell takes
        // the page's place in its window.
        QWidget *holder = m_page->parentWidget();
        // If the holder has no layout, the shell takes the page's geometry. The page is then
        // hidden and deleted later, which also deletes this state, its child.
        shell->setParent(holder);
        if (holder && holder->layout())
            holder->layout()->replaceWidget(m_page, shell);
        else
            shell->setGeometry(m_page->geometry());
        shell->show();
        m_page->hide();
        m_page->deleteLater();
    }
}

void LoginPageState::openRegister()
{
    qvtClearKeyboardFocus();
    AppNavigator *navigator = AppNavigator::of(m_page);
    // Nothing happens outside a navigation stack, or once the client has gone to the shell.
    if (!m_page || !navigator || !m_client)
        return;
    QPointer self(this);
    // The callback holds this state only through a QPointer, so a registration that finishes after
    // the login page is gone does nothing.
    auto onAuthenticated = [self](QVTMobileSession session) -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->handleRegisterAuthenticated(std::move(session));
    };
    // The registration page uses the login client, so that same client, given the new token, is
    // what goes to the shell.
    navigator->push(new RegisterAccountPage(m_client, QString(), onAuthenticated));
}

QCoro::Task<> LoginPageState::handleRegisterAuthenticated(QVTMobileSession session)
{
    QPointer self(this);
    QPointer<QVTMobileApiClient> client = m_client;
    if (!client)
        co_return;
    // The registered session's token and establishment are set on the login client before saving,
    // so the shell receives a client that is already signed in.
    client->restoreToken(session.token);
    client->setEntreprise(session.entreprise);
    co_await QVTMobileSessionStorage::save(client->baseUrl(), session);
    if (!self || !client)
        co_return;
    openHome(client, session, false);
}

void LoginPageState::openForgotPassword()
{
    AppNavigator *navigator = AppNavigator::of(m_page);
    if (!m_page || !navigator || !m_client)
        return;
    // The reset page is given the login client but does not own it; it keeps the client only
    // through a QPointer.
    navigator->push(new ForgotPasswordPage(m_client));
}

void qvtInstallLoginScreen()
{
    // Assigning here replaces any login factory already set on the gate's destinations.
    SessionGateDestinations::installed().login = [](QWidget *parent, std::function<void()> onToggleTheme,
                                                    bool restorePersisted, const QVTMobileAppConfig &appConfig) {
        // The login screen opens the navigation stack that its sign-in
        // replaces whole with the home shell.
        auto *navigator = new AppNavigator(parent);
        LoginPageState::Options options;
        options.onToggleTheme = std::move(onToggleTheme);
        options.restorePersisted = restorePersisted;
        options.appConfig = appConfig;
        // The navigator is parented to the given widget and returned with the login page as its
        // only page.
        navigator->push(new LoginPage(options));
        return navigator;
    };
}

// --- screen -------------------------------------------------------------------

LoginPage::LoginPage(LoginPageState::Options options, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("loginPage"));
    m_state = new LoginPageState(this, std::move(options));
    // The stacked layout shows one view at a time, ring or sign-in card; render picks the view
    // from the restoring flag.
    m_stack = new QStackedLayout(this);

    // While restoring: only the ring.
    m_ringView = new PageBackground(this);
    {
        auto *layout = new QVBoxLayout(m_ringView);
        layout->addStretch();
        layout->addWidget(new ProgressRing(26, 2.5, m_ringView), 0, Qt::AlignCenter);
        layout->addStretch();
    }
    m_stack->addWidget(m_ringView);

    auto *form = new SignInCardPage(340, this);
    m_formView = form;
    QVBoxLayout *card = form->cardLayout();
    form->addTitle(QStringLiteral("Connexion"));
    form->addNote(QStringLiteral("Saisissez vos identifiants de connexion"), 14);
    card->addSpacing(14);
    m_email = new SignInField(QStringLiteral("Email"), SignInField::Kind::Email, 6, form->card());
    m_email->setObjectName(QStringLiteral("loginEmail"));
    card->addWidget(m_email);
    card->addSpacing(10);
    m_password = new SignInField(QStringLiteral("Mot de passe"), SignInField::Kind::Password, 6, form->card());
    m_password->setObjectName(QStringLiteral("loginPassword"));
    card->addWidget(m_password);
    card->addSpacing(16);
    m_submit = new SignInButton(QStringLiteral("Connexion"), form->card());
    m_submit->setObjectName(QStringLiteral("loginSubmit"));
    card->addWidget(m_submit);
    card->addSpacing(10);
    auto *links = new QHBoxLayout;
    links->setContentsMargins(0, 0, 0, 0);
    m_forgot = new SignInLink(QStringLiteral("Mot de passe oublié"), form->card());
    m_register = new SignInLink(QStringLiteral("Créer un compte"), form->card());
    auto spacer = [form] {
        auto *w = new QWidget(form->card());
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        return w;
    };
    // Three expanding spacers sit around and between the two links; render shows either the middle
    // one or the two edge ones.
    m_leftEdge = spacer();
    m_middleGap = spacer();
    m_rightEdge = spacer();
    links->addWidget(m_leftEdge);
    links->addWidget(m_forgot);
    links->addWidget(m_middleGap);
    links->addWidget(m_register);
    links->addWidget(m_rightEdge);
    card->addLayout(links);
    m_stack->addWidget(m_formView);

    QPointer<LoginPageState> state = m_state;
    connect(m_email, &SignInField::edited, m_state, &LoginPageState::setEmail);
    connect(m_password, &SignInField::edited, m_state, &LoginPageState::setPassword);
    // Each tap action holds the state through a QPointer and ignores taps while a sign-in is busy.
    m_submit->setTapAction([state] {
        if (state && !state->busy())
            qvtLaunch(state->login(), "Connexion");
    });
    m_forgot->setTapAction([state] {
        if (state && !state->busy())
            state->openForgotPassword();
    });
    m_register->setTapAction([state] {
        if (state && !state->busy())
            state->openRegister();
    });
    connect(m_state, &LoginPageState::changed, this, &LoginPage::render);
    render();
}

void LoginPage::start()
{
    // Runs once, so showing the page again after hiding it does not relaunch the config load or
    // the restore.
    if (m_started)
        return;
    m_started = true;
    m_state->start();
}

void LoginPage::showEvent(QShowEvent *event)
{
    // Work starts on the first show, so a page that is built but never shown makes no request.
    start();
    QWidget::showEvent(event);
}

void LoginPage::render()
{
    m_stack->setCurrentWidget(m_state->restoring() ? m_ringView : m_formView);
    const bool busy = m_state->busy();
    m_submit->setBusy(busy);
    m_submit->setEnabled(!busy);
    m_forgot->setEnabled(!busy);
    m_register->setEnabled(!busy);
    const bool registration = m_state->appConfig().showRegistrationAndSubscription;
    // The registration flag comes from the app config, which loadAppConfig or a restore can change
    // after the first render.
    m_register->setVisible(registration);
    // With both links they sit at the two ends; alone, the one is centred.
    m_middleGap->setVisible(registration);
    m_leftEdge->setVisible(!registration);
    m_rightEdge->setVisible(!registration);
    // Writing the state's text back on each render keeps both fields equal to what the state
    // holds.
    m_email->setText(m_state->email());
    m_password->setText(m_state->password());
}
