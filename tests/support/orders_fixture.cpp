/*
 * Builds fake order JSON that always comes out the same for a given seed and index:
 * qvtSampleOrderJson seeds one generator from both and draws every choice from it in a fixed
 * sequence, the helpers in the anonymous namespace pick from fixed lists and vary how numbers and
 * flags are encoded, and qvtSampleOrdersReply wraps a run of such orders with fixed day bounds and
 * stats into compact bytes. Because every value comes from the same generator in turn, adding,
 * removing or reordering any rng call shifts every value drawn after it for the same seed.
 */
#include "orders_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

// The drawn position also gives the article id (100 plus the position) and its image name, so
// reordering this list changes those ids.
const QStringList kArticles{u"Burger maison"_s, u"Salade César"_s, u"Frites"_s, u"Tiramisu"_s,
                            u"Coca-Cola 33cl"_s, u"Pizza Regina"_s, u"Crème brûlée"_s, u"Wrap poulet"_s,
                            u"Menu enfant"_s, u"Café"_s};
const QStringList kOptionBases{u"Cuisson"_s, u"Sauce"_s, u"Supplément"_s, u"Boisson"_s};
const QStringList kOptionValues{u"À point"_s, u"Saignant"_s, u"Mayonnaise"_s, u"Barbecue"_s,
                                u"Cheddar"_s, u"Bacon"_s, u"Eau plate"_s, u"Sans oignon"_s};
const QStringList kCustomers{u"Marie Dupont"_s, u"Jean Martin"_s, u"Client"_s, u"0"_s, u"Sophie L."_s,
                             u"0612345678"_s, u"Luc Bernard"_s};
const QStringList kModes{u"sp"_s, u"ae"_s, u"del"_s, u"dbu"_s, u"DPD"_s, u"dbp"_s};
// "caisse" appears twice, so it is drawn with probability 2 in 6 against 1 in 6 for each other
// type.
const QStringList kTypes{u"caisse"_s, u"caisse"_s, u"web"_s, u"uber"_s, u"deliveroo"_s, u"ubereats"_s};

// A value sometimes sent as a number, sometimes as text (with a decimal
// comma, or blanks around it), as the backend does.
QJsonValue looseReal(QRandomGenerator &rng, double value)
{
    // Four encodings of one value, e.g. 12.5 gives 12.5, "12.50", "12,50" or " 12.50 ", so parsers
    // must accept all of them.
    switch (rng.bounded(4)) {
    case 0: return value;
    case 1: return QString::number(value, 'f', 2);
    case 2: return QString::number(value, 'f', 2).replace(u'.', u',');
    default: return QString(u" "_s + QString::number(value, 'f', 2) + u" "_s);
    }
}

// One draw in three sends the whole number as text, the rest as a JSON number.
QJsonValue looseWhole(QRandomGenerator &rng, qint64 value)
{
    return rng.bounded(3) == 0 ? QJsonValue(QString::number(value)) : QJsonValue(value);
}

// A flag comes as a JSON bool, 1/0, "1"/"0" or "true"/"false", one in four each.
QJsonValue looseFlag(QRandomGenerator &rng, bool value)
{
    switch (rng.bounded(4)) {
    case 0: return value;
    case 1: return value ? 1 : 0;
    case 2: return value ? u"1"_s : u"0"_s;
    default: return value ? u"true"_s : u"false"_s;
    }
}

// Splits the minute of the day into hours and minutes, e.g. 675 and 9 give "2024-05-14 11:15:09";
// the largest minute the caller passes is 660 + 599 + 30 = 1289 (21:29), so the time never passes
// midnight.
QString sqlTime(int minuteOfDay, int second)
{
    return u"2024-05-14 %1:%2:%3"_s.arg(minuteOfDay / 60, 2, 10, QChar(u'0'))
        .arg(minuteOfDay % 60, 2, 10, QChar(u'0'))
        .arg(second, 2, 10, QChar(u'0'));
}

