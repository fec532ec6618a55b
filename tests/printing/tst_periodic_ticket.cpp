// The periodic Z ticket viewer on the real web engine, offscreen, with pages
// from the fake backend.

#include "fake_backend.h"
#include "platform/web_view.h"
#include "printing/periodic_ticket_dialog.h"

#include <QLabel>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

class TestPeriodicTicket : public QObject
{
    Q_OBJECT

    FakeBackend *m_server = nullptr;

    // The id is appended to the query as given, without encoding.
    QUrl view(const QString &id) const
    {
        return QUrl(m_server->baseUrl() + u"/ticket_z_periodique_print_view.php?id="_s + id);
    }

private Q_SLOTS:
    // QtTest calls init before each test function, so every row gets a new server with no recorded
    // requests.
    void init()
    {
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        const QString view = FakeBackend::api(u"/ticket_z_periodique_print_view.php"_s);
        // This is the foreign page that every test case tries to reach and that must never be
        // fetched.
        const QByteArray other = (m_server->origin() + u"/other.html"_s).toUtf8();
        // The reply depends on id: "redirect" returns a 302 to the foreign page, "frame" returns a
        // page embedding it in an iframe, "script" returns a page whose script navigates to it,
        // and any other id returns a plain ticket.
        m_server->on("GET", view, [other](const FakeRequest &request) {
            const QString id = request.queryValue(u"id"_s);
            if (id == "redirect"_L1)
                return FakeReply::empty(302).withHeader("Location", other);
            if (id == "frame"_L1)
                return FakeReply::text("<html><body>Z<iframe src=\"" + other + "\"></iframe></body></html>", 200,
                                       "text/html; charset=utf-8");
            if (id == "script"_L1)
                return FakeReply::text("<html><body><script>location.href='" + other + "';</script>Z</body></html>",
                                       200, "text/html; charset=utf-8");
            return FakeReply::text("<html><body>Ticket Z</body></html>", 200, "text/html; charset=utf-8");
        });
        // The foreign page is served, so if it were ever requested the load would succeed and
        // countTo would record it.
        m_server->on("GET", u"/other.html"_s, FakeReply::text("<html><body>autre</body></html>", 200, "text/html"));
    }
    void cleanup() { delete m_server; }

    void bodyHeight_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("insets");
        QTest::addColumn<int>("height");
        // Expected heights: a 200 screen with 40 of insets gives 120, 600 with 55 gives 400, and
        // 2000 with 0 gives 600.
        QTest::newRow("short screen") << 200 << 40 << 120;
        QTest::newRow("middle") << 600 << 55 << 400;
        QTest::newRow("tall screen") << 2000 << 0 << 600;
    }
    void bodyHeight()
    {
        QFETCH(int, screen);
        QFETCH(int, insets);
        QFETCH(int, height);
        QCOMPARE(qvtPeriodicTicketBodyHeight(screen, insets), height);
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("refusedSubFrames");
        QTest::newRow("the ticket") << u"1"_s << false << 0;
        // Redirecting the main frame to another origin fails the load. A foreign iframe is refused
        // once without failing the load. With scripts off, the page still loads as a ticket.
        QTest::newRow("main-frame redirect") << u"redirect"_s << true << 0;
        QTest::newRow("sub-frame elsewhere refused quietly") << u"frame"_s << false << 1;
        QTest::newRow("scripts off") << u"script"_s << false << 0;
    }
    void outcomes()
    {
        QFETCH(QString, id);
        QFETCH(bool, failed);
        QFETCH(int, refusedSubFrames);
        PeriodicTicketView view(this->view(id));
        PeriodicTicketDialogState *state = view.state();
        QVERIFY(state->controller());
        // The spy is connected before show(), so no refusal emitted during the load is missed.
        QSignalSpy refused(state->controller(), &WebViewController::navigationRefused);
        view.resize(400, 400);
        view.show();
        // The real web engine can be slow offscreen, so the test allows up to 60 seconds for
        // loading to end.
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), 60000);
        QCOMPARE(state->failed(), failed);
        if (refusedSubFrames > 0)
            QTRY_COMPARE(refused.size(), refusedSubFrames);
        int subFrames = 0;
        // Only refusals whose second argument is false are counted as sub-frame refusals;
        // main-frame refusals are left out of this count.
        for (const auto &args : refused)
            subFrames += args.at(1).toBool() ? 0 : 1;
        QCOMPARE(subFrames, refusedSubFrames);
        const auto *failure = view.findChild<QLabel *>(u"periodicTicketFailure"_s);
        QCOMPARE(failure->isVisible(), failed);
        // The failure text is fixed even while the label is hidden.
        QCOMPARE(failure->text(), u"Impossible de charger le ticket."_s);
        // Whatever the row, the foreign page was never requested, so redirects, iframes and
        // scripts were all stopped before any fetch.
        QCOMPARE(m_server->countTo(u"/other.html"_s) > 0, false); // never fetched
    }
};

QTEST_MAIN(TestPeriodicTicket)
#include "tst_periodic_ticket.moc"
