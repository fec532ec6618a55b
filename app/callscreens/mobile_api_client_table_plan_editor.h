#pragma once

// The table-plan editor's save: the whole plan (every table kept, every zone)
// in one POST to the back office's gateway, against the revision the editor
// was opened on.

#include "callscreens/table_plan_records.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

class QVTMobileApiClient;

// The "tables" form value: one object per table in list order, keys in a
// fixed order, reals always with a fraction ("28.0"), a blank number sent as
// the table's 1-based position.
QString qvtTablePlanTablesJson(const QList<QVTTablePlanTable> &tables);
// The "zones" form value: {"id", "name"} per zone, in order.
QString qvtTablePlanZonesJson(const QList<QVTTablePlanZone> &zones);

// POST "ajax_table_plan_save.php" with "tables", "zones" and "revision".
QCoro::Task<QJsonObject> saveTablePlan(QVTMobileApiClient &client, qint64 revision, QList<QVTTablePlanTable> tables,
                                       QList<QVTTablePlanZone> zones);