// lineId becomes product_id and part of each option uuid; french switches several key names to
// their French forms while the others keep one spelling.
QJsonObject lineJson(QRandomGenerator &rng, qint64 lineId, bool french)
{
    const int article = int(rng.bounded(kArticles.size()));
    // Prices run from 2.5 to 17.0 in steps of 0.5, since bounded(30) yields 0 to 29.
    const double price = 2.5 + rng.bounded(30) * 0.5;
    QJsonObject line;
    line.insert(u"product_id"_s, looseWhole(rng, lineId));
    line.insert(french ? u"article"_s : u"article_id"_s, looseWhole(rng, 100 + article));
    // Quantity is 1 to 3.
    line.insert(french ? u"quantite"_s : u"quantity"_s, looseWhole(rng, 1 + rng.bounded(3)));
    line.insert(french ? u"nom"_s : u"name"_s, kArticles.at(article));
    line.insert(french ? u"prix"_s : u"unit_price"_s, looseReal(rng, price));
    line.insert(u"is_prepared"_s, looseFlag(rng, rng.bounded(2) == 0));
    line.insert(u"is_custom"_s, looseFlag(rng, false));
    line.insert(u"is_loyalty_reward"_s, looseFlag(rng, rng.bounded(20) == 0));
    if (rng.bounded(5) == 0)
        line.insert(french ? u"product_discount"_s : u"discount_amount"_s, looseReal(rng, 1.0));
    if (rng.bounded(4) == 0)
        line.insert(u"note"_s, u"  sans sel "_s);
    line.insert(u"image"_s, u"https://cdn.example.test/articles/%1.jpg"_s.arg(100 + article));
    QJsonArray options;
    // Each line gets 0 to 3 options.
    const int optionCount = int(rng.bounded(4));
    for (int i = 0; i < optionCount; ++i) {
        QJsonObject option;
        option.insert(u"option_id"_s, looseWhole(rng, 500 + rng.bounded(40)));
        option.insert(u"uuid_option"_s, u"opt-%1-%2"_s.arg(lineId).arg(i));
        option.insert(u"base"_s, kOptionBases.at(int(rng.bounded(kOptionBases.size()))));
        option.insert(french ? u"valeur"_s : u"value"_s, kOptionValues.at(int(rng.bounded(kOptionValues.size()))));
        option.insert(french ? u"prix"_s : u"price"_s, looseReal(rng, rng.bounded(3) * 0.5));
        options.append(option);
    }
    line.insert(u"options"_s, options);
    return line;
}

} // namespace

