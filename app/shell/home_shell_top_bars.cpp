// What the top bars ask of the shell: the title and back action of detail
// views, the user shown, the new-order flow, and the one top-bar dialog at a
// time.

#include "home_shell_state.h"

#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/order_display.h"
#include "frame/white_site_dialog.h"
#include "pos/mobile_api_client_pos.h"
#include "reports/mobile_api_client_dashboard.h"
#include "reports/shell_reports.h"
#include "shell/page_table.h"
#include "shell/shell_lock.h"

#include <QVariant>

using namespace Qt::Literals::StringLiterals;

std::optional<QString> HomeShellState::detailTopBarTitle() const
{
    // The reference gets a leading '#' unless it has one: "A12" gives "#A12"; no order or a blank
    // reference gives "Commande".
    if (page == ShellPage::OrderEditor) {
        const std::optional<Order> order = editorOrder();
        if (!order)
            return u"Commande"_s;
        const QString reference = qvtOrderDisplayReference(*order).trimmed();
        if (reference.isEmpty())
            return u"Commande"_s;
        return reference.startsWith(u'#') ? reference : u"#"_s + reference;
    }
    if (page == ShellPage::Tickets && !ticketDetailTitle.trimmed().isEmpty())
        return ticketDetailTitle.trimmed();
    if (page == ShellPage::Clients && !clientDetailTitle.trimmed().isEmpty())
        return clientDetailTitle.trimmed();
    // Other pages, and ticket or client pages with a blank detail title, give no title.
    return std::nullopt;
}

int HomeShellState::orderDetailBackIndex() const
{
    // Only a source of "table", in any case and with spaces trimmed, returns to the table plan;
    // any other source returns to Orders.
    return orderSource.trimmed().toLower() == "table"_L1 ? ShellPage::TablePlan : ShellPage::Orders;
}

void HomeShellState::handleDetailTopBarBack()
{
    if (!alive())
        return;
    // Reported before any branch, so every back press counts as activity for the lock, even when
    // nothing else happens.
    lock().onUserInteraction();
    if (page == ShellPage::MultiRestaurant) {
        selectPage(pageBeforeMultiRestaurant, true);
        return;
    }
    if (page == ShellPage::OrderEditor) {
        selectPage(orderDetailBackIndex(), true);
        return;
    }
    if (page == ShellPage::Tickets && !ticketDetailTitle.trimmed().isEmpty()) {
        ticketDetailTitle.clear();
        // Bumping the version lets the tickets view see that its detail was closed.
        ++ticketsViewVersion;
        mobileMenuOpen = false;
        emitChanged();
        return;
    }
    if (page == ShellPage::Clients && !clientDetailTitle.trimmed().isEmpty()) {
        // The clients page's own callback gets the first try; the title is cleared here only when
        // that callback is unset or returns false, and alive() is checked again because the
        // callback has run.
        const bool closed = closeClientsDetail && closeClientsDetail();
        if (!closed && alive()) {
            clientDetailTitle.clear();
            mobileMenuOpen = false;
            emitChanged();
        }
        return;
    }
    // With no detail to close, the route stack is popped, if a pop callback is set.
    if (popRoute)
        popRoute();
}

QString HomeShellState::topBarUserName() const
{
    const QVTMobileSession &signedIn = m_config.session;
    const QString first = signedIn.firstName.trimmed();
    if (!first.isEmpty())
        return first;
    const qsizetype at = signedIn.email.indexOf(u'@');
    // With no first name, the part of the email before '@' is used: "jean@x" gives "jean"; without
    // '@' the whole email is used.
    const QString local = (at >= 0 ? signedIn.email.left(at) : signedIn.email).trimmed();
    if (!local.isEmpty())
        return local;
    return u"Utilisateur"_s;
}

HomeShellState::TopBarAvatarInfo HomeShellState::topBarAvatar(const QString &name) const
{
    TopBarAvatarInfo avatar;
    // The first character, a surrogate pair kept whole.
    const qsizetype length = name.size() > 1 && name.at(0).isHighSurrogate() ? 2 : 1;
    avatar.initial = name.left(length).toUpper();
    // The image stays empty when there is no dashboard or no pointage user matches the session's
    // user id.
    if (reports().dashboard) {
        for (const QVTPointageUser &user : reports().dashboard->pointage_users) {
            if (user.id == m_config.session.userId) {
                avatar.imageUrl = user.image_url.trimmed();
                break;
            }
        }
    }
    return avatar;
}

