/*
 * Keeps the editor's whole plan in memory and changes it one operation at a time. The constructor
 * sorts the loaded tables into rowsByZone, setting aside those of unknown zones. Most operations
 * act on rows(), the list of the current zoneId, and end by emitting changed(), usually after
 * refreshing numberText and the canvas size. A drag is a sequence: startDragAt records the table,
 * pointer and grab offset, updateDragAt moves and snaps only that table, and endDrag clears them.
 * rowsForSave flattens the zones back into one list.
 */
#include "table_plan_editor_model.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

QVTTablePlanStatus tablePlanEditorFree()
{
    return QVTTablePlanStatus{u"disponible"_s, u"second"_s};
}

} // namespace

// With no zones given, the default single zone is used, so zones is never empty and zones.first()
// below is valid. A zone id seen twice gets one entry, at its first place in zoneOrder.
QVTTablePlanConfigDialogState::QVTTablePlanConfigDialogState(const QList<QVTTablePlanTable> &tables,
                                                             const QList<QVTTablePlanZone> &givenZones,
                                                             qint64 selectedZoneId, QObject *parent)
    : QObject(parent)
    , zones(givenZones.isEmpty() ? qvtTablePlanDefaultZones() : givenZones)
    , zoneId(selectedZoneId)
{
    for (const QVTTablePlanZone &zone : std::as_const(zones)) {
        if (!rowsByZone.contains(zone.id)) {
            rowsByZone.insert(zone.id, {});
            zoneOrder.append(zone.id);
        }
    }
    // An unknown starting zone falls back to the first zone. zoneId must name a key of rowsByZone,
    // or the non-const rows() would insert one.
    if (!rowsByZone.contains(zoneId))
        zoneId = zones.first().id;
    // j counts over all given tables, so a blank number becomes the table's place in the whole
    // list: the third table loaded, if blank, becomes "3" whatever its zone.
    for (int j = 0; j < tables.size(); ++j) {
        if (rowsByZone.contains(tables[j].zoneId))
            rowsByZone[tables[j].zoneId].append(normalizeRow(tables[j], j));
        else
            unplacedTables.append(tables[j]);
    }
    selectedIndex = rows().isEmpty() ? -1 : 0;
    syncNumberField();
    recomputeCanvas();
}

std::optional<QVTTablePlanTable> QVTTablePlanConfigDialogState::selectedTable() const
{
    if (!validIndex(selectedIndex))
        return std::nullopt;
    return rows().at(selectedIndex);
}

// Covers outside 2, 4, 6, 8 and 10 become 2, and the stored size is replaced by the one the covers
// give (covers 5 gives 2 and 80 × 100). The rotation is wrapped, the status is made free and the
// seated order is dropped.
QVTTablePlanTable QVTTablePlanConfigDialogState::normalizeRow(const QVTTablePlanTable &table, int position)
{
    const int covers = qvtTablePlanCovers(table.covers);
    const QSize size = qvtTablePlanSizeForCovers(covers);
    QString number = table.tableNumber.trimmed();
    if (number.isEmpty())
        number = QString::number(position + 1);
    return table.copyWith({.tableNumber = number,
                           .covers = covers,
                           .rotationDeg = qvtTablePlanRotation(table.rotationDeg),
                           .widthPx = size.width(),
                           .heightPx = size.height(),
                           .status = tablePlanEditorFree(),
                           .clearOrder = true});
}

// New tables cascade down and to the right, wrapping: n = 0 gives (28, 28), n = 1 gives (60, 54),
// and n = 14 gives (56, 132), since 448 % 420 = 28 and 364 % 260 = 104.
QPointF QVTTablePlanConfigDialogState::placement(int n)
{
    return QPointF(28 + ((32 * n) % 420), 28 + ((26 * n) % 260));
}

void QVTTablePlanConfigDialogState::syncNumberField()
{
    const std::optional<QVTTablePlanTable> table = selectedTable();
    numberText = table ? table->tableNumber : QString();
}

// An unknown id changes nothing. A zone change also drops any drag and closes the zone-name field.
// The tableIndex is not checked here; moveSelectedTable passes the index of the row it just
// appended.
void QVTTablePlanConfigDialogState::selectZone(qint64 id, std::optional<int> tableIndex)
{
    if (!rowsByZone.contains(id))
        return;
    zoneId = id;
    selectedIndex = tableIndex.value_or(rows().isEmpty() ? -1 : 0);
    dragIndex = -1;
    dragGrabOffset.reset();
    dragPointer.reset();
    zoneEditMode = ZoneEditMode::None;
    zoneName.clear();
    syncNumberField();
    recomputeCanvas();
    Q_EMIT changed();
}

