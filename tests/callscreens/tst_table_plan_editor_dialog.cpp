// The table-plan editor dialog: its box and its add-table chips flowing onto
// further lines in a narrow window, the save flow (the zone-name row open, a
// refusal keeping the edits, the zone shown as the result, "Annuler"), the
// board and panel inert while saving, real drags on the board inside its
// scroll area, and a second touch point taking the drag over.

#include "callscreens/table_plan_editor_dialog.h"
#include "callscreens/table_plan_drawing.h"
#include "client/api_exception.h"
#include "client/wait_latch.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "paint_checks.h"
#include "test_support.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drives the table-plan editor dialog over a shown 1280x800 window. Each test opens it with
// qvtOpenTablePlanConfigDialog and request(), waits until dialog() finds it, and works it through
// its model, its buttons or real mouse and touch events. It then ends the dialog by a save, the
// outline cancel button or qvtPopDialog, and reads the opening task's result. request() gives
// three tables over zones 1 and 3 and an onSave coroutine that records each call, may wait on
// m_hold and may throw m_refusal. init resets those fields and builds a fresh window, which
// cleanup deletes.
QVTTablePlanTable editorDialogTable(qint64 id, qint64 zone, const QString &number, double x, double y)
{
    QVTTablePlanTable t;
    t.id = id;
    t.zoneId = zone;
    t.tableNumber = number;
    t.posX = x;
    t.posY = y;
    return t;
}

} // namespace

