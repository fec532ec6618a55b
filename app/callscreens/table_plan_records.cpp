/*
 * Reads the back office's plan JSON into plain value records through the lenient coercion helpers,
 * and supplies the shared rules for covers, sizes, rotation and status keys. A table is read with
 * its covers normalised first, and their size is the fallback for any missing width or height. Its
 * order is read before its status, so that tablePlanRecordsWaiting can replace the backend's
 * status with "en attente". copyWith and renderedSize serve the editor and the board.
 */
#include "table_plan_records.h"

#include "client/json_coercion.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QList<QVTTablePlanZone> qvtTablePlanDefaultZones()
{
    return {QVTTablePlanZone{0, u"Salle principale"_s}};
}

// Any other count, such as 3, 12 or a negative one, reads as 2.
int qvtTablePlanCovers(qint64 covers)
{
    switch (covers) {
    case 2:
    case 4:
    case 6:
    case 8:
    case 10:
        return int(covers);
    default:
        return 2;
    }
}

// Every unlisted count, 2 included, gives 80 × 100.
QSize qvtTablePlanSizeForCovers(int covers)
{
    switch (covers) {
    case 4:
        return {80, 115};
    case 6:
        return {80, 130};
    case 8:
        return {80, 148};
    case 10:
        return {80, 163};
    default:
        return {80, 100};
    }
}

QString qvtTablePlanStatusKey(const QString &label)
{
    return qvtNormalizeTextKey(label);
}

int qvtTablePlanRotation(qint64 degrees)
{
    // Adding 360 before the second modulo brings negatives into range: -90 gives 270, and 450
    // gives 90.
    return int(((degrees % 360) + 360) % 360);
}

QVTTablePlanZone QVTTablePlanZone::fromApiJson(const QJsonObject &json)
{
    QVTTablePlanZone zone;
    zone.id = qvtInt(json.value("id"_L1));
    zone.name = qvtString(json.value("name"_L1));
    return zone;
}

QJsonObject QVTTablePlanZone::toApiJson() const
{
    return QJsonObject{{u"id"_s, id}, {u"name"_s, name}};
}

QVTTablePlanStatus QVTTablePlanStatus::fromApiJson(const QJsonObject &json)
{
    QVTTablePlanStatus status;
    const QString label = qvtString(json.value("label"_L1), u"disponible"_s);
    // A present but empty label also becomes "disponible". The tone is trimmed and lower-cased, so
    // " Danger " gives "danger".
    status.label = label.isEmpty() ? u"disponible"_s : label;
    const QString tone = qvtString(json.value("tone"_L1), u"second"_s).trimmed().toLower();
    status.tone = tone.isEmpty() ? u"second"_s : tone;
    return status;
}

QVTTablePlanOrder QVTTablePlanOrder::fromApiJson(const QJsonObject &json)
{
    QVTTablePlanOrder order;
    order.id = qvtInt(json.value("id"_L1));
    order.reference = qvtString(json.value("reference"_L1));
    order.display_reference = qvtString(json.value("display_reference"_L1));
    order.badge_label = qvtString(json.value("badge_label"_L1));
    order.badge_has_covers = qvtBool(json.value("badge_has_covers"_L1));
    order.status = qvtInt(json.value("status"_L1));
    order.status_preparation = qvtInt(json.value("status_preparation"_L1));
    order.status_paiement = qvtInt(json.value("status_paiement"_L1));
    return order;
}

QString QVTTablePlanOrder::labelOnPlan() const
{
    // The badge label is used as sent, without trimming.
    if (!badge_label.isEmpty())
        return badge_label;
    const QString display = display_reference.trimmed();
    // A display reference such as "Table 4" is skipped because it only repeats the table.
    if (!display.isEmpty() && !display.toUpper().startsWith(u"TABLE "_s))
        return display;
    const QString ref = reference.trimmed();
    if (!ref.isEmpty())
        return u"#"_s + ref;
    return QString();
}

