// The demo establishment's one story: the products it sells (price, section,
// VAT rate), how an order's figures follow from its lines, discounts and
// payments, the 60 business days of orders before today, and the figures
// that every page derives from the orders of a period (sales, paid orders,
// orders in preparation, unpaid orders that are a loss). The live orders of
// the day are the orders demo's; every page reads both through here, so two
// pages never count the same period differently.

#include "demo_backend.h"

#include "client/money.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every order figure is derived in one place. demoSampleOrder builds an order from lines priced by
// name from the product table, and demoSetStatus stamps its kitchen times. demoCompleteOrder
// recomputes promotion, amount, VAT lines and payment status from items, discounts, delivery fee
// and payment lines, so it must run again after any of those change, as demoPayInFull does. Past
// orders are rebuilt once per business day by a day-seeded generator held in a function-local
// static, and can be looked up by uuid or id. Period queries merge the live list from DemoState
// with that history, and demoFigures and demoTrend turn the result into page figures.
struct DemoStoryProduct
{
    // Looked up by exact, case-sensitive match in demoStoryProductNamed; order lines keep only
    // this name, so price, section and VAT rate are all found again from it.
    QString name;
    // Euros as a double, copied into a line's unit_price by demoLine.
    double price;
    // A section missing from demoSectionColour's table gets that function's fallback colour.
    QString section;
    // A percentage such as 10 or 20; demoCompleteOrder groups line totals by it and extracts VAT
    // as base × rate / (100 + rate).
    int vatRate;
};

const QList<DemoStoryProduct> &demoStoryProducts()
{
    // Built once on first call and kept for the program's life, which lets demoStoryProductNamed
    // hand out pointers into it.
    static const QList<DemoStoryProduct> products{
        {u"Burger maison"_s, 12.5, u"Burgers"_s, 10},     {u"Frites"_s, 3.5, u"Burgers"_s, 10},
        {u"Salade César"_s, 11.0, u"Salades"_s, 10},      {u"Salade verte"_s, 4.5, u"Salades"_s, 10},
        {u"Poke saumon"_s, 13.9, u"Salades"_s, 10},       {u"Pizza margherita"_s, 10.9, u"Plats"_s, 10},
        {u"Wrap poulet"_s, 8.5, u"Plats"_s, 10},          {u"Croque-monsieur"_s, 7.5, u"Plats"_s, 10},
        {u"Entrecôte"_s, 19.0, u"Plats"_s, 10},           {u"Carpaccio"_s, 11.0, u"Plats"_s, 10},
        {u"Sauce poivre"_s, 1.5, u"Plats"_s, 10},         {u"Supplément frites"_s, 3.5, u"Burgers"_s, 10},         {u"Menu du jour"_s, 14.9, u"Menus"_s, 10},
        {u"Limonade"_s, 3.0, u"Boissons"_s, 10},          {u"Boisson"_s, 2.5, u"Boissons"_s, 10},
        {u"Vin rouge"_s, 5.0, u"Boissons"_s, 20},         {u"Cookie"_s, 2.5, u"Desserts"_s, 10},
        {u"Tarte du jour"_s, 5.5, u"Desserts"_s, 10},     {u"Tiramisu"_s, 5.5, u"Desserts"_s, 10},
    };
    return products;
}