void QVTTablePlanConfigDialogState::editZoneName(bool rename)
{
    error.clear();
    QString current;
    for (const QVTTablePlanZone &zone : std::as_const(zones)) {
        if (zone.id == zoneId)
            current = zone.name;
    }
    // A rename starts from the current name, while a new zone starts empty.
    zoneName = rename ? current : QString();
    zoneEditMode = rename ? ZoneEditMode::Rename : ZoneEditMode::Add;
    Q_EMIT changed();
}

void QVTTablePlanConfigDialogState::closeZoneName()
{
    zoneEditMode = ZoneEditMode::None;
    error.clear();
    Q_EMIT changed();
}

// A blank name, or one already used by another zone (compared case-insensitively), only sets the
// error and leaves the field open. A rename may keep the zone's own name, for example to change
// only its case.
void QVTTablePlanConfigDialogState::submitZone()
{
    const QString name = zoneName.trimmed();
    if (name.isEmpty()) {
        error = u"Saisissez le nom de la zone."_s;
        Q_EMIT changed();
        return;
    }
    const bool renaming = zoneEditMode == ZoneEditMode::Rename;
    for (const QVTTablePlanZone &zone : std::as_const(zones)) {
        if (renaming && zone.id == zoneId)
            continue;
        if (zone.name.toLower() == name.toLower()) {
            error = u"Ce nom de zone est déjà utilisé."_s;
            Q_EMIT changed();
            return;
        }
    }
    error.clear();
    if (renaming) {
        for (QVTTablePlanZone &zone : zones) {
            if (zone.id == zoneId)
                zone.name = name;
        }
        zoneEditMode = ZoneEditMode::None;
        Q_EMIT changed();
        return;
    }
    // A new zone takes the largest id plus one: zones 0 and 3 give 4. Because zones is never
    // empty, the starting minimum is always replaced.
    qint64 id = std::numeric_limits<qint64>::min();
    for (const QVTTablePlanZone &zone : std::as_const(zones))
        id = std::max(id, zone.id);
    id += 1;
    zones.append(QVTTablePlanZone{id, name});
    rowsByZone.insert(id, {});
    zoneOrder.append(id);
    selectZone(id);
}

// The table is placed by the count already in the zone, gets id 0 and the next free number, and
// becomes the selection.
void QVTTablePlanConfigDialogState::addTable(int covers)
{
    const int c = qvtTablePlanCovers(covers);
    const QSize size = qvtTablePlanSizeForCovers(c);
    const QPointF at = placement(int(rows().size()));
    QVTTablePlanTable table;
    table.id = 0;
    table.zoneId = zoneId;
    table.tableNumber = nextTableNumber();
    table.covers = c;
    table.posX = at.x();
    table.posY = at.y();
    table.rotationDeg = 0;
    table.widthPx = size.width();
    table.heightPx = size.height();
    table.status = tablePlanEditorFree();
    rows().append(table);
    selectedIndex = int(rows().size()) - 1;
    syncNumberField();
    recomputeCanvas();
    Q_EMIT changed();
}

// Takes every run of digits in every zone's numbers and returns the largest plus one: "A12" and
// "3b7" give 12, 3 and 7, so "13". With no digits anywhere it returns "1". A run too long for
// qint64 counts as 0.
QString QVTTablePlanConfigDialogState::nextTableNumber() const
{
    static const QRegularExpression digits(u"[0-9]+"_s);
    qint64 best = 0;
    bool any = false;
    for (const QList<QVTTablePlanTable> &list : rowsByZone) {
        for (const QVTTablePlanTable &table : list) {
            auto it = digits.globalMatch(table.tableNumber);
            while (it.hasNext()) {
                bool ok = false;
                const qint64 value = it.next().captured(0).toLongLong(&ok);
                any = true;
                best = std::max(best, ok ? value : 0);
            }
        }
    }
    return QString::number(any ? best + 1 : 1);
}

