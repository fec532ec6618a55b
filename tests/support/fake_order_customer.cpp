// The order customer and loyalty endpoints, served from a book of customers.

#include "fake_order_customer.h"

#include "fake_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace {

// Keeps only the digit characters, so "06 12 34 56 78" becomes "0612345678"; phone lookups,
// searches and the zip-based distance all compare these digit strings rather than the raw text.
QString fakeDigits(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.isDigit())
            out.append(c);
    }
    return out;
}

// The refusal body every endpoint uses: "ok" false plus the message, sent with the given HTTP
// status.
FakeReply fakeRefusal(const QString &message, int status)
{
    return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("message"), message}}, status);
}

// Leaves "option_groups" out entirely when there are no groups, so only products with options to
// choose carry that key; the reward redemption reads it to decide whether options must be picked
// first.
QJsonObject fakeProduct(qint64 id, const QString &name, double price, const QJsonArray &groups = {})
{
    QJsonObject product{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("price"), price}};
    if (!groups.isEmpty())
        product.insert(QStringLiteral("option_groups"), groups);
    return product;
}

// Trimming means a customer with only a first name, or only a last name, gets no stray space, and
// one with neither gets an empty string.
QString fakeCustomerName(const QJsonObject &customer)
{
    return QString(customer.value(QStringLiteral("first_name")).toString() + QLatin1Char(' ')
                   + customer.value(QStringLiteral("last_name")).toString())
        .trimmed();
}

// The one-line address of an order from its parts.
QString fakeOneLine(const QString &street, const QString &zip, const QString &city)
{
    // For "4 Rue Mercière", "69002" and "Lyon" this gives "4 Rue Mercière, 69002 Lyon"; an empty
    // street gives "69002 Lyon", and an empty zip and city give the trimmed street alone.
    QString tail = QString(zip + QLatin1Char(' ') + city).trimmed();
    if (street.trimmed().isEmpty())
        return tail;
    return tail.isEmpty() ? street.trimmed() : street.trimmed() + QStringLiteral(", ") + tail;
}

} // namespace

FakeCustomerBook FakeCustomerBook::sample()
{
    FakeCustomerBook book;
    // Builds one customer with every field the backend lists; every sample customer lives in Lyon,
    // France, with an empty complement.
    const auto customer = [](qint64 id, const char *first, const char *last, const char *phone, const char *street,
                             const char *zip) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("first_name"), QString::fromUtf8(first)},
                           {QStringLiteral("last_name"), QString::fromUtf8(last)},
                           {QStringLiteral("phone"), QString::fromUtf8(phone)},
                           {QStringLiteral("adresse"), QString::fromUtf8(street)},
                           {QStringLiteral("complement"), QString()},
                           {QStringLiteral("zip"), QString::fromUtf8(zip)},
                           {QStringLiteral("city"), QStringLiteral("Lyon")},
                           {QStringLiteral("pays"), QStringLiteral("France")}};
    };
    book.customers = {customer(1, "Camille", "Martin", "06 12 34 56 78", "12 Rue de la République", "69002"),
                      customer(2, "Lucas", "Bernard", "07 98 76 54 32", "4 Rue Mercière", "69002"),
                      customer(3, "Emma", "Petit", "06 55 44 33 22", "31 Rue Garibaldi", "69006")};
    // Balances by customer id: 180, 40 and 320 points, so customer 2 can afford no reward and none
    // of the three reaches the 400-point one.
    book.points = {{1, 180}, {2, 40}, {3, 320}};
    // One required choice group with three options, attached only to the 150-point burger reward,
    // so redeeming that reward asks for options first.
    const QJsonArray cooking{QJsonObject{
        {QStringLiteral("id"), 11},
        {QStringLiteral("name"), QStringLiteral("Cuisson")},
        {QStringLiteral("type"), 1},
        {QStringLiteral("required"), true},
        {QStringLiteral("options"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), 111}, {QStringLiteral("name"), QStringLiteral("À point")}},
                    QJsonObject{{QStringLiteral("id"), 112}, {QStringLiteral("name"), QStringLiteral("Saignant")}},
                    QJsonObject{{QStringLiteral("id"), 113}, {QStringLiteral("name"), QStringLiteral("Bien cuit")}}}}}};
    book.rewards = {
        QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("points_required"), 50},
                    {QStringLiteral("article"), fakeProduct(201, QStringLiteral("Café"), 1.8)}},
        QJsonObject{{QStringLiteral("id"), 2}, {QStringLiteral("points_required"), 150},
                    {QStringLiteral("article"), fakeProduct(202, QStringLiteral("Burger maison"), 12.5, cooking)}},
        QJsonObject{{QStringLiteral("id"), 3}, {QStringLiteral("points_required"), 400},
                    {QStringLiteral("article"), fakeProduct(203, QStringLiteral("Menu du jour"), 14.9)}},
    };
    book.suggestions = {fakeProduct(204, QStringLiteral("Tiramisu"), 5.5),
                        fakeProduct(205, QStringLiteral("Limonade maison"), 3.0),
                        fakeProduct(206, QStringLiteral("Cookie"), 2.5)};
    return book;
}

