#pragma once

// The table plan's exchanges with the back office's gateway: the live plan,
// the moves of a seated order (ready, served, table freed), the order of a
// table and the seating of an order. Every failure is a QVTApiException;
// refusals are raised before anything is sent; nothing is retried.

#include "callscreens/table_plan_records.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

class QVTMobileApiClient;

QCoro::Task<QVTTablePlanResult> fetchTablePlanLive(QVTMobileApiClient &client);
// Order id below 1: "Commande invalide.". The reply object (ignored by callers).
QCoro::Task<QJsonObject> markTablePlanOrderReady(QVTMobileApiClient &client, qint64 orderId);
QCoro::Task<QJsonObject> markTablePlanOrderServed(QVTMobileApiClient &client, qint64 orderId);
QCoro::Task<QJsonObject> markTablePlanOrderAvailable(QVTMobileApiClient &client, qint64 orderId);
// The id of the order the backend gives the table; "Commande introuvable."
// when it gives none.
QCoro::Task<qint64> openTablePlanOrder(QVTMobileApiClient &client, qint64 tableId);
// Order id below 1 or a blank number: "Paramètres invalides.". The reply
// object, whose "table_number" is the table the order now has.
QCoro::Task<QJsonObject> assignOrderToTable(QVTMobileApiClient &client, qint64 orderId, QString tableNumber);
