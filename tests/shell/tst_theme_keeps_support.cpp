// The theme switched while the support pages hold unsaved work: the tickets
// page keeps its creation form, its picked picture, its filter and search,
// the open conversation keeps the reply being written and its picture, the
// help centre keeps its open questions; each repaints in the new palette, and
// a creation or a reply in flight lands once in the page kept.

#include "backoffice/assistance_elements.h"
#include "backoffice/help_center.h"
#include "backoffice/support_ticket_detail_page.h"
#include "backoffice/tickets_tab.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "platform/task_launch.h"
#include "shell/home_shell.h"
#include "shell/home_shell_install.h"
#include "shell/page_table.h"
#include "shell_fixture.h"
#include "picture_files.h"
#include "platform_twins.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every tickets request goes to this path: the list, one conversation, and each POST (creation,
// reply, status change). The handlers tell these apart by query and body, and the tests count
// requests to this path.
const QString ticketsPath = FakeBackend::api(u"/support_tickets.php"_s);
const QString helpPath = FakeBackend::api(u"/help_center.php"_s);

// Decodes the *_b64 fields of a POST body as UTF-8, so accented text such as "Écran figé" compares
// equal. A missing field gives an empty string, because toString of a non-string value is empty.
QString fromBase64(const QJsonValue &value)
{
    return QString::fromUtf8(QByteArray::fromBase64(value.toString().toLatin1()));
}

// The visible widget of that type and name under root (widgets built again
// replace hidden ones that wait for their deletion).
template<typename W>
W *shown(const QWidget *root, const QString &name)
{
    // A null root yields null, so callers can pass a page that may be gone and let QVERIFY fail.
    if (!root)
        return nullptr;
    for (W *w : root->findChildren<W *>(name)) {
        // Returns the first visible match in findChildren order, which searches recursively.
        // Hidden copies still waiting for deletion are skipped, so a test never checks a widget
        // the theme switch has replaced.
        if (w->isVisible())
            return w;
    }
    return nullptr;
}

} // namespace

// Each test starts from init in the dark theme with a fresh fixture, picker and fake ticket state.
// Each then switches to light and checks that the page objects stay the same while their child
// widgets are built again.
class TestThemeKeepsSupport : public QObject
{
    Q_OBJECT
    ShellFixture f;
    // PNGs made by picture() are written here. initTestCase fails the run if the directory could
    // not be made.
    QTemporaryDir pictures;
    // Installed as the image picker in init, with its answer and calls cleared first, so a picture
    // picked in one test never carries into the next.
    ImagePickerTwin picker;
    // The POST handler fills this list, and each conversation GET replays it after the support
    // message. Each reply therefore adds one bubble when the conversation is reloaded.
    QList<QJsonObject> sentReplies; // the conversation's messages after the replies
    QString ticketStatus = u"open"_s; // TCK-8's, as the last status change set it

