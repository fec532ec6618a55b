#pragma once

// The delivery screen ("Livraison"): one card per own delivery that is ready
// to leave or on the road, in one or three columns, each coloured by the time
// spent on the road, with the driver's actions (take in charge, delivered,
// call, navigation, tracking link, prepared lines).
//
// DeliveryTabState holds the fields, the one-second ticker and every
// operation of the screen; it is tested without painting. DeliveryTab draws
// it: a tick only moves the time badges, a change of the state rebuilds the
// cards.

#include "client/order.h"
#include "kitchen/kitchen_tab_state.h"
#include "platform/image_picker.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QGridLayout;
class QLabel;
class QScrollArea;
class QTimer;
class QVTMobileApiClient;

// What the screen is built from; the shell hands a new one at each refresh
// (the orders: the shell's delivery list, unfiltered).
struct DeliveryTabConfig : KitchenTabConfig
{
};

// The two links of a navigation button: the application's, then the web's.
struct DeliveryNavigationLinks
{
    QString appLink;
    QString webLink;
};

class DeliveryTabState : public KitchenTabState
{
    Q_OBJECT
public:
    explicit DeliveryTabState(DeliveryTabConfig config, QObject *parent = nullptr);

    // Opens an application link (waze:, comgooglemaps:); false when refused.
    std::function<bool(const QUrl &)> openAppLink;

    const DeliveryTabConfig &config() const { return m_config; }
    void setConfig(DeliveryTabConfig config);

    // ---- rules -----------------------------------------------------------
    static bool isDeliveryOrder(const Order &order);
    QList<Order> filteredOrders() const override;
    QDateTime orderStartAt(const Order &order) const;
    qint64 elapsedSeconds(const Order &order) const;
    static int columnsForWidth(int width);
    static QString deliveryAddress(const Order &order);
    // The delivery instructions then the note, trimmed, blanks and repeats left out.
    static QStringList deliveryNotes(const Order &order);
    static QVTMoney deliveryItemsTotal(const Order &order);
    static QString encodedDestination(const Order &order);
    static DeliveryNavigationLinks wazeLinks(const Order &order);
    static DeliveryNavigationLinks googleMapsLinks(const Order &order);
    static bool showsPhotoButton(const Order &order);
    static bool showsTrackingLink(const Order &order);

    // ---- actions -----------------------------------------------------------
    QCoro::Task<> setStatus(Order order, qint64 status);
    void callCustomer(const Order &order);
    void openGoogleMaps(const Order &order);
    void openWaze(const Order &order);
    void openTrackingLink(const Order &order);
    // The application link when it opens, else the web link.
    void launchAppWithFallback(const QString &webLink, const QString &appLink);

    // ---- photos ------------------------------------------------------------
    // No delivery photo yet: capture and send one; else show it.
    QCoro::Task<> handlePhotoButtonTap(Order order);
    QCoro::Task<> uploadDeliveryPhoto(Order order, ImagePickSource source);
    QCoro::Task<> openDeliveryPhotoPreview(Order order);

protected:
    const KitchenTabConfig &kitchenConfig() const override { return m_config; }
    void showFailure(const QString &message) override { showNotice(message); }

private:
    void showNotice(const QString &message);

    DeliveryTabConfig m_config;
};

// The screen.
class DeliveryTab : public QWidget
{
    Q_OBJECT
public:
    using Config = DeliveryTabConfig;
    // Starts the state unless told otherwise (tests set the seams first, then
    // call state()->start()).
    explicit DeliveryTab(Config config, QWidget *parent = nullptr, bool startNow = true);
    ~DeliveryTab() override;

    DeliveryTabState *state() const { return m_state; }
    void setConfig(Config config);
    // The cards shown, in the visible order.
    QList<QWidget *> cards() const { return m_cards; }
    // The cells of the grid, empty ones included.
    int cellCount() const { return m_cellCount; }
    int columns() const { return m_columns; }
    bool showsEmpty() const;
    // Brings the screen up to date with the state (also run by the ticker).
    void render();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildCard(const Order &order);

    DeliveryTabState *m_state = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QGridLayout *m_grid = nullptr;
    QLabel *m_empty = nullptr;
    QList<QWidget *> m_cards;
    QList<std::pair<QLabel *, Order>> m_badges;
    int m_cellCount = 0;
    int m_columns = 0;
    quint64 m_renderedRevision = 0;
};
