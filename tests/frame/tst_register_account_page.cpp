// Account registration through its screen: the e-mail check while typing,
// code mode, both steps and their checks, the 409 path, the address
// suggestions panel and the terms link.

#include "client/mobile_api_client.h"
#include "frame/register_account_page.h"
#include "frame/site_buttons.h"
#include "platform/url_opener.h"
#include "sign_in_fixture.h"

#include <QElapsedTimer>
#include <QJsonArray>

using namespace Qt::StringLiterals;
using F = RegisterField;

namespace {

// The registration endpoint handles every step and tells them apart by the action form field; the
// other two paths serve the address suggestions and the details of a picked place.
const QString kRegister = u"/admin/register.php"_s;
const QString kAutocomplete = u"/maps/api/place/autocomplete/json"_s;
const QString kDetails = u"/maps/api/place/details/json"_s;

// Builds an autocomplete answer with count predictions numbered from 1: place_id p1 to pN and
// description "N Rue Neuve, Lyon, France", with the main and secondary text split. Tests rely on
// the numbering, so tapping the third row must ask details for p3.
QJsonObject suggestionsReply(int count)
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{u"place_id"_s, u"p%1"_s.arg(i)},
                                {u"description"_s, u"%1 Rue Neuve, Lyon, France"_s.arg(i)},
                                {u"structured_formatting"_s,
                                 QJsonObject{{u"main_text"_s, u"%1 Rue Neuve"_s.arg(i)},
                                             {u"secondary_text"_s, u"Lyon, France"_s}}}});
    return {{u"status"_s, u"OK"_s}, {u"predictions"_s, list}};
}

} // namespace

