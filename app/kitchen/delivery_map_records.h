#pragma once

// The delivery map's snapshot: the orders on the road with their delivery
// point and assignment, the drivers' last reported positions, and the
// establishment's drivers. Records are values: a change builds a new one.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A geographic point, in degrees.
struct QVTGeoPoint
{
    double lat = 0;
    double lng = 0;
    bool operator==(const QVTGeoPoint &) const = default;
};

// Whether a latitude and longitude pair is a real point: both away from zero
// by more than 0.000001 (NaN counts as missing).
bool qvtHasCoordinates(double lat, double lng);

// What QVTDeliveryMapOrder::copyWith changes; unset members stay.
struct QVTDeliveryMapOrderChanges
{
    std::optional<double> deliveryLat;
    std::optional<double> deliveryLng;
    std::optional<qint64> assignedDriverUserId;
    std::optional<qint64> assignedSortIndex;
    std::optional<QString> assignedDriverName;
    std::optional<QString> assignedDriverColor;
};

struct QVTDeliveryMapOrder
{
    qint64 id = 0;
    QString reference;
    qint64 status = 0;
    QString customer;
    QString phone;
    QString pinCode;
    QString address; // from "zip" and "city" when the backend gives none
    QString deliveryInstructions;
    double deliveryLat = 0;
    double deliveryLng = 0;
    qint64 assignedDriverUserId = 0; // below 1: unassigned
    qint64 assignedSortIndex = 0;    // below 1: no position in the tour
    QString assignedDriverName;
    QString assignedDriverColor;
    qint64 driverUserId = 0;
    QString driverName;
    QString driverPhotoUrl;
    QString driverColor;
    QString driverRecordedAt;
    qint64 driverAgeSeconds = 0;

    static QVTDeliveryMapOrder fromApiJson(const QJsonObject &json);
    bool hasCoordinates() const { return qvtHasCoordinates(deliveryLat, deliveryLng); }
    QVTDeliveryMapOrder copyWith(const QVTDeliveryMapOrderChanges &changes) const;
    bool operator==(const QVTDeliveryMapOrder &) const = default;
};

// One position report of a driver on a delivery.
struct QVTDeliveryMapLiveDriver
{
    qint64 orderId = 0;      // below 1: none
    qint64 driverUserId = 0; // below 1: none
    QString driverName;
    QString driverPhotoUrl;
    QString driverColor;
    double lat = 0;
    double lng = 0;
    qint64 ageSeconds = 0; // smaller is fresher

    static QVTDeliveryMapLiveDriver fromApiJson(const QJsonObject &json);
    bool hasCoordinates() const { return qvtHasCoordinates(lat, lng); }
    QVTGeoPoint point() const { return {lat, lng}; }
    bool operator==(const QVTDeliveryMapLiveDriver &) const = default;
};

// One driver of the establishment.
struct QVTDeliveryMapDriverUser
{
    qint64 driverUserId = 0;
    QString driverName;
    QString driverPhotoUrl;
    QString driverColor;

    static QVTDeliveryMapDriverUser fromApiJson(const QJsonObject &json);
    bool operator==(const QVTDeliveryMapDriverUser &) const = default;
};

struct QVTDeliveryMapResult
{
    QList<QVTDeliveryMapOrder> orders;
    QList<QVTDeliveryMapLiveDriver> drivers;
    QList<QVTDeliveryMapDriverUser> driversPool;

    static QVTDeliveryMapResult fromApiJson(const QJsonObject &json);
};
