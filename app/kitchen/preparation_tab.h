#pragma once

// The kitchen screen ("Préparation"): one card per order in preparation, in
// one to three columns, restricted to this device's zone, with the lines that
// changed recently pulsing and announced by a sound, and every order coloured
// by the time it has spent in preparation.
//
// PreparationTabState holds the fields, the one-second ticker and every
// operation of the screen (rules, detail sync, announcements, card contents,
// actions); it is tested without painting. PreparationTab draws it and keeps
// its card widgets across ticks: a tick only moves the elapsed chips unless a
// card's content changed.

#include "client/order.h"
#include "client/orders_result.h"
#include "client/notices.h"
#include "kitchen/kitchen_tab_state.h"
#include "platform/image_picker.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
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

class QScrollArea;
class QTimer;
class QVTMobileApiClient;
class PrepCard;
class PrepGrid;

// What the screen is built from; the shell hands a new one at each refresh.
struct PreparationTabConfig : KitchenTabConfig
{
    qint64 preparationZoneId = 0; // 0: every zone
    QMap<qint64, QSet<qint64>> preparationLineIds;
    QMap<qint64, QList<PreparationLineChange>> preparationChanges;
    std::function<void(qint64)> onZoneOrderCompleted;
    // Orders whose ready photo is being sent from another screen.
    QSet<qint64> readyPhotoBusyIds;
};

// The buttons of a card's action row.
enum class PrepActionKind { DelayControl, Accept, Reject, Done, Delay, Contact, Priority, Photo, Clear, Print };

struct PrepAction
{
    PrepActionKind kind = PrepActionKind::Done;
    bool busy = false;
    bool operator==(const PrepAction &) const = default;
};

// One line of a card: the line shown and its visible change, if any.
struct PrepShownLine
{
    OrderLineItem line;
    std::optional<PreparationLineChange> change;
    bool toggling = false; // its prepared toggle runs
    bool struck = false;   // prepared and not changed
    bool tappable = false;
    bool operator==(const PrepShownLine &) const = default;
};

// Everything a card shows but its elapsed time.
struct PrepCardModel
{
    Order order;
    QList<PrepShownLine> lines;
    int band = 0; // 0 in time, 1 high, 2 late
    QColor tone;
    QColor toneBackground;
    bool cancelled = false;
    bool priority = false;
    QString banner;   // the cancellation banner; empty: none
    QString customer; // the customer text
    bool showsOrderCount = false;
    bool statusBusy = false;
    int delayMinutes = 0;
    QList<PrepAction> actions;
    bool operator==(const PrepCardModel &) const = default;
};

class PreparationTabState : public KitchenTabState
{
    Q_OBJECT
public:
    explicit PreparationTabState(PreparationTabConfig config, QObject *parent = nullptr);

    // Seams; tests set them before start().
    std::chrono::milliseconds cancelCloseDelay{700};
    // The system's alert sound, played when the host cannot play the change sound.
    std::function<void()> beep;

    const PreparationTabConfig &config() const { return m_config; }
    // A new configuration from the shell.
    void setConfig(PreparationTabConfig config);

    // ---- fields ----------------------------------------------------------
    QMap<qint64, int> delayMinutesByOrder;
    QSet<qint64> printBusyIds;
    QSet<qint64> delayBusyIds;
    QMap<qint64, QDateTime> announcedChanges;

    // ---- rules -----------------------------------------------------------
    QList<Order> filteredOrders() const override;
    QDateTime orderStartAt(const Order &order) const;
    // The start as ms since the epoch; none when unreadable (then it is now).
    std::optional<qint64> orderStartMs(const Order &order) const;
    qint64 elapsedSeconds(const Order &order) const;
    qint64 elapsedSecondsAt(const Order &order, qint64 nowMs) const;
    static QString elapsedLabel(qint64 seconds);
    static bool isMarketplaceOrder(const Order &order);
    static bool isUberOrder(const Order &order);
    static bool isDeliverooOrder(const Order &order);
    std::optional<QDateTime> parsePlatformEstimateAt(const Order &order) const;
    int estimateInitialDelayMinutes(const Order &order) const;
    static int columnsForWidth(int width);

