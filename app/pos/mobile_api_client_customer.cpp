// The order customer on the backend.

#include "pos/mobile_api_client_customer.h"

#include "client/http_text.h"
#include "client/mobile_api_client.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

QCoro::Task<QList<AppCustomer>> searchCustomers(QVTMobileApiClient &client, QString query)
{
    // The query goes through qvtTypedText first, so the emptiness test sees the cleaned text, not
    // the raw input.
    query = qvtTypedText(query);
    if (query.isEmpty())
        co_return QList<AppCustomer>{};
    // The path is built by hand, so q must pass through qvtFormComponent; the limit of 8 is fixed.
    const QString path = u"/customer_search.php?q="_s + qvtFormComponent(query) + u"&limit=8"_s;
    const ApiCallResult result = co_await client.request(u"GET"_s, path);
    const QJsonValue list = asMap(result.data).value("customers"_L1);
    QList<AppCustomer> out;
    if (!list.isArray())
        co_return out;
    // Elements that are not objects are skipped, so the list can be shorter than the reply's
    // array.
    for (const QJsonValue &element : list.toArray()) {
        if (element.isObject())
            out.append(AppCustomer::fromApiJson(element.toObject()));
    }
    co_return out;
}

QCoro::Task<Order> updateOrderCustomer(QVTMobileApiClient &client, OrderCustomerUpdate update)
{
    // Both ids go as decimal text, a customer id of 0 included; "adresse" and "pays" are the field
    // names the endpoint receives for street and country.
    const QueryItems form{
        {u"order_id"_s, QString::number(update.orderId)},
        {u"customer_id"_s, QString::number(update.customerId)},
        {u"first_name"_s, qvtTypedText(update.firstName)},
        {u"last_name"_s, qvtTypedText(update.lastName)},
        {u"phone"_s, qvtTypedText(update.phone)},
        {u"adresse"_s, qvtTypedText(update.street)},
        {u"complement"_s, qvtTypedText(update.complement)},
        {u"zip"_s, qvtTypedText(update.zip)},
        {u"city"_s, qvtTypedText(update.city)},
        {u"pays"_s, qvtTypedText(update.country)},
        {u"note"_s, qvtTypedText(update.note)},
    };
    // requestForm takes the form before the path, the other way round from request.
    const ApiCallResult result = co_await client.requestForm(form, u"/order_customer_update.php"_s);
    co_return Order::fromApiJson(asMap(asMap(result.data).value("order"_L1)));
}

QCoro::Task<QJsonObject> fetchDeliveryQuote(QVTMobileApiClient &client, QString street, QString zip, QString city,
                                            QString country)
{
    const QueryItems form{
        {u"adresse"_s, qvtTypedText(street)},
        {u"zip"_s, qvtTypedText(zip)},
        {u"city"_s, qvtTypedText(city)},
        {u"pays"_s, qvtTypedText(country)},
    };
    // The quote is returned unread; callers interpret its fields.
    const ApiCallResult result = co_await client.requestForm(form, u"/delivery_quote.php"_s);
    co_return asMap(result.data);
}
