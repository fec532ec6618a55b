#pragma once

// Preparation zones (a grill, a cold station, a bar) of the establishment,
// and the change bodies the settings send. The operations are in
// mobile_api_client_zones.h.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

struct PreparationZone
{
    qint64 id = 0; // above 0; 0 means "no zone" where a zone id is stored
    QString name;  // not empty

    // The map elements of a list read as zones, keeping those with an id
    // above 0 and a name, in order; anything but a list gives none.
    static QList<PreparationZone> fromPayload(const QJsonValue &value);
    // The zone to show as this computer's: the stored id when a zone has it,
    // else the first zone's id, else 0.
    static qint64 deviceSelection(const QList<PreparationZone> &zones, qint64 storedId);

    // Change bodies of preparationZones (mobile_api_client_zones.h); names trimmed.
    static QJsonObject createChange(const QString &name);
    static QJsonObject renameChange(qint64 id, const QString &name);
    static QJsonObject deleteChange(qint64 id);

    bool operator==(const PreparationZone &) const = default;
};
