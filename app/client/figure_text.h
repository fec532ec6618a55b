#pragma once

// Figures the backend reports, written for a person: an amount sent as a
// plain number, a trend badge and its colours. The orders page, the
// dashboard, the losses and reports pages and the CRM share them.

#include <QColor>
#include <QString>

// Two decimals, a point, no grouping, rounded to the cent half away from
// zero on the amount's exact decimal, then "€": 12.5 → "12.50€", 1.005 →
// "1.01€". A negative amount keeps its sign even when it rounds to zero
// (-0.004 → "-0.00€"); not a number or an infinity reads as 0.
QString qvtFigureMoneyText(double amount);

// The trend badge: "+12,6 %" up → "↑13%", "−3" down → "↓3%", "abc" flat →
// "abc%"; nothing for the class "vide", |v| < 0.0001, and "", "0", "0.0",
// "0%".
QString qvtTrendText(const QString &trendClass, const QString &trendPct);
// The dashboard's trend badge: the same, but every class other than "up" and
// "down", "vide" included, gives the figure and "%" ("vide", "12" →
// "12%"); nothing only for |v| < 0.0001 and "", "0", "0.0", "0%".
QString qvtDashboardTrendText(const QString &trendClass, const QString &trendPct);

// A trend's colour: up green, down red, else navy at 70 % (class trimmed,
// any case).
QColor qvtTrendColor(const QString &trendClass);
// The same for a figure that is better when it falls (losses): up red, down
// green, else navy at 70 %.
QColor qvtTrendColorInverted(const QString &trendClass);
