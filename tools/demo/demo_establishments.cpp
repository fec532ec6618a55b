// Sample multi-restaurant data: the account's two establishments, their
// summary for a period (cash register state and five figures, the signed-in
// establishment's from its own orders and losses), the switch to the other
// establishment and the e-mail verification.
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
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <memory>

namespace {

// Shared by the GET and POST handlers through one shared pointer, so a code sent or an e-mail
// confirmed through POST changes what the next GET summary returns.
struct DemoVerification
{
    // While true, the summary view answers with an empty establishment list and
    // verification_required true; only a successful verify_email clears it, and nothing in this
    // function sets it back.
    bool required = false;
    // Set by send_verification and never cleared, so one request for a code allows any number of
    // later verify_email attempts.
    bool codeSent = false;
};

// Builds one summary figure; trend class and trend percentage travel as strings, while the value
// stays a number whose meaning the format key gives (money, count or percent).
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
    // Id 1 gets the first set of canned figures and every other id gets the second set.
    const bool first = id == 1;
    // Revenue and orders both scale with days, so the average ticket does not: for id 1 it is
    // 1840.5 / 64 ≈ 28.76 whatever the period; orders is never zero because periodDays returns at
    // least 1.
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

// The figures of the signed-in establishment over business days first..last:
// the orders' sales, paid orders and losses, as its own pages count them,
// against the same number of days just before.
QJsonArray storyMetrics(DemoState &state, const QDate &first, const QDate &last)
{
    // Inclusive day count; the comparison period is the same number of days ending the day before
    // first, e.g. a three-day period is compared with the three days just before it.
    const qint64 span = first.daysTo(last) + 1;
    const DemoFigures now = demoFigures(demoOrdersOfDays(state, first, last));
    const DemoFigures before = demoFigures(demoOrdersOfDays(state, first.addDays(-span), first.addDays(-1)));
    // Losses are set against salesCents below, so they are taken in the same unit as the sales in
    // cents.
    const qint64 lost = demoLosses(state, first, last).total();
    const qint64 lostBefore = demoLosses(state, first.addDays(-span), first.addDays(-1)).total();
    // A zero percentage always shows as flat, whatever direction demoTrend reported.
    const auto trended = [](const QString &key, const QString &label, double value, const QString &format,
                            const DemoTrend &trend) {
        return metric(key, label, value, format, trend.percent == 0 ? QStringLiteral("flat") : trend.direction,
                      QString::number(trend.percent));
    };
    const double sales = double(now.salesCents) / 100;
    // Average per paid order in euros; zero when there are no paid orders, which avoids a division
    // by zero.
    const double average = now.paidOrders > 0 ? sales / now.paidOrders : 0;
    const double averageBefore = before.paidOrders > 0 ? double(before.salesCents) / 100 / before.paidOrders : 0;
    // Losses as a percentage of sales with one decimal: 2450 lost on 100000 gives round(24.5) =
    // 25, then 2.5; zero when there were no sales.
    const double share = now.salesCents > 0 ? std::round(1000.0 * double(lost) / double(now.salesCents)) / 10 : 0;
    const double shareBefore =
        before.salesCents > 0 ? std::round(1000.0 * double(lostBefore) / double(before.salesCents)) / 10 : 0;
    // The loss score is the loss share rounded to a whole number, so 2.5 percent scores 3 and its
    // trend compares rounded values too.
    return QJsonArray{
        trended(QStringLiteral("revenue"), QStringLiteral("Chiffre d'affaires"), sales, QStringLiteral("money"),
                demoTrend(double(now.salesCents), double(before.salesCents))),
        trended(QStringLiteral("orders"), QStringLiteral("Commandes"), now.paidOrders, QStringLiteral("count"),
                demoTrend(now.paidOrders, before.paidOrders)),
        trended(QStringLiteral("average_ticket"), QStringLiteral("Panier moyen"), std::round(average * 100) / 100,
                QStringLiteral("money"), demoTrend(average, averageBefore)),
        trended(QStringLiteral("losses"), QStringLiteral("Pertes"), share, QStringLiteral("percent"),
                demoTrend(share, shareBefore)),
        trended(QStringLiteral("loss_score"), QStringLiteral("Score pertes"), std::llround(share), QStringLiteral("count"),
                demoTrend(std::llround(share), std::llround(shareBefore))),
    };
}

// The number of days of the asked period (1 without one).
int periodDays(const FakeRequest &request)
{
    // Start and end are read as ISO dates; a missing or malformed value makes the date invalid.
    const QDate start = QDate::fromString(request.queryValue(QStringLiteral("start")), Qt::ISODate);
    const QDate end = QDate::fromString(request.queryValue(QStringLiteral("end")), Qt::ISODate);
    // Missing, invalid or reversed dates fall back to a single day.
    if (!start.isValid() || !end.isValid() || end < start)
        return 1;
    // Inclusive count capped at 366, so start equal to end gives 1 and a full year's range gives
    // at most 366.
    return int(std::min<qint64>(start.daysTo(end) + 1, 366));
}

} // namespace

