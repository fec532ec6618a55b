// The order print menu's state: choices, the invoice form and its address search.

#include "fake_backend.h"
#include "mobile_api_client.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "printing/order_print_dialog.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace {

// Requests to these paths are answered by the fake backend that init points the client at.
const QString kPlacesAutocomplete = u"/maps/api/place/autocomplete/json"_s;
const QString kPlacesDetails = u"/maps/api/place/details/json"_s;

// Autocomplete answers naming the text they answer, the short texts late.
FakeReply placesAnswer(const FakeRequest &request)
{
    // Each prediction echoes its input, so a test can tell which typed text a suggestion answers.
    const QString input = request.queryValue(u"input"_s);
    QJsonArray predictions;
    predictions.append(QJsonObject{{u"description"_s, QString(u"Résultat pour "_s + input)}, {u"place_id"_s, u"p1"_s}});
    FakeReply reply = FakeReply::json(QJsonObject{{u"status"_s, u"OK"_s}, {u"predictions"_s, predictions}});
    // Inputs shorter than six characters are answered 150 ms late. "rue" (3) arrives after "rue
    // Victor" (10), which fastTypingKeepsTheLastAnswer relies on.
    if (input.size() < 6)
        reply.withDelay(150);
    return reply;
}

} // namespace

// Each test gets a fresh fake places server, client and dialog state. searchDelay is 0, so an
// address search starts at once unless a test sets a pause.
class TestOrderPrintDialog : public QObject
{
    Q_OBJECT

    FakeBackend *m_places = nullptr;
    QVTMobileApiClient *m_client = nullptr;
    OrderPrintDialogState *m_state = nullptr;

private Q_SLOTS:
    void init()
    {
        m_places = new FakeBackend(this);
        QVERIFY(m_places->listen());
        // The environment points places requests at the fake backend with a dummy key; cleanup
        // unsets both.
        qputenv("QVT_PLACES_HOST", m_places->origin().toUtf8());
        qputenv("QVT_PLACES_API_KEY", "k");
        m_client = new QVTMobileApiClient(u"http://127.0.0.1:9/admin/mobile_api"_s, this);
        m_state = new OrderPrintDialogState(m_client, this);
        m_state->searchDelay = std::chrono::milliseconds(0);
        m_places->on("GET", kPlacesAutocomplete, placesAnswer);
    }
    void cleanup()
    {
        // The state is deleted before the client it was built with.
        delete m_state;
        delete m_client;
        delete m_places;
        qunsetenv("QVT_PLACES_HOST");
        qunsetenv("QVT_PLACES_API_KEY");
    }

    void menuChoices()
    {
        m_state->chooseSimplifiedTicket();
        // A simplified ticket gives a simplified result without billing; a detailed ticket is
        // neither.
        QVERIFY(m_state->result() && m_state->result()->simplified && !m_state->result()->billing);
        OrderPrintDialogState detailed(m_client);
        detailed.chooseDetailedTicket();
        QVERIFY(detailed.result() && !detailed.result()->simplified && !detailed.result()->billing);
    }

