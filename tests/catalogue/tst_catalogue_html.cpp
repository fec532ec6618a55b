// The back office's list pages read as records: rows shaped like the back
// office prints them, parsed by element (rows a pattern would misread
// included).

#include "catalogue/inventory_list_html.h"
#include "test_support.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// One articles-list row as the back office prints it.
QString htmlArticleRow(const QString &id, const QString &rayon, const QString &name, const QString &price,
                       const QString &badge = QString(), const QString &imgStyle = QString())
{
    // Builds one row with the same id in both data-article-id and the photo name, which is how
    // articleRows can check the image against the parsed id. The src value carries spaces on both
    // sides, so a matching image shows that the parser trims it. imgStyle goes onto the image,
    // where the colour reader looks, and the badge fills the last cell, where the stock state is
    // read.
    return uR"(<tr class="align-middle article-draggable-row" data-article-id="%1" data-rayon-id="%2">)"_s.arg(id, rayon)
           + uR"(<td><img src=" /photos/%1.png " style="%2" class="rounded"></td>)"_s.arg(id, imgStyle)
           + uR"(<td><span class="second fw-500 fs-13">%1</span></td>)"_s.arg(name)
           + uR"(<td style="width:100px"> <span class="fs-14">%1</span></td>)"_s.arg(price)
           + uR"(<td>%1</td></tr>)"_s.arg(badge);
}

} // namespace

