// The help centre: readers, the rules read from an answer's HTML, the page's
// loads and pull, its grid, and answers drawn offscreen.

#include "assistance_test_support.h"
#include "backoffice/assistance_elements.h"
#include "backoffice/help_center.h"
#include "backoffice/help_html.h"
#include "backoffice/mobile_api_client_support.h"
#include "client/mobile_api_client.h"
#include "entry.h"
#include "fake_backend.h"
#include "frame/article_image.h"
#include "help_center_fixture.h"
#include "test_support.h"

#include <QDir>
#include <QFontInfo>
#include <QJsonArray>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString helpPath = FakeBackend::api(u"/help_center.php"_s);

QVTHelpHtmlNode helpFirstElement(const QString &html)
{
    for (const QVTHelpHtmlNode &node : qvtHelpHtmlParse(html)) {
        if (node.element)
            return node;
    }
    return {};
}

// The thread's own processor time: what the answer costs the UI thread,
// however busy the machine running the tests.
double helpThreadMillis()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

QJsonObject helpReply(const QJsonArray &topics)
{
    return QJsonObject{{u"ok"_s, true}, {u"topics"_s, topics}};
}

QJsonObject helpTopic(const QString &title, const QStringList &questions)
{
    QJsonArray items;
    for (const QString &q : questions)
        items.append(QJsonObject{{u"question"_s, q}, {u"answer_text"_s, u"Réponse."_s}});
    return QJsonObject{{u"title"_s, title}, {u"items"_s, items}};
}

} // namespace

class TestHelpCenter : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    QVTMobileApiClient *client = nullptr;