QJsonObject qvtSampleOrderJson(int index, quint32 seed)
{
    // Mixing the seed with the index gives each order its own sequence, so an order does not
    // depend on how many orders were generated before it; the product wraps modulo 2^32.
    QRandomGenerator rng(seed * 7919u + quint32(index));
    // One order in three uses the French key names throughout, lines and options included.
    const bool french = rng.bounded(3) == 0;
    const qint64 id = 48000 + index;
    // Creation minute 660 plus (index × 3) mod 600, e.g. index 5 gives 675 (11:15); the pattern
    // repeats every 200 indices.
    const int created = 11 * 60 + (index * 3) % 600;
    // One status from 0 to 10 feeds both status and status_code.
    const int status = int(rng.bounded(11));
    const QString type = kTypes.at(int(rng.bounded(kTypes.size())));
    // Any type other than caisse and web counts as a marketplace order and gets the platform,
    // driver and support fields filled below.
    const bool marketplace = type != u"caisse" && type != u"web";

    QJsonObject o;
    o.insert(u"id"_s, looseWhole(rng, id));
    // The last group is index × 31337 padded to 12 digits, e.g. index 2 gives 000000062674.
    o.insert(french ? u"uuid_order"_s : u"uuid"_s, u"9b1c%1-4e2a-4f7b-9a51-%2"_s.arg(id).arg(index * 31337, 12, 10, QChar(u'0')));
    o.insert(u"reference"_s, u"C-%1"_s.arg(id));
    // Only marketplace orders get a short display reference, e.g. index 7 gives "#007"; others get
    // an empty string.
    o.insert(u"reference_display"_s, marketplace ? u"#%1"_s.arg(index % 1000, 3, 10, QChar(u'0')) : QString());
    // Half the orders have customer id 9000 plus the index, the rest 0.
    o.insert(u"customer_id"_s, looseWhole(rng, rng.bounded(2) ? 9000 + index : 0));
    o.insert(u"customer"_s, kCustomers.at(int(rng.bounded(kCustomers.size()))));
    o.insert(u"client_short"_s, rng.bounded(2) ? u"Marie D."_s : u"0"_s);
    o.insert(u"customer_order_count"_s, looseWhole(rng, rng.bounded(40)));
    o.insert(u"mode"_s, kModes.at(int(rng.bounded(kModes.size()))));
    // A quarter of the orders send an empty string as status_code while status still carries the
    // number.
    o.insert(u"status_code"_s, rng.bounded(4) == 0 ? QJsonValue(u""_s) : looseWhole(rng, status));
    o.insert(u"status"_s, looseWhole(rng, status));
    o.insert(u"status_preparation"_s, looseWhole(rng, 1 + rng.bounded(2)));
    o.insert(u"prepare_priority"_s, looseWhole(rng, rng.bounded(8) == 0 ? 1 : 0));
    o.insert(u"payment_status"_s, looseWhole(rng, rng.bounded(2)));
    o.insert(u"cover_count"_s, looseWhole(rng, rng.bounded(6)));
    // When present, the table number is text half-null: two draws in three give "1" to "30", the
    // third a JSON null.
    if (rng.bounded(2))
        o.insert(u"table_number"_s, rng.bounded(3) ? QJsonValue(QString::number(1 + rng.bounded(30))) : QJsonValue());
    QJsonArray paid;
    for (int i = 0; i < int(rng.bounded(3)); ++i)
        paid.append(looseWhole(rng, id * 10 + i));
    o.insert(u"paid_product_ids"_s, paid);
    o.insert(u"type"_s, type);
    o.insert(french ? u"integrateur"_s : u"integrator_id"_s, looseWhole(rng, marketplace ? 3 : 0));
    o.insert(french ? u"client_plateforme"_s : u"platform_client"_s, marketplace ? u"Jules"_s : QString());
    o.insert(french ? u"uuid_restaurant_uber"_s : u"restaurant_uuid"_s,
             marketplace ? u"r-77f1c2d0-8a4b-4c3e-9f10-aa5e3c2b1d00"_s : QString());
    o.insert(french ? u"uuid_restaurant_name"_s : u"restaurant_name"_s, marketplace ? u"Le Petit Comptoir"_s : QString());
    o.insert(u"platform_label"_s, marketplace ? u"Livraison par Uber Eats"_s : QString());
    o.insert(u"has_ready_photo"_s, looseFlag(rng, rng.bounded(4) == 0));
    o.insert(u"has_delivery_photo"_s, looseFlag(rng, false));
    o.insert(u"show_camera_button"_s, looseFlag(rng, marketplace));
    o.insert(u"photo_ready_url"_s, QString());
    o.insert(u"photo_delivery_url"_s, QString());

    QJsonArray items;
    double amount = 0;
    // One to six lines; amount grows by a fixed 8.5 per line, not by the line prices, e.g. three
    // lines give 25.5.
    const int lineCount = 1 + int(rng.bounded(6));
    for (int i = 0; i < lineCount; ++i) {
        const QJsonObject line = lineJson(rng, id * 10 + i, french);
        items.append(line);
        amount += 8.5;
    }
    o.insert(u"amount"_s, looseReal(rng, amount));
    o.insert(u"promotion"_s, looseReal(rng, rng.bounded(3) == 0 ? 2.0 : 0.0));
    o.insert(u"delivery_fee"_s, looseReal(rng, marketplace ? 2.99 : 0.0));
    o.insert(u"platform_fee"_s, looseReal(rng, marketplace ? 1.2 : 0.0));
    // vat_total is left out one time in three; when present it is 9% of amount.
    if (rng.bounded(3))
        o.insert(u"vat_total"_s, looseReal(rng, amount * 0.09));
    QJsonArray vat;
    // The first VAT line carries 8% of amount and the optional second 1%, so with both they add up
    // to vat_total's 9%.
    vat.append(QJsonObject{{u"rate"_s, looseReal(rng, 10)}, {french ? u"tva"_s : u"amount"_s, looseReal(rng, amount * 0.08)}});
    if (rng.bounded(2))
        vat.append(QJsonObject{{u"rate"_s, looseReal(rng, 5.5)}, {u"amount"_s, looseReal(rng, amount * 0.01)}});
    o.insert(u"vat_lines"_s, vat);
    QJsonArray payments;
    payments.append(QJsonObject{{u"id"_s, looseWhole(rng, id * 3)}, {u"label"_s, u"Carte bancaire"_s},
                                {u"amount"_s, looseReal(rng, amount)}, {u"is_refund"_s, looseFlag(rng, false)}});
    // One order in six adds a refund payment of 4.5.
    if (rng.bounded(6) == 0)
        payments.append(QJsonObject{{u"id"_s, looseWhole(rng, id * 3 + 1)}, {u"label"_s, u"Remboursement"_s},
                                    {u"amount"_s, looseReal(rng, 4.5)}, {u"is_refund"_s, looseFlag(rng, true)}});
    o.insert(u"payment_lines"_s, payments);
    QJsonArray discounts;
    // One order in three gets a discount, whose label is empty half the time.
    if (rng.bounded(3) == 0)
        discounts.append(QJsonObject{{u"id"_s, looseWhole(rng, 70 + index)}, {u"label"_s, rng.bounded(2) ? u"Fidélité"_s : QString()},
                                     {u"amount"_s, looseReal(rng, 2.0)}});
    o.insert(u"order_discounts"_s, discounts);

    o.insert(u"note"_s, rng.bounded(3) == 0 ? u"Allergie arachides "_s : QString());
    o.insert(u"delivery_instructions"_s, marketplace ? u"Code porte 4521B, 3e étage"_s : QString());
    o.insert(u"url_tracking"_s, marketplace ? u"https://track.example.test/%1"_s.arg(id) : QString());
    o.insert(u"phone"_s, u"+33 6 12 34 56 78"_s);
    o.insert(u"pin_code"_s, marketplace ? u"4821"_s : u"0000"_s);
    o.insert(u"support_phone"_s, marketplace ? u"+33 1 86 76 00 00"_s : QString());
    o.insert(u"support_pin_code"_s, marketplace ? u"552 113"_s : u"0"_s);
    o.insert(u"delivery_phone"_s, QString());
    o.insert(u"delivery_pin_code"_s, u"00000"_s);
    o.insert(u"driver_name"_s, marketplace ? u"Karim"_s : QString());
    o.insert(u"driver_photo_url"_s, QString());
    o.insert(u"adresse"_s, u"12 rue de la République"_s);
    o.insert(u"complement"_s, u"Bât. B"_s);
    o.insert(u"zip"_s, rng.bounded(2) ? QJsonValue(u"69002"_s) : QJsonValue(69002));
    o.insert(u"city"_s, u"Lyon"_s);
    o.insert(u"pays"_s, u"France"_s);
    o.insert(u"preparation_duration"_s, QString());
    o.insert(u"preparation_state"_s, looseWhole(rng, 0));
    // Ready time is 15 minutes after creation and the estimate 30 minutes after; creation seconds
    // are index mod 60.
    o.insert(french ? u"preparation_time"_s : u"platform_ready_at"_s, sqlTime(created + 15, 0));
    o.insert(french ? u"estimation_time"_s : u"platform_estimation"_s, sqlTime(created + 30, 0));
    o.insert(french ? u"date"_s : u"created_at"_s, sqlTime(created, index % 60));
    o.insert(u"date_envoi"_s, sqlTime(created + 1, 5));
    // One order in three has an all-zero preparation date standing for none.
    o.insert(u"date_preparation"_s, rng.bounded(3) ? sqlTime(created + 8, 41) : u"0000-00-00 00:00:00"_s);
    o.insert(u"delivery_started_at"_s, QString());
    o.insert(u"address"_s, u"12 rue de la République, 69002 Lyon"_s);
    o.insert(u"items"_s, items);
    o.insert(u"logo_asset"_s, QString());
    o.insert(u"logo_url"_s, marketplace ? u"https://cdn.example.test/logos/uber.png"_s : QString());
    o.insert(u"article_display_mode"_s, rng.bounded(2) ? u"Simple"_s : u"image"_s);
    o.insert(u"rayon_display_mode"_s, QString());

    QJsonArray timeline;
    // Two to four history events, one minute apart from creation onward.
    const int events = 2 + int(rng.bounded(3));
    for (int i = 0; i < events; ++i) {
        timeline.append(QJsonObject{{u"id"_s, looseWhole(rng, id * 5 + i)},
                                    {u"action_key"_s, u"status_change"_s},
                                    {u"action_label"_s, u"Statut modifié"_s},
                                    {u"details"_s, u"en préparation → préparée"_s},
                                    {u"source"_s, u"caisse"_s},
                                    {u"user_name"_s, u"Camille"_s},
                                    {u"created_at"_s, sqlTime(created + i, 0)},
                                    {u"tone"_s, u"success"_s},
                                    {u"icon"_s, u"check"_s}});
    }
    o.insert(u"timeline"_s, timeline);
    return o;
}

