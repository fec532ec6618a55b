#pragma once

// The cart side of the order editor, shown as a till receipt: date, the
// lines (last first) and order discounts, the totals, the payments recorded
// and the row of main actions.

#include "client/order.h"

#include <QList>
#include <QStringList>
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

// What a cart line shows, in display form.
struct OrderCartRowContent
{
    QString title;         // "2 x Burger"
    QStringList options;   // "Sauce : BBQ (+0.50€)"
    QString note;          // "Note : …", or empty
    QString total;         // the line total
    QString unitPrice;     // "2 x 11.00€" above one unit, else empty
    QString discount;      // "-1.00€" when the line has a discount, else empty
    QString imageAsset;
    QString imageUrl;
    bool paid = false;
    bool selected = false;
    bool operator==(const OrderCartRowContent &) const = default;
};
OrderCartRowContent qvtOrderCartRowContent(const OrderLineItem &line, bool paid, bool selected);

// At this window width or below, the texts of a cart line keep to two lines.
inline constexpr int orderCartClampWidth = 1150;

// A receipt row that a swipe from the end towards the start removes; a tap
// runs the selection, a double tap the edit (each none: not offered). The row
// stays where it is: it goes when the cart is replaced.
class CartSwipeRow : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> onSelect;
        std::function<void()> onEdit;
        std::function<void()> onRemove;
    };
    explicit CartSwipeRow(Actions actions, QWidget *parent = nullptr);
    qreal swipeOffset() const { return m_swipe; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // The red strip uncovered by the swipe, and the underline.
    void paintSwipe(QPainter &painter);
    // The dark tile under the row's picture.
    void panelImageTile(QPainter &painter, qreal opacity) const;
    // Font size with the phone's smaller sizes.
    qreal fontSize(qreal nominal) const;

private:
    Actions m_actions;
    std::optional<QPointF> m_pressAt;
    QTimer m_tapTimer;
    qreal m_swipe = 0;
};

// One cart line: picture, name and quantity, options and note, and at the
// right the total, the unit price and the discount.
class OrderCartRow : public CartSwipeRow
{
    Q_OBJECT
public:
    OrderCartRow(OrderCartRowContent content, Actions actions, QWidget *parent = nullptr);
    const OrderCartRowContent &content() const { return m_content; }
    // Whether the texts are kept to two lines (narrow windows).
    bool clampsText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int rightColumnWidth() const;
    // Lays out (and paints with a painter) the middle column; returns its height.
    qreal layoutTexts(QPainter *painter, const QRectF &box) const;

    OrderCartRowContent m_content;
    QWidget *m_image = nullptr;
    QWidget *m_paidMark = nullptr;
};

// One order-level discount: the product placeholder, the label and the amount.
class OrderDiscountCartRow : public CartSwipeRow
{
    Q_OBJECT
public:
    OrderDiscountCartRow(const OrderDiscountLine &discount, const QString &imageUrl,
                         std::function<void()> onRemove, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QString amount() const { return m_amount; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QString m_amount;
    QWidget *m_image = nullptr;
};

// Pieces of the cart that other screens provide. Each factory, when set,
// builds its piece for the panel; unset, its place stays empty. The header
// pieces and the remaining amount are built again at every change of the
// state (the old ones are deleted later); the loyalty block is built once per
// panel and follows the state itself.
struct OrderTicketActions
{
    std::function<void()> print;      // none while printing
    std::function<void()> customItem; // none when custom items are not allowed
};
struct OrderPanelParts
{
    // Header of a saved order: the ticket buttons.
    std::function<QWidget *(OrderLayoutLabPageState *, OrderTicketActions, QWidget *)> ticketButtons;
    // Header of an on-site order: the covers button; onSaved takes the saved count.
    std::function<QWidget *(OrderLayoutLabPageState *, std::function<void(qint64)> onSaved, QWidget *)>
        coversButton;
    // Header of a saved on-site order: the table button.
    std::function<QWidget *(OrderLayoutLabPageState *, QWidget *)> tableButton;
    // Under the lines: what remains to pay, at a font size.
    std::function<QWidget *(OrderLayoutLabPageState *, qreal fontSize, QWidget *)> remainingPayment;
    // Above the action row: the loyalty block.
    std::function<QWidget *(OrderLayoutLabPageState *, QWidget *)> loyaltyBlock;
};
OrderPanelParts &qvtOrderPanelParts();

// What the covers button calls once a count is saved: while the state lives
// and still holds that order, the order takes the count and the shell hears.
std::function<void(qint64)> qvtOrderCoversSavedHandler(OrderLayoutLabPageState *state, qint64 orderId);

// The product placeholder picture of a discount row, on the backend's host
// (empty without a backend).
QString qvtOrderDiscountImageUrl(const QString &apiBaseUrl);

// The panel card for the editor state.
QWidget *buildOrderPanel(OrderLayoutLabPageState *state, QWidget *parent);
