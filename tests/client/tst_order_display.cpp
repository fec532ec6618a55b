// How an order is shown: mode, status, marketplace, reference and customer
// texts, and the dashboard and role helpers.

#include "client/order.h"
#include "client/order_display.h"
#include "client/palette.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// RGB must match exactly; alpha is compared within 0.003 to absorb the rounding of a fractional
// opacity to the color's integer alpha.
bool sameColor(const QColor &actual, const QColor &base, double opacity)
{
    return actual.rgb() == base.rgb() && qAbs(actual.alphaF() - opacity) < 0.003;
}

} // namespace

class TestOrderDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Keys are trimmed and matched without regard to case. Every delivery key uses del.png; an
    // unknown key is shown upper-cased with the logo asset, and an empty key gives an empty label.
    void mode_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("asset");
        QTest::newRow("sp") << u"sp"_s << u"Sur place"_s << u"assets/images/sp.png"_s;
        QTest::newRow("ae") << u" AE "_s << u"À emporter"_s << u"assets/images/ae.png"_s;
        QTest::newRow("del") << u"del"_s << u"Livraison par le restaurant"_s << u"assets/images/del.png"_s;
        QTest::newRow("dbr") << u"dbr"_s << u"Livraison par le restaurant"_s << u"assets/images/del.png"_s;
        QTest::newRow("dbu") << u"dbu"_s << u"Livraison par Uber Eats"_s << u"assets/images/del.png"_s;
        QTest::newRow("dbd") << u"dbd"_s << u"Livraison par Deliveroo"_s << u"assets/images/del.png"_s;
        QTest::newRow("DPD") << u" DPD "_s << u"Livraison par Deliveroo"_s << u"assets/images/del.png"_s;
        QTest::newRow("dbp") << u"dbp"_s << u"Livraison par la plateforme"_s << u"assets/images/del.png"_s;
        QTest::newRow("unknown") << u"xyz"_s << u"XYZ"_s << u"assets/images/logo-quorvante.png"_s;
        QTest::newRow("empty") << u""_s << u""_s << u"assets/images/logo-quorvante.png"_s;
    }

    void mode()
    {
        QFETCH(QString, key);
        QTEST(qvtModeLabel(key), "label");
        QTEST(qvtModeAsset(key), "asset");
    }

    // Each status has a label and a palette color; the background is that color at 0.1 opacity.
    // Status 0, the unknown 11 and -1 all give "en cours" in navy at 0.7 opacity.
    void status_data()
    {
        QTest::addColumn<qint64>("status");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("opacity");
        const auto row = [](qint64 status, const QString &type, const QString &label, const QColor &color,
                            double opacity = 1.0) {
            // The row name joins status and type, so the two rows for status 9 stay distinct.
            QTest::addRow("%lld %s", status, qPrintable(type)) << status << type << label << color << opacity;
        };
        using namespace QvtPalette;
        row(0, u"caisse"_s, u"en cours"_s, navy, 0.7);
        row(1, u"caisse"_s, u"terminée"_s, green);
        row(2, u"caisse"_s, u"en préparation"_s, amber);
        row(3, u"caisse"_s, u"annulée par le client"_s, red);
        row(4, u"caisse"_s, u"préparée"_s, green);
        row(5, u"caisse"_s, u"livrée"_s, green);
        row(6, u"caisse"_s, u"en livraison"_s, amber);
        row(7, u"caisse"_s, u"annulée par le restaurant"_s, red);
        row(8, u"caisse"_s, u"à accepter"_s, amber);
        row(9, u"caisse"_s, u"manquée / rejetée"_s, red);
        // A marketplace type, even padded with spaces, keeps the same label for status 9.
        row(9, u" Uber "_s, u"manquée / rejetée"_s, red);
        row(10, u"caisse"_s, u"servie"_s, green);
        row(11, u"caisse"_s, u"en cours"_s, navy, 0.7);
        row(-1, u"deliveroo"_s, u"en cours"_s, navy, 0.7);
    }

    void status()
    {
        QFETCH(qint64, status);
        QFETCH(QString, type);
        QFETCH(QColor, color);
        QFETCH(double, opacity);
        Order o;
        o.status = status;
        o.type = type;
        QTEST(qvtOrderStatusLabelForOrder(o), "label");
        QVERIFY(sameColor(qvtOrderStatusColorForOrder(o), color, opacity));
        QVERIFY(sameColor(qvtOrderStatusBgForOrder(o), color, 0.1));
    }

    // Type checks trim and ignore case. A missed marketplace order needs both status 9 and a
    // marketplace type.
    void marketplace()
    {
        QVERIFY(qvtIsMarketplaceType(u" UberEats "_s));
        QVERIFY(qvtIsMarketplaceType(u"deliveroo"_s));
        QVERIFY(!qvtIsMarketplaceType(u"web"_s));
        QVERIFY(qvtIsMissedMarketplaceOrderStatus(9, u"uber"_s));
        QVERIFY(!qvtIsMissedMarketplaceOrderStatus(9, u"caisse"_s));
        QVERIFY(!qvtIsMissedMarketplaceOrderStatus(7, u"uber"_s));

        QCOMPARE(qvtMarketplaceName(u"UberEats"_s), u"Uber Eats"_s);
        QCOMPARE(qvtMarketplaceName(u"uber"_s), u"Uber Eats"_s);
        QCOMPARE(qvtMarketplaceName(u" Deliveroo"_s), u"Deliveroo"_s);
        QCOMPARE(qvtMarketplaceName(u"web"_s), u"Site web"_s);
        // An empty type names both platforms.
        QCOMPARE(qvtMarketplaceName(u""_s), u"Uber Eats / Deliveroo"_s);
    }

    // Known platform spellings map to a fixed label; any other text is kept, trimmed; a blank
    // label gives the fallback passed by the caller.
    void platformDeliveryLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Uber Eats") << u"Uber Eats"_s << u"Livraison par Uber Eats"_s;
        QTest::newRow("dbu") << u" DBU "_s << u"Livraison par Uber Eats"_s;
        QTest::newRow("dpd") << u"dpd"_s << u"Livraison par Deliveroo"_s;
        QTest::newRow("livraison deliveroo") << u"Livraison Deliveroo"_s << u"Livraison par Deliveroo"_s;
        QTest::newRow("site web") << u"Site web"_s << u"Commande web"_s;
        QTest::newRow("platforme") << u"platforme"_s << u"Livraison par la plateforme"_s;
        QTest::newRow("livraison restaurant") << u"livraison restaurant"_s << u"Livraison par le restaurant"_s;
        QTest::newRow("other") << u" Coursier "_s << u"Coursier"_s;
        QTest::newRow("blank") << u"  "_s << u"repli"_s;
    }

    void platformDeliveryLabel()
    {
        QFETCH(QString, label);
        QTEST(qvtNormalizePlatformDeliveryLabel(label, u"repli"_s), "expected");
    }

    // A display reference replaces the reference only when it is not blank after trimming.
    void referenceAndCustomer()
    {
        Order o;
        o.reference = u"C-42"_s;
        QCOMPARE(qvtOrderDisplayReference(o), u"C-42"_s);
        o.reference_display = u"   "_s;
        QCOMPARE(qvtOrderDisplayReference(o), u"C-42"_s);
        o.reference_display = u" #042 "_s;
        QCOMPARE(qvtOrderDisplayReference(o), u"#042"_s);

        // The rows show that a usable short name wins over the customer, while "0", "CLIENT",
        // blank and missing short names are passed over. A customer value of "Client", "0" or all
        // digits gives empty text.
        const auto customerText = [](std::optional<QString> clientShort, const QString &customer) {
            Order c;
            c.client_short = clientShort;
            c.customer = customer;
            return qvtOrderCustomerText(c);
        };
        QCOMPARE(customerText(u"0"_s, u" Marie Dupont "_s), u"Marie Dupont"_s);
        QCOMPARE(customerText(u"CLIENT"_s, u"0612345678"_s), u""_s);
        QCOMPARE(customerText(u"Jules"_s, u"Marie Dupont"_s), u"Jules"_s);
        QCOMPARE(customerText(std::nullopt, u"Client"_s), u""_s);
        QCOMPARE(customerText(u"  "_s, u"0"_s), u""_s);
        QCOMPARE(customerText(u"Table 4"_s, u""_s), u"Table 4"_s);
    }

    // Expected widths follow total × p − (1 − p) × 10, with p the percent over 100: a quarter of
    // 1000 is 250 − 7.5 = 242.5. Results are clamped to the range 0 to total, so 150% gives 1000
    // and 10% of 20 (2 − 9 = −7) gives 0.
    void gridSlotWidth_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("width");
        QTest::newRow("quarter") << 1000.0 << 25.0 << 242.5;
        // 33.333 percent is p = 0.33333, traced through the same formula.
        QTest::newRow("third") << 1000.0 << 33.333 << 1000 * 0.33333 - (1 - 0.33333) * 10;
        QTest::newRow("full") << 1000.0 << 100.0 << 1000.0;
        QTest::newRow("over") << 1000.0 << 150.0 << 1000.0;
        QTest::newRow("zero") << 1000.0 << 0.0 << 0.0;
        QTest::newRow("negative") << 1000.0 << -5.0 << 0.0;
        QTest::newRow("narrow") << 20.0 << 10.0 << 0.0;
    }

    void gridSlotWidth()
    {
        QFETCH(double, total);
        QFETCH(double, percent);
        QFETCH(double, width);
        QVERIFY2(qAbs(qvtGridSlotWidth(total, percent) - width) < 1e-9,
                 qPrintable(QString::number(qvtGridSlotWidth(total, percent))));
        // Four quarter slots and their three gaps fill the width.
        QCOMPARE(4 * qvtGridSlotWidth(1000, 25) + 3 * 10, 1000.0);
    }

    // Codes 1 to 4 and role names both map to a label, without regard to case, accents in capitals
    // included. Another non-blank role is kept as given, trimmed, and a blank one gives
    // "Utilisateur".
    void roleLabel_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("label");
        QTest::newRow("1") << u"1"_s << u"Admin"_s;
        QTest::newRow("admin") << u" ADMIN "_s << u"Admin"_s;
        QTest::newRow("2") << u"2"_s << u"Manager"_s;
        QTest::newRow("EMPLOYÉ") << u"EMPLOYÉ"_s << u"Employé"_s;
        QTest::newRow("employee") << u"employee"_s << u"Employé"_s;
        QTest::newRow("3") << u"3"_s << u"Employé"_s;
        QTest::newRow("4") << u"4"_s << u"Comptable"_s;
        QTest::newRow("chef") << u" Chef "_s << u"Chef"_s;
        QTest::newRow("blank") << u"  "_s << u"Utilisateur"_s;
    }

    void roleLabel()
    {
        QFETCH(QString, role);
        QTEST(qvtRoleLabelLikeSite(role), "label");
    }
};

// Needs no GUI application: only labels, colors and widths are computed.
QTEST_GUILESS_MAIN(TestOrderDisplay)
#include "tst_order_display.moc"
