#pragma once

// The losses record read from GET "/perte.php": the period the backend used,
// the amount cards with their trends and the lines lost per platform, per
// article and per order. Readers are lenient: a part whose key holds no
// object takes its defaults, a list keeps only its objects.

#include <QJsonObject>
#include <QList>
#include <QString>

// The days of the period (YYYY-MM-DD), those of the comparison period, the
// same four bounds as date-times, and the backend's labels.
struct QVTPertePeriod
{
    QString start;
    QString end;
    QString compare_start;
    QString compare_end;
    QString start_sql;
    QString end_sql;
    QString compare_start_sql;
    QString compare_end_sql;
    QString selected_label;
    QString main_card_label;

    static QVTPertePeriod fromApiJson(const QJsonObject &json);
    bool operator==(const QVTPertePeriod &) const = default;
};

// One amount card ("main", "last30", "last7"): its trend class is lower case
// ("vide" when absent) and its percentage a whole number.
struct QVTPerteCard
{
    QString key;
    QString label;
    double amount = 0.0;
    QString trend_class = QStringLiteral("vide");
    qint64 trend_pct = 0;

    static QVTPerteCard fromApiJson(const QJsonObject &json);
    bool operator==(const QVTPerteCard &) const = default;
};

// One lost line: its label, its duration or moment, its amount, a severity
// and a Feather icon name (both lower case) and the sign written before the
// amount.
struct QVTPerteLine
{
    QString label;
    QString during;
    double amount = 0.0;
    QString severity = QStringLiteral("warning");
    QString icon = QStringLiteral("clock");
    QString amount_prefix;

    static QVTPerteLine fromApiJson(const QJsonObject &json);
    bool operator==(const QVTPerteLine &) const = default;
};

struct QVTPerteResult
{
    QString service_time = QStringLiteral("04:00:00");
    QVTPertePeriod period;
    QList<QVTPerteCard> cards;
    QList<QVTPerteLine> platforms;
    QList<QVTPerteLine> articles;
    QList<QVTPerteLine> orders;

    static QVTPerteResult fromApiJson(const QJsonObject &json);
    bool operator==(const QVTPerteResult &) const = default;
};