// Returns the first customer whose phone has the same digits; an input without digits never
// matches. The pointer points into customers and is only meaningful until that list is changed.
QJsonObject *FakeCustomerBook::customerByPhone(const QString &phone)
{
    const QString digits = fakeDigits(phone);
    for (QJsonObject &c : customers) {
        if (!digits.isEmpty() && fakeDigits(c.value(QStringLiteral("phone")).toString()) == digits)
            return &c;
    }
    return nullptr;
}

// Linear scan returning the first customer with this id, or null; the update endpoint calls it
// when a customer id is posted.
QJsonObject *FakeCustomerBook::customerById(qint64 id)
{
    for (QJsonObject &c : customers) {
        if (c.value(QStringLiteral("id")).toInteger() == id)
            return &c;
    }
    return nullptr;
}

QJsonObject FakeCustomerBook::loyaltyRecord(const QJsonObject &order, const QString &message, bool hasOptions) const
{
    // A missing customer_id reads as 0, meaning no customer is connected; a connected id missing
    // from points reads as a balance of 0.
    const qint64 customerId = order.value(QStringLiteral("customer_id")).toInteger();
    const qint64 balance = customerId > 0 ? points.value(customerId) : 0;
    QJsonArray rewardList;
    // Rewards are listed only for a connected customer, each copy marked affordable when the
    // balance covers points_required: with 180 points, rewards 1 (50) and 2 (150) are affordable
    // and 3 (400) is not.
    if (customerId > 0) {
        for (const QJsonObject &reward : rewards) {
            QJsonObject r = reward;
            r.insert(QStringLiteral("affordable"), balance >= reward.value(QStringLiteral("points_required")).toInteger());
            rewardList.append(r);
        }
    }
    // Suggestions likewise appear only while a customer is connected, so a disconnected order gets
    // empty rewards and suggestions.
    QJsonArray suggestionList;
    if (customerId > 0) {
        for (const QJsonObject &s : suggestions)
            suggestionList.append(s);
    }
    // The order is embedded as it stands, and cart_items repeats its items, so callers see each
    // change made by the POST actions.
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("order"), order},
                       {QStringLiteral("customer_id"), customerId},
                       {QStringLiteral("points"), balance},
                       {QStringLiteral("rewards"), rewardList},
                       {QStringLiteral("suggestions"), suggestionList},
                       {QStringLiteral("cart_items"), order.value(QStringLiteral("items")).toArray()},
                       {QStringLiteral("message"), message},
                       {QStringLiteral("has_options"), hasOptions}};
}