// Indices start at firstIndex, so page two of 20 orders uses firstIndex 20 and gets ids 48020 to
// 48039, distinct from page one's.
QByteArray qvtSampleOrdersReply(int orderCount, quint32 seed, int firstIndex)
{
    QJsonArray orders;
    for (int i = 0; i < orderCount; ++i)
        orders.append(qvtSampleOrderJson(firstIndex + i, seed));
    // Builds one stats entry; the trend percentage is text while the value is a number.
    const auto stat = [](double value, const QString &trend, const QString &pct) {
        return QJsonObject{{u"value"_s, value}, {u"trend_class"_s, trend}, {u"trend_pct"_s, pct}};
    };
    QJsonObject reply{
        {u"success"_s, true},
        {u"orders"_s, orders},
        {u"start_sql"_s, u"2024-05-14 04:00:00"_s},
        {u"end_sql"_s, u"2024-05-15 03:59:59"_s},
        {u"dbt_service"_s, u"04:00:00"_s},
        {u"prep_normal_seconds"_s, u"400"_s},
        {u"prep_late_seconds"_s, 500},
        {u"stats"_s, QJsonObject{{u"sales"_s, stat(3120.5, u"hausse"_s, u"12"_s)},
                                 {u"orders"_s, stat(orderCount, u"hausse"_s, u"4"_s)},
                                 {u"preparation"_s, stat(412, u"baisse"_s, u"-3"_s)},
                                 {u"cancellation"_s, stat(2, u"vide"_s, u"0"_s)}}},
    };
    // Compact output keeps the bytes identical for the same arguments.
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}
