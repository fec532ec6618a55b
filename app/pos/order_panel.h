#pragma once

// The cart side of the order editor, shown as a till receipt: date, the
// lines (last first) and order discounts, the totals, the payments recorded
// and the row of main actions.

#include "client/order.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class OrderLayoutLabPageState;
class QPushButton;

// Whether the lines of an order may still be changed: not cancelled (3, 7),
// not paid in any part, no payment recorded, not a marketplace order.
bool canEditCartItem(const Order &order);

// One row of the totals: label and value text.
struct OrderTotalsRow
{
    QString label;
    QString value;
    bool operator==(const OrderTotalsRow &) const = default;
};
QList<OrderTotalsRow> qvtOrderTotalsRows(const Order &order, const QList<OrderLineItem> &cartItems);

// The identity of a cart row: the line id, or −index−1 for a line not saved.
qint64 qvtCartRowIdentity(const OrderLineItem &line, int index);

// The button of a recorded payment that reprints its ticket; the printing
// subsystem installs the factory (none: the payment rows show no button).
using PaymentPrintButtonFactory = QWidget *(*)(qint64 paymentId, std::function<void()> onPrint, QWidget *parent);
void qvtSetPaymentPrintButtonFactory(PaymentPrintButtonFactory factory);
PaymentPrintButtonFactory qvtPaymentPrintButtonFactory();

// The panel card for the editor state.
QWidget *buildOrderPanel(OrderLayoutLabPageState *state, QWidget *parent);
