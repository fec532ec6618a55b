// Support tickets: the readers, the requests, and the tickets page.

#include "assistance_test_support.h"
#include "picture_files.h"
#include "backoffice/assistance_elements.h"
#include "backoffice/mobile_api_client_support.h"
#include "backoffice/support_ticket_detail_page.h"
#include "backoffice/support_tickets.h"
#include "backoffice/tickets_tab.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "client/reply_document.h"
#include "fake_backend.h"
#include "frame/site_buttons.h"
#include "frame/white_site_dialog.h"
#include "platform_twins.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace Qt::Literals::StringLiterals;

namespace {

// One endpoint serves all ticket traffic: GET for the list and for details, POST for every write.
const QString ticketsPath = FakeBackend::api(u"/support_tickets.php"_s);

// Builds a successful list reply with one ticket per code, each titled "Sujet " plus its code.
QJsonObject ticketsReply(const QStringList &codes)
{
    QJsonArray tickets;
    for (const QString &code : codes)
        tickets.append(QJsonObject{{u"code"_s, code}, {u"subject"_s, QString(u"Sujet "_s + code)}});
    return QJsonObject{{u"ok"_s, true}, {u"tickets"_s, tickets}};
}

} // namespace

// init installs a default GET reply (one ticket, T-1) and an ok POST reply. Tests that need
// something else register their own handler.
class TestSupportTickets : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    QVTMobileApiClient *client = nullptr;
    std::unique_ptr<QWidget> window;
    QStringList notices;

    // The recorded requests to the tickets path, filtered by method, in the order they arrived.
    QList<FakeRequest> gets() const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : backend->requestsTo(ticketsPath)) {
            if (r.method == "GET")
                out.append(r);
        }
        return out;
    }
    QList<FakeRequest> posts() const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : backend->requestsTo(ticketsPath)) {
            if (r.method == "POST")
                out.append(r);
        }
        return out;
    }
    // Builds a page state that uses the test client and the test window as its context, without
    // creating the tab's widgets.
    std::unique_ptr<TicketsTabState> newState()
    {
        TicketsTabConfig config;
        config.client = client;
        auto state = std::make_unique<TicketsTabState>(config);
        state->context = window.get();
        return state;
    }

