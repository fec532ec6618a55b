// The table-plan editor's model: placement, numbering, zones, selection,
// moves between zones, the magnet and the canvas during a drag, and the exact
// form of a save sent to a loopback backend.

#include "callscreens/mobile_api_client_table_plan_editor.h"
#include "callscreens/table_plan_editor_model.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "test_support.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Checks QVTTablePlanConfigDialogState on its own, with no widgets. The tests cover its static
// placement and snapNearest, next numbers, how it opens from a table list and a zone list, and
// zone naming. They also cover table edits, moves between zones, the magnet and a drag that widens
// the canvas. The last test sends rowsForSave() and the zones through saveTablePlan to a
// FakeBackend and reads the posted form. editorModelTable sizes each table with
// qvtTablePlanSizeForCovers, and editorModelZones gives zones 1 and 3.
QVTTablePlanTable editorModelTable(qint64 id, qint64 zone, const QString &number, double x = 0, double y = 0,
                                   int covers = 2)
{
    QVTTablePlanTable t;
    t.id = id;
    t.zoneId = zone;
    t.tableNumber = number;
    t.posX = x;
    t.posY = y;
    t.covers = covers;
    const QSize size = qvtTablePlanSizeForCovers(covers);
    t.widthPx = size.width();
    t.heightPx = size.height();
    return t;
}

QList<QVTTablePlanZone> editorModelZones()
{
    return {{1, u"Salle"_s}, {3, u"Terrasse"_s}};
}

} // namespace

class TestTablePlanEditorModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placement_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QPointF>("at");
        // The second point is 32 right of and 26 below the first; the eleventh is back at y 28,
        // and the fifteenth is at (56, 132).
        QTest::newRow("first") << 0 << QPointF(28, 28);
        QTest::newRow("second") << 1 << QPointF(60, 54);
        QTest::newRow("eleventh") << 10 << QPointF(348, 28);
        QTest::newRow("fifteenth") << 14 << QPointF(56, 132);
    }

    void placement()
    {
        QFETCH(int, n);
        QFETCH(QPointF, at);
        QCOMPARE(QVTTablePlanConfigDialogState::placement(n), at);
    }

    void nextNumber_data()
    {
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QString>("next");
        // The digit run is what counts: T12 and 14 give 15, 2-10 gives 11, and a number with no
        // digit counts for nothing.
        QTest::newRow("T12 and 14") << QStringList{u"T12"_s, u"14"_s} << u"15"_s;
        QTest::newRow("2-10") << QStringList{u"2-10"_s} << u"11"_s;
        QTest::newRow("no digit") << QStringList{u"Bar"_s} << u"1"_s;
        // A run too long to use is skipped, so only 3 counts and the next number is 4.
        QTest::newRow("too long a run") << QStringList{u"99999999999999999999"_s, u"3"_s} << u"4"_s;
    }

    void nextNumber()
    {
        QFETCH(QStringList, numbers);
        QFETCH(QString, next);
        QList<QVTTablePlanTable> tables;
        for (int i = 0; i < numbers.size(); ++i)
            tables.append(editorModelTable(i + 1, 1, numbers[i]));
        // Built from tables, zones and the zone to show; each table gets id i + 1 in zone 1.
        QVTTablePlanConfigDialogState model(tables, editorModelZones(), 1);
        QCOMPARE(model.nextTableNumber(), next);
    }

    void openingAndRows()
    {
        // A stored table with no number, 6 covers, a 120x120 size, a status and an order; the
        // opened row drops all of them.
        QVTTablePlanTable stored = editorModelTable(9, 1, QString(), 10, 20, 6);
        stored.widthPx = 120;
        stored.heightPx = 120;
        stored.status = QVTTablePlanStatus{u"Servie"_s, u"success"_s};
        stored.order = QVTTablePlanOrder{};
        stored.order->id = 4;
        const QList<QVTTablePlanTable> tables{editorModelTable(1, 1, u"1"_s), editorModelTable(2, 1, u"2"_s),
                                              editorModelTable(3, 7, u"X"_s), editorModelTable(4, 1, u"4"_s),
                                              stored};
        QVTTablePlanConfigDialogState model(tables, editorModelZones(), 1);
        QCOMPARE(model.rows().size(), 4); // the table of zone 7 shows nowhere
        QCOMPARE(model.selectedIndex, 0);
        QCOMPARE(model.numberText, u"1"_s);
        const QVTTablePlanTable row = model.rows().last();
        // The size comes back to 80x130 for 6 covers, not the stored 120x120.
        QCOMPARE(QSize(row.widthPx, row.heightPx), QSize(80, 130));
        QCOMPARE(row.tableNumber, u"5"_s); // blank at position 4
        // The status is reset to disponible and the order is dropped.
        QCOMPARE(row.status.label, u"disponible"_s);
        QVERIFY(!row.order);
        // Zone 3 has no table, so nothing is selected and the number text is empty.
        model.selectZone(3);
        QCOMPARE(model.selectedIndex, -1);
        QCOMPARE(model.numberText, QString());
        // Saved: zone by zone, then the table of the unknown zone unchanged.
        const QList<QVTTablePlanTable> saved = model.rowsForSave();
        // Five rows: the four of zone 1, none of zone 3, then the zone 7 table.
        QCOMPARE(saved.size(), 5);
        QCOMPARE(saved.last().zoneId, qint64(7));
        QCOMPARE(saved.last().tableNumber, u"X"_s);
    }

    void zoneNames()
    {
        // Zone ids 0 and 3, with 0 selected: id 0 must work as an ordinary id.
        QVTTablePlanConfigDialogState model({}, {{0, u"Salle"_s}, {3, u"Terrasse"_s}}, 0);
        model.editZoneName(false);
        // Blank after trimming, so it is refused and the add row stays open.
        model.zoneName = u"   "_s;
        model.submitZone();
        QCOMPARE(model.error, u"Saisissez le nom de la zone."_s);
        QVERIFY(model.zoneEditMode == QVTTablePlanConfigDialogState::ZoneEditMode::Add);
        // The duplicate check ignores case.
        model.zoneName = u"terrasse"_s;
        model.submitZone();
        QCOMPARE(model.error, u"Ce nom de zone est déjà utilisé."_s);
        // Trimmed to Bar and given id 4, one above the highest id 3; the new zone is shown and the
        // row closes.
        model.zoneName = u" Bar "_s;
        model.submitZone();
        QCOMPARE(model.error, QString());
        QCOMPARE(model.zones.last(), (QVTTablePlanZone{4, u"Bar"_s}));
        QCOMPARE(model.zoneId, qint64(4));
        QVERIFY(model.zoneEditMode == QVTTablePlanConfigDialogState::ZoneEditMode::None);
        model.selectZone(0);
        model.editZoneName(true);
        QCOMPARE(model.zoneName, u"Salle"_s);
        // Renaming a zone to its own name in another case is allowed.
        model.zoneName = u"SALLE"_s;
        model.submitZone();
        QCOMPARE(model.error, QString());
        QCOMPARE(model.zones.first().name, u"SALLE"_s);
    }

    void tablesInAZone()
    {
        QVTTablePlanConfigDialogState model({}, editorModelZones(), 1);
        model.addTable(3); // covers outside the set: 2
        QCOMPARE(model.rows().size(), 1);
        QCOMPARE(model.rows()[0].covers, 2);
        // The first table is at placement(0) and numbered 1.
        QCOMPARE(QPointF(model.rows()[0].posX, model.rows()[0].posY), QPointF(28, 28));
        QCOMPARE(model.rows()[0].tableNumber, u"1"_s);
        model.addTable(4);
        model.addTable(6);
        // The second table is at placement(1); the last one added, index 2, is selected.
        QCOMPARE(QPointF(model.rows()[1].posX, model.rows()[1].posY), QPointF(60, 54));
        QCOMPARE(model.selectedIndex, 2);
        // -90 becomes 270, and the rendered size swaps to 130x80 while posX stays 92.
        model.rotateSelected(-90);
        QCOMPARE(model.rows()[2].rotationDeg, 270);
        QCOMPARE(model.rows()[2].renderedSize(), QSizeF(130, 80));
        QCOMPARE(model.rows()[2].posX, 92.0);
        // 10 covers set the height to 163.
        model.updateSelectedCovers(10);
        QCOMPARE(model.rows()[2].heightPx, 163);
        // Leading spaces are dropped and the trailing one is kept.
        model.setNumber(u"  A1 "_s);
        QCOMPARE(model.rows()[2].tableNumber, u"A1 "_s);
        model.deleteSelected(); // the last of three: the new last is selected
        QCOMPARE(model.selectedIndex, 1);
        QCOMPARE(model.numberText, u"2"_s);
        // Two more deletes empty the zone and leave nothing selected.
        model.deleteSelected();
        model.deleteSelected();
        QCOMPARE(model.selectedIndex, -1);
        model.deleteSelected(); // nothing selected: nothing happens
        QVERIFY(model.rows().isEmpty());
    }

    void moveIntoAnotherZone()
    {
        const QList<QVTTablePlanTable> tables{editorModelTable(1, 1, u"1"_s), editorModelTable(2, 3, u"2"_s),
                                              editorModelTable(3, 3, u"3"_s)};
        QVTTablePlanConfigDialogState model(tables, editorModelZones(), 1);
        // Table 1 is selected at opening; moving it to zone 3 switches to that zone and appends it
        // after tables 2 and 3.
        model.moveSelectedTable(3);
        QCOMPARE(model.zoneId, qint64(3));
        QCOMPARE(model.selectedIndex, 2);
        const QVTTablePlanTable moved = model.rows()[2];
        QCOMPARE(moved.id, qint64(1));
        QCOMPARE(moved.zoneId, qint64(3));
        // Placed anew at (92, 80) in zone 3 with its id kept; zone 1 is left empty.
        QCOMPARE(QPointF(moved.posX, moved.posY), QPointF(92, 80));
        QVERIFY(model.rowsByZone.value(1).isEmpty());
        // While saving, the move is ignored and zone 3 stays shown.
        model.saving = true;
        model.moveSelectedTable(1); // not while saving
        QCOMPARE(model.zoneId, qint64(3));
    }

    void magnet_data()
    {
        QTest::addColumn<double>("neighbour");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("snapped");
        // A 2-cover neighbour at 85 ends at 165; 163.4 is 1.6 from that edge and 3.4 from 160, so
        // it snaps to 165.
        QTest::newRow("just right of a table at 85") << 85.0 << 163.4 << 165.0;
        // The neighbour now ends at 166, 3 away, the same distance as 160: the tie goes to the
        // grid.
        QTest::newRow("equal distances: the grid first") << 86.0 << 163.0 << 160.0;
        // Near the left edge x snaps to 0, and a negative x is held at 0.
        QTest::newRow("the left edge") << 600.0 << 4.0 << 0.0;
        QTest::newRow("held at the left edge") << 600.0 << -30.0 << 0.0;
    }

    void magnet()
    {
        QFETCH(double, neighbour);
        QFETCH(double, x);
        QFETCH(double, snapped);
        const QList<QVTTablePlanTable> tables{editorModelTable(1, 1, u"1"_s, 300, 300),
                                              editorModelTable(2, 1, u"2"_s, neighbour, 700)};
        QVTTablePlanConfigDialogState model(tables, editorModelZones(), 1);
        // A 2000x2000 viewport, so the canvas limits none of the rows.
        model.viewportWidth = 2000;
        model.viewportHeight = 2000;
        model.recomputeCanvas();
        // Drags table 0, at (300, 300), to (x, 303); y comes back as 300 in every row.
        const QPointF p = model.applyMagnet(0, x, 303);
        QCOMPARE(p.x(), snapped);
        QCOMPARE(p.y(), 300.0);
        // A NaN candidate is skipped and 12 is taken for 7; a candidate 23 away is not taken, and
        // 7 comes back unchanged.
        QVERIFY(std::abs(QVTTablePlanConfigDialogState::snapNearest({std::nan(""), 12}, 7) - 12) < 1e-9);
        QCOMPARE(QVTTablePlanConfigDialogState::snapNearest({30}, 7), 7.0);
    }

    void dragPastTheEdge()
    {
        QVTTablePlanConfigDialogState model({editorModelTable(1, 1, u"1"_s, 40, 40)}, editorModelZones(), 1);
        // With one table at 40, the canvas is just the 600 px viewport.
        model.viewportWidth = 600;
        model.recomputeCanvas();
        QCOMPARE(model.canvasWidth, 600.0);
        // Table 0 is grabbed by pointer 7 at (10, 10) inside it.
        model.startDragAt(0, 7, QPointF(10, 10));
        QCOMPARE(model.dragIndex, 0);
        QCOMPARE(model.dragPointer, std::optional<int>(7));
        model.updateDragAt(1, QPointF(500, 500)); // not the dragged table
        QCOMPARE(model.rows()[0].posX, 40.0);
        // 910 - 10 = 900, so the press offset is kept, and the canvas grows at once to 900 + 80 +
        // 80 = 1060.
        model.updateDragAt(0, QPointF(910, 50));
        QCOMPARE(model.rows()[0].posX, 900.0);
        QCOMPARE(model.canvasWidth, 900.0 + 80 + 80);
        // Ending the drag clears the index and the pointer and keeps the grown canvas.
        model.endDrag();
        QCOMPARE(model.dragIndex, -1);
        QVERIFY(!model.dragPointer);
        QCOMPARE(model.canvasWidth, 1060.0);
    }

    void saveForm()
    {
        FakeBackend server;
        // The backend answers the print-view read with an empty object and the save with ok.
        QVERIFY(server.listen());
        server.on("GET", FakeBackend::api(u"/ticket_x_print_view.php"_s), FakeReply::json(QJsonObject{}));
        server.onAjax("POST", u"ajax_table_plan_save.php"_s, FakeReply::json(qvtQuotedJson("{'ok':true}")));
        QVTMobileApiClient client(server.baseUrl());
        client.restoreToken(u"tok"_s);
        client.setEntreprise(7);

        // Table 7 has no number and 4 covers. Adding Terrasse gives it id 2 and shows it, and the
        // table added there is numbered 2, after table 7 at position 1.
        QVTTablePlanConfigDialogState model({editorModelTable(7, 1, QString(), 10.5, 20, 4)}, {{1, u"Salle"_s}}, 1);
        model.editZoneName(false);
        model.zoneName = u"Terrasse"_s;
        model.submitZone();
        model.addTable(2);
        model.selectZone(1);
        model.setNumber(u"  "_s); // emptied: sent as its position
        // Sent with revision 5.
        QVERIFY(await(saveTablePlan(client, 5, model.rowsForSave(), model.zones)).ok());
        const FakeRequest sent = server.requestsTo(u"/admin/ajax.php"_s).first();
        QStringList keys;
        for (const auto &item : sent.form())
            keys << item.first;
        // The form holds tables, zones and revision, in that order.
        QCOMPARE(keys, (QStringList{u"tables"_s, u"zones"_s, u"revision"_s}));
        // pos_y 20 is written as 20.0, the new table has id 0, and the heights are 115 for 4
        // covers and 100 for 2.
        QCOMPARE(sent.formValue(u"tables"_s),
                 uR"([{"id":7,"zone_id":1,"table_number":"1","covers":4,"pos_x":10.5,"pos_y":20.0,"rotation_deg":0,)"
                 uR"("width_px":80,"height_px":115},{"id":0,"zone_id":2,"table_number":"2","covers":2,"pos_x":28.0,)"
                 uR"("pos_y":28.0,"rotation_deg":0,"width_px":80,"height_px":100}])"_s);
        QCOMPARE(sent.formValue(u"zones"_s), uR"([{"id":1,"name":"Salle"},{"id":2,"name":"Terrasse"}])"_s);
        QCOMPARE(sent.formValue(u"revision"_s), u"5"_s);
        // The endpoint name goes in the f query value.
        QCOMPARE(sent.queryValue(u"f"_s), u"ajax_table_plan_save.php"_s);
    }
};

QTEST_MAIN(TestTablePlanEditorModel)
#include "tst_table_plan_editor_model.moc"
