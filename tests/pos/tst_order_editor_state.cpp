// The order editor's state: the demo order and its figures, the merge of a
// fresh copy of the same order, the reset to another one, the refresh from
// the backend and the restart guard.

#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "pos/order_layout_lab_page_state.h"
#include "test_support.h"

#include <QJsonArray>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drives OrderLayoutLabPageState against a FakeBackend that answers the order endpoint. The tests
// cover the built-in demo order and its figures, badge text for hand-built carts, and what
// updateConfig does when the incoming order keeps or changes its reference. They also cover a
// refresh that resolves after a switch or fails, and which state blocks
// canRestartForDesktopUpdate. Every state is built from configFor, so each order it reports
// through onOrderUpdated lands in updates, and init gives each test a fresh listening backend with
// its own client. Tests that skip start() copy the order in by hand so a refresh has an order to
// fetch.
const QString kEditorOrderPath = FakeBackend::api(u"/order.php"_s);

// Builds the order JSON the backend would send, with `lines` identical Frites items whose product
// ids count up from 100. The first line is therefore always 100, the id restartGuard selects as a
// payment line. With lines = 2 the merge test gets ids 100 and 101. payment_status 0 makes the
// order unpaid.
QJsonObject editorOrderJson(qint64 id, const QString &reference, const QString &customer, int lines = 1)
{
    QJsonArray items;
    for (int i = 0; i < lines; ++i)
        items.append(QJsonObject{{u"product_id"_s, 100 + i}, {u"name"_s, u"Frites"_s}, {u"quantity"_s, 1},
                                 {u"price"_s, 3.5}});
    return QJsonObject{{u"id"_s, id},         {u"reference"_s, reference}, {u"customer"_s, customer},
                       {u"mode"_s, u"ae"_s},  {u"payment_status"_s, 0},   {u"items"_s, items}};
}

// Goes through Order::fromApiJson so tests see the same conversion as backend data. The customer
// is always "Ancien", which later checks compare against to tell whether a refresh or merge
// replaced the order.
Order editorOrder(qint64 id, const QString &reference, int lines = 1)
{
    return Order::fromApiJson(editorOrderJson(id, reference, u"Ancien"_s, lines));
}

// A bare cart line with only quantity and unit price set, which is all the badge rows vary.
OrderLineItem editorLine(qint64 quantity, double price)
{
    OrderLineItem line;
    line.quantity = quantity;
    line.unitPrice = price;
    return line;
}

} // namespace

class TestOrderEditorState : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    QPointer<QVTMobileApiClient> client;
    // Every order passed to onOrderUpdated, in call order; tests count refreshes with it and check
    // which order each one carried.
    QList<Order> updates;

    // Passing std::nullopt leaves the config without an order, which makes the state show its demo
    // order, as the first test checks.
    OrderLayoutLabPageConfig configFor(std::optional<Order> order)
    {
        OrderLayoutLabPageConfig config;
        config.order = std::move(order);
        config.client = client;
        config.onOrderUpdated = [this](const Order &o) { updates.append(o); };
        return config;
    }

