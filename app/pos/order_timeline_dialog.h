#pragma once

// The history of an order ("Timeline"): one card per recorded action.

#include "client/order.h"

#include <QColor>
#include <QList>
#include <QString>

class QWidget;

// The colour of a tone: green, red, or orange for any other.
QColor qvtTimelineToneColor(const QString &tone);
// The icon of an event's icon name: one of the known names, else "clock".
QString qvtTimelineIconName(const QString &icon);
// The source as shown: the counter's and the app's own sources read
// "Cuisine" in an editor opened from the kitchen ("prepare"), else "Caisse".
QString qvtTimelineSourceText(const QString &source, const QString &origin);
// "Titre détails" and the meta line (date • user • source).
QString qvtTimelineTitle(const OrderTimelineEvent &event);
QString qvtTimelineMeta(const OrderTimelineEvent &event, const QString &origin);

// The dialog's body: the error, the empty notice or the cards, then "Fermer".
QWidget *qvtBuildOrderTimelineBody(const QList<OrderTimelineEvent> &events, const QString &error,
                                   const QString &origin);
