// The order customer: the dialog's prefill, the phone rules, the
// customer search, the address suggestions, the delivery quote, the save and
// the marketplace form; the cart's phone field.

#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "frame/site_buttons.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "pos/cart_money_keypad.h"
#include "pos/cart_phone_field.h"
#include "pos/mobile_api_client_customer.h"
#include "pos/order_customer_dialog.h"
#include "pos/order_layout_lab_page_state.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCustSearchPath = FakeBackend::api(u"/customer_search.php"_s);
const QString kCustUpdatePath = FakeBackend::api(u"/order_customer_update.php"_s);
const QString kCustQuotePath = FakeBackend::api(u"/delivery_quote.php"_s);
const QString kCustLoyaltyPath = FakeBackend::api(u"/order_loyalty.php"_s);
const QString kCustAutocomplete = u"/maps/api/place/autocomplete/json"_s;
const QString kCustDetails = u"/maps/api/place/details/json"_s;

// Builds the raw API JSON of a cart order with a full delivery address, a phone, a note and one
// line. Mode and type default to "del" and "caisse", so a test can switch an order to takeaway or
// marketplace by passing other values. The reference is "R" followed by the id, so id 41 gives
// "R41".
QJsonObject custOrderJson(qint64 id, const QString &mode = u"del"_s, const QString &type = u"caisse"_s)
{
    return QJsonObject{{u"id"_s, id},
                       {u"reference"_s, u"R%1"_s.arg(id)},
                       {u"customer"_s, u"Client Exemple Test"_s},
                       {u"mode"_s, mode},
                       {u"type"_s, type},
                       {u"phone"_s, u"0612345678"_s},
                       {u"adresse"_s, u"5 place Exemple"_s},
                       {u"zip"_s, u"69002"_s},
                       {u"city"_s, u"Lyon"_s},
                       {u"note"_s, u"Sonner deux fois"_s},
                       {u"items"_s, QJsonArray{QJsonObject{{u"product_id"_s, 11}, {u"name"_s, u"Frites"_s},
                                                           {u"quantity"_s, 1}, {u"price"_s, 3.5}}}}};
}

// Parses custOrderJson through Order::fromApiJson, so tests hold an Order built the same way as
// one read from an API answer.
Order custOrder(qint64 id, const QString &mode = u"del"_s, const QString &type = u"caisse"_s)
{
    return Order::fromApiJson(custOrderJson(id, mode, type));
}

// Shapes a customer as the search endpoint answers it. Every customer shares the same Lyon street,
// zip and city, so only the id, the names and the phone differ between calls.
QJsonObject custCustomer(qint64 id, const QString &first, const QString &last, const QString &phone)
{
    return QJsonObject{{u"id"_s, id},          {u"first_name"_s, first}, {u"last_name"_s, last},
                       {u"phone"_s, phone},    {u"adresse"_s, u"4 Rue Mercière"_s},
                       {u"zip"_s, u"69002"_s}, {u"city"_s, u"Lyon"_s}};
}

// Autocomplete answers naming the text they answer.
FakeReply custPlacesAnswer(const FakeRequest &request)
{
    // Echoes the typed text back in every field of the single prediction. For example, "rue V"
    // gives main text "rue V" and place id "p-rue V", which lets a test tell which input the one
    // request actually carried.
    const QString input = request.queryValue(u"input"_s);
    const QJsonArray predictions{QJsonObject{
        {u"description"_s, QString(input + u", Lyon, France"_s)},
        {u"place_id"_s, QString(u"p-"_s + input)},
        {u"structured_formatting"_s,
         QJsonObject{{u"main_text"_s, input}, {u"secondary_text"_s, u"Lyon, France"_s}}}}};
    return FakeReply::json(QJsonObject{{u"status"_s, u"OK"_s}, {u"predictions"_s, predictions}});
}

// Ignores the request and always returns the same five address components. Any picked suggestion
// therefore resolves to 12 Rue de la République, 69002 Lyon, France.
FakeReply custDetailsAnswer(const FakeRequest &)
{
    const auto component = [](const QString &name, const QString &type) {
        return QJsonObject{{u"long_name"_s, name}, {u"types"_s, QJsonArray{type}}};
    };
    const QJsonArray components{component(u"12"_s, u"street_number"_s), component(u"Rue de la République"_s, u"route"_s),
                                component(u"69002"_s, u"postal_code"_s), component(u"Lyon"_s, u"locality"_s),
                                component(u"France"_s, u"country"_s)};
    return FakeReply::json(QJsonObject{{u"status"_s, u"OK"_s},
                                       {u"result"_s, QJsonObject{{u"address_components"_s, components}}}});
}

// One notice as the presenter installed in init receives it, kept so tests can check both the
// wording and the tone a user would have seen.
struct CustNotice
{
    QString text;
    QVTNoticeTone tone;
};

// Starts a task nobody waits for, and tells when it has ended.
std::shared_ptr<bool> custStart(QCoro::Task<> task)
{
    // The flag is shared between the wrapper coroutine and the caller, so the test can still poll
    // it after the wrapper's own task has been dropped.
    auto done = std::make_shared<bool>(false);
    // Task and flag are taken by value, so both live in the coroutine frame. The wrapper's
    // returned task is discarded, but a QCoro task starts running at once, so it keeps advancing
    // and sets the flag when the wrapped task completes.
    [](QCoro::Task<> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
        co_await std::move(t);
        *d = true;
    }(std::move(task), done);
    return done;
}

} // namespace

