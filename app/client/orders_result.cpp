/*
 * Builds each orders-list record from a backend JSON object through recordfields::readRecord, one
 * fromApiJson per record type.
 */
#include "orders_result.h"

#include "http_text.h"
#include "json_coercion.h"
#include "record_readers.h"

QVTOrdersStat QVTOrdersStat::fromApiJson(const QJsonObject &json)
{
    return recordfields::readRecord<QVTOrdersStat>(json);
}

QVTOrdersStats QVTOrdersStats::fromApiJson(const QJsonObject &json)
{
    return recordfields::readRecord<QVTOrdersStats>(json);
}

QVTOrdersResult QVTOrdersResult::fromApiJson(const QJsonObject &json)
{
    return recordfields::readRecord<QVTOrdersResult>(json);
}
