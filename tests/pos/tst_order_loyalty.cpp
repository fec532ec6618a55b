// Loyalty in the order editor: connecting by phone, the customer dialog for an
// unknown number, records of another order, discounts, rewards with and
// without options, discount removal, the cart's block and the dialog.

#include "client/loyalty_records.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "fake_order_customer.h"
#include "frame/modal_select.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "pos/cart_phone_field.h"
#include "pos/loyalty_dialog.h"
#include "pos/mobile_api_client_loyalty.h"
#include "pos/order_layout_lab_page_state.h"
#include "pos/order_loyalty.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Exercises the order editor's loyalty features against a FakeBackend whose customer and loyalty
// endpoints are served from a FakeCustomerBook. The book reads the orders registered by show
// through findOrder. init builds the client, an OrderLayoutLabPageState on a page widget, and a
// notice presenter that records every notice. Tests then assert on the POST bodies sent to the
// loyalty endpoint, the editor's fields and the recorded notices. Dialog tests go through
// DialogRoute with transitions set to 0 ms, and cleanup pops any route left open before dropping
// the page and backend.
const QString kLoyPath = FakeBackend::api(u"/order_loyalty.php"_s);

// Two lines, product 11 Frites ×2 at 3.5 and product 12 Burger ×1 at 13.0, so 7.0 + 13.0 matches
// the 20.0 amount. customer_id defaults to 0, the value the tests expect before a connect and
// after a disconnect.
QJsonObject loyOrderJson(qint64 id, qint64 customerId = 0)
{
    return QJsonObject{{u"id"_s, id},
                       {u"reference"_s, u"R%1"_s.arg(id)},
                       {u"customer"_s, u"Camille Martin"_s},
                       {u"customer_id"_s, customerId},
                       {u"mode"_s, u"ae"_s},
                       {u"amount"_s, 20.0},
                       {u"items"_s, QJsonArray{QJsonObject{{u"product_id"_s, 11}, {u"name"_s, u"Frites"_s},
                                                           {u"quantity"_s, 2}, {u"unit_price"_s, 3.5}},
                                               QJsonObject{{u"product_id"_s, 12}, {u"name"_s, u"Burger"_s},
                                                           {u"quantity"_s, 1}, {u"unit_price"_s, 13.0}}}}};
}

// Keeps only POST bodies, in request order, so GET reloads of the loyalty record do not count as
// actions.
QList<QJsonObject> loyPosts(const FakeBackend &backend)
{
    QList<QJsonObject> out;
    for (const FakeRequest &r : backend.requestsTo(kLoyPath)) {
        if (r.method == "POST")
            out.append(r.json().toObject());
    }
    return out;
}

// One notice as captured by the presenter installed in init.
struct LoyNotice
{
    QString text;
    QVTNoticeTone tone;
};

// Starts a task without awaiting it and returns a flag set once it finishes. A test can then
// interact with a dialog the task opened and wait for the end with QTRY_VERIFY. The wrapper
// coroutine takes the task and the shared flag by value, so both live in its frame while the test
// keeps its own copy of the flag.
std::shared_ptr<bool> loyStart(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
        co_await std::move(t);
        *d = true;
    }(std::move(task), done);
    return done;
}

} // namespace

class TestOrderLoyalty : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    // Sample customer data shared with the served endpoints; tests change a customer's points
    // through it.
    std::shared_ptr<FakeCustomerBook> book;
    // Backend-side order JSON by id. findOrder hands out pointers into this hash, so the book
    // reads and may change these stored objects.
    QHash<qint64, QJsonObject> orders;
    QPointer<QVTMobileApiClient> client;
    std::unique_ptr<QWidget> page;
    QPointer<OrderLayoutLabPageState> editor;
    QList<Order> updates;
    QList<LoyNotice> notices;

    // Registers the order JSON on the backend side and loads the same order into the editor, with
    // the cart copied from its items, so both sides agree.
    void show(qint64 id, qint64 customerId = 0)
    {
        orders.insert(id, loyOrderJson(id, customerId));
        editor->order = Order::fromApiJson(orders.value(id));
        editor->cartItems = editor->order.items;
    }

    // Loads the loyalty record for the editor's current order; a failed fetch yields
    // default-constructed data.
    QVTOrderLoyaltyData recordNow()
    {
        auto fetched = await(fetchOrderLoyalty(*client, editor->order.id));
        return fetched.value.value_or(QVTOrderLoyaltyData{});
    }

