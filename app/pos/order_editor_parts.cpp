/*
 * Fills the shared qvtOrderPanelParts slots with factories that build the ticket, covers and table
 * buttons, the remaining-payment widget and the loyalty block from an editor state. Each factory
 * reads the state when the panel asks for its widget. Callbacks that run later hold a QPointer to
 * the state rather than the raw pointer, so a tap after the editor is gone does nothing.
 */
#include "order_editor_parts.h"

#include "client/mobile_api_client.h"
#include "order_cash_register.h"
#include "order_header_buttons.h"
#include "order_layout_lab_page_state.h"
#include "order_loyalty.h"
#include "order_panel.h"

#include <QPointer>

void qvtInstallOrderEditorParts()
{
    OrderPanelParts &parts = qvtOrderPanelParts();
    parts.ticketButtons = [](OrderLayoutLabPageState *state, OrderTicketActions actions, QWidget *parent) -> QWidget * {
        QPointer<OrderLayoutLabPageState> guard(state);
        OrderPrintAction print;
        if (actions.print) {
            // The print callback exists only when the panel allows printing; without it the
            // printer button is built disabled. If the editor is gone, it returns a task that
            // finishes at once, so the awaiting print menu still completes.
            print = [guard](std::optional<qint64> paymentId, bool simplified,
                            std::optional<QJsonObject> billing) -> QCoro::Task<> {
                return guard ? guard->printActiveOrderFor(paymentId, simplified, billing)
                             : []() -> QCoro::Task<> { co_return; }();
            };
        }
        return new OrderTicketButtons(state->config().client, std::move(print), std::move(actions.customItem), parent);
    };
    parts.coversButton = [](OrderLayoutLabPageState *state, std::function<void(qint64)> onSaved, QWidget *parent) -> QWidget * {
        return new OrderCoversButton(state->order, state->config().client, std::move(onSaved), parent);
    };
    parts.tableButton = [](OrderLayoutLabPageState *state, QWidget *parent) -> QWidget * {
        QPointer<OrderLayoutLabPageState> guard(state);
        // The tap starts the table plan as a detached editor task; once the state is destroyed the
        // guard turns the tap into a no-op.
        return new OrderTableButton(state->order.table_number, [guard] {
            if (guard)
                qvtLaunchEditorTask(guard->openTableModal(), "plan de table");
        }, parent);
    };
    parts.remainingPayment = [](OrderLayoutLabPageState *state, qreal fontSize, QWidget *parent) -> QWidget * {
        return new OrderRemainingPayment(state->order, state->cartItems, fontSize, parent);
    };
    parts.loyaltyBlock = [](OrderLayoutLabPageState *state, QWidget *parent) {
        return buildLoyaltyCartBlock(state, parent);
    };
}