// Each test gets a fresh fake API server, a fake Places server, a client holding a token, and a
// page whose editor shows order 41. Notices and reported orders are captured into lists and
// cleared before every test.
class TestOrderCustomer : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    // A second server answers the maps autocomplete and details paths; init points the app at it
    // through QVT_PLACES_HOST.
    std::unique_ptr<FakeBackend> places;
    // The client is parented to the backend, so resetting the backend in cleanup deletes it and
    // this QPointer then reads null.
    QPointer<QVTMobileApiClient> client;
    // The page owns the editor, since the editor is created with the page as parent, so resetting
    // the page deletes the editor too.
    std::unique_ptr<QWidget> page;
    QPointer<OrderLayoutLabPageState> editor;
    // Receives every order the editor reports through onOrderUpdated, exactly as passed, so tests
    // can count saves and inspect the copy as received.
    QList<Order> updates;
    QList<CustNotice> notices;

    OrderLayoutLabPageConfig configFor(std::optional<Order> order)
    {
        OrderLayoutLabPageConfig config;
        config.order = std::move(order);
        config.client = client;
        // Appending here is the only way updates grows, so an empty list proves that no save
        // reached the editor's callback.
        config.onOrderUpdated = [this](const Order &o) { updates.append(o); };
        return config;
    }

    // Sets the order, its mode and the cart lines on the editor as if the page had loaded them.
    // The cart lines are a separate copy, which is why a saved order without items can leave the
    // cart untouched.
    void showOrder(const Order &order)
    {
        editor->order = order;
        editor->orderMode = order.mode;
        editor->cartItems = order.items;
    }

    WhiteField *dialogField(const QString &key) const
    {
        // Looks only inside the dialog route currently shown. When no dialog is open it returns
        // null, which lets QTRY_VERIFY wait for the dialog to be built.
        DialogRoute *route = DialogRoute::current();
        return route ? route->findChild<WhiteField *>(u"customerField_"_s + key) : nullptr;
    }