private Q_SLOTS:
    // Dialog routes are pushed and popped with no transition time, so tests do not wait on
    // animations.
    void initTestCase() { DialogRoute::transitionMs = 0; }

    void init()
    {
        updates.clear();
        notices.clear();
        orders.clear();
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        book = std::make_shared<FakeCustomerBook>(FakeCustomerBook::sample());
        // Returns null for ids never registered with show.
        book->findOrder = [this](qint64 id) -> QJsonObject * {
            auto it = orders.find(id);
            return it == orders.end() ? nullptr : &*it;
        };
        qvtServeOrderCustomerEndpoints(*backend, book);
        client = new QVTMobileApiClient(backend->baseUrl(), backend.get());
        client->restoreToken(u"tok"_s);
        page = std::make_unique<QWidget>();
        page->resize(1100, 800);
        OrderLayoutLabPageConfig config;
        config.client = client;
        config.onOrderUpdated = [this](const Order &o) { updates.append(o); };
        editor = new OrderLayoutLabPageState(config, page.get());
        show(41);
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone tone) { notices.append({text, tone}); });
    }

    // Pops routes one at a time and processes events after each pop, so the next current() check
    // sees the route gone. The notice presenter is reset before the page and backend are dropped.
    void cleanup()
    {
        while (DialogRoute *route = DialogRoute::current()) {
            route->pop();
            QCoreApplication::processEvents();
        }
        qvtSetNoticePresenter({});
        page.reset();
        backend.reset();
    }

    void connectSendsTheGroupedNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("ten digits") << u"0612345678"_s;
        QTest::newRow("+33") << u"+33 6 12 34 56 78"_s;
    }
    // Both input forms must reach the backend as the grouped "06 12 34 56 78". The connect then
    // sets customer 1 from the sample book and loads 3 suggestions. It also empties the phone
    // field, clears loyaltyBusy, reports one update and shows one success notice naming the
    // customer.
    void connectSendsTheGroupedNumber()
    {
        QFETCH(QString, typed);
        editor->loyaltyPhone = typed;
        QVERIFY(await(editor->connectLoyaltyCustomerFromPhone()).ok());
        const QList<QJsonObject> posts = loyPosts(*backend);
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().value(u"action"_s).toString(), u"connect_customer"_s);
        // order_id must be an integral JSON number, read back as LongLong rather than a double.
        QCOMPARE(posts.first().value(u"order_id"_s).toVariant().typeId(), QMetaType::LongLong);
        QCOMPARE(posts.first().value(u"order_id"_s).toInteger(), 41);
        QCOMPARE(posts.first().value(u"phone"_s).toString(), u"06 12 34 56 78"_s);
        QCOMPARE(editor->order.customer_id, qint64(1));
        QCOMPARE(editor->loyaltySuggestions.size(), 3);
        QVERIFY(editor->loyaltyPhone.isEmpty());
        QVERIFY(!editor->loyaltyBusy);
        QCOMPARE(updates.size(), 1);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().text, u"Camille Martin est connecté."_s);
        QCOMPARE(notices.first().tone, QVTNoticeTone::success);
    }

    void invalidNumbersSendNothing_data()
    {
        QTest::addColumn<qint64>("orderId");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("demo order") << qint64(0) << u"0612345678"_s << u"06 12 34 56 78"_s;
        QTest::newRow("nine digits") << qint64(41) << u"061234567"_s << u"06 12 34 56 7"_s;
        QTest::newRow("Belgian number") << qint64(41) << u"+32 470 12 34 56"_s << u"+32470123456"_s;
    }
    // Nothing is sent for the demo order, a nine-digit number or a +32 number, and exactly one
    // danger notice appears. The typed text stays in the field reformatted: "061234567" becomes
    // "06 12 34 56 7", and "+32 470 12 34 56" becomes "+32470123456".
    void invalidNumbersSendNothing()
    {
        QFETCH(qint64, orderId);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        if (orderId == 0)
            editor->order = OrderLayoutLabPageState::demoOrder();
        editor->loyaltyPhone = typed;
        QVERIFY(await(editor->connectLoyaltyCustomerFromPhone()).ok());
        QCOMPARE(backend->requests().size(), 0);
        QCOMPARE(editor->loyaltyPhone, kept);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().text, u"Numéro de téléphone invalide."_s);
        QCOMPARE(notices.first().tone, QVTNoticeTone::danger);
        QVERIFY(!editor->loyaltyBusy);
    }

    // An unknown number opens the customer dialog with the phone field pre-filled in grouped form,
    // and loyaltyBusy stays set while it is open. Popping the dialog without saving ends the task
    // and clears busy. It triggers exactly one GET reload, keeps the grouped number and shows no
    // notice.
    void anUnknownNumberOpensTheCustomerDialog()
    {
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        editor->loyaltyPhone = u"0700000000"_s;
        auto done = loyStart(editor->connectLoyaltyCustomerFromPhone());
        WhiteField *number = nullptr;
        QTRY_VERIFY(DialogRoute::current()
                    && (number = DialogRoute::current()->findChild<WhiteField *>(u"customerField_phone"_s)));
        QCOMPARE(number->text(), u"07 00 00 00 00"_s);
        QVERIFY(editor->loyaltyBusy);
        const int loadsBefore = backend->countTo(kLoyPath);
        DialogRoute::current()->pop();
        QTRY_VERIFY(*done);
        QVERIFY(!editor->loyaltyBusy);
        QTRY_COMPARE(backend->countTo(kLoyPath), loadsBefore + 1); // the reload
        QCOMPARE(backend->requestsTo(kLoyPath).last().method, QByteArray("GET"));
        QCOMPARE(editor->loyaltyPhone, u"07 00 00 00 00"_s);
        QVERIFY(notices.isEmpty());
    }

    // A record for order 99 while order 41 is shown changes nothing and emits no changed signal,
    // even though it carries a suggestion. A record for order 41 is applied: customer 2, 3
    // suggestions, one update, and the record's mode "DPD" shows as "dbd".
    void aRecordOfAnotherOrderIsIgnored()
    {
        QJsonObject other = book->loyaltyRecord(loyOrderJson(99, 1));
        other.insert(u"suggestions"_s, QJsonArray{QJsonObject{{u"id"_s, 5}, {u"name"_s, u"Cookie"_s}}});
        QSignalSpy changes(editor.data(), &OrderLayoutLabPageState::changed);
        editor->applyOrderLoyaltyData(QVTOrderLoyaltyData::fromApiJson(other));
        QCOMPARE(changes.size(), 0);
        QVERIFY(editor->loyaltySuggestions.isEmpty());
        QCOMPARE(editor->order.customer_id, qint64(0));
        QVERIFY(updates.isEmpty());

        QJsonObject same = book->loyaltyRecord(loyOrderJson(41, 2));
        QJsonObject sameOrder = same.value(u"order"_s).toObject();
        sameOrder.insert(u"mode"_s, u"DPD"_s);
        same.insert(u"order"_s, sameOrder);
        editor->applyOrderLoyaltyData(QVTOrderLoyaltyData::fromApiJson(same));
        QCOMPARE(editor->order.customer_id, qint64(2));
        QCOMPARE(editor->orderMode, u"dbd"_s);
        QCOMPARE(editor->loyaltySuggestions.size(), 3);
        QCOMPARE(updates.size(), 1);
    }

    void discountValues_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("sent"); // 0: refused
        QTest::newRow("zero") << u"0"_s << 0.0;
        QTest::newRow("empty") << QString() << 0.0;
        QTest::newRow("not a number") << u"abc"_s << 0.0;
        QTest::newRow("comma") << u"2,5"_s << 2.5;
        QTest::newRow("point") << u"2.5"_s << 2.5;
    }
    // 0, empty and non-numeric values are refused with a danger notice, no POST and no close
    // request. "2,5" and "2.5" are both sent as 2.5. The dialog defaults to type amount, scope
    // order and the first cart line, 11. A success closes the dialog once, adds one discount to
    // the editor's order and shows a success notice.
    void discountValues()
    {
        QFETCH(QString, typed);
        QFETCH(double, sent);
        OrderLoyaltyDialogState state(editor, client, 41, recordNow());
        QSignalSpy closing(&state, &OrderLoyaltyDialogState::closeRequested);
        QCOMPARE(state.selectedLine, qint64(11)); // the first cart line
        state.value = typed;
        QVERIFY(await(state.saveDiscount()).ok());
        QVERIFY(!state.saving);
        const QList<QJsonObject> posts = loyPosts(*backend);
        if (sent == 0) {
            QVERIFY(posts.isEmpty());
            QCOMPARE(notices.first().text, u"Valeur de remise invalide."_s);
            QCOMPARE(notices.first().tone, QVTNoticeTone::danger);
            QCOMPARE(closing.size(), 0);
            return;
        }
        QCOMPARE(posts.size(), 1);
        const QJsonObject body = posts.first();
        QCOMPARE(body.value(u"action"_s).toString(), u"discount"_s);
        QCOMPARE(body.value(u"discount_type"_s).toString(), u"amount"_s);
        QCOMPARE(body.value(u"scope"_s).toString(), u"order"_s);
        QCOMPARE(body.value(u"product_id"_s).toInteger(), 11); // sent whatever the scope
        QCOMPARE(body.value(u"value"_s).toDouble(), sent);
        QCOMPARE(closing.size(), 1);
        QCOMPARE(editor->order.order_discounts.size(), 1);
        QCOMPARE(notices.last().text, u"Remise ajoutée."_s);
        QCOMPARE(notices.last().tone, QVTNoticeTone::success);
    }

    void placeholderLineSendsZero()
    {
        OrderLoyaltyDialogState state(editor, client, 41, recordNow());
        state.chooseDiscountType(u"percent"_s);
        state.chooseScope(QVariant());
        state.chooseLine(qlonglong(0));
        state.value = u"10"_s;
        QVERIFY(await(state.saveDiscount()).ok());
        const QJsonObject body = loyPosts(*backend).first();
        QCOMPARE(body.value(u"discount_type"_s).toString(), u"percent"_s);
        QCOMPARE(body.value(u"scope"_s).toString(), u"order"_s);
        QCOMPARE(body.value(u"product_id"_s).toInteger(), 0);
    }

    // Customer 1 starts with 180 points. The fetched record lists a plain reward, one with options
    // and a locked one. Points are then raised to 1000 on the backend only, so the record keeps
    // its original affordability while every redemption below succeeds.
    void rewards()
    {
        show(41, 1); // 180 points
        const QVTOrderLoyaltyData record = recordNow();
        QCOMPARE(record.rewards.size(), 3);
        const QVTLoyaltyReward plain = record.rewards.at(0);
        const QVTLoyaltyReward withOptions = record.rewards.at(1);
        const QVTLoyaltyReward locked = record.rewards.at(2);
        QVERIFY(!locked.affordable);
        book->points.insert(1, 1000); // enough for every redemption below

        // Locked: inert.
        OrderLoyaltyRewardButton lockedTile(locked, [] { QFAIL("a locked reward has no action"); });
        QVERIFY(lockedTile.locked());
        QVERIFY(!lockedTile.hasTapAction());
        QVERIFY(lockedTile.findChild<QWidget *>(u"loyaltyRewardLock"_s));
        OrderLoyaltyDialogState state(editor, client, 41, record);
        QVERIFY(await(state.redeem(locked)).ok());
        QVERIFY(loyPosts(*backend).isEmpty());

        // Without options: at once, with an empty list.
        int picks = 0;
        QList<std::optional<QList<qint64>>> answers;
        // The picker stub counts calls and answers from the queue in order. std::nullopt stands
        // for closing without a choice, and an empty list for confirming with nothing chosen.
        editor->rewardOptionsPicker = [&picks, &answers](QWidget *, CatalogProduct) -> QCoro::Task<std::optional<QList<qint64>>> {
            ++picks;
            co_return answers.takeFirst();
        };
        QSignalSpy closing(&state, &OrderLoyaltyDialogState::closeRequested);
        // A reward without options skips the picker and posts empty option_ids. The reward becomes
        // the third cart line, flagged isLoyaltyReward, and the dialog requests closing.
        QVERIFY(await(state.redeem(plain)).ok());
        QCOMPARE(picks, 0);
        QList<QJsonObject> posts = loyPosts(*backend);
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.last().value(u"action"_s).toString(), u"redeem_reward"_s);
        QCOMPARE(posts.last().value(u"reward_id"_s).toInteger(), 1);
        QCOMPARE(posts.last().value(u"option_ids"_s).toArray(), QJsonArray());
        QCOMPARE(editor->cartItems.size(), 3);
        QVERIFY(editor->cartItems.last().isLoyaltyReward);
        QCOMPARE(notices.last().text, u"Cadeau ajouté au panier."_s);
        QCOMPARE(closing.size(), 1);

        // Options closed without a choice: nothing sent, saving off.
        answers = {std::nullopt};
        QVERIFY(await(state.redeem(withOptions)).ok());
        QCOMPARE(loyPosts(*backend).size(), 1);
        QVERIFY(!state.saving);

        // Nothing chosen first: the backend asks for the options, a second pass sends them.
        answers = {QList<qint64>{}, QList<qint64>{112}};
        // The first pass posts empty option_ids, the backend asks for options, and the picker runs
        // again so the second POST sends 112. picks reaches 3: one from the cancelled pass plus
        // two here. The new line carries the option value "Saignant".
        QVERIFY(await(state.redeem(withOptions)).ok());
        QCOMPARE(picks, 3);
        posts = loyPosts(*backend);
        QCOMPARE(posts.size(), 3);
        QCOMPARE(posts.at(1).value(u"option_ids"_s).toArray(), QJsonArray());
        QCOMPARE(posts.at(2).value(u"option_ids"_s).toArray(), QJsonArray{112});
        QCOMPARE(editor->cartItems.last().options.first().value, u"Saignant"_s);
        QCOMPARE(closing.size(), 2);
    }

    // removeOrderDiscount yields false both after a removal and when the discount is no longer
    // found. The removal posts delete_discount with id 77, empties the editor's discounts and
    // shows a success notice. cartBusy is cleared in both cases.
    void discountRemovalAnswersFalse()
    {
        QJsonObject order = loyOrderJson(41);
        order.insert(u"order_discounts"_s,
                     QJsonArray{QJsonObject{{u"id"_s, 77}, {u"label"_s, u"Remise"_s}, {u"amount"_s, 2}}});
        orders.insert(41, order);
        editor->order = Order::fromApiJson(order);
        const OrderDiscountLine discount = editor->order.order_discounts.first();
        auto removed = await(editor->removeOrderDiscount(discount));
        QCOMPARE(removed.value, std::optional<bool>(false));
        const QJsonObject body = loyPosts(*backend).first();
        QCOMPARE(body.value(u"action"_s).toString(), u"delete_discount"_s);
        QCOMPARE(body.value(u"discount_id"_s).toInteger(), 77);
        QVERIFY(editor->order.order_discounts.isEmpty());
        QCOMPARE(notices.last().text, u"Remise supprimée."_s);
        QVERIFY(!editor->cartBusy);

        removed = await(editor->removeOrderDiscount(discount)); // gone meanwhile
        QCOMPARE(removed.value, std::optional<bool>(false));
        QCOMPARE(notices.last().text, u"Remise introuvable."_s);
        QVERIFY(!editor->cartBusy);
    }

    // With no customer the block shows the phone field with its search action, which disappears
    // while loyaltyBusy is set. A connected customer hides the phone field, and of three
    // suggestions only the first two get widgets. A customer name of "0" is shown as "Client
    // connecté".
    void cartBlock()
    {
        std::unique_ptr<QWidget> block(buildLoyaltyCartBlock(editor));
        block->show();
        auto *phone = block->findChild<CartPhoneField *>();
        QVERIFY(phone && phone->isVisible());
        QVERIFY(phone->hasSearchAction());

        editor->loyaltyBusy = true;
        // The block reflects field changes only after changed is emitted, so the test emits it
        // after each direct write.
        Q_EMIT editor->changed();
        QVERIFY(!phone->hasSearchAction());
        editor->loyaltyBusy = false;

        editor->order.customer_id = 1;
        editor->loyaltySuggestions = {CatalogProduct::fromApiJson(QJsonObject{{u"id"_s, 1}, {u"name"_s, u"A"_s}}),
                                      CatalogProduct::fromApiJson(QJsonObject{{u"id"_s, 2}, {u"name"_s, u"B"_s}}),
                                      CatalogProduct::fromApiJson(QJsonObject{{u"id"_s, 3}, {u"name"_s, u"C"_s}})};
        Q_EMIT editor->changed();
        QVERIFY(!phone->isVisible());
        QVERIFY(block->findChild<QWidget *>(u"loyaltySuggestion_1"_s));
        QVERIFY(block->findChild<QWidget *>(u"loyaltySuggestion_2"_s));
        QVERIFY(!block->findChild<QWidget *>(u"loyaltySuggestion_3"_s));

        editor->loyaltySuggestions.clear();
        editor->order.customer = u"0"_s; // a placeholder name
        Q_EMIT editor->changed();
        QTRY_VERIFY(!block->findChild<QWidget *>(u"loyaltySuggestion_1"_s));
        auto *name = block->findChild<QLabel *>(u"loyaltyCustomerName"_s);
        QVERIFY(name);
        QCOMPARE(name->text(), u"Client connecté"_s);

        // The backend copy must have customer 1 connected so the disconnect has something to
        // remove.
        orders.insert(41, loyOrderJson(41, 1));
        auto *logout = block->findChild<TapWidget *>(u"loyaltyDisconnect"_s);
        QVERIFY(logout);
        logout->tap();
        QTRY_VERIFY(!notices.isEmpty());
        QCOMPARE(notices.last().text, u"Client déconnecté."_s);
        QCOMPARE(notices.last().tone, QVTNoticeTone::danger);
        QCOMPARE(loyPosts(*backend).first().value(u"action"_s).toString(), u"disconnect_customer"_s);
        QCOMPARE(editor->order.customer_id, qint64(0));
        QVERIFY(phone->isVisible());
    }

    // On the demo order the modal opens nothing and sends no request. For order 41 with customer 1
    // the dialog shows 180 points and three tiles, the last one locked. The discount line dropdown
    // shows Frites, and its first item is the "Choisir un article" placeholder. Tapping the first
    // tile redeems the plain reward and ends the task with one POST.
    void loyaltyDialog()
    {
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        editor->order = OrderLayoutLabPageState::demoOrder();
        QVERIFY(await(editor->openLoyaltyModal()).ok());
        QVERIFY(!DialogRoute::current());
        QCOMPARE(backend->requests().size(), 0);

        show(41, 1);
        auto done = loyStart(editor->openLoyaltyModal());
        QTRY_VERIFY(DialogRoute::current());
        DialogRoute *route = DialogRoute::current();
        QTRY_VERIFY(route->findChild<QLabel *>(u"loyaltyPoints"_s));
        QCOMPARE(route->findChild<QLabel *>(u"loyaltyPoints"_s)->text(), u"180 pts"_s);
        const auto tiles = route->findChildren<OrderLoyaltyRewardButton *>();
        QCOMPARE(tiles.size(), 3);
        QCOMPARE(tiles.at(2)->locked(), true);
        auto *line = route->findChild<ModalDropdownField *>(u"loyaltyDiscountLine"_s);
        QCOMPARE(line->shownText(), u"Frites"_s);
        QCOMPARE(line->props().items.first().text, u"Choisir un article"_s);
        // The keypad types into the value field.
        auto *value = route->findChild<WhiteField *>(u"loyaltyDiscountValue"_s);
        route->findChild<QWidget *>(u"cartMoneyKeypad"_s)->findChild<QPushButton *>(u"cartKey_5"_s)->click();
        QCOMPARE(value->text(), u"5"_s);
        tiles.at(0)->tap();
        QTRY_VERIFY(*done);
        QCOMPARE(loyPosts(*backend).size(), 1);
    }
};

QTEST_MAIN(TestOrderLoyalty)
#include "tst_order_loyalty.moc"
