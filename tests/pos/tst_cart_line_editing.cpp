// Changing the cart's lines: the line save, the removal, and custom items
// through their dialog, down to the bodies the backend receives.

#include "catalogue_fixture.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "platform/task_launch.h"
#include "pos/custom_cart_item_dialog.h"
#include "pos/order_layout_lab_page_state.h"
#include "pos/product_options.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// These are the fake backend's endpoint paths, used to count and read the requests each action
// sends.
const QString kLineUpdatePath = FakeBackend::api(u"/order_item_update.php"_s);
const QString kLineDeletePath = FakeBackend::api(u"/order_item_delete.php"_s);
const QString kCustomAddPath = FakeBackend::api(u"/order_custom_item_add.php"_s);
const QString kZonesPath = FakeBackend::api(u"/settings.php"_s);

// lineEditingZones(3) gives zones with ids 10, 20 and 30, named Zone 1 to Zone 3. A count of 0
// gives an empty zones list, with ok still true.
QJsonObject lineEditingZones(int count)
{
    QJsonArray zones;
    for (int i = 1; i <= count; ++i)
        zones.append(QJsonObject{{u"id"_s, i * 10}, {u"name"_s, u"Zone %1"_s.arg(i)}});
    return QJsonObject{{u"ok"_s, true}, {u"zones"_s, zones}};
}

} // namespace