private Q_SLOTS:
    void init()
    {
        // Zero-length transitions let dialog routes open and close without waiting on animations.
        DialogRoute::transitionMs = 0;
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        backend->on("GET", ticketsPath, FakeReply::json(ticketsReply({u"T-1"_s})));
        backend->on("POST", ticketsPath, FakeReply::json(QJsonObject{{u"ok"_s, true}}));
        client = new QVTMobileApiClient(backend->baseUrl());
        client->restoreToken(u"tok"_s);
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        notices.clear();
        // Every notice text is captured so tests can compare the exact messages shown.
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone) { notices << text; });
    }
    void cleanup()
    {
        // The presenter and the image picker are reset so a test double cannot leak into the next
        // test.
        qvtSetNoticePresenter({});
        qvtSetImagePicker(nullptr);
        window.reset();
        delete client;
        client = nullptr;
        backend.reset();
    }

    // ---- readers ----

    void ticketDefaults()
    {
        // An empty object falls back to open/"Ouvert" and normal/"Normale".
        const QVTSupportTicket bare = QVTSupportTicket::fromApiJson({});
        QCOMPARE(bare.status, u"open"_s);
        QCOMPARE(bare.status_label, u"Ouvert"_s);
        QCOMPARE(bare.priority, u"normal"_s);
        QCOMPARE(bare.priority_label, u"Normale"_s);
        // A status of spaces and a null priority also fall back to the defaults, and the code is
        // trimmed: " T-4 " becomes "T-4".
        const QVTSupportTicket blank =
            QVTSupportTicket::fromApiJson(qvtQuotedJson("{'status': '  ', 'code': ' T-4 ', 'priority': null}"));
        QCOMPARE(blank.status, u"open"_s);
        QCOMPARE(blank.priority, u"normal"_s);
        QCOMPARE(blank.code, u"T-4"_s);
    }

    void listReader()
    {
        // Non-object tickets (the 3) are skipped. Blank and null categories are dropped, and the
        // number 7 becomes "7". Statuses given as an array and an empty priorities object both
        // read as empty.
        const QVTSupportTicketsResult r = QVTSupportTicketsResult::fromApiJson(qvtQuotedJson(
            "{'tickets': [{'code': 'A'}, 3, {'code': 'B'}], 'categories': [' ', 'API', null, 7],"
            " 'statuses': ['open'], 'priorities': {}}"));
        QCOMPARE(r.tickets.size(), 2);
        QCOMPARE(r.tickets.at(1).code, u"B"_s);
        QCOMPARE(r.categories, (QStringList{u"API"_s, u"7"_s}));
        QVERIFY(r.statuses.isEmpty());
        QVERIFY(r.priorities.isEmpty());
        // Empty statuses are replaced by the default list, which starts with "open".
        QCOMPARE(qvtSupportStatusesOrDefault(r.statuses), qvtSupportDefaultStatuses());
        QCOMPARE(qvtSupportDefaultStatuses().first().first, u"open"_s);
        QCOMPARE(qvtSupportDefaultCategories().first(), u"Technique"_s);
        // A ticket given as a string reads as a default ticket, with status open.
        const QVTSupportTicketDetailResult d =
            QVTSupportTicketDetailResult::fromApiJson(qvtQuotedJson("{'ticket': 'x', 'messages': [{'message': 'm'}]}"));
        QCOMPARE(d.ticket.status, u"open"_s);
        QCOMPARE(d.messages.size(), 1);
    }

    void senderRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("support");
        // The role is trimmed and compared without case, so " Agent " counts as support; admin,
        // client and empty do not.
        QTest::newRow("agent with spaces and capitals") << u" Agent "_s << true;
        QTest::newRow("admin") << u"admin"_s << false;
        QTest::newRow("client") << u"client"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void senderRole()
    {
        QFETCH(QString, role);
        QFETCH(bool, support);
        QCOMPARE(QVTSupportMessage::fromApiJson(QJsonObject{{u"sender_role"_s, role}}).isSupport(), support);
    }

    void labelsKeepTheReplysOrder()
    {
        // The raw text keeps the keys in the order written, so the statuses come back in reply
        // order (waiting_client first), not sorted.
        backend->on("GET", ticketsPath,
                    FakeReply::text(R"({"ok":true,"tickets":[],"statuses":{"waiting_client":"W","open":"O","closed":"C"},)"
                                    R"("priorities":{"urgent":"U","low":"L"}})",
                                    200, "application/json"));
        const auto got = await(fetchSupportTickets(*client, {}, {}));
        QVERIFY(got.ok());
        const QVTSupportLabels expected{{u"waiting_client"_s, u"W"_s}, {u"open"_s, u"O"_s}, {u"closed"_s, u"C"_s}};
        QCOMPARE(got.value->statuses, expected);
        QCOMPARE(got.value->priorities.first().first, u"urgent"_s);
    }

    // The Qt object and the reply's document give the same records; the
    // labels differ only in their order (sorted keys, or as written).
    void bothReplyFormsReadAlike()
    {
        // One body feeds both readers, so any difference comes from the source form alone.
        const QByteArray body = R"({"ticket":{"code":"T-9","status":"closed"},"messages":[{"message":"m"},2],)"
                                R"("tickets":[{"code":"A"},{"code":"B"}],"categories":["API"," "],)"
                                R"("statuses":{"open":"O","closed":"C"},"priorities":{"urgent":"U","low":"L"}})";
        const QJsonObject json = QJsonDocument::fromJson(body).object();
        const auto document = QVTReplyDocument::parse(body);
        QVERIFY(document);
        const QVTSupportTicketsResult fromJson = QVTSupportTicketsResult::fromApiJson(json);
        const QVTSupportTicketsResult fromDocument = QVTSupportTicketsResult::fromDocument(*document);
        // Both forms read two tickets and drop the blank category.
        for (const QVTSupportTicketsResult &r : {fromJson, fromDocument}) {
            QCOMPARE(r.tickets.size(), 2);
            QCOMPARE(r.tickets.at(1).code, u"B"_s);
            QCOMPARE(r.categories, QStringList{u"API"_s});
        }
        const QVTSupportLabels written{{u"open"_s, u"O"_s}, {u"closed"_s, u"C"_s}};
        const QVTSupportLabels sorted{{u"closed"_s, u"C"_s}, {u"open"_s, u"O"_s}};
        // The document keeps the written order, while the decoded object sorts keys. For the
        // priorities that means "urgent" first in one and "low" first in the other.
        QCOMPARE(fromDocument.statuses, written);
        QCOMPARE(fromJson.statuses, sorted);
        QCOMPARE(fromDocument.priorities.first().first, u"urgent"_s);
        QCOMPARE(fromJson.priorities.first().first, u"low"_s);

        // The same body also carries a ticket and messages. The non-object message 2 is skipped by
        // both readers, leaving one.
        const QVTSupportTicketDetailResult detailJson = QVTSupportTicketDetailResult::fromApiJson(json);
        const QVTSupportTicketDetailResult detailDocument = QVTSupportTicketDetailResult::fromDocument(*document);
        for (const QVTSupportTicketDetailResult &r : {detailJson, detailDocument}) {
            QCOMPARE(r.ticket.code, u"T-9"_s);
            QCOMPARE(r.ticket.status, u"closed"_s);
            QCOMPARE(r.messages.size(), 1);
        }
        QCOMPARE(detailDocument.statuses, written);
        QCOMPARE(detailJson.statuses, sorted);
    }

    void detailFromBothSources()
    {
        // A blank status reads as open, and the non-object message 3 is skipped, leaving two
        // messages; the second has role agent and so counts as support.
        const QByteArray body = R"({"ticket":{"code":"T-9","status":" "},)"
                                R"("messages":[{"message":"m"},3,{"sender_role":"agent"}],)"
                                R"("statuses":{"open":"O","closed":"C"},"priorities":{"urgent":"U","low":"L"}})";
        const auto document = QVTReplyDocument::parse(body);
        QVERIFY(document);
        const QVTSupportTicketDetailResult parsed = QVTSupportTicketDetailResult::fromDocument(*document);
        const QVTSupportTicketDetailResult decoded =
            QVTSupportTicketDetailResult::fromApiJson(QJsonDocument::fromJson(body).object());
        for (const QVTSupportTicketDetailResult &r : {parsed, decoded}) {
            QCOMPARE(r.ticket.code, u"T-9"_s);
            QCOMPARE(r.ticket.status, u"open"_s);
            QCOMPARE(r.messages.size(), 2);
            QVERIFY(r.messages.at(1).isSupport());
        }
        // The parsed reply keeps the labels' order; a decoded map sorts them.
        const QVTSupportLabels written{{u"open"_s, u"O"_s}, {u"closed"_s, u"C"_s}};
        QCOMPARE(parsed.statuses, written);
        QCOMPARE(decoded.statuses, (QVTSupportLabels{{u"closed"_s, u"C"_s}, {u"open"_s, u"O"_s}}));
        QCOMPARE(parsed.priorities.first().first, u"urgent"_s);
        QCOMPARE(decoded.priorities.first().first, u"low"_s);
    }

    // ---- requests ----

    void listRequest_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("query");
        // Blank search and status add no query. Both are trimmed, the status goes first as "st",
        // and a space is encoded as "+". A literal plus becomes %2B so it is not read back as a
        // space.
        QTest::newRow("bare") << QString() << QString() << QString();
        QTest::newRow("search of spaces") << u"   "_s << u" "_s << QString();
        QTest::newRow("status before search") << u" a b "_s << u"open"_s << u"st=open&q=a+b"_s;
        QTest::newRow("plus encoded") << u"x+y"_s << QString() << u"q=x%2By"_s;
    }
    void listRequest()
    {
        QFETCH(QString, search);
        QFETCH(QString, status);
        QFETCH(QString, query);
        QVERIFY(await(fetchSupportTickets(*client, search, status)).ok());
        QCOMPARE(gets().size(), 1);
        // With no query, the target is the bare path, with no trailing "?".
        QCOMPARE(gets().at(0).target, query.isEmpty() ? ticketsPath : ticketsPath + u"?"_s + query);
        QCOMPARE(gets().at(0).header("authorization"), QByteArray("Bearer tok"));
    }

    void detailRequest()
    {
        // The code is trimmed and its inner space becomes "+". An empty code still sends an empty
        // "ticket=" parameter instead of omitting it.
        QVERIFY(await(fetchSupportTicketDetail(*client, u" T 1 "_s)).ok());
        QVERIFY(await(fetchSupportTicketDetail(*client, QString())).ok());
        QCOMPARE(gets().at(0).target, ticketsPath + u"?ticket=T+1"_s);
        QCOMPARE(gets().at(1).target, ticketsPath + u"?ticket="_s);
    }

    void writeBodies()
    {
        // The message starts with an unpaired surrogate, which checks that encoding it does not
        // fail; the expected base64 is compared exactly.
        const QString lone = QString(QChar(0xD800)) + u"ab"_s;
        QVERIFY(await(createSupportTicket(*client, u" Écran "_s, u"API"_s, u"high"_s, lone, {})).ok());
        QVERIFY(await(replySupportTicket(*client, u"T-1"_s, u" ab "_s, {u"a.png"_s, u"image/png"_s, u" QUJD "_s})).ok());
        QVERIFY(await(updateSupportTicketStatus(*client, u"T-1"_s, u"closed"_s)).ok());
        const QList<FakeRequest> sent = posts();
        QCOMPARE(sent.size(), 3);
        // The create body has no action key and sends the subject and message base64-encoded. With
        // no attachment, the three attachment fields are sent as empty strings.
        QCOMPARE(sent.at(0).json().toObject(), qvtQuotedJson("{'subject_b64': 'w4ljcmFu', 'category': 'API',"
                                                              " 'priority': 'high', 'message_b64': '77+9YWI=',"
                                                              " 'attachment_name': '', 'attachment_mime': '',"
                                                              " 'attachment_base64': ''}"));
        // A reply copies the attachment fields as given; the attachment base64, spaces included,
        // is sent untouched.
        QCOMPARE(sent.at(1).json().toObject(), qvtQuotedJson("{'action': 'reply', 'ticket_code': 'T-1',"
                                                              " 'message_b64': 'YWI=', 'attachment_name': 'a.png',"
                                                              " 'attachment_mime': 'image/png',"
                                                              " 'attachment_base64': ' QUJD '}"));
        QCOMPARE(sent.at(2).json().toObject(),
                 qvtQuotedJson("{'action': 'status', 'ticket_code': 'T-1', 'status': 'closed'}"));
    }

    void refusalIsTheBackendsMessage()
    {
        // An ok false reply with a 200 status is still an error, carrying the backend's message.
        backend->on("POST", ticketsPath,
                    FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Ticket fermé."_s}}));
        const auto got = await(updateSupportTicketStatus(*client, u"T-1"_s, u"open"_s));
        QVERIFY(got.error);
        QCOMPARE(got.error->message, u"Ticket fermé."_s);
    }

    // ---- the page ----

    void createNeedsSubjectAndMessage_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("sent");
        // After trimming, the subject needs at least three characters and the message at least
        // five: "ab" and "abcd" are refused, while "  abc  " and " abcde " pass.
        QTest::newRow("two-letter subject") << u"ab"_s << u"un long message"_s << false;
        QTest::newRow("three and five, spaces around") << u"  abc  "_s << u" abcde "_s << true;
        QTest::newRow("four-letter message") << u"abc"_s << u"abcd"_s << false;
    }
    void createNeedsSubjectAndMessage()
    {
        QFETCH(QString, subject);
        QFETCH(QString, message);
        QFETCH(bool, sent);
        auto state = newState();
        state->subjectInput = subject;
        state->messageInput = message;
        // createTicket finishes ok even when it refuses; the refusal shows as a notice and no
        // POST.
        QVERIFY(await(state->createTicket()).ok());
        QCOMPARE(posts().size(), sent ? 1 : 0);
        if (sent) {
            QCOMPARE(notices, QStringList{u"Ticket créé avec succès."_s});
            // Success clears both inputs, puts the category back to Technique, reloads the list
            // with one GET, and ends the creating state.
            QVERIFY(state->subjectInput.isEmpty() && state->messageInput.isEmpty());
            QCOMPARE(state->selectedCategory, u"Technique"_s);
            QCOMPARE(gets().size(), 1); // the list reloaded
            QVERIFY(!state->creating);
        } else {
            QCOMPARE(notices, QStringList{u"Objet et message obligatoires."_s});
            QCOMPARE(state->subjectInput, subject);
        }
    }

    void secondCreateWhileCreatingDoesNothing()
    {
        // The 200 ms POST delay keeps the create in progress while the button is tapped a second
        // time.
        backend->on("POST", ticketsPath, FakeReply::json(QJsonObject{{u"ok"_s, true}}).withDelay(200));
        TicketsTab tab(TicketsTabConfig{client, {}}, window.get());
        QTRY_VERIFY(!tab.state()->loading);
        tab.subjectEdit()->setText(u"Imprimante"_s);
        tab.messageEdit()->setPlainText(u"Plus rien ne sort."_s);
        tab.createButton()->tap();
        // The label switches to "Création..." during the create, and the second tap is ignored:
        // one POST only.
        QCOMPARE(tab.createButton()->props().label, u"Création..."_s);
        tab.createButton()->tap();
        QTRY_COMPARE(tab.createButton()->props().label, u"Créer"_s);
        QCOMPARE(posts().size(), 1);
        QVERIFY(tab.subjectEdit()->text().isEmpty());
        // Two GETs: the tab's first load and the reload after the ticket is created.
        QCOMPARE(gets().size(), 2);
    }

    // The attachment goes as the file's own bytes when it is a PNG or a JPEG
    // (named by what it is), any other picture re-encoded.
    void attachmentSentAsTheFilesBytes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QString>("mime");
        // An upper-case .PNG keeps its name, .jpg is sent as JPEG, a PNG with no extension gets
        // ".png" added, and a GIF is re-encoded and renamed .png.
        QTest::newRow("upper-case PNG") << u"shot.PNG"_s << u"shot.PNG"_s << u"image/png"_s;
        QTest::newRow("jpg") << u"shot.jpg"_s << u"shot.jpg"_s << u"image/jpeg"_s;
        QTest::newRow("PNG without extension") << u"shot"_s << u"shot.png"_s << u"image/png"_s;
        QTest::newRow("GIF") << u"anim.gif"_s << u"anim.png"_s << u"image/png"_s;
    }
    void attachmentSentAsTheFilesBytes()
    {
        QFETCH(QString, name);
        QFETCH(QString, sentName);
        QFETCH(QString, mime);
        QByteArray bytes;
        ImagePickerTwin picker;
        const bool gif = name.endsWith(u".gif"_s);
        // The picture file helper writes the file's bytes into bytes. For the GIF row, the picked
        // image's data is swapped for a test GIF while its path is kept.
        picker.answer = assistPictureFile(name, &bytes);
        if (gif)
            picker.answer = PickedImage{picker.answer->path, picker.answer->dir, qvtTestGifBytes()};
        QVERIFY(!bytes.isEmpty());
        qvtSetImagePicker(&picker);
        auto state = newState();
        QVERIFY(await(state->pickTicketImage()).ok());
        QCOMPARE(picker.calls.size(), 1);
        // The picker is asked once, from the gallery, with quality 85.
        QCOMPARE(picker.calls.at(0).quality, 85);
        QVERIFY(picker.calls.at(0).source == ImagePickSource::Gallery);
        state->subjectInput = u"Écran noir"_s;
        state->messageInput = u"Plus d'affichage."_s;
        QVERIFY(await(state->createTicket()).ok());
        const QJsonObject body = posts().at(0).json().toObject();
        QCOMPARE(body.value("attachment_name"_L1).toString(), sentName);
        QCOMPARE(body.value("attachment_mime"_L1).toString(), mime);
        const QByteArray sent = QByteArray::fromBase64(body.value("attachment_base64"_L1).toString().toLatin1());
        if (gif) {
            // The GIF goes out as a PNG of the same 1×1 size. The other rows must send the file's
            // bytes unchanged.
            QVERIFY(sent.startsWith("\x89PNG"));
            QCOMPARE(QImage::fromData(sent, "PNG").size(), QSize(1, 1));
        } else {
            QCOMPARE(sent, bytes);
        }
        // The picked image is cleared once the ticket is created.
        QVERIFY(!state->pickedImage);
    }

    void pickerFailureSaysSo()
    {
        AssistFailingPicker picker;
        qvtSetImagePicker(&picker);
        auto state = newState();
        QVERIFY(await(state->pickTicketImage()).ok());
        // A failing picker leaves no image and shows one notice.
        QCOMPARE(notices, QStringList{u"Impossible d'ajouter l'image."_s});
        QVERIFY(!state->pickedImage);
    }

    void listChoices_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("priority");
        QTest::addColumn<int>("shownCategories");
        // No categories in the reply gives the five defaults, with Technique selected.
        QTest::newRow("no categories: the defaults, Technique kept")
            << QByteArray(R"({"tickets":[]})") << u"Technique"_s << u"normal"_s << 5;
        // When Technique is missing, the first category sent is selected, and only those two are
        // shown.
        QTest::newRow("categories without Technique: the first")
            << QByteArray(R"({"categories":["Compte","API"]})") << u"Compte"_s << u"normal"_s << 2;
        // When "normal" is missing, the first priority key in reply order is chosen: "urgent",
        // although "low" would come first if the keys were sorted.
        QTest::newRow("priorities without normal: the first key")
            << QByteArray(R"({"priorities":{"urgent":"Urgente","low":"Basse"}})") << u"Technique"_s << u"urgent"_s
            << 5;
    }
    void listChoices()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, category);
        QFETCH(QString, priority);
        QFETCH(int, shownCategories);
        backend->on("GET", ticketsPath, FakeReply::text(reply, 200, "application/json"));
        auto state = newState();
        QVERIFY(await(state->loadTickets()).ok());
        QCOMPARE(state->selectedCategory, category);
        QCOMPARE(state->selectedPriority, priority);
        QCOMPARE(state->shownCategories().size(), shownCategories);
        QCOMPARE(state->categoryText(), category);
    }

    void statusFilterAndSearch()
    {
        auto state = newState();
        // Setting a filter reloads the list: "closed" reads as "Résolu" and sends st=closed.
        QVERIFY(await(state->setStatusFilter(u"closed"_s)).ok());
        QCOMPARE(state->statusFilterText(), u"Résolu"_s);
        state->searchInput = u"  "_s;
        // An empty filter with a blank search sends the bare path and reads "Tous", which is also
        // the first choice, under an empty key.
        QVERIFY(await(state->setStatusFilter(QString())).ok());
        QCOMPARE(state->statusFilterText(), u"Tous"_s);
        QCOMPARE(gets().at(0).rawQuery, u"st=closed"_s);
        QCOMPARE(gets().at(1).target, ticketsPath);
        QCOMPARE(state->statusFilterChoices().first(), (QPair<QString, QString>(QString(), u"Tous"_s)));
    }

    void supersededListIsDropped()
    {
        // A "closed" load answers 250 ms late, while any other load answers at once, so the older
        // request finishes last.
        backend->on("GET", ticketsPath, [](const FakeRequest &r) {
            if (r.queryValue(u"st"_s) == u"closed"_s)
                return FakeReply::json(ticketsReply({u"OLD"_s})).withDelay(250);
            return FakeReply::json(ticketsReply({u"NEW"_s}));
        });
        auto state = newState();
        // The first load starts without waiting, so the "open" load below overtakes it.
        auto first = assistStart(state->setStatusFilter(u"closed"_s));
        QVERIFY(await(state->setStatusFilter(u"open"_s)).ok());
        QCOMPARE(state->tickets.at(0).code, u"NEW"_s);
        QVERIFY(!first->done);
        // When the older load finally finishes, its result is dropped and the list keeps NEW.
        QTRY_VERIFY(first->done);
        QCOMPARE(state->tickets.size(), 1);
        QCOMPARE(state->tickets.at(0).code, u"NEW"_s);
    }

    void failedLoadThenSuccess()
    {
        // A 500 reply shows the backend's message in the list's error label once loading ends.
        backend->on("GET", ticketsPath,
                    FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Base indisponible."_s}}, 500));
        TicketsTab tab(TicketsTabConfig{client, {}}, window.get());
        QTRY_VERIFY(!tab.state()->loading);
        QCOMPARE(tab.state()->error, u"Base indisponible."_s);
        auto *error = tab.listBody()->findChild<QLabel *>(u"ticketsError"_s);
        QVERIFY(error && !error->isHidden());
        backend->on("GET", ticketsPath, FakeReply::json(ticketsReply({u"T-7"_s, u"T-8"_s})));
        // Pressing Return in the search field reloads with q=T. The error clears and two rows
        // appear.
        tab.searchEdit()->setText(u"T"_s);
        QTest::keyClick(tab.searchEdit(), Qt::Key_Return);
        QTRY_VERIFY(tab.state()->error.isEmpty() && tab.state()->tickets.size() == 2);
        QTRY_COMPARE(tab.listBody()->findChildren<QWidget *>(u"ticketRow"_s).size(), 2);
        QCOMPARE(gets().last().rawQuery, u"q=T"_s);
    }

    void openingATicketNamesIt_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        // The title is the trimmed code; a blank code falls back to "Ticket".
        QTest::newRow("code trimmed") << u" T-9 "_s << u"T-9"_s;
        QTest::newRow("blank code") << u"  "_s << u"Ticket"_s;
    }
    void openingATicketNamesIt()
    {
        QFETCH(QString, code);
        QFETCH(QString, title);
        QStringList titles;
        TicketsTabConfig config{client, [&titles](const QString &t) { titles << t; }};
        TicketsTabState state(config);
        QVTSupportTicket ticket;
        ticket.code = code;
        // Opening a preview calls the title callback once and records the open ticket.
        state.openTicketPreview(ticket);
        QCOMPARE(titles, QStringList{title});
        QVERIFY(state.openTicket.has_value());
    }

    // The badges read whole: their columns take the room from the subject,
    // and the head's labels stand over them.
    void badgesReadWholeUnderTheirHeads_data()
    {
        QTest::addColumn<int>("width");
        // 1440 minus a 278-pixel sidebar, and 1024, check the layout at two widths.
        QTest::newRow("beside the sidebar at 1440") << 1440 - 278;
        QTest::newRow("1024") << 1024;
    }
    void badgesReadWholeUnderTheirHeads()
    {
        QFETCH(int, width);
        QJsonArray tickets;
        // Long labels such as "En attente client" test that the badges are not squeezed.
        tickets.append(QJsonObject{{u"code"_s, u"TCK-1042"_s}, {u"subject"_s, u"L'imprimante cuisine n'imprime plus"_s},
                                   {u"status"_s, u"waiting_customer"_s}, {u"status_label"_s, u"En attente client"_s},
                                   {u"priority"_s, u"high"_s}, {u"priority_label"_s, u"Haute"_s}});
        tickets.append(QJsonObject{{u"code"_s, u"TCK-1031"_s}, {u"subject"_s, u"Facture en double"_s},
                                   {u"status"_s, u"cancelled"_s}, {u"status_label"_s, u"Annulé"_s},
                                   {u"priority"_s, u"low"_s}, {u"priority_label"_s, u"Basse"_s}});
        backend->on("GET", ticketsPath, FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"tickets"_s, tickets}}));
        window->resize(width, 800);
        TicketsTab tab(TicketsTabConfig{client, {}}, window.get());
        tab.resize(width, 800);
        window->show();
        tab.show();
        QTRY_COMPARE(tab.listBody()->findChildren<QWidget *>(u"ticketRow"_s).size(), 2);
        // Pending layout events are processed so the geometry below is final.
        QApplication::processEvents();
        const auto badges = tab.listBody()->findChildren<AssistanceBadge *>(u"ticketStatusBadge"_s);
        QCOMPARE(badges.size(), 2);
        QWidget *head = tab.listBody()->findChild<QWidget *>(u"ticketsHead"_s);
        QVERIFY(head);
        QLabel *statusHead = nullptr;
        for (QLabel *label : head->findChildren<QLabel *>())
            if (label->text() == u"Statut")
                statusHead = label;
        QVERIFY(statusHead);
        for (AssistanceBadge *badge : badges) {
            // Each status badge is exactly as wide as its size hint and starts at the same x as
            // the "Statut" heading.
            QCOMPARE(badge->width(), badge->sizeHint().width());
            QCOMPARE(badge->mapTo(tab.listBody(), QPoint(0, 0)).x(), statusHead->mapTo(tab.listBody(), QPoint(0, 0)).x());
        }
        for (AssistanceBadge *badge : tab.listBody()->findChildren<AssistanceBadge *>(u"ticketPriorityBadge"_s))
            QCOMPARE(badge->width(), badge->sizeHint().width());
        window->hide();
    }

    void tappingARowShowsTheConversation()
    {
        QStringList titles;
        TicketsTab tab(TicketsTabConfig{client, [&titles](const QString &t) { titles << t; }}, window.get());
        QTRY_COMPARE(tab.listBody()->findChildren<QWidget *>(u"ticketRow"_s).size(), 1);
        auto *row = qobject_cast<TapWidget *>(tab.listBody()->findChild<QWidget *>(u"ticketRow"_s));
        QVERIFY(row);
        // Tapping a row names it T-1, opens the detail page, and triggers a second GET for the
        // ticket with ticket=T-1.
        row->tap();
        QCOMPARE(titles, QStringList{u"T-1"_s});
        QVERIFY(tab.detailPage());
        QTRY_VERIFY(gets().size() == 2);
        QCOMPARE(gets().last().rawQuery, u"ticket=T-1"_s);
    }
};

QTEST_MAIN(TestSupportTickets)
#include "tst_support_tickets.moc"
