#pragma once

// What the kitchen's two order screens (preparation and delivery) share: the
// one-second ticker, the detail copies of the orders shown and their sync,
// the time colours, the prepared-line toggle and the answers of the order
// actions. Each screen's state adds its own rules and actions.

#include "client/order.h"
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
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QTimer;
class QVTMobileApiClient;
enum class OrderPhotoKind;

// The part of a screen's configuration both screens read.
struct KitchenTabConfig
{
    QList<Order> orders; // the shell's list, unfiltered
    QPointer<QVTMobileApiClient> apiClient;
    qint64 normalSeconds = 400;
    qint64 lateSeconds = 500;
    std::function<void(const Order &)> onOrderUpdated;
};

// What one order action's request gave: the order, else the failure to show
// (the backend's message, else the action's fallback) and the error's status
// text.
struct KitchenActionAnswer
{
    std::optional<Order> order;
    QString failure;
    QString status;
};

using KitchenOrderCall = std::function<QCoro::Task<Order>(QVTMobileApiClient &)>;

// Sends one order action through client (none: the fallback failure). Touches
// nothing but its arguments, so a screen gone meanwhile is no matter.
QCoro::Task<KitchenActionAnswer> qvtRunKitchenOrderAction(QPointer<QVTMobileApiClient> client, KitchenOrderCall call,
                                                          QString fallback);

class KitchenTabState : public QObject
{
    Q_OBJECT
public:
    ~KitchenTabState() override;

    // Seams; tests set them before start().
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    std::chrono::milliseconds tickPeriod{1000};
    // Where notices and dialogs show (the screen's widget); the state itself without one.
    QPointer<QWidget> context;
    // The image picker of the photo capture; null: the program's.
    ImagePicker *picker = nullptr;
    // Replaces the capture dialog and the picker (tests).
    std::function<QCoro::Task<std::optional<PickedImage>>(ImagePickSource)> pickPhoto;
    // How long a stored photo's size is awaited before the preview opens.
    std::chrono::milliseconds photoSizeLimit{4000};

    // Start: the ticker, then the sync.
    void start();
    // End: the ticker stops; answers still to come are dropped.
    void dispose();
    bool shown() const { return !m_disposed; }
    bool tickerRunning() const;
    // Bumped whenever a field changes (not by the ticker).
    quint64 revision() const { return m_revision; }

    // ---- fields ----------------------------------------------------------
    QMap<qint64, Order> detailsById;
    QSet<qint64> loadingDetailIds;
    QSet<qint64> statusBusyIds;
    QSet<qint64> photoBusyIds;
    QSet<QString> itemBusyKeys;

    // ---- rules -----------------------------------------------------------
    // The orders the screen shows, in the list's order.
    virtual QList<Order> filteredOrders() const = 0;
    // The copy a card shows: the stored one, else the list's.
    Order shownOrder(const Order &order) const;
    // The thresholds in force: normal below 1 is 400; late not above normal is normal + 1.
    std::pair<qint64, qint64> thresholds() const;
    // 0 in time, 1 high, 2 late.
    int band(qint64 seconds) const;
    QColor toneColor(qint64 seconds) const;
    QColor toneBg(qint64 seconds) const;
    static QString itemToggleKey(qint64 orderId, qint64 lineId);

    // ---- sync ------------------------------------------------------------
    // Keeps the copies of the orders shown, then reads each one's details.
    QCoro::Task<> syncFromOrders();
    QCoro::Task<> fetchOrderDetails(qint64 id, bool silent = false);

    // ---- actions -----------------------------------------------------------
    QCoro::Task<> togglePreparedItem(Order order, OrderLineItem line);
    QCoro::Task<std::optional<QSize>> resolveNetworkImageSize(QString url);

    // Repaints: bumps the revision and tells the screen.
    void touch();

Q_SIGNALS:
    void changed();

protected:
    explicit KitchenTabState(QObject *parent);

    virtual const KitchenTabConfig &kitchenConfig() const = 0;
    // How the screen shows an action's failure.
    virtual void showFailure(const QString &message) = 0;
    // After start(), once the sync has begun.
    virtual void started() {}
    // The sync keeps only the orders of these ids.
    virtual void keepOnlyOrders(const QSet<qint64> &ids) { Q_UNUSED(ids) }
    // The sync stored this copy of an order shown.
    virtual void orderKept(const Order &stored) { Q_UNUSED(stored) }
    // What the detail read of order id stores: the read copy completed from
    // the stored one; none to store nothing.
    virtual std::optional<Order> detailsToStore(qint64 id, const Order &fetched) const;
    // After a new configuration: the sync when the orders changed, else a repaint.
    void configReplaced(bool ordersChanged);
    bool isStarted() const { return m_started; }
    // Stores an action's answer and tells the shell.
    void storeAnswer(const Order &answer);
    // While shown: the action's answer stored, else its failure shown.
    void settleAction(const KitchenActionAnswer &answer);
    // One action on order id, marked in busyIds while it runs (nothing when
    // id is no order's or already marked): the request, then, while the
    // screen shows, settle(answer) (empty: settleAction) and, when an order
    // came back and thenReadDetails, the order's details read again; last the
    // mark cleared and a repaint.
    QCoro::Task<> runMarkedAction(QSet<qint64> &busyIds, qint64 id, KitchenOrderCall call, QString fallback,
                                  std::function<void(const KitchenActionAnswer &)> settle = {},
                                  bool thenReadDetails = false);
    // The proof photo of that kind: captured and sent (the answer stored, a
    // failure shown), or its preview opened over context.
    QCoro::Task<> uploadOrderPhoto(Order order, OrderPhotoKind kind, ImagePickSource source);
    QCoro::Task<> openOrderPhotoPreview(Order order, OrderPhotoKind kind);
    QObject *noticeContext() { return context ? static_cast<QObject *>(context.data()) : this; }

private:
    QTimer *m_ticker = nullptr;
    bool m_started = false;
    bool m_disposed = false;
    quint64 m_revision = 1;
};
