#pragma once

// The pending marketplace orders of the dashboard:
// one card per order whose offer has not expired, in a grid of 1, 3 or 4
// columns by the window's width, each with a button to take the order's
// ready photo. An order leaves the grid by itself when its expiry passes:
// one single-shot timer, a member, always set for the nearest future expiry.

#include "client/order.h"
#include "frame/tap_widget.h"
#include "reports/dashboard_record.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QGridLayout;

class DashboardMarketplaceCards : public QWidget
{
    Q_OBJECT
public:
    struct Props {
        QList<QVTDashboardMarketplaceOrder> orders;
        std::function<void(const Order &)> onPhoto; // the shell's ready-photo upload from the camera
        double width = 0;       // W, the page's width: the slots' widths
        double windowWidth = 0; // the window's width: the number of columns (0: read from the window)
    };
    using NowMs = std::function<qint64()>;

    // nowMs: the clock in epoch milliseconds (none: the system's).
    explicit DashboardMarketplaceCards(Props props, QWidget *parent = nullptr, NowMs nowMs = {});

    // New inputs from the page: the grid is rebuilt and the expiry rescheduled.
    void setProps(Props props);
    const Props &props() const { return m_props; }

    // Cancels the pending timer and sets one for the nearest "expires_at_ms"
    // after now (capped at 24 h, then set again); none when no order has one.
    void scheduleExpiry();
    bool expiryPending() const { return m_expiry.isActive(); }
    int expiryIntervalMs() const { return m_expiry.interval(); }
    // The expiry the pending timer is for (0: none).
    qint64 expiryTargetMs() const { return m_expiryTarget; }

    // The widgets of the last build.
    QList<QWidget *> cards() const { return m_cards; }
    QWidget *blankTile() const { return m_blank; }
    int columns() const { return m_columns; }

    // The orders shown at a moment: "expires_at_ms" 0 or later than now.
    static QList<QVTDashboardMarketplaceOrder> visibleOrders(const QList<QVTDashboardMarketplaceOrder> &orders,
                                                             qint64 nowMs);
    // 1 up to 768, 3 up to 1150, 4 above.
    static int columnsFor(double windowWidth);
    // "assets/images/logo-deliveroo.png" for exactly "deliveroo", else the Uber logo.
    static QString logoAsset(const QString &type);
    // Reference, then " · " and the customer when there is one.
    static QString titleText(const Order &order);

private:
    qint64 now() const;
    void rebuild();
    void onExpiry();

    Props m_props;
    NowMs m_nowMs;
    QTimer m_expiry;
    qint64 m_expiryTarget = 0;
    QGridLayout *m_grid = nullptr;
    QList<QWidget *> m_cards;
    QWidget *m_blank = nullptr;
    int m_columns = 1;
};

// One order's card: platform logo, title and subtitle, photo button.
class DashboardMarketplaceCard : public QWidget
{
    Q_OBJECT
public:
    DashboardMarketplaceCard(QVTDashboardMarketplaceOrder order, std::function<void(const Order &)> onPhoto,
                             QWidget *parent = nullptr);
    const QVTDashboardMarketplaceOrder &order() const { return m_order; }
    TapWidget *photoButton() const { return m_photo; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QVTDashboardMarketplaceOrder m_order;
    TapWidget *m_photo = nullptr;
};
