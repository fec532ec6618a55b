// The demo establishment's shop fronts on the delivery platforms: one online,
// one paused. Pause and play switch them; a sync reports no change.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// One shop front. `online` alone decides its status fields and the action offered for it.
struct DemoBrand
{
    qint64 id;
    QString uuid;
    QString platform;
    QString name;
    bool online;
};

QJsonObject brandJson(const DemoBrand &b)
{
    // `action` names the call that switches the current state: "pause" for an online brand, "play"
    // for a paused one.
    return QJsonObject{{u"id"_s, b.id},
                       {u"uuid"_s, b.uuid},
                       {u"platform"_s, b.platform},
                       {u"name"_s, b.name},
                       {u"status_label"_s, b.online ? u"En ligne"_s : u"En pause"_s},
                       {u"status_key"_s, b.online ? u"online"_s : u"paused"_s},
                       {u"action"_s, b.online ? u"pause"_s : u"play"_s},
                       {u"can_toggle"_s, true}};
}

} // namespace

void demoRegisterVirtualRestaurants(FakeBackend &server, DemoState &)
{
    // Shared by both handlers, so a pause or play shows in the next GET.
    auto brands = std::make_shared<QList<DemoBrand>>(QList<DemoBrand>{
        {1, u"b7f3c2a0-5d1e-4c8a-9f10-2a6b8c4d1e01"_s, u"uber"_s, u"Chez Margaux – Burgers"_s, true},
        {2, u"d41e9b77-0c3a-4f52-8e6d-7b2a1c9f3e02"_s, u"deliveroo"_s, u"Chez Margaux – Salades"_s, false},
    });

    server.on("GET", FakeBackend::api(u"/virtual_restaurants.php"_s), [brands](const FakeRequest &) {
        QJsonArray items;
        for (const DemoBrand &b : *brands)
            items.append(brandJson(b));
        return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"items"_s, items}, {u"token_error"_s, u""_s}});
    });

    server.on("POST", FakeBackend::api(u"/virtual_restaurants.php"_s), [brands](const FakeRequest &request) {
        const QJsonObject body = request.json().toObject();
        const QString action = body.value(u"action"_s).toString();
        // Sync changes nothing and always reports 0 changes.
        if (action == "sync"_L1)
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"changed"_s, 0}});
        // Unknown actions are refused with 400 before any uuid lookup.
        if (action != "pause"_L1 && action != "play"_L1)
            return FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Action inconnue."_s}}, 400);
        const QString uuid = body.value(u"uuid"_s).toString();
        for (DemoBrand &b : *brands) {
            if (b.uuid != uuid)
                continue;
            // Only "play" sets it online. Repeating the current state's action succeeds and leaves
            // it as it was.
            b.online = action == "play"_L1;
            return FakeReply::json(QJsonObject{
                {u"ok"_s, true},
                {u"message"_s, b.online ? u"Restaurant remis en ligne."_s : u"Restaurant mis en pause."_s}});
        }
        // Reached when no brand has the given uuid, including an empty or missing one.
        return FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Restaurant introuvable."_s}}, 404);
    });
}
