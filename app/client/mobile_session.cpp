/*
 * Turns a session into its stored JSON object and back, answers permission checks from the
 * session's map, and reads the one flag of the public app configuration. Both directions use the
 * same snake_case keys, and the permissions travel as a nested object of booleans.
 */
#include "mobile_session.h"

#include "json_coercion.h"

// The key is trimmed first, so " orders " finds "orders"; a blank key grants, and a key absent
// from the map gives the fallback, which is true unless the caller passes false.
bool QVTMobileSession::can(const QString &permission, bool fallback) const
{
    const QString key = permission.trimmed();
    if (key.isEmpty())
        return true;
    const auto it = permissions.constFind(key);
    return it == permissions.constEnd() ? fallback : *it;
}

QJsonObject QVTMobileSession::toJson() const
{
    QJsonObject perms;
    // Copied entry by entry into a nested object, the shape that fromJson reads back through
    // qvtBoolMap.
    for (auto it = permissions.constBegin(); it != permissions.constEnd(); ++it)
        perms.insert(it.key(), it.value());
    return QJsonObject{
        {QStringLiteral("token"), token},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("entreprise"), entreprise},
        {QStringLiteral("email"), email},
        {QStringLiteral("first_name"), firstName},
        {QStringLiteral("last_name"), lastName},
        {QStringLiteral("role"), role},
        {QStringLiteral("expires_at"), expiresAt},
        {QStringLiteral("company_name"), companyName},
        {QStringLiteral("company_logo_url"), companyLogoUrl},
        {QStringLiteral("permissions"), perms},
    };
}

QVTMobileSession QVTMobileSession::fromJson(const QJsonObject &json)
{
    QVTMobileSession s;
    s.token = qvtString(json.value(QLatin1String("token")));
    s.userId = qvtInt(json.value(QLatin1String("user_id")));
    s.entreprise = qvtInt(json.value(QLatin1String("entreprise")));
    s.email = qvtString(json.value(QLatin1String("email")));
    s.firstName = qvtString(json.value(QLatin1String("first_name")));
    s.lastName = qvtString(json.value(QLatin1String("last_name")));
    s.role = qvtString(json.value(QLatin1String("role")));
    s.expiresAt = qvtString(json.value(QLatin1String("expires_at")));
    s.companyName = qvtString(json.value(QLatin1String("company_name")));
    s.companyLogoUrl = qvtString(json.value(QLatin1String("company_logo_url")));
    s.permissions = qvtBoolMap(json.value(QLatin1String("permissions")));
    return s;
}

QVTMobileAppConfig QVTMobileAppConfig::fromApiJson(const QJsonObject &json)
{
    QVTMobileAppConfig c;
    // Only this key is read; anything else in the payload is ignored.
    c.showRegistrationAndSubscription = qvtBool(json.value(QLatin1String("show_registration_and_subscription")));
    return c;
}
