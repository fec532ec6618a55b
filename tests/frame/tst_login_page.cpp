// The login screen driven as a user would: typing, tapping, and checking
// what reached the fake backend, what is stored and where navigation leads.

#include "client/mobile_api_client.h"
#include "frame/forgot_password_page.h"
#include "frame/login_page.h"
#include "frame/session_gate.h"
#include "frame/register_account_page.h"
#include "sign_in_fixture.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;

// Each test function, and each data row, gets a fresh SignInFixture. Its fake backend answers the
// app config with the registration flag on and the login call with token "tok-9" for entreprise
// 12. A test that needs other replies re-registers the route before it opens the page.
class TestLoginPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignInFixture> f;

    // By default restore is off and the minimum is zero, so the form is shown at once. The page is
    // pushed onto the fixture's navigator, and that navigator's top is what the tests later
    // inspect.
    LoginPage *openLogin(bool restorePersisted = false, std::chrono::milliseconds restoreMinimum = std::chrono::milliseconds(0))
    {
        LoginPageState::Options options;
        options.restorePersisted = restorePersisted;
        auto *page = new LoginPage(options);
        // The minimum is set on the page's state after the page is built and before it is pushed.
        // The restore tests see its effect as how long the progress ring stays up.
        page->state()->restoreMinimum = restoreMinimum;
        f->navigator->push(page);
        return page;
    }

    // The field is looked up by object name, and the result is null when no child has that name.
    // Callers use it without checking, so a misspelt name fails hard rather than with a message.
    SignInField *field(LoginPage *page, const char *name)
    {
        return page->findChild<SignInField *>(QString::fromLatin1(name));
    }
    // Returns the first link whose text matches the French label exactly, or null. A renamed label
    // therefore breaks every test that looks the link up.
    SignInLink *link(LoginPage *page, const QString &text)
    {
        for (SignInLink *l : page->findChildren<SignInLink *>())
            if (l->text() == text)
                return l;
        return nullptr;
    }
    // This is null while the login page, or any page other than the recorded home shell, is on
    // top. That is why the tests wait on it with QTRY_VERIFY rather than checking it once.
    RecordedHomeShell *shell()
    {
        return dynamic_cast<RecordedHomeShell *>(f->navigator->top());
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SignInFixture>();
        // With the flag true, the "Créer un compte" link ends up visible once this reply has been
        // applied.
        f->backend->on("GET", SignInFixture::api("/app_config.php"),
                       FakeReply::json(QJsonObject{{u"show_registration_and_subscription"_s, true}}));
        // signInChecks compares the shell's client and session against this token and entreprise.
        f->backend->on("POST", SignInFixture::api("/login.php"),
                       FakeReply::json(SignInFixture::authPayload(u"tok-9"_s, 12)));
    }
    // Resetting the fixture tears down the navigator, the backend and the pages before the next
    // row builds new ones.
    void cleanup() { f.reset(); }

    // The e-mail is trimmed before it is sent, but the password is sent exactly as typed. Rows
    // with sent false expect the validation notice and no request at all.
    void signInChecks_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("sentEmail");
        QTest::addColumn<QString>("sentPassword");
        QTest::newRow("e-mail trimmed, password kept with its blanks")
            << u"  a@b.fr  "_s << u" pa ss "_s << true << u"a@b.fr"_s << u" pa ss "_s;
        // A password made only of blanks counts as missing, even though a password with other
        // characters is never trimmed.
        QTest::newRow("password of blanks only") << u"a@b.fr"_s << u"   "_s << false << QString() << QString();
        QTest::newRow("no password") << u"a@b.fr"_s << QString() << false << QString() << QString();
        QTest::newRow("e-mail of blanks only") << u"   "_s << u"secret"_s << false << QString() << QString();
    }
    void signInChecks()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, sent);
        QFETCH(QString, sentEmail);
        QFETCH(QString, sentPassword);

        LoginPage *page = openLogin();
        QVERIFY(!page->state()->restoring());
        // Waiting for the config fetch here lets the success branch expect the shell to receive
        // the fetched flag as true.
        QTRY_VERIFY(page->state()->appConfig().showRegistrationAndSubscription); // fetched
        SignInFixture::type(field(page, "loginEmail"), email);
        SignInFixture::type(field(page, "loginPassword"), password);
        SignInFixture::tap(page->findChild<SignInButton *>(u"loginSubmit"_s));

        // On a refused form, the notice is shown, no login request is sent, the page stays on top
        // and it is not left busy.
        if (!sent) {
            QCOMPARE(SignInFixture::noticeText(), u"Email et mot de passe obligatoires."_s);
            QCOMPARE(f->backend->countTo(SignInFixture::api("/login.php")), 0);
            QCOMPARE(f->navigator->top(), page);
            QVERIFY(!page->state()->busy());
            return;
        }
        // Once the shell is on top, the first login request's JSON body is checked for the values
        // that were actually sent.
        QTRY_VERIFY(shell());
        const FakeRequest r = f->backend->requestsTo(SignInFixture::api("/login.php")).first();
        QCOMPARE(r.json().toObject().value(u"email"_s).toString(), sentEmail);
        QCOMPARE(r.json().toObject().value(u"password"_s).toString(), sentPassword);

        // The whole stack is the home shell, with the login screen's client.
        QCOMPARE(f->navigator->depth(), 1);
        // The recorded shell keeps what it was opened with: the overlay flag, the client, the
        // session and the app config.
        const RecordedHomeShell &args = *shell();
        QVERIFY(!args.showStartupOverlay);
        QVERIFY(args.client);
        // The client has been reparented to the shell, so it outlives the login page that created
        // it.
        QCOMPARE(args.client->parent(), shell());
        QCOMPARE(args.client->baseUrl(), f->backend->baseUrl());
        QCOMPARE(args.client->token(), u"tok-9"_s);
        QCOMPARE(args.client->entreprise(), 12);
        QCOMPARE(args.session.token, u"tok-9"_s);
        QVERIFY(args.appConfig.showRegistrationAndSubscription);
        // pages() being exactly the shell shows that the login page was removed from the stack,
        // not merely covered.
        QTRY_VERIFY(f->navigator->pages() == QList<QWidget *>{shell()});
        // After a successful sign-in, the persisted record holds the backend's base URL and the
        // new session.
        const auto cached = SignInFixture::stored();
        QVERIFY(cached);
        QCOMPARE(cached->baseUrl, f->backend->baseUrl());
        QCOMPARE(cached->session.token, u"tok-9"_s);
    }

    void refusals_data()
    {
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<QString>("notice");
        // The backend's own message, returned with a 401, is shown word for word.
        QTest::newRow("backend refusal, shown as written") << false << u"Identifiants incorrects pour ce compte"_s;
        // Here the backend accepts the login but writing the stored sign-in fails, and the generic
        // notice replaces any backend text.
        QTest::newRow("the stored sign-in cannot be written") << true
                                                              << u"Connexion impossible. Vérifiez votre API mobile."_s;
    }
    void refusals()
    {
        QFETCH(bool, storeFails);
        QFETCH(QString, notice);
        // A failing secure store leaves the default successful login route in place; otherwise the
        // login route is replaced by a 401 refusal.
        if (storeFails) {
            f->secure->failing = true;
        } else {
            f->backend->on("POST", SignInFixture::api("/login.php"),
                           FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, notice}}, 401));
        }
        LoginPage *page = openLogin();
        SignInFixture::type(field(page, "loginEmail"), u"a@b.fr"_s);
        SignInFixture::type(field(page, "loginPassword"), u"bad"_s);
        auto *submit = page->findChild<SignInButton *>(u"loginSubmit"_s);
        SignInFixture::tap(submit);
        // These checks run straight after the tap, before the event loop has delivered the reply.
        // The page is busy, the submit button is busy and disabled, and the forgot-password link
        // is disabled.
        QVERIFY(page->state()->busy());
        QVERIFY(submit->isBusy());
        QVERIFY(!submit->isEnabled());
        QVERIFY(!link(page, u"Mot de passe oublié"_s)->isEnabled());
        // When the notice appears, busy has been cleared and submit is enabled again, so the user
        // can retry.
        QTRY_COMPARE(SignInFixture::noticeText(), notice);
        QVERIFY(!page->state()->busy());
        QVERIFY(submit->isEnabled());
        QCOMPARE(f->navigator->top(), page);
    }

    void oneSignInAtATime()
    {
        // The 150 ms delay keeps the first request pending while the second tap and the Return key
        // arrive.
        f->backend->on("POST", SignInFixture::api("/login.php"),
                       FakeReply::json(SignInFixture::authPayload(u"tok-9"_s, 12)).withDelay(150));
        LoginPage *page = openLogin();
        SignInFixture::type(field(page, "loginEmail"), u"a@b.fr"_s);
        SignInFixture::type(field(page, "loginPassword"), u"secret"_s);
        auto *submit = page->findChild<SignInButton *>(u"loginSubmit"_s);
        SignInFixture::tap(submit);
        submit->tap(); // a second tap while busy
        // Return in the password field is also pressed while busy; the final count of one shows
        // that neither of these started another request.
        QTest::keyClick(field(page, "loginPassword")->editor(), Qt::Key_Return);
        QTRY_VERIFY(shell());
        QCOMPARE(f->backend->countTo(SignInFixture::api("/login.php")), 1);
    }

    // Neither Return in the password field nor Enter in the e-mail field submits the form. The
    // page does not turn busy, and after the fixture settles the login endpoint has still not been
    // called.
    void enterDoesNotSignIn()
    {
        LoginPage *page = openLogin();
        SignInFixture::type(field(page, "loginEmail"), u"a@b.fr"_s);
        SignInFixture::type(field(page, "loginPassword"), u"secret"_s);
        QTest::keyClick(field(page, "loginPassword")->editor(), Qt::Key_Return);
        QTest::keyClick(field(page, "loginEmail")->editor(), Qt::Key_Enter);
        QVERIFY(!page->state()->busy());
        f->settle(20);
        QCOMPARE(f->backend->countTo(SignInFixture::api("/login.php")), 0);
    }

    void registrationLink_data()
    {
        QTest::addColumn<int>("config"); // 0 flag off, 1 flag on, 2 fetch fails
        QTest::addColumn<bool>("shown");
        QTest::newRow("flag off") << 0 << false;
        QTest::newRow("flag on") << 1 << true;
        QTest::newRow("fetch fails") << 2 << false;
    }
    void registrationLink()
    {
        QFETCH(int, config);
        QFETCH(bool, shown);
        // The flag in the reply is true only for config 1.
        FakeReply reply = FakeReply::json(QJsonObject{{u"show_registration_and_subscription"_s, config == 1}});
        // For config 2, a 500 reply replaces the config reply.
        if (config == 2)
            reply = FakeReply::json(QJsonObject{{u"ok"_s, false}}, 500);
        f->backend->on("GET", SignInFixture::api("/app_config.php"), reply);
        // Start from a configuration that shows the link: the fetch decides.
        LoginPageState::Options options;
        options.appConfig.showRegistrationAndSubscription = true;
        auto *page = new LoginPage(options);
        f->navigator->push(page);
        // Before the fetch answers, the link is visible from the seeded option alone.
        QVERIFY(link(page, u"Créer un compte"_s)->isVisible());
        QTRY_COMPARE(f->backend->countTo(SignInFixture::api("/app_config.php")), 1);
        f->settle(20);
        // A failed fetch hides the link just as a false flag does, even though the page started
        // with the link shown.
        QTRY_COMPARE(link(page, u"Créer un compte"_s)->isVisible(), shown);
        SignInLink *forgot = link(page, u"Mot de passe oublié"_s);
        QVERIFY(forgot->isVisible());
        // When "Mot de passe oublié" is alone in its row, its centre must lie within 2 px of the
        // page's horizontal middle.
        if (!shown) {
            // Alone, the link sits in the middle of its row.
            const int centre = forgot->mapTo(page, forgot->rect().center()).x();
            QVERIFY2(qAbs(centre - page->width() / 2) <= 2, qPrintable(QString::number(centre)));
        }
    }

    void links()
    {
        LoginPage *page = openLogin();
        // The link only shows once the config reply has arrived, so tapping earlier would find it
        // hidden.
        QTRY_VERIFY(link(page, u"Créer un compte"_s)->isVisible());
        SignInFixture::tap(link(page, u"Mot de passe oublié"_s));
        auto *forgot = qobject_cast<ForgotPasswordPage *>(f->navigator->top());
        QVERIFY(forgot);
        QCOMPARE(f->navigator->depth(), 2);
        // The first link on the forgot-password page is used as the way back, and the check that
        // login is on top again confirms it.
        SignInFixture::tap(forgot->findChildren<SignInLink *>().first());
        QCOMPARE(f->navigator->top(), page);

        SignInFixture::tap(link(page, u"Créer un compte"_s));
        auto *reg = qobject_cast<RegisterAccountPage *>(f->navigator->top());
        QVERIFY(reg);
        // A register page opened from the login screen starts with an empty admin e-mail.
        QVERIFY(reg->state()->adminEmail().isEmpty());
    }

    void registeredSessionOpensTheShell()
    {
        LoginPage *page = openLogin();
        QTRY_VERIFY(link(page, u"Créer un compte"_s)->isVisible());
        SignInFixture::tap(link(page, u"Créer un compte"_s));
        QVTMobileSession session;
        session.token = u"tok-new"_s;
        session.entreprise = 31;
        // handleRegisterAuthenticated receives a session from registration with token "tok-new"
        // for entreprise 31. It must open the shell with a client for that session, leave a depth
        // of one and store the session.
        const auto done = await(page->state()->handleRegisterAuthenticated(session));
        QVERIFY(done.ok());
        QVERIFY(shell());
        QCOMPARE(shell()->client->token(), u"tok-new"_s);
        QCOMPARE(shell()->client->entreprise(), 31);
        QVERIFY(!shell()->showStartupOverlay);
        QCOMPARE(f->navigator->depth(), 1);
        QCOMPARE(SignInFixture::stored()->session.token, u"tok-new"_s);
    }

    // When storage refuses the save, handleRegisterAuthenticated reports failure to its caller and
    // pushes nothing, so the login page stays on top.
    void registeredSessionSaveFailureReachesTheCaller()
    {
        LoginPage *page = openLogin();
        f->secure->failing = true;
        QVTMobileSession session;
        session.token = u"tok-new"_s;
        const auto done = await(page->state()->handleRegisterAuthenticated(session));
        QVERIFY(!done.ok());
        QCOMPARE(f->navigator->top(), page);
    }

    // A session is stored for this backend, but restore is off. The form shows at once, no session
    // refresh is requested, and the stored record is neither used nor cleared.
    void withoutRestoreTheFormShowsAtOnce()
    {
        await(QVTMobileSessionStorage::save(f->backend->baseUrl(),
                                            sampleSession()));
        // The 500 ms minimum is given, yet with restore off it does not hold back the form.
        LoginPage *page = openLogin(false, std::chrono::milliseconds(500));
        QVERIFY(!page->state()->restoring());
        QVERIFY(field(page, "loginEmail")->isVisible());
        QTRY_COMPARE(f->backend->countTo(SignInFixture::api("/app_config.php")), 1);
        f->settle(20);
        QCOMPARE(f->navigator->top(), page);
        QCOMPARE(f->backend->countTo(SignInFixture::api("/session.php")), 0);
        QVERIFY(SignInFixture::stored()); // neither used nor cleared
    }

    // With restore on and nothing stored, the ring shows and the form is hidden until restore
    // ends. That end comes no earlier than the 200 ms minimum, with 10 ms of slack allowed in the
    // elapsed check.
    void restoreWithNothingStoredKeepsTheRingAWhile()
    {
        QElapsedTimer clock;
        clock.start();
        LoginPage *page = openLogin(true, std::chrono::milliseconds(200));
        QVERIFY(page->state()->restoring());
        QVERIFY(page->findChild<ProgressRing *>()->isVisible());
        QVERIFY(!field(page, "loginEmail")->isVisible());
        QTRY_VERIFY(!page->state()->restoring());
        QVERIFY(clock.elapsed() >= 190);
        QVERIFY(field(page, "loginEmail")->isVisible());
    }

    void restoreUsesTheStoredBaseUrl_data()
    {
        QTest::addColumn<bool>("refreshWorks");
        QTest::newRow("refreshed and saved again") << true;
        QTest::newRow("refresh fails: the cached session") << false;
    }
    // A second backend, "other", holds the stored base URL. Restore must send the refresh and the
    // config fetch to it, while the fixture's own backend only sees its config request.
    void restoreUsesTheStoredBaseUrl()
    {
        QFETCH(bool, refreshWorks);
        FakeBackend other;
        QVERIFY(other.listen());
        // The refresh either succeeds with "tok-fresh" for entreprise 7 or fails with a 500.
        other.on("GET", FakeBackend::api(u"/session.php"_s),
                 refreshWorks ? FakeReply::json(SignInFixture::authPayload(u"tok-fresh"_s, 7))
                              : FakeReply::json(QJsonObject{{u"ok"_s, false}}, 500));
        // The stored sign-in points at the other backend and carries the sample session's token,
        // "tok-cached".
        await(QVTMobileSessionStorage::save(other.baseUrl(), sampleSession()));

        openLogin(true, std::chrono::milliseconds(2000));
        QTRY_VERIFY(shell());
        // A restored session opens the shell with its startup overlay, unlike a sign-in through
        // the form.
        QVERIFY(shell()->showStartupOverlay);
        QCOMPARE(shell()->client->baseUrl(), other.baseUrl());
        QCOMPARE(f->navigator->depth(), 1);
        const FakeRequest refresh = other.requestsTo(FakeBackend::api(u"/session.php"_s)).first();
        // The refresh authenticates with the stored token as a Bearer header.
        QCOMPARE(refresh.header("authorization"), QByteArray("Bearer tok-cached"));
        QCOMPARE(other.countTo(FakeBackend::api(u"/app_config.php"_s)), 1);
        // When the refresh fails, the cached session is kept. Either way, the shell's session and
        // the stored record end up with the same token.
        QCOMPARE(shell()->session.token, refreshWorks ? u"tok-fresh"_s : u"tok-cached"_s);
        QCOMPARE(SignInFixture::stored()->session.token, refreshWorks ? u"tok-fresh"_s : u"tok-cached"_s);
        QCOMPARE(SignInFixture::stored()->baseUrl, other.baseUrl());
        // The built-in backend was asked for its configuration only.
        QCOMPARE(f->backend->countTo(SignInFixture::api("/session.php")), 0);
    }

    // The gate, which has already looked for a stored sign-in, shows a navigator whose top is a
    // login page that is not restoring. Signing in replaces that page with the shell inside the
    // same navigator, and the gate keeps that navigator as its current widget.
    void openedByTheSessionGate()
    {
        qvtInstallLoginScreen();
        auto *gate = new SessionGate({}, f->window.get());
        gate->resize(f->window->size());
        gate->show();
        AppNavigator *stack = nullptr;
        // This waits until the gate's current widget is a navigator and keeps it in stack for the
        // later checks.
        QTRY_VERIFY((stack = qobject_cast<AppNavigator *>(gate->current())));
        auto *page = qobject_cast<LoginPage *>(stack->top());
        QVERIFY(page);
        QVERIFY(!page->state()->restoring()); // the gate has already looked
        QTRY_VERIFY(page->state()->appConfig().showRegistrationAndSubscription);
        SignInFixture::type(field(page, "loginEmail"), u"a@b.fr"_s);
        SignInFixture::type(field(page, "loginPassword"), u"secret"_s);
        SignInFixture::tap(page->findChild<SignInButton *>(u"loginSubmit"_s));
        QTRY_VERIFY(dynamic_cast<RecordedHomeShell *>(stack->top()));
        QCOMPARE(stack->depth(), 1);
        QCOMPARE(gate->current(), stack);
        QVERIFY(!dynamic_cast<RecordedHomeShell *>(stack->top())->showStartupOverlay);
    }

private:
    // The sample session has token "tok-cached", user 4, entreprise 7, an e-mail and an expiry far
    // in the future.
    static QVTMobileSession sampleSession()
    {
        QVTMobileSession s;
        s.token = u"tok-cached"_s;
        s.userId = 4;
        s.entreprise = 7;
        s.email = u"a@b.fr"_s;
        s.expiresAt = u"2999-01-01 00:00:00"_s;
        return s;
    }
};

QTEST_MAIN(TestLoginPage)
#include "tst_login_page.moc"