// Linear search; the first entry with that name wins. An unknown name gives nullptr, which each
// caller turns into a default: price 0, section Autres, VAT 10.
const DemoStoryProduct *demoStoryProductNamed(const QString &name)
{
    for (const DemoStoryProduct &p : demoStoryProducts()) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

// A missing or non-numeric value reads as 0.
QVTMoney demoStoryMoney(const QJsonValue &value)
{
    return qvtMoney(value.toDouble());
}

// What one line adds to the order: (unit price + options) × quantity.
QVTMoney demoStoryLineTotal(const QJsonObject &line)
{
    // Options add to the unit price before the quantity multiplies: a 12.50 burger with a 1.00
    // option and quantity 2 gives (12.50 + 1.00) × 2 = 27.00.
    QVTMoney unit = demoStoryMoney(line.value(u"unit_price"_s));
    for (const QJsonValue &option : line.value(u"options"_s).toArray())
        unit += demoStoryMoney(option.toObject().value(u"price"_s));
    // A missing quantity defaults to 1, and zero or a negative quantity is raised to 1.
    const qint64 quantity = qMax<qint64>(1, line.value(u"quantity"_s).toInteger(1));
    return unit * quantity;
}

const QStringList &demoStoryCustomers()
{
    static const QStringList customers{u"Léa Roux"_s,     u"Hugo Moreau"_s,   u"Table 2"_s,       u"Chloé Girard"_s,
                                       u"Nathan Blanc"_s, u"Table 7"_s,       u"Inès Faure"_s,    u"Louis Mercier"_s,
                                       u"Manon Garnier"_s, u"Jules Lambert"_s, u"Table 1"_s,      u"Sarah Fontaine"_s};
    return customers;
}

// Orders of the days before today, rebuilt whenever the business day changes.
struct DemoStoryHistory
{
    // The business day the history was built for; the default invalid date makes the first
    // ensure() build it.
    QDate generatedFor;
    // byUuid stores positions in this list, so a build only ever appends to it.
    QList<QJsonObject> orders; // oldest first
    // Maps uuid to an index into orders; it is filled in the same step as each append, so the two
    // stay in step.
    QHash<QString, qsizetype> byUuid;

    void ensure();
};

void DemoStoryHistory::ensure()
{
    // Today is the business day, so at 02:00 on the 10th it is still the 9th, and the history
    // keeps ending on the 8th.
    const QDate today = demoBusinessDay(QDateTime::currentDateTime());
    if (generatedFor == today)
        return;
    // Orders and byUuid are cleared together, because indices left from an older build would point
    // at the wrong orders.
    generatedFor = today;
    orders.clear();
    byUuid.clear();
    static const QStringList mains{u"Burger maison"_s, u"Salade César"_s, u"Pizza margherita"_s, u"Wrap poulet"_s,
                                   u"Menu du jour"_s,  u"Croque-monsieur"_s, u"Poke saumon"_s,   u"Entrecôte"_s};
    static const QStringList sides{u"Frites"_s, u"Limonade"_s, u"Boisson"_s, u"Vin rouge"_s,
                                   u"Cookie"_s, u"Tarte du jour"_s, u"Tiramisu"_s, u"Salade verte"_s};
    static const QStringList types{u"caisse"_s, u"caisse"_s, u"caisse"_s, u"web"_s, u"uber"_s, u"deliveroo"_s};
    // Counts across all days, so ids start at 200000 on the oldest day and rise with time. When
    // today moves on, the window shifts, and the same past order gets a different id and uuid.
    qint64 index = 0;
    // Runs from kDemoHistoryDays back to yesterday. Today is never in the history; its orders come
    // from the live list.
    for (int back = kDemoHistoryDays; back >= 1; --back) {
        const QDate day = today.addDays(-back);
        // Seeded by the day's Julian number, so a day's orders come out the same on every rebuild.
        // Every draw below consumes the stream in order, so adding, removing or reordering a
        // bounded() call changes all later orders of that day.
        QRandomGenerator rng(quint32(day.toJulianDay()));
        // Busier at the weekend; lunch and dinner services.
        const int count = 14 + int(rng.bounded(12)) + (day.dayOfWeek() >= 5 ? 10 : 0);
        // Lunch draws 11:30–14:29 and dinner 18:30–22:29, with even odds. Qt numbers Monday as 1,
        // so the bonus above applies Friday to Sunday: 24–35 orders instead of 14–25.
        QList<int> minutes;
        for (int k = 0; k < count; ++k)
            minutes.append(rng.bounded(2) ? 11 * 60 + 30 + int(rng.bounded(180)) : 18 * 60 + 30 + int(rng.bounded(240)));
        // Sorted so that, within a day, ids follow creation time, which keeps the list oldest
        // first.
        std::sort(minutes.begin(), minutes.end());
        for (int k = 0; k < count; ++k, ++index) {
            const qint64 id = 200000 + index;
            // The type list holds caisse three times, so half the orders are counter orders, and
            // web, uber and deliveroo get one in six each.
            const QString type = types.at(int(rng.bounded(types.size())));
            QString mode;
            // Platform orders get a fixed mode. Web splits evenly between ae and del; counter
            // orders are sp two times in three and ae otherwise.
            if (type == "uber"_L1)
                mode = u"dbu"_s;
            else if (type == "deliveroo"_L1)
                mode = u"dbd"_s;
            else if (type == "web"_L1)
                mode = rng.bounded(2) ? u"ae"_s : u"del"_s;
            else
                mode = rng.bounded(3) ? u"sp"_s : u"ae"_s;
            QJsonArray items{demoLine(1, mains.at(int(rng.bounded(mains.size()))), 1 + rng.bounded(2))};
            if (rng.bounded(3))
                items.append(demoLine(2, sides.at(int(rng.bounded(sides.size()))), 1 + rng.bounded(2)));
            // Minutes after midnight become the time of day on the business day's own date. Every
            // drawn time falls after 4:00, so it stays inside that day's service.
            const QDateTime created(day, QTime(0, 0).addSecs(minutes.at(k) * 60));
            // Each order is created directly in its mode's final status, so the history holds no
            // order in progress or cancelled.
            QJsonObject o = demoSampleOrder(id, demoStoryCustomers().at(int(rng.bounded(demoStoryCustomers().size()))), mode,
                                            type, demoFinalStatus(mode), created, items);
            // Overwrites demoSampleOrder's uuid and reference so history orders stay apart from
            // live ones; the figures were computed already and do not read these fields.
            o.insert(u"uuid"_s, u"demo-history-%1"_s.arg(id));
            // The unpaid one-in-twelve draw happens only for counter orders, since && stops before
            // bounded(12) for the other types. Every other order is paid in full with payment id
            // id × 10 + 1.
            o.insert(u"reference"_s, u"H%1"_s.arg(id));
            // One counter order in twelve is served and never paid.
            if (!(type == "caisse"_L1 && rng.bounded(12) == 0))
                demoPayInFull(o, id * 10 + 1);
            // The size before append is exactly the position the order takes.
            byUuid.insert(o.value(u"uuid"_s).toString(), orders.size());
            orders.append(o);
        }
    }
}

// Every access calls ensure(), so callers always read the history of the current business day from
// one shared static.
DemoStoryHistory &demoStoryHistory()
{
    static DemoStoryHistory history;
    history.ensure();
    return history;
}

} // namespace