// The selection keeps its index, landing on the row that moved up. Removing the last row steps it
// back: deleting index 2 of 3 selects 1.
void QVTTablePlanConfigDialogState::deleteSelected()
{
    if (!validIndex(selectedIndex))
        return;
    rows().removeAt(selectedIndex);
    if (rows().isEmpty())
        selectedIndex = -1;
    else if (selectedIndex >= rows().size())
        selectedIndex = int(rows().size()) - 1;
    syncNumberField();
    recomputeCanvas();
    Q_EMIT changed();
}

// delta is in degrees and the result wraps: 270 + 90 gives 0. The canvas is recomputed because the
// rendered size swaps at 90 and 270.
void QVTTablePlanConfigDialogState::rotateSelected(int delta)
{
    if (!validIndex(selectedIndex))
        return;
    QVTTablePlanTable &table = rows()[selectedIndex];
    table.rotationDeg = qvtTablePlanRotation(table.rotationDeg + delta);
    recomputeCanvas();
    Q_EMIT changed();
}

void QVTTablePlanConfigDialogState::updateSelectedCovers(int covers)
{
    if (!validIndex(selectedIndex))
        return;
    const int c = qvtTablePlanCovers(covers);
    const QSize size = qvtTablePlanSizeForCovers(c);
    rows()[selectedIndex] = rows()[selectedIndex].copyWith({.covers = c, .widthPx = size.width(), .heightPx = size.height()});
    recomputeCanvas();
    Q_EMIT changed();
}

// The field keeps exactly what was typed, even with nothing selected. The table drops only leading
// whitespace; rowsForSave trims the rest.
void QVTTablePlanConfigDialogState::setNumber(const QString &text)
{
    numberText = text;
    if (!validIndex(selectedIndex))
        return;
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    rows()[selectedIndex].tableNumber = text.mid(start);
    Q_EMIT changed();
}

// The table keeps its id and covers but is placed anew by the target's count. selectZone then
// shows the target zone with the moved table, at index n, selected.
void QVTTablePlanConfigDialogState::moveSelectedTable(qint64 targetZoneId)
{
    if (saving || targetZoneId == zoneId || !validIndex(selectedIndex) || !rowsByZone.contains(targetZoneId))
        return;
    QVTTablePlanTable table = rows().takeAt(selectedIndex);
    QList<QVTTablePlanTable> &target = rowsByZone[targetZoneId];
    const int n = int(target.size());
    const QPointF at = placement(n);
    table.zoneId = targetZoneId;
    table.posX = at.x();
    table.posY = at.y();
    target.append(table);
    selectZone(targetZoneId, n);
}

// The grab offset is subtracted from every later board point, so the table keeps its place under
// the pointer instead of jumping to it.
void QVTTablePlanConfigDialogState::startDragAt(int index, int pointer, QPointF grabOffset)
{
    if (!validIndex(index))
        return;
    selectedIndex = index;
    dragIndex = index;
    dragPointer = pointer;
    dragGrabOffset = grabOffset;
    syncNumberField();
    Q_EMIT changed();
}

// The canvas is first grown to 90 past the wanted position, so the clamp in applyMagnet does not
// stop a table pushed past the edge. recomputeCanvas then fits the canvas back to the tables with
// an 80 margin.
void QVTTablePlanConfigDialogState::updateDragAt(int index, QPointF boardPoint)
{
    if (index != dragIndex || !validIndex(index))
        return;
    const QPointF desired = boardPoint - dragGrabOffset.value_or(QPointF());
    ensureCanvasForDrag(index, desired.x(), desired.y());
    const QPointF p = applyMagnet(index, desired.x(), desired.y());
    QVTTablePlanTable &table = rows()[index];
    table.posX = p.x();
    table.posY = p.y();
    recomputeCanvas();
    Q_EMIT changed();
}

void QVTTablePlanConfigDialogState::endDrag()
{
    dragIndex = -1;
    dragGrabOffset.reset();
    dragPointer.reset();
    recomputeCanvas();
    Q_EMIT changed();
}

void QVTTablePlanConfigDialogState::ensureCanvasForDrag(int index, double x, double y)
{
    if (!validIndex(index))
        return;
    const QSizeF size = rows().at(index).renderedSize();
    canvasWidth = std::max(canvasWidth, x + size.width() + 90);
    canvasHeight = std::max(canvasHeight, y + size.height() + 90);
}

