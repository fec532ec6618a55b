// Preparation zones: the establishment's list on the backend, and this
// computer's zone per establishment in the preferences.

#include "mobile_api_client.h"

#include "platform/preferences_store.h"

QCoro::Task<QList<PreparationZone>> QVTMobileApiClient::preparationZones(std::optional<QJsonObject> change)
{
    const QString path = QStringLiteral("/settings.php?action=preparation_zones");
    ApiCallResult result;
    if (change) {
        RequestOptions options;
        options.body = QJsonValue(*change);
        result = co_await request(QStringLiteral("POST"), path, options);
    } else {
        result = co_await request(QStringLiteral("GET"), path);
    }
    co_return PreparationZone::fromPayload(asMap(result.data).value(QLatin1String("zones")));
}

QString QVTMobileApiClient::devicePreparationZoneKey() const
{
    return QStringLiteral("qvt_preparation_zone_") + QString::number(m_entreprise);
}

QCoro::Task<qint64> QVTMobileApiClient::devicePreparationZone()
{
    std::optional<qint64> stored;
    try {
        stored = QVTPreferencesStore::shared().integer(devicePreparationZoneKey());
    } catch (...) {
        // An unreadable value counts as no zone: the kitchen shows every line.
    }
    co_return stored.value_or(0);
}

QCoro::Task<> QVTMobileApiClient::assignDevicePreparationZone(qint64 id)
{
    QVTPreferencesStore::shared().setInteger(devicePreparationZoneKey(), id);
    co_return;
}
