#pragma once

// The establishment's online ordering site on the backend:
// "/site_commande.php" (the site record, the reviews' publication and the
// custom domain flow). Bodies and replies hold payment provider keys: they
// are never logged.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QVTMobileApiClient;

// GET /site_commande.php?action=get: the reply as a map.
QCoro::Task<QJsonObject> fetchSettingsSiteCommand(QVTMobileApiClient &client);
// POST {"action": "save", "data": data}: the whole record again.
QCoro::Task<QJsonObject> saveSettingsSiteCommand(QVTMobileApiClient &client, QJsonObject data);
// POST {"action": "save_reviews", "reviews": reviews}: the whole record again.
QCoro::Task<QJsonObject> saveSettingsSiteCommandReviews(QVTMobileApiClient &client, QJsonArray reviews);
// POST {"action": "domain_" + step, "domain", "quote", "consent"}, each of the
// three only when given; step is "check", "order" or "status".
QCoro::Task<QJsonObject> requestSettingsSiteDomain(QVTMobileApiClient &client, QString step,
                                                   std::optional<QString> domain = std::nullopt,
                                                   std::optional<QString> quote = std::nullopt,
                                                   std::optional<QString> consent = std::nullopt);
