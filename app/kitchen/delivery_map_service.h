#pragma once

// The outside map service of the delivery map (geocoding, style tiles,
// driving directions): its settings, its addresses and one plain GET.
//
// Its access token travels in the query of every address, as the service
// asks: an address is never logged, shown or put in an error text, and it
// goes out over https only (plain http is allowed towards this machine, for
// tests and the demo).

#include "client/http_text.h"
#include "kitchen/delivery_map_records.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// QVT_MAP_HOST: the service's host ("api.mapbox.com" by default), optionally
// with a port, or an origin with its scheme ("http://127.0.0.1:8080").
QString qvtMapServiceHost();
// QVT_MAP_TOKEN: the service's access token. A secret.
QString qvtMapServiceToken();

// The address of a path (already encoded) and a query on the service; none
// when the host setting is unusable or would send the token in the clear to
// another machine.
std::optional<QUrl> qvtMapServiceUrl(const QString &encodedPath, const QueryItems &query);

struct QVTMapServiceReply
{
    int status = 0;
    QByteArray body;
};

// The largest answer of the map service that is read.
inline constexpr qint64 qvtMapServiceMaxBytes = 4 * 1024 * 1024;

// One GET with "accept: application/json" on a connection of its own, closed
// once the answer is read: the connection limited to connectLimit, the
// answer's headers to responseLimit after that, and its body to responseLimit
// again and qvtMapServiceMaxBytes. None on any failure (no answer, a limit,
// a body too large, an abort).
QCoro::Task<std::optional<QVTMapServiceReply>> qvtMapServiceGet(QUrl url, std::chrono::milliseconds connectLimit,
                                                                std::chrono::milliseconds responseLimit);

// The geocoding address of one address (trimmed, one path component), asking
// for one French result.
std::optional<QUrl> qvtGeocodingUrl(const QString &address);
// The point of a geocoding answer: a 2xx status and a first feature whose
// "center" is [lng, lat], both away from zero; else none.
std::optional<QVTGeoPoint> qvtGeocodingPointFromReply(const QVTMapServiceReply &reply);
