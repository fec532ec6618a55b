#pragma once

// The order editor's state (page 4): the working copy of the order and its
// cart lines, the search and section of the catalogue, the payment
// selection, the loyalty data and every busy flag, with the start-up, the
// merge of a fresh copy of the same order, the reset to another order and
// the silent refresh from the backend. The screen renders from it.
//
// Operations of the editor that other screens of the editor start (catalogue,
// line editing, payment, refund, order actions, printing, merge, covers,
// timeline, table, customer, loyalty) are declared here as well.

#include "client/catalog_records.h"
#include "client/order.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class CashOperations;
class QVTMobileApiClient;
class QWidget;
struct QVTOrderLoyaltyData;

// What the shell gives the editor at every build.
struct OrderLayoutLabPageConfig
{
    std::optional<Order> order; // none: the demo order
    QPointer<QVTMobileApiClient> client;
    bool canDelete = false;
    bool canMerge = false;
    bool canCustomItem = false;
    std::function<void(const Order &)> onOrderUpdated;
    std::function<void(const Order &)> showOrderInCart;
    std::function<void(qint64)> onOrderDeleted;
    QString origin = QStringLiteral("order"); // "order" or "table"
};

// A badge of a figure card: its text (empty: none) and whether it is bad news.
struct OrderEditorBadge
{
    QString text;
    bool negative = false;
    bool operator==(const OrderEditorBadge &) const = default;
};

// Opens the order-to-table dialog over a widget for an order (its id and
// shown reference): the chosen table, or none when cancelled.
using OrderTablePlanOpener
    = std::function<QCoro::Task<std::optional<QString>>(QWidget *, QVTMobileApiClient *, qint64, QString)>;
// The program's order-to-table dialog belongs to the table plan, which
// installs it at start-up; without one the editor's table button does nothing.
void qvtSetOrderTablePlanOpener(OrderTablePlanOpener opener);
const OrderTablePlanOpener &qvtOrderTablePlanOpener();

class OrderLayoutLabPageState : public QObject
{
    Q_OBJECT
public:
    explicit OrderLayoutLabPageState(OrderLayoutLabPageConfig config, QObject *parent = nullptr);

    // The order shown when none is configured; its id 0 keeps it off the backend.
    static Order demoOrder();

    // Start-up: the working copy, then the refresh and the loyalty load.
    void start();
    // A new configuration from the shell: merges a fresh copy of the same
    // order, or resets to another one.
    void updateConfig(OrderLayoutLabPageConfig config);
    const OrderLayoutLabPageConfig &config() const { return m_config; }

    // Fetches the order again and merges it; failures are silent.
    QCoro::Task<> refreshLabOrderFromApi();
    // The same, true when a fresh copy of the same order was taken.
    QCoro::Task<bool> reloadLabOrder();

    // Takes a new working copy: the order, its mode (an empty one keeps the
    // current mode) and a fresh copy of its lines; one change signal.
    void takeOrder(const Order &order);
    // A fresh copy of the order shown, fetched from the backend: merged into
    // the working copy, told to the shell, the loyalty reloaded.
    void mergeFetchedOrder(const Order &fetched);

    // The payments and refunds of the session's orders (none without a
    // client): one at a time per order, whatever editor or dialog sent it.
    CashOperations *cashOperations() const;
    // A payment or refund of the order shown is being recorded, or its
    // outcome checked: no other may be prepared or sent meanwhile.
    bool cashOperationBusy() const;
    // Why, as the editor shows it; empty when none is under way.
    QString cashOperationNotice() const;
    // The reload that checks an unknown outcome of the order shown runs.
    bool paymentChecking() const;

    // The catalogue search field.
    void setSearchText(const QString &text);
    QString searchText() const { return m_searchText; }

    // Figures of the page; the amounts exact.
    QVTMoney cartSubtotal() const;
    QVTMoney total() const;
    qint64 articleCount() const;
    qint64 totalTrend() const;
    qint64 articleTrend() const { return articleCount() - 2; }
    OrderEditorBadge totalBadge() const;
    OrderEditorBadge articleBadge() const;

    // Whether an update may restart the program now.
    bool canRestartForDesktopUpdate() const;

    // Fields of the editor, by the names its screens use.
    QString searchQuery;
    std::optional<qint64> selectedRayonId;
    QString orderMode = QStringLiteral("del");
    Order order;
    QList<OrderLineItem> cartItems;
    QList<CatalogProduct> loyaltySuggestions;
    QString loyaltyPhone;
    bool orderActionBusy = false;
    bool cartBusy = false;
    bool printBusy = false;
    QSet<qint64> selectedPaymentLineIds;
    bool paymentQuoteBusy = false;
    bool paymentBusy = false;
    bool newOrderBusy = false;
    bool loyaltyBusy = false;

    // Toggles a line in the payment selection when it may be selected.
    void togglePaymentLine(const OrderLineItem &line);