void HomeShellState::showCaisseClosedForNewOrderNotice()
{
    if (!alive())
        return;
    showNotice(u"Vous devez d'abord ouvrir la caisse (ticket Z) avant de créer une commande."_s,
               ShellNoticeTone::Warning);
}

QCoro::Task<> HomeShellState::handleNewOrderFromHeader()
{
    // newOrderBusy stops a second tap from creating a second order while the first is in flight.
    if (!alive() || !m_client || newOrderBusy || !canOpenPage(ShellPage::Orders))
        co_return;
    QPointer self(this);
    newOrderBusy = true;
    emitChanged();

    // The same service start time is used both for the till-state check and for the creation.
    const QString serviceStart = dashboardServiceTime();
    std::optional<Order> created;
    bool closed = false;
    std::optional<QVTApiException> apiError;
    bool otherError = false;
    try {
        const QJsonObject reply = co_await dashboardCaisseAction(*m_client, u"state"_s, serviceStart);
        // A shell gone meanwhile creates nothing.
        if (self && alive()) {
            const QJsonValue caisse = reply.value("state"_L1);
            const QJsonObject caisseState = caisse.isObject() ? caisse.toObject() : QJsonObject();
            // Only is_open equal to 1 creates an order; a missing or non-object state counts as
            // closed.
            if (qvtInt(caisseState.value("is_open"_L1)) == 1)
                created = co_await createNewOrder(*m_client, serviceStart);
            else
                closed = true;
        }
    } catch (const QVTApiException &e) {
        apiError = e;
    } catch (...) {
        otherError = true;
    }
    if (!self)
        co_return;
    // A dead but still existing shell has its busy flag cleared without any notice or change
    // signal.
    if (!alive()) {
        newOrderBusy = false;
        co_return;
    }

    if (created) {
        showOrderInCart(*created);
        const QString notice = QString(u"Commande "_s + qvtOrderDisplayReference(*created) + u" créée."_s).trimmed();
        showNotice(notice);
        // Silent refreshes: each keeps its failure to itself.
        try {
            co_await refreshOrders(true);
            if (self && alive())
                co_await reports().refreshDashboard(true);
            if (self && alive())
                co_await refreshTestAppOrderFromApi(true);
        } catch (...) {
        }
        if (!self)
            co_return;
    } else if (closed) {
        showCaisseClosedForNewOrderNotice();
    } else if (apiError) {
        const QString lower = apiError->message.toLower();
        // A 409 whose message contains "caisse", or any message naming the till opening or a
        // ticket Z, shows the closed-till notice; a blank message shows nothing.
        const bool caisseClosed = lower.contains("ouvrir la caisse"_L1) || lower.contains("ticket z"_L1)
                                  || (apiError->statusCode == 409 && lower.contains("caisse"_L1));
        if (caisseClosed)
            showCaisseClosedForNewOrderNotice();
        else if (!apiError->message.trimmed().isEmpty())
            showNotice(apiError->message.trimmed());
    } else if (otherError) {
        // Errors other than API errors get a generic notice.
        showNotice(u"Création de commande impossible."_s);
    }

    // Every path that reaches here clears the busy flag, whether the order was created, refused or
    // failed.
    newOrderBusy = false;
    if (alive())
        emitChanged();
}

QCoro::Task<std::optional<QVariant>> HomeShellState::showTopBarDialog(std::function<QWidget *(DialogRoute *)> builder,
                                                                      bool barrierDismissible)
{
    // Only one top-bar dialog at a time: a second call, or a call on a dead shell, returns nullopt
    // at once.
    if (!alive() || topBarDialogOpen)
        co_return std::nullopt;
    QPointer self(this);
    topBarDialogOpen = true;
    BlurDialogOptions options;
    options.barrierDismissible = barrierDismissible;
    options.dismissAfterOpening = true;
    std::optional<QVariant> value;
    try {
        QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(dialogContext, std::move(builder), options);
        value = co_await std::move(shown);
    } catch (...) {
        // The flag is reset on both the error and the normal path, so a failed dialog does not
        // block later ones; the exception is then rethrown.
        if (self)
            self->topBarDialogOpen = false;
        throw;
    }
    if (self)
        self->topBarDialogOpen = false;
    co_return value;
}
