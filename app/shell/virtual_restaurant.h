#pragma once

// A shop front of the establishment on a delivery platform (Uber Eats or
// Deliveroo), as the backend's "/virtual_restaurants.php" lists it. The
// virtual-restaurants dialog, the catalogue links and the reports read it.

#include <QJsonObject>
#include <QList>
#include <QString>

struct QVTVirtualRestaurant
{
    qint64 id = 0;
    QString uuid;
    QString platform = QStringLiteral("uber"); // "uber" or "deliveroo"
    QString name;
    QString statusLabel = QStringLiteral("Statut inconnu");
    QString action;   // lower case; "pause" or "play" offer a toggle, anything else none
    QString apiError;

    // Each field takes the first key whose trimmed text is not empty.
    static QVTVirtualRestaurant fromApiJson(const QJsonObject &json);
    bool operator==(const QVTVirtualRestaurant &) const = default;
};

// The list reply: the restaurants and the platform token problem to show
// above them ("" when none).
struct QVTVirtualRestaurantsStatus
{
    QList<QVTVirtualRestaurant> items;
    QString tokenError;

    static QVTVirtualRestaurantsStatus fromApiJson(const QJsonObject &json);
};
