// The establishments' part of the shell state.

#include "shell_establishments.h"

#include "home_shell_state.h"

#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/session_storage.h"
#include "frame/app_navigator.h"
#include "frame/register_account_page.h"
#include "shell/page_table.h"

#include <QCoro/QCoroSignal>

using namespace Qt::Literals::StringLiterals;

namespace {

// Released once when the watched object is destroyed; awaited from the
// frame that owns it (a signal queued to the dying object itself would
// never arrive).
class GoneLatch : public QObject
{
    Q_OBJECT
public:
    explicit GoneLatch(QObject *watched)
    {
        connect(watched, &QObject::destroyed, this, [this] {
            m_gone = true;
            Q_EMIT gone();
        });
    }
    bool isGone() const { return m_gone; }

Q_SIGNALS:
    void gone();

private:
    bool m_gone = false;
};

// The registration's success: the arguments live in this frame, not in the
// callback held by the page (which goes with the routes replaced).
QCoro::Task<> enterFromRegistration(QPointer<ShellEstablishments> shell, QPointer<QVTMobileApiClient> client,
                                    QVTMobileSession session)
{
    if (shell && client)
        co_await shell->enterEstablishment(std::move(session), client);
}

} // namespace

ShellEstablishments::ShellEstablishments(HomeShellState &state, QObject *parent)
    : ShellPart(state, parent)
    , m_state(state)
{
}

QCoro::Task<> ShellEstablishments::loadEstablishments()
{
    if (!m_state.client() || !m_state.alive())
        co_return;
    QPointer self(this);
    const int requestId = ++establishmentsRequestId;
    QJsonObject reply;
    try {
        reply = co_await m_state.client()->fetchEstablishments();
    } catch (const QVTApiException &) {
        co_return; // the previous list stays
    }
    if (!self || !m_state.alive() || requestId != establishmentsRequestId)
        co_return;
    canAddEstablishment = qvtBool(reply.value("can_add"_L1));
    if (reply.contains("can_view"_L1))
        canViewEstablishments = qvtBool(reply.value("can_view"_L1));
    else
        canViewEstablishments.reset();
    establishments = qvtMapList(reply.value("establishments"_L1));
    m_state.emitChanged();
}

void ShellEstablishments::openMultiRestaurant()
{
    if (!m_state.alive() || m_state.page == ShellPage::MultiRestaurant)
        return;
    m_state.pageBeforeMultiRestaurant = m_state.page;
    m_state.selectPage(ShellPage::MultiRestaurant, true);
}

QCoro::Task<> ShellEstablishments::openEstablishment(QVTMobileSession session)
{
    if (!m_state.alive())
        co_return;
    if (session.entreprise == m_state.session().entreprise) {
        m_state.selectPage(ShellPage::Dashboard, true);
        co_return;
    }
    if (!m_state.client())
        co_return;
    // Until a new shell takes it, the new client belongs to this one.
    auto *next = new QVTMobileApiClient(m_state.client()->baseUrl(), &m_state);
    co_await enterEstablishment(std::move(session), next);
}

QCoro::Task<> ShellEstablishments::enterEstablishment(QVTMobileSession session, QVTMobileApiClient *client)
{
    QPointer self(this);
    QPointer<QVTMobileApiClient> next(client);
    if (!next)
        co_return;
    next->restoreToken(session.token);
    next->setEntreprise(session.entreprise);
    // The next start opens this establishment, unlocked. A store that
    // refuses does not stop the switch: the session in use is the new one.
    try {
        co_await QVTMobileSessionStorage::save(next->baseUrl(), session);
    } catch (const std::exception &e) {
        qDebug("Établissement : connexion non enregistrée (%s)", e.what());
    }
    try {
        co_await QVTAppLockStorage::setLocked(false);
    } catch (const std::exception &e) {
        qDebug("Établissement : verrouillage non enregistré (%s)", e.what());
    }
    if (!self || !m_state.alive() || !next)
        co_return;
    m_state.realtimeActive = false;
    HomeShellConfig config;
    config.onToggleTheme = m_state.config().onToggleTheme;
    config.client = next;
    config.session = std::move(session);
    config.appConfig = m_state.config().appConfig;
    config.showStartupOverlay = false;
    if (m_state.replaceShell)
        m_state.replaceShell(std::move(config), true);
}

QCoro::Task<> ShellEstablishments::openEstablishmentRegistration(QString adminEmail)
{
    if (!m_state.alive() || !m_state.client())
        co_return;
    QPointer self(this);
    AppNavigator *navigator = m_state.dialogContext ? AppNavigator::of(m_state.dialogContext) : nullptr;
    if (!navigator) {
        m_state.showNotice(u"Ouverture de l’inscription impossible."_s, ShellNoticeTone::Danger);
        co_return;
    }
    auto *client = new QVTMobileApiClient(m_state.client()->baseUrl());
    QPointer<QVTMobileApiClient> guardClient(client);
    auto onAuthenticated = [self, guardClient](QVTMobileSession session) {
        return enterFromRegistration(self, guardClient, std::move(session));
    };
    auto *page = new RegisterAccountPage(client, std::move(adminEmail), onAuthenticated);
    // The page keeps the client unless a new shell takes it.
    client->setParent(page);
    GoneLatch latch(page);
    navigator->push(page);
    if (!latch.isGone())
        co_await qCoro(&latch, &GoneLatch::gone);
    if (!self || !m_state.alive())
        co_return;
    co_await loadEstablishments();
}

QCoro::Task<> ShellEstablishments::resumeEstablishmentOnboarding(qint64 id)
{
    QVTMobileApiClient *client = m_state.client();
    if (!m_state.alive() || !client)
        co_return;
    QPointer self(this);
    std::optional<QVTMobileSession> session;
    QString failure;
    try {
        auto pending = client->switchEstablishment(id);
        session = co_await std::move(pending);
    } catch (const QVTApiException &e) {
        failure = e.message;
    }
    if (!self || !m_state.alive())
        co_return;
    if (!session) {
        m_state.showNotice(failure, ShellNoticeTone::Danger);
        co_return;
    }
    auto open = openEstablishment(*session);
    co_await std::move(open);
}

#include "shell_establishments.moc"
