#pragma once

// Page 1 of the home shell, "Commandes": the period's figure cards over the
// table of orders. The table is one list model and one painting delegate, so
// hundreds of orders scroll without a widget per row; a new list from the
// shell updates the model in place.

#include "client/order.h"
#include "client/orders_result.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QWidget>

#include <array>
#include <functional>
#include <utility>

class ArticlePicture;
class QGridLayout;
class QLabel;
class QListView;
class QPainter;
struct ThemePalette;

// One figure card: its label, value text and trend badge (empty: none).
struct OrdersFigure
{
    QString label;
    QString value;
    QString trend;
    QColor trendColor;
    bool operator==(const OrdersFigure &) const = default;
};

// The four cards: from the statistics when present, else counted from the list.
QList<OrdersFigure> qvtOrdersFigures(const QList<Order> &orders, const QVTOrdersStats &stats);

// The status pill of a row: label and colours of the order's status.
struct OrderStatusBadge
{
    static QString label(const Order &order);
    static QColor color(const Order &order, const ThemePalette &palette);
    static QColor background(const Order &order, const ThemePalette &palette);
};

// The layout rules of one painted row.
struct OrdersTableRow
{
    // Marketplace order without its ready photo yet.
    static bool showsCamera(const Order &order);
    // The display reference, then " | " and the customer when there is one.
    static QString referenceText(const Order &order);
    // Flex of the reference and of the status column on a phone.
    static std::pair<int, int> phoneColumnFlexes(bool cameraShown, const QString &referenceText,
                                                 const QString &statusLabel);
    // Flexes of the reference, date, amount and status columns of a table
    // this wide (0: column not shown); the header row passes no order.
    static std::array<int, 4> columnFlexes(const Order *order, int tableWidth, bool phone);
    // Border of the mode tile by payment status.
    static QColor paymentColor(qint64 paymentStatus);
};

class OrdersListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const Order &orderAt(int row) const { return m_orders.at(row); }
    const QList<Order> &orders() const { return m_orders; }
    // The same orders in the same order: only the changed rows are
    // announced; otherwise the model is reset. False when nothing changed.
    bool setOrders(const QList<Order> &orders);

private:
    QList<Order> m_orders;
};

class OrdersTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // Where the camera button of a row sits (empty when not shown).
    QRect cameraRect(const QRect &rowRect, const Order &order, const QWidget *view) const;
    // The picture of an order's mode tile: its logo URL, else its logo asset
    // (or its mode's), loaded once per distinct picture.
    ArticlePicture *tilePicture(const Order &order) const;

Q_SIGNALS:
    void openRequested(int row);
    void cameraRequested(int row);
    // A tile picture arrived or fell back: the rows are to be painted again.
    void pictureChanged();

private:
    mutable QHash<QString, ArticlePicture *> m_tiles;
};

class OrdersTab : public QWidget
{
    Q_OBJECT
public:
    struct Config
    {
        QList<Order> orders;
        QVTOrdersStats stats;
        bool showStats = false;
        std::function<void(const Order &)> onOpen;
        std::function<void(const Order &)> onReadyPhoto;
    };
    explicit OrdersTab(Config config, QWidget *parent = nullptr);

    // A new list and statistics from the shell.
    void setData(const QList<Order> &orders, const QVTOrdersStats &stats, bool showStats);

    OrdersListModel *model() const { return m_model; }
    QListView *view() const { return m_view; }
    OrdersTableDelegate *delegate() const { return m_delegate; }
    QList<QWidget *> statCards() const;
    // The theme changed: the page paints in the new palette where it stands
    // (the list keeps its scroll place).
    void restyle();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void styleEmptyNotice();
    void showFigures();
    void placeCards();

    Config m_config;
    QWidget *m_statsHost = nullptr;
    QGridLayout *m_statsGrid = nullptr;
    QList<QWidget *> m_cards;
    int m_cardColumns = 0;
    QWidget *m_header = nullptr;
    QLabel *m_empty = nullptr;
    QListView *m_view = nullptr;
    OrdersListModel *m_model = nullptr;
    OrdersTableDelegate *m_delegate = nullptr;
};

// A figure card: the value in large type with its trend pill, the label under.
class OrdersStatCard : public QWidget
{
    Q_OBJECT
public:
    explicit OrdersStatCard(OrdersFigure figure, QWidget *parent = nullptr);
    const OrdersFigure &figure() const { return m_figure; }
    void setFigure(const OrdersFigure &figure);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    OrdersFigure m_figure;
};