// Each test gets a new fake backend, a client signed in on entreprise 3 with token tok-1, and a
// shown host widget. That host is the parent of the editor states the test builds.
class TestCartLineEditing : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    QPointer<QVTMobileApiClient> client;
    std::unique_ptr<QWidget> host;
    QList<QString> notices;

    // The order parsed from the JSON is copied into state->order and its items into cartItems. The
    // tests then change the lines directly. Each state is a child of host and is freed with it at
    // cleanup.
    OrderLayoutLabPageState *stateFor(const QJsonObject &json)
    {
        OrderLayoutLabPageConfig config;
        config.order = Order::fromApiJson(json);
        config.client = client;
        auto *state = new OrderLayoutLabPageState(config, host.get());
        state->order = *config.order;
        state->cartItems = state->order.items;
        return state;
    }

    // This returns null when no dialog route is open, so the QTRY loops can poll it until the
    // dialog appears.
    CustomCartItemDialog *openedCustomDialog()
    {
        if (!DialogRoute::current())
            return nullptr;
        return DialogRoute::current()->findChild<CustomCartItemDialog *>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A transition time of zero lets dialogs open and close without waiting.
        DialogRoute::transitionMs = 0;
        // Notices are appended to the list instead of being shown. init clears the list before
        // each test.
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone) { notices.append(text); });
    }
    void cleanupTestCase() { qvtSetNoticePresenter({}); }

    void init()
    {
        notices.clear();
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        client = new QVTMobileApiClient(backend->baseUrl(), backend.get());
        client->restoreToken(u"tok-1"_s);
        client->setEntreprise(3);
        // The order item endpoints are served with the catalogue order's JSON.
        qvtServeOrderItemEndpoints(*backend, [] { return qvtCatalogueOrderJson(); });
        host = std::make_unique<QWidget>();
        host->resize(1000, 760);
        host->show();
    }
    void cleanup()
    {
        // A route still open is popped first, before the host and the backend are deleted.
        if (DialogRoute *route = DialogRoute::current())
            route->pop();
        host.reset();
        backend.reset();
    }

    void lineSave_data()
    {
        QTest::addColumn<bool>("reward");
        QTest::addColumn<bool>("withList");
        QTest::addColumn<QJsonObject>("body");
        // In row one, a loyalty reward line given no option list is sent with quantity 1, although
        // 3 is asked. It also gets preserve_options true in place of option_ids, and the note is
        // sent trimmed.
        QTest::newRow("reward sent with 1, no list keeps the options")
            << true << false
            << QJsonObject{{u"order_id"_s, 42}, {u"product_id"_s, 500}, {u"quantity"_s, 1},
                           {u"preserve_options"_s, true}, {u"note"_s, u"sans sel"_s}};
        // In row two, an empty list given explicitly is sent as an empty option_ids array, and
        // quantity 3 is sent unchanged.
        QTest::newRow("an empty list is sent empty")
            << false << true
            << QJsonObject{{u"order_id"_s, 42}, {u"product_id"_s, 500}, {u"quantity"_s, 3},
                           {u"option_ids"_s, QJsonArray{}}, {u"note"_s, u"sans sel"_s}};
    }
    void lineSave()
    {
        QFETCH(bool, reward);
        QFETCH(bool, withList);
        QFETCH(QJsonObject, body);
        OrderLayoutLabPageState *state = stateFor(qvtCatalogueOrderJson());
        state->cartItems[0].isLoyaltyReward = reward;
        // std::nullopt means no option list was given, which differs from an explicit empty list.
        const auto saved = await(state->updateCartItem(0, u" sans sel "_s,
                                                       withList ? std::optional<QList<qint64>>(QList<qint64>{})
                                                                : std::nullopt,
                                                       3));
        QCOMPARE(saved.value, std::optional<bool>(true));
        // The whole body is compared, so any extra or missing key fails the row.
        QCOMPARE(backend->requestsTo(kLineUpdatePath).first().json().toObject(), body);
        // cartBusy must be back to false after the save.
        QVERIFY(!state->cartBusy);
    }

    void lineSaveRefusals()
    {
        OrderLayoutLabPageState *state = stateFor(qvtCatalogueOrderJson());
        // A line with id 0 is refused with a notice.
        state->cartItems[0].id = 0;
        QCOMPARE(await(state->updateCartItem(0, {}, std::nullopt, 1)).value, std::optional<bool>(false));
        QCOMPARE(notices, QList<QString>{u"Ligne non synchronisée: modification impossible."_s});
        state->cartItems[0].id = 500;
        // While orderActionBusy is set, the save is also refused. No request is sent by either
        // refusal, so the count stays at 0.
        state->orderActionBusy = true;
        QCOMPARE(await(state->updateCartItem(0, {}, std::nullopt, 1)).value, std::optional<bool>(false));
        QCOMPARE(backend->countTo(kLineUpdatePath), 0);
        // A failure clears the busy flag.
        state->orderActionBusy = false;
        // When the reply is a 409 with ok false, the server's message becomes the notice and the
        // result is false.
        backend->on("POST", kLineUpdatePath,
                    FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Ligne verrouillée."_s}}, 409));
        QCOMPARE(await(state->updateCartItem(0, {}, std::nullopt, 1)).value, std::optional<bool>(false));
        QCOMPARE(notices.last(), u"Ligne verrouillée."_s);
        QVERIFY(!state->cartBusy);
    }

    void removal_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("sent");
        // A line of an order of this type cannot be removed: a notice is shown and no request is
        // sent.
        QTest::newRow("Uber Eats refused") << u"ubereats"_s << false
                                           << u"Impossible de supprimer un produit d'une commande Uber Eats."_s << 0;
        // When cartBusy is already set, the removal sends nothing and shows nothing.
        QTest::newRow("another change runs") << u"caisse"_s << true << QString() << 0;
        QTest::newRow("removed") << u"caisse"_s << false << QString() << 1;
    }
    void removal()
    {
        QFETCH(QString, type);
        QFETCH(bool, busy);
        QFETCH(QString, notice);
        QFETCH(int, sent);
        OrderLayoutLabPageState *state = stateFor(qvtCatalogueOrderJson(42, type));
        state->cartBusy = busy;
        // The removal completes without an exception in every row; the outcome shows only in the
        // notices and the requests.
        QVERIFY(await(state->removeCartItem(0)).ok());
        QCOMPARE(notices, notice.isEmpty() ? QList<QString>{} : QList<QString>{notice});
        QCOMPARE(backend->countTo(kLineDeletePath), sent);
        if (sent)
            QCOMPARE(backend->requestsTo(kLineDeletePath).first().json().toObject(),
                     (QJsonObject{{u"order_id"_s, 42}, {u"product_id"_s, 500}}));
        // cartBusy ends as it started: it stays true in the busy row and returns to false after a
        // removal.
        QCOMPARE(state->cartBusy, busy);
    }

    void priceDrafts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("12,5") << u"12,5"_s << u"12,5"_s;
        // Keystrokes past the limit are dropped: "12,555" shows as "12,55" and "10000" as "1000".
        QTest::newRow("12,555 stops at two decimals") << u"12,555"_s << u"12,55"_s;
        QTest::newRow("10000 stops at four digits") << u"10000"_s << u"1000"_s;
        QTest::newRow(",5") << u",5"_s << u",5"_s;
    }
    void priceDrafts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        CustomCartItemDialog dialog({});
        QTest::keyClicks(dialog.priceField()->editor(), typed);
        QCOMPARE(dialog.priceField()->text(), shown);
        // customPriceAmount matches a dot-decimal amount such as "12.5", but not a lone dot.
        QVERIFY(customPriceAmount().match(u"12.5"_s).hasMatch());
        QVERIFY(!customPriceAmount().match(u"."_s).hasMatch());
        // The rate "5.5" is shown with a comma as "5,5 %".
        QCOMPARE(qvtCustomItemVatLabel(u"5.5"_s), u"5,5 %"_s);
    }

    void customItemIsSentAsTyped()
    {
        backend->on("GET", kZonesPath, FakeReply::json(lineEditingZones(3)));
        OrderLayoutLabPageState *state = stateFor(qvtCatalogueOrderJson());
        // The modal's task is kept while the dialog is driven, and waited for once the dialog has
        // saved.
        auto task = settle(state->openCustomItemModal());
        // This polls until the dialog is open and its zones have loaded.
        QTRY_VERIFY(openedCustomDialog() && openedCustomDialog()->zones());
        CustomCartItemDialog *dialog = openedCustomDialog();
        QCOMPARE(dialog->title(), u"Article personnalisé"_s);
        // Of the three zones, only the first (id 10) is preselected.
        QCOMPARE(dialog->selectedZoneIds(), QSet<qint64>{10});
        // Unticking the only zone is refused at save.
        dialog->toggleZone(10);
        dialog->nameField()->setText(u" Menu enfant "_s);
        QTest::keyClicks(dialog->priceField()->editor(), u"12,5"_s);
        // save completes without an exception even when it refuses; the refusal shows in error(),
        // and nothing is sent.
        QVERIFY(await(dialog->save()).ok());
        QCOMPARE(dialog->error().value_or(QString()), u"Choisissez au moins une zone de préparation."_s);
        dialog->toggleZone(30);
        dialog->setVatRate(u"5.5"_s);
        // The quantity is clamped to 1..99: 0 becomes 1 and 120 becomes 99. The button past each
        // bound loses its tap action.
        dialog->setQuantity(0);
        QCOMPARE(dialog->quantity(), qint64(1));
        QVERIFY(!dialog->quantitySelector()->decrementButton()->hasTapAction());
        dialog->setQuantity(120);
        QCOMPARE(dialog->quantity(), qint64(99));
        QVERIFY(!dialog->quantitySelector()->incrementButton()->hasTapAction());
        dialog->setQuantity(2);
        // The valid save is launched without being awaited; the modal's task then finishes.
        qvtLaunch(dialog->save(), "test");
        QVERIFY(QCoro::waitFor(std::move(task)).ok());
        // The body carries the trimmed name, the price with a dot, quantity 2, and zone 30 only.
        QCOMPARE(backend->requestsTo(kCustomAddPath).first().json().toObject(),
                 (QJsonObject{{u"order_id"_s, 42}, {u"name"_s, u"Menu enfant"_s}, {u"price"_s, u"12.5"_s},
                              {u"vat"_s, u"5.5"_s}, {u"quantity"_s, 2}, {u"preparation_zone_ids"_s, QJsonArray{30}}}));
        QVERIFY(!state->cartBusy);
    }

    void customItemRefusals()
    {
        backend->on("GET", kZonesPath, FakeReply::json(lineEditingZones(0)));
        OrderLayoutLabPageState *state = stateFor(qvtCatalogueOrderJson());
        auto task = settle(state->openCustomItemModal());
        QTRY_VERIFY(openedCustomDialog() && openedCustomDialog()->zones());
        CustomCartItemDialog *dialog = openedCustomDialog();
        QVERIFY(dialog->selectedZoneIds().isEmpty());
        // With no zones and no price, the save stops on the price check.
        QVERIFY(await(dialog->save()).ok());
        QCOMPARE(dialog->error().value_or(QString()),
                 u"Saisissez un prix entre 0 et 9 999,99 € avec deux décimales maximum."_s);
        // ",5" is a valid price, so the next refusal comes from the change of order.
        QTest::keyClicks(dialog->priceField()->editor(), u",5"_s);
        // The shell switched the editor to another order meanwhile.
        state->takeOrder(Order::fromApiJson(qvtCatalogueOrderJson(43)));
        QVERIFY(await(dialog->save()).ok());
        QCOMPARE(dialog->error().value_or(QString()), u"Cette commande ne peut plus être modifiée."_s);
        QVERIFY(!dialog->saving());
        QCOMPARE(backend->countTo(kCustomAddPath), 0);
        // Closing the route ends the modal's task without any save.
        DialogRoute::current()->pop();
        QVERIFY(QCoro::waitFor(std::move(task)).ok());
    }

    void customItemWithoutZonesSaves()
    {
        backend->on("GET", kZonesPath, FakeReply::json(lineEditingZones(0)));
        OrderLayoutLabPageState *state = stateFor(qvtCatalogueOrderJson());
        auto task = settle(state->openCustomItemModal());
        QTRY_VERIFY(openedCustomDialog() && openedCustomDialog()->zones());
        CustomCartItemDialog *dialog = openedCustomDialog();
        // With no zones at all, a save with only a price goes through.
        QTest::keyClicks(dialog->priceField()->editor(), u",5"_s);
        qvtLaunch(dialog->save(), "test");
        QVERIFY(QCoro::waitFor(std::move(task)).ok());
        const QJsonObject body = backend->requestsTo(kCustomAddPath).first().json().toObject();
        // ",5" is sent as ".5": the comma becomes a dot and no leading zero is added.
        QCOMPARE(body.value(u"price"_s).toString(), u".5"_s);
        QCOMPARE(body.value(u"preparation_zone_ids"_s).toArray(), QJsonArray{});
    }

    void customLineEditsNoteAndQuantityOnly()
    {
        OrderLayoutLabPageState *state = stateFor(qvtCatalogueOrderJson());
        // Marking the line as custom makes the edit open the custom dialog. That dialog is titled
        // by the line's name and has no name or price field.
        state->cartItems[0].isCustom = true;
        state->cartItems[0].name = u"Gâteau maison"_s;
        state->cartItems[0].note = u"Bougie"_s;
        auto task = settle(state->openEditLineModal(0));
        QTRY_VERIFY(openedCustomDialog());
        CustomCartItemDialog *dialog = openedCustomDialog();
        QCOMPARE(dialog->title(), u"Gâteau maison"_s);
        QVERIFY(!dialog->nameField() && !dialog->priceField());
        QCOMPARE(dialog->noteField()->text(), u"Bougie"_s);
        qvtLaunch(dialog->save(), "test");
        QVERIFY(QCoro::waitFor(std::move(task)).ok());
        // Editing a custom line loads no zones, so the settings endpoint is never asked.
        QCOMPARE(backend->countTo(FakeBackend::api(u"/settings.php"_s)), 0);
        // The save goes to the line update endpoint with the line's note, its quantity and an
        // empty option list.
        QCOMPARE(backend->requestsTo(kLineUpdatePath).first().json().toObject(),
                 (QJsonObject{{u"order_id"_s, 42}, {u"product_id"_s, 500}, {u"quantity"_s, 1},
                              {u"option_ids"_s, QJsonArray{}}, {u"note"_s, u"Bougie"_s}}));
    }
};

// A QApplication is created, because these tests show widgets.
QTEST_MAIN(TestCartLineEditing)
#include "tst_cart_line_editing.moc"
