#pragma once

// A realistic /orders.php reply, generated: a day of counter, take-away and
// marketplace orders with lines and options, payments, VAT lines, discounts
// and a short history, written the way the backend writes them (French and
// English keys, numbers as text here and there, blanks around some values).
// The same seed always gives the same bytes.

#include <QByteArray>
#include <QJsonObject>

QJsonObject qvtSampleOrderJson(int index, quint32 seed = 1);
QByteArray qvtSampleOrdersReply(int orderCount, quint32 seed = 1);
