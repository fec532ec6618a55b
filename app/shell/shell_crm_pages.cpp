// The customers page reports the open customer's name as the top bar's
// detail title; the top bar's back action closes that customer through
// closeDetail. The loyalty page needs only the client.

#include "shell_crm_pages.h"

#include "backoffice/clients_crm_tab.h"
#include "backoffice/loyalty_tab.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_page.h"

#include <QPointer>

namespace {

class ShellClientsPage : public ClientsCrmTab, public QVTShellPage
{
public:
    ShellClientsPage(HomeShellState &state, QWidget *parent)
        : ClientsCrmTab(state.client(), titleRelay(&state), parent)
    {
        // The shell builds its page again over an open customer (a switch of
        // theme or of layout): the same customer opens again, so that the page
        // and the top bar's title and back arrow agree.
        QPointer<HomeShellState> shell(&state);
        connect(this->state(), &ClientsCrmTabState::changed, this, [this, shell] {
            if (shell)
                shell->clientDetailId = this->state()->selectedId;
        });
        if (!state.clientDetailTitle.trimmed().isEmpty() && state.clientDetailId)
            this->state()->openClient(*state.clientDetailId, state.clientDetailTitle);
    }

    std::optional<bool> closeDetail() override { return state()->closeDetail(); }

    bool restyle() override { return restyleViews(); }

    // An open customer is a form: it stays as it is (closing it reloads the list).
    QCoro::Task<> refreshSilently() override
    {
        QPointer<ClientsCrmTabState> s(state());
        if (s && !s->selectedId)
            co_await s->load(true);
    }

private:
    static CrmTitleCallback titleRelay(HomeShellState *shellState)
    {
        QPointer<HomeShellState> shell(shellState);
        return [shell](std::optional<QString> title) {
            if (!shell || !shell->alive())
                return;
            const QString next = title ? title->trimmed() : QString();
            if (shell->clientDetailTitle == next)
                return;
            shell->clientDetailTitle = next;
            shell->emitChanged();
        };
    }
};

class ShellLoyaltyPage : public LoyaltyTab, public QVTShellPage
{
public:
    ShellLoyaltyPage(HomeShellState &state, QWidget *parent)
        : LoyaltyTab(state.client(), parent)
    {
    }

    bool restyle() override { return restyleViews(); }
};

} // namespace

void qvtInstallCrmPages()
{
    qvtSetShellPageFactory(ShellPage::Clients, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellClientsPage(state, parent);
    });
    qvtSetShellPageFactory(ShellPage::Loyalty, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellLoyaltyPage(state, parent);
    });
}
