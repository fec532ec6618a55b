#pragma once

// The user accounts and the role permissions of the establishment on the
// backend: "/settings.php" with the users and permissions actions. Bodies of
// these writes hold passwords and lock codes: they are never logged.

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

class QVTMobileApiClient;

// GET /settings.php?action=users_list: the reply as a map.
QCoro::Task<QJsonObject> fetchSettingsUsers(QVTMobileApiClient &client);
// GET /settings.php?action=user_get&id=…: the reply as a map (its "user").
QCoro::Task<QJsonObject> fetchSettingsUser(QVTMobileApiClient &client, qint64 id);
// POST {"action": "user_save", "data": data}.
QCoro::Task<> saveSettingsUser(QVTMobileApiClient &client, QJsonObject data);
// POST {"action": "user_delete", "id": id}.
QCoro::Task<> deleteSettingsUser(QVTMobileApiClient &client, qint64 id);

// The permissions record: the reply as a map, and the members of its
// "pages", "modules" and "roles" objects in the order the backend wrote them
// (a Qt map would sort them by key): each the key trimmed and its label
// (qvtString, trimmed); a key met again after trimming keeps its first place.
struct QVTPermissionsRecord
{
    using Members = QList<QPair<QString, QString>>;
    QJsonObject map;
    Members pages;
    Members modules;
    Members roles;

    const Members &rows(const QString &section) const { return section == u"modules" ? modules : pages; }
};

// GET /settings.php?action=permissions_get: the permissions record.
QCoro::Task<QVTPermissionsRecord> fetchSettingsPermissions(QVTMobileApiClient &client);
// POST {"action": "permissions_save", "section": section, "matrix": matrix}:
// the stored record again.
QCoro::Task<QVTPermissionsRecord> saveSettingsPermissions(QVTMobileApiClient &client, QJsonObject matrix,
                                                          QString section);
