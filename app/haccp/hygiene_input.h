#pragma once

// What the hygiene entry dialogs do with typed values: temperatures are
// cleaned as typed and travel as the cleaned text (never re-formatted through
// a number); use-by dates ("DLC") keep what was typed and only the request
// carries day/month/year.

#include <QDate>
#include <QString>

#include <optional>

// Decimal comma to point; only ASCII digits, one point and one leading minus.
QString sanitizeTemperatureInput(const QString &text);
// The cleaned text with its sign flipped: "" ↔ "-", "12" ↔ "-12".
QString toggleTemperatureSign(const QString &text);
// The cleaned text read as a decimal number, locale-free; none for "", "-", ".".
std::optional<double> readTemperatureInput(const QString &text);

// Trimmed; YYYY-MM-DD rewritten DD/MM/YYYY; anything else unchanged.
QString normalizeDlc(const QString &text);
// D[D]/M[M]/YY[YY] (two to four year digits) or YYYY-MM-DD; no range test.
bool isValidDlc(const QString &text);
// A date from YYYY-MM-DD, or D[D]{/.-}M[M]{/.-}YY[YY] (day 1..31, month
// 1..12; a two-digit year under 70 is 20xx, else 19xx); a day past the
// month's end rolls into the next month. None otherwise.
std::optional<QDate> parseDlcDate(const QString &text);

// Whether a temperature meets the product type's rule (key trimmed and
// lower-cased): frais 0..4, surgele −25..−15, sensible −2..2, chaud above 63;
// sec and any other key always.
bool isTempConforme(const QString &productType, double celsius);
