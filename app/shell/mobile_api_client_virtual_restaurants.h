#pragma once

// The establishment's shop fronts on the delivery platforms: list, sync, pause, play.

#include "shell/virtual_restaurant.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

class QVTMobileApiClient;

// GET /virtual_restaurants.php?action=list: the restaurants and the token error.
QCoro::Task<QVTVirtualRestaurantsStatus> fetchVirtualRestaurantsStatus(QVTMobileApiClient &client);
// The same request: the restaurants only.
QCoro::Task<QList<QVTVirtualRestaurant>> fetchVirtualRestaurants(QVTMobileApiClient &client);
// POST /virtual_restaurants.php {action: "sync"}: the reply ("changed": how many changed).
QCoro::Task<QJsonObject> syncVirtualRestaurants(QVTMobileApiClient &client);
// POST /virtual_restaurants.php {action, uuid, marque}: the reply (its "message").
// A blank uuid or an action other than pause/play fails before any request.
QCoro::Task<QJsonObject> setVirtualRestaurantState(QVTMobileApiClient &client, QString action, QString platform,
                                                   QString uuid);
