#pragma once

// The signed-in user and establishment, and the small records the sign-in
// operations take and give.

#include <QJsonObject>
#include <QMap>
#include <QString>

// One signed-in session. Built from the backend's auth payload
// (QVTMobileApiClient::sessionFromAuthPayload) or from its stored form.
// The token is a secret: never logged, shown or put in an address.
struct QVTMobileSession
{
    QString token;
    qint64 userId = 0;
    qint64 entreprise = 0;
    QString email;
    QString firstName;
    QString lastName;
    QString role;      // "1": administrator
    QString expiresAt; // SQL date-time text, or ""
    QString companyName;
    QString companyLogoUrl;
    QMap<QString, bool> permissions;

    // A blank key is allowed; a key the map lacks gives the fallback.
    bool can(const QString &permission, bool fallback = true) const;

    // The stored form: the eleven keys token, user_id, entreprise, email,
    // first_name, last_name, role, expires_at, company_name,
    // company_logo_url, permissions. The reader never fails.
    QJsonObject toJson() const;
    static QVTMobileSession fromJson(const QJsonObject &json);

    bool operator==(const QVTMobileSession &) const = default;
};

// A cached sign-in: the session and the API base URL it was obtained from.
struct QVTCachedSession
{
    QVTMobileSession session;
    QString baseUrl;
};

// The public application configuration ("/app_config.php").
struct QVTMobileAppConfig
{
    bool showRegistrationAndSubscription = false;

    static QVTMobileAppConfig fromApiJson(const QJsonObject &json);
};

// What the registration screen sends to create an account; every value as
// typed (the screen validates them).
struct QVTRegistrationForm
{
    QString multiRestaurantCode; // empty unless the screen asked for one
    QString firstName;
    QString lastName;
    QString email;
    QString phone;
    QString password;
    QString companyName;
    QString address;
    QString zip;
    QString city;
    QString country;
    QString siret;
    QString vat;
    bool cguAccepted = false;
};

// A period of the establishments summary: first and last day, YYYY-MM-DD.
struct QVTEstablishmentsPeriod
{
    QString start;
    QString end;
};
