#pragma once

// The order customer on the backend: the establishment's
// customers found by name or number, the customer and delivery address of an
// order, and the delivery distance quote of an address.

#include "client/catalog_records.h"
#include "client/order.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

class QVTMobileApiClient;

// GET /customer_search.php?q=…&limit=8: the reply's "customers" read by
// AppCustomer::fromApiJson (elements that are not maps skipped). A blank
// query sends nothing and gives an empty list, as does a reply without a list.
QCoro::Task<QList<AppCustomer>> searchCustomers(QVTMobileApiClient &client, QString query);

// What the customer dialog saves on an order.
struct OrderCustomerUpdate
{
    qint64 orderId = 0;
    qint64 customerId = 0;
    QString firstName;
    QString lastName;
    QString phone;
    QString street;
    QString complement;
    QString zip;
    QString city;
    QString country;
    QString note;
};

// Form POST /order_customer_update.php with, in this order, order_id,
// customer_id, first_name, last_name, phone, adresse, complement, zip, city,
// pays, note (texts sanitised and trimmed): the reply's "order".
QCoro::Task<Order> updateOrderCustomer(QVTMobileApiClient &client, OrderCustomerUpdate update);

// Form POST /delivery_quote.php with adresse, zip, city, pays: the whole reply.
QCoro::Task<QJsonObject> fetchDeliveryQuote(QVTMobileApiClient &client, QString street, QString zip, QString city,
                                            QString country);
