/*
 * Turns the call-board service's JSON into order records and into a board's two lists, and picks
 * the number an order is called by.
 */
#include "call_board_records.h"

#include "client/json_coercion.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

QVTCallBoardOrder QVTCallBoardOrder::fromApiJson(const QJsonObject &json)
{
    QVTCallBoardOrder order;
    order.id = qvtInt(json.value("id"_L1));
    order.reference = qvtString(json.value("reference"_L1));
    order.display_reference = qvtString(json.value("display_reference"_L1));
    order.type = qvtString(json.value("type"_L1));
    // The mode is normalised as it is read, so later comparisons use the short keys.
    order.mode = qvtNormalizeModeKey(qvtString(json.value("mode"_L1)));
    order.status_preparation = int(qvtInt(json.value("status_preparation"_L1)));
    order.logo_url = qvtString(json.value("logo_url"_L1));
    order.platform_label = qvtString(json.value("platform_label"_L1));
    return order;
}

QVTCallBoardResult QVTCallBoardResult::fromApiJson(const QJsonObject &json)
{
    QVTCallBoardResult result;
    result.prepa = qvtRecordList<QVTCallBoardOrder>(json.value("prepa"_L1));
    result.ready = qvtRecordList<QVTCallBoardOrder>(json.value("ready"_L1));
    return result;
}

QString qvtCallBoardNumber(const QVTCallBoardOrder &order)
{
    // Anchored at the start. "  # 42" trims to "# 42" and becomes "42"; when both references are
    // blank, an id of 7 gives "7".
    static const QRegularExpression leadingHash(u"^\\s*#\\s*"_s);
    QString number = order.display_reference.trimmed();
    if (number.isEmpty())
        number = order.reference.trimmed();
    if (number.isEmpty())
        number = QString::number(order.id);
    return number.remove(leadingHash);
}
