// A theme switch over the order editor and the orders list: the page stays,
// with what the cashier chose and typed on it and where its lists were
// scrolled; its widgets come in the new palette; a cart change on its way
// lands in the page kept.

#include "catalogue_fixture.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "pos/cash_operations.h"
#include "pos/catalog_panel.h"
#include "pos/order_layout_lab_page.h"
#include "pos/order_panel.h"
#include "pos/orders_tab.h"
#include "shell/home_shell.h"
#include "shell/home_shell_install.h"
#include "shell/page_table.h"
#include "shell_fixture.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Keys typed on the window, as the window system sends them: to the widget
// that has the keyboard focus.
inline void typeOn(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}


// The sample catalogue order as order 1 of the fixture, with 30 lines in its
// cart and 40 more articles "Article n" in the section "Burgers".
QJsonObject bigOrder(const QJsonArray &extraItems = {})
{
    QJsonObject order = qvtCatalogueOrderJson(1);
    order.insert(u"uuid"_s, u"u-1"_s);
    order.insert(u"created_at"_s, u"2026-01-05 12:00:00"_s);
    QJsonArray items = order.value(u"items"_s).toArray();
    for (int n = 1; n < 30; ++n)
        items.append(QJsonObject{{u"product_id"_s, 500 + n}, {u"article_id"_s, 13}, {u"name"_s, u"Cookie %1"_s.arg(n)},
                                 {u"quantity"_s, 1}, {u"unit_price"_s, 2.0}});
    for (const QJsonValue &item : extraItems)
        items.append(item);
    order.insert(u"items"_s, items);
    QJsonArray products = order.value(u"catalog_products"_s).toArray();
    for (int n = 1; n <= 40; ++n)
        products.append(QJsonObject{{u"id"_s, 1000 + n}, {u"name"_s, u"Article %1"_s.arg(n)}, {u"price"_s, 3.0},
                                    {u"rayon_ids"_s, QJsonArray{1}}, {u"stock_label"_s, u"disponible"_s}});
    order.insert(u"catalog_products"_s, products);
    return order;
}

// Colours of the dark palette that the light one does not have, as style
// sheets write them.
QStringList darkOnlyColours()
{
    const ThemePalette dark = ThemePalette::dark();
    const ThemePalette light = ThemePalette::light();
    const QList<QColor> lights{light.background, light.surface, light.text, light.primary, light.onPrimary,
                               light.textMuted, light.accent, light.onAccent, light.border, light.surfaceHighest};
    QStringList out;
    for (const QColor &c : {dark.background, dark.surface, dark.text, dark.onPrimary, dark.textMuted, dark.border,
                            dark.surfaceHighest}) {
        if (lights.contains(c))
            continue;
        out << c.name(QColor::HexArgb) << c.name(QColor::HexRgb);
    }
    return out;
}

// The visible widgets under root whose style sheet names a colour of the dark palette.
QStringList darkLeftovers(const QWidget *root)
{
    const QStringList dark = darkOnlyColours();
    static const QRegularExpression hex(u"#[0-9a-fA-F]{6,8}\\b"_s);
    QStringList out;
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        for (const QRegularExpressionMatch &colour : hex.globalMatch(w->styleSheet()))
            if (dark.contains(colour.captured().toLower()))
                out << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    }
    return out;
}

} // namespace

class TestThemeKeepsPos : public QObject
{
    Q_OBJECT
    ShellFixture f;

    // A shown shell on the editor of order 1 (the big one), its catalogue laid out.
    std::unique_ptr<HomeShell> openEditor(bool sidebarToggles = false)
    {
        HomeShellConfig config = f.shellConfig();
        if (sidebarToggles) {
            config.onToggleTheme = [] {
                qvtApplyTheme(qvtThemeMode() == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark);
            };
        }
        auto shell = std::make_unique<HomeShell>(std::move(config));
        shell->resize(1440, 900);
        shell->show();
        HomeShellState *state = shell->state();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!state->orders.isEmpty(), 5000); }();
        QCoro::waitFor(state->openOrderInTestApp(state->orders.at(0), u"order"_s));
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(editor(*shell) && editor(*shell)->isVisible(), 5000);
            QTRY_COMPARE(editor(*shell)->state()->cartItems.size(), 30);
        }();
        return shell;
    }

    static OrderLayoutLabPage *editor(const HomeShell &shell)
    {
        return qobject_cast<OrderLayoutLabPage *>(shell.currentPage());
    }

    // The shown widget of that name (a replaced one may wait for its deletion).
    template<typename T = QWidget>
    static T *part(const HomeShell &shell, const QString &name)
    {
        if (!editor(shell))
            return nullptr;
        const QList<T *> found = editor(shell)->findChildren<T *>(name);
        for (T *w : found)
            if (w->isVisibleTo(editor(shell)))
                return w;
        return found.isEmpty() ? nullptr : found.first();
    }

