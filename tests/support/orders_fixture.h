#pragma once

// A realistic /orders.php reply, generated: a day of counter, take-away and
// marketplace orders with lines and options, payments, VAT lines, discounts
// and a short history, written the way the backend writes them (French and
// English keys, numbers as text here and there, blanks around some values).
// The same seed always gives the same bytes.

#include <QByteArray>
#include <QJsonObject>

QJsonObject qvtSampleOrderJson(int index, quint32 seed = 1);
// The orders of indices firstIndex … firstIndex + orderCount − 1 (distinct
// ids), so that consecutive pages of one long list can be generated.
QByteArray qvtSampleOrdersReply(int orderCount, quint32 seed = 1, int firstIndex = 0);
