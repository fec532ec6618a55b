#pragma once

// The accounting record of a period as the backend computes it: totals, the
// X and Z tickets, cash tickets, payments, totals per payment mode, the
// fiscal event log and the document actions. The page shows the backend's
// display texts as they come; nothing is summed here.

#include <QJsonObject>
#include <QList>
#include <QString>

struct QVTComptaSummary
{
    double sum_paid = 0;
    QString sum_paid_display = QStringLiteral("0.00€");
    qint64 payments_count = 0;
    QString payments_count_display = QStringLiteral("0");
    double sum_tva = 0;
    QString sum_tva_display = QStringLiteral("0.00€");
    qint64 tickets_caisse_count = 0;
    QString tickets_caisse_count_display = QStringLiteral("0");

    static QVTComptaSummary fromApiJson(const QJsonObject &json);
    bool operator==(const QVTComptaSummary &) const = default;
};

// One X ticket (still open) or one Z ticket.
struct QVTComptaTicketZRow
{
    bool is_open = false; // only a JSON true
    qint64 z_number = 0;
    QString date_business;
    QString total_ttc_display = QStringLiteral("0.00€");
    QString print_url;
    QString print_mode = QStringLiteral("default"); // lower case

    static QVTComptaTicketZRow fromApiJson(const QJsonObject &json);
    bool operator==(const QVTComptaTicketZRow &) const = default;
};

struct QVTComptaTicketZSection
{
    qint64 open_count = 0;
    QString open_count_display = QStringLiteral("0");
    qint64 finalized_count = 0;
    QString finalized_count_display = QStringLiteral("0");
    QList<QVTComptaTicketZRow> rows;

    static QVTComptaTicketZSection fromApiJson(const QJsonObject &json);
    bool operator==(const QVTComptaTicketZSection &) const = default;
};

// One cash ticket.
struct QVTComptaTicketCaisseRow
{
    qint64 ticket_no = 0;
    QString date_ticket;
    QString reference;
    qint64 order_id = 0;
    QString status; // "1" paid, "2" partly paid
    QString z_id;
    QString total_ht_display = QStringLiteral("0.00€");
    QString total_tva_display = QStringLiteral("0.00€");
    QString total_ttc_display = QStringLiteral("0.00€");
    QString hash;
    QString hash_previous;
    QString print_url;
    QString print_mode = QStringLiteral("default");

    static QVTComptaTicketCaisseRow fromApiJson(const QJsonObject &json);
    bool operator==(const QVTComptaTicketCaisseRow &) const = default;
};

struct QVTComptaPaymentRow
{
    QString date;
    QString reference;
    QString mode; // normalised mode key
    QString amount_display = QStringLiteral("0.00€");
    QString change_due_display = QStringLiteral("0.00€");
    QString status_label;

    static QVTComptaPaymentRow fromApiJson(const QJsonObject &json);
    bool operator==(const QVTComptaPaymentRow &) const = default;
};

struct QVTComptaMethodTotal
{
    QString label;
    QString total_display = QStringLiteral("0.00€");

    static QVTComptaMethodTotal fromApiJson(const QJsonObject &json);
    bool operator==(const QVTComptaMethodTotal &) const = default;
};

// One entry of the fiscal event log.
struct QVTComptaEventRow
{
    QString event_time;
    QString event_type;
    QString reference;
    qint64 order_id = 0;
    QString payment_method;
    QString amount_display = QStringLiteral("0.00€");
    double total_before = 0;
    double total_after = 0;
    QString before_after_display = QStringLiteral("0.00€ / 0.00€");
    QString hash;
    QString hash_previous;

    static QVTComptaEventRow fromApiJson(const QJsonObject &json);
    bool operator==(const QVTComptaEventRow &) const = default;
};

// One document action (preview, download, print).
struct QVTComptaAction
{
    QString label;
    QString preview_url;
    QString download_url;
    QString print_url;
    QString print_mode = QStringLiteral("default");

    static QVTComptaAction fromApiJson(const QJsonObject &json);
    bool operator==(const QVTComptaAction &) const = default;
};

// The whole "/comptabilite.php" reply.
struct QVTComptaResult
{
    QString service_time = QStringLiteral("04:00:00");
    QString start;
    QString end;
    QString error; // the backend's message, shown above the figures
    QVTComptaSummary summary;
    QList<QVTComptaAction> actions;
    QList<QVTComptaMethodTotal> method_totals;
    QVTComptaTicketZSection ticket_z;
    QList<QVTComptaPaymentRow> payments;
    QList<QVTComptaTicketCaisseRow> tickets_caisse;
    QList<QVTComptaEventRow> events;

    static QVTComptaResult fromApiJson(const QJsonObject &json);
    bool operator==(const QVTComptaResult &) const = default;
};