    // ---- operations whose screens come with the editor's later parts ----
    bool isPaidCartItem(const OrderLineItem &line) const;
    bool canSelectPaymentItem(const OrderLineItem &line) const;
    QCoro::Task<> loadOrderLoyalty();
    QCoro::Task<> addCatalogProduct(CatalogProduct product);
    QCoro::Task<> editCartItem(int index);
    QCoro::Task<> removeCartItem(int index);
    QCoro::Task<> addCustomItem();
    QCoro::Task<> openPaymentModal();
    QCoro::Task<> openRefundModal();
    QCoro::Task<> updateOrderMode(QString mode);
    QCoro::Task<> updateOrderStatus(qint64 status);
    QCoro::Task<> createNewOrderFromCart();
    QCoro::Task<> deleteActiveOrder();
    QCoro::Task<> printActiveOrder();
    // The print of a payment's ticket (paymentId), simplified or an invoice.
    QCoro::Task<> printActiveOrderFor(std::optional<qint64> paymentId, bool simplified = false,
                                      std::optional<QJsonObject> billing = std::nullopt);
    // The order-to-table and merge dialogs (none: the program's); tests replace them.
    OrderTablePlanOpener tablePlanOpener;
    std::function<QCoro::Task<std::optional<qint64>>(QWidget *, QVTMobileApiClient *, qint64)> mergeDialogOpener;
    QCoro::Task<> mergeActiveOrder();
    QCoro::Task<> openCoversModal();
    QCoro::Task<> openTimelineModal();
    QCoro::Task<> openTableModal();
    QCoro::Task<> openClientModal();
    QCoro::Task<> openLoyaltyModal();

    // ---- customer and loyalty (order_customer_dialog.cpp, order_loyalty.cpp) ----
    // The customer dialog "Client", with a phone number to show in "Numéro".
    QCoro::Task<> openClientModal(QString prefillPhone);
    // Takes a loyalty record: its order (when it is this order) and suggestions.
    void applyOrderLoyaltyData(const QVTOrderLoyaltyData &data);
    QCoro::Task<> connectLoyaltyCustomerFromPhone();
    QCoro::Task<> disconnectLoyaltyCustomer();
    // Always false: the discount row never leaves by its swipe.
    QCoro::Task<bool> removeOrderDiscount(OrderDiscountLine discount);
    // Tests may replace the catalogue's screens here: the options of a
    // reward's article in gift mode (none: closed without a choice), and the
    // addition of a loyalty suggestion to the cart.
    std::function<QCoro::Task<std::optional<QList<qint64>>>(QWidget *page, CatalogProduct article)> rewardOptionsPicker;
    std::function<QCoro::Task<>(CatalogProduct product)> suggestionProductAdder;
    // ---- catalogue, lines and custom items ----
    const QList<CatalogProduct> &catalogProducts() const { return order.catalog_products; }
    const QList<CatalogRayon> &catalogRayons() const { return order.catalog_rayons; }
    bool showCatalogProductImages() const;
    bool showCatalogRayonImages() const;
    bool showBackButton() const;
    QList<CatalogRayon> visibleRayons() const;
    QList<CatalogProduct> visibleProducts() const;
    // A section tap; the back button (ends a search, else back to the top).
    void openRayon(qint64 rayonId);
    void catalogBack();
    QCoro::Task<> onTapProduct(CatalogProduct product);
    QCoro::Task<> addProductToOrder(CatalogProduct product, qint64 quantity = 1, QList<qint64> optionIds = {},
                                    QString note = {});
    // A suggestion of the loyalty block: the tap, then the loyalty reload.
    QCoro::Task<> addSuggestionProduct(CatalogProduct product);
    QCoro::Task<> openEditLineModal(int index);
    QCoro::Task<bool> updateCartItem(int index, QString note, std::optional<QList<qint64>> optionIds,
                                     qint64 quantity);
    QCoro::Task<> openCustomItemModal(std::optional<OrderLineItem> line = std::nullopt);
    // The custom item dialog's save for the order it was opened on: a new
    // item (no line) or the note and quantity of a custom line. Fails with
    // the message the dialog shows.
    QCoro::Task<> saveCustomItem(qint64 orderId, std::optional<OrderLineItem> line, QString name, QString price,
                                 QString vat, qint64 quantity, QString note, QList<qint64> zoneIds);
    // The widget dialogs of the editor open over (the page).
    QWidget *dialogContext() const;

Q_SIGNALS:
    void changed();

private:
    // A change of the cart's lines, sent with the cart busy: the reply is
    // merged into the order it was sent for while the editor still shows it;
    // else the failure is shown (failure when the call gives no message).
    // True when merged.
    using CartChange = std::function<QCoro::Task<Order>(QVTMobileApiClient &client)>;
    QCoro::Task<bool> sendCartChange(QPointer<QVTMobileApiClient> client, qint64 orderId, CartChange send,
                                     QString failure);
    void resetTo(const std::optional<Order> &order);
    // Follows the registry of the configured client: its changes for the
    // order shown rebuild the editor.
    void watchCashOperations();
    static Order startingOrder(const std::optional<Order> &order);

    OrderLayoutLabPageConfig m_config;
    QString m_searchText;
    QPointer<CashOperations> m_watchedCash;
};

// The order's total: the lines at (unit price + options) × quantity (a
// line's discount is shown only, never subtracted) − promotion + delivery
// fee + platform fee, exact.
QVTMoney qvtOrderTotal(const Order &order, const QList<OrderLineItem> &items);

// Starts a task nobody waits for; a failure reaches the debug output only.
void qvtLaunchEditorTask(QCoro::Task<> task, const char *what);
