// What the plan's screens share: the board layout (compact and wide), the accent
// colours, the zone row, the order badge, and tables painted offscreen in
// both themes and read back by pixel.

#include "callscreens/table_plan_controls.h"
#include "callscreens/table_plan_drawing.h"
#include "callscreens/table_plan_tab.h"
#include "test_support.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// The rows below are written with single quotes, and they pass through qvtQuotedJson before
// QVTTablePlanTable::fromApiJson reads them, so each test row takes the same parsing path as an
// API payload.
QVTTablePlanTable tablePlanDrawingTable(const char *json)
{
    return QVTTablePlanTable::fromApiJson(qvtQuotedJson(json));
}

// The table painted at (20, 20) in its drawn size on a plain image.
QImage tablePlanDrawingImage(const QVTTablePlanTable &table, const ThemePalette &palette, bool blinkOn,
                             bool selected = false)
{
    // The image is the drawn size plus 40 in each direction, which leaves a 20 px margin on every
    // side. Pixel probes are therefore written as 20 + offset from the table's corner.
    const QSizeF size = table.renderedSize();
    QImage image(int(size.width()) + 40, int(size.height()) + 40, QImage::Format_ARGB32_Premultiplied);
    // The black background makes any paint outside the table visible. framePixels relies on this:
    // a pixel 5 px above the table that is still black shows that no badge was drawn there.
    image.fill(Qt::black);
    QPainter painter(&image);
    TablePlanPaintOptions options;
    options.blinkOn = blinkOn;
    options.selected = selected;
    qvtPaintTablePlanTable(painter, QRectF(QPointF(20, 20), size), table, TablePlanColors::forPalette(palette), options);
    return image;
}

// Colour of a fill drawn over another (what a tint gives on the surface).
QColor tablePlanDrawingOver(const QColor &top, const QColor &under)
{
    // Standard alpha compositing of an opaque result: each channel is top * a + under * (1 - a).
    // For example, a tint with alpha 0.1 over the surface gives 10% of the tint and 90% of the
    // surface.
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a), top.greenF() * a + under.greenF() * (1 - a),
                            top.blueF() * a + under.blueF() * (1 - a));
}

bool tablePlanDrawingClose(const QColor &a, const QColor &b)
{
    // Allows up to 3 steps per channel, because an alpha-blended fill stored in the 8-bit
    // premultiplied image can round away from the exact computed colour. Alpha is not compared.
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
           && std::abs(a.blue() - b.blue()) <= 3;
}

// Some pixel of the row (y) between x0 and x1 has the colour.
bool tablePlanDrawingRowHas(const QImage &image, int y0, int y1, int x0, int x1, const QColor &color)
{
    // Both ranges are inclusive and the match is exact. The scan stops at the first pixel found.
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (QColor(image.pixel(x, y)) == color)
                return true;
        }
    }
    return false;
}

} // namespace

