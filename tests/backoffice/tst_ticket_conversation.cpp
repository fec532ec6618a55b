// A ticket's conversation: loading, replies, the status change, the bubbles
// and their attached pictures.

#include "assistance_test_support.h"
#include "backoffice/assistance_elements.h"
#include "backoffice/support_ticket_detail_page.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "frame/article_image.h"
#include "frame/site_buttons.h"
#include "frame/white_site_dialog.h"
#include "platform_twins.h"
#include "test_support.h"

#include <QBuffer>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drives the support ticket detail page against a loopback fake backend. Each test builds a page,
// or only its state, from config(), waits for the first conversation GET to finish, then acts
// through the reply editor, send button, image picker or status selector. It then checks the
// requests the backend recorded, the page state and the notices caught by the presenter set in
// init(). Loads use GET and replies and status changes use POST on this one path, so byMethod()
// tells them apart. init() and cleanup() reset the backend, client, window, notice presenter,
// image picker and web-origin variable around each test, so no test sees another's requests or
// hooks.
const QString conversationPath = FakeBackend::api(u"/support_tickets.php"_s);

// Builds a successful conversation GET body for ticket T-1. The status defaults to open, and tests
// pass another value to see how the status selector reads it.
QJsonObject conversationReply(const QJsonArray &messages, const QString &status = u"open"_s)
{
    return QJsonObject{{u"ok"_s, true},
                       {u"ticket"_s,
                        QJsonObject{{u"code"_s, u"T-1"_s},
                                    {u"subject"_s, u"Caisse bloquée"_s},
                                    {u"status"_s, status},
                                    {u"requester_name"_s, u"Lina"_s},
                                    {u"requester_email"_s, u"lina@example.test"_s}}},
                       {u"messages"_s, messages}};
}

// One message as the API sends it. An empty attachment path means the bubble gets no picture, as
// the bubbles test checks.
QJsonObject conversationMessage(const QString &role, const QString &name, const QString &text,
                                const QString &attachment = {})
{
    return QJsonObject{{u"sender_role"_s, role},
                       {u"sender_name"_s, name},
                       {u"message"_s, text},
                       {u"attachment_path"_s, attachment},
                       {u"created_at"_s, u"2026-05-02 10:00:00"_s}};
}

// Encodes a small solid image as PNG bytes so the fake backend can serve a real, decodable
// picture. The attachment test checks that the decoded pixmap is not null.
QByteArray conversationPng()
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestTicketConversation : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    // Created in init() and deleted in cleanup() before the backend is reset.
    QVTMobileApiClient *client = nullptr;
    std::unique_ptr<QWidget> window;
    // Collects every notice text from the presenter set in init(), so tests can compare exact
    // messages and counts.
    QStringList notices;
    // Counts calls to the default onReload hook that config() builds.
    int reloads = 0;

    // Builds a config for ticket T-1 on the shared client. Without an argument the reload hook
    // only increments reloads, which lets a test tell whether the page asked for a reload after a
    // reply or a status change.
    SupportTicketDetailConfig config(std::function<QCoro::Task<>()> onReload = {})
    {
        SupportTicketDetailConfig c;
        c.client = client;
        c.ticket.code = u"T-1"_s;
        c.onReload = onReload ? std::move(onReload) : [this]() -> QCoro::Task<> {
            ++reloads;
            co_return;
        };
        return c;
    }
    // Loads and replies share conversationPath, so requests are split by method to count POSTs
    // apart from GETs.
    QList<FakeRequest> byMethod(const QByteArray &method) const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : backend->requestsTo(conversationPath)) {
            if (r.method == method)
                out.append(r);
        }
        return out;
    }

