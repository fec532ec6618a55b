// Users and role permissions on "/settings.php".

#include "settings/mobile_api_client_users.h"

#include "client/http_text.h"
#include "client/mobile_api_client.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kUsersSettingsPath = u"/settings.php"_s;

QCoro::Task<ApiCallResult> usersSettingsPost(QVTMobileApiClient &client, QJsonObject body)
{
    RequestOptions options;
    options.body = QJsonValue(std::move(body));
    auto pending = client.request(u"POST"_s, kUsersSettingsPath, std::move(options));
    co_return co_await std::move(pending);
}

} // namespace

QCoro::Task<QJsonObject> fetchSettingsUsers(QVTMobileApiClient &client)
{
    auto pending = client.request(u"GET"_s, kUsersSettingsPath + u"?action=users_list"_s);
    const ApiCallResult result = co_await std::move(pending);
    co_return asMap(result.data);
}

QCoro::Task<QJsonObject> fetchSettingsUser(QVTMobileApiClient &client, qint64 id)
{
    auto pending = client.request(u"GET"_s, kUsersSettingsPath + u"?action=user_get&id="_s + QString::number(id));
    const ApiCallResult result = co_await std::move(pending);
    co_return asMap(result.data);
}

QCoro::Task<> saveSettingsUser(QVTMobileApiClient &client, QJsonObject data)
{
    QJsonObject body{{u"action"_s, u"user_save"_s}, {u"data"_s, data}};
    auto pending = usersSettingsPost(client, std::move(body));
    co_await std::move(pending);
}

QCoro::Task<> deleteSettingsUser(QVTMobileApiClient &client, qint64 id)
{
    QJsonObject body{{u"action"_s, u"user_delete"_s}, {u"id"_s, id}};
    auto pending = usersSettingsPost(client, std::move(body));
    co_await std::move(pending);
}

QCoro::Task<QJsonObject> fetchSettingsPermissions(QVTMobileApiClient &client)
{
    auto pending = client.request(u"GET"_s, kUsersSettingsPath + u"?action=permissions_get"_s);
    const ApiCallResult result = co_await std::move(pending);
    co_return asMap(result.data);
}

QCoro::Task<QJsonObject> saveSettingsPermissions(QVTMobileApiClient &client, QJsonObject matrix, QString section)
{
    QJsonObject body{{u"action"_s, u"permissions_save"_s}, {u"section"_s, section}, {u"matrix"_s, matrix}};
    auto pending = usersSettingsPost(client, std::move(body));
    const ApiCallResult result = co_await std::move(pending);
    co_return asMap(result.data);
}