// A data-driven Qt Test: each *_data slot fills the rows that the slot of the same name fetches
// with QFETCH.
class TestTablePlanDrawing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once before every test. With no fade time, fills reach their target at once, which
        // is why previewBlinks can read red straight after setBlinkOn(true).
        TablePlanDrawing::fadeMs = 0;
    }

    void layout_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<double>("available");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QRectF>("tile");
        QTest::addColumn<QSizeF>("board");
        // Wide mode ignores pos_x and pos_y and places the tile at an 8 px margin. Its 80x100
        // default box is scaled by 2.2 to 176x220, and the 10 px badge band brings the tile to
        // 230.
        QTest::newRow("wide, one table") << u"{'zone_id':1,'pos_x':300,'pos_y':200}"_s << 816.0 << false
                                         << QRectF(8, 8, 176, 230) << QSizeF(816, 260);
        // Compact mode keeps the stored position and the unscaled 80x110 tile. Because that tile
        // ends at x 580, the board widens from the 390 available to 612.
        QTest::newRow("compact, wider than the screen") << u"{'zone_id':1,'pos_x':500,'pos_y':40}"_s << 390.0 << true
                                                        << QRectF(500, 40, 80, 110) << QSizeF(612, 260);
        // Six covers turned by 90 degrees give a 130x80 box plus the 10 px band, so the tile is
        // 130x90. Since it ends at y 390, the board grows to 432 in height while keeping the 390
        // width.
        QTest::newRow("compact, rotation 90, covers 6")
            << u"{'zone_id':1,'pos_x':10,'pos_y':300,'covers':6,'rotation_deg':90}"_s << 390.0 << true
            << QRectF(10, 300, 130, 90) << QSizeF(390, 432);
        // A 4000 px wide table would overflow the 400 available, but the scale stops at 0.35: the
        // box becomes 1400x35 and the tile 45 high, while the board stays at the available width.
        QTest::newRow("wide, scale clamped low") << u"{'zone_id':1,'covers':2,'width_px':4000}"_s << 400.0 << false
                                                 << QRectF(8, 8, 4000 * 0.35, 100 * 0.35 + 10) << QSizeF(400, 260);
    }

    void layout()
    {
        QFETCH(QString, table);
        QFETCH(double, available);
        QFETCH(bool, compact);
        QFETCH(QRectF, tile);
        QFETCH(QSizeF, board);
        QVTTablePlanTable t = tablePlanDrawingTable(table.toUtf8().constData());
        // A copy moved to zone 9 must be filtered out when zone 1 is laid out, so exactly one tile
        // is expected.
        const QList<QVTTablePlanTable> tables{t, t.copyWith({.zoneId = 9})};
        const TablePlanBoardLayout l = tablePlanBoardLayout(tables, 1, available, compact);
        // indexes maps each tile back to its position in the input list; only entry 0 belongs to
        // zone 1.
        QCOMPARE(l.indexes, QList<int>{0});
        QCOMPARE(l.tiles.size(), 1);
        QCOMPARE(l.tiles[0], tile);
        QCOMPARE(l.size, board);
        // The top 10 px of every tile are reserved for the order badge, so tableBox starts 10 px
        // lower than the tile.
        QCOMPARE(TablePlanBoardLayout::tableBox(l.tiles[0]).top(), l.tiles[0].top() + 10);
    }

    void normalizedRows()
    {
        // The stored 200x20 size is not kept: a four-cover row comes out as 80x115. A number made
        // only of spaces is replaced, and here the result is "4".
        const QVTTablePlanTable t = TablePlanTabState::normalizeRow(
            tablePlanDrawingTable("{'covers':4,'width_px':200,'height_px':20,'table_number':'  '}"), 3);
        QCOMPARE(QSize(t.widthPx, t.heightPx), QSize(80, 115));
        QCOMPARE(t.tableNumber, u"4"_s);
        // Surrounding spaces are trimmed from the number, and a turned six-cover table renders 130
        // wide by 80 high.
        const QVTTablePlanTable turned = TablePlanTabState::normalizeRow(
            tablePlanDrawingTable("{'covers':6,'rotation_deg':90,'table_number':' 7 '}"), 0);
        QCOMPARE(turned.renderedSize(), QSizeF(130, 80));
        QCOMPARE(turned.tableNumber, u"7"_s);
    }

    void statusViews_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("can"); // r: mark ready, s: mark served, a: make available
        QTest::addColumn<bool>("waiting");
        // Going through the rows: no order means no action and no waiting. An order with no status
        // counts as waiting. The in-preparation label is matched despite its case and underscore,
        // but only status_preparation 1 allows mark ready. An order status without a kitchen state
        // allows nothing. Ready allows mark served. Served allows make available only when an
        // order is present.
        QTest::newRow("free") << u"{}"_s << QString() << false;
        QTest::newRow("waiting") << u"{'order':{'id':3}}"_s << QString() << true;
        QTest::newRow("in preparation")
            << u"{'status':{'label':'En_Préparation'},'order':{'id':3,'status_preparation':1}}"_s << u"r"_s << false;
        QTest::newRow("label without kitchen state")
            << u"{'status':{'label':'en preparation'},'order':{'id':3,'status':4}}"_s << QString() << false;
        QTest::newRow("ready") << u"{'status':{'label':'PRÊTE'},'order':{'id':3,'status_preparation':2}}"_s << u"s"_s
                               << false;
        QTest::newRow("served") << u"{'status':{'label':'servie'},'order':{'id':3,'status':10}}"_s << u"a"_s << false;
        QTest::newRow("served without order") << u"{'status':{'label':'servie'}}"_s << QString() << false;
    }

    void statusViews()
    {
        QFETCH(QString, table);
        QFETCH(QString, can);
        QFETCH(bool, waiting);
        const TablePlanStatusView v = TablePlanTabState::statusView(tablePlanDrawingTable(table.toUtf8().constData()));
        QString got;
        // The flags are collected in the fixed order r, s, a, so that one string comparison checks
        // all three flags against the row.
        if (v.canMarkReady)
            got += u'r';
        if (v.canMarkServed)
            got += u's';
        if (v.canMakeAvailable)
            got += u'a';
        QCOMPARE(got, can);
        QCOMPARE(v.isWaiting, waiting);
    }

    void reloadingEvents_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("reloads");
        // The type is trimmed and case-folded. A message reloads only when its reason, also
        // trimmed and case-folded, is order_payment. orders_changed, hello and snapshot reload,
        // while ping does not.
        QTest::newRow("ping") << u"ping"_s << QString() << false;
        QTest::newRow("message with order_payment") << u"message"_s << u" Order_Payment "_s << true;
        QTest::newRow("message with another reason") << u"message"_s << u"order_new"_s << false;
        QTest::newRow("orders_changed") << u" ORDERS_CHANGED"_s << QString() << true;
        QTest::newRow("hello") << u"hello"_s << QString() << true;
        QTest::newRow("snapshot") << u"snapshot"_s << QString() << true;
    }

    void reloadingEvents()
    {
        QFETCH(QString, type);
        QFETCH(QString, reason);
        QFETCH(bool, reloads);
        // The reason travels inside a JSON object under the key "reason". For types other than
        // message it is an empty string.
        QCOMPARE(TablePlanTabState::eventReloadsPlan(type, QJsonObject{{u"reason"_s, reason}}), reloads);
    }

    void accentColours_data()
    {
        QTest::addColumn<QString>("tone");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<QColor>("colour");
        // The expected colours come from a default-constructed TablePlanColors, which is also the
        // set that assignedTablePlanColor is compared with.
        const TablePlanColors c;
        // Kitchen state wins over tone: ready and waiting give red, and ready alone gives orange
        // even with a success tone. Otherwise the tone decides, and it is trimmed and
        // case-insensitive: success gives green, warning and defaut give orange, second gives red.
        QTest::newRow("waiting and ready") << u"success"_s << true << true << c.red;
        QTest::newRow("ready") << u"success"_s << true << false << c.orange;
        QTest::newRow("Success with a space") << u"Success "_s << false << false << c.green;
        QTest::newRow("warning") << u"warning"_s << false << false << c.orange;
        QTest::newRow("defaut") << u"defaut"_s << false << false << c.orange;
        QTest::newRow("second") << u"second"_s << false << false << c.red;
    }

    void accentColours()
    {
        QFETCH(QString, tone);
        QFETCH(bool, ready);
        QFETCH(bool, waiting);
        QFETCH(QColor, colour);
        QCOMPARE(assignedTablePlanColor(QVTTablePlanStatus{u"x"_s, tone}, ready, waiting), colour);
    }

    void themeColours()
    {
        const TablePlanColors dark = TablePlanColors::forPalette(ThemePalette::dark());
        const TablePlanColors light = TablePlanColors::forPalette(ThemePalette::light());
        // The surfaces are fixed per theme. The outline is compared through rgb() so that alpha is
        // ignored, and its alpha is then checked on its own: 8% for the dark outline and about 0.1
        // for the dark red tint.
        QCOMPARE(dark.surface, QColor(0x0A, 0x11, 0x1E));
        QCOMPARE(light.surface, QColor(0xF2, 0xF9, 0xFF));
        QCOMPARE(dark.outline.rgb(), QColor(Qt::white).rgb());
        QCOMPARE(light.outline.rgb(), QColor(0x1F, 0x30, 0x4F).rgb());
        QCOMPARE(qRound(dark.outline.alphaF() * 100), 8);
        QCOMPARE(qRound(dark.redTint.alphaF() * 10), 1);
        QCOMPARE(dark.badgeText, QColor(0x11, 0x19, 0x29));
    }

    void zoneRow()
    {
        // The second name is 60 characters long, which forces it to be elided.
        const QList<QVTTablePlanZone> zones{{1, u"Salle"_s}, {2, QString(60, u'T')}};
        QList<qint64> chosen;
        // Zone 7 matches no button, so none of the buttons may start checked.
        TablePlanZoneButtons row(zones, 7, [&chosen](qint64 id) { chosen.append(id); });
        row.resize(300, 60);
        row.show();
        QCOMPARE(row.buttons().size(), 2);
        for (QPushButton *b : row.buttons())
            QVERIFY(!b->isChecked()); // zone 7 is none of them
        // Elision ends the text with an ellipsis, and the shown text fits within maxNameWidth at
        // the button's own font.
        QVERIFY(row.buttons()[1]->text().endsWith(u"…"_s));
        QVERIFY(row.buttons()[1]->fontMetrics().horizontalAdvance(row.buttons()[1]->text())
                <= TablePlanZoneButtons::maxNameWidth);
        // A click reports zone 2 through the callback but leaves the button unchecked. The checked
        // state is set only from the zone passed in.
        QTest::mouseClick(row.buttons()[1], Qt::LeftButton);
        QCOMPARE(chosen, QList<qint64>{2});
        QVERIFY(!row.buttons()[1]->isChecked()); // the caller selects

        // With an empty callback, every button is disabled and clicks change nothing. The button
        // for the given zone 1 is still shown checked.
        TablePlanZoneButtons inert(zones, 1, {});
        inert.show();
        QVERIFY(inert.buttons()[0]->isChecked());
        for (QPushButton *b : inert.buttons()) {
            QVERIFY(!b->isEnabled());
            QTest::mouseClick(b, Qt::LeftButton);
        }
        QVERIFY(!inert.buttons()[1]->isChecked());

        // With both flags set, the style uses the theme text colour as background and a 32 px
        // minimum height. The default style is 36 px high with a fully transparent background.
        const TablePlanZoneButtonStyle selected = tablePlanZoneButtonStyle(ThemePalette::dark(), true, true);
        QCOMPARE(selected.background, ThemePalette::dark().text);
        QCOMPARE(selected.minHeight, 32);
        QCOMPARE(tablePlanZoneButtonStyle(ThemePalette::dark()).minHeight, 36);
        QCOMPARE(tablePlanZoneButtonStyle(ThemePalette::dark()).background.alpha(), 0);
    }

    void badge()
    {
        // With covers, the badge shows the label and the covers icon, its accessible name appends
        // "couverts", and it is 18 px high.
        QVTTablePlanOrder order;
        order.id = 4;
        order.badge_label = u"4"_s;
        order.badge_has_covers = true;
        TablePlanOrderBadge badge(order, TablePlanColors().orange);
        QCOMPARE(badge.text(), u"4"_s);
        QVERIFY(badge.showsCoversIcon());
        QCOMPARE(badge.accessibleName(), u"4 couverts"_s);
        QCOMPARE(badge.sizeHint().height(), 18);
        // A 40-character label without covers yields a width of 112, and the accessible name is
        // then the bare label.
        order.badge_label = QString(40, u'W');
        order.badge_has_covers = false;
        QCOMPARE(tablePlanBadgeSize(order).width(), 112.0);
        QCOMPARE(tablePlanBadgeAccessibleName(order), order.badge_label);

        // A table gets a badge only for a seated order with a label.
        QVTTablePlanTable table = tablePlanDrawingTable("{'order':{'id':4,'badge_label':'4'}}");
        // The badge sits 9 px above the table box (top 30 gives 21) and is centred horizontally on
        // the box.
        const QRectF box(10, 30, 80, 100);
        const QRectF rect = tablePlanBadgeRect(box, table);
        QCOMPARE(rect.top(), 21.0);
        QCOMPARE(rect.center().x(), box.center().x());
        // Both an order id of 0 and a missing badge label give an empty rectangle, so no badge is
        // placed.
        QVERIFY(tablePlanBadgeRect(box, tablePlanDrawingTable("{'order':{'id':0,'badge_label':'4'}}")).isEmpty());
        QVERIFY(tablePlanBadgeRect(box, tablePlanDrawingTable("{'order':{'id':3}}")).isEmpty());
    }

    void stripPixels_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void stripPixels()
    {
        QFETCH(bool, dark);
        const ThemePalette palette = dark ? ThemePalette::dark() : ThemePalette::light();
        const TablePlanColors c = TablePlanColors::forPalette(palette);
        // The strip is probed 5 px in from the left edge and 17 px up from the table's bottom
        // edge.
        const auto stripAt = [](const QImage &image, const QVTTablePlanTable &t) {
            const QSizeF s = t.renderedSize();
            return QColor(image.pixel(20 + 5, 20 + int(s.height()) - 17));
        };
        const QVTTablePlanTable waiting = tablePlanDrawingTable("{'status':{'label':'en attente'},'order':{'id':2}}");
        // A waiting table's strip blinks between red and the surface, and a ready one's between
        // orange and the surface, following blinkOn.
        QCOMPARE(stripAt(tablePlanDrawingImage(waiting, palette, true), waiting), c.red);
        QCOMPARE(stripAt(tablePlanDrawingImage(waiting, palette, false), waiting), c.surface);
        const QVTTablePlanTable ready =
            tablePlanDrawingTable("{'status':{'label':'Prête'},'order':{'id':2,'status_preparation':2}}");
        QCOMPARE(stripAt(tablePlanDrawingImage(ready, palette, true), ready), c.orange);
        QCOMPARE(stripAt(tablePlanDrawingImage(ready, palette, false), ready), c.surface);
        // An occupied table with the danger tone and no order shows the red tint blended over the
        // surface. The near comparison absorbs rounding in that blend.
        const QVTTablePlanTable occupied = tablePlanDrawingTable("{'status':{'label':'Occupée','tone':'danger'}}");
        QVERIFY(tablePlanDrawingClose(stripAt(tablePlanDrawingImage(occupied, palette, true), occupied),
                                      tablePlanDrawingOver(c.redTint, c.surface)));
        // An empty label leaves the strip as the plain surface.
        const QVTTablePlanTable free = tablePlanDrawingTable("{'status':{'label':''}}");
        QCOMPARE(stripAt(tablePlanDrawingImage(free, palette, true), free), c.surface);
    }

    void framePixels()
    {
        const ThemePalette palette = ThemePalette::dark();
        const TablePlanColors c = TablePlanColors::forPalette(palette);
        // 3 px in the accent with an order; the thin outline without one (id 0 counts as none).
        const QVTTablePlanTable seated =
            tablePlanDrawingTable("{'status':{'label':'x','tone':'success'},'order':{'id':2,'status_preparation':1}}");
        // x + 2 lies inside the 3 px accent frame that is drawn when the order has a non-zero id.
        QCOMPARE(QColor(tablePlanDrawingImage(seated, palette, false).pixel(20 + 2, 20 + 50)), c.green);
        const QVTTablePlanTable none =
            tablePlanDrawingTable("{'status':{'label':'x','tone':'success'},'order':{'id':0,'badge_label':'B'}}");
        const QImage image = tablePlanDrawingImage(none, palette, false);
        QVERIFY(QColor(image.pixel(20 + 2, 20 + 50)) != c.green);
        // With no order, the pixel shows the surface exactly, so the thin outline does not reach 2
        // px in.
        QCOMPARE(QColor(image.pixel(20 + 2, 20 + 50)), c.surface);
        // No badge above it either: the band above the table stays as it was.
        QCOMPARE(QColor(image.pixel(20 + 40, 20 - 5)), QColor(Qt::black));
        // A selected table gets a second outline in the main text colour.
        const QImage selected = tablePlanDrawingImage(none, palette, false, true);
        // Either of the two inner columns is accepted, since the selection outline may land on x +
        // 1 or x + 2.
        QVERIFY(tablePlanDrawingClose(QColor(selected.pixel(20 + 1, 20 + 50)), palette.text)
                || tablePlanDrawingClose(QColor(selected.pixel(20 + 2, 20 + 50)), palette.text));
    }

    void paymentDots_data()
    {
        QTest::addColumn<int>("paid");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QColor>("dot");
        const TablePlanColors c;
        QTest::newRow("paid") << 1 << 0 << c.green;
        QTest::newRow("partly paid") << 2 << 0 << c.orange;
        QTest::newRow("unpaid") << 0 << 0 << c.red;
        QTest::newRow("paid, side by side") << 1 << 270 << c.green;
    }

    void paymentDots()
    {
        QFETCH(int, paid);
        QFETCH(int, rotation);
        QFETCH(QColor, dot);
        // Tone "defaut" and in preparation: a frame in orange, so that the dot's colour is its own.
        QVTTablePlanTable t = tablePlanDrawingTable("{'status':{'label':'x','tone':'warning'},"
                                                    "'order':{'id':2,'status_preparation':1}}");
        // The data rows map status_paiement 1 to a green dot, 2 to orange and 0 to red.
        t.order->status_paiement = paid;
        t.rotationDeg = rotation;
        const QImage image = tablePlanDrawingImage(t, ThemePalette::light(), false);
        const QSizeF s = t.renderedSize();
        // The dot is searched between 34 and 62 px above the table bottom. When the table is
        // rotated, the search starts just below the top instead. The x range stays 4 px clear of
        // the left edge and 5 px clear of the right edge, which keeps the orange frame out of the
        // window.
        const int bottom = 20 + int(s.height()) - 34;
        const int top = rotation ? 20 + 4 : bottom - 28;
        // The colour that must be absent is orange for green and red dots. It is green only for an
        // orange dot, and in that case the check is skipped.
        const QColor probe = dot == TablePlanColors().orange ? TablePlanColors().green : TablePlanColors().orange;
        QVERIFY(tablePlanDrawingRowHas(image, top, bottom - 2, 20 + 4, 20 + int(s.width()) - 5, dot));
        if (dot != TablePlanColors().orange)
            QVERIFY(!tablePlanDrawingRowHas(image, top, bottom - 2, 20 + 4, 20 + int(s.width()) - 5, probe));
        // Without an order: no dot at all.
        const QVTTablePlanTable free = tablePlanDrawingTable("{'status':{'tone':'warning'}}");
        const QImage plain = tablePlanDrawingImage(free, ThemePalette::light(), false);
        // For the default 80x100 box, the numbers work out to rows 58 to 84 and columns 24 to 95,
        // which is the same window used for the unrotated dots above.
        QVERIFY(!tablePlanDrawingRowHas(plain, 20 + 100 - 34 - 28, 20 + 100 - 36, 24, 95, dot));
    }

    void previewBlinks()
    {
        const QVTTablePlanTable waiting = tablePlanDrawingTable("{'status':{'label':'En attente'},'order':{'id':2}}");
        // The preview starts with blink off. Its height adds the badge band above the 100 px box.
        QVTTablePlanPreviewTable preview(waiting, false, false);
        preview.resize(80, 100 + QVTTablePlanPreviewTable::badgeBand);
        const TablePlanColors c = TablePlanColors::forPalette(qvtThemeAt(&preview));
        // With blink off the strip is the surface; once blink is on it turns red at once, because
        // the fade time is zero.
        QCOMPARE(preview.stripFillNow(), c.surface);
        preview.setBlinkOn(true);
        QCOMPARE(preview.stripFillNow(), c.red);
        // The box starting at y 10 shows that badgeBand is 10 px high.
        QCOMPARE(preview.tableBox(), QRectF(0, 10, 80, 100));
        const QImage grab = preview.grab().toImage();
        // The grabbed widget carries the same strip probe as stripPixels, shifted down by the
        // badge band.
        QCOMPARE(QColor(grab.pixel(5, 10 + 100 - 17)), c.red);
        // A fade passes between the two fills.
        QCOMPARE(tablePlanFadeColor(c.red, c.surface, 0), c.red);
        QCOMPARE(tablePlanFadeColor(c.red, c.surface, 1), c.surface);
        const QColor half = tablePlanFadeColor(c.red, c.surface, 0.5);
        QVERIFY(half != c.red && half != c.surface);
    }
};

// Creates the application object and runs every private slot in order. The moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestTablePlanDrawing)
#include "tst_table_plan_drawing.moc"
