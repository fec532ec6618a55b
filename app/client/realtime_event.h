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

    // The constant keep-alive event: type "ping", empty payload.
    static QVTRealtimeEvent ping() { return {QStringLiteral("ping"), {}}; }
    bool operator==(const QVTRealtimeEvent &) const = default;
};
Q_DECLARE_METATYPE(QVTRealtimeEvent)
