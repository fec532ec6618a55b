/*
 * Reads preparation zones out of a reply list and builds the JSON bodies that create, rename or
 * delete a zone. deviceSelection chooses which zone this computer shows and falls back when the
 * stored id is no longer in the list.
 */
#include "preparation_zones.h"

#include "json_coercion.h"

QList<PreparationZone> PreparationZone::fromPayload(const QJsonValue &value)
{
    QList<PreparationZone> zones;
    for (const QJsonObject &entry : qvtMapList(value)) {
        PreparationZone zone{qvtInt(entry.value(QLatin1String("id"))), qvtString(entry.value(QLatin1String("name")))};
        // Entries with an id of 0 or below, or with a blank name, are dropped, which leaves 0 free
        // to mean no zone.
        if (zone.id > 0 && !zone.name.isEmpty())
            zones.append(zone);
    }
    return zones;
}

qint64 PreparationZone::deviceSelection(const QList<PreparationZone> &zones, qint64 storedId)
{
    for (const PreparationZone &zone : zones) {
        if (zone.id == storedId)
            return storedId;
    }
    // Example: a stored id of 7 with zones 3 and 5 gives 3; an empty list gives 0.
    return zones.isEmpty() ? 0 : zones.first().id;
}

QJsonObject PreparationZone::createChange(const QString &name)
{
    return {{QStringLiteral("action"), QStringLiteral("create")}, {QStringLiteral("name"), name.trimmed()}};
}

QJsonObject PreparationZone::renameChange(qint64 id, const QString &name)
{
    return {{QStringLiteral("action"), QStringLiteral("rename")},
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), name.trimmed()}};
}

QJsonObject PreparationZone::deleteChange(qint64 id)
{
    return {{QStringLiteral("action"), QStringLiteral("delete")}, {QStringLiteral("id"), id}};
}
