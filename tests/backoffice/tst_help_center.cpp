// The help centre: readers, the rules read from an answer's HTML, the page's
// loads and pull, its grid, and answers drawn offscreen.

#include "assistance_test_support.h"
#include "backoffice/assistance_elements.h"
#include "backoffice/help_center.h"
#include "backoffice/help_html.h"
#include "backoffice/help_html_parse.h"
#include "backoffice/help_html_process.h"
#include "backoffice/mobile_api_client_support.h"
#include "client/mobile_api_client.h"
#include "entry.h"
#include "fake_backend.h"
#include "frame/article_image.h"
#include "frame/sign_in_kit.h"
#include "help_center_fixture.h"
#include "platform/task_launch.h"
#include "test_support.h"

#include <QDir>
#include <QFontInfo>
#include <QJsonArray>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QScopeGuard>


using namespace Qt::Literals::StringLiterals;

namespace {

const QString helpPath = FakeBackend::api(u"/help_center.php"_s);

// Parses html and returns the first node whose element flag is set, passing over nodes without
// one. If no node has it, a default-constructed node comes back, so a rule then judges an empty
// node.
QVTHelpHtmlNode helpFirstElement(const QString &html)
{
    for (const QVTHelpHtmlNode &node : qvtHelpHtmlParse(html)) {
        if (node.element)
            return node;
    }
    return {};
}

// Waits for an answer's helper to plan it (generous: a sanitizer build's
// helper on a busy machine).
bool helpAnswerSettles(HelpHtmlAnswer &answer)
{
    // Polls until loading() turns false, with a ceiling of 100000 ms. It returns false if the
    // answer is still loading then, so callers QVERIFY it before reading a view that may not exist
    // yet.
    return QTest::qWaitFor([&answer] { return !answer.loading(); }, 100000);
}

// The longest run of combining marks in a text.
int helpLongestMarks(const QString &text)
{
    // Any code point in one of Qt's three mark categories extends the current run, and any other
    // code point resets it to zero. Marks split by a letter therefore count as separate runs: "a"
    // + 3 marks + "b" + 2 marks gives 3, not 5.
    int longest = 0;
    int run = 0;
    // toUcs4 yields whole code points, so a surrogate pair is categorised once, as the character
    // it encodes.
    for (const char32_t cp : text.toUcs4()) {
        const auto c = QChar::category(cp);
        run = (c == QChar::Mark_NonSpacing || c == QChar::Mark_SpacingCombining || c == QChar::Mark_Enclosing) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Starts from the default helper so its other settings, such as its limits, stay as they are, then
// swaps the program for /bin/sh running the given script. The failure tests use it to stand up a
// helper that crashes, stalls or writes chosen bytes.
QVTHelpHtmlHelper helpShellHelper(const QString &script)
{
    QVTHelpHtmlHelper helper = qvtHelpHtmlHelper();
    helper.program = u"/bin/sh"_s;
    // With -c the shell runs the script text itself. Scripts that begin with cat drain the answer
    // written to their input before acting.
    helper.arguments = {u"-c"_s, script};
    return helper;
}

// Wraps topics in the success envelope {ok: true, topics: [...]}, the shape fetchHelpCenter reads
// in the page tests.
QJsonObject helpReply(const QJsonArray &topics)
{
    return QJsonObject{{u"ok"_s, true}, {u"topics"_s, topics}};
}

// Every item gets the same short answer_text and no answer_html. A blank question such as " " lets
// a test check that the reader drops that item.
QJsonObject helpTopic(const QString &title, const QStringList &questions)
{
    QJsonArray items;
    for (const QString &q : questions)
        items.append(QJsonObject{{u"question"_s, q}, {u"answer_text"_s, u"Réponse."_s}});
    return QJsonObject{{u"title"_s, title}, {u"items"_s, items}};
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a helper as a data column in
// helperFailuresRefuseTheAnswer.
Q_DECLARE_METATYPE(QVTHelpHtmlHelper)

class TestHelpCenter : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    // Created in init and deleted in cleanup, so each test function talks to its own fresh backend
    // through its own client.
    QVTMobileApiClient *client = nullptr;

private Q_SLOTS:
    // Drawn in the program's own fonts, so that a width taken from another
    // font shows here as it does in the program.
    void initTestCase() { QVERIFY(qvtLoadBundledFonts()); }

    // Runs before every test function. It starts a listening backend with default replies for the
    // help list and the sample picture, builds a client pointed at it holding the token "tok", and
    // points the web origin at the backend.
    void init()
    {
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        // This default reply is replaced by tests that register the same path again with a reply
        // of another shape.
        backend->on("GET", helpPath, FakeReply::json(helpReply(helpCenterSampleTopics())));
        backend->on("GET", u"/demo-help/caisse.png"_s, FakeReply::text(helpCenterSamplePicture(), 200, "image/png"));
        client = new QVTMobileApiClient(backend->baseUrl());
        // fetchTakesTheTopicMaps expects this token back as "Bearer tok" in the authorization
        // header.
        client->restoreToken(u"tok"_s);
        // Relative and scheme-relative picture sources resolve against this origin, so pictures
        // are fetched from the fake backend.
        qputenv("QVT_WEB_ORIGIN", backend->origin().toUtf8());
        // Without this, a picture cached by an earlier test would load without reaching the
        // backend, and the request counts the tests check would come out wrong.
        NetworkImageLoader::instance()->clearCache();
    }
    void cleanup()
    {
        // Undoes init in reverse order: the origin variable, then the theme, then the client
        // before the backend it talks to.
        qunsetenv("QVT_WEB_ORIGIN");
        // answersDrawnOffscreen switches the theme. Dark is put back so every test starts in the
        // same theme.
        qvtApplyTheme(ThemeMode::Dark);
        delete client;
        client = nullptr;
        backend.reset();
    }

    // ---- readers ----

    void readers()
    {
        // An item whose answer_html is set and whose answer_text is empty reads back with the html
        // held in answer_text.
        const HelpItem html = HelpItem::fromApiJson(qvtQuotedJson("{'question': 'Q', 'answer_html': '<p>A</p>', 'answer_text': ''}"));
        QCOMPARE(html.answer_text, u"<p>A</p>"_s);
        // The title comes back trimmed. The blank-question item and the bare number 4 are dropped,
        // so one item is left.
        const HelpTopic topic = HelpTopic::fromApiJson(qvtQuotedJson(
            "{'title': ' Caisse ', 'items': [{'question': '   '}, 4, {'question': 'Pourquoi ?'}]}"));
        QCOMPARE(topic.title, u"Caisse"_s);
        QCOMPARE(topic.items.size(), 1);
        QCOMPARE(topic.items.at(0).question, u"Pourquoi ?"_s);
        // An items value that is an object rather than an array gives an empty list rather than a
        // failure.
        QVERIFY(HelpTopic::fromApiJson(qvtQuotedJson("{'items': {}}")).items.isEmpty());
    }

    void answerDrawnFromHtmlOrText_data()
    {
        // Each row gives the html and text fields, whether an html answer widget is expected, and
        // the plain text shown when it is not.
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rendered");
        QTest::addColumn<QString>("shown"); // the plain text drawn
        // Non-blank html wins over answer_text. shown is unused in this row, because the drawn
        // html text is checked instead.
        QTest::newRow("html with an empty text") << u"<p>Voir <b>ici</b></p>"_s << u"Texte simple"_s << true << QString();
        QTest::newRow("blank html") << u"  \n "_s << u"Texte simple\nSuite"_s << false << u"Texte simple\nSuite"_s;
        // Text one character over kHelpAnswerTextMaxLength is not drawn; the fixed refusal
        // sentence is shown in its place.
        QTest::newRow("blank html, text over the limit") << QString() << QString(kHelpAnswerTextMaxLength + 1, u'a') << false
                                                         << u"Cette réponse ne peut pas être affichée."_s;
    }
    // The answer widget is built only on the first tap of the heading. Before that answer() is
    // null; afterwards it is a HelpHtmlAnswer, a HelpHtmlText or a QLabel, depending on the row.
    void answerDrawnFromHtmlOrText()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QFETCH(bool, rendered);
        QFETCH(QString, shown);
        HelpItem item;
        item.question = u"Q"_s;
        item.answer_html = html;
        item.answer_text = text;
        NativeHelpItem entry(item);
        QVERIFY(!entry.expanded());
        QVERIFY(!entry.answer());
        entry.heading()->tap();
        QVERIFY(entry.expanded());
        QVERIFY(entry.answer());
        auto *answer = qobject_cast<HelpHtmlAnswer *>(entry.answer());
        // The widget's type tells which path was taken: a HelpHtmlAnswer for non-blank html,
        // something else for the text path.
        QCOMPARE(answer != nullptr, rendered);
        if (rendered) {
            // The html is planned asynchronously by a helper, and the view only exists once
            // loading has ended.
            QVERIFY(helpAnswerSettles(*answer));
            QVERIFY(!answer->refused());
            // "<p>Voir <b>ici</b></p>" reads back as "Voir ici": the bold tag goes and its words
            // stay.
            QCOMPARE(answer->view()->texts().at(0)->plainText(), u"Voir ici"_s);
        } else if (auto *plain = qobject_cast<HelpHtmlText *>(entry.answer())) {
            QCOMPARE(plain->plainText(), shown);
        } else {
            QCOMPARE(qobject_cast<QLabel *>(entry.answer())->text(), shown);
        }
        // A second tap collapses the entry.
        entry.heading()->tap();
        QVERIFY(!entry.expanded());
    }

    void fetchTakesTheTopicMaps()
    {
        // Topics that are not objects (3 and 'x') are dropped, and the one map is kept, so the
        // list has size 1.
        backend->on("GET", helpPath, FakeReply::json(qvtQuotedJson("{'ok': true, 'topics': [{'title': 'A'}, 3, 'x']}")));
        const auto got = await(fetchHelpCenter(*client));
        QVERIFY(got.ok());
        QCOMPARE(got.value->size(), 1);
        QCOMPARE(backend->requestsTo(helpPath).at(0).header("authorization"), QByteArray("Bearer tok"));
    }

    // ---- rules ----

    void tone_data()
    {
        // The tone is read from the first element's markup, looking at its class, its inner text
        // and its style alike.
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("tone");
        QTest::newRow("class naming danger") << u"<button class=\"btn-danger\">Non</button>"_s
                                             << int(QVTHelpHtmlTone::danger);
        QTest::newRow("inner success") << u"<button><span>success</span></button>"_s << int(QVTHelpHtmlTone::success);
        QTest::newRow("css variable") << u"<button style=\"color: var(--danger)\">x</button>"_s
                                      << int(QVTHelpHtmlTone::danger);
        // Both words are present and warning wins even though success comes first in the class.
        // The order in which tones are checked decides, not the order of the words.
        QTest::newRow("warning before success") << u"<button class=\"success warning\">x</button>"_s
                                                << int(QVTHelpHtmlTone::warning);
        // No tone word at all falls back to neutral.
        QTest::newRow("no tone word") << u"<button>Ok</button>"_s << int(QVTHelpHtmlTone::neutral);
    }
    void tone()
    {
        QFETCH(QString, html);
        QFETCH(int, tone);
        // Tones are compared as ints so QCOMPARE can print them on failure.
        QCOMPARE(int(qvtHelpHtmlTone(helpFirstElement(html))), tone);
    }

    // Neutral takes the palette's text colour. The other three tones give fixed colours, whichever
    // palette is passed.
    void toneColors()
    {
        const ThemePalette light = ThemePalette::light();
        QCOMPARE(qvtHelpHtmlToneColor(QVTHelpHtmlTone::neutral, light), light.text);
        // answersDrawnOffscreen expects this same colour on the danger chip's border in both
        // themes.
        QCOMPARE(qvtHelpHtmlToneColor(QVTHelpHtmlTone::danger, light), QColor(0xFF, 0x69, 0x61));
        QCOMPARE(qvtHelpHtmlToneColor(QVTHelpHtmlTone::success, light), QColor(0x58, 0xD1, 0x41));
        QCOMPARE(qvtHelpHtmlToneColor(QVTHelpHtmlTone::warning, light), QColor(0xFD, 0xA6, 0x28));
    }

    void icon_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("icon");
        // An icon is named from a feather class when one is present. Otherwise it is recognised
        // from the svg's shapes, attributes or path data.
        QTest::newRow("plus-circle class") << u"<svg class=\"feather feather-plus-circle\"></svg>"_s << u"plus-circle"_s;
        QTest::newRow("plus-circle shapes")
            << u"<svg><circle cx=\"12\" cy=\"12\" r=\"10\"/><line x1=\"12\" y1=\"8\" x2=\"12\" y2=\"16\"/>"
               "<line x1=\"8\" y1=\"12\" x2=\"16\" y2=\"12\"/></svg>"_s
            << u"plus-circle"_s;
        QTest::newRow("printer points") << u"<svg><polyline points=\"6 9 6 2 18 2 18 9\"></polyline></svg>"_s
                                        << u"printer"_s;
        QTest::newRow("file path") << u"<svg><path d=\"M14 2H6a2 2 0 0 0-2 2v16\"/></svg>"_s << u"file-text"_s;
        QTest::newRow("calendar rect") << u"<svg><rect x=\"3\" y=\"4\" width=\"18\" height=\"18\" rx=\"2\"/></svg>"_s
                                       << u"calendar"_s;
        QTest::newRow("truck") << u"<svg class=\"feather feather-truck\"></svg>"_s << u"truck"_s;
        // The feather-x class is read on a button as well as on an svg.
        QTest::newRow("feather-x") << u"<button class=\"feather feather-x\"></button>"_s << u"x"_s;
        QTest::newRow("two crossing lines")
            << u"<svg><line x1=\"18\" y1=\"6\" x2=\"6\" y2=\"18\"/><line x1=\"6\" y1=\"6\" x2=\"18\" y2=\"18\"/></svg>"_s
            << u"x"_s;
        // The check child decides over the lock class on the svg, so the icon is check.
        QTest::newRow("lock with check") << u"<svg class=\"icon-lock\"><polyline class=\"check\"/></svg>"_s
                                         << u"check"_s;
        // A path no rule recognises gives the fallback icon "circle".
        QTest::newRow("nothing") << u"<svg><path d=\"M1 1L2 2\"/></svg>"_s << u"circle"_s;
    }
    void icon()
    {
        QFETCH(QString, html);
        QFETCH(QString, icon);
        QCOMPARE(qvtHelpHtmlFeatherIcon(helpFirstElement(html)), icon);
    }

    void rawText()
    {
        // The raw form is lowercased and writes each attribute as its name and value separated by
        // spaces, followed by the children's markup. The element's own tag is left out.
        const QVTHelpHtmlNode node = helpFirstElement(u"<button Class=\"A\" id=\"b\"><I>Go</I></button>"_s);
        QCOMPARE(qvtHelpHtmlRaw(node), u"class a id b <i>go</i>"_s);
    }

    void border_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("visible");
        // Zero widths, none, transparent in any case, and a half-pixel width all count as no
        // visible border.
        QTest::newRow("0") << u"border: 0"_s << false;
        QTest::newRow("0px") << u"border:0px solid red"_s << false;
        QTest::newRow("none") << u"border: none"_s << false;
        QTest::newRow("transparent") << u"BORDER: Transparent"_s << false;
        QTest::newRow("half a pixel") << u"border: 0.5px solid"_s << false;
        // The declaration is found after another one, with spaces allowed around the colon.
        QTest::newRow("spaces around the colon") << u"padding: 2px; border : 1px solid #ccc"_s << true;
        // Only the border shorthand counts; border-top alone does not.
        QTest::newRow("top border alone") << u"border-top: 1px solid"_s << false;
        // The name must start a declaration, so xborder does not match.
        QTest::newRow("not at a declaration start") << u"xborder: 1px"_s << false;
        // The value ends at a double quote, so here it is empty and no border is seen.
        QTest::newRow("value cut at a double quote") << u"border:\"1px\""_s << false;
        QTest::newRow("value before a double quote") << u"border: 2px dashed\"x"_s << true;
        // A null style gives false.
        QTest::newRow("none given") << QString() << false;
    }
    void border()
    {
        QFETCH(QString, style);
        QFETCH(bool, visible);
        QCOMPARE(qvtHelpHtmlHasVisibleBorder(style), visible);
    }