    // The list (30 tickets, so that it scrolls) and TCK-8's conversation.
    void serveTickets(int postDelayMs = 0)
    {
        // A non-empty ticket query returns TCK-8's conversation whatever code was asked for; any
        // other GET returns the list.
        f.backend->on("GET", ticketsPath, [this](const FakeRequest &r) {
            if (!r.queryValue(u"ticket"_s).isEmpty()) {
                // The support message always comes first, so a freshly opened conversation shows
                // exactly one bubble.
                QJsonArray messages{QJsonObject{{u"sender_role"_s, u"support"_s},
                                                {u"sender_name"_s, u"Inès"_s},
                                                {u"message"_s, u"Pouvez-vous redémarrer ?"_s}}};
                for (const QJsonObject &m : std::as_const(sentReplies))
                    messages.append(m);
                return FakeReply::json(QJsonObject{
                    {u"ok"_s, true},
                    {u"ticket"_s, QJsonObject{{u"code"_s, u"TCK-8"_s},
                                              {u"subject"_s, u"Facture"_s},
                                              {u"status"_s, ticketStatus}}},
                    {u"messages"_s, messages}});
            }
            QJsonArray tickets;
            // Codes run from TCK-1 to TCK-30, so tickets.at(7) in the tests is TCK-8, the ticket
            // the conversation above describes.
            for (int i = 1; i <= 30; ++i)
                tickets.append(QJsonObject{{u"code"_s, u"TCK-%1"_s.arg(i)}, {u"subject"_s, u"Sujet %1"_s.arg(i)}});
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"tickets"_s, tickets}});
        });
        // postDelayMs is captured by value. With 400 ms, the answer stays pending long enough for
        // the theme to switch while a send is still in flight.
        f.backend->on("POST", ticketsPath, [this, postDelayMs](const FakeRequest &r) {
            const QJsonObject body = r.json().toObject();
            // The fake state changes as soon as the request arrives, not when its delayed answer
            // is delivered. A conversation reloaded after the answer therefore already contains
            // the reply.
            if (body.value(u"action"_s).toString() == "reply"_L1)
                sentReplies.append(QJsonObject{{u"sender_role"_s, u"client"_s},
                                               {u"message"_s, fromBase64(body.value(u"message_b64"_s))}});
            // Records the new status so that the next conversation GET reports it. A creation POST
            // changes no state here.
            if (body.value(u"action"_s).toString() == "status"_L1)
                ticketStatus = body.value(u"status"_s).toString();
            // Every POST, whatever its action, answers only ok, after the delay.
            return FakeReply::json(QJsonObject{{u"ok"_s, true}}).withDelay(postDelayMs);
        });
    }

    // Keeps only the POST bodies sent to the tickets path. The tests use its size to check that a
    // send went out exactly once, and first() to read what was sent.
    QList<QJsonObject> posts() const
    {
        QList<QJsonObject> out;
        for (const FakeRequest &r : f.backend->requestsTo(ticketsPath)) {
            if (r.method == "POST")
                out.append(r.json().toObject());
        }
        return out;
    }

    // The shell on the tickets page, its list in.
    std::unique_ptr<HomeShell> ticketsShell()
    {
        // The window is sized and shown so that widgets are laid out and visible; the isVisible
        // checks and shown() depend on this.
        auto shell = std::make_unique<HomeShell>(f.shellConfig());
        shell->resize(1440, 900);
        shell->show();
        HomeShellState *state = shell->state();
        // Waits up to 5 s for the lock state to load before choosing a page. On a timeout it
        // returns null, which the callers' QVERIFY(shell) turns into a failure.
        if (!QTest::qWaitFor([state] { return state->lock().lockStateLoaded; }, 5000))
            return nullptr;
        state->selectPage(ShellPage::Tickets);
        HomeShell *raw = shell.get();
        // The shell is ready only when the current page is a TicketsTab that has finished loading
        // all 30 tickets, which needs serveTickets to have been registered.
        if (!QTest::qWaitFor([raw] {
                auto *tab = qobject_cast<TicketsTab *>(raw->currentPage());
                return tab && !tab->state()->loading && tab->state()->tickets.size() == 30;
            }, 5000))
            return nullptr;
        return shell;
    }

    PickedImage picture(const QString &name)
    {
        // Writes a 40×30 PNG under the given name in the temporary directory and returns it as a
        // picked image. That name is what the image button later shows as its label.
        const QString path = qvtWriteTestPicture(pictures.filePath(name), "PNG", 40, 30);
        return qvtPickedFile(path);
    }

    // The palette of the light theme, told from the dark one's.
    static void verifyLightBackground(const QColor &color)
    {
        // The two palettes are checked to differ before the comparison; if the backgrounds were
        // equal, matching the light one would prove nothing.
        QCOMPARE(qvtThemeMode(), ThemeMode::Light);
        const QColor light = ThemePalette::forMode(ThemeMode::Light).background;
        QVERIFY(light != ThemePalette::forMode(ThemeMode::Dark).background);
        QCOMPARE(color, light);
    }