// Registers a GET and a POST handler on the same multi_restaurant.php path; both keep a raw
// pointer to state, so state must stay alive as long as the server can call them.
void demoRegisterEstablishments(FakeBackend &server, DemoState &state)
{
    auto verification = std::make_shared<DemoVerification>();
    // Read once at registration; only the exact value 1 turns verification on.
    verification->required = qvtSetting("QVT_DEMO_EMAIL_VERIFICATION", QStringLiteral("0")) == u"1";
    DemoState *st = &state;

    server.on("GET", FakeBackend::api(QStringLiteral("/multi_restaurant.php")),
              [st, verification](const FakeRequest &request) {
                  // Both the list and the summary need a valid session; otherwise the reply is a
                  // 401.
                  if (!authorised(request, *st))
                      return refusal(QStringLiteral("Session expirée."), 401);
                  // With no establishment provider set, both views answer with an empty list.
                  const QList<DemoEstablishmentCard> all = st->establishmentList ? st->establishmentList()
                                                                                 : QList<DemoEstablishmentCard>{};
                  // Any view other than summary, including no view at all, gets the plain card
                  // list.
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
                      // The signed-in establishment's figures are its own pages'.
                      QDate first = QDate::fromString(request.queryValue(QStringLiteral("start")), Qt::ISODate);
                      QDate last = QDate::fromString(request.queryValue(QStringLiteral("end")), Qt::ISODate);
                      if (!first.isValid() || !last.isValid() || last < first)
                          first = last = demoBusinessDay(QDateTime::currentDateTime());
                      // Only the signed-in establishment can show an open register (true when no
                      // caisseOpen check is set) and gets figures computed from its orders; every
                      // other card gets the canned figures for the period length.
                      for (const DemoEstablishmentCard &e : all)
                          list.append(QJsonObject{{QStringLiteral("id"), e.id},
                                                  {QStringLiteral("name"), e.name},
                                                  {QStringLiteral("address"), e.address},
                                                  {QStringLiteral("caisse_open"),
                                                   e.id == st->entreprise && (!st->caisseOpen || st->caisseOpen())},
                                                  {QStringLiteral("metrics"),
                                                   e.id == st->entreprise ? storyMetrics(*st, first, last)
                                                                          : summaryMetrics(e.id, days)}});
                  }
                  return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                                     {QStringLiteral("establishments"), list},
                                                     {QStringLiteral("verification_required"), verification->required}});
              });

    server.on("POST", FakeBackend::api(QStringLiteral("/multi_restaurant.php")),
              [st, verification](const FakeRequest &request) {
                  if (!authorised(request, *st))
                      return refusal(QStringLiteral("Session expirée."), 401);
                  // The action field of the JSON body selects one of the branches below.
                  const QJsonObject body = request.json().toObject();
                  const QString action = body.value(QLatin1String("action")).toString();
                  if (action == u"switch") {
                      // The target establishment id comes from the entreprise field, coerced to an
                      // integer.
                      const qint64 id = qvtInt(body.value(QLatin1String("entreprise")));
                      const std::optional<QJsonObject> payload =
                          st->authPayloadFor ? st->authPayloadFor(id) : std::nullopt;
                      // An unknown id, or no authPayloadFor provider, leaves the signed-in
                      // establishment unchanged.
                      if (!payload)
                          return refusal(QStringLiteral("Établissement introuvable."), 404);
                      // Changing entreprise here makes later summaries compute story figures and
                      // the open register for the new establishment.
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
                      // The missing-code refusal applies only while verification is required; once
                      // it is off, the right code alone succeeds.
                      if (!verification->codeSent && verification->required)
                          return refusal(QStringLiteral("Demandez d'abord un code."), 400);
                      if (code != u"123456")
                          return refusal(QStringLiteral("Code incorrect."), 400);
                      // Clearing the flag lets every later summary request return its figures.
                      verification->required = false;
                      return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
                  }
                  // Always the same fixed code and address, with no state change.
                  if (action == u"generate") {
                      return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                                         {QStringLiteral("code"), QStringLiteral("DEMO-CODE")},
                                                         {QStringLiteral("email"), QStringLiteral("demo@quorvante.fr")}});
                  }
                  // Any other action, or a body without one, is refused with a 400.
                  return refusal(QStringLiteral("Action inconnue."), 400);
              });
}