private Q_SLOTS:
    void init()
    {
        // A zero transition time makes dialog routes open and close at once, so statusChoices can
        // read DialogRoute::current() right after a tap.
        DialogRoute::transitionMs = 0;
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        // Defaults are an empty conversation on GET and a bare success on POST. Tests replace them
        // with on() before acting.
        backend->on("GET", conversationPath, FakeReply::json(conversationReply({})));
        backend->on("POST", conversationPath, FakeReply::json(QJsonObject{{u"ok"_s, true}}));
        client = new QVTMobileApiClient(backend->baseUrl());
        client->restoreToken(u"tok"_s);
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        notices.clear();
        reloads = 0;
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone) { notices << text; });
        // Attachment pictures are fetched from this origin. Pointing it at the fake backend lets
        // the attachment test see and count those requests.
        qputenv("QVT_WEB_ORIGIN", backend->origin().toUtf8());
        // A picture cached by an earlier test would skip the request that
        // attachedPictureComesFromTheWebOrigin counts.
        NetworkImageLoader::instance()->clearCache();
    }
    void cleanup()
    {
        qunsetenv("QVT_WEB_ORIGIN");
        // Hooks that capture this test object are removed first. The window goes before the
        // client, so pages parented to it are destroyed while the client they use still exists.
        qvtSetNoticePresenter({});
        qvtSetImagePicker(nullptr);
        window.reset();
        delete client;
        client = nullptr;
        backend.reset();
    }

    void loadShowsTheConversationOrItsFailure()
    {
        SupportTicketDetailPage page(config(), window.get());
        // Loading starts in the constructor, so the flag is already set before the event loop
        // runs.
        QVERIFY(page.state()->loading);
        QTRY_VERIFY(!page.state()->loading);
        // The ticket code travels in the query string of the load request.
        QCOMPARE(byMethod("GET").at(0).rawQuery, u"ticket=T-1"_s);
        QCOMPARE(page.state()->ticket.subject, u"Caisse bloquée"_s);
        QCOMPARE(page.state()->statusLabels, qvtSupportDefaultStatuses());
        QVERIFY(page.findChild<QLabel *>(u"ticketNoMessage"_s));
        QCOMPARE(page.findChild<QLabel *>(u"ticketNoMessage"_s)->text(), u"Aucun message pour ce ticket."_s);

        // A refused reload with a message: the error is shown, but the subject from the earlier
        // successful load stays.
        backend->on("GET", conversationPath,
                    FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Ticket introuvable."_s}}, 404));
        // load() completes ok even when the server refuses; the failure is kept in state()->error.
        QVERIFY(await(page.state()->load()).ok());
        QCOMPARE(page.state()->error, u"Ticket introuvable."_s);
        QCOMPARE(page.state()->ticket.subject, u"Caisse bloquée"_s);
        QCOMPARE(page.findChild<QLabel *>(u"ticketDetailError"_s)->text(), u"Ticket introuvable."_s);
    }

    void replyLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sent");
        // Text is trimmed before the length check. The first row keeps one character and is
        // refused; the second keeps two and is sent.
        QTest::newRow("one character with spaces") << u"  a  "_s << false;
        QTest::newRow("two characters") << u" ab "_s << true;
    }
    void replyLength()
    {
        QFETCH(QString, text);
        QFETCH(bool, sent);
        SupportTicketDetailPage page(config(), window.get());
        QTRY_VERIFY(!page.state()->loading);
        page.replyEdit()->setPlainText(text);
        // sendReply() succeeds in both rows; only whether a POST went out differs.
        QVERIFY(await(page.state()->sendReply()).ok());
        QCOMPARE(byMethod("POST").size(), sent ? 1 : 0);
        if (sent) {
            // On success the whole body is compared, with empty attachment fields since no picture
            // was picked. Then the editor must be cleared and the reload hook must have run once.
            QCOMPARE(byMethod("POST").at(0).json().toObject(),
                     qvtQuotedJson("{'action': 'reply', 'ticket_code': 'T-1', 'message_b64': 'YWI=',"
                                   " 'attachment_name': '', 'attachment_mime': '', 'attachment_base64': ''}"));
            QVERIFY(page.replyEdit()->toPlainText().isEmpty());
            QCOMPARE(reloads, 1);
            QVERIFY(notices.isEmpty());
        } else {
            // A refused reply gives a notice and leaves the editor untouched, so the text can be
            // corrected.
            QCOMPARE(notices, QStringList{u"Réponse trop courte."_s});
            QCOMPARE(page.replyEdit()->toPlainText(), text);
        }
    }

    void replyReloadsThenTheListBeforeTheButtonReturns()
    {
        // The POST is delayed so the button can be seen in its sending state and tapped again
        // before the reply arrives.
        backend->on("POST", conversationPath, FakeReply::json(QJsonObject{{u"ok"_s, true}}).withDelay(150));
        // The reload lambda captures page by reference, and QPointer lets it check that the page
        // still exists before reading its state.
        QPointer<SupportTicketDetailPage> page;
        bool sendingDuringReload = false;
        int messagesDuringReload = -1;
        // This hook records the sending flag and message count at the moment it runs. Sending is
        // still set then, and the page's own list already holds the new message.
        page = new SupportTicketDetailPage(config([&]() -> QCoro::Task<> {
            ++reloads;
            sendingDuringReload = page && page->state()->sending;
            messagesDuringReload = page ? int(page->state()->messages.size()) : -1;
            co_return;
        }),
                                           window.get());
        QTRY_VERIFY(!page->state()->loading);
        backend->on("GET", conversationPath,
                    FakeReply::json(conversationReply({conversationMessage(u"client"_s, {}, u"Merci"_s)})));
        page->replyEdit()->setPlainText(u"Merci"_s);
        page->sendButton()->tap();
        QCOMPARE(page->sendButton()->props().label, u"Envoi..."_s);
        // A tap while the label shows the sending text must not send again; only one POST is
        // expected below.
        page->sendButton()->tap(); // a second press while sending
        QTRY_COMPARE(page->sendButton()->props().label, u"Envoyer"_s);
        QCOMPARE(byMethod("POST").size(), 1);
        QCOMPARE(reloads, 1);
        QVERIFY(sendingDuringReload);
        QCOMPARE(messagesDuringReload, 1);
        QCOMPARE(page->bubbles().size(), 1);
        // The page was allocated on the heap with the window as parent, so it is deleted here,
        // before cleanup resets the window.
        delete page;
    }

    void failedReplyKeepsTheText()
    {
        backend->on("POST", conversationPath,
                    FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Ticket clos."_s}}));
        // The twin picker returns a prepared file, so pickImage() attaches it without any dialog.
        ImagePickerTwin picker;
        picker.answer = assistPictureFile(u"capture.png"_s);
        qvtSetImagePicker(&picker);
        SupportTicketDetailPage page(config(), window.get());
        QTRY_VERIFY(!page.state()->loading);
        QVERIFY(await(page.state()->pickImage()).ok());
        QCOMPARE(page.imageButton()->props().label, u"capture.png"_s);
        page.replyEdit()->setPlainText(u"Encore là ?"_s);
        // The server refuses with a message. The notice shows that message, the text and picked
        // image are kept for a retry, sending is cleared and no reload is asked for.
        QVERIFY(await(page.state()->sendReply()).ok());
        QCOMPARE(notices, QStringList{u"Ticket clos."_s});
        QCOMPARE(page.replyEdit()->toPlainText(), u"Encore là ?"_s);
        QVERIFY(page.state()->pickedImage);
        QVERIFY(!page.state()->sending);
        // The refused POST still carried the picked picture, with its MIME type.
        QCOMPARE(byMethod("POST").at(0).json().toObject().value("attachment_mime"_L1).toString(), u"image/png"_s);
        QCOMPARE(reloads, 0);
    }

    void replyPickerFailureSaysSo()
    {
        AssistFailingPicker picker;
        qvtSetImagePicker(&picker);
        // The state is used without a page; its context is set to the window before picking.
        SupportTicketDetailPageState state(config());
        state.context = window.get();
        QVERIFY(await(state.pickImage()).ok());
        // The failing picker is asked once, and its failure becomes a single notice.
        QCOMPARE(picker.calls, 1);
        QCOMPARE(notices, QStringList{u"Impossible d'ajouter l'image."_s});
    }

    void bubbles_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("left");
        QTest::addColumn<QString>("sender");
        // Agents sit on the left and clients on the right. A missing or blank name falls back to a
        // fixed label for each role. The role is still recognised with surrounding spaces and in
        // upper case.
        QTest::newRow("agent without a name") << u"agent"_s << QString() << true << u"Support QUORVANTE"_s;
        QTest::newRow("client without a name") << u"client"_s << u"  "_s << false << u"Utilisateur"_s;
        QTest::newRow("named agent") << u" AGENT "_s << u"Marc"_s << true << u"Marc"_s;
    }
    void bubbles()
    {
        QFETCH(QString, role);
        QFETCH(QString, name);
        QFETCH(bool, left);
        QFETCH(QString, sender);
        const QVTSupportMessage message =
            QVTSupportMessage::fromApiJson(conversationMessage(role, name, u"Bonjour"_s));
        SupportMessageBubble bubble(message, backend->origin());
        QCOMPARE(bubble.atLeft(), left);
        QCOMPARE(bubble.sender(), sender);
        // Left bubbles use the success tone and right bubbles the danger tone, each with alpha
        // 0.10.
        QCOMPARE(bubble.background(),
                 qvtAlpha(qvtAssistanceToneColor(left ? QVTNoticeTone::success : QVTNoticeTone::danger), 0.10));
        QVERIFY(!bubble.attachment()); // no picture, no placeholder
        // The footer joins the sender and the message's creation time with a bullet.
        QCOMPARE(bubble.findChild<QLabel *>(u"supportMessageFooter"_s)->text(),
                 sender + u" • 2026-05-02 10:00:00"_s);
    }

    void statusChoices()
    {
        // The ticket loads with a status that is neither of the two choices offered.
        backend->on("GET", conversationPath, FakeReply::json(conversationReply({}, u"waiting_client"_s)));
        SupportTicketDetailPage page(config(), window.get());
        QTRY_VERIFY(!page.state()->loading);
        const QVTSupportLabels expected{{u"open"_s, u"Ouvert"_s}, {u"closed"_s, u"Fermé"_s}};
        // Only open and closed can be picked. A status that is neither counts as open for the
        // current choice, while the selector still shows that status's own label.
        QCOMPARE(SupportTicketDetailPageState::statusChoices(), expected);
        QCOMPARE(page.state()->statusChoiceCurrent(), u"open"_s);
        QCOMPARE(page.statusSelect()->valueText(), u"En attente client"_s);

        // The window must be shown before a tap can open the picker's dialog route.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        page.statusSelect()->tap();
        DialogRoute *route = DialogRoute::current();
        QVERIFY(route);
        QCOMPARE(route->findChildren<QWidget *>(u"qvtPickerRow"_s).size(), 2);
        // A click in the route's corner, away from the picker rows, dismisses it, and dismissing
        // sends nothing.
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3)); // dismissed
        QTRY_VERIFY(!DialogRoute::current());
        QCOMPARE(byMethod("POST").size(), 0);

        backend->on("GET", conversationPath, FakeReply::json(conversationReply({}, u"closed"_s)));
        // applyStatus posts the chosen status and then runs the reload hook. The next load reports
        // the new status as the current choice.
        QVERIFY(await(page.state()->applyStatus(u"closed"_s)).ok());
        QCOMPARE(byMethod("POST").at(0).json().toObject(),
                 qvtQuotedJson("{'action': 'status', 'ticket_code': 'T-1', 'status': 'closed'}"));
        QCOMPARE(page.state()->statusChoiceCurrent(), u"closed"_s);
        QCOMPARE(reloads, 1);
    }

    void statusFailureIsReported()
    {
        backend->on("POST", conversationPath,
                    FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Statut refusé."_s}}));
        SupportTicketDetailPage page(config(), window.get());
        QTRY_VERIFY(!page.state()->loading);
        QVERIFY(await(page.state()->applyStatus(u"closed"_s)).ok());
        QCOMPARE(notices, QStringList{u"Statut refusé."_s});
        // Only the first load reached the backend: a refused status change neither reloads the
        // list nor calls the hook.
        QCOMPARE(byMethod("GET").size(), 1); // no reload
        QCOMPARE(reloads, 0);

        // A state with a null client cannot reach the server and reports a fixed failure notice
        // instead.
        SupportTicketDetailPageState orphan(SupportTicketDetailConfig{nullptr, {}, {}});
        orphan.context = window.get();
        QVERIFY(await(orphan.applyStatus(u"open"_s)).ok());
        QCOMPARE(notices.last(), u"Changement de statut impossible."_s);
    }

    void layoutFollowsTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("stacked");
        // The breakpoint is 900: a width of 899 stacks and 900 does not. A true second argument to
        // stackedAt stacks at any width, as the 1400 check shows.
        QTest::newRow("899") << 899 << true;
        QTest::newRow("900") << 900 << false;
    }
    void layoutFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, stacked);
        QCOMPARE(SupportTicketDetailPage::stackedAt(width, false), stacked);
        QVERIFY(SupportTicketDetailPage::stackedAt(1400, true));
        // There is no parent here, so the page itself is the shown window at the tested width.
        SupportTicketDetailPage page(config());
        page.resize(width, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_VERIFY(!page.state()->loading);
        QCOMPARE(page.stacked(), stacked);
    }

    void attachmentAddress_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        // A leading slash is optional. Paths that would read as a user part or a host suffix if
        // glued to the origin's text stay inside its path instead. A blank path gives no URL.
        QTest::newRow("with a slash") << u"/uploads/a.png"_s << u"https://web.example/uploads/a.png"_s;
        QTest::newRow("without a slash") << u"uploads/a.png"_s << u"https://web.example/uploads/a.png"_s;
        QTest::newRow("user part") << u"@other.host/x"_s << u"https://web.example/@other.host/x"_s;
        QTest::newRow("host suffix") << u".other.host/x"_s << u"https://web.example/.other.host/x"_s;
        QTest::newRow("blank") << u"  "_s << QString();
    }
    void attachmentAddress()
    {
        QFETCH(QString, path);
        QFETCH(QString, url);
        const std::optional<QUrl> got = qvtSupportAttachmentUrl(u"https://web.example"_s, path);
        QCOMPARE(got ? got->toString() : QString(), url);
        // Each URL produced keeps the origin's host.
        if (got)
            QCOMPARE(got->host(), u"web.example"_s);
        // Glued to the origin's text, these would leave it.
        QVERIFY(!qvtSupportAttachmentUrl(u"https://web.example:8443x"_s, u"/a.png"_s));
        // A file origin is refused as well.
        QVERIFY(!qvtSupportAttachmentUrl(u"file:///tmp"_s, u"/a.png"_s));
    }

    void attachedPictureComesFromTheWebOrigin()
    {
        const QByteArray png = conversationPng();
        // The first message's picture is served as a real PNG. The second message's path has no
        // route, so fetching it fails.
        backend->on("GET", u"/uploads/a.png"_s, FakeReply::text(png, 200, "image/png"));
        backend->on("GET", conversationPath,
                    FakeReply::json(conversationReply(
                        {conversationMessage(u"agent"_s, {}, u"Voici"_s, u"/uploads/a.png"_s),
                         conversationMessage(u"client"_s, {}, u"Et ça ?"_s, u"uploads/missing.png"_s)})));
        SupportTicketDetailPage page(config(), window.get());
        QTRY_COMPARE(page.bubbles().size(), 2);
        SupportMessageBubble *shown = page.bubbles().at(0);
        SupportMessageBubble *missing = page.bubbles().at(1);
        QVERIFY(shown->atLeft() && !missing->atLeft());
        // The loaded property turns true once the pixmap has arrived; polling waits for the
        // asynchronous fetch.
        QTRY_VERIFY(shown->attachment()->property("loaded").toBool());
        QVERIFY(!shown->attachment()->pixmap().isNull());
        const QList<FakeRequest> image = backend->requestsTo(u"/uploads/a.png"_s);
        QCOMPARE(image.size(), 1);
        // Picture requests go out without the API's token headers.
        QVERIFY(!image.at(0).hasHeader("authorization"));
        QVERIFY(!image.at(0).hasHeader("x-mobile-token"));
        // Waiting for the request to the missing picture ensures its failure was handled before
        // the placeholder text is checked.
        QTRY_COMPARE(backend->countTo(u"/uploads/missing.png"_s), 1);
        QCOMPARE(missing->attachment()->text(), u"Pièce jointe"_s);
        QVERIFY(!missing->attachment()->property("loaded").toBool());
    }
};

QTEST_MAIN(TestTicketConversation)
#include "tst_ticket_conversation.moc"
