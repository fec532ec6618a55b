// Stand-in of the order-to-table dialog: the kit dialog "Plan de table",
// which closes with nothing.

#include "callscreens/table_plan_later.h"

#include "frame/white_site_dialog.h"

#include <QLabel>

using namespace Qt::Literals::StringLiterals;

QCoro::Task<std::optional<QString>> qvtOpenOrderTablePlanAssignDialog(QWidget *context, QVTMobileApiClient *client,
                                                                      qint64 orderId, QString orderLabel)
{
    Q_UNUSED(client);
    Q_UNUSED(orderId);
    // Two steps: GCC 12 ends the temporaries of an awaited call too early.
    QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(context, [orderLabel](DialogRoute *) -> QWidget * {
        auto *body = new QLabel(u"Le plan de table n’est pas encore disponible."_s);
        body->setWordWrap(true);
        return new WhiteSiteDialog({.title = u"Plan de table"_s,
                                    .subtitle = orderLabel.trimmed().isEmpty() ? QString()
                                                                               : u"Commande "_s + orderLabel.trimmed(),
                                    .child = body,
                                    .maxWidth = 440});
    });
    co_await std::move(shown);
    co_return std::nullopt;
}
