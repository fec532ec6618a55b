/*
 * Turns the delivery map's JSON snapshot into value records. The result fills three lists from the
 * "orders", "drivers" and "drivers_pool" arrays. Each order, live position and pool driver reads
 * its fields through the qvt coercion helpers. Where two keys are read for one field, the second
 * key's value is passed as the first call's fallback. The three records that name a driver share
 * one template for name, photo and colour. An order is changed only through copyWith, which
 * returns a new record and leaves the old one as it was.
 */
#include "delivery_map_records.h"

#include "client/json_coercion.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// A driver's name, photo and colour, under the same keys in every record that
// names one.
template <typename Record>
void deliveryMapReadDriver(Record &r, const QJsonObject &json)
{
    // A template, so any record with these three QString members can use it; the keys are the same
    // in an order, a live position and a pool driver.
    r.driverName = qvtString(json.value("driver_name"_L1));
    r.driverPhotoUrl = qvtString(json.value("driver_photo_url"_L1));
    r.driverColor = qvtString(json.value("driver_color"_L1));
}

} // namespace

// Both magnitudes must exceed 1e-6. Traced: (48.85, 0.0) gives false because the longitude is not
// above the bound, while (48.85, -0.5) gives true because std::abs drops the sign.
bool qvtHasCoordinates(double lat, double lng)
{
    // NaN fails both comparisons.
    return std::abs(lat) > 0.000001 && std::abs(lng) > 0.000001;
}

QVTDeliveryMapOrder QVTDeliveryMapOrder::fromApiJson(const QJsonObject &json)
{
    QVTDeliveryMapOrder o;
    // "order_id" is read first, and the value of "id" is passed as its fallback. So an object
    // carrying only "id": 12 still gets id 12.
    o.id = qvtInt(json.value("order_id"_L1), qvtInt(json.value("id"_L1)));
    o.reference = qvtString(json.value("reference"_L1));
    o.status = qvtInt(json.value("status"_L1));
    o.customer = qvtString(json.value("customer"_L1));
    o.phone = qvtString(json.value("phone"_L1));
    // The pin code is stored in the form qvtNormalizeZip gives, not as sent.
    o.pinCode = qvtNormalizeZip(qvtString(json.value("pin_code"_L1)));
    o.address = qvtString(json.value("address"_L1));
    // Only when the backend sent no address. One is then built from the normalised zip followed by
    // the city, skipping blank parts: a zip and "Paris" give "<zip> Paris", and a city alone gives
    // "Paris".
    if (o.address.isEmpty()) {
        QStringList parts;
        for (const QString &part :
             {qvtNormalizeZip(qvtString(json.value("zip"_L1))), qvtString(json.value("city"_L1))}) {
            if (!part.trimmed().isEmpty())
                parts.append(part);
        }
        o.address = parts.join(u' ').trimmed();
    }
    o.deliveryInstructions = qvtString(json.value("delivery_instructions"_L1));
    o.deliveryLat = qvtDouble(json.value("delivery_lat"_L1));
    o.deliveryLng = qvtDouble(json.value("delivery_lng"_L1));
    o.assignedDriverUserId = qvtInt(json.value("assigned_driver_user_id"_L1));
    o.assignedSortIndex = qvtInt(json.value("assigned_sort_index"_L1));
    o.assignedDriverName = qvtString(json.value("assigned_driver_name"_L1));
    o.assignedDriverColor = qvtString(json.value("assigned_driver_color"_L1));
    o.driverUserId = qvtInt(json.value("driver_user_id"_L1));
    deliveryMapReadDriver(o, json);
    o.driverRecordedAt = qvtString(json.value("driver_recorded_at"_L1));
    o.driverAgeSeconds = qvtInt(json.value("driver_age_seconds"_L1));
    return o;
}

// Starts from a full copy and overwrites only the members whose optional is set. A set optional
// holding 0 or an empty string still overwrites the field.
QVTDeliveryMapOrder QVTDeliveryMapOrder::copyWith(const QVTDeliveryMapOrderChanges &changes) const
{
    QVTDeliveryMapOrder o = *this;
    if (changes.deliveryLat)
        o.deliveryLat = *changes.deliveryLat;
    if (changes.deliveryLng)
        o.deliveryLng = *changes.deliveryLng;
    if (changes.assignedDriverUserId)
        o.assignedDriverUserId = *changes.assignedDriverUserId;
    if (changes.assignedSortIndex)
        o.assignedSortIndex = *changes.assignedSortIndex;
    if (changes.assignedDriverName)
        o.assignedDriverName = *changes.assignedDriverName;
    if (changes.assignedDriverColor)
        o.assignedDriverColor = *changes.assignedDriverColor;
    return o;
}

QVTDeliveryMapLiveDriver QVTDeliveryMapLiveDriver::fromApiJson(const QJsonObject &json)
{
    QVTDeliveryMapLiveDriver d;
    d.orderId = qvtInt(json.value("order_id"_L1));
    d.driverUserId = qvtInt(json.value("driver_user_id"_L1));
    deliveryMapReadDriver(d, json);
    d.lat = qvtDouble(json.value("lat"_L1));
    d.lng = qvtDouble(json.value("lng"_L1));
    d.ageSeconds = qvtInt(json.value("age_seconds"_L1));
    return d;
}

QVTDeliveryMapDriverUser QVTDeliveryMapDriverUser::fromApiJson(const QJsonObject &json)
{
    QVTDeliveryMapDriverUser u;
    // Same fallback as an order: "driver_user_id" wins, and "id" is used when it is absent.
    u.driverUserId = qvtInt(json.value("driver_user_id"_L1), qvtInt(json.value("id"_L1)));
    deliveryMapReadDriver(u, json);
    return u;
}

QVTDeliveryMapResult QVTDeliveryMapResult::fromApiJson(const QJsonObject &json)
{
    QVTDeliveryMapResult r;
    // Each list comes from its own array key; the three lists are independent of each other.
    r.orders = qvtRecordList<QVTDeliveryMapOrder>(json.value("orders"_L1));
    r.drivers = qvtRecordList<QVTDeliveryMapLiveDriver>(json.value("drivers"_L1));
    r.driversPool = qvtRecordList<QVTDeliveryMapDriverUser>(json.value("drivers_pool"_L1));
    return r;
}
