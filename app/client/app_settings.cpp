/*
 * Reads a setting from the environment: the variable's trimmed text wins, and a missing or blank
 * variable gives the built-in default.
 */
#include "app_settings.h"

#include <QByteArray>

QString qvtSetting(const char *name, const QString &builtInDefault)
{
    const QByteArray value = qgetenv(name);
    if (value.trimmed().isEmpty())
        return builtInDefault;
    return QString::fromUtf8(value).trimmed();
}

QString qvtDefaultApiBaseUrl()
{
    return qvtSetting("QVT_API_BASE_URL", QStringLiteral("https://app.quorvante.fr/admin/mobile_api"));
}
