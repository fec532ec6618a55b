/*
 * Serializes a table plan into the form fields of a single save POST. The tables become a JSON
 * array built by hand, so the keys keep a fixed order. The zones go through QJsonArray from each
 * zone's own toApiJson, and the revision is sent as a decimal string. saveTablePlan awaits the
 * client's admin gateway POST and hands back its JSON reply unchanged.
 */
#include "mobile_api_client_table_plan_editor.h"

#include "client/json_coercion.h"
#include "client/mobile_api_client.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace {

// A text as a JSON string literal.
QString tablePlanSaveText(const QString &text)
{
    // Wrapping the text in a one-element array lets QJsonDocument do the escaping; compact output
    // is ["..."], so dropping the first and last byte leaves the quoted, escaped literal, e.g. a"b
    // becomes "a\"b".
    const QByteArray list = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(list.mid(1, list.size() - 2));
}

} // namespace

QString qvtTablePlanTablesJson(const QList<QVTTablePlanTable> &tables)
{
    // Built by string concatenation rather than QJsonObject so the keys come out in the order
    // written here; real coordinates go through qvtRealText.
    QString out = u"["_s;
    for (int i = 0; i < tables.size(); ++i) {
        const QVTTablePlanTable &t = tables[i];
        QString number = t.tableNumber.trimmed();
        // A blank number becomes the 1-based position: a third table whose number is only spaces
        // is sent as "3".
        if (number.isEmpty())
            number = QString::number(i + 1);
        if (i > 0)
            out += u',';
        out += u"{\"id\":"_s + QString::number(t.id) + u",\"zone_id\":"_s + QString::number(t.zoneId)
               + u",\"table_number\":"_s + tablePlanSaveText(number) + u",\"covers\":"_s + QString::number(t.covers)
               + u",\"pos_x\":"_s + qvtRealText(t.posX) + u",\"pos_y\":"_s + qvtRealText(t.posY)
               + u",\"rotation_deg\":"_s + QString::number(t.rotationDeg) + u",\"width_px\":"_s
               + QString::number(t.widthPx) + u",\"height_px\":"_s + QString::number(t.heightPx) + u'}';
    }
    return out + u']';
}

QString qvtTablePlanZonesJson(const QList<QVTTablePlanZone> &zones)
{
    QJsonArray list;
    for (const QVTTablePlanZone &zone : zones)
        list.append(zone.toApiJson());
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

QCoro::Task<QJsonObject> saveTablePlan(QVTMobileApiClient &client, qint64 revision, QList<QVTTablePlanTable> tables,
                                       QList<QVTTablePlanZone> zones)
{
    const QueryItems form{{u"tables"_s, qvtTablePlanTablesJson(tables)},
                          {u"zones"_s, qvtTablePlanZonesJson(zones)},
                          {u"revision"_s, QString::number(revision)}};
    // The reply is returned as the gateway gives it; failures surface as whatever adminAjaxPost
    // throws.
    co_return co_await client.adminAjaxPost(u"ajax_table_plan_save.php"_s, form);
}