private Q_SLOTS:
    void initTestCase()
    {
        qvtInstallHomeShell();
        QVERIFY(pictures.isValid());
    }
    void init()
    {
        // Each test begins in the dark theme, so every switch made later is from dark to light.
        f.setUp();
        qvtApplyTheme(ThemeMode::Dark);
        sentReplies.clear();
        ticketStatus = u"open"_s;
        picker.calls.clear();
        picker.answer.reset();
        qvtSetImagePicker(&picker);
    }
    void cleanup()
    {
        // Removes the picker and returns to dark before the fixture is torn down, so the next test
        // starts as init expects.
        qvtSetImagePicker(nullptr);
        qvtApplyTheme(ThemeMode::Dark);
        f.tearDown();
    }

    // Everything of the creation form and of the list's filters stays, the
    // page repaints in the light palette, keeps its scroll place, and the
    // creation afterwards sends what was typed, chosen and picked.
    void ticketFormStays()
    {
        serveTickets();
        picker.answer = picture(u"caisse.png"_s);
        const auto shell = ticketsShell();
        QVERIFY(shell);
        const auto tab = [&shell] { return qobject_cast<TicketsTab *>(shell->currentPage()); };
        QPointer<TicketsTab> before = tab();
        TicketsTabState *s = tab()->state();

        // The subject, message and search get their text through three input paths. The later
        // checks read both the widgets and the state's *Input fields.
        tab()->subjectEdit()->insert(u"Écran figé"_s);
        tab()->messageEdit()->insertPlainText(u"La caisse ne répond plus."_s);
        QTest::keyClicks(tab()->searchEdit(), u"TCK"_s);
        // Category and priority are set on the state directly. changed is then emitted so that the
        // selects show them, and their labels are read before the switch.
        s->selectedCategory = s->shownCategories().last();
        s->selectedPriority = u"urgent"_s;
        Q_EMIT s->changed();
        // The tap asks the picker twin, which answers caisse.png. QTRY is used because the pick
        // may land on a later turn of the loop.
        tab()->imageButton()->tap();
        QTRY_VERIFY(s->pickedImage);
        // Once the switch builds the form again, this guarded pointer must become null. That
        // proves the edit was replaced, not restyled in place.
        QPointer<QLineEdit> oldSubject = tab()->subjectEdit();
        // Scrolling to 200 needs the 30-row list to be taller than its viewport. The test waits
        // for the maximum first, since layout can settle later.
        QScrollBar *bar = tab()->findChild<QScrollArea *>(u"ticketsScroll"_s)->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 200);
        bar->setValue(200);
        const QString category = s->categoryText();
        const QString priority = s->priorityText();
        // Focus only moves inside an active window. The message edit is focused so the test can
        // check that focus reaches its rebuilt replacement.
        shell->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shell.get()));
        tab()->messageEdit()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), tab()->messageEdit());

        qvtApplyTheme(ThemeMode::Light);
        // The page object must be the one from before the switch, even though its children are
        // new.
        QCOMPARE(tab(), before.data());
        QTRY_VERIFY(!oldSubject);
        QCOMPARE(tab()->subjectEdit()->text(), u"Écran figé"_s);
        QCOMPARE(tab()->messageEdit()->toPlainText(), u"La caisse ne répond plus."_s);
        QCOMPARE(tab()->searchEdit()->text(), u"TCK"_s);
        QCOMPARE(s->subjectInput, u"Écran figé"_s);
        QCOMPARE(s->messageInput, u"La caisse ne répond plus."_s);
        QCOMPARE(s->searchInput, u"TCK"_s);
        QCOMPARE(tab()->categorySelect()->valueText(), category);
        QCOMPARE(tab()->prioritySelect()->valueText(), priority);
        QCOMPARE(tab()->imageButton()->props().label, u"caisse.png"_s);
        QVERIFY(tab()->subjectEdit()->isVisible() && tab()->imageButton()->isVisible());
        verifyLightBackground(tab()->imageButton()->props().background);
        // shown() picks the visible scroll area, because the old one may still exist hidden.
        QScrollArea *area = shown<QScrollArea>(tab(), u"ticketsScroll"_s);
        QVERIFY(area);
        // QTRY is used because the scroll place may be restored only after the new layout is done.
        QTRY_COMPARE(area->verticalScrollBar()->value(), 200);
        QTRY_COMPARE(QApplication::focusWidget(), tab()->messageEdit());

        // The creation runs after the switch, so every value sent must have survived the rebuild.
        tab()->createButton()->tap();
        QTRY_COMPARE(posts().size(), 1);
        const QJsonObject sent = posts().first();
        QCOMPARE(fromBase64(sent.value(u"subject_b64"_s)), u"Écran figé"_s);
        QCOMPARE(fromBase64(sent.value(u"message_b64"_s)), u"La caisse ne répond plus."_s);
        QCOMPARE(sent.value(u"category"_s).toString(), s->shownCategories().last());
        QCOMPARE(sent.value(u"priority"_s).toString(), u"urgent"_s);
        QCOMPARE(sent.value(u"attachment_name"_s).toString(), u"caisse.png"_s);
        // A non-empty attachment shows that the picked file survived the rebuild, not just its
        // label.
        QVERIFY(!sent.value(u"attachment_base64"_s).toString().isEmpty());
    }

    // A status filter chosen: the list stays filtered and says so.
    void statusFilterStays()
    {
        serveTickets();
        const auto shell = ticketsShell();
        QVERIFY(shell);
        const auto tab = [&shell] { return qobject_cast<TicketsTab *>(shell->currentPage()); };
        TicketsTabState *s = tab()->state();
        // qvtSupportLabelOf returns the label shown for "closed". An empty label would mean that
        // status is not offered, and the check against the select would mean nothing.
        const QString closedLabel = qvtSupportLabelOf(s->shownStatuses(), u"closed"_s);
        QVERIFY(!closedLabel.isEmpty());
        // The count of requests is taken after the filter change has been awaited, so only loads
        // made after the switch would raise it.
        QVERIFY(await(s->setStatusFilter(u"closed"_s)).ok());
        const qsizetype loads = f.backend->requestsTo(ticketsPath).size();

        qvtApplyTheme(ThemeMode::Light);
        QCOMPARE(tab()->state(), s);
        QCOMPARE(s->statusFilter, u"closed"_s);
        QCOMPARE(tab()->statusSelect()->valueText(), closedLabel);
        QVERIFY(tab()->statusSelect()->isVisible());
        // The fake list handler ignores the status filter, so the filtered list still holds 30
        // tickets.
        QCOMPARE(s->tickets.size(), 30);
        QVERIFY(tab()->listBody()->findChild<QWidget *>(u"ticketRow"_s));
        // The page did not load the list again for a repaint.
        QCOMPARE(f.backend->requestsTo(ticketsPath).size(), loads);
    }

    // The open conversation with a reply being written and its picture: the
    // same conversation shows, repainted, and the reply then goes out whole.
    void ticketReplyStays()
    {
        serveTickets();
        picker.answer = picture(u"ecran.png"_s);
        const auto shell = ticketsShell();
        QVERIFY(shell);
        HomeShellState *state = shell->state();
        const auto tab = [&shell] { return qobject_cast<TicketsTab *>(shell->currentPage()); };
        tab()->state()->openTicketPreview(tab()->state()->tickets.at(7));
        // The detail title is set at once by openTicketPreview, before the conversation has
        // loaded.
        QCOMPARE(state->ticketDetailTitle, u"TCK-8"_s);
        QTRY_VERIFY(tab()->detailPage() && !tab()->detailPage()->state()->loading);
        QPointer<SupportTicketDetailPage> detail = tab()->detailPage();
        // One bubble: the support message served before any reply.
        QTRY_COMPARE(detail->bubbles().size(), 1);
        QTest::keyClicks(detail->replyEdit(), u"C'est fait, merci."_s);
        detail->imageButton()->tap();
        QTRY_VERIFY(detail->state()->pickedImage);
        QPointer<QPlainTextEdit> oldReply = detail->replyEdit();
        const qsizetype requests = f.backend->requestsTo(ticketsPath).size();

        qvtApplyTheme(ThemeMode::Light);
        QVERIFY(detail);
        QCOMPARE(tab()->detailPage(), detail.data());
        QTRY_VERIFY(!oldReply);
        QVERIFY(detail->isVisible() && detail->replyEdit()->isVisible());
        QCOMPARE(detail->replyEdit()->toPlainText(), u"C'est fait, merci."_s);
        QCOMPARE(detail->state()->replyInput, u"C'est fait, merci."_s);
        QCOMPARE(detail->imageButton()->props().label, u"ecran.png"_s);
        QCOMPARE(detail->bubbles().size(), 1);
        QCOMPARE(state->ticketDetailTitle, u"TCK-8"_s);
        QCOMPARE(f.backend->requestsTo(ticketsPath).size(), requests); // nothing loaded again
        verifyLightBackground(detail->imageButton()->props().background);
        QVERIFY(shown<QLabel>(detail, u"ticketDetailTitle"_s));
        auto *side = shown<QFrame>(detail, u"supportSideRow"_s);
        QVERIFY(side);
        // The side row's window colour follows qvtTheme(), the theme now in force, rather than one
        // fixed at build time.
        QCOMPARE(side->palette().color(QPalette::Window), qvtTheme().background);

        detail->sendButton()->tap();
        QTRY_COMPARE(posts().size(), 1);
        QCOMPARE(fromBase64(posts().first().value(u"message_b64"_s)), u"C'est fait, merci."_s);
        QCOMPARE(posts().first().value(u"attachment_name"_s).toString(), u"ecran.png"_s);
        // The reload after sending returns the support message plus the recorded reply, which
        // makes two bubbles, and the edit empties.
        QTRY_COMPARE(detail->bubbles().size(), 2);
        QVERIFY(detail->replyEdit()->toPlainText().isEmpty());
    }

    // A creation or a reply still on its way when the theme switches: it
    // lands in the page kept (form emptied, the answer shown), the send
    // button built again stays busy meanwhile, and it is sent once.
    void sendInFlightLands_data()
    {
        // One row sends a ticket creation and the other a reply on TCK-8, both held 400 ms by the
        // backend.
        QTest::addColumn<bool>("reply");
        QTest::newRow("ticket creation") << false;
        QTest::newRow("reply") << true;
    }
    void sendInFlightLands()
    {
        QFETCH(bool, reply);
        serveTickets(400);
        const auto shell = ticketsShell();
        QVERIFY(shell);
        const auto tab = [&shell] { return qobject_cast<TicketsTab *>(shell->currentPage()); };
        QPointer<TicketsTab> page = tab();
        SolidSiteBtn *send = nullptr;
        if (reply) {
            page->state()->openTicketPreview(page->state()->tickets.at(7));
            QTRY_VERIFY(page->detailPage() && !page->detailPage()->state()->loading);
            page->detailPage()->replyEdit()->insertPlainText(u"Toujours bloqué."_s);
            send = page->detailPage()->sendButton();
        } else {
            QTest::keyClicks(page->subjectEdit(), u"Imprimante"_s);
            page->messageEdit()->insertPlainText(u"Plus de papier détecté."_s);
            send = page->createButton();
        }
        const qsizetype listLoads = f.backend->requestsTo(ticketsPath).size();
        send->tap();
        QTRY_VERIFY(f.backend->requestsTo(ticketsPath).size() > listLoads); // the POST is on its way
        // Exactly one POST is pending when the theme switches.
        QCOMPARE(posts().size(), 1);

        qvtApplyTheme(ThemeMode::Light);
        QCOMPARE(tab(), page.data());
        // The send button is fetched again after the switch. It must be a new object, yet disabled
        // and showing the busy label, because the send is still pending.
        SolidSiteBtn *busy = reply ? page->detailPage()->sendButton() : page->createButton();
        QVERIFY(busy != send);
        QVERIFY(!busy->isEnabled());
        QCOMPARE(busy->props().label, reply ? u"Envoi..."_s : u"Création..."_s);
        busy->tap();

        if (reply) {
            SupportTicketDetailPage *detail = page->detailPage();
            // The test waits for the delayed answer to land in the kept detail page.
            QTRY_VERIFY(!detail->state()->sending);
            // Two bubbles: the support message and the single reply recorded by the POST handler.
            QCOMPARE(detail->bubbles().size(), 2);
            QVERIFY(detail->replyEdit()->isVisible());
            QVERIFY(detail->replyEdit()->toPlainText().isEmpty());
            QCOMPARE(detail->sendButton()->props().label, u"Envoyer"_s);
            QVERIFY(detail->sendButton()->isEnabled());
        } else {
            QTRY_VERIFY(!page->state()->creating);
            QVERIFY(page->subjectEdit()->isVisible());
            QVERIFY(page->subjectEdit()->text().isEmpty());
            QVERIFY(page->messageEdit()->toPlainText().isEmpty());
            QCOMPARE(page->createButton()->props().label, u"Créer"_s);
            QVERIFY(page->createButton()->isEnabled());
        }
        QCOMPARE(posts().size(), 1);
    }

    // A status change on its way: the open ticket's page stays (the change
    // lands in it), and no second change is sent.
    void statusChangeInFlightLands()
    {
        serveTickets(400);
        const auto shell = ticketsShell();
        QVERIFY(shell);
        const auto tab = [&shell] { return qobject_cast<TicketsTab *>(shell->currentPage()); };
        QPointer<TicketsTab> page = tab();
        page->state()->openTicketPreview(page->state()->tickets.at(7));
        QTRY_VERIFY(page->detailPage() && !page->detailPage()->state()->loading);
        QPointer<SupportTicketDetailPage> detail = page->detailPage();
        // qvtLaunch starts applyStatus without awaiting it, so the status POST is still pending
        // when the theme switches.
        qvtLaunch(detail->state()->applyStatus(u"closed"_s), "Statut du ticket");
        QTRY_COMPARE(posts().size(), 1);

        qvtApplyTheme(ThemeMode::Light);
        QCOMPARE(tab(), page.data());
        QCOMPARE(page->detailPage(), detail.data());
        // The delayed answer lands in the kept detail page, whose ticket must then read closed.
        QTRY_COMPARE(detail->state()->ticket.status, u"closed"_s);
        QVERIFY(detail->statusSelect() && detail->statusSelect()->isVisible());
        QCOMPARE(detail->statusSelect()->valueText(), detail->state()->shownStatusLabel());
        QCOMPARE(posts().size(), 1);
    }

    // The help centre keeps the questions opened and its scroll place, in
    // the new palette.
    void openHelpQuestionsStay()
    {
        QJsonArray topics;
        for (int t = 0; t < 9; ++t) {
            QJsonArray items;
            for (int i = 0; i < 5; ++i)
                items.append(QJsonObject{{u"question"_s, u"Question %1.%2"_s.arg(t).arg(i)},
                                         {u"answer_html"_s, u"<h3>Étape %1.%2</h3><p>Réponse</p>"_s.arg(t).arg(i)}});
            topics.append(QJsonObject{{u"title"_s, u"Thème %1"_s.arg(t)}, {u"items"_s, items}});
        }
        f.backend->on("GET", helpPath, FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"topics"_s, topics}}));
        HomeShell shell(f.shellConfig());
        // The smaller window makes the 45 items scroll, so a scroll place of 150 exists to be
        // kept.
        shell.resize(1000, 700);
        shell.show();
        HomeShellState *state = shell.state();
        QTRY_VERIFY_WITH_TIMEOUT(state->lock().lockStateLoaded, 5000);
        state->selectPage(ShellPage::HelpCenter);
        const auto tab = [&shell] { return qobject_cast<HelpCenterTab *>(shell.currentPage()); };
        QTRY_VERIFY_WITH_TIMEOUT(tab() && tab()->items().size() == 45, 5000);
        QPointer<HelpCenterTab> before = tab();
        tab()->items().at(3)->setExpanded(true);
        tab()->items().at(17)->setExpanded(true);
        QScrollBar *bar = tab()->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 150);
        bar->setValue(150);
        // Item 3's widget must be deleted by the switch, while its expanded state carries over to
        // the new item.
        QPointer<NativeHelpItem> oldItem = tab()->items().at(3);

        qvtApplyTheme(ThemeMode::Light);
        QCOMPARE(tab(), before.data());
        QTRY_VERIFY(!oldItem);
        QCOMPARE(tab()->items().size(), 45);
        for (int i = 0; i < 45; ++i)
            QCOMPARE(tab()->items().at(i)->expanded(), i == 3 || i == 17);
        QVERIFY(tab()->items().at(3)->answer() && tab()->items().at(3)->answer()->isVisible());
        QTRY_COMPARE(tab()->scrollArea()->verticalScrollBar()->value(), 150);
        QVERIFY(shown<QLabel>(tab(), u"helpCenterTitle"_s));
        // The answer's heading takes the text colour of the theme in force.
        auto *answer = qobject_cast<HelpHtmlAnswer *>(tab()->items().at(17)->answer());
        QVERIFY(answer);
        // The HTML answer may take a long time to complete, hence the 60 s timeout.
        QTRY_VERIFY_WITH_TIMEOUT(answer->view() && answer->view()->complete(), 60000);
        // A piece added to a shown view is shown at the next turn of the loop.
        HelpHtmlText *text = answer->view()->texts().value(0);
        QVERIFY(text);
        QTRY_VERIFY(text->isVisible());
        QVERIFY(text->plainText().contains(u"Étape 3.2"_s));
        QList<QColor> colours;
        // Collects the foreground colour of every text fragment in every block of the answer's
        // first text piece.
        for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it)
                colours.append(it.fragment().charFormat().foreground().color());
        }
        // The light text colour must appear and the dark one must not, so the heading was painted
        // in the theme in force.
        QVERIFY(colours.contains(ThemePalette::forMode(ThemeMode::Light).text));
        QVERIFY(!colours.contains(ThemePalette::forMode(ThemeMode::Dark).text));
    }
};

// QTEST_MAIN creates the QApplication the widgets need. The moc include is required because a
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestThemeKeepsSupport)
#include "tst_theme_keeps_support.moc"
