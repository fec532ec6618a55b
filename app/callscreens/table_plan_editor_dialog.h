#pragma once

// The table-plan editor: a large dialog with the zone bar, the add-table
// chips, the board on which the tables of one zone are dragged, the side
// panel of the selected table, and "Annuler"/"Enregistrer". It shows the
// editor's model and turns every press, pointer move and field change into
// one of its operations. It closes with the zone shown after a save, or with
// nothing.

#include "callscreens/table_plan_editor_model.h"
#include "callscreens/table_plan_tab.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SolidSiteBtn;
class OutlineSiteBtn;
class TablePlanIconButton;
class TablePlanZoneButtons;

// The board surface: the tables of the current zone, dragged by the mouse or
// by touch points (each pointer by its identifier; the last press wins).
class TablePlanEditorBoard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int mousePointer = -1;

    TablePlanEditorBoard(QVTTablePlanConfigDialogState *model, QWidget *parent = nullptr);
    void setActive(bool active) { m_active = active; }
    // A position on screen as a position on the board.
    QPointF boardLocalFromGlobal(const QPointF &global) const;
    // The index of the table under a board position (the topmost), or -1.
    int tableAt(const QPointF &pos) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void press(int pointer, const QPointF &pos);
    void move(int pointer, const QPointF &local);
    void release(int pointer);
    // A table's drawing by its look: every table is free in the editor, so
    // a drag step only copies pictures.
    const QImage &pictureFor(const QVTTablePlanTable &table, bool selected, qreal dpr) const;
    QPointer<QVTTablePlanConfigDialogState> m_model;
    bool m_active = true;
    mutable QHash<QString, QImage> m_pictures;
};

// The dialog's box in a window: centred, at most 1140 wide and 90 % of the
// height, 12 from the sides and 18 from the top and bottom; on a phone on
// the bottom edge, at most 900 wide and 94 % of the height, 12 from the sides
// and 30 from the top.
QRect qvtTablePlanConfigDialogGeometry(const QSize &window);

class QVTTablePlanConfigDialog : public QWidget
{
    Q_OBJECT
public:
    using SaveAction = std::function<QCoro::Task<>(QList<QVTTablePlanTable>, QList<QVTTablePlanZone>)>;

    QVTTablePlanConfigDialog(const QList<QVTTablePlanTable> &tables, const QList<QVTTablePlanZone> &zones,
                             qint64 selectedZoneId, SaveAction onSave, QWidget *parent = nullptr);

    QVTTablePlanConfigDialogState *model() const { return m_model; }
    TablePlanEditorBoard *board() const { return m_board; }
    QScrollArea *boardScroll() const { return m_scroll; }
    TablePlanZoneButtons *zoneButtons() const { return m_zoneButtons; }
    QLabel *errorBanner() const { return m_error; }
    QLineEdit *zoneNameField() const { return m_zoneName; }
    QLineEdit *numberField() const { return m_number; }
    QList<QPushButton *> chips() const { return m_chips; }
    QWidget *sidePanel() const { return m_panel; }
    SolidSiteBtn *saveButton() const { return m_save; }

    // The save flow; the dialog closes with the zone shown once stored.
    QCoro::Task<> save();

    QSize sizeHint() const override;
    // Whether the board stands above the side panel (a phone window).
    bool phoneLayout() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void placeMainArea();
    void buildSidePanel();
    QCoro::Task<> pickCovers();
    QCoro::Task<> pickZone();
    QVTTablePlanConfigDialogState *m_model = nullptr;
    SaveAction m_onSave;
    TablePlanIconButton *m_close = nullptr;
    TablePlanZoneButtons *m_zoneButtons = nullptr;
    QPushButton *m_addZone = nullptr;
    TablePlanIconButton *m_renameZone = nullptr;
    QWidget *m_zoneRow = nullptr;
    QLineEdit *m_zoneName = nullptr;
    QPushButton *m_zoneSubmit = nullptr;
    QLabel *m_error = nullptr;
    QList<QPushButton *> m_chips;
    QBoxLayout *m_main = nullptr;
    QWidget *m_mainLine = nullptr;
    QScrollArea *m_panelScroll = nullptr;
    bool m_mainPlaced = false;
    QScrollArea *m_scroll = nullptr;
    TablePlanEditorBoard *m_board = nullptr;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    QLineEdit *m_number = nullptr;
    OutlineSiteBtn *m_cancel = nullptr;
    SolidSiteBtn *m_save = nullptr;
    int m_panelFor = -2; // the selection the panel was built for
    qint64 m_panelZone = -1;
    int m_panelZones = -1;
};

// Opens the editor over context; the zone shown after a save, or none.
QCoro::Task<std::optional<qint64>> qvtOpenTablePlanConfigDialog(QWidget *context, TablePlanEditorRequest request);
// Makes the live plan offer "Configurer" with this editor.
void qvtInstallTablePlanEditor();
