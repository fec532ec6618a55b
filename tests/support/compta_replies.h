#pragma once

// Accounting replies for tests and benchmarks: a period of a given number of
// days with payments, cash tickets and fiscal events spread over it.

#include <QJsonObject>

// days × (paymentsPerDay payments, as many cash tickets, twice as many events).
QJsonObject qvtComptaReply(int days, int paymentsPerDay);
