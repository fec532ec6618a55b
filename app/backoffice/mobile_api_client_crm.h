#pragma once

// The customer directory and the loyalty programme on the backend:
// "/customers.php", "/customer_detail.php" and "/loyalty.php". Every loyalty
// write answers with the whole configuration; a customer save with the whole
// detail.

#include "backoffice/crm_records.h"
#include "client/http_text.h"

#include <QCoro/QCoroTask>

class QVTMobileApiClient;

// The bounds of the loyalty writes.
inline constexpr qint64 kLoyaltyPointsPerEuroMax = 999999;
inline constexpr qint64 kLoyaltyRewardPointsMax = 999999999;

// GET /customers.php?limit=600: the whole directory, no paging.
QCoro::Task<QVTCustomersResult> fetchCrmCustomers(QVTMobileApiClient &client);
// GET /customer_detail.php?id=….
QCoro::Task<QVTCustomerDetail> fetchCrmCustomer(QVTMobileApiClient &client, qint64 customerId);
// The ten form fields of a customer save, in order: "id", "first_name",
// "last_name", "phone", "email", "adresse", "complement", "zip", "city",
// "pays"; each text made well-formed and trimmed (nothing else rewritten).
QueryItems crmCustomerForm(const AppCustomer &customer);
// POST /customer_detail.php, form crmCustomerForm.
QCoro::Task<QVTCustomerDetail> saveCrmCustomer(QVTMobileApiClient &client, AppCustomer customer);
// GET /loyalty.php.
QCoro::Task<QVTLoyaltyConfigData> fetchLoyaltyConfig(QVTMobileApiClient &client);
// {"action": "settings", "points_per_euro": 0..999999}.
QCoro::Task<QVTLoyaltyConfigData> saveLoyaltySettings(QVTMobileApiClient &client, qint64 pointsPerEuro);
// {"action": "reward", "id": 0, "article_id", "points_required": 1..999999999}:
// always a new reward.
QCoro::Task<QVTLoyaltyConfigData> saveLoyaltyReward(QVTMobileApiClient &client, qint64 articleId,
                                                    qint64 pointsRequired);
// {"action": "delete_reward", "id"}.
QCoro::Task<QVTLoyaltyConfigData> deleteLoyaltyReward(QVTMobileApiClient &client, qint64 rewardId);