// init builds a fresh SignInFixture for each test and pushes m_below under the page under test, so
// a back press that leaves the page can be seen reaching m_below.
class TestRegisterAccountPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignInFixture> f;
    QVTMobileApiClient *m_client = nullptr;
    QWidget *m_below = nullptr;
    // Every session the page passes to its onAuthenticated callback, in order; when
    // m_authenticatedFails is set the callback records the session and then throws.
    QList<QVTMobileSession> m_authenticated;
    bool m_authenticatedFails = false;
    // What the registration endpoint answers.
    bool m_emailTaken = false;
    bool m_codeValid = false;
    // Delays only the check_email answers, so a test can make an older answer arrive after a newer
    // one.
    int m_checkDelay = 0;
    // Answer for every action other than check_email. init sets it to a successful auth payload
    // with token tok-new and entreprise 44, and the failure tests replace it.
    FakeReply m_registerReply;
    QVTRecordingUrlOpener *m_opener = nullptr;

    // Pushes a new page on the fixture navigator and returns it. A non-empty adminEmail opens the
    // "Ajouter un établissement" variant, with its hint naming that address. The callback's
    // std::runtime_error must come back as "Inscription impossible."
    RegisterAccountPage *open(const QString &adminEmail = {})
    {
        auto *page = new RegisterAccountPage(m_client, adminEmail, [this](QVTMobileSession s) -> QCoro::Task<> {
            m_authenticated.append(s);
            if (m_authenticatedFails)
                throw std::runtime_error("store");
            co_return;
        });
        f->navigator->push(page);
        return page;
    }

    // Keeps the requests sent to the registration endpoint whose action form value matches, in the
    // order they were sent, so check_email and register calls are counted separately.
    QList<FakeRequest> registerRequests(const QString &action)
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : f->backend->requestsTo(kRegister))
            if (r.formValue(u"action"_s) == action)
                out.append(r);
        return out;
    }

    // Replaces a field's text by selecting all, deleting, then typing. Each character arrives as a
    // key event, so the reactions to typing (e-mail check, address search) fire just as they do
    // for a user.
    static void fill(RegisterAccountPage *page, F which, const QString &text)
    {
        SignInField *field = page->fieldWidget(which);
        field->editor()->selectAll();
        QTest::keyClick(field->editor(), Qt::Key_Delete);
        SignInFixture::type(field, text);
    }
    static SignInButton *nextButton(RegisterAccountPage *page)
    {
        return page->findChild<SignInButton *>(u"registerNext"_s);
    }
    // Gives an empty string whenever the error box is hidden, so a test compares against QString()
    // for "no error" whatever text the hidden box still holds.
    static QString errorShown(RegisterAccountPage *page)
    {
        auto *box = page->findChild<SignInErrorBox *>();
        return box->isVisible() ? box->text() : QString();
    }
    static QString title(RegisterAccountPage *page)
    {
        return page->findChild<PageTitle *>(u"registerTitle"_s)->props().text;
    }

    // Fills the first step with padded values; the register request later shows the first name and
    // e-mail trimmed, while the phone keeps its inner spaces.
    void fillPerson(RegisterAccountPage *page, const QString &password = u"secret1"_s)
    {
        fill(page, F::FirstName, u" Zoé "_s);
        fill(page, F::LastName, u"Leroy"_s);
        fill(page, F::Email, u" zoe@x.fr "_s);
        fill(page, F::Phone, u"06 00 00 00 00"_s);
        fill(page, F::Password, password);
    }
    // Passing the first step needs the check_email answer, which is free with the default flags;
    // the wait ends when the state reaches step 1.
    void toBusinessStep(RegisterAccountPage *page)
    {
        fillPerson(page);
        SignInFixture::tap(nextButton(page));
        QTRY_COMPARE(page->state()->step(), 1);
    }
    void fillBusiness(RegisterAccountPage *page)
    {
        fill(page, F::CompanyName, u"Chez Zoé "_s);
        // One direct edit puts the whole address in at once, so no per-key address search runs as
        // it would with fill.
        page->state()->edit(F::Address, u"1 rue A"_s); // typed at once, as a paste
        fill(page, F::Zip, u" 69001"_s);
        fill(page, F::City, u"Lyon"_s);
        fill(page, F::Siret, u" 123 "_s);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SignInFixture>();
        // The places client is pointed at the fake backend and given a key and a web origin
        // through the environment; cleanup unsets all three so they do not carry over.
        qputenv("QVT_PLACES_HOST", f->backend->origin().toUtf8());
        qputenv("QVT_PLACES_API_KEY", "k");
        qputenv("QVT_WEB_ORIGIN", "https://web.example/");
        // The raw pointer is kept to read which URLs were opened, while ownership moves to the
        // shared opener slot that cleanup empties.
        auto opener = std::make_unique<QVTRecordingUrlOpener>();
        m_opener = opener.get();
        QVTUrlOpener::setShared(std::move(opener));
        m_client = new QVTMobileApiClient(QString(), f->window.get());
        m_below = new QWidget;
        f->navigator->push(m_below);
        m_authenticated.clear();
        m_authenticatedFails = false;
        m_emailTaken = false;
        m_codeValid = false;
        m_checkDelay = 0;
        m_registerReply = FakeReply::json(SignInFixture::authPayload(u"tok-new"_s, 44));
        // check_email answers are built from the flags when each request arrives, so a test can
        // change m_emailTaken between checks; m_checkDelay delays only that answer. Every other
        // action gets m_registerReply.
        f->backend->on("POST", kRegister, [this](const FakeRequest &r) {
            if (r.formValue(u"action"_s) == u"check_email")
                return FakeReply::json(QJsonObject{{u"ok"_s, true},
                                                   {u"email_taken"_s, m_emailTaken},
                                                   {u"code_valid"_s, m_codeValid}})
                    .withDelay(m_checkDelay);
            return m_registerReply;
        });
    }
    void cleanup()
    {
        f.reset();
        QVTUrlOpener::setShared(nullptr);
        qunsetenv("QVT_PLACES_HOST");
        qunsetenv("QVT_PLACES_API_KEY");
        qunsetenv("QVT_WEB_ORIGIN");
    }

    void titles()
    {
        RegisterAccountPage *page = open();
        QCOMPARE(title(page), u"Créer votre compte"_s);
        QVERIFY(!page->findChild<QLabel *>(u"registerAdminHint"_s));
        QCOMPARE(nextButton(page)->label(), u"Continuer"_s);
        RegisterAccountPage *adding = open(u"admin@x.fr"_s);
        QCOMPARE(title(adding), u"Ajouter un établissement"_s);
        QCOMPARE(adding->findChild<QLabel *>(u"registerAdminHint"_s)->text(),
                 u"Utilisez l’adresse administrateur admin@x.fr. Le code est valable 10 minutes."_s);
    }

    void emailCheckWhileTyping()
    {
        RegisterAccountPage *page = open();
        RegisterAccountPageState *state = page->state();
        SignInFixture::type(page->fieldWidget(F::Email), u"zoe"_s);
        QVERIFY(!state->emailCheckPending()); // no "@": never asked
        QElapsedTimer sinceLastKey;
        SignInFixture::type(page->fieldWidget(F::Email), u"@x.fr"_s);
        // The timer starts at the last key, and the request must not go out before about 340 ms
        // have passed since then. That is the debounce of the check while typing.
        sinceLastKey.start();
        QVERIFY(state->emailCheckPending());
        QTRY_COMPARE(registerRequests(u"check_email"_s).size(), 1);
        QVERIFY(sinceLastKey.elapsed() >= 340);
        const FakeRequest r = registerRequests(u"check_email"_s).first();
        QCOMPARE(r.formValue(u"email"_s), u"zoe@x.fr"_s);
        // Outside code mode the multi-restaurant code is sent as an empty value.
        QCOMPARE(r.formValue(u"multi_restaurant_code"_s), QString());
        QVERIFY(!state->emailCheckPending());
        // A failure while typing shows nothing.
        f->backend->on("POST", kRegister, FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Non"_s}}, 500));
        // A 10 ms delay sends the next check quickly. Its 500 answer must clear the pending flag
        // and still leave the error box empty.
        state->emailCheckDelay = std::chrono::milliseconds(10);
        SignInFixture::type(page->fieldWidget(F::Email), u"x"_s);
        QTRY_COMPARE(f->backend->countTo(kRegister), 2);
        QTRY_VERIFY(!state->emailCheckPending());
        QVERIFY(errorShown(page).isEmpty());
    }

    void lateCheckAnswerIsDropped()
    {
        m_emailTaken = true;
        m_checkDelay = 150;
        RegisterAccountPage *page = open();
        page->state()->emailCheckDelay = std::chrono::milliseconds(0);
        SignInFixture::type(page->fieldWidget(F::Email), u"a@b"_s);
        QTRY_COMPARE(registerRequests(u"check_email"_s).size(), 1);
        m_emailTaken = false;
        m_checkDelay = 0;
        SignInFixture::type(page->fieldWidget(F::Email), u".fr"_s); // no pending check answers for this text yet
        QTRY_COMPARE(registerRequests(u"check_email"_s).size(), 2);
        QTRY_VERIFY(!page->state()->emailCheckPending());
        // The first answer ("taken") arrives last and counts for nothing.
        f->settle(250);
        // After 250 ms the late "taken" answer has arrived, yet neither the state nor the taken
        // link reflects it, because it answered an older text.
        QVERIFY(!page->state()->emailTaken());
        QVERIFY(!page->findChild<SignInLink *>(u"registerTakenLink"_s)->isVisible());
    }

    void codeMode()
    {
        // The e-mail is reported taken, so the taken link appears while the password field stays
        // and the code field is hidden.
        m_emailTaken = true;
        RegisterAccountPage *page = open();
        page->state()->emailCheckDelay = std::chrono::milliseconds(0);
        fillPerson(page);
        auto *takenLink = page->findChild<SignInLink *>(u"registerTakenLink"_s);
        QTRY_VERIFY(takenLink->isVisible());
        QVERIFY(page->fieldWidget(F::Password)->isVisible());
        QVERIFY(!page->fieldWidget(F::MultiRestaurantCode)->isVisible());

        // Without the code, "Continuer" names the way out.
        SignInFixture::tap(nextButton(page));
        // With the address taken and no code, Continuer shows the message that points to the
        // multi-restaurant code instead of moving on.
        QTRY_COMPARE(errorShown(page), u"Cette adresse est déjà utilisée. Utilisez votre code multi-restaurant."_s);

        SignInFixture::tap(takenLink);
        QVERIFY(page->state()->codeMode());
        QVERIFY(errorShown(page).isEmpty());
        QVERIFY(page->fieldWidget(F::MultiRestaurantCode)->isVisible());
        QVERIFY(!page->fieldWidget(F::Password)->isVisible());
        // The padded code is sent trimmed as MR-77 with the check; with m_codeValid false the page
        // stays on step 0 and shows the invalid-code error.
        fill(page, F::MultiRestaurantCode, u" MR-77 "_s);
        SignInFixture::tap(nextButton(page));
        QTRY_COMPARE(errorShown(page), u"Code multi-restaurant invalide ou expiré."_s);
        QCOMPARE(registerRequests(u"check_email"_s).last().formValue(u"multi_restaurant_code"_s), u"MR-77"_s);
        QCOMPARE(page->state()->step(), 0);

        // A valid code: on to the business, no password needed.
        m_codeValid = true;
        // The password is emptied to show that, in code mode, a valid code alone reaches step 1.
        fill(page, F::Password, QString());
        SignInFixture::tap(nextButton(page));
        QTRY_COMPARE(page->state()->step(), 1);

        // Back, and any change of the e-mail ends code mode and empties the code.
        SignInFixture::tap(page->findChild<SignInOutlineButton *>(u"registerBack"_s));
        QCOMPARE(page->state()->step(), 0);
        // Typing one more character into the e-mail leaves code mode, empties the code field and
        // shows the password again.
        SignInFixture::type(page->fieldWidget(F::Email), u"x"_s);
        QVERIFY(!page->state()->codeMode());
        QVERIFY(page->fieldWidget(F::MultiRestaurantCode)->text().isEmpty());
        QVERIFY(page->fieldWidget(F::Password)->isVisible());
    }

    // Rows trace the person checks. An e-mail without "@" fails locally, with no request and no
    // busy state. Passwords count blanks, so "   ab " is 6 characters and passes while "abcde"
    // fails. A first name made only of blanks fails, but only after the server check.
    void personChecks_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error"); // empty: step 1
        QTest::addColumn<bool>("asked");
        QTest::newRow("e-mail without @") << u"zoe.x.fr"_s << u"Zoé"_s << u"secret1"_s << u"Email invalide."_s << false;
        QTest::newRow("6 characters pass") << u"zoe@x.fr"_s << u"Zoé"_s << u"abcdef"_s << QString() << true;
        QTest::newRow("blanks count") << u"zoe@x.fr"_s << u"Zoé"_s << u"   ab "_s << QString() << true;
        QTest::newRow("5 characters fail") << u"zoe@x.fr"_s << u"Zoé"_s << u"abcde"_s
                                           << u"Informations compte invalides."_s << true;
        QTest::newRow("first name of blanks") << u"zoe@x.fr"_s << u"  "_s << u"abcdef"_s
                                              << u"Informations compte invalides."_s << true;
    }
    void personChecks()
    {
        QFETCH(QString, email);
        QFETCH(QString, first);
        QFETCH(QString, password);
        QFETCH(QString, error);
        QFETCH(bool, asked);
        RegisterAccountPage *page = open();
        fill(page, F::FirstName, first);
        fill(page, F::LastName, u"Leroy"_s);
        fill(page, F::Email, email);
        fill(page, F::Phone, u"0600"_s);
        fill(page, F::Password, password);
        SignInFixture::tap(nextButton(page));
        if (!asked) {
            QCOMPARE(errorShown(page), error);
            QCOMPARE(registerRequests(u"check_email"_s).size(), 0);
            QVERIFY(!page->state()->busy());
            return;
        }
        // While the check runs, the page is busy and the next button is disabled.
        QVERIFY(page->state()->busy());
        QVERIFY(!nextButton(page)->isEnabled());
        QTRY_VERIFY(!page->state()->busy());
        // The check started by typing was replaced by the one of "Continuer".
        QCOMPARE(registerRequests(u"check_email"_s).size(), 1);
        QCOMPARE(errorShown(page), error);
        // Step 1 is reached only when no error is shown; it retitles the page, relabels the button
        // "Inscription" and defaults the country to France.
        QCOMPARE(page->state()->step(), error.isEmpty() ? 1 : 0);
        if (error.isEmpty()) {
            QCOMPARE(title(page), u"Votre restaurant"_s);
            QCOMPARE(nextButton(page)->label(), u"Inscription"_s);
            QCOMPARE(page->fieldWidget(F::Country)->text(), u"France"_s);
        }
    }

    void businessChecksAndRegistration()
    {
        RegisterAccountPage *page = open();
        toBusinessStep(page);
        fillBusiness(page);
        // A city of blanks counts as missing; once it is filled, the unticked terms block the
        // step, and still no register request goes out.
        fill(page, F::City, u"  "_s);
        SignInFixture::tap(nextButton(page));
        QCOMPARE(errorShown(page), u"Informations société incomplètes."_s);
        fill(page, F::City, u"Lyon "_s);
        SignInFixture::tap(nextButton(page));
        QCOMPARE(errorShown(page), u"Vous devez accepter les CGU."_s);
        QCOMPARE(registerRequests(u"register"_s).size(), 0);

        auto *terms = page->findChild<QWidget *>(u"termsRow"_s);
        SignInFixture::tap(terms);
        QVERIFY(page->state()->termsAccepted());
        SignInFixture::tap(nextButton(page));
        QVERIFY(page->state()->busy());
        QVERIFY(errorShown(page).isEmpty());
        QTRY_COMPARE(m_authenticated.size(), 1);
        QCOMPARE(m_authenticated.first().token, u"tok-new"_s);
        QCOMPARE(m_authenticated.first().entreprise, 44);
        QVERIFY(page->state()->busy()); // the caller's navigation takes over

        const FakeRequest r = registerRequests(u"register"_s).first();
        // The register form must carry these fields in exactly this order: trimmed names, e-mail,
        // company, zip and siret, mobile_app 1, an empty code and vat, and cgu_accept 1.
        const QList<QPair<QString, QString>> expected{
            {u"action"_s, u"register"_s}, {u"mobile_app"_s, u"1"_s}, {u"multi_restaurant_code"_s, QString()},
            {u"first_name"_s, u"Zoé"_s}, {u"last_name"_s, u"Leroy"_s}, {u"email"_s, u"zoe@x.fr"_s},
            {u"phone"_s, u"06 00 00 00 00"_s}, {u"password"_s, u"secret1"_s}, {u"company_name"_s, u"Chez Zoé"_s},
            {u"address"_s, u"1 rue A"_s}, {u"zip"_s, u"69001"_s}, {u"city"_s, u"Lyon"_s},
            {u"country"_s, u"France"_s}, {u"siret"_s, u"123"_s}, {u"vat"_s, QString()}, {u"cgu_accept"_s, u"1"_s}};
        QCOMPARE(r.form(), expected);
    }

    void registrationFailures_data()
    {
        QTest::addColumn<int>("kind"); // 0: 409, 1: other backend refusal, 2: onAuthenticated fails
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("step");
        QTest::newRow("409 goes back to the person") << 0 << u"Un compte existe déjà pour cet email."_s << 0;
        QTest::newRow("refusal") << 1 << u"SIRET invalide."_s << 1;
        QTest::newRow("the caller fails") << 2 << u"Inscription impossible."_s << 1;
    }
    void registrationFailures()
    {
        QFETCH(int, kind);
        QFETCH(QString, error);
        QFETCH(int, step);
        // Kind 2 keeps the successful reply but makes the callback throw; kinds 0 and 1 answer 409
        // or 422 with the row's message.
        if (kind == 2)
            m_authenticatedFails = true;
        else
            m_registerReply = FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, error}}, kind == 0 ? 409 : 422);
        RegisterAccountPage *page = open();
        toBusinessStep(page);
        fillBusiness(page);
        SignInFixture::tap(page->findChild<QWidget *>(u"termsRow"_s));
        const int checksBefore = int(registerRequests(u"check_email"_s).size());
        // The flag is set only after step 1 is reached, so only checks made after the failure see
        // the address as taken.
        m_emailTaken = true; // the address is now in use
        SignInFixture::tap(nextButton(page));
        QTRY_VERIFY(!page->state()->busy());
        QCOMPARE(errorShown(page), error);
        QCOMPARE(page->state()->step(), step);
        // A 409 sends the page back to step 0 and checks the e-mail again without a code. The
        // taken link then shows while the 409 message stays.
        if (kind == 0) {
            // Checked again without the code: the link for an address in use shows.
            QTRY_COMPARE(registerRequests(u"check_email"_s).size(), checksBefore + 1);
            QCOMPARE(registerRequests(u"check_email"_s).last().formValue(u"multi_restaurant_code"_s), QString());
            QTRY_VERIFY(page->findChild<SignInLink *>(u"registerTakenLink"_s)->isVisible());
            QCOMPARE(errorShown(page), error);
        }
        // In every failure case the next button is enabled again.
        QVERIFY(nextButton(page)->isEnabled());
    }

    void backClosesFromTheFirstStep()
    {
        RegisterAccountPage *page = open();
        toBusinessStep(page);
        auto *back = page->findChild<SignInOutlineButton *>(u"registerBack"_s);
        // The first back press goes from step 1 to step 0 with the page still on top; only a back
        // press on step 0 pops to m_below.
        SignInFixture::tap(back);
        QCOMPARE(page->state()->step(), 0);
        QCOMPARE(f->navigator->top(), page);
        SignInFixture::tap(back);
        QCOMPARE(f->navigator->top(), m_below);
    }

    void addressSuggestions()
    {
        // The details answer provides street number, route, postal code, locality and country for
        // the picked place.
        f->backend->on("GET", kAutocomplete, FakeReply::json(suggestionsReply(8)));
        f->backend->on("GET", kDetails,
                       FakeReply::json(QJsonDocument::fromJson(R"({"status":"OK","result":{"address_components":[
                           {"long_name":"3","types":["street_number"]},{"long_name":"Rue Neuve","types":["route"]},
                           {"long_name":"69002","types":["postal_code"]},{"long_name":"Lyon","types":["locality"]},
                           {"long_name":"France","types":["country"]}]}})").object()));
        RegisterAccountPage *page = open();
        toBusinessStep(page);
        SignInField *address = page->fieldWidget(F::Address);

        // Two characters start no search and open no panel; the third starts one at once, and the
        // panel shows "Recherche..." while it waits.
        SignInFixture::type(address, u"ab"_s);
        QVERIFY(!page->state()->addressSearchPending());
        QVERIFY(!page->state()->addressSearching());
        QVERIFY(!page->addressPanel());

        QElapsedTimer sinceKey;
        SignInFixture::type(address, u"c"_s);
        sinceKey.start();
        QVERIFY(page->state()->addressSearching());
        QTRY_VERIFY(page->addressPanel() && page->addressPanel()->isVisible());
        QCOMPARE(page->addressPanel()->message(), u"Recherche..."_s);
        QCOMPARE(page->addressPanel()->parentWidget(), f->window.get()); // the window's overlay layer
        // Eight predictions arrive but the panel shows 6 rows, and only after at least 210 ms
        // since the last key.
        QTRY_COMPARE(page->addressPanel()->rows().size(), 6);
        QVERIFY(sinceKey.elapsed() >= 210);
        QCOMPARE(f->backend->countTo(kAutocomplete), 1);
        QCOMPARE(f->backend->requestsTo(kAutocomplete).first().queryValue(u"input"_s), u"abc"_s);
        AddressSuggestionsPanel *panel = page->addressPanel();
        // The panel sits in the window's overlay layer with the field's width, 6 pixels below the
        // field in window coordinates.
        QCOMPARE(panel->width(), address->width());
        const QPoint below = address->mapTo(f->window.get(), QPoint(0, address->height() + 6));
        QCOMPARE(panel->pos(), below);

        // Tapping the row at index 2 closes the panel and asks details for p3. The address becomes
        // street number plus route, and zip and city come from postal_code and locality.
        SignInFixture::tap(panel->rows().at(2));
        QVERIFY(!page->addressPanel());
        QTRY_COMPARE(address->text(), u"3 Rue Neuve"_s);
        QCOMPARE(page->fieldWidget(F::Zip)->text(), u"69002"_s);
        QCOMPARE(page->fieldWidget(F::City)->text(), u"Lyon"_s);
        QCOMPARE(f->backend->requestsTo(kDetails).first().queryValue(u"place_id"_s), u"p3"_s);
        QVERIFY(!page->state()->addressSearching());
        QVERIFY(!page->state()->addressSearchPending()); // filling the field starts no search
        QVERIFY(!page->addressPanel());
    }

    void pickedDetails_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("country");
        // With no components, the address falls back to the prediction's description and the
        // country stays France; a country component replaces it.
        QTest::newRow("no address: the description") << QByteArray(R"({"address_components":[]})")
                                                     << u"1 Rue Neuve, Lyon, France"_s << u"France"_s;
        QTest::newRow("another country") << QByteArray(R"({"address_components":[{"long_name":"Rue B","types":["route"]},
                                                 {"long_name":"Belgique","types":["country"]}]})")
                                         << u"Rue B"_s << u"Belgique"_s;
    }
    void pickedDetails()
    {
        QFETCH(QByteArray, result);
        QFETCH(QString, address);
        QFETCH(QString, country);
        f->backend->on("GET", kAutocomplete, FakeReply::json(suggestionsReply(1)));
        // The details body is built by splicing the row's result into the OK envelope.
        f->backend->on("GET", kDetails, FakeReply::text(R"({"status":"OK","result":)" + result + "}", 200));
        RegisterAccountPage *page = open();
        toBusinessStep(page);
        page->state()->addressSearchDelay = std::chrono::milliseconds(0);
        SignInFixture::type(page->fieldWidget(F::Address), u"rue"_s);
        QTRY_COMPARE(page->addressPanel() ? page->addressPanel()->rows().size() : 0, 1);
        SignInFixture::tap(page->addressPanel()->rows().first());
        QTRY_VERIFY(!page->state()->addressSearching());
        QCOMPARE(page->fieldWidget(F::Address)->text(), address);
        QCOMPARE(page->fieldWidget(F::Country)->text(), country);
    }

    void addressErrors_data()
    {
        // Kind 0 answers 403 REQUEST_DENIED, whose error_message is shown; kind 1 drops the
        // connection before headers; kind 2 lets the rows load, then the details call answers 404.
        QTest::addColumn<int>("kind"); // 0 service refusal, 1 no answer, 2 details refused
        QTest::addColumn<QString>("message");
        QTest::newRow("refusal") << 0 << u"Clé du service refusée"_s;
        QTest::newRow("no answer") << 1 << u"Recherche adresse impossible."_s;
        QTest::newRow("details refused") << 2 << u"Adresse Google indisponible."_s;
    }
    void addressErrors()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        FakeReply reply = FakeReply::json(suggestionsReply(2));
        if (kind == 0)
            reply = FakeReply::json(QJsonObject{{u"status"_s, u"REQUEST_DENIED"_s}, {u"error_message"_s, message}}, 403);
        if (kind == 1) {
            reply = FakeReply::empty();
            reply.dropBeforeHeaders = true;
        }
        f->backend->on("GET", kAutocomplete, reply);
        f->backend->on("GET", kDetails, FakeReply::json(QJsonObject{{u"status"_s, u"NOT_FOUND"_s}}, 404));
        RegisterAccountPage *page = open();
        toBusinessStep(page);
        page->state()->addressSearchDelay = std::chrono::milliseconds(0);
        SignInFixture::type(page->fieldWidget(F::Address), u"rue B"_s);
        if (kind == 2) {
            QTRY_COMPARE(page->addressPanel() ? page->addressPanel()->rows().size() : 0, 2);
            SignInFixture::tap(page->addressPanel()->rows().first());
        }
        QTRY_VERIFY(page->addressPanel() && page->addressPanel()->isVisible()
                    && page->addressPanel()->message() == message);
        QCOMPARE(page->state()->addressErrorText(), message);
        QCOMPARE(page->fieldWidget(F::Address)->text(), u"rue B"_s); // what was typed stays
        // A query under 3 characters closes the panel and clears the error.
        fill(page, F::Address, u"ru"_s);
        QVERIFY(!page->addressPanel());
        QVERIFY(page->state()->addressErrorText().isEmpty());
    }

    void panelOnlyOnTheBusinessStep()
    {
        // The 100 ms delay keeps the suggestions on their way while the test goes back a step, so
        // the late answer must not reopen the panel.
        f->backend->on("GET", kAutocomplete, FakeReply::json(suggestionsReply(3)).withDelay(100));
        RegisterAccountPage *page = open();
        toBusinessStep(page);
        page->state()->addressSearchDelay = std::chrono::milliseconds(0);
        SignInFixture::type(page->fieldWidget(F::Address), u"rue"_s);
        QTRY_VERIFY(page->addressPanel());
        SignInFixture::tap(page->findChild<SignInOutlineButton *>(u"registerBack"_s));
        QVERIFY(!page->addressPanel());
        // The answer still on its way shows nothing on the person step.
        QTRY_COMPARE(f->backend->countTo(kAutocomplete), 1);
        QTRY_VERIFY(!page->state()->addressSearching());
        QCoreApplication::processEvents(); // the panel sync after the frame
        QVERIFY(!page->addressPanel());
    }

    void termsLink()
    {
        RegisterAccountPage *page = open();
        toBusinessStep(page);
        auto *link = page->findChild<SignInLink *>(u"termsLink"_s);
        SignInFixture::tap(link);
        // The terms link opens the cgu page under QVT_WEB_ORIGIN but does not tick acceptance.
        QCOMPARE(m_opener->opened, QList<QUrl>{QUrl(u"https://web.example/cgu"_s)});
        QVERIFY(!page->state()->termsAccepted());
    }
};

QTEST_MAIN(TestRegisterAccountPage)
#include "tst_register_account_page.moc"
