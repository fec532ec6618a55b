// The ordering site's record, reviews and domain flow on "/site_commande.php".

#include "settings/mobile_api_client_site.h"

#include "client/http_text.h"
#include "client/mobile_api_client.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Shared by the GET and every POST here: the GET puts its action in the query, the POSTs put it in
// the JSON body.
const QString kSiteCommandPath = u"/site_commande.php"_s;

// The body object becomes the request's JSON body, and the reply's data is returned through asMap.
QCoro::Task<QJsonObject> siteCommandPost(QVTMobileApiClient &client, QJsonObject body)
{
    RequestOptions options;
    options.body = QJsonValue(std::move(body));
    auto pending = client.request(u"POST"_s, kSiteCommandPath, std::move(options));
    const ApiCallResult result = co_await std::move(pending);
    co_return asMap(result.data);
}

QJsonObject siteCommandDomainBody(const QString &step, const std::optional<QString> &domain,
                                  const std::optional<QString> &quote, const std::optional<QString> &consent)
{
    // The step is not checked here. "check" becomes "domain_check", and any other text is prefixed
    // the same way.
    QJsonObject body{{u"action"_s, QString(u"domain_"_s + step)}};
    // An absent optional leaves the key out of the body; an empty string is still sent as "".
    if (domain)
        body.insert(u"domain"_s, *domain);
    if (quote)
        body.insert(u"quote"_s, *quote);
    if (consent)
        body.insert(u"consent"_s, *consent);
    return body;
}

} // namespace

QCoro::Task<QJsonObject> fetchSettingsSiteCommand(QVTMobileApiClient &client)
{
    // No body: the action travels in the query string.
    auto pending = client.request(u"GET"_s, kSiteCommandPath + u"?action=get"_s);
    const ApiCallResult result = co_await std::move(pending);
    co_return asMap(result.data);
}

QCoro::Task<QJsonObject> saveSettingsSiteCommand(QVTMobileApiClient &client, QJsonObject data)
{
    QJsonObject body{{u"action"_s, u"save"_s}, {u"data"_s, std::move(data)}};
    // Returns exactly what the shared POST returns.
    auto pending = siteCommandPost(client, std::move(body));
    co_return co_await std::move(pending);
}

QCoro::Task<QJsonObject> saveSettingsSiteCommandReviews(QVTMobileApiClient &client, QJsonArray reviews)
{
    QJsonObject body{{u"action"_s, u"save_reviews"_s}, {u"reviews"_s, std::move(reviews)}};
    auto pending = siteCommandPost(client, std::move(body));
    co_return co_await std::move(pending);
}

QCoro::Task<QJsonObject> requestSettingsSiteDomain(QVTMobileApiClient &client, QString step,
                                                   std::optional<QString> domain, std::optional<QString> quote,
                                                   std::optional<QString> consent)
{
    // Only the given optionals become keys, next to the built action.
    QJsonObject body = siteCommandDomainBody(step, domain, quote, consent);
    auto pending = siteCommandPost(client, std::move(body));
    co_return co_await std::move(pending);
}
