// Stand-ins for the editor operations whose screens are not built yet: each
// does nothing until its own screen replaces it here.

#include "order_layout_lab_page_state.h"

// Until the payment screen lands: a line is paid when the order lists it as
// paid, and only saved lines that are not paid may be selected.
bool OrderLayoutLabPageState::isPaidCartItem(const OrderLineItem &line) const
{
    return line.id > 0 && order.paid_product_ids && order.paid_product_ids->contains(line.id);
}

bool OrderLayoutLabPageState::canSelectPaymentItem(const OrderLineItem &line) const
{
    return line.id > 0 && !isPaidCartItem(line);
}

QCoro::Task<> OrderLayoutLabPageState::openPaymentModal() { co_return; }
QCoro::Task<> OrderLayoutLabPageState::openRefundModal() { co_return; }
QCoro::Task<> OrderLayoutLabPageState::updateOrderMode(QString) { co_return; }
QCoro::Task<> OrderLayoutLabPageState::updateOrderStatus(qint64) { co_return; }
QCoro::Task<> OrderLayoutLabPageState::createNewOrderFromCart() { co_return; }
QCoro::Task<> OrderLayoutLabPageState::deleteActiveOrder() { co_return; }
QCoro::Task<> OrderLayoutLabPageState::printActiveOrder() { co_return; }
QCoro::Task<> OrderLayoutLabPageState::mergeActiveOrder() { co_return; }
QCoro::Task<> OrderLayoutLabPageState::openCoversModal() { co_return; }
QCoro::Task<> OrderLayoutLabPageState::openTimelineModal() { co_return; }
QCoro::Task<> OrderLayoutLabPageState::openTableModal() { co_return; }
