#pragma once

// The order editor's customer dialog "Client": the customer and
// delivery address of the open order, the search of the establishment's
// customers, street suggestions from the address service, the delivery
// distance quote of delivery orders, and the save in one backend call.
// Marketplace orders are shown read-only.
//
// The editor operation is OrderLayoutLabPageState::openClientModal; the
// working state of one opening is OrderCustomerDialogState, owned by the
// dialog's body and dropped with it.

#include "client/catalog_records.h"
#include "client/google_places.h"
#include "client/order.h"
#include "frame/white_site_dialog.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class DialogRoute;
class OrderLayoutLabPageState;
class QVTMobileApiClient;
class QWidget;

// The widget of the editor page that holds the state (its parent), or null.
QWidget *orderEditorPageWidget(const OrderLayoutLabPageState *editor);
// Where the editor's notices go: the page, else the state itself.
QObject *orderEditorNoticeContext(OrderLayoutLabPageState *editor);

// The ten texts of the dialog, in its order.
struct OrderCustomerForm
{
    QString firstName;
    QString lastName;
    QString phone;
    QString street;
    QString complement;
    QString zip;
    QString city;
    QString country;
    QString note;
    QString search;
    bool operator==(const OrderCustomerForm &) const = default;
};

// The form the dialog opens with: the name split at blanks (the marketplace's
// customer name first), the phone (prefillPhone when not blank) through
// formatPhone, the street, zip and city with zero-only values emptied and
// completed from the one-line address, "France" for an empty country.
OrderCustomerForm orderCustomerPrefill(const Order &order, const QString &prefillPhone = {});

// "Commande passée via Deliveroo" / "… via Uber Eats" for a marketplace type.
QString orderCustomerMarketplaceLabel(const QString &type);

class OrderCustomerDialogState : public QObject
{
    Q_OBJECT
public:
    OrderCustomerDialogState(OrderLayoutLabPageState *editor, QVTMobileApiClient *client, Order order,
                             QString prefillPhone = {}, QObject *parent = nullptr);

    // Pauses of the address search and of the quote; tests shorten them.
    std::chrono::milliseconds addressDelay{220};
    std::chrono::milliseconds quoteDelay{450};

    const Order &order() const { return m_order; }
    bool marketplace() const { return m_marketplace; }
    bool delivery() const { return m_delivery; }

    OrderCustomerForm form;
    qint64 customerId = 0;
    QList<AppCustomer> customerResults;
    bool customerSearching = false;
    QString customerSearchError;
    QList<QVTGooglePlaceSuggestion> addressSuggestions;
    bool addressSearching = false;
    QString addressError;
    QString quoteMessage;
    bool quoteOk = false;
    bool saving = false;

    // The box under "Adresse" is shown.
    bool addressBoxShown() const
    {
        return !m_marketplace && (addressSearching || !addressError.isEmpty() || !addressSuggestions.isEmpty());
    }
    bool quotePending() const { return m_quoteTimer.isActive(); }

    // Typing in the fields that react: the search, "Adresse" (search and quote).
    void searchChanged(const QString &text);
    void streetChanged(const QString &text);

    QCoro::Task<> runSearch(QString text);
    void pickCustomer(const AppCustomer &customer);
    QCoro::Task<> runAddressSearch(QString text);
    QCoro::Task<> pickGoogleAddress(QVTGooglePlaceSuggestion suggestion);
    void scheduleDeliveryQuote();
    QCoro::Task<> refreshDeliveryQuote();
    QCoro::Task<> saveCustomer();

    // The route that shows the dialog: once it closes, answers are dropped.
    void attachRoute(DialogRoute *route) { m_route = route; }
    // The dialog has gone: answers and the quote timer change nothing now.
    void markClosed();
    bool closed() const { return m_closed; }

Q_SIGNALS:
    void changed();
    // The state wrote texts of the form: the fields take them.
    void formReplaced();
    // A save succeeded: the dialog closes.
    void closeRequested();

private:
    bool answerDropped() const;
    QWidget *noticeWidget() const;

    QPointer<OrderLayoutLabPageState> m_editor;
    QPointer<QVTMobileApiClient> m_client;
    QPointer<DialogRoute> m_route;
    Order m_order;
    bool m_marketplace = false;
    bool m_delivery = false;
    bool m_closed = false;
    int m_customerSearchCounter = 0;
    int m_addressSearchCounter = 0;
    int m_quoteCounter = 0;
    QTimer m_quoteTimer;
};

// The dialog's body for a state (fields, boxes, results list); the footer is
// built by orderCustomerDialogFooter. Both follow the state.
QWidget *buildOrderCustomerDialogBody(OrderCustomerDialogState *state);
QWidget *buildOrderCustomerDialogFooter(OrderCustomerDialogState *state);
