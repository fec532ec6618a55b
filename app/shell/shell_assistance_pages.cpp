// The support pages as shell pages. Opening a ticket puts its code in the top
// bar; the shell builds a fresh tickets page (the list again) when the page is
// selected anew or the top bar goes back. A switch of theme keeps the page and
// repaints it, with what is typed, picked, chosen and open on it. A page built
// again over an open ticket (a switch of layout) opens that ticket again once
// its list is in, or, when the list no longer holds it, takes the top bar back
// to the list.

#include "shell_assistance_pages.h"

#include "backoffice/help_center.h"
#include "backoffice/support_ticket_detail_page.h"
#include "backoffice/tickets_tab.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_page.h"

#include <QPointer>

#include <utility>

namespace {

class ShellTicketsPage : public TicketsTab, public QVTShellPage
{
public:
    ShellTicketsPage(HomeShellState &state, QWidget *parent)
        : TicketsTab(configFor(state), parent)
        , m_reopen(state.ticketDetailTitle.trimmed())
    {
        if (m_reopen.isEmpty())
            return;
        QPointer<HomeShellState> shell(&state);
        connect(this->state(), &TicketsTabState::changed, this, [this, shell] {
            if (m_reopen.isEmpty() || this->state()->loading)
                return;
            const QString code = std::exchange(m_reopen, QString());
            // Another page or the list was asked for meanwhile.
            if (!shell || !shell->alive() || shell->ticketDetailTitle.trimmed() != code)
                return;
            for (const QVTSupportTicket &ticket : this->state()->tickets) {
                if (ticket.code.trimmed() == code) {
                    this->state()->openTicketPreview(ticket);
                    return;
                }
            }
            shell->ticketDetailTitle.clear();
            shell->emitChanged();
        });
    }

    bool restyle() override
    {
        TicketsTab::restyle();
        return true;
    }

    // The open ticket's conversation, unless a reply is under way; else the
    // list, unless it loads or a ticket is being created.
    QCoro::Task<> refreshSilently() override
    {
        QPointer<TicketsTabState> s(state());
        if (!s)
            co_return;
        if (s->openTicket) {
            SupportTicketDetailPage *detail = detailPage();
            QPointer<SupportTicketDetailPageState> conversation(detail ? detail->state() : nullptr);
            if (conversation && !conversation->loading && !conversation->replyInProgress())
                co_await conversation->load(true);
            co_return;
        }
        if (!s->loading && !s->creating)
            co_await s->loadTickets(true);
    }

    static TicketsTabConfig configFor(HomeShellState &state)
    {
        QPointer<HomeShellState> shell(&state);
        TicketsTabConfig c;
        c.client = state.client();
        c.onOpenTicket = [shell](const QString &title) {
            if (!shell || !shell->alive())
                return;
            shell->ticketDetailTitle = title;
            shell->emitChanged();
        };
        return c;
    }

private:
    QString m_reopen; // the code of the ticket to open again
};

// The help centre pulls down on its own (the shell leaves its pull alone).
class ShellHelpCenterPage : public HelpCenterTab, public QVTShellPage
{
public:
    ShellHelpCenterPage(HomeShellState &state, QWidget *parent)
        : HelpCenterTab(state.client(), parent)
    {
    }

    bool restyle() override { return HelpCenterTab::restyle(); }

    QCoro::Task<> refreshFromPull() override
    {
        auto pending = HelpCenterTab::refreshFromPull();
        co_await std::move(pending);
    }

    QCoro::Task<> refreshSilently() override
    {
        QPointer<HelpCenterTabState> s(state());
        if (s && !s->loading && !pulling())
            co_await s->loadTopics(true);
    }
};

} // namespace

void qvtInstallAssistancePages()
{
    qvtSetShellPageFactory(ShellPage::Tickets, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellTicketsPage(state, parent);
    });
    qvtSetShellPageFactory(ShellPage::HelpCenter, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellHelpCenterPage(state, parent);
    });
}
