// The demo's point of sale: the cash register (open all day) and new orders,
// which join the sample orders.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QJsonObject>

// Both handlers answer JSON posts; the order handler keeps a reference to state, so state must
// outlive the server's handlers.
void demoRegisterPos(FakeBackend &server, DemoState &state)
{
    server.on("POST", FakeBackend::api(QStringLiteral("/dashboard_caisse.php")), [](const FakeRequest &request) {
        // Only the "action" field of the body is read.
        const QString action = request.json().toObject().value(QStringLiteral("action")).toString();
        if (action == QStringLiteral("state"))
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                               {QStringLiteral("state"), QJsonObject{{QStringLiteral("is_open"), 1}}}});
        // Open and close are accepted but change nothing: "state" always reports is_open 1.
        if (action == QStringLiteral("open") || action == QStringLiteral("close"))
            return FakeReply::json(QJsonObject{
                {QStringLiteral("ok"), true},
                {QStringLiteral("message"), QStringLiteral("La caisse de démonstration reste ouverte.")}});
        return refusal(QStringLiteral("Fonction indisponible en démo."), 404);
    });

    server.on("POST", FakeBackend::api(QStringLiteral("/order_new.php")), [&state](const FakeRequest &) {
        // newOrder is supplied elsewhere on the state; until it is set, order creation answers
        // 503. The request body is never read.
        if (!state.newOrder)
            return refusal(QStringLiteral("Création de commande impossible."), 503);
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                           {QStringLiteral("order"), state.newOrder()},
                                           {QStringLiteral("delivery_quote"), QJsonObject()}});
    });
}
