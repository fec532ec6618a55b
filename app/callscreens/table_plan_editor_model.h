#pragma once

// The table-plan editor's model, without widgets: zones (added and renamed,
// never removed) and, per zone, its tables, added by covers, placed by
// dragging with a magnet, turned a quarter turn at a time, numbered, moved to
// another zone and deleted; then the whole plan as it is saved. The editor
// works on copies: nothing reaches the backend before a save.

#include "callscreens/table_plan_records.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QString>

#include <optional>

class QVTTablePlanConfigDialogState : public QObject
{
    Q_OBJECT
public:
    enum class ZoneEditMode { None, Add, Rename };

    QVTTablePlanConfigDialogState(const QList<QVTTablePlanTable> &tables, const QList<QVTTablePlanZone> &zones,
                                  qint64 selectedZoneId, QObject *parent = nullptr);

    // ---- fields ---------------------------------------------------------------------
    QList<QVTTablePlanZone> zones;
    QList<qint64> zoneOrder;                      // the keys of rowsByZone, in insertion order
    QMap<qint64, QList<QVTTablePlanTable>> rowsByZone;
    // Loaded tables whose zone is none of the zones: kept as they came and
    // saved unchanged after the others, so that a save does not drop them.
    QList<QVTTablePlanTable> unplacedTables;
    qint64 zoneId = 0;
    QString zoneName;                             // the zone-name field
    ZoneEditMode zoneEditMode = ZoneEditMode::None;
    bool saving = false;
    QString error;
    int selectedIndex = -1;
    int dragIndex = -1;
    std::optional<QPointF> dragGrabOffset;
    std::optional<int> dragPointer;
    QString numberText;                           // the table-number field
    double viewportWidth = 320;
    double viewportHeight = 280;
    double canvasWidth = 320;
    double canvasHeight = 280;

    // The current zone's rows.
    QList<QVTTablePlanTable> &rows() { return rowsByZone[zoneId]; }
    const QList<QVTTablePlanTable> rows() const { return rowsByZone.value(zoneId); }
    bool validIndex(int index) const { return index >= 0 && index < rows().size(); }
    std::optional<QVTTablePlanTable> selectedTable() const;

    // ---- operations -----------------------------------------------------------------
    static QVTTablePlanTable normalizeRow(const QVTTablePlanTable &table, int position);
    // Where a table added to (or moved into) a zone holding n tables goes.
    static QPointF placement(int n);
    void syncNumberField();
    void selectZone(qint64 id, std::optional<int> tableIndex = std::nullopt);
    void editZoneName(bool rename);
    void closeZoneName();
    void submitZone();
    void addTable(int covers);
    QString nextTableNumber() const;
    void deleteSelected();
    void rotateSelected(int delta);
    void updateSelectedCovers(int covers);
    void setNumber(const QString &text);
    void moveSelectedTable(qint64 targetZoneId);
    void startDragAt(int index, int pointer, QPointF grabOffset);
    void updateDragAt(int index, QPointF boardPoint);
    void endDrag();
    void ensureCanvasForDrag(int index, double x, double y);
    QPointF applyMagnet(int index, double x, double y) const;
    static double snapNearest(const QList<double> &candidates, double value);
    void recomputeCanvas();
    // The plan to store: every zone's tables in zone then row order, numbers
    // trimmed (a blank one becomes its 1-based position), free and without
    // order; then the tables of unknown zones, unchanged.
    QList<QVTTablePlanTable> rowsForSave() const;

Q_SIGNALS:
    void changed();
};