    // ---- announcements ---------------------------------------------------------
    void announceChanges();
    void playPreparationChangeSound();

    // ---- cards -------------------------------------------------------------
    PrepCardModel buildPrepCard(const Order &order) const;
    // The ids of an order's changes highlighted now, in the feed's order.
    QList<qint64> visibleChangeIds(qint64 orderId) const;

    // ---- actions ---------------------------------------------------------------
    QCoro::Task<> setStatus(Order order, qint64 status);
    QCoro::Task<> togglePriority(Order order);
    QCoro::Task<> clearCanceledOrderFromPreparation(Order order);
    QCoro::Task<> printOrder(Order order);
    int delayMinutes(const Order &order) const;
    void changeDelay(const Order &order, int step);
    QCoro::Task<> acceptOrder(Order order);
    QCoro::Task<> delayOrder(Order order, int minutes, bool showFeedback = true);
    // The platform cancellation of the contact dialog: true once stored.
    QCoro::Task<bool> cancelOnPlatform(Order order, QString reason);
    // "tel:" + the phone's digits and "+", then ",," and the code's digits,
    // "*" and "#" when there is a code; empty when the phone has no digit.
    static QUrl callUrl(const QString &phone, const QString &code);
    static void callWithPin(const QString &phone, const QString &code);

    // ---- photos --------------------------------------------------------------------
    // No ready photo yet: capture and send one; else show it.
    QCoro::Task<> handlePhotoButtonTap(Order order);
    QCoro::Task<> uploadReadyPhoto(Order order, ImagePickSource source);
    QCoro::Task<> openReadyPhotoPreview(Order order);

protected:
    const KitchenTabConfig &kitchenConfig() const override { return m_config; }
    void showFailure(const QString &message) override { showNotice(message); }
    void started() override { announceChanges(); }
    void keepOnlyOrders(const QSet<qint64> &ids) override;
    void orderKept(const Order &stored) override;
    // Only orders still shown; the priority stays the one set here, the
    // lines are the read ones.
    std::optional<Order> detailsToStore(qint64 id, const Order &fetched) const override;

private:
    void showNotice(const QString &message, std::optional<QVTNoticeTone> tone = std::nullopt);

    PreparationTabConfig m_config;
    mutable QHash<QString, std::optional<qint64>> m_startTimes; // start text -> ms since the epoch
};

// The Uber Eats cancellation reasons, in the dialog's order: code and label.
struct PrepCancelReason
{
    const char *code;
    const char *label;
};
extern const PrepCancelReason kPrepCancelReasons[6];

// The screen.
class PreparationTab : public QWidget
{
    Q_OBJECT
public:
    using Config = PreparationTabConfig;
    // Starts the state unless told otherwise (tests set the seams first, then
    // call state()->start()).
    explicit PreparationTab(Config config, QWidget *parent = nullptr, bool startNow = true);
    ~PreparationTab() override;

    PreparationTabState *state() const { return m_state; }
    // A new configuration from the shell.
    void setConfig(Config config);
    // The cards shown, in the visible order.
    QList<PrepCard *> cards() const;
    int columns() const { return m_columns; }
    bool showsEmpty() const;
    // Brings the screen up to date with the state (also run by the ticker).
    void render();
    // Builds every card again from the state (the delays chosen, the actions
    // on their way), in the palette of now.
    void rebuildCards();

    // The dialogs (they act through the state).
    void openDelayModal(const Order &order);
    void openCancelModal(const Order &order);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutGrid();

    PreparationTabState *m_state = nullptr;
    QScrollArea *m_scroll = nullptr;
    PrepGrid *m_grid = nullptr;
    QWidget *m_empty = nullptr;
    QHash<qint64, PrepCard *> m_cards;
    QList<PrepCard *> m_order;
    // Start of each visible change's pulse (ms since epoch), kept across rebuilds.
    QHash<qint64, qint64> m_fadeStarts;
    int m_columns = 0;
    bool m_renderQueued = false;
    bool m_phone = false;
    quint64 m_renderedRevision = 0;
};