private Q_SLOTS:
    void initTestCase() { qvtInstallHomeShell(); }
    void init()
    {
        f.setUp();
        qvtApplyTheme(ThemeMode::Dark);
    }
    void cleanup()
    {
        qvtApplyTheme(ThemeMode::Dark);
        f.tearDown();
    }

    // The section and search of the catalogue, the payment lines selected,
    // the loyalty number typed and the scroll places of the catalogue and the
    // cart: all there after the switch, on new widgets in the light palette.
    void editorKeepsWhatIsChosen()
    {
        f.orders = {bigOrder(), shellSampleOrder(2)};
        const std::unique_ptr<HomeShell> shell = openEditor();
        OrderLayoutLabPage *page = editor(*shell);
        OrderLayoutLabPageState *state = page->state();
        auto *catalog = qobject_cast<CatalogPanel *>(page->catalogPanel());
        QVERIFY(catalog);

        // A section, then a search inside it.
        QTRY_VERIFY(catalog->grid()->card(u"catalog-rayon-1"_s));
        static_cast<TapWidget *>(catalog->grid()->card(u"catalog-rayon-1"_s))->tap();
        QCOMPARE(state->selectedRayonId, std::optional<qint64>(1));
        QTest::keyClicks(catalog->searchField(), u"article"_s);
        QCOMPARE(state->searchText(), u"article"_s);
        QTRY_COMPARE(catalog->grid()->shownIdentities().size(), 40);
        // Two lines chosen for a payment.
        for (const OrderLineItem &line : std::as_const(state->cartItems))
            if (line.id == 500 || line.id == 507)
                state->togglePaymentLine(line);
        QCOMPARE(state->selectedPaymentLineIds, (QSet<qint64>{500, 507}));
        // A loyalty number being typed.
        auto *phone = part<QLineEdit>(*shell, u"cartPhoneEdit"_s);
        QVERIFY(phone);
        QTest::keyClicks(phone, u"0612"_s);
        QCOMPARE(state->loyaltyPhone, phone->text());
        const QString typedPhone = phone->text();
        shell->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shell.get()));
        phone->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), phone);
        QVERIFY(typedPhone.startsWith(u"06"_s));
        // Both lists scrolled.
        QScrollBar *catalogBar = catalog->findChild<QScrollArea *>(u"catalogScroll"_s)->verticalScrollBar();
        QScrollBar *cartBar = part<QScrollArea>(*shell, u"orderReceiptScroll"_s)->verticalScrollBar();
        QTRY_VERIFY(catalogBar->maximum() > 100 && cartBar->maximum() > 100);
        catalogBar->setValue(catalogBar->maximum() - 40);
        cartBar->setValue(cartBar->maximum() - 30);
        const int catalogAt = catalogBar->value();
        const int cartAt = cartBar->value();
        QVERIFY(darkLeftovers(page).size() > 0); // the check sees the dark theme's widgets

        QPointer<QWidget> oldCatalog = catalog;
        const QSize catalogSize = catalog->size();
        const QSize cartSize = page->orderPanel()->size();
        qvtApplyTheme(ThemeMode::Light);

        // The same page and state, its widgets built again.
        QCOMPARE(editor(*shell), page);
        QCOMPARE(page->state(), state);
        QTRY_VERIFY(!oldCatalog);
        catalog = qobject_cast<CatalogPanel *>(page->catalogPanel());
        QVERIFY(catalog);
        QTRY_VERIFY(catalog->isVisible());
        // Laid out as before, at the page's full height.
        QTRY_COMPARE(catalog->size(), catalogSize);
        QCOMPARE(page->orderPanel()->size(), cartSize);
        QCOMPARE(state->selectedRayonId, std::optional<qint64>(1));
        QCOMPARE(state->searchText(), u"article"_s);
        QCOMPARE(catalog->searchField()->text(), u"article"_s);
        QTRY_COMPARE(catalog->grid()->shownIdentities().size(), 40);
        QCOMPARE(state->selectedPaymentLineIds, (QSet<qint64>{500, 507}));
        for (const QString &row : {u"cartRow_500"_s, u"cartRow_507"_s})
            QVERIFY(part<OrderCartRow>(*shell, row) && part<OrderCartRow>(*shell, row)->content().selected);
        QVERIFY(!part<OrderCartRow>(*shell, u"cartRow_501"_s)->content().selected);
        QCOMPARE(state->loyaltyPhone, typedPhone);
        QCOMPARE(part<QLineEdit>(*shell, u"cartPhoneEdit"_s)->text(), typedPhone);
        QTRY_COMPARE(QApplication::focusWidget(), part<QLineEdit>(*shell, u"cartPhoneEdit"_s)); // typing goes on
        // The catalogue's cards may lay out shorter in the other palette: its
        // place, or its end when the place is past it.
        QScrollBar *newCatalogBar = catalog->findChild<QScrollArea *>(u"catalogScroll"_s)->verticalScrollBar();
        QTRY_COMPARE(newCatalogBar->value(), std::min(catalogAt, newCatalogBar->maximum()));
        QVERIFY(newCatalogBar->value() > 0);
        QTRY_COMPARE(part<QScrollArea>(*shell, u"orderReceiptScroll"_s)->verticalScrollBar()->value(), cartAt);
        // Nothing left in the dark palette; the catalogue card is light.
        QTRY_VERIFY(page->isVisible());
        QVERIFY2(darkLeftovers(page).isEmpty(), qPrintable(darkLeftovers(page).join(u", "_s)));
        QVERIFY(catalog->styleSheet().contains(ThemePalette::light().surface.name(QColor::HexArgb)));

        // What was chosen still works: the back button ends the search, the
        // section stays; one more line chosen shows in the rebuilt cart.
        static_cast<TapWidget *>(catalog->backButton())->tap();
        QVERIFY(state->searchText().isEmpty());
        QCOMPARE(state->selectedRayonId, std::optional<qint64>(1));
        for (const OrderLineItem &line : std::as_const(state->cartItems))
            if (line.id == 501)
                state->togglePaymentLine(line);
        QCOMPARE(state->selectedPaymentLineIds, (QSet<qint64>{500, 501, 507}));
        QTRY_VERIFY(part<OrderCartRow>(*shell, u"cartRow_501"_s)->content().selected);
    }

    // The theme switched from the sidebar's button (a click of the mouse)
    // while the loyalty number is being typed: the field has the keyboard
    // again, so the next keys typed go on into it.
    // The same while another window is the active one (as under a display
    // without a window manager): the keys still go to this window's field.
    void editorFieldKeepsFocusFromSidebar_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("window active") << true;
        QTest::newRow("window not active") << false;
    }
    void editorFieldKeepsFocusFromSidebar()
    {
        QFETCH(bool, active);
        // As in the program: a press outside a focused field unfocuses it.
        qvtInstallTapOutsideUnfocus();
        f.orders = {bigOrder(), shellSampleOrder(2)};
        const std::unique_ptr<HomeShell> shell = openEditor(true);
        shell->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shell.get()));
        auto *phone = part<QLineEdit>(*shell, u"cartPhoneEdit"_s);
        QVERIFY(phone);
        QTest::mouseClick(phone, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), phone);
        QWindow *window = shell->windowHandle();
        typeOn(window, u"06"_s);
        QCOMPARE(phone->text().remove(u' '), u"06"_s);
        QWidget other;
        if (!active) {
            other.resize(200, 100);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            QVERIFY(!QApplication::focusWidget() || QApplication::focusWidget()->window() != shell.get());
            QCOMPARE(shell->focusWidget(), phone);
        }

        for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
            auto *button = shell->findChild<TapWidget *>(u"shellThemeButton"_s);
            QVERIFY(button && button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            QCOMPARE(qvtThemeMode(), mode);
            QTRY_VERIFY(part<QLineEdit>(*shell, u"cartPhoneEdit"_s) && part<QLineEdit>(*shell, u"cartPhoneEdit"_s)->isVisible());
            phone = part<QLineEdit>(*shell, u"cartPhoneEdit"_s);
            QTRY_COMPARE(shell->focusWidget(), phone);
            if (active)
                QCOMPARE(QApplication::focusWidget(), phone);
        }
        // Keys typed on the window land in the field.
        typeOn(window, u"12"_s);
        QCOMPARE(phone->text().remove(u' '), u"0612"_s);
        QCOMPARE(editor(*shell)->state()->loyaltyPhone, phone->text());
    }

    // An article added and a payment being recorded when the switch comes:
    // the article's answer lands in the page kept, whose rebuilt cart shows
    // the new line; the payment holds "Payer" until it is settled.
    void workOnItsWayLands()
    {
        const QJsonObject cola{{u"product_id"_s, 900}, {u"article_id"_s, 10}, {u"name"_s, u"Cola"_s},
                               {u"quantity"_s, 1}, {u"unit_price"_s, 2.5}};
        f.orders = {bigOrder(), shellSampleOrder(2)};
        const QString add = FakeBackend::api(u"/order_item_add.php"_s);
        f.backend->on("POST", add,
                      FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, bigOrder({cola})}}).withDelay(300));
        const std::unique_ptr<HomeShell> shell = openEditor();
        OrderLayoutLabPage *page = editor(*shell);
        OrderLayoutLabPageState *state = page->state();
        auto *catalog = qobject_cast<CatalogPanel *>(page->catalogPanel());
        QTRY_VERIFY(catalog->grid()->card(u"catalog-rayon-2"_s));
        static_cast<TapWidget *>(catalog->grid()->card(u"catalog-rayon-2"_s))->tap();
        QTRY_VERIFY(catalog->grid()->card(u"catalog-article-10"_s));
        static_cast<TapWidget *>(catalog->grid()->card(u"catalog-article-10"_s))->tap();
        QTRY_VERIFY(state->cartBusy);
        CashOperations *cash = state->cashOperations();
        QVERIFY(cash && cash->reserve(1, u"payment"_s));
        QTRY_VERIFY(part(*shell, u"orderCashOperationNotice"_s));

        qvtApplyTheme(ThemeMode::Light);
        QCOMPARE(editor(*shell), page);
        QVERIFY(state->cartBusy); // still on its way, in the same state
        QTRY_VERIFY(part(*shell, u"orderCashOperationNotice"_s) && part(*shell, u"orderCashOperationNotice"_s)->isVisible());
        QVERIFY(!part(*shell, u"orderActionPay"_s)->isEnabled());
        cash->release(1);
        QTRY_VERIFY(part(*shell, u"orderActionPay"_s)->isEnabled());
        QVERIFY(!part(*shell, u"orderCashOperationNotice"_s) || !part(*shell, u"orderCashOperationNotice"_s)->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(!state->cartBusy, 5000);
        QCOMPARE(f.backend->requestsTo(add).size(), 1);
        QCOMPARE(state->cartItems.size(), 31);
        QTRY_VERIFY(part(*shell, u"cartRow_900"_s) && part(*shell, u"cartRow_900"_s)->isVisible());
        QCOMPARE(state->selectedRayonId, std::optional<qint64>(2));
        QTRY_VERIFY2(darkLeftovers(page).isEmpty(), qPrintable(darkLeftovers(page).join(u", "_s)));
    }

    // The orders list scrolled down: the same list after the switch, where it
    // stood, its notice in the light palette.
    void ordersListKeepsItsPlace()
    {
        f.orders.clear();
        for (int id = 1; id <= 60; ++id)
            f.orders.append(shellSampleOrder(id));
        HomeShell shell(f.shellConfig());
        shell.resize(1440, 900);
        shell.show();
        HomeShellState *state = shell.state();
        QTRY_VERIFY_WITH_TIMEOUT(state->orders.size() == 60, 5000);
        state->selectPage(ShellPage::Orders);
        const auto tab = [&shell] { return qobject_cast<OrdersTab *>(shell.currentPage()); };
        QTRY_VERIFY_WITH_TIMEOUT(tab() && tab()->model()->rowCount() == 60, 5000);
        QScrollBar *bar = tab()->view()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 300);
        bar->setValue(300);
        OrdersTab *before = tab();

        qvtApplyTheme(ThemeMode::Light);
        QCOMPARE(tab(), before);
        QTRY_VERIFY(tab()->isVisible());
        QCOMPARE(tab()->view()->verticalScrollBar()->value(), 300);
        QVERIFY2(darkLeftovers(tab()).isEmpty(), qPrintable(darkLeftovers(tab()).join(u", "_s)));
        const auto *empty = tab()->findChild<QLabel *>(u"ordersEmpty"_s);
        QVERIFY(empty->styleSheet().contains(ThemePalette::light().textMuted.name(QColor::HexArgb)));
    }
};

QTEST_MAIN(TestThemeKeepsPos)
#include "tst_theme_keeps_pos.moc"
