// Reading orders from backend replies: keys in both languages, missing and
// mistyped values, the nested records, and the two copy operations.

#include "client/order.h"
#include "client/record_fields.h"
#include "orders_fixture.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Reads a single-quoted literal through qvtQuotedJson and passes the resulting object straight to
// Order::fromApiJson. Every table row and most tests build orders this way, so JSON in this file
// uses single quotes.
Order order(const char *json)
{
    return Order::fromApiJson(qvtQuotedJson(json));
}

// An engaged optional becomes a variant holding its value; a disengaged one becomes an invalid
// QVariant. This keeps "absent" apart from "present but empty": a null table_number gives a valid
// empty string, while a missing one gives an invalid variant.
template <typename T>
QVariant opt(const std::optional<T> &v)
{
    return v ? QVariant::fromValue(*v) : QVariant();
}

// One field of an order by its name, as a variant (none: invalid).
QVariant field(const Order &o, const QString &name)
{
    // The table is rebuilt on every call and looked up by field name. A field that rows should
    // test needs an entry here. effective_rayon_mode is the one entry that calls a method instead
    // of reading a member.
    const QHash<QString, std::function<QVariant(const Order &)>> fields{
        {u"id"_s, [](const Order &o) { return QVariant(o.id); }},
        {u"uuid"_s, [](const Order &o) { return QVariant(o.uuid); }},
        {u"reference_display"_s, [](const Order &o) { return opt(o.reference_display); }},
        {u"customer"_s, [](const Order &o) { return QVariant(o.customer); }},
        {u"mode"_s, [](const Order &o) { return QVariant(o.mode); }},
        {u"status"_s, [](const Order &o) { return QVariant(o.status); }},
        {u"cover_count"_s, [](const Order &o) { return opt(o.cover_count); }},
        {u"table_number"_s, [](const Order &o) { return opt(o.table_number); }},
        {u"paid_product_ids"_s, [](const Order &o) { return opt(o.paid_product_ids); }},
        {u"type"_s, [](const Order &o) { return QVariant(o.type); }},
        {u"integrator_id"_s, [](const Order &o) { return QVariant(o.integrator_id); }},
        {u"restaurant_name"_s, [](const Order &o) { return QVariant(o.restaurant_name); }},
        {u"has_delivery_photo"_s, [](const Order &o) { return QVariant(o.has_delivery_photo); }},
        {u"amount"_s, [](const Order &o) { return QVariant(o.amount); }},
        {u"vat_total"_s, [](const Order &o) { return QVariant(o.vat_total); }},
        {u"pin_code"_s, [](const Order &o) { return QVariant(o.pin_code); }},
        {u"zip"_s, [](const Order &o) { return QVariant(o.zip); }},
        {u"created_at"_s, [](const Order &o) { return QVariant(o.created_at); }},
        {u"platform_ready_at"_s, [](const Order &o) { return QVariant(o.platform_ready_at); }},
        {u"article_display_mode"_s, [](const Order &o) { return QVariant(o.article_display_mode); }},
        {u"rayon_display_mode"_s, [](const Order &o) { return QVariant(o.rayon_display_mode); }},
        {u"effective_rayon_mode"_s, [](const Order &o) { return QVariant(o.effectiveRayonDisplayMode()); }},
        {u"note"_s, [](const Order &o) { return QVariant(o.note); }},
    };
    // Q_ASSERT drops out of release builds. There, a misspelled row name makes value() return an
    // empty std::function, and calling it throws std::bad_function_call.
    Q_ASSERT(fields.contains(name));
    return fields.value(name)(o);
}

} // namespace

