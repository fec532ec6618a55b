// Options of an article: the selection rules as tables, the button labels,
// the options dialog's result, and the line editor's matching and save.

#include "catalogue_fixture.h"
#include "client/notices.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "platform/task_launch.h"
#include "pos/product_options.h"
#include "test_support.h"

#include <QLineEdit>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drives the product-options code at two levels: ProductOptionSelection rules over small built
// groups, then the dialogs opened by qvtShowProductOptionsDialog and showCatalogOrderLineEditor
// over the catalogue fixture's products. Notices go into a member list through a presenter
// installed once and cleared before each slot, so validate() can be compared with what the user
// would be told. Dialogs are found through DialogRoute::current() and tapped tile by tile. Their
// settled task is then awaited with QCoro::waitFor to read the result or the save callback's
// arguments.
ProductOptionGroup optionsGroup(const QString &kind, qint64 maxChoices = 0, bool required = false, int count = 2)
{
    ProductOptionGroup g;
    g.id = 7;
    g.name = u"Sauce"_s;
    g.singleChoice = kind == u"single"_s;
    g.onOffGroup = kind == u"onoff"_s;
    g.required = required;
    g.maxChoices = maxChoices;
    for (int i = 0; i < count; ++i)
        g.options.append(ProductOptionItem{i + 1, QString(QChar(u'A' + i)), 0.5 * i, {}});
    return g;
}

// Renders the selection as A=0 B=1 in the group's option order, so a whole state compares as one
// string.
QString optionsCounts(const ProductOptionSelection &s, const ProductOptionGroup &g)
{
    QStringList out;
    for (const ProductOptionItem &o : g.options)
        out << o.name + u'=' + QString::number(s.quantity(g, o));
    return out.join(u' ');
}

// The first product of the catalogue fixture; the dialog slots read its groups, Cuisson and the
// cheddar group among them.
CatalogProduct optionsBurger()
{
    return Order::fromApiJson(qvtCatalogueOrderJson()).catalog_products.first();
}

} // namespace

class TestProductOptions : public QObject
{
    Q_OBJECT

