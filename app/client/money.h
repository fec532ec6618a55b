#pragma once

// Exact money. Amounts arrive as euros in doubles and typed texts; QVTMoney
// holds them as a whole count of ten-thousandths of a euro, read from the
// amount's shortest decimal form (so 1.245 is 1.245, not 1.24499999…), and
// every sum, difference, product by a quantity, clamp and comparison is made
// on that count. Rounding to the cent, halves away from zero, happens only
// where an amount is written for a person ("12.50€") or sent as two decimals,
// never to the terms of a sum: 2 × (1.245 + 0.115) is 2.72, not 2.74.

#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <compare>
#include <optional>

class QVTMoney
{
public:
    // Decimals kept: what the backend sends beyond them is rounded, halves
    // away from zero.
    static constexpr int decimals = 4;
    static constexpr qint64 unitsPerEuro = 10'000;
    static constexpr qint64 unitsPerCent = 100;
    // The largest amount read from outside, either sign: 99 999 999 999.9999
    // (15 significant digits, all exact in a double). Beyond it an amount is
    // refused.
    static constexpr qint64 maxUnits = 999'999'999'999'999;

    constexpr QVTMoney() = default;
    static constexpr QVTMoney fromCents(qint64 cents) { return fromUnits(cents * unitsPerCent); }
    static constexpr QVTMoney fromUnits(qint64 units)
    {
        QVTMoney m;
        m.m_units = units;
        return m;
    }
    // The amount of a double, read from its shortest decimal text; none for
    // not-a-number, an infinity or an amount beyond maxUnits.
    static std::optional<QVTMoney> fromEuros(double euros);
    // A decimal text: an optional "-", digits, and optionally "." or "," with
    // more digits ("12", "-3.5", "0,115", ".5"); none for anything else or an
    // amount beyond maxUnits.
    static std::optional<QVTMoney> fromDecimalText(QStringView text);

    constexpr qint64 units() const { return m_units; }
    // Cents, halves away from zero: 1.005 → 101, -1.005 → -101.
    qint64 roundedCents() const;
    // Cents cut towards zero: 0.999 → 99, -12.349 → -1234.
    qint64 truncatedCents() const;
    QVTMoney roundedToCent() const { return fromCents(roundedCents()); }
    // The double nearest to the exact amount (for JSON numbers and records).
    double toEuros() const;
    // The exact amount, shortest: "19.2", "-3", "1.2345".
    QString decimalText() const;

    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }
    constexpr bool isPositive() const { return m_units > 0; }

    // Exact; a result past the 64-bit count saturates instead of wrapping.
    QVTMoney operator+(QVTMoney other) const;
    QVTMoney operator-(QVTMoney other) const;
    QVTMoney operator-() const;
    QVTMoney operator*(qint64 quantity) const;
    QVTMoney &operator+=(QVTMoney other) { return *this = *this + other; }
    QVTMoney &operator-=(QVTMoney other) { return *this = *this - other; }

    constexpr auto operator<=>(const QVTMoney &) const = default;

private:
    qint64 m_units = 0;
};

// The amount of a double, 0 when it is refused (not a number, beyond range).
QVTMoney qvtMoney(double euros);
// The larger of 0 and the amount.
inline QVTMoney qvtAtLeastZero(QVTMoney amount)
{
    return amount.isNegative() ? QVTMoney() : amount;
}

// "12.50€", "-3.00€": rounded to the cent, two decimals, a point, the euro
// sign right after.
QString qvtMoneyText(QVTMoney amount);
// Two decimals, no currency, rounded to the cent: "22.50", "-3.00".
QString qvtAmountText(QVTMoney amount);
// Guard against writing a double or a count of something else as money.
QString qvtMoneyText(double) = delete;
QString qvtMoneyText(qint64) = delete;
QString qvtMoneyText(int) = delete;

// The one input rule of typed amounts: up to 6 digits, then optionally "."
// or "," and up to 2 digits (the empty text passes). So no typed amount goes
// beyond 999999.99.
const QRegularExpression &qvtMoneyInputPattern();
inline constexpr qint64 qvtMoneyInputMaxCents = 99'999'999;
// A typed amount under that rule ("12,5" is 12.50); none for a text the rule
// refuses. The empty text and a lone separator read as 0.
std::optional<QVTMoney> qvtTypedMoney(const QString &text);