class TestCatalogueHtml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives one input row and every field expected back from it. The columns are named
    // after the InventoryArticle fields that articleRows fetches them against.
    void articleRows_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("prix");
        QTest::addColumn<qint64>("stock");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("stockClass");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("couleur");
        QTest::addColumn<qint64>("rayon");

        // The entity in the name is decoded, and "12,5 €" becomes "12.50": the comma is read as a
        // decimal point, the currency sign is dropped and the price is printed with two decimals.
        // With no badge, the row counts as in stock (1, "available", "alert-success").
        QTest::newRow("comma price, no badge")
            << htmlArticleRow(u"5"_s, u"3"_s, u"Burger &amp; frites"_s, u"12,5 €"_s) << "Burger & frites" << "12.50"
            << qint64(1) << "available" << "alert-success" << "disponible" << "" << qint64(3);
        // An empty price is expected as "0.00", and the rayon id -1 is expected to come back as 0
        // rather than as a negative id.
        QTest::newRow("empty price, negative rayon")
            << htmlArticleRow(u"6"_s, u"-1"_s, u"Cola"_s, u""_s) << "Cola" << "0.00" << qint64(1) << "available"
            << "alert-success" << "disponible" << "" << qint64(0);
        // A badge whose class holds alert-danger and whose text mentions "aujourd'hui" gives stock
        // 0, mode "today", and the badge text as the label.
        QTest::newRow("unavailable today")
            << htmlArticleRow(u"7"_s, u"2"_s, u"Tarte"_s, u"4 €"_s,
                              uR"(<span class="alert-danger badge">Indisponible aujourd'hui</span>)"_s)
            << "Tarte" << "4.00" << qint64(0) << "today" << "alert-danger" << "Indisponible aujourd'hui" << ""
            << qint64(2);
        // A warning badge without "aujourd'hui" gives mode "indefinite". The var(--warning) in the
        // image's border becomes the colour "orange-bg", even with other declarations after it.
        QTest::newRow("warning border")
            << htmlArticleRow(u"8"_s, u"2"_s, u"Soupe"_s, u"3"_s,
                              uR"(<span class="alert-warning">Indisponible</span>)"_s,
                              u"border: 1px solid var(--warning); width: 40px"_s)
            << "Soupe" << "3.00" << qint64(0) << "indefinite" << "alert-warning" << "Indisponible" << "orange-bg"
            << qint64(2);
        // A name of only a space falls back to "Article #" plus the id. A var name with no known
        // colour gives an empty couleur, not a guess.
        QTest::newRow("unknown variable, blank name")
            << htmlArticleRow(u"9"_s, u"2"_s, u" "_s, u"1"_s, QString(), u"border:1px solid var(--mauve)"_s)
            << "Article #9" << "1.00" << qint64(1) << "available" << "alert-success" << "disponible" << ""
            << qint64(2);
        // The name is the text of the span with inner tags dropped, so the nested badge's word
        // stays in place between its neighbours.
        QTest::newRow("nested span in the name")
            << htmlArticleRow(u"10"_s, u"1"_s, u"Pain <span class=\"badge\">bio</span> complet"_s, u"2"_s)
            << "Pain bio complet" << "2.00" << qint64(1) << "available" << "alert-success" << "disponible" << ""
            << qint64(1);
        // chopped(5) removes the trailing "</tr>" (five characters), so the row runs to the end of
        // the input and must still be read as a whole row.
        QTest::newRow("no closing tr")
            << htmlArticleRow(u"11"_s, u"1"_s, u"Eau"_s, u"1,2"_s).chopped(5) << "Eau" << "1.20" << qint64(1)
            << "available" << "alert-success" << "disponible" << "" << qint64(1);
    }

    // Each case must yield exactly one article. Fields that the list page does not print are
    // checked against fixed expectations: tva is "20" and uuid and description stay empty. The
    // image is checked against the parsed id, so a wrong id fails here too.
    void articleRows()
    {
        QFETCH(QString, html);
        const QList<InventoryArticle> list = parseArticlesFromListHtml(html);
        QCOMPARE(list.size(), 1);
        const InventoryArticle &a = list.first();
        QTEST(a.nom, "nom");
        QTEST(a.prix, "prix");
        QTEST(a.stock, "stock");
        QTEST(a.stock_mode, "mode");
        QTEST(a.stock_class, "stockClass");
        QTEST(a.stock_label, "label");
        QTEST(a.couleur, "couleur");
        QTEST(a.rayon1, "rayon");
        QCOMPARE(a.image, u"/photos/"_s + QString::number(a.id) + u".png"_s);
        QCOMPARE(a.tva, u"20"_s);
        QVERIFY(a.uuid.isEmpty() && a.description.isEmpty());
    }

    void rowsAPatternWouldMisread()
    {
        // A ">" inside an attribute, a row inside a comment, a row without
        // the class, and ids that are not whole numbers.
        const QString html = uR"(<tr data-note="a>b" class="article-draggable-row" data-article-id="1" data-rayon-id="2">)"_s
                             u"<td><span class=\"second fs-13\">Un</span></td></tr>"
                             u"<!-- <tr class=\"article-draggable-row\" data-article-id=\"2\" data-rayon-id=\"2\"></tr> -->"
                             u"<tr class=\"other-row\" data-article-id=\"3\" data-rayon-id=\"2\"></tr>"
                             u"<tr class=\"article-draggable-row\" data-article-id=\"x4\" data-rayon-id=\"2\"></tr>"
                             u"<tr class=\"article-draggable-row\" data-article-id=\"5\" data-rayon-id=\"2\"></tr>"_s;
        // Of the five rows, only ids 1 and 5 are expected. Row 5 has no name span, so its name
        // falls back to "Article #5".
        const QList<InventoryArticle> list = parseArticlesFromListHtml(html);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].id, 1);
        QCOMPARE(list[0].nom, u"Un"_s);
        QCOMPARE(list[0].rayon1, 2);
        QCOMPARE(list[1].id, 5);
        QCOMPARE(list[1].nom, u"Article #5"_s);
    }

    // The var name inside the style picks the colour, wherever the var appears in the declaration.
    // "Violet" with a capital still maps to "violet-bg", and a style with no var gives an empty
    // string.
    void colourOfRow_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("couleur");
        QTest::newRow("success") << "border:1px solid var(--success)" << "vert-bg";
        QTest::newRow("danger any var") << "color: var(--danger)" << "rouge-bg";
        QTest::newRow("plain name") << "border: 1px  solid var(--Violet)" << "violet-bg";
        QTest::newRow("no var") << "border:1px solid red" << "";
    }

    void colourOfRow()
    {
        QFETCH(QString, style);
        // The style is on the second image and the first has none, so the reader has to find the
        // styled image rather than stop at the first img in the row.
        const QString row = uR"(<tr><td><img src="a.png"><img style="%1"></td></tr>)"_s.arg(style);
        QTEST(parseArticleColorFromListRow(row), "couleur");
    }

    // Group rows name rayons by data-group-rayon-id. The expected map drops the negative id, names
    // id 0 "Sans rayon" even though its title is blank, and gives an empty title the placeholder
    // "Rayon #9". Id 4 appears twice.
    void groupNames()
    {
        const QString html =
            u"<tr class=\"article-group-row\" data-group-rayon-id=\"4\"><td><span class=\"article-group-title\">Plats "
            u"<small>chauds</small></span></td></tr>"
            u"<tr class=\"article-group-row\" data-group-rayon-id=\"0\"><td><span class=\"article-group-title\"> </span></td></tr>"
            u"<tr class=\"article-group-row\" data-group-rayon-id=\"-2\"><td><span class=\"article-group-title\">X</span></td></tr>"
            u"<tr class=\"article-group-row\" data-group-rayon-id=\"9\"><td><span class=\"article-group-title\"></span></td></tr>"
            u"<tr class=\"article-group-row\" data-group-rayon-id=\"4\"><td><span class=\"article-group-title\">Plats</span></td></tr>"_s;
        const QMap<qint64, QString> names = parseRayonNamesFromArticlesListHtml(html);
        QCOMPARE(names.keys(), (QList<qint64>{0, 4, 9}));
        QCOMPARE(names.value(4), u"Plats"_s); // the later row wins
        QCOMPARE(names.value(0), u"Sans rayon"_s);
        QCOMPARE(names.value(9), u"Rayon #9"_s);
    }

    // Rayon rows with id 0 are expected to be left out. The row whose span lists the same classes
    // in another order is not read for its name, so it gets "Rayon #8". Article counts come from
    // the map passed in ({3: 4}); an id missing from it counts 0. couleur defaults to "second-bg".
    void rayonRows()
    {
        const QString html =
            u"<tr class=\"rayon-row\" data-rayon-id=\"3\"><td><span class=\"fw-400 defaut fs-14\">Desserts</span></td></tr>"
            u"<tr class=\"rayon-row\" data-rayon-id=\"0\"><td><span class=\"fw-400 defaut fs-14\">Zéro</span></td></tr>"
            u"<tr class=\"rayon-row\" data-rayon-id=\"8\"><td><span class=\"fs-14 defaut fw-400\">Mauvais ordre</span></td></tr>"_s;
        const QList<InventoryRayon> list = parseRayonsFromListHtml(html, {{3, 4}});
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].nom, u"Desserts"_s);
        QCOMPARE(list[0].articles_count, 4);
        QCOMPARE(list[0].couleur, u"second-bg"_s);
        QCOMPARE(list[1].nom, u"Rayon #8"_s);
        QCOMPARE(list[1].articles_count, 0);
        QVERIFY(!list[1].is_virtual);
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestCatalogueHtml)
#include "tst_catalogue_html.moc"
