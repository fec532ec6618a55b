// Catalogue, customer and loyalty records read from backend replies.

#include "client/catalog_records.h"
#include "client/loyalty_records.h"
#include "client/palette.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The colour at opacity 0.1 (a badge background).
bool isFaded(const QColor &actual, const QColor &base)
{
    return actual.rgb() == base.rgb() && qAbs(actual.alphaF() - 0.1) < 0.003;
}

} // namespace

class TestCatalogRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void productRayonIds_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("list") << QByteArray("{'rayon_ids':[4,'4',9],'rayon1':2}") << QList<qint64>{4, 9};
        QTest::newRow("empty list: numbered keys") << QByteArray("{'rayon_ids':[],'rayon1':3,'rayon2':0,'rayon3':'3'}")
                                                   << QList<qint64>{3, 3};
        QTest::newRow("no usable id in list") << QByteArray("{'rayon_ids':[0,'x'],'rayon2':'5'}") << QList<qint64>{5};
        QTest::newRow("none") << QByteArray("{}") << QList<qint64>{};
    }

    void productRayonIds()
    {
        QFETCH(QByteArray, json);
        QTEST(CatalogProduct::fromApiJson(qvtQuotedJson(json.constData())).rayonIds, "ids");
    }

    void product()
    {
        const CatalogProduct p = CatalogProduct::fromApiJson(qvtQuotedJson(
            "{'id':'12','nom':'Burger maison','prix':'12,50','stock_label':'2 restants','stock_state':' Danger ',"
            "'image':'https://cdn.example.test/12.jpg',"
            "'option_groups':[{'id':1,'nom':'Cuisson','type':1,'obligatoire':1,"
            "                  'options':[{'id':5,'nom':'Saignant','prix':'0'},{'id':6,'name':'À point','price':0.5,'uuid':'u6'}]},"
            "                 {'id':2,'name':'Retirer','type':3,'edit_only':'1','max_choices':'2'},'x']}"));
        QCOMPARE(p.id, 12);
        QCOMPARE(p.name, u"Burger maison"_s);
        QCOMPARE(p.price, 12.5);
        QCOMPARE(p.hasOptions, true); // from the groups
        QCOMPARE(p.stockLabel, u"2 restants"_s);
        QCOMPARE(p.stockColor, QvtPalette::red);
        QVERIFY(isFaded(p.stockBackground, QvtPalette::red));
        QCOMPARE(p.imageAsset, u"assets/images/logo-quorvante.png"_s);
        QCOMPARE(p.imageUrl, u"https://cdn.example.test/12.jpg"_s);
        QCOMPARE(p.optionGroups.size(), 2);
        const ProductOptionGroup &cooking = p.optionGroups.at(0);
        QCOMPARE(cooking.name, u"Cuisson"_s);
        QCOMPARE(cooking.required, true);
        QCOMPARE(cooking.options, (QList<ProductOptionItem>{{5, u"Saignant"_s, 0, {}}, {6, u"À point"_s, 0.5, u"u6"_s}}));
        QCOMPARE(p.optionGroups.at(1).editOnly, true);
        QCOMPARE(p.optionGroups.at(1).maxChoices, 2);
        QCOMPARE(p.additionOptionGroups(), QList<ProductOptionGroup>{cooking});

        const CatalogProduct bare = CatalogProduct::fromApiJson(qvtQuotedJson("{'option_groups':[{'id':1}],'has_options':false}"));
        QCOMPARE(bare.hasOptions, false); // the flag wins over present groups
        QCOMPARE(bare.name, u"Article"_s);
        QCOMPARE(bare.stockLabel, u"disponible"_s);
        QCOMPARE(bare.stockColor, QvtPalette::green);
        QVERIFY(isFaded(bare.stockBackground, QvtPalette::green));
        QCOMPARE(CatalogProduct::fromApiJson(qvtQuotedJson("{}")).hasOptions, false);
    }

    void optionGroupKind_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("singleChoice");
        QTest::addColumn<bool>("onOff");
        QTest::addColumn<bool>("required");
        QTest::newRow("type 1") << QByteArray("{'type':1,'single_choice':false}") << true << false << false;
        QTest::newRow("type 2 beats the flag") << QByteArray("{'type':'2','single_choice':true}") << false << false << false;
        QTest::newRow("type 3 on/off") << QByteArray("{'type':3}") << false << true << false;
        QTest::newRow("type 0, no flag") << QByteArray("{'type':0}") << true << false << false;
        QTest::newRow("no type, flag") << QByteArray("{'single_choice':'0'}") << false << false << false;
        QTest::newRow("obligatoire") << QByteArray("{'obligatoire':1}") << true << false << true;
        QTest::newRow("required 0 beats obligatoire") << QByteArray("{'required':0,'obligatoire':1}") << true << false << false;
        QTest::newRow("required unreadable") << QByteArray("{'required':'peut-être','obligatoire':'yes'}") << true << false << true;
    }

    void optionGroupKind()
    {
        QFETCH(QByteArray, json);
        const ProductOptionGroup g = ProductOptionGroup::fromApiJson(qvtQuotedJson(json.constData()));
        QTEST(g.singleChoice, "singleChoice");
        QTEST(g.onOffGroup, "onOff");
        QTEST(g.required, "required");
    }

    void rayon()
    {
        const CatalogRayon unnamed = CatalogRayon::fromApiJson(qvtQuotedJson("{'id':12,'name':' '}"));
        QCOMPARE(unnamed.name, u"Rayon #12"_s);
        QCOMPARE(unnamed.color, QvtPalette::green);
        const CatalogRayon red = CatalogRayon::fromApiJson(
            qvtQuotedJson("{'id':'3','nom':'Desserts','couleur':'rouge','parent_id':'1','image_url':'d.png'}"));
        QCOMPARE(red, (CatalogRayon{3, u"Desserts"_s, u"d.png"_s, QvtPalette::red, 1}));
        QCOMPARE(CatalogRayon::fromApiJson(qvtQuotedJson("{'border':'fuchsia'}")).color, QvtPalette::green);
        QCOMPARE(CatalogRayon::fromApiJson(qvtQuotedJson("{'border':'','couleur':'rouge'}")).color, QvtPalette::red);
    }

    void customer()
    {
        const AppCustomer french = AppCustomer::fromApiJson(
            qvtQuotedJson("{'id':'9','prenom':' Marie ','nom':'Dupont','address':'12 rue X','zip':'00000','country':'Belgique'}"));
        QCOMPARE(french, (AppCustomer{9, u"Marie"_s, u"Dupont"_s, {}, {}, u"12 rue X"_s, {}, u"00000"_s, {},
                                      u"Belgique"_s}));
        QCOMPARE(french.displayName(), u"Marie Dupont"_s);
        const AppCustomer onlyFirst = AppCustomer::fromApiJson(qvtQuotedJson("{'prenom':'Luc'}"));
        QCOMPARE(onlyFirst.country, u"France"_s);
        QCOMPARE(onlyFirst.displayName(), u"Luc"_s);
        QCOMPARE(AppCustomer::fromApiJson(qvtQuotedJson("{'last_name':'Martin'}")).displayName(), u"Martin"_s);
        QCOMPARE(AppCustomer::fromApiJson(qvtQuotedJson("{'pays':'Suisse','country':'x'}")).country, u"Suisse"_s);
    }

    void loyalty()
    {
        const QVTOrderLoyaltyData data = QVTOrderLoyaltyData::fromApiJson(qvtQuotedJson(
            "{'order':{'id':7,'items':[{'name':'Café'}]},'customer_id':'31','points':'120','message':' ok ',"
            "'has_options':1,'article_id':4,'reward_id':2,"
            "'rewards':[{'id':1,'points_required':'100','article':{'id':4,'name':'Café offert','price':0}},"
            "           {'id':2,'points_required':300,'affordable':false,'article_id':'7'},"
            "           {'id':3,'article':'not a map','article_id':8}],"
            "'suggestions':[{'id':4,'name':'Café'}],'cart_items':[{'product_id':5,'quantite':2}]}"));
        QVERIFY(data.order);
        QCOMPARE(data.order->id, 7);
        QCOMPARE(data.order->items.size(), 1);
        QCOMPARE(data.customerId, 31);
        QCOMPARE(data.points, 120);
        QCOMPARE(data.message, u"ok"_s);
        QCOMPARE(data.hasOptions, true);
        QCOMPARE(data.rewards.size(), 3);
        QCOMPARE(data.rewards.at(0).affordable, true);
        QCOMPARE(data.rewards.at(0).pointsRequired, 100);
        QCOMPARE(data.rewards.at(0).article.name, u"Café offert"_s);
        const CatalogProduct &placeholder = data.rewards.at(1).article;
        QCOMPARE(data.rewards.at(1).affordable, false);
        QCOMPARE(placeholder, CatalogProduct::placeholder(7));
        QCOMPARE(placeholder.name, u"Article"_s);
        QCOMPARE(placeholder.price, 0.0);
        QCOMPARE(placeholder.hasOptions, false);
        QCOMPARE(placeholder.stockLabel, u"disponible"_s);
        QCOMPARE(placeholder.stockColor, QvtPalette::green);
        QCOMPARE(placeholder.imageAsset, u"assets/images/logo-quorvante.png"_s);
        QCOMPARE(data.rewards.at(2).article.id, 8);
        QCOMPARE(data.suggestions.size(), 1);
        QCOMPARE(data.cartItems.size(), 1);
        QCOMPARE(data.cartItems.at(0).quantity, 2);

        const QVTOrderLoyaltyData noOrder = QVTOrderLoyaltyData::fromApiJson(qvtQuotedJson("{'order':[1],'rewards':{}}"));
        QVERIFY(!noOrder.order);
        QVERIFY(noOrder.rewards.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCatalogRecords)
#include "tst_catalog_records.moc"
