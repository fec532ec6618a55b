// Sample support code: each request issues a new four-digit code valid for
// two minutes; the telephone support is open from 9:00 to 19:00.

#include "demo_backend.h"
#include "fake_backend.h"

#include "backoffice/support_code.h"

#include <QDateTime>
#include <QJsonObject>
#include <QRandomGenerator>

void demoRegisterSupport(FakeBackend &server, DemoState &state)
{
    DemoState *st = &state;
    server.on("POST", FakeBackend::api(QStringLiteral("/support_code.php")), [st](const FakeRequest &request) {
        if (request.header("authorization") != "Bearer " + st->token.toUtf8())
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), false},
                                               {QStringLiteral("message"), QStringLiteral("Session expirée.")}},
                                   401);
        const int hour = QTime::currentTime().hour();
        const bool open = hour >= 9 && hour < 19;
        const QString code = QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(10000), 4, 10, QLatin1Char('0'));
        return FakeReply::json(QJsonObject{
            {QStringLiteral("ok"), true},
            {QStringLiteral("identifier"), QStringLiteral("QV%1").arg(st->entreprise * 1000 + 482)},
            {QStringLiteral("code"), code},
            {QStringLiteral("remaining_seconds"), 120},
            {QStringLiteral("expires_at"), QDateTime::currentDateTime().addSecs(120).toString(Qt::ISODate)},
            {QStringLiteral("support_is_open"), open},
            {QStringLiteral("support_status_label"), open ? QStringLiteral("ouvert") : QStringLiteral("fermé")},
            {QStringLiteral("support_hours_label"), QStringLiteral("9h – 19h")},
            {QStringLiteral("support_phone_tel"), qvtDefaultSupportPhone()},
        });
    });
}