// Negative positions become 0, and the table is kept inside the canvas. Each axis snaps on its
// own, within 10, to one of these: the board edges, the 10 grid, or, for each other table, its
// aligned left edge, touching its right side, centred on it, touching its left side, or an aligned
// right edge; the y axis uses the same cases.
QPointF QVTTablePlanConfigDialogState::applyMagnet(int index, double x, double y) const
{
    x = std::max(0.0, x);
    y = std::max(0.0, y);
    if (!validIndex(index))
        return QPointF(x, y);
    const QList<QVTTablePlanTable> list = rows();
    const QSizeF size = list.at(index).renderedSize();
    const double w = size.width();
    const double h = size.height();
    const double maxX = std::max(canvasWidth - w, 0.0);
    const double maxY = std::max(canvasHeight - h, 0.0);
    const double cx = std::clamp(x, 0.0, maxX);
    const double cy = std::clamp(y, 0.0, maxY);
    // The nearest multiple of 10; half-way takes the greater.
    const auto grid = [](double v) { return std::floor(v / 10 + 0.5) * 10; };
    QList<double> xs{0, maxX, grid(cx)};
    QList<double> ys{0, maxY, grid(cy)};
    // Worked example with cx = 123: the grid gives 120, 3 away, and a table at posX 125 gives 125,
    // 2 away, so 125 wins. On equal distance, the earlier candidate keeps the place, so the edges
    // and the grid come before the tables.
    for (int j = 0; j < list.size(); ++j) {
        if (j == index)
            continue;
        const QVTTablePlanTable &other = list.at(j);
        const QSizeF o = other.renderedSize();
        xs << other.posX << other.posX + o.width() << other.posX + o.width() / 2 - w / 2 << other.posX - w
           << other.posX + o.width() - w;
        ys << other.posY << other.posY + o.height() << other.posY + o.height() / 2 - h / 2 << other.posY - h
           << other.posY + o.height() - h;
    }
    return QPointF(std::clamp(snapNearest(xs, cx), 0.0, maxX), std::clamp(snapNearest(ys, cy), 0.0, maxY));
}

// best starts just above 10, so a candidate exactly 10 away can still win. With none within 10,
// the value comes back unchanged.
double QVTTablePlanConfigDialogState::snapNearest(const QList<double> &candidates, double value)
{
    double best = 10.0001;
    double result = value;
    for (double c : candidates) {
        if (!std::isfinite(c))
            continue;
        const double d = std::abs(c - value);
        if (d <= 10 && d < best) {
            best = d;
            result = c;
        }
    }
    return result;
}

// Worked example with a 300 × 200 viewport and one 80 × 100 table at (400, 50): the width is 400 +
// 80 + 80 = 560 and the height is max(240, 230) = 240. Only the current zone's tables count.
void QVTTablePlanConfigDialogState::recomputeCanvas()
{
    double w = std::max(viewportWidth, 320.0);
    double h = std::max(viewportHeight, 240.0);
    for (const QVTTablePlanTable &table : rows()) {
        const QSizeF size = table.renderedSize();
        w = std::max(w, table.posX + size.width() + 80);
        h = std::max(h, table.posY + size.height() + 80);
    }
    canvasWidth = std::ceil(w);
    canvasHeight = std::ceil(h);
}

QList<QVTTablePlanTable> QVTTablePlanConfigDialogState::rowsForSave() const
{
    QList<QVTTablePlanTable> out;
    for (qint64 id : zoneOrder) {
        for (const QVTTablePlanTable &table : rowsByZone.value(id)) {
            // Each row is rebuilt field by field, so orderIndex goes back to 0 and the order is
            // left out.
            QVTTablePlanTable row;
            row.id = table.id;
            row.zoneId = table.zoneId;
            row.covers = table.covers;
            row.posX = table.posX;
            row.posY = table.posY;
            row.rotationDeg = table.rotationDeg;
            row.widthPx = table.widthPx;
            row.heightPx = table.heightPx;
            const QString number = table.tableNumber.trimmed();
            // out.size() counts the rows written in all zones so far, so after three tables a
            // blank number becomes "4".
            row.tableNumber = number.isEmpty() ? QString::number(out.size() + 1) : number;
            row.status = tablePlanEditorFree();
            out.append(row);
        }
    }
    out.append(unplacedTables);
    return out;
}
