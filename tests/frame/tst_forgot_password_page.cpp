// The password-reset screen: what is sent, the notice on success, the error
// box on refusal, one request at a time.

#include "client/mobile_api_client.h"
#include "frame/forgot_password_page.h"
#include "frame/theme.h"
#include "sign_in_fixture.h"

using namespace Qt::StringLiterals;

// Each test function gets a fresh SignInFixture from init(), and cleanup() drops it, so pages,
// client and navigator never carry over from one test to the next.
class TestForgotPasswordPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignInFixture> f;
    // Parented to the fixture's window, so f.reset() in cleanup() destroys it; otherFailure
    // deletes it earlier on purpose.
    QVTMobileApiClient *m_client = nullptr;
    // Plain page pushed under every page that open() adds, so tests can check that leaving lands
    // back on it.
    QWidget *m_below = nullptr;

    // Builds a page on the current client and pushes it over m_below; the navigator takes the
    // page, so the test never deletes it.
    ForgotPasswordPage *open()
    {
        auto *page = new ForgotPasswordPage(m_client);
        f->navigator->push(page);
        return page;
    }
    // These helpers find children by type or by object name; errorBox and back take the first
    // child of their type, so they rely on the page holding one of each.
    SignInErrorBox *errorBox(ForgotPasswordPage *page) { return page->findChild<SignInErrorBox *>(); }
    SignInButton *send(ForgotPasswordPage *page) { return page->findChild<SignInButton *>(u"forgotSend"_s); }
    SignInLink *back(ForgotPasswordPage *page) { return page->findChild<SignInLink *>(); }
    // Full endpoint address, used both to script the fake backend and to count the requests it
    // received.
    QString forgot() { return SignInFixture::api("/forgot.php"); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SignInFixture>();
        m_client = new QVTMobileApiClient(QString(), f->window.get());
        m_below = new QWidget;
        // Pushed first, so it sits directly under the page that open() pushes next.
        f->navigator->push(m_below);
    }
    void cleanup() { f.reset(); }

    void invalidAddressAsksNothing_data()
    {
        // Each row must fail the page's own address check: a text without an @, or only spaces.
        QTest::addColumn<QString>("typed");
        QTest::newRow("no @") << u"a.b.fr"_s;
        QTest::newRow("blank") << u"   "_s;
    }
    void invalidAddressAsksNothing()
    {
        // A rejected address is handled locally: the error shows, the state never turns to
        // sending, and the backend sees zero requests.
        QFETCH(QString, typed);
        ForgotPasswordPage *page = open();
        SignInFixture::type(page->findChild<SignInField *>(u"forgotEmail"_s), typed);
        SignInFixture::tap(send(page));
        QCOMPARE(errorBox(page)->text(), u"Email invalide."_s);
        QVERIFY(errorBox(page)->isVisible());
        QVERIFY(!page->state()->sending());
        QCOMPARE(f->backend->countTo(forgot()), 0);
    }

    void sent_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("notice");
        // One row shows the backend's message as it is; the other has no message and expects the
        // page's fixed French text instead.
        QTest::newRow("the backend's message") << QByteArray(R"({"ok":true,"message":"Lien envoyé à votre adresse."})")
                                               << u"Lien envoyé à votre adresse."_s;
        QTest::newRow("no message") << QByteArray(R"({"ok":true})")
                                    << u"Si cet email existe, un lien de réinitialisation vient d'être envoyé. "
                                       "Vérifiez aussi vos spams."_s;
    }
    void sent()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, notice);
        // The 100 ms delay keeps the request in flight long enough to check the busy state and the
        // refused presses below.
        f->backend->on("POST", forgot(), FakeReply::text(reply, 200, "application/json").withDelay(100));
        ForgotPasswordPage *page = open();
        auto *email = page->findChild<SignInField *>(u"forgotEmail"_s);
        SignInFixture::type(email, u"  a@b.fr "_s);
        SignInFixture::tap(send(page));
        QVERIFY(page->state()->sending());
        QVERIFY(send(page)->isBusy());
        QVERIFY(!back(page)->isEnabled());
        send(page)->tap();      // a second press while sending
        back(page)->tap();      // and leaving: refused while sending
        // Still on top, so the back tap during sending did not pop the page.
        QCOMPARE(f->navigator->top(), page);
        QTRY_VERIFY(!page->state()->sending());
        QCOMPARE(SignInFixture::noticeText(), notice);
        // Exactly one request despite the second press, so presses while sending add none.
        QCOMPARE(f->backend->countTo(forgot()), 1);
        QCOMPARE(f->backend->requestsTo(forgot()).first().json().toObject().value(u"email"_s).toString(), u"a@b.fr"_s);
        // The page stays, with the address.
        QCOMPARE(f->navigator->top(), page);
        QCOMPARE(email->text(), u"  a@b.fr "_s);
        QVERIFY(!errorBox(page)->isVisible());
        QVERIFY(back(page)->isEnabled());
    }

    void refusals_data()
    {
        QTest::addColumn<int>("kind"); // 0 backend message, 1 connection dropped
        QTest::addColumn<QString>("error");
        QTest::newRow("backend message") << 0 << u"Compte désactivé."_s;
        QTest::newRow("connection dropped") << 1 << u"Connexion API impossible."_s;
    }
    void refusals()
    {
        QFETCH(int, kind);
        QFETCH(QString, error);
        // By default a 403 with ok false and the row's message; for kind 1 it becomes an empty
        // reply dropped before headers, and the page must supply its own connection text.
        FakeReply reply = FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, error}}, 403);
        if (kind == 1) {
            reply = FakeReply::empty();
            reply.dropBeforeHeaders = true;
        }
        f->backend->on("POST", forgot(), reply);
        ForgotPasswordPage *page = open();
        // "x" fails the address check first, so an error is already on screen when the valid send
        // starts.
        SignInFixture::type(page->findChild<SignInField *>(u"forgotEmail"_s), u"x"_s);
        SignInFixture::tap(send(page));
        QCOMPARE(errorBox(page)->text(), u"Email invalide."_s);
        // "@b.fr" passes the page's check (it holds an @), so the request goes out and any error
        // now comes from the backend side.
        SignInFixture::type(page->findChild<SignInField *>(u"forgotEmail"_s), u"@b.fr"_s);
        SignInFixture::tap(send(page));
        // A new press clears the earlier error.
        QVERIFY(!errorBox(page)->isVisible());
        QTRY_VERIFY(!page->state()->sending());
        QCOMPARE(errorBox(page)->text(), error);
        QVERIFY(errorBox(page)->isVisible());
        // After a refusal the button is usable again and no success notice appears.
        QVERIFY(send(page)->isEnabled());
        QVERIFY(SignInFixture::noticeText().isEmpty());
    }

    void otherFailure()
    {
        // A client that is gone is a failure of another kind.
        ForgotPasswordPage *page = open();
        // Deleting the client after the page is built makes sending fail without a reply, and the
        // page shows a third text, different from both refusal texts.
        delete m_client;
        SignInFixture::type(page->findChild<SignInField *>(u"forgotEmail"_s), u"a@b.fr"_s);
        SignInFixture::tap(send(page));
        QTRY_COMPARE(errorBox(page)->text(), u"Envoi impossible pour le moment."_s);
    }

    void leavingWhileSendingShowsNothing()
    {
        f->backend->on("POST", forgot(), FakeReply::json(QJsonObject{{u"ok"_s, true}}).withDelay(100));
        ForgotPasswordPage *page = open();
        SignInFixture::type(page->findChild<SignInField *>(u"forgotEmail"_s), u"a@b.fr"_s);
        SignInFixture::tap(send(page));
        f->navigator->pop();
        // The request still reaches the backend; settle(200) lets the delayed reply arrive, and a
        // popped page must not show a notice for it.
        QTRY_COMPARE(f->backend->countTo(forgot()), 1);
        f->settle(200);
        QVERIFY(SignInFixture::noticeText().isEmpty());
        QCOMPARE(f->navigator->top(), m_below);
    }

    // The error text is red in both themes, whose sheets colour every text.
    void errorTextIsRed_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("light") << ThemeMode::Light;
        QTest::newRow("dark") << ThemeMode::Dark;
    }
    void errorTextIsRed()
    {
        QFETCH(ThemeMode, mode);
        // Saved and restored right after the grab, so the theme chosen here does not leak into
        // later tests.
        const ThemeMode before = qvtThemeMode();
        qvtApplyTheme(mode);
        QWidget holder;
        auto *box = new SignInErrorBox(&holder);
        box->setError(u"Adresse e-mail inconnue"_s);
        box->resize(300, 60);
        holder.resize(300, 60);
        const QImage shot = box->grab().toImage();
        qvtApplyTheme(before);
        // Counts clearly red pixels (red above 200, green and blue below 150); more than 20 means
        // the text was drawn red rather than in the sheet's text colour.
        int red = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                red += c.red() > 200 && c.green() < 150 && c.blue() < 150 ? 1 : 0;
            }
        }
        QVERIFY2(red > 20, qPrintable(QString::number(red)));
    }

    void backCloses()
    {
        ForgotPasswordPage *page = open();
        // With nothing in flight, back pops the page.
        SignInFixture::tap(back(page));
        QCOMPARE(f->navigator->top(), m_below);
    }
};

QTEST_MAIN(TestForgotPasswordPage)
#include "tst_forgot_password_page.moc"
