#include "dashboard_record.h"

#include "client/json_coercion.h"
#include "client/http_text.h"

using namespace Qt::Literals::StringLiterals;

QVTDashboardPointageUser QVTDashboardPointageUser::fromApiJson(const QJsonObject &json)
{
    QVTDashboardPointageUser u;
    u.id = qvtInt(json.value("id"_L1));
    u.name = qvtString(json.value("name"_L1));
    u.image_url = qvtString(json.value("image_url"_L1));
    u.running = qvtBool(json.value("running"_L1));
    u.worked_today = qvtBool(json.value("worked_today"_L1));
    u.no_work_today = qvtBool(json.value("no_work_today"_L1), true);
    u.start_hm = qvtString(json.value("start_hm"_L1));
    u.last_end_hm = qvtString(json.value("last_end_hm"_L1));
    u.worked_seconds = qvtInt(json.value("worked_seconds"_L1));
    return u;
}

QVTDashboardCaisse QVTDashboardCaisse::fromApiJson(const QJsonObject &json)
{
    QVTDashboardCaisse c;
    c.is_open = qvtInt(json.value("is_open"_L1));
    c.x_count = qvtInt(json.value("x_count"_L1));
    c.action_label = qvtString(json.value("action_label"_L1), u"Ouvrir la caisse"_s);
    c.action_tone = qvtString(json.value("action_tone"_L1), u"success"_s);
    c.auto_message = qvtString(json.value("auto_message"_L1));
    return c;
}

QVTStartPrompts QVTStartPrompts::fromApiJson(const QJsonObject &json)
{
    QVTStartPrompts p;
    p.connect = qvtBool(json.value("connect"_L1));
    p.inventory = qvtBool(json.value("inventory"_L1));
    p.lock = qvtBool(json.value("lock"_L1));
    p.settings = qvtBool(json.value("settings"_L1));
    return p;
}

QVTDashboardResult QVTDashboardResult::fromApiJson(const QJsonObject &json)
{
    QVTDashboardResult r;
    r.service_time = qvtString(json.value("service_time"_L1), u"04:00:00"_s);
    r.lock_value = qvtString(json.value("lock_value"_L1), u"10m"_s);
    r.lock_seconds = qvtInt(json.value("lock_seconds"_L1), 600);
    r.start_sql = qvtString(json.value("start_sql"_L1));
    r.end_sql = qvtString(json.value("end_sql"_L1));
    r.period_label = qvtString(json.value("period_label"_L1));
    r.module_permissions = qvtBoolMap(json.value("module_permissions"_L1));
    r.pointage_qr_available = qvtBool(json.value("pointage_qr_available"_L1));
    for (const QJsonObject &user : qvtMapList(json.value("pointage_users"_L1)))
        r.pointage_users.append(QVTDashboardPointageUser::fromApiJson(user));
    r.caisse = QVTDashboardCaisse::fromApiJson(asMap(json.value("caisse"_L1)));
    r.start_prompts = QVTStartPrompts::fromApiJson(asMap(json.value("start_prompts"_L1)));
    r.hygiene = asMap(json.value("hygiene"_L1));
    return r;
}
