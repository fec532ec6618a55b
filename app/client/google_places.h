#pragma once

// Address suggestions from the outside address web service (a Places-style
// autocomplete and details interface). The client's two operations
// googleAddressSuggestions / googleAddressDetails use these.

#include <QJsonObject>
#include <QString>

// One suggestion of the autocomplete list.
struct QVTGooglePlaceSuggestion
{
    QString placeId;       // to pass to googleAddressDetails
    QString description;   // the full one-line address
    QString mainText;      // the street; the description when the service gives none
    QString secondaryText; // city, country; may be empty

    // One element of the service's "predictions".
    static QVTGooglePlaceSuggestion fromJson(const QJsonObject &json);

    bool operator==(const QVTGooglePlaceSuggestion &) const = default;
};

// QVT_PLACES_API_KEY: the service's key, sent as the query parameter "key".
// A secret: never logged, shown or put in an error text.
QString qvtPlacesApiKey();
// QVT_PLACES_HOST: the service's host ("maps.googleapis.com" by default),
// optionally with a port, or an origin with its scheme ("http://127.0.0.1:8080",
// for tests and the demo). Only https is used, except towards a loopback host.
QString qvtPlacesHost();
