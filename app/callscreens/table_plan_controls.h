#pragma once

// What the live plan, the editor and the order-to-table dialog draw alike: the
// plan's named colours for both themes, the zone button row, the order badge,
// the accent colour of an occupied table, and the plan's small header buttons.

#include "callscreens/table_plan_records.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QScrollArea>
#include <QString>

#include <functional>

class QPainter;
class QPushButton;
class QHBoxLayout;

// The plan's colours in one place, for a palette (dark or light).
struct TablePlanColors
{
    QColor green{0x58, 0xD1, 0x41};
    QColor orange{0xFD, 0xA6, 0x28};
    QColor red{0xFF, 0x69, 0x61};
    QColor greenTint;
    QColor orangeTint;
    QColor redTint;
    QColor surface;   // plan surface
    QColor outline;   // plan outline
    QColor badgeText{0x11, 0x19, 0x29};
    QColor text;      // on-surface
    QColor textMuted; // on-surface variant
    QColor card;      // the theme's card colour
    bool dark = true;

    static TablePlanColors forPalette(const ThemePalette &palette);
};

// The accent of a table with an order: waiting red, ready orange, else by
// tone ("success" green, "warning"/"defaut" orange, anything else red).
QColor assignedTablePlanColor(const QVTTablePlanStatus &status, bool isReady, bool isWaiting);

// The look of one zone button.
struct TablePlanZoneButtonStyle
{
    QColor foreground;
    QColor disabledForeground;
    QColor background;
    QColor border;
    QColor focusBorder;
    int minHeight = 32;
    int paddingH = 11;
    qreal fontSize = 13;
    int fontWeight = 600;
    int radius = 9;
    // The style sheet of a QPushButton with this look (no hover or press change).
    QString styleSheet() const;
};
TablePlanZoneButtonStyle tablePlanZoneButtonStyle(const ThemePalette &palette, bool selected = false,
                                                  bool compact = false);

// One row of zone buttons (scrolls sideways when too wide). Without an
// on-select action every button is disabled.
class TablePlanZoneButtons : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int maxNameWidth = 180;

    TablePlanZoneButtons(QList<QVTTablePlanZone> zones, qint64 selectedZoneId,
                         std::function<void(qint64)> onSelect, QWidget *parent = nullptr);
    void setZones(QList<QVTTablePlanZone> zones, qint64 selectedZoneId);
    void setOnSelect(std::function<void(qint64)> onSelect);
    QList<QPushButton *> buttons() const { return m_buttons; }
    qint64 selectedZoneId() const { return m_selected; }

private:
    void rebuild();
    QList<QVTTablePlanZone> m_zones;
    qint64 m_selected = 0;
    std::function<void(qint64)> m_onSelect;
    QWidget *m_row = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QList<QPushButton *> m_buttons;
};

// The order badge: a pill 18 high in the given colour holding the order's
// label on the plan, with the restaurant icon when the label states covers.
struct TablePlanBadgeGeometry
{
    static constexpr qreal height = 18;
    static constexpr qreal maxWidth = 112;
    static constexpr qreal padding = 8;
    static constexpr qreal iconSize = 11;
    static constexpr qreal iconGap = 3;
    static constexpr qreal aboveTop = 9; // its top above the table's top edge
};
QFont tablePlanBadgeFont(const QWidget *context = nullptr);
QSizeF tablePlanBadgeSize(const QVTTablePlanOrder &order, const QWidget *context = nullptr);
void qvtPaintTablePlanBadge(QPainter &painter, const QRectF &box, const QVTTablePlanOrder &order,
                            const QColor &fill, const TablePlanColors &colors, const QWidget *context = nullptr);
// The badge's accessible name: the label, with " couverts" when it states covers.
QString tablePlanBadgeAccessibleName(const QVTTablePlanOrder &order);

class TablePlanOrderBadge : public QWidget
{
    Q_OBJECT
public:
    TablePlanOrderBadge(QVTTablePlanOrder order, QColor color, QWidget *parent = nullptr);
    QString text() const { return m_order.labelOnPlan(); }
    bool showsCoversIcon() const { return m_order.badge_has_covers; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QVTTablePlanOrder m_order;
    QColor m_color;
};

// A square header button with an icon and an outline in the plan's outline
// colour; inert and dimmed while disabled.
class TablePlanIconButton : public TapWidget
{
    Q_OBJECT
public:
    TablePlanIconButton(const QString &icon, int side, int iconSize, int radius, QWidget *parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setOnTap(std::function<void()> onTap);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_icon;
    int m_side;
    int m_iconSize;
    int m_radius;
    bool m_active = true;
    std::function<void()> m_onTap;
};
