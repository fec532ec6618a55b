#pragma once

// Exact money: amounts arrive as euros in doubles; every sum, clamp and
// comparison is made on integer cents read from the amount's shortest decimal
// form (so 1.005 is 1.005, not 1.00499999…), and written back from cents.

#include <QString>
#include <QtGlobal>

// Euros to integer cents, halves away from zero: 1.005 → 101, 2.675 → 268,
// -1.005 → -101. Not-a-number and infinities give 0.
qint64 qvtCents(double euros);
// Euros to integer cents cut towards zero: 0.29 → 29, 0.999 → 99,
// -12.349 → -1234. Not-a-number and infinities give 0.
qint64 qvtCentsTruncated(double euros);

// "12.50€", "-3.00€": two decimals, a point, the euro sign right after.
QString qvtMoneyText(qint64 cents);
// Guard against passing euros where cents are expected.
QString qvtMoneyText(double) = delete;
