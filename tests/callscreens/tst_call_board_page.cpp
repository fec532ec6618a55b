// Page 6: what it shows (loading, error, board), the two cards and their
// rows per column, the rows' fallback labels and logos (served pictures
// decoded for real), a busy row, and the ready flash drawn offscreen.

#include "callscreens/call_board_tab.h"
#include "callscreens/call_ready_flash_overlay.h"
#include "fake_backend.h"
#include "frame/article_image.h"
#include "frame/theme.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds an order whose reference is "C" followed by the id, so order 3 reads "C3". The status
// defaults to 1. Type and mode stay empty unless given, which lets the fallback tests pick one of
// them.
QVTCallBoardOrder pageTestOrder(qint64 id, int status = 1, const QString &type = {}, const QString &mode = {})
{
    QVTCallBoardOrder o;
    o.id = id;
    o.reference = u"C%1"_s.arg(id);
    o.status_preparation = status;
    o.type = type;
    o.mode = mode;
    return o;
}

// Encodes a solid red 8 by 8 picture as PNG bytes, so the fake backend serves a real image that
// the logo widget has to decode.
QByteArray pageTestPng()
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestCallBoardPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // At 196 px exactly two rows fit, and at 97 px there is still one. Even 0 px gives one row, so
    // the count never falls below a single row.
    void rowsPerColumn_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("rows");
        QTest::newRow("300 px") << 300.0 << 3;
        QTest::newRow("exactly two rows") << 196.0 << 2;
        QTest::newRow("under one row") << 97.0 << 1;
        QTest::newRow("nothing") << 0.0 << 1;
    }

    void rowsPerColumn()
    {
        QFETCH(double, height);
        QFETCH(int, rows);
        QCOMPARE(callBoardRowsPerColumn(height), rows);
    }

    void cardShowsTwoColumnsOfWhatFits_data()
    {
        QTest::addColumn<int>("listHeight");
        QTest::addColumn<int>("shown");
        // With 8 orders, a 300 px list holds 3 rows a column, as rowsPerColumn gives for 300, so 3
        // + 3 = 6 rows are shown and 2 stay hidden. At 60 px each column still takes its one row.
        QTest::newRow("300 px, 8 orders") << 300 << 6;
        QTest::newRow("60 px: one per column") << 60 << 2;
    }

    void cardShowsTwoColumnsOfWhatFits()
    {
        QFETCH(int, listHeight);
        QFETCH(int, shown);
        CallBoardSectionCard::Props props;
        props.title = u"Commandes en préparation"_s;
        for (int i = 1; i <= 8; ++i)
            props.orders.append(pageTestOrder(i));
        // The list is resized after show(), and the counts below follow that height. A 600 px card
        // splits into two columns of 300, so the right column starts at x 300.
        CallBoardSectionCard card(props, false);
        card.resize(600, 600);
        card.show();
        card.list()->resize(600, listHeight);
        QCOMPARE(card.shownRowCount(), shown);
        // The first n fill the left column, the next n the right one.
        const int n = shown / 2;
        // Row n-1 is the last of the left column, and row n tops the right one at y 0. Row `shown`
        // exists because 8 orders exceed both counts, and it must be hidden.
        QCOMPARE(card.rows().at(n - 1)->x(), 0);
        QCOMPARE(card.rows().at(n)->x(), 300);
        QCOMPARE(card.rows().at(n)->y(), 0);
        QVERIFY(card.rows().at(shown)->isHidden());
    }

    // A row with nothing beside it spreads over the empty right half: its
    // label reads whole where a half would cut it.
    void lonelyRowsTakeTheWholeWidth()
    {
        CallBoardSectionCard::Props props;
        props.title = u"Commandes en préparation"_s;
        props.fill = true;
        // Type web and modes del and sp give the rows different fallback labels of different
        // lengths.
        props.orders = {pageTestOrder(1, 1, u"web"_s), pageTestOrder(2, 1, {}, u"del"_s),
                        pageTestOrder(3, 1, {}, u"sp"_s), pageTestOrder(4, 1, u"web"_s)};
        CallBoardSectionCard card(props, false);
        card.resize(560, 400);
        card.show();
        card.list()->resize(560, 300); // three rows a column: the fourth goes right
        QCOMPARE(card.shownRowCount(), 4);
        const QList<CallBoardOrderRow *> rows = card.rows();
        // With 3 rows a column, row 3 sits at x 280 beside row 0, so row 0 keeps half of 560. Rows
        // 1 and 2 have no partner and get all 560.
        QCOMPARE(rows.at(0)->width(), 280); // beside the fourth
        QCOMPARE(rows.at(3)->x(), 280);
        QCOMPARE(rows.at(1)->width(), 560);
        QCOMPARE(rows.at(2)->width(), 560);
        QCOMPARE(rows.at(1)->shownLabel(), u"Livraison par le restaurant"_s);
        // Whether or not row 0's label fits in 280 px, this holds: the shown text ends with an
        // ellipsis exactly when it differs from the full label.
        QCOMPARE(rows.at(0)->shownLabel().endsWith(u'…'), rows.at(0)->label() != rows.at(0)->shownLabel());
        // Fewer orders than a column: every row is whole.
        props.orders.removeLast();
        // Three orders fit in the left column alone, so no row has a partner.
        CallBoardSectionCard few(props, false);
        few.resize(560, 400);
        few.show();
        few.list()->resize(560, 300);
        for (CallBoardOrderRow *row : few.rows()) {
            QCOMPARE(row->width(), 560);
            QCOMPARE(row->shownLabel(), row->label());
        }
    }

    void whatThePageShows_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("holdsOrders");
        QTest::addColumn<int>("shows");
        // Loading wins over an error when there is nothing to show. Any held order shows the board
        // whatever the flags. An error of only spaces counts as none, so the empty board is shown
        // rather than the error.
        QTest::newRow("loading, empty") << true << QString() << false << int(CallBoardTab::Shows::Loading);
        QTest::newRow("loading with orders") << true << QString() << true << int(CallBoardTab::Shows::Board);
        QTest::newRow("error, empty") << false << u"Panne"_s << false << int(CallBoardTab::Shows::Error);
        QTest::newRow("error with orders") << false << u"Panne"_s << true << int(CallBoardTab::Shows::Board);
        QTest::newRow("loading and error, empty") << true << u"Panne"_s << false << int(CallBoardTab::Shows::Loading);
        QTest::newRow("blank error, empty") << false << u"  "_s << false << int(CallBoardTab::Shows::Board);
    }

    void whatThePageShows()
    {
        QFETCH(bool, loading);
        QFETCH(QString, error);
        QFETCH(bool, holdsOrders);
        QFETCH(int, shows);
        // Counts calls of the retry callback; one tap on the error view's button must give exactly
        // one.
        int retries = 0;
        CallBoardTabInputs in;
        in.loading = loading;
        in.error = error;
        if (holdsOrders)
            in.board.ready.append(pageTestOrder(3, 2));
        in.retry = [&retries] { ++retries; };
        CallBoardTab tab(in);
        tab.resize(1200, 800);
        tab.show();
        QCOMPARE(int(tab.shows()), shows);
        if (tab.shows() == CallBoardTab::Shows::Error) {
            auto *retry = tab.findChild<TapWidget *>(u"callBoardRetryButton"_s);
            QVERIFY(retry);
            retry->tap();
            QCOMPARE(retries, 1);
        }
        if (tab.shows() == CallBoardTab::Shows::Board) {
            // The board holds two cards, preparation first and ready second, told apart by their
            // accessible names.
            const QList<CallBoardSectionCard *> cards = tab.cards();
            QCOMPARE(cards.size(), 2);
            QCOMPARE(cards.at(0)->accessibleName(), u"Commandes en préparation"_s);
            QCOMPARE(cards.at(1)->accessibleName(), u"Commandes prêtes"_s);
            const auto *empty = cards.at(0)->findChild<QWidget *>(u"callBoardEmptyText"_s);
            QVERIFY(empty);
        }
    }

    void fallbacks_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("asset");
        // Type is matched before mode, ignoring case and surrounding spaces: " Uber" with mode sp
        // still gives Uber Eats, and "web" beats mode del. An unknown type such as "caisse" falls
        // through to the mode. The delivery modes share del.png but keep distinct labels, and
        // anything unknown gives "Commande" with product.png.
        QTest::newRow("Uber") << u" Uber"_s << u"sp"_s << u"Livraison par Uber Eats"_s << u"assets/images/logo-uber.png"_s;
        QTest::newRow("deliveroo") << u"DELIVEROO"_s << QString() << u"Livraison par Deliveroo"_s
                                   << u"assets/images/logo-deliveroo.png"_s;
        QTest::newRow("web") << u"web"_s << u"del"_s << u"Commande web"_s << u"assets/images/logo-web.png"_s;
        QTest::newRow("sp") << u"caisse"_s << u"sp"_s << u"Sur place"_s << u"assets/images/sp.png"_s;
        QTest::newRow("ae") << QString() << u"ae"_s << u"A emporter"_s << u"assets/images/ae.png"_s;
        QTest::newRow("del") << QString() << u"del"_s << u"Livraison par le restaurant"_s << u"assets/images/del.png"_s;
        QTest::newRow("dbr") << QString() << u"dbr"_s << u"Livraison par le restaurant"_s << u"assets/images/del.png"_s;
        QTest::newRow("dbu") << QString() << u"dbu"_s << u"Livraison par Uber Eats"_s << u"assets/images/del.png"_s;
        QTest::newRow("dpd") << QString() << u"dpd"_s << u"Livraison par Deliveroo"_s << u"assets/images/del.png"_s;
        QTest::newRow("dbp") << QString() << u"dbp"_s << u"Livraison par la plateforme"_s << u"assets/images/del.png"_s;
        QTest::newRow("other") << u"x"_s << u"zz"_s << u"Commande"_s << u"assets/images/product.png"_s;
    }

    void fallbacks()
    {
        QFETCH(QString, type);
        QFETCH(QString, mode);
        QFETCH(QString, label);
        QFETCH(QString, asset);
        const QVTCallBoardOrder o = pageTestOrder(1, 2, type, mode);
        QCOMPARE(fallbackPlatformLabel(o), label);
        QCOMPARE(fallbackLogoAsset(o), asset);
        // With no platform label set, the row's label is the fallback label itself.
        QCOMPARE(callBoardRowLabel(o), label);
        QVERIFY2(!qvtAssetImage(asset).isNull(), qPrintable(asset)); // the picture is in the resources
    }

    void rowTextAndPlatformLabel()
    {
        // platform_label "dpd" wins over type uber and gives the Deliveroo label. The display
        // reference " # 42 " loses its spaces and hash to read "42".
        QVTCallBoardOrder o = pageTestOrder(17, 2, u"uber"_s);
        o.display_reference = u" # 42 "_s;
        o.platform_label = u"dpd"_s;
        CallBoardOrderRow row(o, false, false, {});
        QCOMPARE(row.number(), u"42"_s);
        QCOMPARE(row.label(), u"Livraison par Deliveroo"_s);
    }

    void logoServedOrFallingBack_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("shows");
        // A served PNG ends on the network picture. A 500 with a body that is not an image ends on
        // the on-site asset picked from mode sp.
        QTest::newRow("served picture") << u"/img/logo.png"_s << int(ArticleImage::Shows::Network);
        QTest::newRow("failing picture: on-site asset") << u"/img/broken.png"_s << int(ArticleImage::Shows::Asset);
    }

    void logoServedOrFallingBack()
    {
        QFETCH(QString, path);
        QFETCH(int, shows);
        FakeBackend backend;
        QVERIFY(backend.listen());
        backend.on("GET", u"/img/logo.png"_s, FakeReply::text(pageTestPng(), 200, "image/png"));
        backend.on("GET", u"/img/broken.png"_s, FakeReply::text("not a picture", 500));
        QVTCallBoardOrder o = pageTestOrder(4, 1, QString(), u"sp"_s);
        o.logo_url = backend.origin() + path;
        CallBoardOrderRow row(o, false, false, {});
        auto *logo = qobject_cast<ArticleImage *>(row.logo());
        QVERIFY(logo);
        // The download is asynchronous, so the state is polled until it settles.
        QTRY_COMPARE(int(logo->shows()), shows);
        // The fallback path is set whatever the download does; here it is sp.png, from the mode.
        QCOMPARE(logo->effectiveAssetPath(), u"assets/images/sp.png"_s);
        // The logo request goes out without an authorization header.
        QVERIFY(!backend.requestsTo(path).first().hasHeader("authorization"));
    }

    void busyRowIgnoresClicks_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("taps");
        QTest::newRow("busy: dimmed, inert") << true << 0;
        QTest::newRow("idle") << false << 1;
    }

    void busyRowIgnoresClicks()
    {
        QFETCH(bool, busy);
        QFETCH(int, taps);
        CallBoardTabInputs in;
        // One preparation order with id 5. Marking id 5 busy should dim its row with a graphics
        // effect and drop its taps.
        in.board.prepa = {pageTestOrder(5)};
        if (busy)
            in.busyIds = {5};
        QList<qint64> tapped;
        in.onOrderTap = [&tapped](const QVTCallBoardOrder &o) { tapped.append(o.id); };
        CallBoardTab tab(in);
        tab.resize(1200, 800);
        tab.show();
        // Waits for the window to be exposed so the synthesized click lands on a laid-out row.
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        auto *row = tab.findChild<CallBoardOrderRow *>();
        QVERIFY(row);
        QCOMPARE(row->busy(), busy);
        QCOMPARE(row->graphicsEffect() != nullptr, busy);
        // A click on the row's centre reaches onOrderTap once for the idle row and never for the
        // busy one.
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QCOMPARE(int(tapped.size()), taps);
    }

    void phoneListsEveryOrder()
    {
        CallBoardTabInputs in;
        for (int i = 1; i <= 8; ++i)
            in.board.prepa.append(pageTestOrder(i));
        CallBoardTab tab(in);
        // At 500 px wide the cards stack, the first above the second. The preparation card lists
        // all 8 orders instead of cutting them.
        tab.resize(500, 700);
        tab.show();
        QTRY_COMPARE(tab.cards().size(), 2);
        const QList<CallBoardSectionCard *> cards = tab.cards();
        QCOMPARE(cards.at(0)->shownRowCount(), 8); // one under the other, none cut
        QVERIFY(cards.at(0)->y() < cards.at(1)->y());
        QCOMPARE(cards.at(0)->rows().first()->logo()->width(), 57 - 4);
    }

    void flashDrawnOffscreen()
    {
        // The overlay is never shown on screen: render() draws it into images so single pixels can
        // be read.
        CallReadyFlashOverlay overlay;
        overlay.resize(400, 300);
        const QColor page = qvtTheme().background;
        // With 0.0 the corner pixel keeps the theme background, so nothing of the flash is painted
        // yet. With 1.0 below, it is the full green 0x58D141.
        overlay.setFlash(u"42"_s, u"Sur place"_s, 0.0, false);
        QImage still(overlay.size(), QImage::Format_ARGB32);
        overlay.render(&still);
        QCOMPARE(still.pixelColor(2, 2).rgb(), page.rgb());
        overlay.setFlash(u"42"_s, u"Sur place"_s, 1.0, false);
        QImage full(overlay.size(), QImage::Format_ARGB32);
        overlay.render(&full);
        QCOMPARE(full.pixelColor(2, 2).rgb(), QColor(0x58, 0xD1, 0x41).rgb());
        // The number is drawn in the middle.
        bool inked = false;
        // Scans the row at y 130, which is 20 px above the middle of the 300 px overlay, for any
        // pixel that is not the flash green. That ink comes from the drawn number.
        for (int x = 0; x < 400 && !inked; ++x)
            inked = full.pixelColor(x, 150 - 20).rgb() != QColor(0x58, 0xD1, 0x41).rgb();
        QVERIFY(inked);
        QVERIFY(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
        // Mixing the green with black at 0.5 halves each channel: 0x58 (88) gives 44 = 0x2C, 0xD1
        // (209) gives 104.5, expected as 105 = 0x69, and 0x41 (65) gives 32.5, expected as 33 =
        // 0x21.
        QCOMPARE(CallReadyFlashOverlay::flashBackground(Qt::black, 0.5), QColor(0x2C, 0x69, 0x21));
    }
};

QTEST_MAIN(TestCallBoardPage)
#include "tst_call_board_page.moc"