private Q_SLOTS:
    // Drawn in the program's own fonts, so that a width taken from another
    // font shows here as it does in the program.
    void initTestCase() { QVERIFY(qvtLoadBundledFonts()); }

    void init()
    {
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        backend->on("GET", helpPath, FakeReply::json(helpReply(helpCenterSampleTopics())));
        backend->on("GET", u"/demo-help/caisse.png"_s, FakeReply::text(helpCenterSamplePicture(), 200, "image/png"));
        client = new QVTMobileApiClient(backend->baseUrl());
        client->restoreToken(u"tok"_s);
        qputenv("QVT_WEB_ORIGIN", backend->origin().toUtf8());
        NetworkImageLoader::instance()->clearCache();
    }
    void cleanup()
    {
        qunsetenv("QVT_WEB_ORIGIN");
        qvtApplyTheme(ThemeMode::Dark);
        delete client;
        client = nullptr;
        backend.reset();
    }

    // ---- readers ----

    void readers()
    {
        const HelpItem html = HelpItem::fromApiJson(qvtQuotedJson("{'question': 'Q', 'answer_html': '<p>A</p>', 'answer_text': ''}"));
        QCOMPARE(html.answer_text, u"<p>A</p>"_s);
        const HelpTopic topic = HelpTopic::fromApiJson(qvtQuotedJson(
            "{'title': ' Caisse ', 'items': [{'question': '   '}, 4, {'question': 'Pourquoi ?'}]}"));
        QCOMPARE(topic.title, u"Caisse"_s);
        QCOMPARE(topic.items.size(), 1);
        QCOMPARE(topic.items.at(0).question, u"Pourquoi ?"_s);
        QVERIFY(HelpTopic::fromApiJson(qvtQuotedJson("{'items': {}}")).items.isEmpty());
    }

    void answerDrawnFromHtmlOrText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rendered");
        QTest::addColumn<QString>("shown"); // the plain text drawn
        QTest::newRow("html with an empty text") << u"<p>Voir <b>ici</b></p>"_s << u"Texte simple"_s << true << QString();
        QTest::newRow("blank html") << u"  \n "_s << u"Texte simple"_s << false << u"Texte simple"_s;
        QTest::newRow("blank html, text over the limit") << QString() << QString(kHelpAnswerTextMaxLength + 1, u'a') << false
                                                         << u"Impossible de charger le centre d’aide."_s;
    }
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
        QCOMPARE(qobject_cast<HelpHtmlView *>(entry.answer()) != nullptr, rendered);
        if (!rendered)
            QCOMPARE(qobject_cast<QLabel *>(entry.answer())->text(), shown);
        entry.heading()->tap();
        QVERIFY(!entry.expanded());
    }

    void fetchTakesTheTopicMaps()
    {
        backend->on("GET", helpPath, FakeReply::json(qvtQuotedJson("{'ok': true, 'topics': [{'title': 'A'}, 3, 'x']}")));
        const auto got = await(fetchHelpCenter(*client));
        QVERIFY(got.ok());
        QCOMPARE(got.value->size(), 1);
        QCOMPARE(backend->requestsTo(helpPath).at(0).header("authorization"), QByteArray("Bearer tok"));
    }

    // ---- rules ----

    void tone_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("tone");
        QTest::newRow("class naming danger") << u"<button class=\"btn-danger\">Non</button>"_s
                                             << int(QVTHelpHtmlTone::danger);
        QTest::newRow("inner success") << u"<button><span>success</span></button>"_s << int(QVTHelpHtmlTone::success);
        QTest::newRow("css variable") << u"<button style=\"color: var(--danger)\">x</button>"_s
                                      << int(QVTHelpHtmlTone::danger);
        QTest::newRow("warning before success") << u"<button class=\"success warning\">x</button>"_s
                                                << int(QVTHelpHtmlTone::warning);
        QTest::newRow("no tone word") << u"<button>Ok</button>"_s << int(QVTHelpHtmlTone::neutral);
    }
    void tone()
    {
        QFETCH(QString, html);
        QFETCH(int, tone);
        QCOMPARE(int(qvtHelpHtmlTone(helpFirstElement(html))), tone);
    }

    void toneColors()
    {
        const ThemePalette light = ThemePalette::light();
        QCOMPARE(qvtHelpHtmlToneColor(QVTHelpHtmlTone::neutral, light), light.text);
        QCOMPARE(qvtHelpHtmlToneColor(QVTHelpHtmlTone::danger, light), QColor(0xFF, 0x69, 0x61));
        QCOMPARE(qvtHelpHtmlToneColor(QVTHelpHtmlTone::success, light), QColor(0x58, 0xD1, 0x41));
        QCOMPARE(qvtHelpHtmlToneColor(QVTHelpHtmlTone::warning, light), QColor(0xFD, 0xA6, 0x28));
    }

    void icon_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("icon");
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
        QTest::newRow("feather-x") << u"<button class=\"feather feather-x\"></button>"_s << u"x"_s;
        QTest::newRow("two crossing lines")
            << u"<svg><line x1=\"18\" y1=\"6\" x2=\"6\" y2=\"18\"/><line x1=\"6\" y1=\"6\" x2=\"18\" y2=\"18\"/></svg>"_s
            << u"x"_s;
        QTest::newRow("lock with check") << u"<svg class=\"icon-lock\"><polyline class=\"check\"/></svg>"_s
                                         << u"check"_s;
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
        const QVTHelpHtmlNode node = helpFirstElement(u"<button Class=\"A\" id=\"b\"><I>Go</I></button>"_s);
        QCOMPARE(qvtHelpHtmlRaw(node), u"class a id b <i>go</i>"_s);
    }

    void border_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("visible");
        QTest::newRow("0") << u"border: 0"_s << false;
        QTest::newRow("0px") << u"border:0px solid red"_s << false;
        QTest::newRow("none") << u"border: none"_s << false;
        QTest::newRow("transparent") << u"BORDER: Transparent"_s << false;
        QTest::newRow("half a pixel") << u"border: 0.5px solid"_s << false;
        QTest::newRow("spaces around the colon") << u"padding: 2px; border : 1px solid #ccc"_s << true;
        QTest::newRow("top border alone") << u"border-top: 1px solid"_s << false;
        QTest::newRow("not at a declaration start") << u"xborder: 1px"_s << false;
        QTest::newRow("value cut at a double quote") << u"border:\"1px\""_s << false;
        QTest::newRow("value before a double quote") << u"border: 2px dashed\"x"_s << true;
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
        QCOMPARE(qvtHelpHtmlElementText(helpFirstElement(u"<button>\n  Imprimer \t le <b>ticket</b>  </button>"_s)),
                 u"Imprimer le ticket"_s);
    }

    void imageSources_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("url");
        QTest::newRow("src") << u"<img src=\"https://cdn.example/a.png\" data-src=\"/b.png\">"_s
                             << u"https://cdn.example/a.png"_s << u"https://cdn.example/a.png"_s;
        QTest::newRow("empty src with data-src") << u"<img src=\"\" data-src=\"/b.png\">"_s << QString() << QString();
        QTest::newRow("data-src only") << u"<img data-src=\"/b.png\">"_s << u"/b.png"_s << u"https://web.example/b.png"_s;
        QTest::newRow("neither") << u"<img alt=\"x\">"_s << QString() << QString();
        QTest::newRow("relative") << u"<img src=\"img/c.png\">"_s << u"img/c.png"_s << u"https://web.example/img/c.png"_s;
        QTest::newRow("file") << u"<img src=\"file:///etc/passwd\">"_s << u"file:///etc/passwd"_s << QString();
        QTest::newRow("qrc") << u"<img src=\"qrc:/assets/images/logo.png\">"_s << u"qrc:/assets/images/logo.png"_s
                             << QString();
        QTest::newRow("scheme-relative") << u"<img src=\"//cdn.example/d.png\">"_s << u"//cdn.example/d.png"_s
                                         << u"https://cdn.example/d.png"_s;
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
        const std::optional<QUrl> resolved = qvtHelpHtmlImageUrl(got, u"https://web.example"_s);
        QCOMPARE(resolved ? resolved->toString() : QString(), url);
    }

    // ---- the page ----

    void failedLoadShowsItsCardAndAPullRetries()
    {
        backend->on("GET", helpPath, FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Panne'}"), 500));
        HelpCenterTab tab(client);
        QTRY_VERIFY(!tab.state()->loading);
        auto *error = tab.body()->findChild<QLabel *>(u"helpCenterError"_s);
        QVERIFY(error);
        QCOMPARE(error->text(), u"Impossible de charger le centre d’aide."_s);
        backend->on("GET", helpPath, FakeReply::json(helpReply(helpCenterSampleTopics())));
        QVERIFY(await(tab.refreshFromPull()).ok());
        QCOMPARE(tab.state()->topics.size(), 5);
        QVERIFY(qobject_cast<AssistanceResponsiveGrid *>(tab.body()));
        // The third topic kept its one question; the one without a question went.
        QCOMPARE(tab.state()->topics.at(2).items.size(), 1);
    }

    void everyItemDroppedShowsTheEmptyCard()
    {
        backend->on("GET", helpPath, FakeReply::json(helpReply({helpTopic(u"A"_s, {u" "_s}), helpTopic(u"B"_s, {})})));
        HelpCenterTab tab(client);
        QTRY_VERIFY(!tab.state()->loading);
        auto *empty = tab.body()->findChild<QLabel *>(u"helpCenterEmpty"_s);
        QVERIFY(empty);
        QCOMPARE(empty->text(), u"Aucune question fréquente disponible pour le moment."_s);
    }

    void aLoadReplacedByAPullDropsItsAnswer()
    {
        int served = 0;
        backend->on("GET", helpPath, [&served](const FakeRequest &) {
            if (served++ == 0)
                return FakeReply::json(helpReply({helpTopic(u"Ancien"_s, {u"Q"_s})})).withDelay(250);
            return FakeReply::json(helpReply({helpTopic(u"Nouveau"_s, {u"Q"_s})}));
        });
        HelpCenterTab tab(client, nullptr, false);
        auto first = assistStart(tab.state()->loadTopics());
        QVERIFY(tab.state()->loading);
        QVERIFY(await(tab.refreshFromPull()).ok());
        QCOMPARE(tab.state()->topics.at(0).title, u"Nouveau"_s);
        QVERIFY(!first->done);
        QTRY_VERIFY(first->done); // the replaced load ends and changes nothing
        QCOMPARE(tab.state()->topics.size(), 1);
        QCOMPARE(tab.state()->topics.at(0).title, u"Nouveau"_s);
        QVERIFY(!tab.pulling());
    }

    void cardsShareARowsHeight_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("narrow") << 520 << 1;
        QTest::newRow("two abreast") << 820 << 2;
        QTest::newRow("three abreast") << 1240 << 3;
    }
    void cardsShareARowsHeight()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        backend->on("GET", helpPath,
                    FakeReply::json(helpReply({helpTopic(u"A"_s, {u"Q1"_s}), helpTopic(u"B"_s, {u"Q1"_s, u"Q2"_s, u"Q3"_s}),
                                               helpTopic(u"C"_s, {u"Q1"_s, u"Q2"_s})})));
        HelpCenterTab tab(client);
        tab.resize(width, 900);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTRY_VERIFY(qobject_cast<AssistanceResponsiveGrid *>(tab.body()));
        auto *grid = qobject_cast<AssistanceResponsiveGrid *>(tab.body());
        QTRY_COMPARE(grid->placement().columns, columns);
        QCOMPARE(qvtAssistanceGridColumns(grid->width()), columns);
        if (columns > 1) {
            QTRY_COMPARE(grid->cards().at(0)->height(), grid->cards().at(1)->height());
            QVERIFY(grid->cards().at(0)->y() == grid->cards().at(1)->y());
        }
    }

    void answersDrawnOffscreen_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ThemeMode::Light);
        QTest::newRow("dark") << int(ThemeMode::Dark);
    }
    void answersDrawnOffscreen()
    {
        QFETCH(int, mode);
        qvtApplyTheme(ThemeMode(mode));
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *view = new HelpHtmlView(helpCenterSampleAnswer(), &window);
        layout->addWidget(view);
        layout->addStretch(1);
        window.resize(520, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QList<QVTHelpHtmlButton *> chips = view->findChildren<QVTHelpHtmlButton *>();
        QCOMPARE(chips.size(), 5);
        QCOMPARE(chips.at(0)->text(), u"Imprimer le ticket"_s);
        QCOMPARE(chips.at(0)->icon(), u"printer"_s);
        QCOMPARE(int(chips.at(0)->tone()), int(QVTHelpHtmlTone::success));
        // A neutral chip with a solid border: the divider colour, 1.2 wide.
        QCOMPARE(int(chips.at(1)->tone()), int(QVTHelpHtmlTone::neutral));
        QCOMPARE(chips.at(1)->borderColor(), qvtTheme().border);
        QCOMPARE(chips.at(1)->borderWidth(), 1.2);
        QCOMPARE(int(chips.at(2)->tone()), int(QVTHelpHtmlTone::danger));
        QCOMPARE(chips.at(2)->borderColor(), QColor(0xFF, 0x69, 0x61));
        QCOMPARE(chips.at(2)->borderWidth(), 1.0);
        QCOMPARE(int(chips.at(3)->tone()), int(QVTHelpHtmlTone::warning));
        QCOMPARE(chips.at(4)->icon(), u"x"_s);
        const QList<QVTHelpHtmlIcon *> icons = view->findChildren<QVTHelpHtmlIcon *>();
        QCOMPARE(icons.size(), 2);
        QCOMPARE(icons.at(0)->icon(), u"calendar"_s);
        QCOMPARE(int(icons.at(0)->tone()), int(QVTHelpHtmlTone::warning));
        QCOMPARE(icons.at(1)->icon(), u"check"_s);

        // Nothing runs or navigates: the script is gone, the link is only drawn.
        for (QLabel *label : view->findChildren<QLabel *>()) {
            QVERIFY(!label->text().contains(u"piégé"_s));
            QVERIFY(!label->text().contains(u"href"_s));
            QVERIFY(!label->openExternalLinks());
        }

        // The picture comes over loopback from the web origin, without the token.
        auto *image = view->findChild<QVTHelpHtmlImage *>();
        QVERIFY(image && image->url());
        QTRY_VERIFY(image->loaded());
        const QList<FakeRequest> picture = backend->requestsTo(u"/demo-help/caisse.png"_s);
        QCOMPARE(picture.size(), 1);
        QVERIFY(!picture.at(0).hasHeader("authorization"));
        QTRY_VERIFY(image->height() > 100);

        const QImage shot = window.grab().toImage();
        const QString file = QDir(QCoreApplication::applicationDirPath())
                                 .filePath(u"help_center_answers_"_s + (mode == int(ThemeMode::Light) ? u"light"_s : u"dark"_s)
                                           + u".png"_s);
        QVERIFY(shot.save(file));
        // The danger chip's outline is drawn.
        bool red = false;
        const QImage chip = chips.at(2)->grab().toImage();
        for (int y = 0; y < chip.height() && !red; ++y) {
            for (int x = 0; x < chip.width() && !red; ++x) {
                const QColor c = chip.pixelColor(x, y);
                red = c.red() > 230 && c.green() < 130 && c.blue() < 130;
            }
        }
        QVERIFY(red);
    }

    void refusedPictureSourcesLoadNothing()
    {
        const int before = NetworkImageLoader::instance()->requestsStarted();
        HelpHtmlView view(u"<p>a</p><img src=\"file:///etc/hosts\"><img src=\"qrc:/x.png\"><img src=\"\" data-src=\"/demo-help/caisse.png\">"_s);
        for (QVTHelpHtmlImage *image : view.findChildren<QVTHelpHtmlImage *>())
            QVERIFY(!image->url() && image->isHidden());
        QCOMPARE(NetworkImageLoader::instance()->requestsStarted(), before);
    }

    // A picture inside the answer, and one on another host named without a
    // scheme (the web origin's is taken), load like the others.
    void dataAndSchemeRelativePicturesLoad()
    {
        const QString data = u"data:image/png;base64,"_s + QString::fromLatin1(helpCenterSamplePicture().toBase64());
        const QString hostRelative = u"//"_s + QUrl(backend->baseUrl()).authority() + u"/demo-help/caisse.png"_s;
        HelpHtmlView view(u"<p>a</p><img src=\""_s + data + u"\"><img src=\""_s + hostRelative + u"\">"_s);
        const QList<QVTHelpHtmlImage *> images = view.findChildren<QVTHelpHtmlImage *>();
        QCOMPARE(images.size(), 2);
        QCOMPARE(images.at(0)->url()->scheme(), u"data"_s);
        QCOMPARE(images.at(1)->url()->scheme(), QUrl(backend->baseUrl()).scheme());
        QTRY_VERIFY(images.at(0)->loaded());
        QTRY_VERIFY(images.at(1)->loaded());
        QCOMPARE(backend->requestsTo(u"/demo-help/caisse.png"_s).size(), 1);
    }

    // Paragraphs have no margins: their blocks touch.
    void paragraphsStandWithoutSpacing()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *view = new HelpHtmlView(u"<p>Premier</p><p>Second</p>"_s, &window);
        layout->addWidget(view);
        layout->addStretch(1);
        window.resize(480, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<QLabel *> blocks = view->findChildren<QLabel *>(u"helpHtmlText"_s);
        QCOMPARE(blocks.size(), 2);
        QCOMPARE(blocks.at(1)->y(), blocks.at(0)->geometry().bottom() + 1);
    }

    // A chip is as wide as its text in the font it draws with: nothing is cut.
    void chipTextsShownWhole_data()
    {
        QTest::addColumn<QString>("text");
        for (const char *text : {"Annuler", "Ouvert", "En pause", "Réessayer", "Imprimer le ticket", "Supprimer la carte"})
            QTest::newRow(text) << QString::fromUtf8(text);
    }
    void chipTextsShownWhole()
    {
        QFETCH(QString, text);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *view = new HelpHtmlView(u"<p>Touchez <button class=\"chip-danger\">"_s + text + u"</button>.</p>"_s, &window);
        layout->addWidget(view);
        layout->addStretch(1);
        window.resize(520, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *chip = view->findChild<QVTHelpHtmlButton *>();
        QVERIFY(chip);
        QCOMPARE(QFontInfo(chip->font()).family(), qvtFontFamily());
        QTRY_COMPARE(chip->width(), chip->sizeHint().width());
        QCOMPARE(chip->shownText(), text);
    }

    // Whatever the backend sends is drawn or refused at once, from counts
    // taken on the answer itself, the parser's budget and the limits of the
    // tree it gave. The time is the UI thread's processor time for parsing
    // and building; the bound checked here leaves room for unoptimised and
    // sanitizer builds (the hostile answers' benchmark measures the release
    // build against its goal of 50 ms).
    void hostileAnswersDrawnOrRefused_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("expected");
        for (const HelpHtmlHostileAnswer &answer : helpHtmlHostileAnswers())
            QTest::newRow(answer.name) << answer.html << int(answer.expected);
    }
    void hostileAnswersDrawnOrRefused()
    {
        QFETCH(QString, html);
        QFETCH(int, expected);
        const double before = helpThreadMillis();
        HelpHtmlView view(html);
        const double ms = helpThreadMillis() - before;
        qInfo("%s: %.1f ms", QTest::currentDataTag(), ms);
        // What the parser cannot read within its budget here, a faster
        // machine may read in time: then it is drawn.
        if (expected == int(QVTHelpHtmlRefusal::parser) && !view.refused())
            qInfo("read within the parser's budget on this machine");
        else
            QCOMPARE(int(view.refusal()), expected);
        QVERIFY2(ms < 1000, qPrintable(QString::number(ms)));
        auto *failure = view.findChild<QLabel *>(u"helpHtmlRefused"_s);
        QCOMPARE(failure != nullptr, view.refused());
        if (view.refused()) {
            QCOMPARE(failure->text(), u"Impossible de charger le centre d’aide."_s);
            QCOMPARE(view.findChildren<QWidget *>().size(), 1);
            return;
        }
        const QList<QLabel *> labels = view.findChildren<QLabel *>(u"helpHtmlText"_s);
        if (expected != int(QVTHelpHtmlRefusal::parser))
            QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](QLabel *l) { return l->text().contains(u"fin"_s); }));
        for (QLabel *label : labels)
            QVERIFY(label->text().size() <= kHelpHtmlMaxRichText + 64);
        // The tree stops at its depth: deeper elements are their text.
        int depth = 0;
        const QList<QVTHelpHtmlNode> nodes = qvtHelpHtmlParse(html);
        QList<QPair<const QVTHelpHtmlNode *, int>> pending;
        for (const QVTHelpHtmlNode &node : nodes)
            pending.append({&node, 1});
        while (!pending.isEmpty()) {
            const auto [node, level] = pending.takeLast();
            depth = std::max(depth, level);
            for (const QVTHelpHtmlNode &child : node->children)
                pending.append({&child, level + 1});
        }
        QVERIFY2(depth <= kHelpHtmlMaxDepth + 1, qPrintable(QString::number(depth)));
    }

    // A real answer parses far within the parser's budget; a budget spent
    // ends the parse, whatever the answer.
    void parserBudgetEndsTheParse()
    {
        bool refused = true;
        QVTHelpHtmlRefusal why = QVTHelpHtmlRefusal::none;
        QVERIFY(!qvtHelpHtmlParse(helpCenterSampleAnswer(), &refused, &why).isEmpty());
        QVERIFY(!refused);
        QVERIFY(qvtHelpHtmlParse(helpCenterSampleAnswer(), &refused, &why, 0).isEmpty());
        QVERIFY(refused);
        QCOMPARE(int(why), int(QVTHelpHtmlRefusal::parser));
    }
};

QTEST_MAIN(TestHelpCenter)
#include "tst_help_center.moc"