    void elementText()
    {
        // Newlines, tabs and runs of spaces collapse to single spaces, the ends are trimmed, and
        // the text of the nested <b> joins in.
        QCOMPARE(qvtHelpHtmlElementText(helpFirstElement(u"<button>\n  Imprimer \t le <b>ticket</b>  </button>"_s)),
                 u"Imprimer le ticket"_s);
    }

    void imageSources_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("url");
        // Each row gives the source read from the img and the URL it resolves to against the test
        // origin. The URL is empty when resolution gives nothing.
        QTest::newRow("src") << u"<img src=\"https://cdn.example/a.png\" data-src=\"/b.png\">"_s
                             << u"https://cdn.example/a.png"_s << u"https://cdn.example/a.png"_s;
        // An empty src is still taken as the source, so data-src is not consulted and nothing is
        // read.
        QTest::newRow("empty src with data-src") << u"<img src=\"\" data-src=\"/b.png\">"_s << QString() << QString();
        // With no src, data-src is used, and a root-relative path is joined to the origin.
        QTest::newRow("data-src only") << u"<img data-src=\"/b.png\">"_s << u"/b.png"_s << u"https://web.example/b.png"_s;
        QTest::newRow("neither") << u"<img alt=\"x\">"_s << QString() << QString();
        QTest::newRow("relative") << u"<img src=\"img/c.png\">"_s << u"img/c.png"_s << u"https://web.example/img/c.png"_s;
        // The file and qrc sources are read as sources but resolve to no URL.
        QTest::newRow("file") << u"<img src=\"file:///etc/passwd\">"_s << u"file:///etc/passwd"_s << QString();
        QTest::newRow("qrc") << u"<img src=\"qrc:/assets/images/logo.png\">"_s << u"qrc:/assets/images/logo.png"_s
                             << QString();
        // A scheme-relative source takes https and keeps its own host.
        QTest::newRow("scheme-relative") << u"<img src=\"//cdn.example/d.png\">"_s << u"//cdn.example/d.png"_s
                                         << u"https://cdn.example/d.png"_s;
        // A data URL passes through unchanged.
        QTest::newRow("data") << u"<img src=\"data:image/png;base64,iVBORw0KGgo=\">"_s
                              << u"data:image/png;base64,iVBORw0KGgo="_s << u"data:image/png;base64,iVBORw0KGgo="_s;
    }
    void imageSources()
    {
        QFETCH(QString, html);
        QFETCH(QString, source);
        QFETCH(QString, url);
        const QString got = qvtHelpHtmlImageSource(helpFirstElement(html));
        QCOMPARE(got, source);
        // The image tests also resolve sources against an origin; an absent result is compared as
        // an empty string.
        const std::optional<QUrl> resolved = qvtHelpHtmlImageUrl(got, u"https://web.example"_s);
        QCOMPARE(resolved ? resolved->toString() : QString(), url);
    }

    // ---- the page ----

    void failedLoadShowsItsCardAndAPullRetries()
    {
        // The failure reply is a 500 whose body has ok false and a server message.
        backend->on("GET", helpPath, FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Panne'}"), 500));
        HelpCenterTab tab(client);
        // The constructor starts the first load, and QTRY waits for it to end.
        QTRY_VERIFY(!tab.state()->loading);
        auto *error = tab.body()->findChild<QLabel *>(u"helpCenterError"_s);
        QVERIFY(error);
        // The card shows a fixed sentence, not the server's message.
        QCOMPARE(error->text(), u"Impossible de charger le centre d’aide."_s);
        backend->on("GET", helpPath, FakeReply::json(helpReply(helpCenterSampleTopics())));
        // A pull reloads after a failure. Once it succeeds, the body becomes the grid of topics.
        QVERIFY(await(tab.refreshFromPull()).ok());
        QCOMPARE(tab.state()->topics.size(), 5);
        QVERIFY(qobject_cast<AssistanceResponsiveGrid *>(tab.body()));
        // The third topic kept its one question; the one without a question went.
        QCOMPARE(tab.state()->topics.at(2).items.size(), 1);
    }

    void everyItemDroppedShowsTheEmptyCard()
    {
        // Topic A's only question is blank and topic B has none, so no topic has a question left
        // and the empty card shows rather than a grid.
        backend->on("GET", helpPath, FakeReply::json(helpReply({helpTopic(u"A"_s, {u" "_s}), helpTopic(u"B"_s, {})})));
        HelpCenterTab tab(client);
        QTRY_VERIFY(!tab.state()->loading);
        auto *empty = tab.body()->findChild<QLabel *>(u"helpCenterEmpty"_s);
        QVERIFY(empty);
        QCOMPARE(empty->text(), u"Aucune question fréquente disponible pour le moment."_s);
    }

    void aLoadReplacedByAPullDropsItsAnswer()
    {
        // served counts the replies handed out: the first is the slow "Ancien" reply, every later
        // one is "Nouveau".
        int served = 0;
        backend->on("GET", helpPath, [&served](const FakeRequest &) {
            // Delayed by 250 ms so the first load is still pending when the pull's reply arrives.
            if (served++ == 0)
                return FakeReply::json(helpReply({helpTopic(u"Ancien"_s, {u"Q"_s})})).withDelay(250);
            return FakeReply::json(helpReply({helpTopic(u"Nouveau"_s, {u"Q"_s})}));
        });
        // The test starts the first load itself through assistStart, so it holds that load's
        // handle and can watch it end.
        HelpCenterTab tab(client, nullptr, false);
        auto first = assistStart(tab.state()->loadTopics());
        QVERIFY(tab.state()->loading);
        // The pull is the second request and is answered at once.
        QVERIFY(await(tab.refreshFromPull()).ok());
        QCOMPARE(tab.state()->topics.at(0).title, u"Nouveau"_s);
        QVERIFY(!first->done);
        // The old reply lands after the pull has finished, and the title checks below show it was
        // discarded.
        QTRY_VERIFY(first->done); // the replaced load ends and changes nothing
        QCOMPARE(tab.state()->topics.size(), 1);
        QCOMPARE(tab.state()->topics.at(0).title, u"Nouveau"_s);
        // The pull's flag is cleared even though another load ended after it.
        QVERIFY(!tab.pulling());
    }

    void cardsShareARowsHeight_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // Width to column count: 520 gives 1, 820 gives 2, 1240 gives 3.
        QTest::newRow("narrow") << 520 << 1;
        QTest::newRow("two abreast") << 820 << 2;
        QTest::newRow("three abreast") << 1240 << 3;
    }
    void cardsShareARowsHeight()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        // The topics hold 1, 3 and 2 questions, so cards placed side by side would differ in
        // height unless a row shares one height.
        backend->on("GET", helpPath,
                    FakeReply::json(helpReply({helpTopic(u"A"_s, {u"Q1"_s}), helpTopic(u"B"_s, {u"Q1"_s, u"Q2"_s, u"Q3"_s}),
                                               helpTopic(u"C"_s, {u"Q1"_s, u"Q2"_s})})));
        HelpCenterTab tab(client);
        tab.resize(width, 900);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTRY_VERIFY(qobject_cast<AssistanceResponsiveGrid *>(tab.body()));
        auto *grid = qobject_cast<AssistanceResponsiveGrid *>(tab.body());
        // The column count follows the grid's own width through qvtAssistanceGridColumns, and the
        // next line ties the two together.
        QTRY_COMPARE(grid->placement().columns, columns);
        QCOMPARE(qvtAssistanceGridColumns(grid->width()), columns);
        if (columns > 1) {
            // A, with one question, and B, with three, share a row whenever there is more than one
            // column. Equal heights mean A was stretched to its row.
            QTRY_COMPARE(grid->cards().at(0)->height(), grid->cards().at(1)->height());
            QVERIFY(grid->cards().at(0)->y() == grid->cards().at(1)->y());
        }
    }

    void answersDrawnOffscreen_data()
    {
        QTest::addColumn<int>("mode");
        // The same answer is drawn in both themes, and a screenshot of each is saved.
        QTest::newRow("light") << int(ThemeMode::Light);
        QTest::newRow("dark") << int(ThemeMode::Dark);
    }
    void answersDrawnOffscreen()
    {
        QFETCH(int, mode);
        // Applied before the widgets are built. cleanup puts Dark back afterwards.
        qvtApplyTheme(ThemeMode(mode));
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // The answer hands its html to a helper process and shows a ProgressRing until the plan
        // comes back.
        auto *answer = new HelpHtmlAnswer(helpCenterSampleAnswer(), &window);
        layout->addWidget(answer);
        layout->addStretch(1);
        window.resize(520, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The page's loading sign while the helper plans it.
        QVERIFY(answer->loading());
        QVERIFY(answer->findChild<ProgressRing *>());
        QVERIFY(helpAnswerSettles(*answer));
        QVERIFY(!answer->findChild<ProgressRing *>());
        HelpHtmlView *view = answer->view();
        QVERIFY(view);
        // The view draws the plan over several turns of the event loop; complete() turns true once
        // every piece is in.
        QTRY_VERIFY(view->complete());

        QList<QVTHelpHtmlRun> chips;
        QList<QVTHelpHtmlRun> icons;
        for (const QVTHelpHtmlRun &run : view->inlines())
            (run.kind == QVTHelpHtmlRun::Kind::button ? chips : icons).append(run);
        QCOMPARE(chips.size(), 5);
        QCOMPARE(chips.at(0).text, u"Imprimer le ticket"_s);
        QCOMPARE(chips.at(0).icon, u"printer"_s);
        QCOMPARE(int(chips.at(0).tone), int(QVTHelpHtmlTone::success));
        // A neutral chip with a solid border: the divider colour, 1.2 wide.
        QCOMPARE(int(chips.at(1).tone), int(QVTHelpHtmlTone::neutral));
        // A neutral chip with a visible border takes the theme's border colour at width 1.2.
        QCOMPARE(qvtHelpHtmlChipBorderColor(chips.at(1).tone, chips.at(1).visibleBorder, qvtTheme()), qvtTheme().border);
        QCOMPARE(qvtHelpHtmlChipBorderWidth(chips.at(1).visibleBorder), 1.2);
        QCOMPARE(int(chips.at(2).tone), int(QVTHelpHtmlTone::danger));
        // The danger chip's border is the fixed danger colour at width 1.0 whatever the theme, so
        // the border width depends only on visibleBorder.
        QCOMPARE(qvtHelpHtmlChipBorderColor(chips.at(2).tone, chips.at(2).visibleBorder, qvtTheme()), QColor(0xFF, 0x69, 0x61));
        QCOMPARE(qvtHelpHtmlChipBorderWidth(chips.at(2).visibleBorder), 1.0);
        QCOMPARE(int(chips.at(3).tone), int(QVTHelpHtmlTone::warning));
        QCOMPARE(chips.at(4).icon, u"x"_s);
        QCOMPARE(icons.size(), 2);
        QCOMPARE(icons.at(0).icon, u"calendar"_s);
        QCOMPARE(int(icons.at(0).tone), int(QVTHelpHtmlTone::warning));
        QCOMPARE(icons.at(1).icon, u"check"_s);

        // The words keep the answer's own spacing around chips and links.
        const QString text = view->texts().at(0)->plainText();
        // Chips and links stand in the text as U+FFFC. A paragraph end may read as U+2029 or as a
        // newline, so both forms are accepted.
        QVERIFY2(text.contains(u"\uFFFC. En cas d'erreur \uFFFC ou \uFFFC.\u2029"_s) || text.contains(u"\uFFFC. En cas d'erreur \uFFFC ou \uFFFC.\n"_s),
                 qPrintable(text));
        QVERIFY(text.contains(u"les paramètres."_s));

        // Nothing runs or navigates: the script is gone, the link is only drawn.
        for (HelpHtmlText *t : view->texts()) {
            QVERIFY(!t->plainText().contains(u"piégé"_s));
            QVERIFY(!t->plainText().contains(u"quorvante.fr"_s));
        }

        // The picture comes over loopback from the web origin, without the token.
        auto *image = view->findChild<QVTHelpHtmlImage *>();
        // url() is optional; an image whose source did not resolve has none.
        QVERIFY(image && image->url());
        QTRY_VERIFY(image->loaded());
        const QList<FakeRequest> picture = backend->requestsTo(u"/demo-help/caisse.png"_s);
        QCOMPARE(picture.size(), 1);
        // Pictures are fetched without the API token, unlike the help list request, which carries
        // it.
        QVERIFY(!picture.at(0).hasHeader("authorization"));
        // Waits for the loaded picture to give the widget its real height.
        QTRY_VERIFY(image->height() > 100);

        const QImage shot = window.grab().toImage();
        // The screenshot is written next to the test binary, one file per theme, so it can be
        // looked at after a run.
        const QString file = QDir(QCoreApplication::applicationDirPath())
                                 .filePath(u"help_center_answers_"_s + (mode == int(ThemeMode::Light) ? u"light"_s : u"dark"_s)
                                           + u".png"_s);
        QVERIFY(shot.save(file));
        // The danger chip's outline is drawn.
        bool red = false;
        const QImage first = view->texts().at(0)->grab().toImage();
        for (int y = 0; y < first.height() && !red; ++y) {
            for (int x = 0; x < first.width() && !red; ++x) {
                const QColor c = first.pixelColor(x, y);
                red = c.red() > 230 && c.green() < 130 && c.blue() < 130;
            }
        }
        QVERIFY(red);
    }

    void refusedPictureSourcesLoadNothing()
    {
        // Baseline of the loader's request counter; loads by earlier tests are not counted against
        // this one.
        const int before = NetworkImageLoader::instance()->requestsStarted();
        HelpHtmlView view(qvtHelpHtmlPlanAnswer(
            u"<p>a</p><img src=\"file:///etc/hosts\"><img src=\"qrc:/x.png\"><img src=\"\" data-src=\"/demo-help/caisse.png\">"_s));
        QTRY_VERIFY(view.complete());
        const QList<QVTHelpHtmlImage *> images = view.findChildren<QVTHelpHtmlImage *>();
        // Each still gets an image widget, kept hidden and without a URL.
        QCOMPARE(images.size(), 3);
        for (QVTHelpHtmlImage *image : images)
            QVERIFY(!image->url() && image->isHidden());
        // The unchanged counter shows none of them reached the network.
        QCOMPARE(NetworkImageLoader::instance()->requestsStarted(), before);
    }

    // A picture inside the answer, and one on another host named without a
    // scheme (the web origin's is taken), load like the others.
    void dataAndSchemeRelativePicturesLoad()
    {
        // The sample picture's bytes inlined as base64, so this image needs no request.
        const QString data = u"data:image/png;base64,"_s + QString::fromLatin1(helpCenterSamplePicture().toBase64());
        // Host and port are taken from the backend, with no scheme, so the scheme must come from
        // the web origin.
        const QString hostRelative = u"//"_s + QUrl(backend->baseUrl()).authority() + u"/demo-help/caisse.png"_s;
        HelpHtmlView view(qvtHelpHtmlPlanAnswer(u"<p>a</p><img src=\""_s + data + u"\"><img src=\""_s + hostRelative + u"\">"_s));
        QTRY_VERIFY(view.complete());
        const QList<QVTHelpHtmlImage *> images = view.findChildren<QVTHelpHtmlImage *>();
        QCOMPARE(images.size(), 2);
        QCOMPARE(images.at(0)->url()->scheme(), u"data"_s);
        // The scheme comes from the origin, which init set to the backend's.
        QCOMPARE(images.at(1)->url()->scheme(), QUrl(backend->baseUrl()).scheme());
        QTRY_VERIFY(images.at(0)->loaded());
        QTRY_VERIFY(images.at(1)->loaded());
        // One request only: the scheme-relative picture fetches, while the data picture is decoded
        // locally.
        QCOMPARE(backend->requestsTo(u"/demo-help/caisse.png"_s).size(), 1);
    }

    // Paragraphs have no margins: their lines follow each other in one text.
    void paragraphsStandWithoutSpacing()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *view = new HelpHtmlView(qvtHelpHtmlPlanAnswer(u"<p>Premier</p><p>Second</p>"_s), &window);
        layout->addWidget(view);
        layout->addStretch(1);
        window.resize(480, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Both paragraphs sit in one text widget, as two blocks of one document.
        QCOMPARE(view->texts().size(), 1);
        QTextDocument *doc = view->texts().at(0)->document();
        QCOMPARE(doc->blockCount(), 2);
        const QTextBlock first = doc->firstBlock();
        const QTextBlock second = first.next();
        QCOMPARE(first.blockFormat().bottomMargin(), 0.0);
        QCOMPARE(second.blockFormat().topMargin(), 0.0);
        // The second line stands one line height (1.4) below the first.
        const qreal line = first.layout()->lineAt(0).height();
        // The gap between the two blocks' tops is 1.4 times the first line's height, within one
        // pixel.
        QVERIFY(qAbs(second.layout()->position().y() - first.layout()->position().y() - line * 1.4) < 1);
        QCOMPARE(second.text(), u"Second"_s);
    }

    // Words and chips keep the text's own spacing: no space is added before
    // the punctuation after a chip or a link, and none goes where the text
    // has one.
    void textKeepsItsOwnSpacing_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("period after a chip") << u"<p>Vérifiez <button>Imprimante</button>. Puis</p>"_s
                                             << u"Vérifiez \uFFFC. Puis"_s;
        QTest::newRow("period after a link") << u"<p>Voir <a href=\"x\">ici</a>.</p>"_s << u"Voir ici."_s;
        // Two spaces before the chip and a newline plus a space after it each collapse to one
        // space.
        QTest::newRow("spaces around a chip") << u"<p>Touchez  <button>Ok</button>\n puis</p>"_s << u"Touchez \uFFFC puis"_s;
        // Inline bold joins the word without adding spaces.
        QTest::newRow("bold inside a word") << u"<p>ré<b>ess</b>ayer</p>"_s << u"réessayer"_s;
        // <br> becomes a newline, and spaces at the edges of each line are trimmed.
        QTest::newRow("leading and trailing spaces") << u"<p>  a  <br>  b  </p>"_s << u"a\nb"_s;
        // Table cells are joined with " · " in one line.
        QTest::newRow("table cells apart") << u"<table><tr><td>Menu</td><td>9,50 €</td></tr></table>"_s << u"Menu · 9,50 €"_s;
    }
    void textKeepsItsOwnSpacing()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        HelpHtmlView view(qvtHelpHtmlPlanAnswer(html));
        QCOMPARE(view.texts().size(), 1);
        QCOMPARE(view.texts().at(0)->plainText(), text);
    }

    // A chip is as wide as its text in the font it draws with: nothing is cut.
    void chipTextsShownWhole_data()
    {
        QTest::addColumn<QString>("text");
        // Each text also names its own row.
        for (const char *text : {"Annuler", "Ouvert", "En pause", "Réessayer", "Imprimer le ticket", "Supprimer la carte"})
            QTest::newRow(text) << QString::fromUtf8(text);
    }
    void chipTextsShownWhole()
    {
        QFETCH(QString, text);
        QWidget window;
        // The chip font must resolve to the bundled family, so widths measured here match those in
        // the program.
        const QFont font = qvtHelpHtmlChipFont(&window);
        QCOMPARE(QFontInfo(font).family(), qvtFontFamily());
        // The shown text equals the full text, so nothing is elided.
        QCOMPARE(qvtHelpHtmlChipShownText(text, font), text);
        // The chip leaves at least 38 beyond the text's own advance in that font.
        QVERIFY(qvtHelpHtmlChipSize(text, font).width() >= QFontMetricsF(font).horizontalAdvance(text) + 38);
    }

    // What a help author writes is drawn whole: every paragraph and picture.
    void benignAnswersDrawnWhole_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("blocks");
        // Rows come from the shared fixture, each with the block count its answer should plan to.
        for (const HelpHtmlBenignAnswer &answer : helpHtmlBenignAnswers())
            QTest::newRow(answer.name) << answer.html << answer.blocks;
    }
    void benignAnswersDrawnWhole()
    {
        QFETCH(QString, html);
        QFETCH(int, blocks);
        // The input checks find nothing to refuse before the helper even starts.
        QCOMPARE(qvtHelpHtmlInputRefusal(html), QVTHelpHtmlRefusal::none);
        HelpHtmlAnswer answer(html);
        QVERIFY(helpAnswerSettles(answer));
        QVERIFY(!answer.refused());
        const QVTHelpHtmlPlan &plan = answer.view()->plan();
        // The plan was not cut short, and the block count matches the fixture's.
        QVERIFY(!plan.cut);
        QCOMPARE(plan.blocks.size(), blocks);
    }

    // Whatever the backend sends is drawn or refused, and only that answer:
    // over the input limits it is refused without starting the helper; an
    // answer the system parser aborts on kills the helper, not the program;
    // at the limits it is drawn (what fits, past a limit of the plan), its
    // text held to the marks' bound and wrapping within the answer's width.
    void hostileAnswersDrawnOrRefused_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("expected");
        // Each row gives the refusal its answer should end with, with none for answers that must
        // be drawn.
        for (const HelpHtmlHostileAnswer &answer : helpHtmlHostileAnswers())
            QTest::newRow(answer.name) << answer.html << int(answer.expected);
    }
    void hostileAnswersDrawnOrRefused()
    {
        QFETCH(QString, html);
        QFETCH(int, expected);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *answer = new HelpHtmlAnswer(html, &window);
        layout->addWidget(answer);
        window.resize(480, 600);
        window.show();
        // Settling is waited for before exposure, since a refused answer never builds a view.
        QVERIFY(helpAnswerSettles(*answer));
        QCOMPARE(int(answer->refusal()), expected);
        auto *failure = answer->findChild<QLabel *>(u"helpHtmlRefused"_s);
        // The refusal label exists exactly when the answer is refused.
        QCOMPARE(failure != nullptr, answer->refused());
        if (answer->refused()) {
            QCOMPARE(failure->text(), u"Cette réponse ne peut pas être affichée."_s);
            QVERIFY(!answer->view());
            return;
        }
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(answer->view()->complete(), 30000);
        QTRY_VERIFY(answer->view()->width() > 0);
        const QList<HelpHtmlText *> texts = answer->view()->texts();
        // An answer containing "fin" must still show it in some text, so the answer's end is
        // drawn.
        if (html.contains(u"fin"_s))
            QVERIFY(std::any_of(texts.cbegin(), texts.cend(), [](HelpHtmlText *t) { return t->plainText().contains(u"fin"_s); }));
        for (HelpHtmlText *text : texts) {
            QVERIFY(helpLongestMarks(text->plainText()) <= kHelpHtmlMaxMarks);
            // Laid out within the answer's width: a run without a break
            // opportunity wraps anywhere.
            text->heightForWidth(answer->view()->width());
            QVERIFY2(text->document()->size().width() <= answer->view()->width() + 1,
                     qPrintable(QString::number(text->document()->size().width())));
        }
        // Pictures past kHelpHtmlMaxPictures are not built.
        QVERIFY(answer->view()->findChildren<QVTHelpHtmlImage *>().size() <= kHelpHtmlMaxPictures);
    }

    // The helper's failures refuse the answer: a crash, an error exit, a
    // time limit, a memory limit, output over its cap or that does not
    // read, a helper that cannot start.
    void helperFailuresRefuseTheAnswer_data()
    {
        QTest::addColumn<QVTHelpHtmlHelper>("helper");
        QTest::addColumn<int>("expected");
        // Every row except the unreadable one expects the helper refusal.
        const int helperFailed = int(QVTHelpHtmlRefusal::helper);
        // The shell drains its input, then sends itself SIGSEGV.
        QTest::newRow("crash") << helpShellHelper(u"cat >/dev/null; kill -SEGV $$"_s) << helperFailed;
        // The output has the right form, but the exit code of 3 still refuses the answer.
        QTest::newRow("error exit") << helpShellHelper(u"cat >/dev/null; echo '{\"v\":1,\"blocks\":[]}'; exit 3"_s)
                                    << helperFailed;
        QVTHelpHtmlHelper slow = helpShellHelper(u"sleep 30"_s);
        // A 200 ms limit against a 30 s sleep.
        slow.timeLimit = std::chrono::milliseconds(200);
        QTest::newRow("time limit") << slow << helperFailed;
        // Writes 3,000,000 zero bytes, which this row expects to be refused as a helper failure.
        QVTHelpHtmlHelper flood = helpShellHelper(u"cat >/dev/null; head -c 3000000 /dev/zero"_s);
        QTest::newRow("output over its cap") << flood << helperFailed;
        // A clean exit whose output is not JSON gives the unreadable refusal, not the helper
        // refusal.
        QTest::newRow("unreadable output") << helpShellHelper(u"cat >/dev/null; echo '<p>ok</p>'"_s)
                                           << int(QVTHelpHtmlRefusal::unreadable);
        QVTHelpHtmlHelper missing = qvtHelpHtmlHelper();
        // A program path that does not exist beside the test binary.
        missing.program = QDir(QCoreApplication::applicationDirPath()).filePath(u"no_such_helper"_s);
        QTest::newRow("cannot start") << missing << helperFailed;
        // The memory row is added only where the default helper sets a limit above zero.
        if (qvtHelpHtmlHelper().memoryLimit > 0) {
            QVTHelpHtmlHelper small = qvtHelpHtmlHelper();
            // 4 MiB.
            small.memoryLimit = 4 * 1024 * 1024;
            QTest::newRow("memory limit") << small << helperFailed;
        }
    }
    void helperFailuresRefuseTheAnswer()
    {
        QFETCH(QVTHelpHtmlHelper, helper);
        QFETCH(int, expected);
        // The override holds for the whole process. The guard restores the default with nullopt
        // even when a QVERIFY returns early.
        qvtSetHelpHtmlHelper(helper);
        auto restore = qScopeGuard([] { qvtSetHelpHtmlHelper(std::nullopt); });
        HelpHtmlAnswer answer(u"<p>Bonjour</p>"_s);
        QVERIFY(helpAnswerSettles(answer));
        QCOMPARE(int(answer.refusal()), expected);
        QCOMPARE(answer.findChild<QLabel *>(u"helpHtmlRefused"_s)->text(), u"Cette réponse ne peut pas être affichée."_s);
        // No helper is left running once the answer has been refused.
        QTRY_COMPARE(qvtHelpHtmlHelpersRunning(), 0);
    }

    // An answer the parser aborts on is refused in its place; the page and
    // the other answers go on.
    void abortedAnswerLeavesThePageDrawn()
    {
        QJsonArray items{QJsonObject{{u"question"_s, u"Piège"_s}, {u"answer_html"_s, u"<table><math><td><mn><select></table>"_s}},
                         QJsonObject{{u"question"_s, u"Normale"_s}, {u"answer_html"_s, u"<p>Réponse <b>lisible</b>.</p>"_s}}};
        backend->on("GET", helpPath, FakeReply::json(helpReply({QJsonObject{{u"title"_s, u"A"_s}, {u"items"_s, items}}})));
        // Both answers are built when their items are expanded, so both helpers run side by side.
        HelpCenterTab tab(client);
        QTRY_VERIFY(qobject_cast<AssistanceResponsiveGrid *>(tab.body()));
        QCOMPARE(tab.items().size(), 2);
        tab.items().at(0)->setExpanded(true);
        tab.items().at(1)->setExpanded(true);
        auto *broken = qobject_cast<HelpHtmlAnswer *>(tab.items().at(0)->answer());
        auto *fine = qobject_cast<HelpHtmlAnswer *>(tab.items().at(1)->answer());
        QVERIFY(broken && fine);
        QVERIFY(helpAnswerSettles(*broken));
        QVERIFY(helpAnswerSettles(*fine));
        // The aborting answer is refused as a helper failure, while the second answer is drawn and
        // no page error appears.
        QCOMPARE(int(broken->refusal()), int(QVTHelpHtmlRefusal::helper));
        QVERIFY(!fine->refused());
        QCOMPARE(fine->view()->texts().at(0)->plainText(), u"Réponse lisible."_s);
        QVERIFY(!tab.body()->findChild<QLabel *>(u"helpCenterError"_s));
    }

    // Tearing down an answer while its helper runs kills the helper and
    // ends the wait.
    void tearingDownAnAnswerKillsItsHelper()
    {
        // exec makes the shell become sleep, so the process started is the sleeping one.
        qvtSetHelpHtmlHelper(helpShellHelper(u"exec sleep 30"_s));
        auto restore = qScopeGuard([] { qvtSetHelpHtmlHelper(std::nullopt); });
        // Baseline, since tasks from earlier tests may still be counted.
        const int tasks = qvtLaunchedTasksRunning();
        auto *answer = new HelpHtmlAnswer(u"<p>Bonjour</p>"_s);
        // One helper starts, and with it exactly one more launched task.
        QTRY_COMPARE(qvtHelpHtmlHelpersRunning(), 1);
        QCOMPARE(qvtLaunchedTasksRunning(), tasks + 1);
        // Deleting the answer while sleep still runs must end the process.
        delete answer;
        QTRY_COMPARE(qvtHelpHtmlHelpersRunning(), 0);
        QTRY_COMPARE(qvtLaunchedTasksRunning(), tasks);
    }

    // A plan is drawn in pieces of bounded layout cost, one per turn of the
    // event loop; cutting it loses and reorders nothing.
    void piecesKeepEveryRunWithinTheirCost()
    {
        // The answers to check are the benign ones and the hostile ones expected to be drawn.
        QList<QString> answers;
        for (const HelpHtmlHostileAnswer &answer : helpHtmlHostileAnswers()) {
            if (answer.expected == QVTHelpHtmlRefusal::none) // the others may abort the parser here
                answers.append(answer.html);
        }
        for (const HelpHtmlBenignAnswer &answer : helpHtmlBenignAnswers())
            answers.append(answer.html);
        for (const QString &html : std::as_const(answers)) {
            // whole concatenates every run's text and icon, then each block's source, in plan
            // order.
            const QVTHelpHtmlPlan plan = qvtHelpHtmlPlanAnswer(html);
            QString whole;
            for (const QVTHelpHtmlBlock &block : plan.blocks) {
                for (const QVTHelpHtmlRun &run : block.runs)
                    whole += run.text + run.icon;
                whole += block.source;
            }
            QString pieced;
            // Each piece costs kHelpHtmlParagraphCost per block plus the layout cost of each of
            // its runs.
            for (const QList<QVTHelpHtmlBlock> &piece : qvtHelpHtmlPieces(plan.blocks)) {
                int cost = 0;
                int runs = 0;
                for (const QVTHelpHtmlBlock &block : piece) {
                    cost += kHelpHtmlParagraphCost;
                    for (const QVTHelpHtmlRun &run : block.runs) {
                        pieced += run.text + run.icon;
                        cost += qvtHelpHtmlLayoutCost(run);
                        ++runs;
                        // Every run's text fits in kHelpHtmlSliceLength, so long text is sliced
                        // into several runs.
                        QVERIFY(run.text.size() <= kHelpHtmlSliceLength);
                    }
                    pieced += block.source;
                }
                // A piece may exceed kHelpHtmlPieceCost only when it holds a single run, which
                // cannot be split further.
                QVERIFY2(cost <= kHelpHtmlPieceCost || runs == 1, qPrintable(QString::number(cost)));
            }
            // The same concatenation built piece by piece equals whole, so no run was lost,
            // duplicated or reordered.
            QCOMPARE(pieced, whole);
        }
    }

    // ---- the helper's output, read back ----

    void planReadBackAsWritten()
    {
        const QVTHelpHtmlPlan plan = qvtHelpHtmlPlanAnswer(helpCenterSampleAnswer());
        QVERIFY(!plan.refused());
        // Writing a plan and reading it back gives an equal plan.
        const std::optional<QVTHelpHtmlPlan> read = qvtHelpHtmlReadPlan(qvtHelpHtmlWritePlan(plan));
        QVERIFY(read);
        QCOMPARE(*read, plan);
    }

    void unreadableOutputs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not json") << QByteArray("<p>x</p>");
        // Only version 1 is read.
        QTest::newRow("another version") << QByteArray(R"({"v":2,"blocks":[]})");
        QTest::newRow("no blocks") << QByteArray(R"({"v":1})");
        // A paragraph with no runs is rejected.
        QTest::newRow("empty paragraph") << QByteArray(R"({"v":1,"blocks":[{"p":[]}]})");
        QTest::newRow("text not a string") << QByteArray(R"({"v":1,"blocks":[{"p":[{"t":3}]}]})");
        // The tone code 9 is outside the accepted range.
        QTest::newRow("tone out of range") << QByteArray(R"({"v":1,"blocks":[{"p":[{"i":"x","k":9}]}]})");
        QTest::newRow("size out of range") << QByteArray(R"({"v":1,"blocks":[{"p":[{"t":"a","px":99}]}]})");
        // px must be a whole number within range.
        QTest::newRow("size not whole") << QByteArray(R"({"v":1,"blocks":[{"p":[{"t":"a","px":13.5}]}]})");
        // A refused value of "helper" is rejected when it comes from the helper's output.
        QTest::newRow("unknown refusal") << QByteArray(R"({"v":1,"refused":"helper"})");
        // A single text of kHelpHtmlMaxOutputBytes bytes, plus its envelope, goes over the output
        // cap.
        QTest::newRow("over its cap") << (QByteArray(R"({"v":1,"blocks":[{"p":[{"t":")")
                                          + QByteArray(kHelpHtmlMaxOutputBytes, 'a') + QByteArray(R"("}]}]})"));
    }
    void unreadableOutputs()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!qvtHelpHtmlReadPlan(bytes));
    }

    // Whatever the helper writes, the program draws within the plan's
    // limits: past one, what came before is drawn.
    void readerHoldsThePlanToItsLimits()
    {
        // kHelpHtmlMaxBlocks + 10 paragraphs: the plan is read, marked cut, and keeps exactly the
        // first kHelpHtmlMaxBlocks.
        QByteArray many = R"({"v":1,"blocks":[)";
        for (int i = 0; i < kHelpHtmlMaxBlocks + 10; ++i)
            many += (i ? "," : "") + QByteArray(R"({"p":[{"t":"x"}]})");
        many += "]}";
        std::optional<QVTHelpHtmlPlan> plan = qvtHelpHtmlReadPlan(many);
        QVERIFY(plan);
        QVERIFY(plan->cut);
        QCOMPARE(plan->blocks.size(), kHelpHtmlMaxBlocks);

        QByteArray pictures = R"({"v":1,"blocks":[)";
        // kHelpHtmlMaxPictures + 5 pictures followed by one paragraph. The pictures past the limit
        // are dropped, but the paragraph after them is kept, so there are kHelpHtmlMaxPictures + 1
        // blocks.
        for (int i = 0; i < kHelpHtmlMaxPictures + 5; ++i)
            pictures += R"({"img":"/a.png"},)";
        // The button's icon "../../etc" is no known icon name and reads back as "circle".
        pictures += R"({"p":[{"t":"fin","f":1,"px":24},{"b":"Ok","i":"../../etc","k":2}]}]})";
        plan = qvtHelpHtmlReadPlan(pictures);
        QVERIFY(plan);
        QCOMPARE(plan->blocks.size(), kHelpHtmlMaxPictures + 1);
        QVERIFY(plan->cut);
        QCOMPARE(plan->blocks.last().runs.at(0).text, u"fin"_s);
        QCOMPARE(plan->blocks.last().runs.at(1).icon, u"circle"_s);
    }

    void safeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("safe");
        // 40 acute marks after a letter are cut to kHelpHtmlMaxMarks.
        QTest::newRow("40 marks after a letter") << u"a"_s + QString(40, QChar(0x0301)) + u"b"_s
                                                 << u"a"_s + QString(kHelpHtmlMaxMarks, QChar(0x0301)) + u"b"_s;
        QTest::newRow("marks counted again after a letter")
            << QString(2, QChar(0x0301)) + u"a"_s + QString(30, QChar(0x0302)) << QString(2, QChar(0x0301)) + u"a"_s + QString(30, QChar(0x0302));
        // U+2029, U+2028, U+FFFC, BEL and newline each become one space.
        QTest::newRow("separators and controls") << u"a\u2029b\u2028c\uFFFCd\u0007e\nf"_s << u"a b c d e f"_s;
        // A lone high surrogate becomes U+FFFD.
        QTest::newRow("lone surrogate") << u"a"_s + QChar(0xD800) + u"b"_s << u"a\uFFFDb"_s;
        // A valid surrogate pair is kept.
        QTest::newRow("pair kept") << u"\U0001F600"_s << u"\U0001F600"_s;
    }
    void safeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, safe);
        QCOMPARE(qvtHelpHtmlSafeText(text), safe);
    }
};

// Builds the application object the widget tests need, then runs every private slot in turn, each
// wrapped by init and cleanup.
QTEST_MAIN(TestHelpCenter)
#include "tst_help_center.moc"