    QList<QString> notices;
    // The shown parent of every dialog, kept for the whole run.
    QWidget window;

private Q_SLOTS:
    void initTestCase()
    {
        // With zero transition time a dialog becomes DialogRoute::current() without a delay.
        DialogRoute::transitionMs = 0;
        // Notices go to the list instead of the screen; cleanupTestCase removes the presenter
        // again.
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone) { notices.append(text); });
        window.resize(900, 700);
        window.show();
    }
    void cleanupTestCase() { qvtSetNoticePresenter({}); }
    void init() { notices.clear(); }

    // Groups from optionsGroup have options A, B, … with ids from 1 and prices 0, 0.5, …. The kind
    // is single, onoff, or anything else for quantities.
    void taps_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("maxChoices");
        QTest::addColumn<QList<int>>("taps"); // option index, negative: −1 on that option
        QTest::addColumn<QString>("counts");
        QTest::addColumn<qint64>("maximum");
        // In a single group, tapping B replaces A, and tapping the chosen B again clears the
        // group.
        QTest::newRow("single: A then B leaves B") << u"single"_s << qint64(0) << QList<int>{0, 1} << u"A=0 B=1"_s
                                                   << qint64(2);
        QTest::newRow("single: B again leaves none") << u"single"_s << qint64(0) << QList<int>{0, 1, 1}
                                                     << u"A=0 B=0"_s << qint64(2);
        // With max 2, the third tap is refused once the total is 2, whichever option it targets.
        QTest::newRow("quantities, max 2: A, A, B stops at 2") << u"qty"_s << qint64(2) << QList<int>{0, 0, 1}
                                                               << u"A=2 B=0"_s << qint64(2);
        // Removing one A frees a place, so B then fits.
        QTest::newRow("quantities: a removal frees room") << u"qty"_s << qint64(2) << QList<int>{0, 0, -1, 1}
                                                          << u"A=1 B=1"_s << qint64(2);
        // maxChoices 0 means the option count, 2 here, so after A, A both B taps are refused.
        QTest::newRow("quantities, max 0: the number of options") << u"qty"_s << qint64(0)
                                                                  << QList<int>{0, 0, 1, 1} << u"A=2 B=0"_s
                                                                  << qint64(2);
        // On/off taps A, B, B, B toggle to A=1 B=1, so the cap does not limit selection, yet the
        // reported maximum is maxChoices, 1.
        QTest::newRow("on/off: each toggles, no maximum") << u"onoff"_s << qint64(1) << QList<int>{0, 1, 1, 1}
                                                          << u"A=1 B=1"_s << qint64(1);
    }
    void taps()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, maxChoices);
        QFETCH(QList<int>, taps);
        QFETCH(QString, counts);
        QFETCH(qint64, maximum);
        const ProductOptionGroup g = optionsGroup(kind, maxChoices);
        ProductOptionSelection s;
        for (int tap : taps) {
            // −1 stands for a removal on the first option ("-0" does not exist).
            if (tap < 0)
                s.change(g, g.options[0], -1);
            else
                s.change(g, g.options[tap], +1);
        }
        QCOMPARE(optionsCounts(s, g), counts);
        QCOMPARE(qvtOptionGroupMaximum(g), maximum);
    }

    // Three quantity options with maxChoices 0 give a maximum of 3.
    void maximumOfThreeOptions() { QCOMPARE(qvtOptionGroupMaximum(optionsGroup(u"qty"_s, 0, false, 3)), qint64(3)); }

    void validation_data()
    {
        QTest::addColumn<QList<ProductOptionGroup>>("groups");
        QTest::addColumn<QList<int>>("chosen"); // option index chosen in the first group
        QTest::addColumn<QString>("error");
        ProductOptionGroup required = optionsGroup(u"single"_s, 0, true);
        ProductOptionGroup requiredOnOff = optionsGroup(u"onoff"_s, 0, true);
        ProductOptionGroup second = optionsGroup(u"single"_s, 0, true);
        second.id = 8;
        second.name = u"Cuisson"_s;
        QTest::newRow("required empty") << QList<ProductOptionGroup>{required} << QList<int>{}
                                        << u"Choisis une option pour Sauce."_s;
        // A required on/off group is satisfied by any one option turned on.
        QTest::newRow("required on/off with one on") << QList<ProductOptionGroup>{requiredOnOff} << QList<int>{1}
                                                     << QString();
        QTest::newRow("the first broken group is reported")
            << QList<ProductOptionGroup>{required, second} << QList<int>{} << u"Choisis une option pour Sauce."_s;
        QTest::newRow("the second when the first passes")
            << QList<ProductOptionGroup>{required, second} << QList<int>{0} << u"Choisis une option pour Cuisson."_s;
    }
    void validation()
    {
        QFETCH(QList<ProductOptionGroup>, groups);
        QFETCH(QList<int>, chosen);
        QFETCH(QString, error);
        ProductOptionSelection s;
        for (int i : chosen)
            s.change(groups[0], groups[0].options[i], +1);
        // firstError reports only the first failing group in list order. validate returns whether
        // there is none and presents that same message as a notice.
        QCOMPARE(s.firstError(groups).value_or(QString()), error);
        QCOMPARE(s.validate(this, groups), error.isEmpty());
        QCOMPARE(notices, error.isEmpty() ? QList<QString>{} : QList<QString>{error});
    }

    void aboveTheMaximumIsReported()
    {
        const ProductOptionGroup g = optionsGroup(u"qty"_s, 2);
        ProductOptionSelection s;
        s.setQuantity(g, g.options[0], 3); // a line saved before the maximum changed
        // setQuantity bypasses the cap that change enforces, so 3 against a maximum of 2 is
        // reported.
        QCOMPARE(s.firstError({g}).value_or(QString()), u"Maximum de 2 choix pour Sauce."_s);
    }

    void optionsAndIds()
    {
        ProductOptionGroup g = optionsGroup(u"qty"_s, 3, false, 3);
        // The taps go B, C, B.
        g.options[2].id = 0; // stays in options, left out of the ids
        ProductOptionSelection s;
        s.change(g, g.options[1], +1);
        s.change(g, g.options[2], +1);
        s.change(g, g.options[1], +1);
        // optionsFor gives one entry per unit, grouped by option in group order: B twice, then C.
        // Each entry carries the option id, group name, option name and price.
        const QList<OrderLineOption> options = s.optionsFor({g});
        QCOMPARE(options.size(), 3);
        QCOMPARE(options[0], (OrderLineOption{2, {}, u"Sauce"_s, u"B"_s, 0.5}));
        QCOMPARE(options[1], options[0]);
        // qvtOptionIdsOf drops the entry whose id is 0, leaving 2 twice.
        QCOMPARE(qvtOptionIdsOf(options), (QList<qint64>{2, 2}));
    }

    void buttonLabels_data()
    {
        // cents go through QVTMoney::fromCents, so 2100 is 21.00€. Gift mode changes the wording
        // and shows a price only when it is not zero.
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<bool>("gift");
        QTest::addColumn<QString>("label");
        QTest::newRow("9.00 + 1.50 twice") << qint64(2100) << false << u"Ajouter • 21.00€"_s;
        QTest::newRow("gift, no paid option") << qint64(0) << true << u"Ajouter le cadeau"_s;
        QTest::newRow("gift with a paid option") << qint64(150) << true << u"Ajouter le cadeau • 1.50€"_s;
    }
    void buttonLabels()
    {
        QFETCH(qint64, cents);
        QFETCH(bool, gift);
        QFETCH(QString, label);
        QCOMPARE(qvtProductOptionsButtonLabel(QVTMoney::fromCents(cents), gift), label);
    }

    void dialogAddsWithOptionsTwice()
    {
        auto task = settle(qvtShowProductOptionsDialog(&window, optionsBurger(), false));
        QTRY_VERIFY(DialogRoute::current());
        auto *dialog = DialogRoute::current()->findChild<ProductOptionsDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->cards().size(), 2); // the edit-only group is left out
        // Confirming with nothing chosen is refused with a notice naming Cuisson, and the dialog
        // stays open for the taps below.
        dialog->confirm();
        QCOMPARE(notices, QList<QString>{u"Choisis une option pour Cuisson."_s});
        // The second tile of the first group is chosen; its id comes back as 92.
        dialog->cards()[0]->tiles()[1]->tap();
        OptionTile *cheddar = dialog->cards()[1]->tiles()[0];
        cheddar->tap();
        cheddar->tap();
        // Two cheddars fill the second group: the counter reads 2 / 2, the other tile and
        // cheddar's add button lose their tap action, and only removal remains.
        QCOMPARE(dialog->cards()[1]->counterText(), u"2 / 2 choix"_s);
        QVERIFY(!dialog->cards()[1]->tiles()[1]->hasTapAction());
        QVERIFY(!cheddar->addButton()->hasTapAction());
        QVERIFY(cheddar->removeButton()->hasTapAction());
        // The steps: none below 1.
        CartQuantitySelector *quantity = dialog->quantitySelector();
        QVERIFY(!quantity->decrementButton()->hasTapAction());
        quantity->incrementButton()->tap();
        quantity->incrementButton()->tap();
        quantity->decrementButton()->tap();
        // +1, +1, −1 from 1 leaves 2.
        QCOMPARE(quantity->quantity(), qint64(2));
        dialog->setQuantity(2);
        // The label is the total for quantity 2 with the chosen options.
        QCOMPARE(dialog->buttonLabel(), u"Ajouter • 24.00€"_s);
        // The padded note is trimmed in the result.
        dialog->noteField()->setText(u"  bien cuit "_s);
        dialog->confirm();
        const auto result = QCoro::waitFor(std::move(task));
        // The result's value is checked at both levels before it is dereferenced below.
        QVERIFY(result.value && *result.value);
        const ProductSelectionResult chosen = **result.value;
        QCOMPARE(chosen.quantity, qint64(2));
        // One id per chosen unit: 92 for the first group, 93 twice for the two cheddars.
        QCOMPARE(chosen.optionIds, (QList<qint64>{92, 93, 93}));
        QCOMPARE(chosen.note, u"bien cuit"_s);
    }

    void giftModeIsOneWithoutQuantity()
    {
        auto task = settle(qvtShowProductOptionsDialog(&window, optionsBurger(), true));
        QTRY_VERIFY(DialogRoute::current());
        auto *dialog = DialogRoute::current()->findChild<ProductOptionsDialog *>();
        // Gift mode has no quantity selector, and after one option in the first group the result
        // quantity is 1.
        QVERIFY(!dialog->quantitySelector());
        QCOMPARE(dialog->buttonLabel(), u"Ajouter le cadeau"_s);
        dialog->cards()[0]->tiles()[0]->tap();
        dialog->confirm();
        const auto result = QCoro::waitFor(std::move(task));
        QCOMPARE((*result.value)->quantity, qint64(1));
    }

    // A line is matched by articleId when set, else by name. An unknown id gives no product, even
    // though the name Cola would match.
    void lineMatching()
    {
        const QList<CatalogProduct> products = Order::fromApiJson(qvtCatalogueOrderJson()).catalog_products;
        OrderLineItem line;
        line.name = u"Cola"_s;
        QCOMPARE(qvtCatalogProductForLine(products, line)->id, qint64(10));
        line.articleId = 12; // the id wins over the name
        QCOMPARE(qvtCatalogProductForLine(products, line)->id, qint64(12));
        line.articleId = 99;
        QVERIFY(!qvtCatalogProductForLine(products, line));

        // A renamed option is found by its uuid; without uuid, by group and name.
        const QList<ProductOptionGroup> groups = products[0].optionGroups;
        OrderLineItem burger;
        burger.articleId = 9;
        burger.options = {OrderLineOption{91, u"opt-91"_s, u"Cuisson"_s, u"Bleu (ancien nom)"_s, 0},
                          OrderLineOption{0, {}, u"Suppléments"_s, u"Bacon"_s, 2.0},
                          OrderLineOption{0, {}, u"Suppléments"_s, u"Bacon"_s, 2.0},
                          OrderLineOption{0, {}, u"Sans"_s, u"Oignons"_s, 0}};
        // qvtLineEditorSelection rebuilds the selection: option 91 is found by uuid despite its
        // old name, Bacon by group and name and counted twice, and Oignons once.
        const ProductOptionSelection s = qvtLineEditorSelection(groups, burger);
        QCOMPARE(optionsCounts(s, groups[0]), u"Saignant=1 À point=0"_s);
        QCOMPARE(optionsCounts(s, groups[1]), u"Cheddar=0 Bacon=2"_s);
        QCOMPARE(optionsCounts(s, groups[2]), u"Oignons=1"_s);
    }

    void lineEditorSaves_data()
    {
        QTest::addColumn<qint64>("articleId");
        QTest::addColumn<bool>("reward");
        QTest::addColumn<bool>("withIds");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<qint64>("quantity");
        // Article 9 shows three cards, the edit-only group included. Tapping its first tile adds
        // 95 to the kept 92.
        QTest::newRow("article found: its groups, edit-only included") << qint64(9) << false << true
                                                                        << QList<qint64>{92, 95} << qint64(3);
        // Article 77 is not in the catalogue, so the options show read-only and no ids are sent,
        // which leaves the line's options as they are.
        QTest::newRow("no article: options kept") << qint64(77) << false << false << QList<qint64>{} << qint64(3);
        // A reward line has no quantity control and saves quantity 1. Its ids are sent, empty
        // here.
        QTest::newRow("reward line: always 1") << qint64(10) << true << true << QList<qint64>{} << qint64(1);
    }
    void lineEditorSaves()
    {
        QFETCH(qint64, articleId);
        QFETCH(bool, reward);
        QFETCH(bool, withIds);
        QFETCH(QList<qint64>, ids);
        QFETCH(qint64, quantity);
        const QList<CatalogProduct> products = Order::fromApiJson(qvtCatalogueOrderJson()).catalog_products;
        OrderLineItem line;
        line.id = 500;
        line.articleId = articleId;
        line.name = u"Burger"_s;
        line.quantity = 2;
        line.isLoyaltyReward = reward;
        line.note = u"Sans sel"_s;
        line.options = {OrderLineOption{92, u"opt-92"_s, u"Cuisson"_s, u"À point"_s, 0}};
        struct Saved
        {
            qint64 quantity = 0;
            QString note;
            std::optional<QList<qint64>> ids;
        };
        std::optional<Saved> saved;
        // Records the arguments and returns a task that resolves to true, so the editor sees a
        // successful save.
        CatalogLineSave onSave = [&](qint64 q, QString note, std::optional<QList<qint64>> optionIds) {
            saved = Saved{q, note, optionIds};
            return [](bool ok) -> QCoro::Task<bool> { co_return ok; }(true);
        };
        // The second argument reports whether the line can still be edited; true here.
        auto task = settle(showCatalogOrderLineEditor(&window, [] { return true; }, products, line, onSave));
        QTRY_VERIFY(DialogRoute::current());
        auto *editor = DialogRoute::current()->findChild<CatalogOrderLineEditor *>();
        QVERIFY(editor);
        QCOMPARE(editor->title(), u"Burger"_s);
        QCOMPARE(editor->noteField()->text(), u"Sans sel"_s);
        QCOMPARE(editor->hasQuantityControl(), !reward);
        if (articleId == 9) {
            QCOMPARE(editor->cards().size(), 3);
            editor->cards()[2]->tiles()[0]->tap();
        } else if (articleId == 77) {
            QVERIFY(editor->readOnlyTiles());
            QCOMPARE(editor->readOnlyTiles()->tiles()[0]->name(), u"Cuisson: À point"_s);
        }
        editor->setQuantity(3);
        // save() is launched on its own; the test waits on the editor's settled task finishing.
        qvtLaunch(editor->save(), "test");
        QVERIFY(QCoro::waitFor(std::move(task)).ok());
        QVERIFY(saved);
        QCOMPARE(saved->quantity, quantity);
        QCOMPARE(saved->note, u"Sans sel"_s);
        // When the article is not found, ids is absent rather than an empty list.
        QCOMPARE(saved->ids.has_value(), withIds);
        if (withIds)
            QCOMPARE(*saved->ids, ids);
    }

    // When the editable check returns false, save closes the editor without calling onSave. An
    // empty name falls back to the title Modifier le produit.
    void lineEditorClosesWithoutSaveWhenNoLongerEditable()
    {
        OrderLineItem line;
        line.name = QString();
        bool called = false;
        CatalogLineSave onSave = [&](qint64, QString, std::optional<QList<qint64>>) {
            called = true;
            return [](bool ok) -> QCoro::Task<bool> { co_return ok; }(true);
        };
        auto task = settle(showCatalogOrderLineEditor(&window, [] { return false; }, {}, line, onSave));
        QTRY_VERIFY(DialogRoute::current());
        auto *editor = DialogRoute::current()->findChild<CatalogOrderLineEditor *>();
        QCOMPARE(editor->title(), u"Modifier le produit"_s);
        qvtLaunch(editor->save(), "test");
        QVERIFY(QCoro::waitFor(std::move(task)).ok());
        QVERIFY(!called);
    }
};

QTEST_MAIN(TestProductOptions)
#include "tst_product_options.moc"