// Local timestamp to the second; demoParseSql reads the same format back.
QString demoSql(const QDateTime &t)
{
    return t.toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

// Surrounding spaces are ignored; any other text, the empty string included, gives an invalid
// QDateTime.
QDateTime demoParseSql(const QString &text)
{
    return QDateTime::fromString(text.trimmed(), u"yyyy-MM-dd HH:mm:ss"_s);
}

// Business days roll over at 4:00: 02:30 on the 10th belongs to the 9th, and 04:00 on the 10th to
// the 10th.
QDate demoBusinessDay(const QDateTime &at)
{
    return at.time() < QTime(4, 0) ? at.date().addDays(-1) : at.date();
}

// A business day starts at 4:00 on its own date, so late-night orders count for the evening they
// belong to.
QDateTime demoServiceStart(const QDate &businessDay)
{
    return QDateTime(businessDay, QTime(4, 0));
}

// One second before the next day's start: the 9th ends at 03:59:59 on the 10th, so ranges compared
// with both ends included never overlap.
QDateTime demoServiceEnd(const QDate &businessDay)
{
    return demoServiceStart(businessDay.addDays(1)).addSecs(-1);
}

// lineId fills product_id, so it numbers the line within the order rather than naming a product. A
// name missing from the table gets unit_price 0.
QJsonObject demoLine(qint64 lineId, const QString &name, qint64 quantity)
{
    const DemoStoryProduct *product = demoStoryProductNamed(name);
    return QJsonObject{{u"product_id"_s, lineId},
                       {u"name"_s, name},
                       {u"quantity"_s, quantity},
                       {u"unit_price"_s, product ? product->price : 0.0}};
}

// Unknown names fall into Autres, the last entry of demoSections().
QString demoProductSection(const QString &name)
{
    const DemoStoryProduct *product = demoStoryProductNamed(name);
    return product ? product->section : u"Autres"_s;
}

// Unknown names are taxed at 10.
int demoProductVatRate(const QString &name)
{
    const DemoStoryProduct *product = demoStoryProductNamed(name);
    return product ? product->vatRate : 10;
}

// Sections in display order; Autres collects products without a known section.
const QStringList &demoSections()
{
    static const QStringList sections{u"Burgers"_s, u"Salades"_s, u"Plats"_s, u"Menus"_s, u"Boissons"_s,
                                      u"Desserts"_s, u"Autres"_s};
    return sections;
}

// Sections without an entry, Autres included, get second.
QString demoSectionColour(const QString &section)
{
    static const QHash<QString, QString> colours{{u"Burgers"_s, u"orange"_s}, {u"Salades"_s, u"vert"_s},
                                                 {u"Plats"_s, u"violet"_s},   {u"Menus"_s, u"jaune"_s},
                                                 {u"Boissons"_s, u"bleu"_s},  {u"Desserts"_s, u"rose"_s}};
    return colours.value(section, u"second"_s);
}

// Sums payment lines in cents, with refunds subtracted: 20.00 paid and 5.00 refunded gives 1500.
// Each line is rounded to cents before adding, so the sum stays exact.
qint64 demoNetPaidCents(const QJsonObject &order)
{
    qint64 net = 0;
    for (const QJsonValue &v : order.value(u"payment_lines"_s).toArray()) {
        const QJsonObject line = v.toObject();
        const qint64 cents = demoStoryMoney(line.value(u"amount"_s)).roundedCents();
        net += line.value(u"is_refund"_s).toBool() ? -cents : cents;
    }
    return net;
}

// Recomputes every derived field from scratch, so it can run any number of times; call it again
// after changing items, order_discounts, delivery_fee or payment_lines.
void demoCompleteOrder(QJsonObject &order)
{
    // The order's discounts are its promotion; the amount is what the
    // customer owes: its lines, the delivery fee, less the promotion.
    QVTMoney promotion;
    for (const QJsonValue &v : order.value(u"order_discounts"_s).toArray())
        promotion += demoStoryMoney(v.toObject().value(u"amount"_s));
    // QMap keeps rates in ascending order, so the last rate in the loop below, the one that
    // absorbs rounding, is the highest.
    QMap<int, QVTMoney> byRate;
    QVTMoney lines;
    for (const QJsonValue &v : order.value(u"items"_s).toArray()) {
        const QJsonObject line = v.toObject();
        const QVTMoney total = demoStoryLineTotal(line);
        lines += total;
        // The rate comes from the product name, so a line for an unknown product counts at 10.
        byRate[demoProductVatRate(line.value(u"name"_s).toString())] += total;
    }
    const QVTMoney fee = demoStoryMoney(order.value(u"delivery_fee"_s));
    // A positive delivery fee is taxed at 10 along with the food.
    if (fee.isPositive())
        byRate[10] += fee;
    // Clamped at zero, so a promotion larger than lines plus fee leaves amount 0 rather than a
    // negative figure.
    const QVTMoney amount = qvtAtLeastZero(lines + fee - promotion);
    const qint64 amountCents = amount.roundedCents();
    order.insert(u"promotion"_s, double(promotion.roundedCents()) / 100);
    order.insert(u"amount"_s, double(amountCents) / 100);
    // VAT per rate on what each rate's lines come to once the promotion is
    // shared out in proportion; the last rate takes the rounding remainder.
    const qint64 grossCents = (lines + fee).roundedCents();
    QJsonArray vatLines;
    qint64 vatCents = 0;
    qint64 shared = 0;
    int n = 0;
    for (auto it = byRate.cbegin(); it != byRate.cend(); ++it, ++n) {
        qint64 gross = it.value().roundedCents();
        // With a zero gross there is nothing to share out, so each base stays its own cents, and
        // there is no division by zero.
        if (grossCents > 0) {
            // The last rate takes the amount less what was already shared, so the bases always add
            // up exactly to the amount.
            gross = n + 1 == byRate.size() ? amountCents - shared
                                           : qint64(std::llround(double(gross) * double(amountCents) / double(grossCents)));
        }
        shared += gross;
        // VAT is extracted from a tax-inclusive base and rounded to the nearest cent.
        const qint64 vat = std::llround(double(gross) * it.key() / (100.0 + it.key()));
        vatCents += vat;
        vatLines.append(QJsonObject{{u"rate"_s, it.key()}, {u"amount"_s, double(vat) / 100}, {u"base"_s, double(gross) / 100}});
    }
    order.insert(u"vat_lines"_s, vatLines);
    order.insert(u"vat_total"_s, double(vatCents) / 100);
    const qint64 paid = demoNetPaidCents(order);
    // 0 when nothing net is paid, 1 when the net paid reaches the amount, 2 for part payment. An
    // order with amount 0 and no payment reads 0.
    order.insert(u"payment_status"_s, paid <= 0 ? 0 : (paid >= amountCents ? 1 : 2));
}

// The status an order ends in, decided by mode alone; every mode other than sp, del and dbr ends
// in 1.
int demoFinalStatus(const QString &mode)
{
    if (mode == "sp"_L1)
        return 10; // servie
    if (mode == "del"_L1 || mode == "dbr"_L1)
        return 5; // livrée by the restaurant
    return 1; // terminée: taken away, or handed to the platform's courier
}

// Moves one step forward: 0 and 8 go to 2, and 2 goes to 4. From 4, del and dbr pass through 6
// before 5, while other modes go straight to their final status. Finished, cancelled and unknown
// codes come back unchanged, so stepping them is a no-op.
int demoNextStatus(int status, const QString &mode)
{
    switch (status) {
    case 0:
    case 8: return 2;  // accepted: to the kitchen
    case 2: return 4;  // prepared
    case 4: return mode == "del"_L1 || mode == "dbr"_L1 ? 6 : demoFinalStatus(mode);
    case 6: return 5;
    default: return status;
    }
}

// The kitchen stage stored as status_preparation: 2 maps to 1, while 4, 6 and the finished codes
// map to 2. Everything else, including 0, 8 and the cancelled codes, maps to 0.
int demoPreparationStatus(int status)
{
    switch (status) {
    case 2: return 1;
    case 1:
    case 4:
    case 5:
    case 6:
    case 10: return 2;
    default: return 0;
    }
}

// The status codes demoFigures counts as cancelled.
bool demoIsCancelled(int status)
{
    return status == 3 || status == 7 || status == 9;
}

// Exactly the statuses demoFinalStatus can return; demoIsUnpaidLoss looks only at these.
bool demoIsFinished(int status)
{
    return status == 1 || status == 5 || status == 10;
}

// Counts only del orders, and only while their status is 0, 2, 4 or 6, that is, not yet finished
// or cancelled.
bool demoIsDeliveryToDo(const QJsonObject &order)
{
    const int status = order.value(u"status_code"_s).toInt();
    return order.value(u"mode"_s).toString() == "del"_L1
           && (status == 0 || status == 2 || status == 4 || status == 6);
}

// A finished order with nothing net paid. Partly paid orders have payment_status 2 and are not
// counted.
bool demoIsUnpaidLoss(const QJsonObject &order)
{
    return demoIsFinished(order.value(u"status_code"_s).toInt())
           && order.value(u"payment_status"_s).toInt() == 0;
}

// Stamps date_envoi and date_preparation only when they are missing, so stepping an order through
// several statuses keeps the first times. Both derive from created_at, and an order without a
// valid one gets neither.
void demoSetStatus(QJsonObject &order, int status)
{
    order.insert(u"status_code"_s, status);
    order.insert(u"status_preparation"_s, demoPreparationStatus(status));
    const QDateTime created = demoParseSql(order.value(u"created_at"_s).toString());
    // date_envoi is set one minute after creation once the order has reached the kitchen stage.
    if (demoPreparationStatus(status) >= 1 && created.isValid() && !order.contains(u"date_envoi"_s))
        order.insert(u"date_envoi"_s, demoSql(created.addSecs(60)));
    // A prepared order keeps when it was ready: 6 to 14 minutes after it
    // went to the kitchen.
    if (demoPreparationStatus(status) == 2 && created.isValid() && !order.contains(u"date_preparation"_s)) {
        const qint64 id = order.value(u"id"_s).toInteger();
        // (id × 47) mod 480 spreads ready times over 0–479 s. For id 200001, 9400047 mod 480 =
        // 207, so the order is ready 60 + 360 + 207 = 627 s after creation, 567 s after
        // date_envoi.
        order.insert(u"date_preparation"_s, demoSql(created.addSecs(60 + 360 + (id * 47) % 480)));
    }
}

// The addresses a del order can get; one has an empty street, and some carry zero coordinates.
const QList<DemoDeliveryAddress> &demoDeliveryAddresses()
{
    static const QList<DemoDeliveryAddress> addresses{
        {u"12 Rue de la République"_s, u"69002"_s, u"Lyon"_s, 45.7620, 4.8357},
        {u"4 Rue Mercière"_s, u"69002"_s, u"Lyon"_s, 45.7618, 4.8322},
        {u"31 Rue Garibaldi"_s, u"69006"_s, u"Lyon"_s, 0, 0},
        {u"8 Place Bellecour"_s, u"69002"_s, u"Lyon"_s, 45.7578, 4.8320},
        {u"27 Quai Saint-Antoine"_s, u"69002"_s, u"Lyon"_s, 0, 0},
        {u"45 Cours Lafayette"_s, u"69003"_s, u"Lyon"_s, 45.7635, 4.8500},
        {QString(), u"69007"_s, u"Lyon"_s, 0, 0}, // zip and city only
        {u"2 Rue Paul Bert"_s, u"69003"_s, u"Lyon"_s, 45.7570, 4.8470},
    };
    return addresses;
}

// Picked by id modulo the list size, so the same order always gets the same address: id 200005
// gives index 5.
const DemoDeliveryAddress &demoDeliveryAddressOf(qint64 orderId)
{
    return demoDeliveryAddresses().at(int(orderId % demoDeliveryAddresses().size()));
}

// Coordinates are not written to the order. A phone already set is kept; otherwise a fixed one is
// added.
void demoSetDeliveryAddress(QJsonObject &order, const DemoDeliveryAddress &address)
{
    order.insert(u"adresse"_s, address.street);
    order.insert(u"zip"_s, address.zip);
    order.insert(u"city"_s, address.city);
    if (!order.contains(u"phone"_s))
        order.insert(u"phone"_s, u"06 01 02 03 04"_s);
}

// Builds the order unpaid, with uuid demo-order-id and reference Cid, then adds the variations
// driven by id. Status and figures are set last so they see the final items and discounts.
QJsonObject demoSampleOrder(qint64 id, const QString &customer, const QString &mode, const QString &type, int status,
                            const QDateTime &createdAt, const QJsonArray &items)
{
    QJsonObject order{{u"id"_s, id},
                      {u"uuid"_s, u"demo-order-%1"_s.arg(id)},
                      {u"reference"_s, u"C%1"_s.arg(id)},
                      {u"customer"_s, customer},
                      {u"mode"_s, mode},
                      {u"type"_s, type},
                      {u"payment_status"_s, 0},
                      {u"created_at"_s, demoSql(createdAt)},
                      {u"items"_s, items}};
    if (type == "uber"_L1 || type == "deliveroo"_L1) {
        // The shop fronts of the demo's virtual restaurants.
        order.insert(u"restaurant_uuid"_s, type == "uber"_L1 ? u"b7f3c2a0-5d1e-4c8a-9f10-2a6b8c4d1e01"_s
                                                            : u"d41e9b77-0c3a-4f52-8e6d-7b2a1c9f3e02"_s);
    }
    // The first line's options (cooking, a supplement) and a note, varied
    // by order.
    QJsonArray lines = items;
    // Only a first line that has no options yet is decorated, so options passed in are kept as
    // given.
    if (!lines.isEmpty() && !lines.at(0).toObject().contains(u"options"_s)) {
        QJsonObject first = lines.at(0).toObject();
        const QString name = first.value(u"name"_s).toString();
        QJsonArray options;
        // Cooking is picked by id mod 3 and costs nothing, so it never changes the amount.
        if (name == "Burger maison"_L1 || name == "Menu du jour"_L1 || name == "Entrecôte"_L1) {
            static const QStringList cooking{u"À point"_s, u"Saignant"_s, u"Bien cuit"_s};
            options.append(QJsonObject{{u"option_id"_s, 1}, {u"base"_s, u"Cuisson"_s},
                                       {u"value"_s, cooking.at(int(id % 3))}, {u"price"_s, 0}});
        }
        // Even ids add a 1.00 Cheddar to these three dishes, and odd ids add a 1.50 Mozzarella to
        // the pizza; demoStoryLineTotal adds option prices to the unit price.
        if (id % 2 == 0 && (name == "Burger maison"_L1 || name == "Menu du jour"_L1 || name == "Croque-monsieur"_L1))
            options.append(QJsonObject{{u"option_id"_s, 2}, {u"base"_s, u"Supplément"_s},
                                       {u"value"_s, u"Cheddar"_s}, {u"price"_s, 1.0}});
        if (id % 2 == 1 && name == "Pizza margherita"_L1)
            options.append(QJsonObject{{u"option_id"_s, 3}, {u"base"_s, u"Supplément"_s},
                                       {u"value"_s, u"Mozzarella"_s}, {u"price"_s, 1.5}});
        if (!options.isEmpty())
            first.insert(u"options"_s, options);
        // One id in four gets a note on its first line; a note carries no price.
        if (id % 4 == 0)
            first.insert(u"note"_s, u"Sans oignons"_s);
        // The line and the array are written back because values read from QJsonArray and
        // QJsonObject are copies; editing first alone would not change the order.
        lines.replace(0, first);
        order.insert(u"items"_s, lines);
    }
    // A delivery by the restaurant goes to an address of the town.
    if (mode == "del"_L1)
        demoSetDeliveryAddress(order, demoDeliveryAddressOf(id));
    // A loyalty discount on one counter order in six.
    if (type == "caisse"_L1 && id % 6 == 0)
        order.insert(u"order_discounts"_s, QJsonArray{QJsonObject{{u"id"_s, id * 10},
                                                                  {u"label"_s, u"Remise fidélité"_s},
                                                                  {u"amount"_s, 2.0}}});
    // Stamps the preparation times from created_at, which is already set by this point.
    demoSetStatus(order, status);
    // Runs after the loyalty discount (2.00 on counter orders whose id is a multiple of 6) is in
    // place, so the amount and VAT shares include it.
    demoCompleteOrder(order);
    return order;
}

// Adds one payment for what is still due, so a second call adds nothing. The label follows the
// order's type; counter orders pay cash when the id is a multiple of 3 and by card otherwise.
void demoPayInFull(QJsonObject &order, qint64 paymentId)
{
    // Due is the amount in cents less net payments; an order with nothing due, or overpaid, is
    // left alone.
    const qint64 due = qvtMoney(order.value(u"amount"_s).toDouble()).roundedCents() - demoNetPaidCents(order);
    if (due <= 0)
        return;
    const QString type = order.value(u"type"_s).toString();
    const qint64 id = order.value(u"id"_s).toInteger();
    QJsonObject payment{{u"id"_s, paymentId}, {u"amount"_s, double(due) / 100}, {u"is_refund"_s, false}};
    if (type == "uber"_L1) {
        payment.insert(u"label"_s, u"Uber Eats"_s);
    } else if (type == "deliveroo"_L1) {
        payment.insert(u"label"_s, u"Deliveroo"_s);
    } else if (type == "web"_L1) {
        payment.insert(u"label"_s, u"Paiement en ligne"_s);
    } else if (id % 3 == 0) {
        // In cash, with the next note up (or a 20) handed over.
        payment.insert(u"label"_s, u"Espèces"_s);
        // Cash hands over 10.00 for up to 10.00 due and 20.00 for up to 20.00; above that, the sum
        // rounds up to the next ten. For 23.50 due, (2350 + 999) / 1000 × 1000 = 3000, so 30.00.
        const qint64 note = due <= 1000 ? 1000 : (due <= 2000 ? 2000 : (due + 999) / 1000 * 1000);
        payment.insert(u"amount_given"_s, double(note) / 100);
    } else {
        payment.insert(u"label"_s, u"Carte bancaire"_s);
    }
    // The array is copied out, extended and written back, because the value read from the object
    // is a copy.
    QJsonArray lines = order.value(u"payment_lines"_s).toArray();
    lines.append(payment);
    order.insert(u"payment_lines"_s, lines);
    // Recomputes the figures so that payment_status moves to 1 now that the net paid reaches the
    // amount.
    demoCompleteOrder(order);
}

// History orders created between the two times, with both ends included; if either bound does not
// parse, the result is empty.
QList<QJsonObject> demoHistoryOrders(const QString &startSql, const QString &endSql)
{
    const QDateTime start = demoParseSql(startSql);
    const QDateTime end = demoParseSql(endSql);
    if (!start.isValid() || !end.isValid())
        return {};
    QList<QJsonObject> out;
    const DemoStoryHistory &history = demoStoryHistory();
    // Newest first, as the live list.
    for (qsizetype i = history.orders.size() - 1; i >= 0; --i) {
        // A linear scan over every history order on each call.
        const QJsonObject &o = history.orders.at(i);
        const QDateTime created = demoParseSql(o.value(u"created_at"_s).toString());
        if (created >= start && created <= end)
            out.append(o);
    }
    return out;
}

// A non-empty uuid decides alone: when it is unknown, the id is not tried. With an empty uuid, the
// first order with that id is returned, as a copy.
std::optional<QJsonObject> demoHistoryOrder(const QString &uuid, qint64 id)
{
    const DemoStoryHistory &history = demoStoryHistory();
    if (!uuid.isEmpty()) {
        const auto it = history.byUuid.constFind(uuid);
        if (it == history.byUuid.constEnd())
            return std::nullopt;
        return history.orders.at(*it);
    }
    for (const QJsonObject &o : history.orders) {
        if (o.value(u"id"_s).toInteger() == id)
            return o;
    }
    return std::nullopt;
}

// Live orders come first, from the orderList callback when one is set, then history orders; each
// is kept when created_at lies within from and to, both included. The two parts are not sorted
// against each other.
QList<QJsonObject> demoOrdersBetween(DemoState &state, const QDateTime &from, const QDateTime &to)
{
    QList<QJsonObject> out;
    if (state.orderList) {
        for (const QJsonObject &o : state.orderList()) {
            const QDateTime created = demoParseSql(o.value(u"created_at"_s).toString());
            if (created >= from && created <= to)
                out.append(o);
        }
    }
    out.append(demoHistoryOrders(demoSql(from), demoSql(to)));
    return out;
}

// Whole business days, from 4:00 on first to 03:59:59 after last, so first == last gives one
// service.
QList<QJsonObject> demoOrdersOfDays(DemoState &state, const QDate &first, const QDate &last)
{
    return demoOrdersBetween(state, demoServiceStart(first), demoServiceEnd(last));
}

// One pass over the orders. Sales are net money received, not amounts ordered; paidOrders counts
// payment_status 1 only, and preparing counts status 2 only. An unpaid loss adds its full amount,
// and an empty list leaves the default-constructed figures.
DemoFigures demoFigures(const QList<QJsonObject> &orders)
{
    DemoFigures f;
    for (const QJsonObject &o : orders) {
        const int status = o.value(u"status_code"_s).toInt();
        ++f.orders;
        f.salesCents += demoNetPaidCents(o);
        if (o.value(u"payment_status"_s).toInt() == 1)
            ++f.paidOrders;
        if (status == 2)
            ++f.preparing;
        if (demoIsCancelled(status))
            ++f.cancelled;
        if (demoIsUnpaidLoss(o)) {
            ++f.unpaidCount;
            f.unpaidCents += qvtMoney(o.value(u"amount"_s).toDouble()).roundedCents();
        }
    }
    return f;
}

// A difference under 0.005 gives vide and 0, and a non-positive earlier figure gives up and 100.
// Otherwise the change is rounded to a whole percent of the earlier figure: 120 against 100 gives
// up 20, and 80 against 100 gives down 20.
DemoTrend demoTrend(double now, double before)
{
    if (qAbs(now - before) < 0.005)
        return {u"vide"_s, 0};
    if (before <= 0)
        return {u"up"_s, 100};
    const qint64 percent = std::llround(qAbs(now - before) * 100 / before);
    return {now > before ? u"up"_s : u"down"_s, percent};
}

// Returns an empty object when no settings callback is set.
QJsonObject demoBusinessSettings(const DemoState &state)
{
    return state.businessSettings ? state.businessSettings() : QJsonObject();
}

// The mean seconds from date_envoi to date_preparation over the last 30 business days, today
// included, truncated to whole seconds. Orders lacking either time, or ready before sent, are
// skipped; with none left, the result is 0.
qint64 demoAveragePreparationSeconds(DemoState &state)
{
    const QDate today = demoBusinessDay(QDateTime::currentDateTime());
    qint64 total = 0;
    qint64 count = 0;
    for (const QJsonObject &o : demoOrdersOfDays(state, today.addDays(-29), today)) {
        const QDateTime sent = demoParseSql(o.value(u"date_envoi"_s).toString());
        const QDateTime ready = demoParseSql(o.value(u"date_preparation"_s).toString());
        if (!sent.isValid() || !ready.isValid() || ready < sent)
            continue;
        total += sent.secsTo(ready);
        ++count;
    }
    return count > 0 ? total / count : 0;
}
