#pragma once

// Preparation zones: the establishment's list on the backend, and this
// computer's zone per establishment in the preferences.

#include "preparation_zones.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class QVTMobileApiClient;

// No change: the list; a change ({action: create|rename|delete, ...}):
// applied, then the whole updated list.
QCoro::Task<QList<PreparationZone>> preparationZones(QVTMobileApiClient &client,
                                                     std::optional<QJsonObject> change = std::nullopt);
// This computer's zone for the client's establishment, in the preferences.
QString devicePreparationZoneKey(const QVTMobileApiClient &client);
QCoro::Task<qint64> devicePreparationZone(QVTMobileApiClient &client);
QCoro::Task<> assignDevicePreparationZone(QVTMobileApiClient &client, qint64 id);