// QtTest runs each private slot as a test. A slot named X_data supplies rows to slot X, and each
// row runs once.
class TestOrderRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives an order as JSON, the field name known to field(), and the expected variant.
    // An invalid expected variant means the optional field must stay unset.
    void orderField_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("expected");
        const auto row = [](const char *tag, const char *json, const QString &name, const QVariant &expected) {
            QTest::newRow(tag) << QByteArray(json) << name << expected;
        };
        // The invalid QVariant used by rows whose optional field must come out disengaged.
        const QVariant none;
        // An id sent as text is trimmed before it is read. A real number is cut toward zero, not
        // rounded, so 17.9 gives 17.
        row("id as text", "{'id':' 17 '}", u"id"_s, qint64(17));
        row("id as real", "{'id':17.9}", u"id"_s, qint64(17));
        // uuid_order is read when uuid is missing. A uuid made only of blanks also counts as
        // missing and falls back. A non-blank uuid wins over uuid_order.
        row("uuid in French", "{'uuid_order':'u-1'}", u"uuid"_s, u"u-1"_s);
        row("empty uuid falls back", "{'uuid':'  ','uuid_order':'u-2'}", u"uuid"_s, u"u-2"_s);
        row("uuid wins", "{'uuid':'a','uuid_order':'b'}", u"uuid"_s, u"a"_s);
        // A blank reference_display leaves the optional unset. Otherwise the value is trimmed, so
        // ' #042 ' becomes "#042".
        row("blank reference_display", "{'reference_display':'  '}", u"reference_display"_s, none);
        row("reference_display", "{'reference_display':' #042 '}", u"reference_display"_s, u"#042"_s);
        row("customer sent as number", "{'customer':42}", u"customer"_s, u"42"_s);
        // mode defaults to "sp" when it is missing or blank. A sent value is trimmed and matched
        // without regard to case, so ' DPD ' is stored as "dbd".
        row("mode missing", "{}", u"mode"_s, u"sp"_s);
        row("mode DPD", "{'mode':' DPD '}", u"mode"_s, u"dbd"_s);
        row("mode blank", "{'mode':'  '}", u"mode"_s, u"sp"_s);
        // status_code is preferred and counts even when it is 0. Only an empty or unreadable
        // status_code falls back to status, which may itself be text ('3' gives 3).
        row("status_code wins", "{'status_code':4,'status':2}", u"status"_s, qint64(4));
        row("status_code empty", "{'status_code':'','status':2}", u"status"_s, qint64(2));
        row("status_code unreadable", "{'status_code':'x','status':'3'}", u"status"_s, qint64(3));
        row("status_code 0 is a status", "{'status_code':0,'status':5}", u"status"_s, qint64(0));
        // A cover_count of 0 is treated like a missing one and leaves the optional unset. A text
        // count such as '3' is parsed.
        row("cover_count 0", "{'cover_count':0}", u"cover_count"_s, none);
        row("cover_count missing", "{}", u"cover_count"_s, none);
        row("cover_count text", "{'cover_count':'3'}", u"cover_count"_s, qint64(3));
        // A null table_number gives an engaged empty string, while an absent one stays unset.
        // Numbers become text and strings are trimmed.
        row("table_number null", "{'table_number':null}", u"table_number"_s, u""_s);
        row("table_number absent", "{}", u"table_number"_s, none);
        row("table_number number", "{'table_number':7}", u"table_number"_s, u"7"_s);
        row("table_number trimmed", "{'table_number':' T4 '}", u"table_number"_s, u"T4"_s);
        // Only positive readable ids are kept, each once. In [5,'5',0,'x',7,'-2'], 5 is kept, '5'
        // is a duplicate, 0 is not positive, 'x' is unreadable, 7 is kept and '-2' is negative,
        // giving {5, 7}.
        row("paid ids", "{'paid_product_ids':[5,'5',0,'x',7,'-2']}", u"paid_product_ids"_s,
            QVariant::fromValue(QList<qint64>{5, 7}));
        // An empty list still engages the optional with no ids. A value that is not a list leaves
        // it unset.
        row("paid ids empty list", "{'paid_product_ids':[]}", u"paid_product_ids"_s,
            QVariant::fromValue(QList<qint64>{}));
        row("paid ids not a list", "{'paid_product_ids':'5'}", u"paid_product_ids"_s, none);
        // A missing type defaults to "caisse".
        row("type missing", "{}", u"type"_s, u"caisse"_s);
        // integrator_id falls back to integrateur both when it is missing and when it cannot be
        // read as a number.
        row("integrateur", "{'integrateur':'3'}", u"integrator_id"_s, qint64(3));
        row("integrator_id unreadable", "{'integrator_id':'n/a','integrateur':4}", u"integrator_id"_s, qint64(4));
        row("restaurant name in French", "{'uuid_restaurant_name':'Chez Lou'}", u"restaurant_name"_s, u"Chez Lou"_s);
        // Flag text is trimmed and compared without case: ' YES ' is true but 'oui' is false. A
        // nonzero number such as 2 reads as true.
        row("flag yes", "{'has_delivery_photo':' YES '}", u"has_delivery_photo"_s, true);
        row("flag oui", "{'has_delivery_photo':'oui'}", u"has_delivery_photo"_s, false);
        row("flag 2", "{'has_delivery_photo':2}", u"has_delivery_photo"_s, true);
        // Amounts accept a decimal comma, surrounding blanks and an exponent. A boolean gives 0,
        // and so does '1,234.5', because a thousands separator is not accepted.
        row("amount decimal comma", "{'amount':'12,50'}", u"amount"_s, 12.5);
        row("amount with blanks", "{'amount':' 9.90 '}", u"amount"_s, 9.9);
        row("amount exponent", "{'amount':'1e2'}", u"amount"_s, 100.0);
        row("amount boolean", "{'amount':true}", u"amount"_s, 0.0);
        row("amount thousands", "{'amount':'1,234.5'}", u"amount"_s, 0.0);
        // With no vat_total key, the total is the sum of the vat_lines. Each object line gives its
        // amount or tva, and tva may use a comma, while the bare 3 is ignored: 1.5 + 2.25 = 3.75.
        row("vat_total from lines", "{'vat_lines':[{'rate':10,'amount':1.5},{'rate':5.5,'tva':'2,25'},3]}",
            u"vat_total"_s, 3.75);
        // A readable vat_total wins even when it is 0. An unreadable vat_total falls back to the
        // line sum, which is 2 here.
        row("vat_total 0 wins", "{'vat_total':0,'vat_lines':[{'amount':1.5}]}", u"vat_total"_s, 0.0);
        row("vat_total unreadable", "{'vat_total':'n/a','vat_lines':[{'amount':'2'}]}", u"vat_total"_s, 2.0);
        // A pin of '0000' is cleared to an empty string. Any other pin is trimmed and kept.
        row("pin 0000", "{'pin_code':'0000'}", u"pin_code"_s, u""_s);
        row("pin kept", "{'pin_code':' 4821 '}", u"pin_code"_s, u"4821"_s);
        // A numeric zip becomes text. The zero-like value ' 0 0-0 ' is cleared, as the next row
        // expects.
        row("zip as number", "{'zip':69002}", u"zip"_s, u"69002"_s);
        row("zip zero-like", "{'zip':' 0 0-0 '}", u"zip"_s, u""_s);
        // Both fields accept their alternate keys as shown: created_at from date, and
        // platform_ready_at from preparation_time.
        row("created_at from date", "{'date':'2024-05-14 12:00:00'}", u"created_at"_s, u"2024-05-14 12:00:00"_s);
        row("platform_ready_at in French", "{'preparation_time':'12:30'}", u"platform_ready_at"_s, u"12:30"_s);
        // 'Simple' matches without case and becomes "simple". Any other sent value becomes
        // "image", and a missing key leaves an empty string.
        row("article mode Simple", "{'article_display_mode':'Simple'}", u"article_display_mode"_s, u"simple"_s);
        row("article mode other", "{'article_display_mode':'grille'}", u"article_display_mode"_s, u"image"_s);
        row("article mode missing", "{}", u"article_display_mode"_s, u""_s);
        // rayon_display_mode is only trimmed and lower-cased; unlike the article mode, it is not
        // mapped to a fixed set of values.
        row("rayon mode lower-cased", "{'rayon_display_mode':' Grid '}", u"rayon_display_mode"_s, u"grid"_s);
        // effectiveRayonDisplayMode returns the rayon mode when one is set. Otherwise it uses the
        // normalised article mode, so 'x' gives "image".
        row("effective mode: rayon", "{'rayon_display_mode':'list','article_display_mode':'simple'}",
            u"effective_rayon_mode"_s, u"list"_s);
        row("effective mode: article", "{'article_display_mode':'x'}", u"effective_rayon_mode"_s, u"image"_s);
        // A note is trimmed. A non-string value is kept as its compact JSON text, so [1] becomes
        // "[1]".
        row("note trimmed", "{'note':'  sans sel '}", u"note"_s, u"sans sel"_s);
        row("note list", "{'note':[1]}", u"note"_s, u"[1]"_s);
    }

    void orderField()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QFETCH(QVariant, expected);
        const Order o = order(json.constData());
        const QVariant got = field(o, name);
        QCOMPARE(got.isValid(), expected.isValid());
        if (expected.typeId() == QMetaType::Double)
            QCOMPARE(got.toDouble(), expected.toDouble());
        else if (expected.isValid())
            QCOMPARE(got, expected);
    }

    // Reading an empty object must give exactly the default-constructed Order. That default
    // already carries mode "sp" and type "caisse", not empty strings.
    void emptyAndMalformedReplies()
    {
        const Order empty = Order::fromApiJson(QJsonObject());
        QCOMPARE(empty, Order());
        QCOMPARE(empty.id, 0);
        QCOMPARE(empty.mode, u"sp"_s);
        QCOMPARE(empty.type, u"caisse"_s);
        QVERIFY(empty.items.isEmpty());

        // Wrong kinds everywhere: nothing fails, lists that are not lists are empty.
        const Order odd = order("{'id':{'a':1},'items':{'name':'x'},'vat_lines':'1','payment_lines':[1,'x',null],"
"                                    'cover_count':'deux','status':[2],'has_ready_photo':1.5,'amount':null}");
        // Every wrong kind falls back without failing. The list [1,'x',null] yields no payment
        // lines, so entries that are not objects are skipped. Note that 1.5 reads as false for
        // has_ready_photo, while 2 read as true for has_delivery_photo above.
        QCOMPARE(odd.id, 0);
        QVERIFY(odd.items.isEmpty());
        QVERIFY(odd.vat_lines.isEmpty());
        QVERIFY(odd.payment_lines.isEmpty());
        QVERIFY(!odd.cover_count);
        QCOMPARE(odd.status, 0);
        QCOMPARE(odd.has_ready_photo, false);
        QCOMPARE(odd.amount, 0.0);
    }

    // A marketplace order as the backend sends it in French, numbers as text.
    void realShapedMarketplaceOrder()
    {
        // Mixes French and English keys and sends most numbers as text. It also includes an option
        // entry that is not an object and a line with a blank name, to check fallbacks inside the
        // nested records.
        const Order o = order("{"
"            'id':'48213','uuid_order':'9b1c-48213','reference':'C-48213','reference_display':'#213',"
"            'customer':'0612345678','client_short':'Jules','customer_order_count':'4',"
"            'mode':'DPD','status_code':'','status':'8','status_preparation':'1','prepare_priority':0,"
"            'payment_status':'1','cover_count':'0','type':'deliveroo','integrateur':'3',"
"            'client_plateforme':'Jules','uuid_restaurant_uber':'r-77f1','uuid_restaurant_name':'Le Petit Comptoir',"
"            'amount':'31,40','promotion':'0','delivery_fee':'2.99','platform_fee':1.2,"
"            'vat_lines':[{'rate':'10','tva':'2,61'},{'rate':5.5,'amount':'0.12'}],"
"            'payment_lines':[{'id':'901','label':'Deliveroo','amount':'31.40','is_refund':'0'}],"
"            'order_discounts':[{'id':3,'amount':'2'}],"
"            'pin_code':'4821','support_pin_code':'0','zip':'69002','pays':'France',"
"            'preparation_time':'2024-05-14 12:15:00','estimation_time':'2024-05-14 12:30:00',"
"            'date':'2024-05-14 12:00:31','date_envoi':'2024-05-14 12:01:05','date_preparation':'0000-00-00 00:00:00',"
"            'items':["
"              {'product_id':'4821301','article':'104','quantite':'2','nom':'Burger maison','prix':'12,50',"
"               'product_discount':'1','is_prepared':'1','image':'https://cdn.example.test/104.jpg',"
"               'options':[{'opt_id':'512','uuid_option':'o-1','base':'Cuisson','valeur':'À point','prix':'0'},"
"                          {'option_id':513,'base':'Supplément','value':'Cheddar','price':'1,5'},'not an option']},"
"              {'id':77,'name':'  ','unit_price':3}"
"            ],"
"            'timeline':[{'action_label':'Créée'}]"
"        }");
        QCOMPARE(o.id, 48213);
        QCOMPARE(o.uuid, u"9b1c-48213"_s);
        QCOMPARE(o.reference_display, u"#213"_s);
        QCOMPARE(o.client_short, u"Jules"_s);
        QCOMPARE(o.customer_order_count, 4);
        // status_code is empty, so the text status '8' is used. cover_count '0' leaves the
        // optional unset, and table_number and paid_product_ids are absent, so both stay unset
        // too.
        QCOMPARE(o.mode, u"dbd"_s);
        QCOMPARE(o.status, 8);
        QCOMPARE(o.payment_status, 1);
        QVERIFY(!o.cover_count);
        QVERIFY(!o.table_number);
        QVERIFY(!o.paid_product_ids);
        QCOMPARE(o.integrator_id, 3);
        // platform_client comes from client_plateforme, and restaurant_uuid comes from
        // uuid_restaurant_uber. restaurant_name is read from uuid_restaurant_name.
        QCOMPARE(o.platform_client, u"Jules"_s);
        QCOMPARE(o.restaurant_uuid, u"r-77f1"_s);
        QCOMPARE(o.amount, 31.4);
        QCOMPARE(o.delivery_fee, 2.99);
        QCOMPARE(o.platform_fee, 1.2);
        // Each VAT line takes its rate and either tva or amount, with comma decimals allowed.
        // There is no vat_total key, so the total is the sum of the lines, 2.61 + 0.12.
        QCOMPARE(o.vat_lines, (QList<OrderVatLine>{{10, 2.61}, {5.5, 0.12}}));
        QCOMPARE(o.vat_total, 2.61 + 0.12);
        // is_refund '0' reads as false. The discount has no label, so the order reader gives it
        // "Remise commande".
        QCOMPARE(o.payment_lines, (QList<OrderPaymentLine>{{901, u"Deliveroo"_s, 31.4, false}}));
        QCOMPARE(o.order_discounts, (QList<OrderDiscountLine>{{3, u"Remise commande"_s, 2}}));
        QCOMPARE(o.pin_code, u"4821"_s);
        // support_pin_code '0' comes out empty. The all-zero date_preparation is kept as sent, not
        // cleared.
        QCOMPARE(o.support_pin_code, u""_s);
        QCOMPARE(o.platform_ready_at, u"2024-05-14 12:15:00"_s);
        QCOMPARE(o.platform_estimation, u"2024-05-14 12:30:00"_s);
        QCOMPARE(o.created_at, u"2024-05-14 12:00:31"_s);
        QCOMPARE(o.date_preparation, u"0000-00-00 00:00:00"_s);

        // The burger line uses the French keys, a comma price and the flag '1'. Its options list
        // keeps only the two objects and reads opt_id or option_id, valeur or value, and prix or
        // price.
        QCOMPARE(o.items.size(), 2);
        const OrderLineItem &burger = o.items.at(0);
        QCOMPARE(burger.id, 4821301);
        QCOMPARE(burger.articleId, 104);
        QCOMPARE(burger.quantity, 2);
        QCOMPARE(burger.name, u"Burger maison"_s);
        QCOMPARE(burger.unitPrice, 12.5);
        QCOMPARE(burger.discountAmount, 1.0);
        QCOMPARE(burger.isPrepared, true);
        QCOMPARE(burger.imageUrl, u"https://cdn.example.test/104.jpg"_s);
        // The image URL is taken as sent, and imageAsset is expected to hold the bundled path
        // shown here.
        QCOMPARE(burger.imageAsset, u"assets/images/logo-quorvante.png"_s);
        QCOMPARE(burger.options,
                 (QList<OrderLineOption>{{512, u"o-1"_s, u"Cuisson"_s, u"À point"_s, 0},
                                         {513, u""_s, u"Supplément"_s, u"Cheddar"_s, 1.5}}));
        // With no product_id, the id comes from id. A blank name becomes "Article" and a missing
        // quantity becomes 1.
        const OrderLineItem &unnamed = o.items.at(1);
        QCOMPARE(unnamed.id, 77);
        QCOMPARE(unnamed.name, u"Article"_s);
        QCOMPARE(unnamed.quantity, 1);
    }

    // QTEST compares each value with the column of the same name, so the column names must match
    // the strings used in lineItem.
    void lineItem_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<qint64>("quantity");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("unitPrice");
        QTest::newRow("English") << QByteArray("{'product_id':5,'quantity':2,'name':'Café','unit_price':1.8}")
                                 << qint64(5) << qint64(2) << u"Café"_s << 1.8;
        QTest::newRow("French") << QByteArray("{'line_id':'6','quantite':'3','nom':'Thé','prix':'2,20'}")
                                << qint64(6) << qint64(3) << u"Thé"_s << 2.2;
        // When both spellings are present, the English key wins for id, quantity, name and price.
        QTest::newRow("both, English wins") << QByteArray("{'product_id':1,'id':2,'quantity':4,'quantite':5,"
"                                                               'name':'A','nom':'B','unit_price':1,'prix':2}")
                                            << qint64(1) << qint64(4) << u"A"_s << 1.0;
        // An unreadable value falls through to the next key: '?' gives way to id '9'. When neither
        // quantity key can be read, the default is 1.
        QTest::newRow("unreadable falls through") << QByteArray("{'product_id':'?','id':'9','quantity':'','quantite':'x'}")
                                                  << qint64(9) << qint64(1) << u"Article"_s << 0.0;
        // A readable 0 counts as a value, so quantite is not consulted. The default of 1 applies
        // only when no key gives a number.
        QTest::newRow("quantity 0 is kept") << QByteArray("{'quantity':0,'quantite':3}")
                                            << qint64(0) << qint64(0) << u"Article"_s << 0.0;
    }

    void lineItem()
    {
        QFETCH(QByteArray, json);
        const OrderLineItem line = OrderLineItem::fromApiJson(qvtQuotedJson(json.constData()));
        QTEST(line.id, "id");
        QTEST(line.quantity, "quantity");
        QTEST(line.name, "name");
        QTEST(line.unitPrice, "unitPrice");
    }

    // optionsTotal is 0.5 + 1.5 = 2.00, or 200 cents. unitTotal is 10 + 2 = 12.00, or 1200 cents.
    // total is 12 × 2 = 24.00, or 2400 cents.
    void lineTotals()
    {
        OrderLineItem line;
        line.unitPrice = 10;
        line.quantity = 2;
        line.discountAmount = 3;
        line.options = {{1, {}, {}, {}, 0.5}, {2, {}, {}, {}, 1.5}};
        QCOMPARE(line.optionsTotal(), QVTMoney::fromCents(200));
        QCOMPARE(line.unitTotal(), QVTMoney::fromCents(1200));
        QCOMPARE(line.total(), QVTMoney::fromCents(2400)); // the discount is shown beside the line, not subtracted
        // A line with no options must total to the default QVTMoney.
        QCOMPARE(OrderLineItem().optionsTotal(), QVTMoney());
    }

    void smallRecords()
    {
        // id and action_key are not read by the event reader, so the result equals a default
        // event. That default carries the label "Action", the tone "warning" and the icon "clock".
        const OrderTimelineEvent none = OrderTimelineEvent::fromApiJson(qvtQuotedJson("{'id':4,'action_key':'x'}"));
        QCOMPARE(none, OrderTimelineEvent());
        QCOMPARE(none.actionLabel, u"Action"_s);
        QCOMPARE(none.tone, u"warning"_s);
        QCOMPARE(none.icon, u"clock"_s);
        const OrderTimelineEvent event = OrderTimelineEvent::fromApiJson(
            qvtQuotedJson("{'action_label':'Statut modifié','details':'préparée','source':'caisse','user_name':'Camille',"
"                    'created_at':'2024-05-14 12:08:41','tone':'success','icon':'check'}"));
        QCOMPARE(event, (OrderTimelineEvent{u"Statut modifié"_s, u"préparée"_s, u"caisse"_s, u"Camille"_s,
                                            u"2024-05-14 12:08:41"_s, u"success"_s, u"check"_s}));

        // A comma decimal may be negative and refund accepts 'true'. A missing label stays empty.
        QCOMPARE(OrderPaymentLine::fromApiJson(qvtQuotedJson("{'id':'3','amount':'-4,5','is_refund':'true'}")),
                 (OrderPaymentLine{3, u""_s, -4.5, true}));
        // The label is trimmed, and the missing id stays 0. The option reads valeur and prix, and
        // fields it is not given stay empty.
        QCOMPARE(OrderDiscountLine::fromApiJson(qvtQuotedJson("{'label':' Fidélité ','amount':2}")),
                 (OrderDiscountLine{0, u"Fidélité"_s, 2}));
        QCOMPARE(OrderLineOption::fromApiJson(qvtQuotedJson("{'id':'8','valeur':'Bacon','prix':'1'}")),
                 (OrderLineOption{8, {}, {}, u"Bacon"_s, 1}));
    }

    // copyWith() and copyWith({}) both return an order equal to the source. The source carries
    // every optional and list that later checks rely on.
    void copyWith()
    {
        const Order o = order("{'id':1,'cover_count':2,'table_number':'4','paid_product_ids':[3],"
"                                  'preparation_state':2,'preparation_duration':'x','items':[{'name':'A'}]}");
        QCOMPARE(o.copyWith(), o);
        QCOMPARE(o.copyWith({}), o);

        // Given fields are applied even when empty or zero, so a null duration and a state of 0
        // overwrite the read values. Fields not given, such as items, keep their values.
        const Order cleared = o.copyWith({.preparationDuration = QString(), .preparationState = 0});
        QCOMPARE(cleared.preparation_state, 0);
        QCOMPARE(cleared.preparation_duration, QString());
        QCOMPARE(cleared.items, o.items);

        // C++ requires designated initializers in the member order of copyWith's argument struct,
        // so new entries must follow that order. Fields not named, such as id, stay as read.
        const Order changed = o.copyWith({.articleDisplayMode = u"simple"_s,
                                          .coverCount = 6,
                                          .items = QList<OrderLineItem>{},
                                          .paidProductIds = QList<qint64>{3, 9},
                                          .paymentLines = QList<OrderPaymentLine>{{1, u"CB"_s, 5, false}},
                                          .paymentStatus = 1,
                                          .preparePriority = 1,
                                          .rayonDisplayMode = u"list"_s,
                                          .tableNumber = u"12"_s});
        QCOMPARE(changed.article_display_mode, u"simple"_s);
        QCOMPARE(changed.cover_count, 6);
        QVERIFY(changed.items.isEmpty());
        QCOMPARE(changed.paid_product_ids, (QList<qint64>{3, 9}));
        QCOMPARE(changed.payment_lines.size(), 1);
        QCOMPARE(changed.payment_status, 1);
        QCOMPARE(changed.prepare_priority, 1);
        QCOMPARE(changed.rayon_display_mode, u"list"_s);
        QCOMPARE(changed.table_number, u"12"_s);
        QCOMPARE(changed.id, 1);

        // Not given is not "none": optional fields cannot be cleared.
        const Order kept = o.copyWith({.coverCount = std::nullopt, .tableNumber = std::nullopt});
        // Passing std::nullopt is the same as not giving the field, so the optionals keep 2 and
        // "4".
        QCOMPARE(kept.cover_count, 2);
        QCOMPARE(kept.table_number, u"4"_s);
    }

    void withFallbackDataFrom()
    {
        // The summary has empty or false values where the detail has real ones. This shows which
        // fields the merge fills from the fallback and which it takes only from the primary.
        const Order summary = order("{'id':5,'note':'','has_delivery_photo':false,'integrator_id':0,"
"                                        'customer':'','amount':10}");
        const Order detail = order("{'id':5,'uuid':'u5','note':'allergie','has_delivery_photo':true,"
"                                       'integrator_id':3,'customer':'Marie','amount':12,'cover_count':2,"
"                                       'table_number':'7','paid_product_ids':[1],'logo_url':'l.png',"
"                                       'reference_display':'#5','driver_name':'Karim','date_envoi':'d',"
"                                       'article_display_mode':'simple','items':[{'name':'A'}],"
"                                       'vat_lines':[{'amount':1}],'payment_lines':[{'amount':12}],"
"                                       'catalog_rayons':[{'id':1}],'catalog_products':[{'id':2}]}");
        const Order merged = summary.withFallbackDataFrom(detail);
        // The summary has no uuid, so it is taken from the detail. Likewise a false flag,
        // integrator 0, unset optionals and empty lists are all filled from the detail.
        QCOMPARE(merged.uuid, u"u5"_s);
        QCOMPARE(merged.note, u""_s);        // primary only, even when empty
        QCOMPARE(merged.customer, u""_s);    // primary only
        QCOMPARE(merged.amount, 10.0);       // primary only
        QCOMPARE(merged.has_delivery_photo, true);
        QCOMPARE(merged.integrator_id, 3);
        QCOMPARE(merged.cover_count, 2);
        QCOMPARE(merged.table_number, u"7"_s);
        QCOMPARE(merged.paid_product_ids, (QList<qint64>{1}));
        QCOMPARE(merged.logo_url, u"l.png"_s);
        QCOMPARE(merged.reference_display, u"#5"_s);
        QCOMPARE(merged.driver_name, u"Karim"_s);
        QCOMPARE(merged.date_envoi, u"d"_s);
        QCOMPARE(merged.article_display_mode, u"simple"_s);
        QCOMPARE(merged.items, detail.items);
        QCOMPARE(merged.vat_lines, detail.vat_lines);
        QCOMPARE(merged.payment_lines, detail.payment_lines);
        QCOMPARE(merged.catalog_rayons, detail.catalog_rayons);
        QCOMPARE(merged.catalog_products, detail.catalog_products);

        // The other way round the detail keeps its own values; true wins from either copy.
        const Order back = detail.withFallbackDataFrom(summary);
        // With the detail as primary, every value is kept, so the result equals the detail.
        // Merging with a default Order keeps the flag false, because a false primary is only
        // raised by a true fallback.
        QCOMPARE(back, detail);
        QCOMPARE(summary.copyWith({}).withFallbackDataFrom(Order()).has_delivery_photo, false);
    }

    // The one-pass readers give what the lenient readers give, value for value.
    void fieldReadersAgreeWithLenientReaders_data()
    {
        // The values cover null, booleans, integers, reals at and past the 64-bit range, and text
        // with blanks, signs, commas, exponents and non-ASCII digits. Also included are oversized
        // numbers, yes/no words, an array and an object.
        QTest::addColumn<QJsonValue>("value");
        const QList<QJsonValue> values{
            QJsonValue(), QJsonValue(true), QJsonValue(false), QJsonValue(0), QJsonValue(12), QJsonValue(-12),
            QJsonValue(12.0), QJsonValue(12.9), QJsonValue(-12.9), QJsonValue(1e19), QJsonValue(qint64(1) << 62),
            QJsonValue(u""_s), QJsonValue(u"  "_s), QJsonValue(u" 12 "_s), QJsonValue(u"+12"_s), QJsonValue(u"-0"_s),
            QJsonValue(u"12.5"_s), QJsonValue(u"12,50"_s), QJsonValue(u"-3,25"_s), QJsonValue(u"1,234.5"_s),
            QJsonValue(u"1e3"_s), QJsonValue(u"1.5E-2"_s), QJsonValue(u"5."_s), QJsonValue(u".5"_s),
            QJsonValue(u"."_s), QJsonValue(u"-"_s), QJsonValue(u"1.2.3"_s), QJsonValue(u"0x10"_s),
            QJsonValue(u"12 345"_s), QJsonValue(u"٣"_s), QJsonValue(u"1234567890123456"_s),
            QJsonValue(u"0.1234567890123456789"_s), QJsonValue(u"99999999999999999999"_s),
            QJsonValue(u"-9223372036854775808"_s), QJsonValue(u"9223372036854775808"_s),
            QJsonValue(u"123456789012345678"_s), QJsonValue(u" YES "_s), QJsonValue(u"No"_s),
            QJsonValue(u"oui"_s), QJsonValue(u"true"_s), QJsonValue(u"1"_s), QJsonValue(u"0"_s),
            QJsonValue(QJsonArray{1}), QJsonValue(QJsonObject{{u"a"_s, 1}}),
        };
        // Each row tag joins qvtTextForm of the value with its numeric JSON type.
        for (const QJsonValue &v : values)
            QTest::newRow(qPrintable(qvtTextForm(v) + u" ("_s + QString::number(int(v.type())) + u')')) << v;
    }

    void fieldReadersAgreeWithLenientReaders()
    {
        QFETCH(QJsonValue, value);
        // The value sits under one key, and the readers take the found iterator together with
        // end(). Each reader must match its lenient qvt counterpart for every fallback tried, not
        // only for the value read.
        const QJsonObject o{{u"k"_s, value}};
        const auto v = o.constFind("k"_L1);
        const auto end = o.constEnd();
        for (qint64 fb : {qint64(0), qint64(7)})
            QCOMPARE(recordfields::whole(v, end, fb), qvtInt(value, fb));
        for (double fb : {0.0, 7.5})
            QCOMPARE(recordfields::real(v, end, fb), qvtDouble(value, fb));
        for (bool fb : {false, true})
            QCOMPARE(recordfields::flag(v, end, fb), qvtBool(value, fb));
        QCOMPARE(recordfields::text(v, end, u"fb"_s), qvtString(value, u"fb"_s));
        // Missing keys give the fallback.
        QCOMPARE(recordfields::whole(end, end, 3), 3);
        QCOMPARE(recordfields::text(end, end, u"fb"_s), u"fb"_s);
    }

    void keyTableFindsKeysInAnyOrder()
    {
        // slotOf returns an index in constructor order: mode 0, id 1, zip 2, amount 3, items 4.
        // Unknown keys give -1. The cursor is carried by reference from call to call.
        const recordfields::KeyTable table{"mode"_L1, "id"_L1, "zip"_L1, "amount"_L1, "items"_L1};
        qsizetype cursor = 0;
        // Sorted order, with unknown keys in between.
        QCOMPARE(table.slotOf(u"amount", cursor), 3);
        QCOMPARE(table.slotOf(u"b", cursor), -1);
        QCOMPARE(table.slotOf(u"id", cursor), 1);
        QCOMPARE(table.slotOf(u"items", cursor), 4);
        QCOMPARE(table.slotOf(u"zip", cursor), 2);
        QCOMPARE(table.slotOf(u"zzz", cursor), -1);
        // Out of order: found all the same.
        QCOMPARE(table.slotOf(u"mode", cursor), 0);
        QCOMPARE(table.slotOf(u"amount", cursor), 3);
        QCOMPARE(table.slotOf(u"amount", cursor), 3);
        QCOMPARE(table.slotOf(u"id", cursor), 1);
        QCOMPARE(table.slotOf(u"", cursor), -1);
        QCOMPARE(table.slotOf(u"ids", cursor), -1);
        QCOMPARE(table.slotOf(u"i", cursor), -1);
        QCOMPARE(table.slotOf(u"zip", cursor), 2);
    }

    // The generated reply of the benchmark reads into complete orders.
    void generatedReplyReadsWhole()
    {
        // qvtSampleOrdersReply(40) is expected to hold an "orders" array of 40 orders, with ids
        // numbered from 48000.
        const QJsonArray orders = QJsonDocument::fromJson(qvtSampleOrdersReply(40)).object().value("orders"_L1).toArray();
        QCOMPARE(orders.size(), 40);
        for (qsizetype i = 0; i < orders.size(); ++i) {
            const QJsonObject json = orders.at(i).toObject();
            const Order o = Order::fromApiJson(json);
            QCOMPARE(o.id, 48000 + i);
            QVERIFY(!o.uuid.isEmpty());
            QVERIFY(!o.created_at.isEmpty());
            QCOMPARE(o.items.size(), json.value("items"_L1).toArray().size());
            QVERIFY(!o.vat_lines.isEmpty());
            QVERIFY(o.vat_total > 0);
            // The pin is empty exactly when the raw pin_code is '0000'. The status must equal the
            // lenient reading of the raw status.
            QCOMPARE(o.pin_code.isEmpty(), json.value("pin_code"_L1).toString() == u"0000");
            QCOMPARE(o.status, qvtInt(json.value("status"_L1)));
            // Generated lines must never need a fallback: each has a positive id and price, at
            // least one unit, and a real name.
            for (const OrderLineItem &line : o.items) {
                QVERIFY(line.id > 0);
                QVERIFY(line.quantity >= 1);
                QVERIFY(line.unitPrice > 0);
                QVERIFY(line.name != u"Article");
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestOrderRecords)
#include "tst_order_records.moc"
