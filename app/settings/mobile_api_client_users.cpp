// Users and role permissions on "/settings.php".

#include "settings/mobile_api_client_users.h"

#include "client/http_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/reply_document.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every user and permission call, read or write, uses this one path.
const QString kUsersSettingsPath = u"/settings.php"_s;

// readDocument is true only for the permissions save. It lets permissionsRecord read
// result.document and keep the reply's member order.
QCoro::Task<ApiCallResult> usersSettingsPost(QVTMobileApiClient &client, QJsonObject body,
                                             bool readDocument = false)
{
    RequestOptions options;
    options.body = QJsonValue(std::move(body));
    options.readDocument = readDocument;
    auto pending = client.request(u"POST"_s, kUsersSettingsPath, std::move(options));
    co_return co_await std::move(pending);
}

// Keeps members in order of first appearance and trims both key and label. For example, keys "
// admin" then "admin " yield one entry "admin" with the first one's label.
QVTPermissionsRecord::Members permissionsMembers(const QList<QPair<QString, QJsonValue>> &fields)
{
    QVTPermissionsRecord::Members members;
    QSet<QString> seen;
    for (const auto &[key, value] : fields) {
        const QString trimmed = key.trimmed();
        if (seen.contains(trimmed))
            continue;
        seen.insert(trimmed);
        members.append({trimmed, qvtString(value).trimmed()});
    }
    return members;
}

// The record in the reply's own member order (read by the fast reader, which
// keeps it; a reply it does not take falls back to the sorted Qt map).
QVTPermissionsRecord permissionsRecord(const ApiCallResult &result)
{
    QVTPermissionsRecord record;
    // Captures record by reference: the fallback branch reads record.map, so record.map must be
    // assigned before the first call, as it is just below.
    const auto members = [&](QLatin1StringView key) {
        QList<QPair<QString, QJsonValue>> fields;
        if (result.document) {
            fields = result.document->fieldsInOrder(key);
        } else {
            const QJsonObject map = qvtMap(record.map.value(key));
            for (auto it = map.begin(); it != map.end(); ++it)
                fields.append({it.key(), it.value()});
        }
        return permissionsMembers(fields);
    };
    // Set before pages, modules and roles are read, because the lambda's fallback depends on it.
    record.map = result.document ? result.document->object() : asMap(result.data);
    record.pages = members("pages"_L1);
    record.modules = members("modules"_L1);
    record.roles = members("roles"_L1);
    return record;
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
    // The reply is awaited for completion only and then dropped.
    QJsonObject body{{u"action"_s, u"user_save"_s}, {u"data"_s, data}};
    auto pending = usersSettingsPost(client, std::move(body));
    co_await std::move(pending);
}

QCoro::Task<> deleteSettingsUser(QVTMobileApiClient &client, qint64 id)
{
    // The id is sent as a JSON number, not as text.
    QJsonObject body{{u"action"_s, u"user_delete"_s}, {u"id"_s, id}};
    auto pending = usersSettingsPost(client, std::move(body));
    co_await std::move(pending);
}

QCoro::Task<QVTPermissionsRecord> fetchSettingsPermissions(QVTMobileApiClient &client)
{
    RequestOptions options;
    // Asks for the document so the permissions members keep the backend's order.
    options.readDocument = true;
    auto pending = client.request(u"GET"_s, kUsersSettingsPath + u"?action=permissions_get"_s, std::move(options));
    const ApiCallResult result = co_await std::move(pending);
    co_return permissionsRecord(result);
}

QCoro::Task<QVTPermissionsRecord> saveSettingsPermissions(QVTMobileApiClient &client, QJsonObject matrix,
                                                          QString section)
{
    // The reply is read into a record the same way as in fetchSettingsPermissions.
    QJsonObject body{{u"action"_s, u"permissions_save"_s}, {u"section"_s, section}, {u"matrix"_s, matrix}};
    auto pending = usersSettingsPost(client, std::move(body), true);
    const ApiCallResult result = co_await std::move(pending);
    co_return permissionsRecord(result);
}