class TestTablePlanEditorDialog : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init and deleted by cleanup; the dialog is looked up as its child, so each test
    // sees only the dialog it opened.
    QWidget *m_window = nullptr;
    int m_saves = 0;
    // The tables handed to the last onSave call, recorded before any hold or refusal.
    QList<QVTTablePlanTable> m_saved;
    // When set, onSave throws it after recording the call, so a refused save still counts in
    // m_saves.
    std::optional<QVTApiException> m_refusal;
    // Points at a latch on a test's stack; init sets it back to null so no later test waits on a
    // latch that is gone.
    QVTLatch *m_hold = nullptr; // when set, a save waits for it

    TablePlanEditorRequest request()
    {
        TablePlanEditorRequest r;
        // Tables 1 and 3 share the point (40, 40) but not the zone, so zone 1 opens with two rows
        // and zone 3 with one.
        r.tables = {editorDialogTable(1, 1, u"1"_s, 40, 40), editorDialogTable(2, 1, u"2"_s, 300, 40),
                    editorDialogTable(3, 3, u"3"_s, 40, 40)};
        r.zones = {{1, u"Salle"_s}, {3, u"Terrasse"_s}};
        r.selectedZoneId = 1;
        // The zone list is not looked at; the tests check only the tables and the call count.
        r.onSave = [this](QList<QVTTablePlanTable> tables, QList<QVTTablePlanZone>) -> QCoro::Task<> {
            ++m_saves;
            m_saved = tables;
            if (m_hold)
                co_await qvtWaitFor(*m_hold);
            if (m_refusal)
                throw *m_refusal;
        };
        return r;
    }

    // Null until the opening task has shown the dialog, hence the QTRY_VERIFY(dialog()) after each
    // open.
    QVTTablePlanConfigDialog *dialog() const { return m_window->findChild<QVTTablePlanConfigDialog *>(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Zero durations, set once for all tests, so nothing waits on transitions or fades.
        DialogRoute::transitionMs = 0;
        TablePlanDrawing::fadeMs = 0;
    }

    void init()
    {
        m_saves = 0;
        m_saved.clear();
        m_refusal.reset();
        m_hold = nullptr;
        m_window = new QWidget;
        m_window->resize(1280, 800);
        m_window->show();
    }

    void cleanup() { delete m_window; }

    void saveFlow()
    {
        // The opening task runs on while the test drives the dialog; its value, read once the
        // dialog has closed, holds the zone id after a save and nothing after a cancel.
        auto result = settle(qvtOpenTablePlanConfigDialog(m_window, request()));
        QTRY_VERIFY(dialog());
        QVTTablePlanConfigDialog *d = dialog();
        QVTTablePlanConfigDialogState *m = d->model();
        // The zone-name row open: nothing is sent.
        m->editZoneName(false);
        QVERIFY(d->zoneNameField()->isVisible());
        // save() itself finishes without error; the refusal shows only as the model's error and
        // its banner, and onSave is never reached.
        QVERIFY(await(d->save()).ok());
        QCOMPARE(m->error, u"Validez le nom de la zone avant d’enregistrer le plan."_s);
        QVERIFY(d->errorBanner()->isVisible());
        QCOMPARE(m_saves, 0);
        // Closing the row clears the error, which hides the banner.
        m->closeZoneName();
        QVERIFY(!d->errorBanner()->isVisible());

        // A refusal keeps the dialog and its edits.
        m_refusal = QVTApiException(u"Plan verrouillé."_s);
        // Adds a table in zone 1, so the shown rows go from two to three and must stay three after
        // the refusal.
        m->addTable(4);
        QVERIFY(await(d->save()).ok());
        QCOMPARE(m_saves, 1);
        QCOMPARE(m->error, u"Plan verrouillé."_s);
        QVERIFY(!m->saving);
        QCOMPARE(m->rows().size(), 3);
        QVERIFY(dialog());

        // Success on zone 3: the result is 3.
        m_refusal.reset();
        // The second zone button is zone 3, since the zones keep the order given in request().
        QTest::mouseClick(d->zoneButtons()->buttons()[1], Qt::LeftButton);
        QCOMPARE(m->zoneId, qint64(3));
        QVERIFY(await(d->save()).ok());
        QCOMPARE(m_saves, 2);
        // All four tables are sent, zone 1's included, though only zone 3 is on screen.
        QCOMPARE(m_saved.size(), 4);
        // A successful save closes the dialog, and the result is the zone shown at the save: 3,
        // not the opening zone 1.
        const auto closed = QCoro::waitFor(std::move(result));
        QCOMPARE(closed.value->value_or(-1), qint64(3));
    }

    // The add-table chips stay on one line while they fit and flow onto
    // further lines in a narrow window; a phone-sized window puts the dialog
    // on the bottom edge, its board above the side panel.
    void chipsWrapWhenNarrow()
    {
        auto result = settle(qvtOpenTablePlanConfigDialog(m_window, request()));
        QTRY_VERIFY(dialog());
        // Counts the distinct tops of the chips in dialog coordinates: one value means a single
        // line, two or more mean the chips wrapped.
        const auto lines = [this] {
            QSet<int> tops;
            for (QPushButton *chip : dialog()->chips())
                tops.insert(chip->mapTo(dialog(), QPoint(0, 0)).y());
            return tops.size();
        };
        QTRY_COMPARE(lines(), 1);
        QVERIFY(!dialog()->phoneLayout());
        // 420 by 800 is the phone row of dialogGeometry_data.
        m_window->resize(420, 800);
        QTRY_VERIFY(lines() >= 2);
        QVTTablePlanConfigDialog *d = dialog();
        // On a phone the board stands above the side panel, 280 high.
        QTRY_VERIFY(d->phoneLayout());
        // The widget two levels above the side panel is the box that must sit below the board and
        // match its width.
        QWidget *panel = d->sidePanel()->parentWidget()->parentWidget();
        QTRY_VERIFY(d->boardScroll()->geometry().bottom() < panel->mapTo(d, QPoint(0, 0)).y());
        QCOMPARE(panel->height(), 280);
        QCOMPARE(panel->width(), d->boardScroll()->width());
        // For 420x800 the expected box is (12, 48, 396, 752): 48 + 752 = 800, so its bottom row
        // 799 is the window's bottom row, and its top of 48 passes the check of at least 30.
        QTRY_COMPARE(d->geometry(), qvtTablePlanConfigDialogGeometry(m_window->size()));
        QCOMPARE(d->geometry().bottom(), m_window->rect().bottom());
        QVERIFY(d->geometry().top() >= 30);
        // Every chip lies inside the dialog and still adds its table.
        for (QPushButton *chip : d->chips())
            QVERIFY(d->rect().contains(QRect(chip->mapTo(d, QPoint(0, 0)), chip->size())));
        const int before = int(d->model()->rows().size());
        // The last chip still works after wrapping: one more row.
        QTest::mouseClick(d->chips().last(), Qt::LeftButton);
        QCOMPARE(int(d->model()->rows().size()), before + 1);
        // The first outline button is Annuler; tapping it closes the dialog with no zone.
        d->findChild<OutlineSiteBtn *>()->tap();
        QVERIFY(!*QCoro::waitFor(std::move(result)).value);
    }

    // The footer's "Annuler" and "Enregistrer" read as buttons on the
    // dialog in both themes; a picture of each for a reviewer (renders/).
    void footerShowsInBothThemes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ThemeMode::Light);
        QTest::newRow("dark") << int(ThemeMode::Dark);
    }
    void footerShowsInBothThemes()
    {
        QFETCH(int, mode);
        qvtApplyTheme(ThemeMode(mode));
        // Puts the dark theme back on every way out, a failed check included, so later tests run
        // in the dark theme.
        const auto restore = qScopeGuard([] { qvtApplyTheme(ThemeMode::Dark); });
        auto result = settle(qvtOpenTablePlanConfigDialog(m_window, request()));
        QTRY_VERIFY(dialog());
        auto *cancel = dialog()->findChild<OutlineSiteBtn *>();
        auto *save = dialog()->findChild<SolidSiteBtn *>(u"tablePlanEditorSave"_s);
        QVERIFY(cancel && save);
        QTRY_VERIFY(cancel->isVisible() && save->isVisible());
        QString why;
        // why receives the reason a check fails and goes into the failure message.
        QVERIFY2(qvtOutlinedButtonShows(cancel, &why), qPrintable(u"Annuler: "_s + why));
        QVERIFY2(qvtFilledButtonShows(save, &why), qPrintable(u"Enregistrer: "_s + why));
        // Pictures go in renders/ beside the test binary; mkpath(".") makes the folder when it is
        // missing and also succeeds when it exists.
        const QDir renders(QCoreApplication::applicationDirPath() + u"/renders"_s);
        QVERIFY(renders.mkpath(u"."_s));
        // The window grab takes in the dialog on top of it; the file name carries the theme row.
        QVERIFY(m_window->grab().save(
            renders.filePath(u"table-plan-editor-%1.png"_s.arg(mode == int(ThemeMode::Dark) ? u"dark"_s : u"light"_s))));
        cancel->tap();
        QVERIFY(!*QCoro::waitFor(std::move(result)).value);
    }

    void dialogGeometry_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("box");
        // 1440x900 gives a centred box: 150 + 1140 + 150 = 1440 and 45 + 810 + 45 = 900.
        QTest::newRow("wide window") << QSize(1440, 900) << QRect(150, 45, 1140, 810);
        // 12 px on each side (12 + 976 + 12 = 1000) and 31 above and below (31 + 558 + 31 = 620).
        QTest::newRow("wide, short window") << QSize(1000, 620) << QRect(12, 31, 976, 558);
        // Both phone rows reach the window's bottom edge, 48 + 752 = 800 and 30 + 370 = 400, with
        // 12 px at the sides.
        QTest::newRow("phone") << QSize(420, 800) << QRect(12, 48, 396, 752);
        QTest::newRow("phone, short") << QSize(900, 400) << QRect(12, 30, 876, 370);
    }

    void dialogGeometry()
    {
        QFETCH(QSize, window);
        QFETCH(QRect, box);
        QCOMPARE(qvtTablePlanConfigDialogGeometry(window), box);
    }

    void cancelGivesNothing()
    {
        auto result = settle(qvtOpenTablePlanConfigDialog(m_window, request()));
        QTRY_VERIFY(dialog());
        // Opening the add row, naming the zone and submitting changes the model only; cancelling
        // must still yield no zone and no onSave call.
        dialog()->model()->editZoneName(false);
        dialog()->model()->zoneName = u"Bar"_s;
        dialog()->model()->submitZone(); // a zone added, then cancelled
        // The hint label must be found inside the side panel once the zone is added.
        QVERIFY(dialog()->sidePanel()->findChild<QLabel *>(u"tablePlanEditorHint"_s));
        auto *cancel = dialog()->findChild<OutlineSiteBtn *>();
        QVERIFY(cancel);
        cancel->tap();
        QVERIFY(!*QCoro::waitFor(std::move(result)).value);
        QCOMPARE(m_saves, 0);
    }

    void inertWhileSaving()
    {
        // Lives on this test's stack; onSave waits on it, which keeps the save pending while the
        // dialog is checked.
        QVTLatch hold;
        m_hold = &hold;
        auto result = settle(qvtOpenTablePlanConfigDialog(m_window, request()));
        QTRY_VERIFY(dialog());
        QVTTablePlanConfigDialog *d = dialog();
        // Not awaited: the save stays held while the dialog's state is read.
        auto saving = settle(d->save());
        QVERIFY(d->model()->saving);
        // The save button's label reads Enregistrement… while the save runs.
        QCOMPARE(d->saveButton()->props().label, u"Enregistrement…"_s);
        QVERIFY(!d->sidePanel()->isEnabled());
        for (QPushButton *chip : d->chips())
            QVERIFY(!chip->isEnabled());
        const QPointF before(d->model()->rows()[0].posX, d->model()->rows()[0].posY);
        // A press, move and release over table 1 at (40, 40) must neither start a drag nor move
        // the table while saving.
        QTest::mousePress(d->board(), Qt::LeftButton, {}, QPoint(60, 60));
        QTest::mouseMove(d->board(), QPoint(200, 200));
        QTest::mouseRelease(d->board(), Qt::LeftButton, {}, QPoint(200, 200));
        QCOMPARE(d->model()->dragIndex, -1);
        QCOMPARE(QPointF(d->model()->rows()[0].posX, d->model()->rows()[0].posY), before);
        // Releasing the latch lets onSave return; the save succeeds and the dialog closes with
        // zone 1, the zone it opened on.
        hold.release();
        QVERIFY(QCoro::waitFor(std::move(saving)).ok());
        QCOMPARE(QCoro::waitFor(std::move(result)).value->value_or(-1), qint64(1));
    }

    void dragOnTheBoard()
    {
        auto result = settle(qvtOpenTablePlanConfigDialog(m_window, request()));
        QTRY_VERIFY(dialog());
        QVTTablePlanConfigDialog *d = dialog();
        QVTTablePlanConfigDialogState *m = d->model();
        QScrollArea *scroll = d->boardScroll();
        // Scroll positions before the drag; a drag past the viewport must not scroll the area.
        const int h = scroll->horizontalScrollBar()->value();
        const int v = scroll->verticalScrollBar()->value();
        // Press table 2 (at 300, 40) 10 px inside, drag far to the bottom-right.
        QTest::mousePress(d->board(), Qt::LeftButton, {}, QPoint(310, 50));
        // The press selects table 2 (index 1), starts its drag and puts its number in the field.
        QCOMPARE(m->selectedIndex, 1);
        QCOMPARE(m->dragIndex, 1);
        QCOMPARE(d->numberField()->text(), u"2"_s);
        QTest::mouseMove(d->board(), QPoint(1500, 900));
        // The 10 px offset of the press is kept: 1500 - 10 = 1490 and 900 - 10 = 890, with no
        // clamp at the right or bottom.
        QCOMPARE(m->rows()[1].posX, 1490.0);
        QCOMPARE(m->rows()[1].posY, 890.0);
        QCOMPARE(scroll->horizontalScrollBar()->value(), h);
        QCOMPARE(scroll->verticalScrollBar()->value(), v);
        QTest::mouseRelease(d->board(), Qt::LeftButton, {}, QPoint(1500, 900));
        QCOMPARE(m->dragIndex, -1);
        // On release the canvas grows to 1490 + 80 + 80 = 1650, and the board widget takes that
        // width.
        QCOMPARE(m->canvasWidth, 1490.0 + 80 + 80);
        QCOMPARE(d->board()->width(), int(m->canvasWidth));
        // Usable after: the board scrolls over the grown canvas.
        QVERIFY(scroll->horizontalScrollBar()->maximum() > 0);
        scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
        QVERIFY(scroll->horizontalScrollBar()->value() > 0);
        // Popping the dialog closes it without a save, so the result is empty.
        qvtPopDialog(d);
        QVERIFY(!*QCoro::waitFor(std::move(result)).value);
    }

    void livePageOpensTheEditor()
    {
        // Installs the editor opener the page uses; it is cleared again at the end of the test.
        qvtInstallTablePlanEditor();
        TablePlanTab::Config config;
        // No load is started; the state is filled by hand, and changed() is emitted so the tab
        // takes it up before the button is checked.
        config.autoStart = false;
        auto *tab = new TablePlanTab(config, m_window);
        tab->resize(m_window->size());
        tab->show();
        TablePlanTabState *state = tab->state();
        state->tables = {editorDialogTable(1, 1, u"1"_s, 40, 40)};
        state->zones = {{1, u"Salle"_s}};
        state->selectedZoneId = 1;
        state->firstLoad = false;
        state->loading = false;
        Q_EMIT state->changed();
        QVERIFY(tab->configureButton()->isVisible());
        auto opened = settle(state->openConfigModal());
        QTRY_VERIFY(dialog());
        // editorOpen is set while the dialog is up and cleared once it is popped and
        // openConfigModal has finished.
        QVERIFY(state->editorOpen);
        QCOMPARE(dialog()->model()->rows().size(), 1);
        qvtPopDialog(dialog());
        QVERIFY(QCoro::waitFor(std::move(opened)).ok());
        QVERIFY(!state->editorOpen);
        qvtSetTablePlanEditorOpener({});
    }

    void secondPointerTakesOver()
    {
        auto result = settle(qvtOpenTablePlanConfigDialog(m_window, request()));
        QTRY_VERIFY(dialog());
        QVTTablePlanConfigDialog *d = dialog();
        QVTTablePlanConfigDialogState *m = d->model();
        // A test touch device, deleted at the end of the test.
        const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
        QWidget *board = d->board();
        // Touch point 0 at (50, 50) lands on table 1 at (40, 40), row 0, and starts its drag.
        QTest::touchEvent(board, device.get()).press(0, QPoint(50, 50), board);
        QCOMPARE(m->dragIndex, 0);
        QCOMPARE(m->dragPointer, std::optional<int>(0));
        // Point 1 on table 2 takes the drag over while point 0 stays down: the drag, the selection
        // and the pointer all move to 1.
        QTest::touchEvent(board, device.get()).stationary(0).press(1, QPoint(310, 50), board);
        QCOMPARE(m->dragIndex, 1);
        QCOMPARE(m->selectedIndex, 1);
        QCOMPARE(m->dragPointer, std::optional<int>(1));
        // The first pointer's moves are ignored now; the second drags.
        QTest::touchEvent(board, device.get()).move(0, QPoint(600, 400), board).stationary(1);
        QCOMPARE(m->rows()[0].posX, 40.0);
        QCOMPARE(m->rows()[1].posX, 300.0);
        QTest::touchEvent(board, device.get()).stationary(0).move(1, QPoint(410, 150), board);
        // (410, 150) minus the press offset (10, 10) from table 2's (300, 40) gives (400, 140).
        QCOMPARE(m->rows()[1].posX, 400.0);
        QCOMPARE(m->rows()[1].posY, 140.0);
        QTest::touchEvent(board, device.get()).release(0, QPoint(600, 400), board).release(1, QPoint(410, 150), board);
        // Releasing both points ends the drag.
        QCOMPARE(m->dragIndex, -1);
        qvtPopDialog(d);
        QVERIFY(!*QCoro::waitFor(std::move(result)).value);
    }
};

QTEST_MAIN(TestTablePlanEditorDialog)
#include "tst_table_plan_editor_dialog.moc"
