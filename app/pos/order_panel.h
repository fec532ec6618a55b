#pragma once

// The cart side of the order editor, shown as a till receipt: date, the
// lines (last first) and order discounts, the totals, the payments recorded
// and the row of main actions.

#include "client/order.h"

#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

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

// An amber banner for a note-like message: the trimmed text at the larger
// of 12 and 14 + textAdjust, beside an amber icon.
QWidget *qvtBuildOrderNoteBanner(const QString &text, qreal iconAdjust, qreal textAdjust, QWidget *parent = nullptr);

// A preparation alert cut into a plain part and a bold trailing duration
// ("… 12:34" or "… 1:02:03"); without one the whole message is plain.
struct PreparationAlertSpan
{
    QString text;
    bool bold = false;
    bool operator==(const PreparationAlertSpan &) const = default;
};
QList<PreparationAlertSpan> qvtPreparationAlertSpans(const QString &message);
// The preparation message of an order whose preparation is complete, else "".
QString qvtResolvePreparationAlertMessage(const Order &order);
// The banners above the cart: note, partial payment, preparation time.
QWidget *qvtBuildOrderCartAlerts(const Order &order, qreal fontAdjust, QWidget *parent = nullptr);

// The identity of a cart row: the line id, or −index−1 for a line not saved.
qint64 qvtCartRowIdentity(const OrderLineItem &line, int index);

// The button of a recorded payment that reprints its ticket; the printing
// subsystem installs the factory (none: the payment rows show no button).
using PaymentPrintButtonFactory = QWidget *(*)(qint64 paymentId, std::function<void()> onPrint, QWidget *parent);
void qvtSetPaymentPrintButtonFactory(PaymentPrintButtonFactory factory);
PaymentPrintButtonFactory qvtPaymentPrintButtonFactory();

// One cart line: a tap runs the selection, a double tap the edit, a swipe
// from the end towards the start the removal (none: not offered).
class OrderCartRow : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> onSelect;
        std::function<void()> onEdit;
        std::function<void()> onRemove;
    };
    OrderCartRow(const QString &html, const QString &total, bool selected, bool paid, Actions actions,
                 QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Actions m_actions;
    bool m_selected = false;
    std::optional<QPointF> m_pressAt;
    QTimer m_tapTimer;
    qreal m_swipe = 0;
};

// The panel card for the editor state.
QWidget *buildOrderPanel(OrderLayoutLabPageState *state, QWidget *parent);