private Q_SLOTS:
    // A zero transition time makes dialog pushes and pops finish without waiting for an animation.
    void initTestCase() { DialogRoute::transitionMs = 0; }

    void init()
    {
        updates.clear();
        notices.clear();
        backend = std::make_unique<FakeBackend>();
        // Each server must listen before its origin or base URL is read a few lines below.
        QVERIFY(backend->listen());
        places = std::make_unique<FakeBackend>();
        QVERIFY(places->listen());
        // The Places host and key are set before any dialog state exists, so address lookups go to
        // the fake Places server.
        qputenv("QVT_PLACES_HOST", places->origin().toUtf8());
        qputenv("QVT_PLACES_API_KEY", "k");
        places->on("GET", kCustAutocomplete, custPlacesAnswer);
        places->on("GET", kCustDetails, custDetailsAnswer);
        // A save is followed by a loyalty request, as saveSendsTheFormInOrder shows; answering it
        // ok keeps that follow-up call from failing in every test.
        backend->on("GET", kCustLoyaltyPath, FakeReply::json(QJsonObject{{u"ok"_s, true}}));
        client = new QVTMobileApiClient(backend->baseUrl(), backend.get());
        client->restoreToken(u"tok"_s);
        page = std::make_unique<QWidget>();
        page->resize(1100, 800);
        // The editor is built with order 41 in its config, and showOrder then sets the same order
        // on its visible fields.
        editor = new OrderLayoutLabPageState(configFor(custOrder(41)), page.get());
        showOrder(custOrder(41));
        // Notices are recorded instead of displayed, so tests can assert on their text and tone.
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone tone) { notices.append({text, tone}); });
    }

    void cleanup()
    {
        // Pops every open dialog and processes events after each pop, so the removal takes effect
        // before DialogRoute::current is asked again. Without this, a dialog from one test would
        // still be open in the next.
        while (DialogRoute *route = DialogRoute::current()) {
            route->pop();
            QCoreApplication::processEvents();
        }
        qvtSetNoticePresenter({});
        // The page goes first, so the editor is destroyed while the client it was given still
        // exists.
        page.reset();
        backend.reset();
        places.reset();
        // Unsetting the variables leaves no Places host behind once its server is gone; the next
        // init sets them again.
        qunsetenv("QVT_PLACES_HOST");
        qunsetenv("QVT_PLACES_API_KEY");
    }

    // ---- prefill -----------------------------------------------------------------

    void prefill_data()
    {
        // Each entry is split at its first '=', so a value may itself contain commas and blanks,
        // as in "address=5 place Exemple, 99999 Villeexemple".
        QTest::addColumn<QStringList>("order"); // member=value of the order JSON
        QTest::addColumn<QString>("prefillPhone");
        QTest::addColumn<QStringList>("expected"); // first|last|street|zip|city|country|phone

        // The first word becomes the first name and the rest the last name, so "Client Exemple
        // Test" gives "Client" and "Exemple Test". The country falls back to France when the order
        // has no pays.
        QTest::newRow("three-word name") << QStringList{u"customer=Client Exemple Test"_s} << QString()
                                         << QStringList{u"Client"_s, u"Exemple Test"_s, {}, {}, {}, u"France"_s, {}};
        QTest::newRow("one-word name") << QStringList{u"customer=Marie"_s} << QString()
                                       << QStringList{u"Marie"_s, {}, {}, {}, {}, u"France"_s, {}};
        // platform_client is trimmed and wins over customer: "  Jo Livreur  " gives "Jo" and
        // "Livreur".
        QTest::newRow("marketplace name first")
            << QStringList{u"customer=Ignoré"_s, u"platform_client=  Jo Livreur  "_s} << QString()
            << QStringList{u"Jo"_s, u"Livreur"_s, {}, {}, {}, u"France"_s, {}};
        // A zip of "00000" and a city of "0" are read as empty, while a real adresse is kept.
        QTest::newRow("zeros emptied")
            << QStringList{u"customer=Ana"_s, u"adresse=3 rue Haute"_s, u"zip=00000"_s, u"city=0"_s}
            << QString() << QStringList{u"Ana"_s, {}, u"3 rue Haute"_s, {}, {}, u"France"_s, {}};
        // With no adresse, the one-line address fills the street whole, the zip from its
        // five-digit group, and the city from the piece after the comma, "99999 Villeexemple".
        QTest::newRow("one-line address completes")
            << QStringList{u"customer=Ana"_s, u"address=5 place Exemple, 99999 Villeexemple"_s} << QString()
            << QStringList{u"Ana"_s, {}, u"5 place Exemple, 99999 Villeexemple"_s, u"99999"_s,
                           u"99999 Villeexemple"_s, u"France"_s, {}};
        // An adresse of "0" counts as empty, and the street then comes from only the first comma
        // piece of the one-line address.
        QTest::newRow("zero street from the first piece")
            << QStringList{u"customer=Ana"_s, u"adresse=0"_s, u"address=5 place Exemple, 99999 Villeexemple"_s}
            << QString()
            << QStringList{u"Ana"_s, {}, u"5 place Exemple"_s, u"99999"_s, u"99999 Villeexemple"_s, u"France"_s, {}};
        // A British postcode "AB1 2CD" is picked out of the one-line address as the zip, while the
        // city member "Londres" is kept.
        QTest::newRow("british postcode")
            << QStringList{u"customer=Ana"_s, u"adresse=10 Example Road"_s, u"city=Londres"_s,
                           u"address=10 Example Road, AB1 2CD"_s}
            << QString() << QStringList{u"Ana"_s, {}, u"10 Example Road"_s, u"AB1 2CD"_s, u"Londres"_s, u"France"_s, {}};
        // Placeholder addresses, in any letter case, add no zip or city; compare this row with the
        // "RETRAIT COMPTOIR" row below.
        QTest::newRow("sur place fills nothing")
            << QStringList{u"customer=Ana"_s, u"adresse=3 rue Haute"_s, u"address=Sur place"_s} << QString()
            << QStringList{u"Ana"_s, {}, u"3 rue Haute"_s, {}, {}, u"France"_s, {}};
        QTest::newRow("retrait comptoir fills nothing")
            << QStringList{u"customer=Ana"_s, u"adresse=3 rue Haute"_s, u"address=RETRAIT COMPTOIR"_s} << QString()
            << QStringList{u"Ana"_s, {}, u"3 rue Haute"_s, {}, {}, u"France"_s, {}};
        // A given pays is kept, and the phone is regrouped in pairs.
        QTest::newRow("country kept, phone grouped")
            << QStringList{u"customer=Ana"_s, u"pays=Belgique"_s, u"phone=0612345678"_s} << QString()
            << QStringList{u"Ana"_s, {}, {}, {}, {}, u"Belgique"_s, u"06 12 34 56 78"_s};
        // A +33 number becomes national: the prefix turns into a leading 0.
        QTest::newRow("+33 phone as national")
            << QStringList{u"customer=Ana"_s, u"phone=+33 6 12 34 56 78"_s} << QString()
            << QStringList{u"Ana"_s, {}, {}, {}, {}, u"France"_s, u"06 12 34 56 78"_s};
        // A phone passed to the prefill replaces the order's own phone.
        QTest::newRow("prefill phone wins")
            << QStringList{u"customer=Ana"_s, u"phone=0611111111"_s} << u"07 98 76 54 32"_s
            << QStringList{u"Ana"_s, {}, {}, {}, {}, u"France"_s, u"07 98 76 54 32"_s};
    }
    void prefill()
    {
        QFETCH(QStringList, order);
        QFETCH(QString, prefillPhone);
        QFETCH(QStringList, expected);
        // Every member except id is inserted as a string, including zip and phone, so the prefill
        // reads them from string values.
        QJsonObject json{{u"id"_s, 5}};
        for (const QString &member : order)
            json.insert(member.section(u'=', 0, 0), member.section(u'=', 1));
        const OrderCustomerForm form = orderCustomerPrefill(Order::fromApiJson(json), prefillPhone);
        QCOMPARE((QStringList{form.firstName, form.lastName, form.street, form.zip, form.city, form.country, form.phone}),
                 expected);
        // The search text always starts empty after a prefill, whatever the order holds.
        QCOMPARE(form.search, QString());
    }

    // ---- phone rules -------------------------------------------------------------------

    void phoneRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("formatted");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("forSearch");
        // Ten digits are grouped in pairs and valid; nine digits are still grouped but invalid.
        QTest::newRow("ten digits") << u"0612345678"_s << u"06 12 34 56 78"_s << true << u"06 12 34 56 78"_s;
        QTest::newRow("nine digits") << u"061234567"_s << u"06 12 34 56 7"_s << false << u"06 12 34 56 7"_s;
        // +33 followed by nine digits converts to national and becomes valid. Other codes are kept
        // whole with their blanks removed, and stay invalid.
        QTest::newRow("+33") << u"+33 6 12 34 56 78"_s << u"06 12 34 56 78"_s << true << u"06 12 34 56 78"_s;
        QTest::newRow("+32 kept whole") << u"+32 470 12 34 56"_s << u"+32470123456"_s << false << u"+32470123456"_s;
        // +33 followed by a 0 would make eleven digits, so the text is not converted and only
        // loses its blanks.
        QTest::newRow("+33 and a zero") << u"+33 0612345678"_s << u"+330612345678"_s << false << u"+330612345678"_s;
        // Formatting cuts an eleventh digit away, yet validPhone on the raw text still fails.
        QTest::newRow("eleven digits cut, not valid")
            << u"06 12 34 56 78 9"_s << u"06 12 34 56 78"_s << false << u"06 12 34 56 78"_s;
        // Dots are dropped like blanks, leaving ten valid digits.
        QTest::newRow("dots") << u"06.12.34.56.78"_s << u"06 12 34 56 78"_s << true << u"06 12 34 56 78"_s;
        QTest::newRow("empty") << QString() << QString() << false << QString();
    }
    void phoneRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, formatted);
        QFETCH(bool, valid);
        QFETCH(QString, forSearch);
        QCOMPARE(formatPhone(text), formatted);
        QCOMPARE(validPhone(text), valid);
        // With formatPhone as its formatter, the search form matches the formatted text in every
        // row.
        QCOMPARE(cartPhoneForSearch(text, &formatPhone), forSearch);
        // Only digits are kept, in order, and at most ten: the twelve digits hidden in this string
        // give "0123456789".
        QCOMPARE(phoneDigits(u"a0b1c2d3e4f5g6h7i8j9k0l1"_s), u"0123456789"_s);
    }

    void numberFieldFilter_data()
    {
        // before is the field's text, proposed the text after an edit, and shown what the field
        // keeps; the cursor is put at the end of each text.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("digits grouped") << QString() << u"0612345"_s << u"06 12 34 5"_s;
        // A refused edit leaves the previous text unchanged.
        QTest::newRow("letters refused") << u"06"_s << u"06a"_s << u"06"_s;
        QTest::newRow("eleventh digit dropped") << u"06 12 34 56 78"_s << u"06 12 34 56 789"_s << u"06 12 34 56 78"_s;
        // A +33 number typed to its full length turns into the national grouped form.
        QTest::newRow("+33 typed becomes national") << u"+3361234567"_s << u"+33612345678"_s << u"06 12 34 56 78"_s;
        QTest::newRow("other + kept") << u"+3247"_s << u"+32470"_s << u"+32470"_s;
        // A + number may not grow to fifteen characters, but an edit that shortens one, here from
        // sixteen to fifteen characters, is still accepted. The next row shows the same fifteen
        // characters refused when they come from fourteen.
        QTest::newRow("long + number may shrink") << u"+324701234561234"_s << u"+32470123456123"_s << u"+32470123456123"_s;
        QTest::newRow("fifteen characters refused") << u"+3247012345612"_s << u"+32470123456123"_s << u"+3247012345612"_s;
    }
    void numberFieldFilter()
    {
        QFETCH(QString, before);
        QFETCH(QString, proposed);
        QFETCH(QString, shown);
        const TextEditValue out = orderPhoneFieldEdit({before, int(before.size())}, {proposed, int(proposed.size())});
        QCOMPARE(out.text, shown);
    }

    // ---- customer search -----------------------------------------------------------------

    void customerSearchKeepsTheLastAnswer()
    {
        // Names the customer after the query and uses the query length as the id. Queries shorter
        // than three characters are answered after 200 ms, so the answer to "M" lands after the
        // answer to "Mar". The second array entry is not an object, and the results below still
        // hold exactly one customer.
        backend->on("GET", kCustSearchPath, [](const FakeRequest &request) {
            const QString q = request.queryValue(u"q"_s);
            FakeReply reply = FakeReply::json(QJsonObject{
                {u"ok"_s, true},
                {u"customers"_s, QJsonArray{custCustomer(q.size(), q, u"Nom"_s, u"0612345678"_s), u"pas un client"_s}}});
            return q.size() < 3 ? reply.withDelay(200) : reply;
        });
        OrderCustomerDialogState state(editor, client, editor->order);
        QSignalSpy answered(client->httpClient(), &QNetworkAccessManager::finished);
        // A single character already starts a search, and the searching flag is set at once.
        state.searchChanged(u"M"_s); // one character already searches
        QVERIFY(state.customerSearching);
        // Waits until the "M" request has reached the server, so that both requests are in flight
        // together.
        QTRY_COMPARE(backend->countTo(kCustSearchPath), 1);
        state.searchChanged(u"Mar"_s);
        QTRY_VERIFY(!state.customerSearching);
        QCOMPARE(state.customerResults.size(), 1);
        QCOMPARE(state.customerResults.first().firstName, u"Mar"_s);
        // Both replies have finished, the late one included, yet the results still show "Mar":
        // only the answer to the latest query is applied.
        QTRY_COMPARE(answered.size(), 2); // the late answer to "M"
        QCoreApplication::processEvents();
        QCOMPARE(state.customerResults.first().firstName, u"Mar"_s);
        const FakeRequest request = backend->requestsTo(kCustSearchPath).last();
        QCOMPARE(request.queryValue(u"q"_s), u"Mar"_s);
        QCOMPARE(request.queryValue(u"limit"_s), u"8"_s);

        // Blank text clears the results and the searching flag without sending a request, so the
        // count stays at two.
        state.searchChanged(u"   "_s);
        QVERIFY(state.customerResults.isEmpty());
        QVERIFY(!state.customerSearching);
        QCOMPARE(backend->countTo(kCustSearchPath), 2);
    }

    void customerSearchRefusalShowsItsMessage()
    {
        // A 503 answer with no ok member puts the server's own message into customerSearchError.
        backend->on("GET", kCustSearchPath, FakeReply::json(QJsonObject{{u"message"_s, u"Recherche fermée"_s}}, 503));
        OrderCustomerDialogState state(editor, client, editor->order);
        state.searchChanged(u"Ana"_s);
        QTRY_VERIFY(!state.customerSearching);
        QCOMPARE(state.customerSearchError, u"Recherche fermée"_s);
    }

    void pickingACustomerFillsTheForm()
    {
        OrderCustomerDialogState state(editor, client, editor->order);
        // The phone is in +33 form, to show that picking a customer converts it to national and
        // groups it.
        state.customerResults = {AppCustomer::fromApiJson(custCustomer(7, u"Lucas"_s, u"Bernard"_s, u"+33798765432"_s))};
        state.form.note = u"garder"_s;
        QSignalSpy replaced(&state, &OrderCustomerDialogState::formReplaced);
        // Picking replaces the form in one step and emits formReplaced once. It sets the customer
        // id, sets the search text to first and last name, keeps the note typed before, clears the
        // results, and schedules a quote because the address changed.
        state.pickCustomer(state.customerResults.first());
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(state.customerId, qint64(7));
        QCOMPARE(state.form.search, u"Lucas Bernard"_s);
        QCOMPARE(state.form.firstName, u"Lucas"_s);
        QCOMPARE(state.form.street, u"4 Rue Mercière"_s);
        QCOMPARE(state.form.country, u"France"_s);
        QCOMPARE(state.form.phone, u"07 98 76 54 32"_s);
        QCOMPARE(state.form.note, u"garder"_s);
        QVERIFY(state.customerResults.isEmpty());
        QVERIFY(state.quotePending());
    }

    // ---- address suggestions --------------------------------------------------------------

    void addressSearchWaitsAndNeedsThreeCharacters()
    {
        OrderCustomerDialogState state(editor, client, editor->order);
        // Address lookups wait 220 ms by default. Two characters start nothing; from three on, the
        // searching state and the suggestion box show at once, before the delay has run.
        QCOMPARE(state.addressDelay, std::chrono::milliseconds(220));
        state.streetChanged(u"ru"_s);
        QVERIFY(!state.addressSearching);
        QVERIFY(!state.addressBoxShown());
        state.streetChanged(u"rue"_s);
        QVERIFY(state.addressSearching); // "Recherche..." at once
        QVERIFY(state.addressBoxShown());
        QTRY_VERIFY(!state.addressSearching);
        QCOMPARE(places->countTo(kCustAutocomplete), 1);
        QCOMPARE(state.addressSuggestions.size(), 1);
        QCOMPARE(state.addressSuggestions.first().secondaryText, u"Lyon, France"_s);
        QCOMPARE(places->requestsTo(kCustAutocomplete).first().queryValue(u"input"_s), u"rue"_s);
    }

    void twoQuickAddressChangesAskOnce()
    {
        OrderCustomerDialogState state(editor, client, editor->order);
        // With a 20 ms wait, two quick edits are merged into one request that carries only the
        // last text, "rue V".
        state.addressDelay = std::chrono::milliseconds(20);
        state.streetChanged(u"rue"_s);
        state.streetChanged(u"rue V"_s);
        QTRY_VERIFY(!state.addressSearching);
        QCOMPARE(places->countTo(kCustAutocomplete), 1);
        QCOMPARE(places->requestsTo(kCustAutocomplete).first().queryValue(u"input"_s), u"rue V"_s);
        QCOMPARE(state.addressSuggestions.first().mainText, u"rue V"_s);
    }

    void pickingASuggestionFillsTheAddress()
    {
        OrderCustomerDialogState state(editor, client, editor->order);
        // The country is set to Suisse first, to show that the details answer overwrites it with
        // France.
        state.form.country = u"Suisse"_s;
        QVTGooglePlaceSuggestion suggestion;
        suggestion.placeId = u"p-12"_s;
        suggestion.description = u"12 Rue de la République, Lyon"_s;
        // Awaiting the pick resolves the place details and fills the form; the lookup then ends
        // and a delivery quote is scheduled.
        QVERIFY(await(state.pickGoogleAddress(suggestion)).ok());
        QCOMPARE(state.form.street, u"12 Rue de la République"_s);
        QCOMPARE(state.form.zip, u"69002"_s);
        QCOMPARE(state.form.city, u"Lyon"_s);
        QCOMPARE(state.form.country, u"France"_s);
        QVERIFY(!state.addressSearching);
        QVERIFY(state.quotePending());
    }

    void aBrokenLookupSaysSo()
    {
        // An HTML body cannot be read as the details JSON. The pick still completes, sets the
        // fixed addressError text, and leaves the street as it was.
        places->on("GET", kCustDetails, FakeReply::text("<html>", 200, "text/html"));
        OrderCustomerDialogState state(editor, client, editor->order);
        const QString street = state.form.street;
        QVERIFY(await(state.pickGoogleAddress(QVTGooglePlaceSuggestion{u"p"_s, u"d"_s, u"d"_s, {}})).ok());
        QCOMPARE(state.addressError, u"Adresse Google impossible."_s);
        QCOMPARE(state.form.street, street);
    }

    // ---- delivery quote ---------------------------------------------------------------------

    void quoteOnlyForDeliveryWithAFullAddress()
    {
        backend->on("POST", kCustQuotePath,
                    FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"message"_s, u"2,4 km"_s}}));
        OrderCustomerDialogState takeaway(editor, client, custOrder(41, u"ae"_s));
        // The quote waits 450 ms by default. A takeaway order ("ae") still marks a quote as
        // pending, but it clears without a message or a request.
        QCOMPARE(takeaway.quoteDelay, std::chrono::milliseconds(450));
        takeaway.quoteDelay = std::chrono::milliseconds(0);
        takeaway.streetChanged(u"12 rue Neuve"_s);
        QVERIFY(takeaway.quotePending());
        QTRY_VERIFY(!takeaway.quotePending());
        QVERIFY(takeaway.quoteMessage.isEmpty());

        // "DEL" in upper case counts as delivery, yet a cleared zip makes the address incomplete,
        // so no quote is asked for.
        OrderCustomerDialogState noZip(editor, client, custOrder(41, u"DEL"_s));
        noZip.quoteDelay = std::chrono::milliseconds(0);
        noZip.form.zip.clear();
        noZip.streetChanged(u"12 rue Neuve"_s);
        QTRY_VERIFY(!noZip.quotePending());

        OrderCustomerDialogState dbr(editor, client, custOrder(41, u"dbr"_s)); // only "del" counts
        dbr.quoteDelay = std::chrono::milliseconds(0);
        dbr.streetChanged(u"12 rue Neuve"_s);
        QTRY_VERIFY(!dbr.quotePending());
        // None of the three cases above reached the quote endpoint.
        QCOMPARE(backend->countTo(kCustQuotePath), 0);

        OrderCustomerDialogState delivery(editor, client, custOrder(41, u"DEL"_s));
        delivery.quoteDelay = std::chrono::milliseconds(30);
        delivery.streetChanged(u"12 rue Neuve B"_s);
        // The second edit inside the 30 ms wait restarts it, so one request is sent with "12 rue
        // Neuve Bis", the zip, the city and the country, in that field order.
        delivery.streetChanged(u"12 rue Neuve Bis"_s); // restarts the wait
        QTRY_COMPARE(delivery.quoteMessage, u"2,4 km"_s);
        QVERIFY(delivery.quoteOk);
        QCOMPARE(backend->countTo(kCustQuotePath), 1);
        const FakeRequest request = backend->requestsTo(kCustQuotePath).first();
        QCOMPARE(request.form(), (QList<QPair<QString, QString>>{{u"adresse"_s, u"12 rue Neuve Bis"_s},
                                                               {u"zip"_s, u"69002"_s},
                                                               {u"city"_s, u"Lyon"_s},
                                                               {u"pays"_s, u"France"_s}}));
    }

    void quoteFailureShowsTheFixedText()
    {
        // ok false makes the state show its own fixed text in place of the server's "Hors zone".
        backend->on("POST", kCustQuotePath,
                    FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Hors zone"_s}}));
        OrderCustomerDialogState state(editor, client, editor->order);
        QVERIFY(await(state.refreshDeliveryQuote()).ok());
        QVERIFY(!state.quoteOk);
        QCOMPARE(state.quoteMessage, u"Impossible de calculer la distance de livraison."_s);
    }

    // ---- save ---------------------------------------------------------------------------------

    void saveSendsTheFormInOrder()
    {
        QJsonObject saved = custOrderJson(41);
        saved.insert(u"customer"_s, u"Ana Roy"_s);
        saved.insert(u"customer_id"_s, 9);
        // Without items, the reply's order keeps the cart lines the editor already held, while the
        // order reported to the callback stays as received, with none.
        saved.remove(u"items"_s); // the reply's order without lines keeps the cart's
        backend->on("POST", kCustUpdatePath, FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, saved}}));
        OrderCustomerDialogState state(editor, client, editor->order);
        QSignalSpy closing(&state, &OrderCustomerDialogState::closeRequested);
        state.customerId = 9;
        // The padded first name is sent trimmed, as "Ana", and the phone is sent grouped.
        state.form.firstName = u" Ana "_s;
        state.form.lastName = u"Roy"_s;
        state.form.phone = u"0612345678"_s;
        QVERIFY(await(state.saveCustomer()).ok());
        QCOMPARE(closing.size(), 1);
        const QList<QPair<QString, QString>> form = backend->requestsTo(kCustUpdatePath).first().form();
        QStringList keys;
        for (const auto &[key, value] : form)
            keys << key;
        // The form fields are posted in this fixed order, with the order id and customer id first
        // and the note from the order last.
        QCOMPARE(keys, (QStringList{u"order_id"_s, u"customer_id"_s, u"first_name"_s, u"last_name"_s, u"phone"_s,
                                    u"adresse"_s, u"complement"_s, u"zip"_s, u"city"_s, u"pays"_s, u"note"_s}));
        QCOMPARE(form.at(0).second, u"41"_s);
        QCOMPARE(form.at(1).second, u"9"_s);
        QCOMPARE(form.at(2).second, u"Ana"_s);
        QCOMPARE(form.at(4).second, u"06 12 34 56 78"_s);
        QCOMPARE(form.at(10).second, u"Sonner deux fois"_s);
        QCOMPARE(editor->order.customer, u"Ana Roy"_s);
        QCOMPARE(editor->cartItems.size(), 1); // completed from the previous copy
        QCOMPARE(updates.size(), 1);
        QVERIFY(updates.first().items.isEmpty()); // reported as received
        // A successful save is followed by one loyalty request, a "Client mis à jour" notice, and
        // the dialog being asked to close.
        QTRY_COMPARE(backend->countTo(kCustLoyaltyPath), 1);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().text, u"Client mis à jour"_s);
        QVERIFY(!state.saving);
    }

    void saveShowsTheLastNewOrderQuote()
    {
        backend->on("POST", kCustUpdatePath, FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, custOrderJson(41)}}));
        // A delivery quote the client already holds with ok false replaces the success notice with
        // its message, shown as a warning.
        client->setDeliveryQuote(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Adresse trop loin"_s}});
        OrderCustomerDialogState state(editor, client, editor->order);
        QVERIFY(await(state.saveCustomer()).ok());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().text, u"Adresse trop loin"_s);
        QCOMPARE(notices.first().tone, QVTNoticeTone::warning);
    }

    void saveRefusals_data()
    {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("phone");
        // Each of these rows, whether a nine-digit phone, a blank first name or a non-French
        // number, gives the same notice and sends nothing.
        QTest::newRow("nine digits") << u"Ana"_s << u"061234567"_s;
        QTest::newRow("no first name") << u"  "_s << u"0612345678"_s;
        QTest::newRow("Belgian number") << u"Ana"_s << u"+32 470 12 34 56"_s;
    }
    void saveRefusals()
    {
        QFETCH(QString, firstName);
        QFETCH(QString, phone);
        OrderCustomerDialogState state(editor, client, editor->order);
        state.form.firstName = firstName;
        state.form.phone = phone;
        QVERIFY(await(state.saveCustomer()).ok());
        QCOMPARE(backend->countTo(kCustUpdatePath), 0);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().text, u"Prénom et téléphone obligatoires."_s);
        QVERIFY(!state.saving);
    }

    void saveRefusedByTheBackend()
    {
        // A 422 refusal keeps the dialog open, clears the saving flag, shows the server's message,
        // and reports no order.
        backend->on("POST", kCustUpdatePath, FakeReply::json(QJsonObject{{u"message"_s, u"Client bloqué"_s}}, 422));
        OrderCustomerDialogState state(editor, client, editor->order);
        QSignalSpy closing(&state, &OrderCustomerDialogState::closeRequested);
        QVERIFY(await(state.saveCustomer()).ok());
        QCOMPARE(closing.size(), 0);
        QVERIFY(!state.saving);
        QCOMPARE(notices.first().text, u"Client bloqué"_s);
        QVERIFY(updates.isEmpty());
    }

    void aSaveAnsweredAfterTheDialogClosedChangesNothing()
    {
        // The reply is held back 150 ms, so the dialog can be closed while the save is still in
        // flight.
        backend->on("POST", kCustUpdatePath,
                    FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, custOrderJson(41)}}).withDelay(150));
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QSignalSpy answered(client->httpClient(), &QNetworkAccessManager::finished);
        auto closed = custStart(editor->openClientModal());
        QTRY_VERIFY(dialogField(u"firstName"_s));
        auto *save = DialogRoute::current()->findChild<SolidSiteBtn *>(u"customerSaveButton"_s);
        QVERIFY(save);
        QCOMPARE(save->props().label, u"Enregistrer"_s);
        save->tap();
        // The button label switches to "Enregistrement..." as soon as it is tapped, before any
        // answer comes back.
        QCOMPARE(save->props().label, u"Enregistrement..."_s);
        DialogRoute::current()->pop();
        QTRY_VERIFY(*closed);
        // Once the late reply has finished and its events have run, the editor's order, the
        // reported updates and the notices are all unchanged, although the server did receive the
        // save.
        QTRY_COMPARE(answered.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(backend->countTo(kCustUpdatePath), 1);
        QVERIFY(updates.isEmpty());
        QCOMPARE(editor->order.customer, u"Client Exemple Test"_s);
        QVERIFY(notices.isEmpty());
    }

    // ---- the dialog -----------------------------------------------------------------------------

    void demoOrderOpensNothing()
    {
        page->show();
        // Opening the dialog on the demo order finishes with no dialog and no notice.
        showOrder(OrderLayoutLabPageState::demoOrder());
        QVERIFY(await(editor->openClientModal()).ok());
        QVERIFY(!DialogRoute::current());
        QVERIFY(notices.isEmpty()); // "API indisponible pour ce client." is never shown
    }

    void dialogOpensWithThePrefilledNumberAndSaves()
    {
        QJsonObject saved = custOrderJson(41);
        saved.insert(u"customer_id"_s, 3);
        backend->on("POST", kCustUpdatePath, FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, saved}}));
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // The phone passed in is shown in place of the order's own, while the names are still
        // split from the order's customer.
        auto closed = custStart(editor->openClientModal(u"07 98 76 54 32"_s));
        QTRY_VERIFY(dialogField(u"phone"_s));
        QVERIFY(dialogField(u"search"_s));
        QCOMPARE(dialogField(u"phone"_s)->text(), u"07 98 76 54 32"_s);
        QCOMPARE(dialogField(u"firstName"_s)->text(), u"Client"_s);
        QCOMPARE(dialogField(u"lastName"_s)->text(), u"Exemple Test"_s);
        // Typing in "Numéro": digits only, grouped.
        QLineEdit *phone = dialogField(u"phone"_s)->editor();
        phone->clear();
        phone->setFocus();
        // The letter is refused, and the digits stop at ten, so "06a123456789" is shown as "06 12
        // 34 56 78".
        QTest::keyClicks(phone, u"06a123456789"_s);
        QCOMPARE(phone->text(), u"06 12 34 56 78"_s);
        auto *save = DialogRoute::current()->findChild<SolidSiteBtn *>(u"customerSaveButton"_s);
        save->tap();
        QTRY_VERIFY(*closed);
        QCOMPARE(backend->requestsTo(kCustUpdatePath).first().formValue(u"phone"_s), u"06 12 34 56 78"_s);
        // The customer id is taken from the saved order in the reply.
        QCOMPARE(editor->order.customer_id, qint64(3));
    }

    void marketplaceOrdersAreReadOnly_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("label");
        // The type is matched regardless of letter case, and "uber" and "ubereats" share one
        // label.
        QTest::newRow("deliveroo") << u"DeliveRoo"_s << u"Commande passée via Deliveroo"_s;
        QTest::newRow("uber") << u"uber"_s << u"Commande passée via Uber Eats"_s;
        QTest::newRow("ubereats") << u"ubereats"_s << u"Commande passée via Uber Eats"_s;
    }
    void marketplaceOrdersAreReadOnly()
    {
        QFETCH(QString, type);
        QFETCH(QString, label);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        showOrder(custOrder(41, u"dbd"_s, type));
        auto closed = custStart(editor->openClientModal());
        QTRY_VERIFY(dialogField(u"firstName"_s));
        // Marketplace orders get no search field, and their fields are read-only; the save button
        // shows the platform label and does nothing when tapped.
        QVERIFY(!dialogField(u"search"_s));
        for (const QString &key : {u"firstName"_s, u"street"_s, u"phone"_s, u"note"_s})
            QVERIFY(dialogField(key)->editor()->isReadOnly());
        auto *save = DialogRoute::current()->findChild<SolidSiteBtn *>(u"customerSaveButton"_s);
        QCOMPARE(save->props().label, label);
        QVERIFY(!save->hasTapAction());
        DialogRoute::current()->pop();
        QTRY_VERIFY(*closed);
    }

    void suggestionBoxAndResultsOnScreen()
    {
        backend->on("GET", kCustSearchPath,
                    FakeReply::json(QJsonObject{{u"ok"_s, true},
                                                {u"customers"_s, QJsonArray{custCustomer(7, u"Lucas"_s, u"Bernard"_s,
                                                                                         u"0798765432"_s)}}}));
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        auto closed = custStart(editor->openClientModal());
        QTRY_VERIFY(dialogField(u"search"_s));
        QLineEdit *search = dialogField(u"search"_s)->editor();
        search->setFocus();
        // Two characters are enough to list the customer under the object name "customerResult_"
        // plus the id. The row shows the raw phone, while the form shows it grouped once the row
        // is clicked.
        QTest::keyClicks(search, u"Lu"_s);
        QPushButton *row = nullptr;
        QTRY_VERIFY((row = DialogRoute::current()->findChild<QPushButton *>(u"customerResult_7"_s)));
        QCOMPARE(row->text(), u"Lucas Bernard • 0798765432"_s);
        row->click();
        QCOMPARE(dialogField(u"firstName"_s)->text(), u"Lucas"_s);
        QCOMPARE(dialogField(u"phone"_s)->text(), u"07 98 76 54 32"_s);
        QCOMPARE(dialogField(u"search"_s)->text(), u"Lucas Bernard"_s);

        QLineEdit *street = dialogField(u"street"_s)->editor();
        street->clear();
        street->setFocus();
        // Typing "rue" first shows the searching label and then a suggestion. Clicking the
        // suggestion fills the street and zip from the details answer.
        QTest::keyClicks(street, u"rue"_s);
        QTRY_VERIFY(DialogRoute::current()->findChild<QLabel *>(u"customerAddressSearching"_s));
        QPushButton *suggestion = nullptr;
        QTRY_VERIFY((suggestion = DialogRoute::current()->findChild<QPushButton *>(u"customerSuggestion"_s)));
        suggestion->click();
        QTRY_COMPARE(dialogField(u"street"_s)->text(), u"12 Rue de la République"_s);
        QCOMPARE(dialogField(u"zip"_s)->text(), u"69002"_s);
        DialogRoute::current()->pop();
        QTRY_VERIFY(*closed);
    }

    // ---- the cart's phone field -------------------------------------------------------------------

    void cartPhoneFieldFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Unlike the order dialog, this field keeps a +33 number in international form, only
        // without blanks. After +33 it accepts at most nine more digits.
        QTest::newRow("ten digits in pairs") << u"0612345678"_s << u"06 12 34 56 78"_s;
        QTest::newRow("eleventh digit refused") << u"06123456789"_s << u"06 12 34 56 78"_s;
        QTest::newRow("+33 kept without blanks") << u"+33 612345678"_s << u"+33612345678"_s;
        QTest::newRow("twelfth digit after + refused") << u"+336123456789"_s << u"+33612345678"_s;
        QTest::newRow("letters refused") << u"06ab12"_s << u"06 12"_s;
    }
    void cartPhoneFieldFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QString controller;
        // With no search action, the search button is disabled; the callback receives exactly the
        // text shown in the field.
        CartPhoneField field({.text = {},
                              .format = &formatPhone,
                              .search = {},
                              .onTextChanged = [&controller](const QString &t) { controller = t; }});
        field.show();
        field.editor()->setFocus();
        QTest::keyClicks(field.editor(), typed);
        QCOMPARE(field.editor()->text(), shown);
        QCOMPARE(controller, shown);
        QVERIFY(!field.searchButton()->isEnabled());
    }

    void cartPhoneKeypad()
    {
        QWidget window;
        window.resize(500, 700);
        auto *column = new QVBoxLayout(&window);
        auto *other = new QPushButton(u"ailleurs"_s, &window);
        column->addWidget(other);
        column->addStretch(1);
        int searches = 0;
        QString controller;
        auto *field = new CartPhoneField({.text = {},
                                          .format = &formatPhone,
                                          .search = [&searches] { ++searches; },
                                          .onTextChanged = [&controller](const QString &t) { controller = t; }},
                                         &window);
        column->addWidget(field);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(field->editor(), Qt::LeftButton);
        QVERIFY(field->keypadShown());
        QWidget *panel = field->keypadPanel();
        const QPoint fieldTop = field->editor()->parentWidget()->mapTo(&window, QPoint(0, 0));
        // The keypad opens above the field: its bottom edge sits 6 px over the top of the editor's
        // parent, and it is aligned to that parent's left edge.
        QCOMPARE(panel->geometry().bottom() + 1, fieldTop.y() - 6);
        QCOMPARE(panel->x(), fieldTop.x());
        for (const QString &key : {u"0"_s, u"6"_s, u"1"_s, u"2"_s})
            field->keypad()->keyButton(key)->click();
        QCOMPARE(field->editor()->text(), u"06 12"_s);
        QCOMPARE(controller, u"06 12"_s);
        // Backspace removes the last digit along with the grouping blank before it, so "06 12"
        // becomes "06 1".
        field->keypad()->keyButton(u"backspace"_s)->click();
        QCOMPARE(field->editor()->text(), u"06 1"_s);
        // Clicks inside the keypad keep it open; a click on another widget closes it.
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(2, 2)); // inside the keypad: stays
        QVERIFY(field->keypadShown());
        QTest::mouseClick(other, Qt::LeftButton);
        QVERIFY(!field->keypadShown());
        QTest::mouseClick(field->editor(), Qt::LeftButton);
        QVERIFY(field->keypadShown());
        // Submit runs the search action once and closes the keypad. Once the search action is
        // removed, both the submit key and the search button are disabled.
        field->keypad()->keyButton(u"submit"_s)->click();
        QCOMPARE(searches, 1);
        QVERIFY(!field->keypadShown());
        field->setSearchAction({});
        QTest::mouseClick(field->editor(), Qt::LeftButton);
        QVERIFY(!field->keypad()->keyButton(u"submit"_s)->isEnabled());
        QVERIFY(!field->searchButton()->isEnabled());
    }
};

QTEST_MAIN(TestOrderCustomer)
#include "tst_order_customer.moc"
