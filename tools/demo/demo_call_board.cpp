// The internal call board of the demo: the sample orders of the business day
// (created since today's service start at 04:00), those in preparation and
// the prepared ones, by the status the orders list shows; a tap moves an
// order on (in preparation → prepared → served, taken away or on its way)
// and the change is pushed on the orders socket.

#include "demo_backend.h"
#include "fake_backend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace {

QJsonObject demoCallBoardOrder(const QJsonObject &order, int statusPreparation)
{
    const QString type = order.value(QStringLiteral("type")).toString();
    QJsonObject out{{QStringLiteral("id"), order.value(QStringLiteral("id"))},
                    {QStringLiteral("reference"), order.value(QStringLiteral("reference"))},
                    {QStringLiteral("display_reference"),
                     QStringLiteral("# %1").arg(order.value(QStringLiteral("id")).toInteger() % 1000)},
                    {QStringLiteral("type"), type},
                    {QStringLiteral("mode"), order.value(QStringLiteral("mode"))},
                    {QStringLiteral("status_preparation"), statusPreparation},
                    {QStringLiteral("logo_url"), QString()},
                    {QStringLiteral("platform_label"), QString()}};
    return out;
}

bool demoCallBoardInDay(const QJsonObject &order, const QString &start, const QString &end)
{
    const QString created = order.value(QStringLiteral("created_at")).toString();
    return (start.isEmpty() || created >= start) && (end.isEmpty() || created <= end);
}

} // namespace

void demoRegisterCallBoard(FakeBackend &server, DemoState &state)
{
    server.onAjax("GET", QStringLiteral("ajax_orders_call_board.php"), [&state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        if (request.queryValue(QStringLiteral("ecran_id")).trimmed().isEmpty())
            return refusal(QStringLiteral("Écran d'appel inconnu."), 400);
        const QString start = request.queryValue(QStringLiteral("start_sql"));
        const QString end = request.queryValue(QStringLiteral("end_sql"));
        QJsonArray prepa;
        QJsonArray ready;
        // Oldest first, as a kitchen calls them.
        const QList<QJsonObject> &orders = state.orderList();
        for (auto it = orders.crbegin(); it != orders.crend(); ++it) {
            if (!demoCallBoardInDay(*it, start, end))
                continue;
            // As the orders list words them: "en préparation" and "préparée".
            const int status = it->value(QStringLiteral("status_code")).toInt();
            if (status == 2)
                prepa.append(demoCallBoardOrder(*it, 1));
            else if (status == 4)
                ready.append(demoCallBoardOrder(*it, 2));
        }
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true},
                                           {QStringLiteral("prepa"), prepa},
                                           {QStringLiteral("ready"), ready}});
    });

    server.onAjax("POST", QStringLiteral("ajax_orders_call_action.php"), [&state](const FakeRequest &request) {
        if (!authorised(request, state))
            return refusal(QStringLiteral("Session expirée."), 401);
        const qint64 id = request.formValue(QStringLiteral("order_id")).toLongLong();
        const int seen = request.formValue(QStringLiteral("status_preparation")).toInt();
        QJsonObject *order = state.orderById ? state.orderById(id) : nullptr;
        if (!order)
            return refusal(QStringLiteral("Commande introuvable."), 404);
        // In preparation → prepared; prepared → served, taken away or on
        // its way, as its mode has it.
        const int next = seen == 2 ? demoNextStatus(4, order->value(QStringLiteral("mode")).toString()) : 4;
        demoSetStatus(*order, next);
        if (state.ordersChanged)
            state.ordersChanged(QStringLiteral("order_status"));
        return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("status_code"), next}});
    });
}