    void invoice_data()
    {
        // Each entry is member=value. The invoice is accepted with a non-blank company, or with
        // both first and last names. A company of spaces counts as missing.
        QTest::addColumn<QStringList>("fields"); // member=value
        QTest::addColumn<bool>("simplified");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("company only") << QStringList{u"company= ACME "_s} << false << true;
        QTest::newRow("first and last name, simplified")
            << QStringList{u"first_name=Ana"_s, u"last_name=Roy"_s} << true << true;
        QTest::newRow("first name only") << QStringList{u"first_name=Ana"_s} << false << false;
        QTest::newRow("blank company") << QStringList{u"company=   "_s, u"last_name=Roy"_s} << false << false;
    }
    void invoice()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, simplified);
        QFETCH(bool, accepted);
        m_state->chooseInvoice();
        QVERIFY(m_state->invoiceMode());
        for (const QString &f : fields)
            m_state->setField(f.section(u'=', 0, 0), f.section(u'=', 1));
        m_state->setSimplified(simplified);
        m_state->printInvoice();
        if (!accepted) {
            QVERIFY(!m_state->result());
            QCOMPARE(m_state->invoiceError(), u"Renseignez le nom de l’entreprise ou le prénom et le nom."_s);
            return;
        }
        QVERIFY(m_state->result());
        QCOMPARE(m_state->result()->simplified, simplified);
        const QJsonObject billing = *m_state->result()->billing;
        // Billing has eight members, each the trimmed text of its field in
        // kOrderPrintBillingFields, so " ACME " is sent as "ACME".
        QCOMPARE(billing.size(), 8);
        for (const OrderPrintBillingField &f : kOrderPrintBillingFields)
            QCOMPARE(billing.value(QLatin1String(f.member)).toString(), m_state->field(QLatin1String(f.member)).trimmed());
    }

    // setField cuts text to the field's limit: 81 characters of first name keep 80, the company
    // keeps 120 and siret keeps 32.
    void fieldLimits()
    {
        m_state->setField(u"first_name"_s, QString(81, u'a'));
        QCOMPARE(m_state->field(u"first_name"_s).size(), 80);
        m_state->setField(u"company"_s, QString(200, u'c'));
        QCOMPARE(m_state->field(u"company"_s).size(), 120);
        m_state->setField(u"siret"_s, QString(40, u'1'));
        QCOMPARE(m_state->field(u"siret"_s).size(), 32);
    }

    void twoCharactersSendNothing()
    {
        // A 300 ms pause makes it visible that a search is pending while no request has been sent
        // yet.
        m_state->searchDelay = std::chrono::milliseconds(300);
        // Two characters start no search and show no suggestion box; three characters start one
        // after the pause.
        m_state->setField(u"address"_s, u"ru"_s);
        QVERIFY(!m_state->searching() && !m_state->addressBoxShown());
        m_state->setField(u"address"_s, u"rue"_s);
        QVERIFY(m_state->searching());
        QCOMPARE(m_places->countTo(kPlacesAutocomplete), 0); // not before the pause
        QTRY_COMPARE(m_state->suggestions().size(), 1);
        QCOMPARE(m_places->countTo(kPlacesAutocomplete), 1);
        QCOMPARE(m_places->requestsTo(kPlacesAutocomplete).first().queryValue(u"input"_s), u"rue"_s);
    }

    // The first text's answer comes after the second's: only the latest counts.
    void fastTypingKeepsTheLastAnswer()
    {
        // Counts replies finished by the client's network manager, so the test can wait for the
        // late "rue" answer as well.
        QSignalSpy answered(m_client->httpClient(), &QNetworkAccessManager::finished);
        m_state->setField(u"address"_s, u"rue"_s);
        QTRY_COMPARE(m_places->countTo(kPlacesAutocomplete), 1);
        m_state->setField(u"address"_s, u"rue Victor"_s);
        QTRY_COMPARE(m_state->suggestions().size(), 1);
        QCOMPARE(m_state->suggestions().first().description, u"Résultat pour rue Victor"_s);
        QSignalSpy changes(m_state, &OrderPrintDialogState::changed);
        // The late answer for "rue" arrives and is dropped.
        QTRY_COMPARE(answered.size(), 2);
        QCOMPARE(m_state->suggestions().first().description, u"Résultat pour rue Victor"_s);
        // The late answer neither replaces the suggestions nor emits changed.
        QCOMPARE(changes.size(), 0);
    }

    // Picking a suggestion fetches its details and fills the postal code and city from the address
    // components. The address is kept because the details carry no street, and the focus-dropped
    // signal is emitted once.
    void pickingFillsPostalCodeAndCity()
    {
        m_places->on("GET", kPlacesDetails, FakeReply::json(qvtJson(R"({"status":"OK","result":{"address_components":[
            {"long_name":"69002","types":["postal_code"]},{"long_name":"Lyon","types":["locality"]}]}})")));
        m_state->setField(u"address"_s, u"rue Victor"_s);
        QTRY_COMPARE(m_state->suggestions().size(), 1);
        QSignalSpy focus(m_state, &OrderPrintDialogState::addressFocusDropped);
        QCoro::waitFor(m_state->pickSuggestion(m_state->suggestions().first()));
        QCOMPARE(focus.size(), 1);
        QVERIFY(!m_state->searching());
        QCOMPARE(m_state->field(u"address"_s), u"rue Victor"_s); // no street in the details: kept
        QCOMPARE(m_state->field(u"postal_code"_s), u"69002"_s);
        QCOMPARE(m_state->field(u"city"_s), u"Lyon"_s);
        // Filling the fields programmatically does not start another autocomplete request.
        QCOMPARE(m_places->countTo(kPlacesAutocomplete), 1); // filling starts no search
    }

    // On screen: the menu, then the invoice form in the same dialog, typed and printed.
    void dialogOnScreen()
    {
        // Zero transitions let routes switch without waiting for animations.
        DialogRoute::transitionMs = 0;
        QWidget window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::optional<OrderPrintSelection> picked;
        bool done = false;
        QCoro::connect(showOrderPrintDialog(&window, m_client), &window,
                       [&](std::optional<OrderPrintSelection> s) { picked = s; done = true; });
        QTRY_VERIFY(DialogRoute::current());
        // Finds a visible TapWidget by accessible name in the current route; hidden widgets are
        // skipped, so an option the form hides is not found.
        const auto byName = [](const QString &name) -> TapWidget * {
            for (TapWidget *w : DialogRoute::current()->findChildren<TapWidget *>())
                if (w->accessibleName() == name && w->isVisible())
                    return w;
            return nullptr;
        };
        QTRY_VERIFY(byName(u"Facture"_s));
        // "Facture" switches the same dialog to the invoice form, titled "Facture".
        QPointer<DialogRoute> menu = DialogRoute::current();
        QSignalSpy menuClosed(menu.data(), &DialogRoute::closed);
        const auto titled = [](const QString &text) {
            for (PageTitle *title : DialogRoute::current()->findChildren<PageTitle *>())
                if (title->props().text == text && title->isVisible())
                    return true;
            return false;
        };
        QVERIFY(titled(u"Imprimer"_s));
        // Tapping "Facture" keeps the same route open, with no closed signal, but changes the
        // title and hides the ticket options.
        byName(u"Facture"_s)->tap();
        QTRY_VERIFY(DialogRoute::current() && byName(u"Imprimer"_s));
        QCOMPARE(DialogRoute::current(), menu.data());
        QCOMPARE(menuClosed.size(), 0);
        QVERIFY(titled(u"Facture"_s));
        QVERIFY(!byName(u"Ticket de caisse simplifié"_s));
        auto *firstName = DialogRoute::current()->findChild<WhiteField *>(u"orderPrint_first_name"_s);
        QVERIFY(firstName);
        // Typing 85 characters leaves 80, so the field limit also applies on screen.
        QTest::keyClicks(firstName->editor(), QString(85, u'a'));
        QCOMPARE(firstName->text().size(), 80);
        // Only a first name is filled, so printing shows the invoice error label.
        byName(u"Imprimer"_s)->tap();
        auto *error = DialogRoute::current()->findChild<QLabel *>(u"orderPrintInvoiceError"_s);
        QVERIFY(error && error->isVisible());
        QCOMPARE(error->text(), u"Renseignez le nom de l’entreprise ou le prénom et le nom."_s);
        QTest::keyClicks(DialogRoute::current()->findChild<WhiteField *>(u"orderPrint_last_name"_s)->editor(), u"Roy"_s);
        // With a last name added the invoice is accepted, the coroutine delivers the selection and
        // the dialog closes.
        byName(u"Imprimer"_s)->tap();
        QTRY_VERIFY(done);
        QVERIFY(picked && picked->billing && !picked->simplified);
        QCOMPARE(picked->billing->value("last_name"_L1).toString(), u"Roy"_s);
        QTRY_VERIFY(!DialogRoute::current());
    }

    void searchFailure()
    {
        // A 500 answer ends the search with an error asking for manual entry and leaves the
        // address box shown.
        m_places->on("GET", kPlacesAutocomplete, FakeReply::empty(500));
        m_state->setField(u"address"_s, u"rue Victor"_s);
        QTRY_VERIFY(!m_state->searching());
        QCOMPARE(m_state->addressError(), u"Recherche indisponible. Saisissez l’adresse manuellement."_s);
        QVERIFY(m_state->addressBoxShown());
    }
};

QTEST_MAIN(TestOrderPrintDialog)
#include "tst_order_print_dialog.moc"