private Q_SLOTS:
    // Each test starts with zero recorded requests and no updates, using a client with a restored
    // token and entreprise 3.
    void init()
    {
        updates.clear();
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        client = new QVTMobileApiClient(backend->baseUrl(), backend.get());
        client->restoreToken(u"tok-1"_s);
        client->setEntreprise(3);
    }

    void cleanup() { backend.reset(); }

    // With no order in the config the demo order has fixed figures: one Burger Smash line with two
    // options, a 25.00 total and 2 articles. Refreshing it returns ok without sending any request
    // and without reporting an update.
    void demoOrderShowsWithoutAnyBackendCall()
    {
        OrderLayoutLabPageState state(configFor(std::nullopt));
        state.start();
        QCOMPARE(state.order.reference, u"A7K9Q"_s);
        QCOMPARE(state.cartItems.size(), 1);
        QCOMPARE(state.cartItems[0].name, u"Burger Smash"_s);
        QCOMPARE(state.cartItems[0].options.size(), 2);
        QCOMPARE(state.orderMode, u"DEL"_s); // marks none of the mode cards
        QCOMPARE(state.total(), QVTMoney::fromCents(2500));
        QCOMPARE(state.totalBadge(), (OrderEditorBadge{u"+36%"_s, false}));
        QCOMPARE(state.articleCount(), qint64(2));
        QCOMPARE(state.articleBadge(), OrderEditorBadge{});
        QCOMPARE(await(state.refreshLabOrderFromApi()).ok(), true);
        QCOMPARE(backend->requests().size(), 0);
        QVERIFY(updates.isEmpty());
    }

    // The article rows imply a comparison with 2 articles: 1 gives "-1 article" (negative), 3 give
    // "+1 article" and 4 give "+2 articles". A zero total, from an empty cart or free lines, shows
    // no total badge. The last row multiplies a sub-cent price by quantity 3 and expects the fixed
    // badge text exactly.
    void badges_data()
    {
        QTest::addColumn<QList<qint64>>("quantities");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("totalNegative");
        QTest::addColumn<QString>("articles");
        QTest::addColumn<bool>("articlesNegative");
        QTest::newRow("empty cart") << QList<qint64>{} << 0.0 << QString() << false << QString() << false;
        QTest::newRow("free lines: total 0") << QList<qint64>{2} << 0.0 << QString() << false << QString() << false;
        QTest::newRow("8 euros") << QList<qint64>{1} << 8.0 << u"-100%"_s << true << u"-1 article"_s << true;
        QTest::newRow("3 articles") << QList<qint64>{1, 2} << 16.0 << u"+67%"_s << false << u"+1 article"_s << false;
        QTest::newRow("4 articles") << QList<qint64>{4} << 4.0 << QString() << false << u"+2 articles"_s << false;
        QTest::newRow("sub-cent prices summed exactly") << QList<qint64>{3} << 0.1 << u"-5233%"_s << true
                                                        << u"+1 article"_s << false;
    }
    // Replaces the order with an empty Order and fills cartItems by hand without calling start(),
    // so no backend call is involved.
    void badges()
    {
        QFETCH(QList<qint64>, quantities);
        QFETCH(double, price);
        QFETCH(QString, total);
        QFETCH(bool, totalNegative);
        QFETCH(QString, articles);
        QFETCH(bool, articlesNegative);
        OrderLayoutLabPageState state(configFor(std::nullopt));
        state.order = Order{};
        for (qint64 q : quantities)
            state.cartItems.append(editorLine(q, price));
        // When the expected text is empty the expected flag is forced to false, so a hidden badge
        // must equal a default-constructed OrderEditorBadge.
        QCOMPARE(state.totalBadge(), (OrderEditorBadge{total, total.isEmpty() ? false : totalNegative}));
        QCOMPARE(state.articleBadge(), (OrderEditorBadge{articles, articles.isEmpty() ? false : articlesNegative}));
    }

    // The config holds the same id and reference as the loaded order, so it merges. Customer and
    // lines come from the fresh copy, while search, rayon and payment-line selection stay as they
    // were.
    void sameOrderMergesAndKeepsTheScreenState()
    {
        backend->on("GET", kEditorOrderPath, FakeReply::json(QJsonObject{{u"order"_s, editorOrderJson(5, u"R5"_s, u"Ancien"_s)}}));
        OrderLayoutLabPageState state(configFor(editorOrder(5, u"R5"_s)));
        state.start();
        QTRY_COMPARE(updates.size(), 1); // the start-up refresh
        state.setSearchText(u"  BurGer "_s);
        state.selectedRayonId = 12;
        state.selectedPaymentLineIds = {100};

        Order fresh = Order::fromApiJson(editorOrderJson(5, u"R5"_s, u"Nouveau"_s, 2));
        state.updateConfig(configFor(fresh));
        QCOMPARE(state.order.customer, u"Nouveau"_s);
        QCOMPARE(state.cartItems.size(), 2);
        // The text set above, "  BurGer ", is kept as the query trimmed and lower-cased.
        QCOMPARE(state.searchQuery, u"burger"_s);
        QCOMPARE(state.selectedRayonId, std::optional<qint64>(12));
        QCOMPARE(state.selectedPaymentLineIds, QSet<qint64>{100});
        QCOMPARE(backend->countTo(kEditorOrderPath), 1); // nothing fetched for a merge
    }

    // The same id with a new reference (R5 to R5b) counts as another order. Search, rayon, payment
    // selection, loyalty phone and loyaltyBusy are cleared. A second GET is then sent, and its
    // reply replaces the order and is reported as the second update.
    void anotherReferenceResetsAndRefetches()
    {
        backend->on("GET", kEditorOrderPath, FakeReply::json(QJsonObject{{u"order"_s, editorOrderJson(5, u"R5b"_s, u"Autre"_s)}}));
        OrderLayoutLabPageState state(configFor(editorOrder(5, u"R5"_s)));
        state.start();
        QTRY_COMPARE(updates.size(), 1);
        state.setSearchText(u"burger"_s);
        state.selectedRayonId = 12;
        state.selectedPaymentLineIds = {100};
        state.loyaltyPhone = u"0612"_s;
        state.loyaltyBusy = true;
        state.cartBusy = true;

        state.updateConfig(configFor(editorOrder(5, u"R5b"_s)));
        QCOMPARE(state.searchText(), QString());
        QCOMPARE(state.searchQuery, QString());
        QCOMPARE(state.selectedRayonId, std::nullopt);
        QVERIFY(state.selectedPaymentLineIds.isEmpty());
        QCOMPARE(state.loyaltyPhone, QString());
        QVERIFY(!state.loyaltyBusy);
        QVERIFY(state.cartBusy); // other busy flags are left alone
        QTRY_COMPARE(backend->countTo(kEditorOrderPath), 2);
        QTRY_COMPARE(updates.size(), 2);
        QCOMPARE(state.order.customer, u"Autre"_s);
    }

    // Replies for id 5 are delayed 150 ms while id 6 answers at once. A refresh of order 5 is
    // started, and the config then switches to order 6. Once the late reply arrives the state
    // still holds order 6, and every reported update carries id 6.
    void aLateRefreshAfterASwitchIsDropped()
    {
        backend->on("GET", kEditorOrderPath, [](const FakeRequest &request) {
            const qint64 id = request.queryValue(u"id"_s).toLongLong();
            FakeReply reply = FakeReply::json(QJsonObject{{u"order"_s, editorOrderJson(id, u"R%1"_s.arg(id), u"Serveur"_s)}});
            return id == 5 ? reply.withDelay(150) : reply;
        });
        OrderLayoutLabPageConfig config = configFor(editorOrder(5, u"R5"_s));
        OrderLayoutLabPageState state(config);
        state.order = *config.order; // the working copy, without the start-up refresh
        auto late = state.refreshLabOrderFromApi();
        state.updateConfig(configFor(editorOrder(6, u"R6"_s)));
        // The late task still completes ok even though its result is not applied.
        QVERIFY(await(std::move(late)).ok());
        QCOMPARE(state.order.id, qint64(6));
        for (const Order &o : std::as_const(updates))
            QCOMPARE(o.id, qint64(6));
    }

    // A 500 reply still completes the refresh with ok. The working copy keeps customer "Ancien"
    // and nothing is reported.
    void aFailedRefreshLeavesTheCopy()
    {
        backend->on("GET", kEditorOrderPath, FakeReply::json(QJsonObject{{u"message"_s, u"Non"_s}}, 500));
        OrderLayoutLabPageState state(configFor(editorOrder(5, u"R5"_s)));
        state.order = editorOrder(5, u"R5"_s);
        QVERIFY(await(state.refreshLabOrderFromApi()).ok());
        QCOMPARE(state.order.customer, u"Ancien"_s);
        QVERIFY(updates.isEmpty());
    }

    // Unpaid with a cart line blocks a restart, and paid allows it. A selected payment line blocks
    // it again.
    void restartGuard()
    {
        OrderLayoutLabPageState state(configFor(std::nullopt));
        state.order = editorOrder(5, u"R5"_s); // unpaid, one line
        state.cartItems = state.order.items;
        QVERIFY(!state.canRestartForDesktopUpdate());
        state.order.payment_status = 1;
        QVERIFY(state.canRestartForDesktopUpdate());
        state.selectedPaymentLineIds = {100};
        QVERIFY(!state.canRestartForDesktopUpdate());
        state.selectedPaymentLineIds.clear();
        state.cartItems.clear();
        // With an empty cart on an unpaid order a restart is allowed even while loyaltyBusy is
        // set, unlike the flags checked below.
        state.order.payment_status = 0;
        state.loyaltyBusy = true;
        QVERIFY(state.canRestartForDesktopUpdate());
        // Pointers to members let one loop try each busy flag alone. Each flag is cleared before
        // the next so only one is set per check.
        bool OrderLayoutLabPageState::*flags[] = {&OrderLayoutLabPageState::orderActionBusy,
                                                  &OrderLayoutLabPageState::cartBusy,
                                                  &OrderLayoutLabPageState::printBusy,
                                                  &OrderLayoutLabPageState::paymentQuoteBusy,
                                                  &OrderLayoutLabPageState::paymentBusy,
                                                  &OrderLayoutLabPageState::newOrderBusy};
        for (auto flag : flags) {
            state.*flag = true;
            QVERIFY(!state.canRestartForDesktopUpdate());
            state.*flag = false;
        }
    }
};

QTEST_MAIN(TestOrderEditorState)
#include "tst_order_editor_state.moc"
