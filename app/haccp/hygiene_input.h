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

// The live form of a time field: digits only, at most four, a ":" after the
// second ("123" → "12:3", "12:345" → "12:34", "12:" → "12").
QString maskHmInput(const QString &text);
// A valid time of day as HH:MM ("9h5" → "09:05", "930" → "09:30"); "" when
// there is none (24:00, 12:60, text without digits).
QString normalizeHmInput(const QString &text);
// Whole minutes from start to end, past midnight when the end comes first;
// none when a time is invalid.
std::optional<int> durationMinutesFromHm(const QString &start, const QString &end);
// The time plus the minutes, wrapped at midnight, as HH:MM; "" for an invalid time.
QString addMinutesToHm(const QString &time, int minutes);
// Undoes a double UTF-8 encoding ("CongÃ©lateur" → "Congélateur"). The text
// comes back trimmed and otherwise unchanged when it shows no sign of one,
// holds a character above U+00FF, or its bytes are not valid UTF-8 ("pâte").
QString repairMojibake(const QString &text);

// The advice of the thermal record dialog for a kind ("decongelation",
// "refroidissement", "rechauffement"); "" when there is nothing to report.
QString thermalConformityMessage(const QString &kind, const QString &startTime, const QString &endTime,
                                 const QString &startTemperature, const QString &endTemperature);

// Whether a temperature meets the product type's rule (key trimmed and
// lower-cased): frais 0..4, surgele −25..−15, sensible −2..2, chaud above 63;
// sec and any other key always.
bool isTempConforme(const QString &productType, double celsius);
