#pragma once

// The establishments' part of the home shell's state: the account's
// establishments (whose list offers the multi-restaurant page), the page's
// opening, the switch to another establishment (a new shell on its session)
// and the registration of a further establishment. The shell reaches it as
// state.establishments().

#include "client/mobile_session.h"
#include "frame/shell_part.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class HomeShellState;

class ShellEstablishments : public ShellPart
{
    Q_OBJECT
public:
    explicit ShellEstablishments(HomeShellState &state, QObject *parent = nullptr);

    bool canAddEstablishment = false;
    std::optional<bool> canViewEstablishments;
    QList<QJsonObject> establishments;
    // The establishments list asked last (an older reply is dropped).
    int establishmentsRequestId = 0;

    QCoro::Task<> loadEstablishments();
    void openMultiRestaurant();
    QCoro::Task<> openEstablishment(QVTMobileSession session);
    QCoro::Task<> enterEstablishment(QVTMobileSession session, QVTMobileApiClient *client);
    QCoro::Task<> openEstablishmentRegistration(QString adminEmail);
    // Switches to an establishment whose registration is unfinished and opens
    // it; a refusal is shown as a danger notice.
    QCoro::Task<> resumeEstablishmentOnboarding(qint64 id);

private:
    HomeShellState &m_state;
};
