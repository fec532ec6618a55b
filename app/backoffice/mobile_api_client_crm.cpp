/*
 * Turns the backend's customer and loyalty endpoints into coroutines. Each one sends a single
 * request through the client, awaits the result and parses the reply's data, read as a map, into a
 * record. The three loyalty writes build a JSON body and hand it to crmPostLoyalty. It parses
 * every reply with the same parser as fetchLoyaltyConfig, so callers always receive the whole
 * configuration. A customer save posts the form from crmCustomerForm to the same path the detail
 * fetch reads, and gets back a parsed detail. Point values are clamped here before they are sent.
 */
#include "backoffice/mobile_api_client_crm.h"

#include "client/json_coercion.h"
#include "client/mobile_api_client.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCrmLoyaltyPath = u"/loyalty.php"_s;
const QString kCrmDetailPath = u"/customer_detail.php"_s;

// This is the shared path for the settings, reward and delete writes. Whatever the action, the
// reply is parsed as a full configuration, so the caller gets the backend's state after its write.
QCoro::Task<QVTLoyaltyConfigData> crmPostLoyalty(QVTMobileApiClient &client, QJsonObject body)
{
    RequestOptions options;
    options.body = body;
    auto pending = client.request(u"POST"_s, kCrmLoyaltyPath, options);
    const ApiCallResult result = co_await std::move(pending);
    co_return QVTLoyaltyConfigData::fromApiJson(asMap(result.data));
}

} // namespace

QCoro::Task<QVTCustomersResult> fetchCrmCustomers(QVTMobileApiClient &client)
{
    auto pending = client.request(u"GET"_s, u"/customers.php?limit=600"_s);
    const ApiCallResult result = co_await std::move(pending);
    co_return QVTCustomersResult::fromApiJson(asMap(result.data));
}

QCoro::Task<QVTCustomerDetail> fetchCrmCustomer(QVTMobileApiClient &client, qint64 customerId)
{
    // The id is formatted with QString::number, so 42 gives "/customer_detail.php?id=42". Only
    // digits, plus a possible minus sign, end up in the path.
    auto pending = client.request(u"GET"_s, kCrmDetailPath + u"?id="_s + QString::number(customerId));
    const ApiCallResult result = co_await std::move(pending);
    co_return QVTCustomerDetail::fromApiJson(asMap(result.data));
}

QueryItems crmCustomerForm(const AppCustomer &customer)
{
    // The keys are the backend's field names as they stand. Only "id" is sent raw. Every text
    // field goes through qvtTypedText first.
    return QueryItems{
        {u"id"_s, QString::number(customer.id)},
        {u"first_name"_s, qvtTypedText(customer.firstName)},
        {u"last_name"_s, qvtTypedText(customer.lastName)},
        {u"phone"_s, qvtTypedText(customer.phone)},
        {u"email"_s, qvtTypedText(customer.email)},
        {u"adresse"_s, qvtTypedText(customer.address)},
        {u"complement"_s, qvtTypedText(customer.complement)},
        {u"zip"_s, qvtTypedText(customer.zip)},
        {u"city"_s, qvtTypedText(customer.city)},
        {u"pays"_s, qvtTypedText(customer.country)},
    };
}

QCoro::Task<QVTCustomerDetail> saveCrmCustomer(QVTMobileApiClient &client, AppCustomer customer)
{
    const QueryItems form = crmCustomerForm(customer);
    auto pending = client.requestForm(form, kCrmDetailPath);
    const ApiCallResult result = co_await std::move(pending);
    co_return QVTCustomerDetail::fromApiJson(asMap(result.data));
}

QCoro::Task<QVTLoyaltyConfigData> fetchLoyaltyConfig(QVTMobileApiClient &client)
{
    auto pending = client.request(u"GET"_s, kCrmLoyaltyPath);
    const ApiCallResult result = co_await std::move(pending);
    co_return QVTLoyaltyConfigData::fromApiJson(asMap(result.data));
}

QCoro::Task<QVTLoyaltyConfigData> saveLoyaltySettings(QVTMobileApiClient &client, qint64 pointsPerEuro)
{
    // Example: 1500000 is sent as 999999, and -5 as 0. A value of 0 passes unchanged.
    const QJsonObject body{{u"action"_s, u"settings"_s},
                           {u"points_per_euro"_s, std::clamp<qint64>(pointsPerEuro, 0, kLoyaltyPointsPerEuroMax)}};
    auto pending = crmPostLoyalty(client, body);
    co_return co_await std::move(pending);
}

QCoro::Task<QVTLoyaltyConfigData> saveLoyaltyReward(QVTMobileApiClient &client, qint64 articleId,
                                                    qint64 pointsRequired)
{
    // An "id" of 0 means every call creates a reward. The points are clamped to at least 1, so 0
    // is sent as 1 and 2000000000 as 999999999. articleId is sent unchecked.
    const QJsonObject body{{u"action"_s, u"reward"_s},
                           {u"id"_s, 0},
                           {u"article_id"_s, articleId},
                           {u"points_required"_s, std::clamp<qint64>(pointsRequired, 1, kLoyaltyRewardPointsMax)}};
    auto pending = crmPostLoyalty(client, body);
    co_return co_await std::move(pending);
}

QCoro::Task<QVTLoyaltyConfigData> deleteLoyaltyReward(QVTMobileApiClient &client, qint64 rewardId)
{
    // rewardId is sent as given, with no check here.
    const QJsonObject body{{u"action"_s, u"delete_reward"_s}, {u"id"_s, rewardId}};
    auto pending = crmPostLoyalty(client, body);
    co_return co_await std::move(pending);
}
