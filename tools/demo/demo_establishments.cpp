// Sample multi-restaurant data: the account's two establishments, their
// summary for a period (cash register state and five figures), the switch
// to the other establishment and the e-mail verification.
//
// The change streams of the page use the orders socket of demo_orders.cpp
// (same path, same token): each establishment's stream says hello on
// connection and hears every sample order change.
//
// QVT_DEMO_EMAIL_VERIFICATION=1 asks for the e-mail to be confirmed before
// the summary is shown; the code is 123456.

#include "demo_backend.h"
#include "fake_backend.h"

#include "client/app_settings.h"
#include "client/json_coercion.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace {

struct DemoVerification
{
    bool required = false;
    bool codeSent = false;
};

QJsonObject metric(const QString &key, const QString &label, double value, const QString &format,
                   const QString &trend, const QString &pct)
{
    return QJsonObject{{QStringLiteral("key"), key},       {QStringLiteral("label"), label},
                       {QStringLiteral("value"), value},   {QStringLiteral("format"), format},
                       {QStringLiteral("trend_class"), trend}, {QStringLiteral("trend_pct"), pct}};
}

// The figures of an establishment over a number of days.
QJsonArray summaryMetrics(qint64 id, int days)
{
    const bool first = id == 1;
    const double revenue = (first ? 1840.5 : 960.0) * days;
    const int orders = (first ? 64 : 31) * days;
    return QJsonArray{
        metric(QStringLiteral("revenue"), QStringLiteral("Chiffre d'affaires"), revenue, QStringLiteral("money"),
               QStringLiteral("up"), QStringLiteral("8")),
        metric(QStringLiteral("orders"), QStringLiteral("Commandes"), orders, QStringLiteral("count"),
               QStringLiteral("flat"), QStringLiteral("0")),
        metric(QStringLiteral("average_ticket"), QStringLiteral("Panier moyen"), revenue / orders,
               QStringLiteral("money"), first ? QStringLiteral("up") : QStringLiteral("down"),
               first ? QStringLiteral("3") : QStringLiteral("5")),
        metric(QStringLiteral("losses"), QStringLiteral("Pertes"), first ? 2.4 : 3.1, QStringLiteral("percent"),
               QStringLiteral("down"), QStringLiteral("12")),
        metric(QStringLiteral("loss_score"), QStringLiteral("Score pertes"), first ? 18 : 27, QStringLiteral("count"),
               first ? QStringLiteral("down") : QStringLiteral("up"), first ? QStringLiteral("4") : QStringLiteral("9")),
    };
}

// The number of days of the asked period (1 without one).
int periodDays(const FakeRequest &request)
{
    const QDate start = QDate::fromString(request.queryValue(QStringLiteral("start")), Qt::ISODate);
    const QDate end = QDate::fromString(request.queryValue(QStringLiteral("end")), Qt::ISODate);
    if (!start.isValid() || !end.isValid() || end < start)
        return 1;
    return int(std::min<qint64>(start.daysTo(end) + 1, 366));
}

} // namespace

void demoRegisterEstablishments(FakeBackend &server, DemoState &state)
{
    auto verification = std::make_shared<DemoVerification>();
    verification->required = qvtSetting("QVT_DEMO_EMAIL_VERIFICATION", QStringLiteral("0")) == u"1";
    DemoState *st = &state;

    server.on("GET", FakeBackend::api(QStringLiteral("/multi_restaurant.php")),
              [st, verification](const FakeRequest &request) {
                  if (!authorised(request, *st))
                      return refusal(QStringLiteral("Session expirée."), 401);
                  const QList<DemoEstablishmentCard> all = st->establishmentList ? st->establishmentList()
                                                                                 : QList<DemoEstablishmentCard>{};
                  if (request.queryValue(QStringLiteral("view")) != u"summary") {
                      QJsonArray list;
                      for (const DemoEstablishmentCard &e : all)
                          list.append(QJsonObject{{QStringLiteral("id"), e.id},
                                                  {QStringLiteral("name"), e.name},
                                                  {QStringLiteral("address"), e.address},
                                                  {QStringLiteral("ready"), true},
                                                  {QStringLiteral("logo_url"), QString()}});
                      return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                                         {QStringLiteral("can_add"), true},
                                                         {QStringLiteral("can_view"), true},
                                                         {QStringLiteral("establishments"), list}});
                  }
                  QJsonArray list;
                  if (!verification->required) {
                      const int days = periodDays(request);
                      for (const DemoEstablishmentCard &e : all)
                          list.append(QJsonObject{{QStringLiteral("id"), e.id},
                                                  {QStringLiteral("name"), e.name},
                                                  {QStringLiteral("address"), e.address},
                                                  {QStringLiteral("caisse_open"), e.id == 1},
                                                  {QStringLiteral("metrics"), summaryMetrics(e.id, days)}});
                  }
                  return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                                     {QStringLiteral("establishments"), list},
                                                     {QStringLiteral("verification_required"), verification->required}});
              });

    server.on("POST", FakeBackend::api(QStringLiteral("/multi_restaurant.php")),
              [st, verification](const FakeRequest &request) {
                  if (!authorised(request, *st))
                      return refusal(QStringLiteral("Session expirée."), 401);
                  const QJsonObject body = request.json().toObject();
                  const QString action = body.value(QLatin1String("action")).toString();
                  if (action == u"switch") {
                      const qint64 id = qvtInt(body.value(QLatin1String("entreprise")));
                      const std::optional<QJsonObject> payload =
                          st->authPayloadFor ? st->authPayloadFor(id) : std::nullopt;
                      if (!payload)
                          return refusal(QStringLiteral("Établissement introuvable."), 404);
                      st->entreprise = id;
                      return FakeReply::json(*payload);
                  }
                  if (action == u"send_verification") {
                      verification->codeSent = true;
                      qInfo("demo: verification code 123456 sent");
                      return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                                         {QStringLiteral("message"), QStringLiteral("Code envoyé.")}});
                  }
                  if (action == u"verify_email") {
                      const QString code = body.value(QLatin1String("code")).toString().trimmed();
                      if (!verification->codeSent && verification->required)
                          return refusal(QStringLiteral("Demandez d'abord un code."), 400);
                      if (code != u"123456")
                          return refusal(QStringLiteral("Code incorrect."), 400);
                      verification->required = false;
                      return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
                  }
                  if (action == u"generate") {
                      return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                                         {QStringLiteral("code"), QStringLiteral("DEMO-CODE")},
                                                         {QStringLiteral("email"), QStringLiteral("demo@quorvante.fr")}});
                  }
                  return refusal(QStringLiteral("Action inconnue."), 400);
              });
}
