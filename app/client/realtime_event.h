#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One realtime orders event: "orders_changed", "snapshot", "ping" or
// "message", with its payload (which carries the "cursor" to resume from).
struct QVTRealtimeEvent
{
    QString type;
    QJsonObject payload;
};
Q_DECLARE_METATYPE(QVTRealtimeEvent)
