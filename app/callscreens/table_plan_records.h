#pragma once

// The dining room's table plan as the back office sends it: a snapshot of
// zones and tables, each table with its state and the order seated at it.
// Plain values read leniently: a missing or mistyped key takes its default.

#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

struct QVTTablePlanZone
{
    qint64 id = 0;
    QString name;

    static QVTTablePlanZone fromApiJson(const QJsonObject &json);
    QJsonObject toApiJson() const;
    bool operator==(const QVTTablePlanZone &) const = default;
};

// The table's state as the backend words it.
struct QVTTablePlanStatus
{
    QString label = QStringLiteral("disponible");
    QString tone = QStringLiteral("second"); // trimmed, lower-cased

    static QVTTablePlanStatus fromApiJson(const QJsonObject &json);
    bool operator==(const QVTTablePlanStatus &) const = default;
};

// The order seated at a table. An id of 0 counts as no order everywhere.
struct QVTTablePlanOrder
{
    qint64 id = 0;
    QString reference;
    QString display_reference;
    QString badge_label;
    bool badge_has_covers = false;
    qint64 status = 0;
    qint64 status_preparation = 0; // 1 in preparation, 2 ready
    qint64 status_paiement = 0;    // 1 paid, 2 partly paid, else unpaid

    static QVTTablePlanOrder fromApiJson(const QJsonObject &json);
    // The text of the table's badge: the badge label, else the display
    // reference unless it names the table itself ("TABLE …"), else "#" and
    // the reference, else empty.
    QString labelOnPlan() const;
    bool operator==(const QVTTablePlanOrder &) const = default;
};

struct QVTTablePlanTable
{
    qint64 id = 0;
    qint64 zoneId = 0;
    QString tableNumber;
    int covers = 2;           // 2, 4, 6, 8 or 10
    double posX = 0;          // top-left corner on the zone's board
    double posY = 0;
    int rotationDeg = 0;      // 0..359
    qint64 orderIndex = 0;
    int widthPx = 80;         // unrotated size
    int heightPx = 100;
    QVTTablePlanStatus status;
    std::optional<QVTTablePlanOrder> order;

    static QVTTablePlanTable fromApiJson(const QJsonObject &json);

    // A changed copy: each given value replaces its field; the id stays; the
    // order goes when clearOrder is set.
    struct Changes
    {
        std::optional<qint64> zoneId;
        std::optional<QString> tableNumber;
        std::optional<int> covers;
        std::optional<double> posX;
        std::optional<double> posY;
        std::optional<int> rotationDeg;
        std::optional<qint64> orderIndex;
        std::optional<int> widthPx;
        std::optional<int> heightPx;
        std::optional<QVTTablePlanStatus> status;
        bool clearOrder = false;
    };
    QVTTablePlanTable copyWith(const Changes &changes) const;

    // The size on the plan: the unrotated box (at least 1 × 1), width and
    // height swapped at exactly 90 and 270 degrees.
    QSizeF renderedSize() const;
    // An order is seated (present, id above 0).
    bool hasOrder() const { return order && order->id > 0; }
    qint64 orderId() const { return hasOrder() ? order->id : 0; }
    bool operator==(const QVTTablePlanTable &) const = default;
};

struct QVTTablePlanResult
{
    QList<QVTTablePlanTable> tables;
    QList<QVTTablePlanZone> zones{QVTTablePlanZone{0, QStringLiteral("Salle principale")}};
    qint64 revision = 0;

    static QVTTablePlanResult fromApiJson(const QJsonObject &json);
};

// The zones when a reply names none: zone 0 "Salle principale".
QList<QVTTablePlanZone> qvtTablePlanDefaultZones();
// The covers a table may have; any other count reads as 2.
int qvtTablePlanCovers(qint64 covers);
// The unrotated size that a number of covers gives (80 wide).
QSize qvtTablePlanSizeForCovers(int covers);
// The key a status label is compared by (accents, case, "_" and "-" folded).
QString qvtTablePlanStatusKey(const QString &label);
// Rotation brought into 0..359.
int qvtTablePlanRotation(qint64 degrees);