namespace {

// The backend sends no waiting state: a seated order that the kitchen has not
// taken up, still open and not served, shows "en attente".
bool tablePlanRecordsWaiting(const QVTTablePlanTable &table)
{
    // A missing order, or one with id 0, is never waiting. Neither is an order in preparation or
    // ready, or one whose status is any of the listed codes.
    if (!table.hasOrder())
        return false;
    const QVTTablePlanOrder &order = *table.order;
    if (order.status_preparation == 1 || order.status_preparation == 2)
        return false;
    for (qint64 closed : {3, 4, 5, 7, 8, 10}) {
        if (order.status == closed)
            return false;
    }
    const QString key = qvtTablePlanStatusKey(table.status.label);
    // The label is compared by its folded key, so any accented or capitalised spelling of these
    // four words also counts as done.
    return key != u"servie" && key != u"livree" && key != u"prete" && key != u"annulee";
}

} // namespace

QVTTablePlanTable QVTTablePlanTable::fromApiJson(const QJsonObject &json)
{
    QVTTablePlanTable table;
    // A missing covers value defaults to 2 before it is normalised, and the size it gives is the
    // fallback for width_px and height_px.
    table.covers = qvtTablePlanCovers(qvtInt(json.value("covers"_L1), 2));
    const QSize size = qvtTablePlanSizeForCovers(table.covers);
    table.rotationDeg = qvtTablePlanRotation(qvtInt(json.value("rotation_deg"_L1)));
    const QJsonValue order = json.value("order"_L1);
    if (order.isObject())
        table.order = QVTTablePlanOrder::fromApiJson(order.toObject());
    table.status = QVTTablePlanStatus::fromApiJson(asMapStatic(json.value("status"_L1)));
    if (tablePlanRecordsWaiting(table))
        table.status = QVTTablePlanStatus{u"en attente"_s, u"danger"_s};
    table.id = qvtInt(json.value("id"_L1));
    table.zoneId = qvtInt(json.value("zone_id"_L1));
    table.tableNumber = qvtString(json.value("table_number"_L1));
    table.posX = qvtDouble(json.value("pos_x"_L1));
    table.posY = qvtDouble(json.value("pos_y"_L1));
    table.orderIndex = qvtInt(json.value("order_index"_L1));
    table.widthPx = int(qvtInt(json.value("width_px"_L1), size.width()));
    table.heightPx = int(qvtInt(json.value("height_px"_L1), size.height()));
    return table;
}

// Changes has no id, so the copy always keeps this table's id. clearOrder is applied last.
QVTTablePlanTable QVTTablePlanTable::copyWith(const Changes &changes) const
{
    QVTTablePlanTable copy = *this;
    if (changes.zoneId)
        copy.zoneId = *changes.zoneId;
    if (changes.tableNumber)
        copy.tableNumber = *changes.tableNumber;
    if (changes.covers)
        copy.covers = *changes.covers;
    if (changes.posX)
        copy.posX = *changes.posX;
    if (changes.posY)
        copy.posY = *changes.posY;
    if (changes.rotationDeg)
        copy.rotationDeg = *changes.rotationDeg;
    if (changes.orderIndex)
        copy.orderIndex = *changes.orderIndex;
    if (changes.widthPx)
        copy.widthPx = *changes.widthPx;
    if (changes.heightPx)
        copy.heightPx = *changes.heightPx;
    if (changes.status)
        copy.status = *changes.status;
    if (changes.clearOrder)
        copy.order.reset();
    return copy;
}

QSizeF QVTTablePlanTable::renderedSize() const
{
    const double w = std::max(widthPx, 1);
    const double h = std::max(heightPx, 1);
    // Any other angle, such as 45, keeps the unrotated box. For example, 80 × 115 at 90 gives 115
    // × 80.
    if (rotationDeg == 90 || rotationDeg == 270)
        return {h, w};
    return {w, h};
}

QVTTablePlanResult QVTTablePlanResult::fromApiJson(const QJsonObject &json)
{
    QVTTablePlanResult result;
    result.tables = qvtRecordList<QVTTablePlanTable>(json.value("tables"_L1));
    const QList<QVTTablePlanZone> zones = qvtRecordList<QVTTablePlanZone>(json.value("zones"_L1));
    // A reply with no zones, or an empty list of zones, gets the default zone 0.
    result.zones = zones.isEmpty() ? qvtTablePlanDefaultZones() : zones;
    result.revision = qvtInt(json.value("revision"_L1));
    return result;
}
