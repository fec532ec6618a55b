// Sample sign-in data: the application configuration.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QJsonObject>

void demoRegisterSession(FakeBackend &server, DemoState &state)
{
    Q_UNUSED(state);
    server.on("GET", FakeBackend::api(QStringLiteral("/app_config.php")), [](const FakeRequest &) {
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    });
}