void qvtServeOrderCustomerEndpoints(FakeBackend &server, std::shared_ptr<FakeCustomerBook> book)
{
    // Customers whose name holds the text, or whose phone holds its digits.
    server.on("GET", FakeBackend::api(QStringLiteral("/customer_search.php")), [book](const FakeRequest &request) {
        // A missing or zero limit becomes 1, so at least one match can be returned.
        const QString q = request.queryValue(QStringLiteral("q")).trimmed();
        const int limit = qMax(1, request.queryValue(QStringLiteral("limit")).toInt());
        const QString digits = fakeDigits(q);
        QJsonArray found;
        for (const QJsonObject &c : book->customers) {
            // A name match is a case-insensitive substring of "first last": "mar" finds Camille
            // Martin.
            const bool byName = !q.isEmpty() && fakeCustomerName(c).contains(q, Qt::CaseInsensitive);
            // A phone match needs at least two digits in the query, then a substring of the stored
            // digits: "06 55" gives "0655", which finds Emma Petit's "0655443322".
            const bool byPhone = digits.size() >= 2
                                 && fakeDigits(c.value(QStringLiteral("phone")).toString()).contains(digits);
            // Customers are scanned in book order and matching stops adding once limit is reached,
            // so the first matches in the list win.
            if ((byName || byPhone) && found.size() < limit)
                found.append(c);
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("customers"), found}});
    });

    server.on("POST", FakeBackend::api(QStringLiteral("/order_customer_update.php")), [book](const FakeRequest &request) {
        const qint64 orderId = request.formValue(QStringLiteral("order_id")).toLongLong();
        // Without a findOrder hook, every order id is treated as unknown and refused with 404.
        QJsonObject *order = book->findOrder ? book->findOrder(orderId) : nullptr;
        if (!order)
            return fakeRefusal(QStringLiteral("Commande introuvable."), 404);
        const QString first = request.formValue(QStringLiteral("first_name"));
        const QString phone = request.formValue(QStringLiteral("phone"));
        // Requires a first name and a phone of exactly ten digits once spaces and punctuation are
        // dropped.
        if (first.isEmpty() || fakeDigits(phone).size() != 10)
            return fakeRefusal(QStringLiteral("Prénom et téléphone obligatoires."), 422);
        qint64 customerId = request.formValue(QStringLiteral("customer_id")).toLongLong();
        // A posted customer id is looked up by id only; without one the phone decides. If either
        // lookup misses, a new customer is created, so an unknown posted id yields a fresh id
        // rather than that one.
        QJsonObject *customer = customerId > 0 ? book->customerById(customerId) : book->customerByPhone(phone);
        if (!customer) {
            // New customers take ids from nextCustomerId (100 upward in a fresh book) and start at
            // 0 points; the pointer is taken from last() after the append.
            book->customers.append(QJsonObject{{QStringLiteral("id"), book->nextCustomerId++}});
            book->points.insert(book->customers.last().value(QStringLiteral("id")).toInteger(), 0);
            customer = &book->customers.last();
        }
        const QStringList keys{QStringLiteral("first_name"), QStringLiteral("last_name"), QStringLiteral("phone"),
                               QStringLiteral("adresse"), QStringLiteral("complement"), QStringLiteral("zip"),
                               QStringLiteral("city"), QStringLiteral("pays")};
        // Every one of the eight fields is overwritten with what formValue returns for it, so
        // fields left out of the form are replaced too.
        for (const QString &key : keys)
            customer->insert(key, request.formValue(key));
        customerId = customer->value(QStringLiteral("id")).toInteger();
        // The order copies every field except the names, which it gets instead as one "customer"
        // string built from the customer record.
        for (const QString &key : keys) {
            if (key != QStringLiteral("first_name") && key != QStringLiteral("last_name"))
                order->insert(key, request.formValue(key));
        }
        order->insert(QStringLiteral("customer_id"), customerId);
        order->insert(QStringLiteral("customer"), fakeCustomerName(*customer));
        order->insert(QStringLiteral("note"), request.formValue(QStringLiteral("note")));
        // The one-line address is built from the posted street, zip and city; the complement and
        // country are not part of it.
        order->insert(QStringLiteral("address"),
                      fakeOneLine(request.formValue(QStringLiteral("adresse")), request.formValue(QStringLiteral("zip")),
                                  request.formValue(QStringLiteral("city"))));
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("order"), *order}});
    });

    // A distance from the zip code inside the served area; elsewhere refused.
    server.on("POST", FakeBackend::api(QStringLiteral("/delivery_quote.php")), [book](const FakeRequest &request) {
        const QString zip = request.formValue(QStringLiteral("zip")).trimmed();
        bool served = false;
        // A zip is served when it starts with any configured prefix; with the default "69",
        // "69002" is served and "75001" is refused.
        for (const QString &prefix : std::as_const(book->deliveryZipPrefixes))
            served = served || zip.startsWith(prefix);
        if (!served)
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false},
                                               {QStringLiteral("message"), QStringLiteral("Adresse hors zone de livraison.")}});
        // Distance comes from the last two zip digits modulo 9, at 0.7 km a step above 1.2 km,
        // rounded to tenths: "69002" gives 2 % 9 = 2, so 1.2 + 1.4 = 2.6 km, and "69006" gives 1.2
        // + 4.2 = 5.4 km.
        const double km = std::round((1.2 + (fakeDigits(zip).right(2).toInt() % 9) * 0.7) * 10) / 10;
        // Fees are 2.50 below 3 km and 3.50 from 3 km on, so 2.6 km costs 2.50 and 5.4 km costs
        // 3.50.
        const double fee = km < 3 ? 2.5 : 3.5;
        // The message writes the distance with a decimal comma but the fee with a point, e.g. "2,6
        // km, frais 2.50€".
        return FakeReply::json(QJsonObject{
            {QStringLiteral("ok"), true},
            {QStringLiteral("distance_km"), km},
            {QStringLiteral("fee"), fee},
            {QStringLiteral("message"),
             QStringLiteral("Livraison possible : %1 km, frais %2€")
                 .arg(QString::number(km, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')),
                      QString::number(fee, 'f', 2))}});
    });

    server.on("GET", FakeBackend::api(QStringLiteral("/order_loyalty.php")), [book](const FakeRequest &request) {
        QJsonObject *order = book->findOrder ? book->findOrder(request.queryValue(QStringLiteral("order_id")).toLongLong())
                                             : nullptr;
        if (!order)
            return fakeRefusal(QStringLiteral("Commande introuvable."), 404);
        return FakeReply::json(book->loyaltyRecord(*order));
    });

    server.on("POST", FakeBackend::api(QStringLiteral("/order_loyalty.php")), [book](const FakeRequest &request) {
        // The POST reads a JSON body, unlike the other endpoints, which read query or form values;
        // the action names one of five changes to the order.
        const QJsonObject body = request.json().toObject();
        const QString action = body.value(QStringLiteral("action")).toString();
        QJsonObject *order = book->findOrder ? book->findOrder(body.value(QStringLiteral("order_id")).toInteger())
                                             : nullptr;
        if (!order)
            return fakeRefusal(QStringLiteral("Commande introuvable."), 404);
        // Read before the action runs, so redeem_reward checks the customer connected before this
        // request.
        const qint64 customerId = order->value(QStringLiteral("customer_id")).toInteger();

        if (action == QStringLiteral("connect_customer")) {
            // Connecting matches the phone by its digits and copies the customer's id, name and
            // stored phone onto the order.
            QJsonObject *customer = book->customerByPhone(body.value(QStringLiteral("phone")).toString());
            if (!customer)
                return fakeRefusal(QStringLiteral("Aucun client avec ce numéro."), 404);
            order->insert(QStringLiteral("customer_id"), customer->value(QStringLiteral("id")));
            order->insert(QStringLiteral("customer"), fakeCustomerName(*customer));
            order->insert(QStringLiteral("phone"), customer->value(QStringLiteral("phone")));
            return FakeReply::json(book->loyaltyRecord(
                *order, QStringLiteral("%1 est connecté.").arg(fakeCustomerName(*customer))));
        }
        if (action == QStringLiteral("disconnect_customer")) {
            // Only the id is cleared; the order keeps its customer name and phone, but the
            // returned record has no rewards or suggestions.
            order->insert(QStringLiteral("customer_id"), 0);
            return FakeReply::json(book->loyaltyRecord(*order));
        }
        if (action == QStringLiteral("discount")) {
            const double value = body.value(QStringLiteral("value")).toDouble();
            // Written as !(value > 0) so that zero, negative values and a missing value are all
            // refused.
            if (!(value > 0))
                return fakeRefusal(QStringLiteral("Valeur de remise invalide."), 422);
            const bool percent = body.value(QStringLiteral("discount_type")).toString() == QStringLiteral("percent");
            // A product-scoped discount takes as its base the chosen line's unit_price times
            // quantity (quantity 1 when absent) instead of the order amount.
            const bool onLine = body.value(QStringLiteral("scope")).toString() == QStringLiteral("product");
            const qint64 lineId = body.value(QStringLiteral("product_id")).toInteger();
            QJsonArray items = order->value(QStringLiteral("items")).toArray();
            double base = order->value(QStringLiteral("amount")).toDouble();
            QString label = percent ? QStringLiteral("Remise %1%").arg(value) : QStringLiteral("Remise");
            if (onLine) {
                bool found = false;
                // If several lines share the product_id, the last one sets the base, and the label
                // gains each matching line's name.
                for (const QJsonValue &v : items) {
                    const QJsonObject line = v.toObject();
                    if (line.value(QStringLiteral("product_id")).toInteger() == lineId) {
                        base = line.value(QStringLiteral("unit_price")).toDouble()
                               * line.value(QStringLiteral("quantity")).toDouble(1);
                        label += QStringLiteral(" sur ") + line.value(QStringLiteral("name")).toString();
                        found = true;
                    }
                }
                if (!found)
                    return fakeRefusal(QStringLiteral("Choisissez un article."), 422);
            }
            // Percent discounts scale the base and fixed ones ignore it; the result is rounded to
            // cents: 10 percent of an amount of 40 gives 4.00, and 20 percent of a line of 2 ×
            // 12.50 gives 5.00.
            const double amount = std::round((percent ? base * value / 100 : value) * 100) / 100;
            QJsonArray discounts = order->value(QStringLiteral("order_discounts")).toArray();
            // Each discount gets an id from nextDiscountId (9000 upward), which delete_discount
            // later matches.
            discounts.append(QJsonObject{{QStringLiteral("id"), book->nextDiscountId++},
                                         {QStringLiteral("label"), label},
                                         {QStringLiteral("amount"), amount}});
            order->insert(QStringLiteral("order_discounts"), discounts);
            // The order's promotion is the running total of its discounts, increased here and
            // reduced on deletion.
            order->insert(QStringLiteral("promotion"), order->value(QStringLiteral("promotion")).toDouble() + amount);
            return FakeReply::json(book->loyaltyRecord(*order));
        }
        if (action == QStringLiteral("delete_discount")) {
            const qint64 id = body.value(QStringLiteral("discount_id")).toInteger();
            QJsonArray discounts = order->value(QStringLiteral("order_discounts")).toArray();
            // Removes the first discount with the id and subtracts its amount from promotion,
            // never letting the total drop below 0.
            for (qsizetype i = 0; i < discounts.size(); ++i) {
                const QJsonObject d = discounts.at(i).toObject();
                if (d.value(QStringLiteral("id")).toInteger() == id) {
                    discounts.removeAt(i);
                    order->insert(QStringLiteral("order_discounts"), discounts);
                    order->insert(QStringLiteral("promotion"),
                                  qMax(0.0, order->value(QStringLiteral("promotion")).toDouble()
                                                - d.value(QStringLiteral("amount")).toDouble()));
                    return FakeReply::json(book->loyaltyRecord(*order));
                }
            }
            return fakeRefusal(QStringLiteral("Remise introuvable."), 404);
        }
        if (action == QStringLiteral("redeem_reward")) {
            // Redeeming needs a connected customer; the points are taken from that customer's
            // balance.
            if (customerId <= 0)
                return fakeRefusal(QStringLiteral("Aucun client connecté."), 422);
            const qint64 rewardId = body.value(QStringLiteral("reward_id")).toInteger();
            const QJsonArray optionIds = body.value(QStringLiteral("option_ids")).toArray();
            for (const QJsonObject &reward : std::as_const(book->rewards)) {
                if (reward.value(QStringLiteral("id")).toInteger() != rewardId)
                    continue;
                const qint64 cost = reward.value(QStringLiteral("points_required")).toInteger();
                // A balance below the cost is refused before anything changes: with 40 points,
                // reward 1 (50) is refused.
                if (book->points.value(customerId) < cost)
                    return fakeRefusal(QStringLiteral("Points insuffisants."), 422);
                const QJsonObject article = reward.value(QStringLiteral("article")).toObject();
                const QJsonArray groups = article.value(QStringLiteral("option_groups")).toArray();
                // A reward with option groups and no chosen ids leaves the order and points
                // untouched and returns has_options true, so the client can ask for options and
                // post again with option_ids.
                if (!groups.isEmpty() && optionIds.isEmpty())
                    return FakeReply::json(book->loyaltyRecord(*order, {}, true)); // choose the options first
                QJsonArray options;
                // Each chosen option id that exists in a group becomes an entry pairing the group
                // name with the option name at no extra price; ids not found in any group are
                // dropped.
                for (const QJsonValue &g : groups) {
                    for (const QJsonValue &o : g.toObject().value(QStringLiteral("options")).toArray()) {
                        if (optionIds.contains(o.toObject().value(QStringLiteral("id"))))
                            options.append(QJsonObject{{QStringLiteral("option_id"), o.toObject().value(QStringLiteral("id"))},
                                                       {QStringLiteral("base"), g.toObject().value(QStringLiteral("name"))},
                                                       {QStringLiteral("value"), o.toObject().value(QStringLiteral("name"))},
                                                       {QStringLiteral("price"), 0}});
                    }
                }
                QJsonArray items = order->value(QStringLiteral("items")).toArray();
                // The reward is added as a free line of quantity 1 whose product_id comes from
                // nextLineId (5000 upward), so it can be chosen later by a product-scoped
                // discount.
                items.append(QJsonObject{{QStringLiteral("product_id"), book->nextLineId++},
                                         {QStringLiteral("article_id"), article.value(QStringLiteral("id"))},
                                         {QStringLiteral("name"), article.value(QStringLiteral("name"))},
                                         {QStringLiteral("quantity"), 1},
                                         {QStringLiteral("unit_price"), 0},
                                         {QStringLiteral("is_loyalty_reward"), true},
                                         {QStringLiteral("options"), options}});
                order->insert(QStringLiteral("items"), items);
                // Points are deducted only after the line is added: customer 1 with 180 points
                // redeeming reward 2 (150) keeps 30.
                book->points.insert(customerId, book->points.value(customerId) - cost);
                return FakeReply::json(book->loyaltyRecord(*order));
            }
            // A reward id not in the book is refused; any other action name gets a 400.
            return fakeRefusal(QStringLiteral("Cadeau introuvable."), 404);
        }
        return fakeRefusal(QStringLiteral("Action inconnue."), 400);
    });
}
