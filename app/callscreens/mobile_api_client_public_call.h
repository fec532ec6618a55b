#pragma once

// The public call screen's exchanges with "/call_screen.php" through the
// client's request pipeline (bearer token, time limits, "ok" false or a
// non-2xx status raised as QVTApiException): opening a screen, and reading or
// saving its settings.

#include "callscreens/public_call_records.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

class QVTMobileApiClient;

// POST {"action": "open"}; the reply validated by QVTPublicCallScreen::fromResponse.
QCoro::Task<QVTPublicCallScreen> openPublicCallScreen(QVTMobileApiClient &client);
// The settings object, and its "categories" in the order the reply wrote
// them (a Qt map sorts its keys).
struct QVTCallScreenSettingsReply
{
    QJsonObject map;
    QList<QPair<QString, QJsonValue>> categories;
};

// GET: the settings object.
QCoro::Task<QVTCallScreenSettingsReply> fetchCallScreenSettings(QVTMobileApiClient &client);
// POST with the body as JSON: the settings object as stored.
QCoro::Task<QVTCallScreenSettingsReply> saveCallScreenSettings(QVTMobileApiClient &client, QJsonObject body);
