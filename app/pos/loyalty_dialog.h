#pragma once

// The loyalty dialog "Fidélité" of the order editor: the
// connected customer's points and the rewards to redeem (a reward whose
// article has options goes through the gift-mode options picker), and a
// manual discount on the order or on one line. Its working state lives from
// the opening to the closing; the record is the one fetched at the opening.

#include "client/loyalty_records.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

#include "frame/tap_widget.h"

class DialogRoute;
class OrderLayoutLabPageState;
class QVTMobileApiClient;
class QWidget;

class OrderLoyaltyDialogState : public QObject
{
    Q_OBJECT
public:
    OrderLoyaltyDialogState(OrderLayoutLabPageState *editor, QVTMobileApiClient *client, qint64 orderId,
                            QVTOrderLoyaltyData record, QObject *parent = nullptr);

    const QVTOrderLoyaltyData &record() const { return m_record; }
    qint64 orderId() const { return m_orderId; }

    QString value;                        // the value field's text
    QString discountType = QStringLiteral("amount"); // or "percent"
    QString scope = QStringLiteral("order");          // or "product"
    qint64 selectedLine = 0;              // the line id sent as "product_id"
    bool saving = false;

    // A dropdown choice; a choice without a value sets "amount", "order" or 0.
    void chooseDiscountType(const QVariant &value);
    void chooseScope(const QVariant &value);
    void chooseLine(const QVariant &value);

    QCoro::Task<> saveDiscount();
    QCoro::Task<> redeem(QVTLoyaltyReward reward);

    void attachRoute(DialogRoute *route) { m_route = route; }

Q_SIGNALS:
    void changed();
    // A discount or a reward went through: the dialog closes.
    void closeRequested();

private:
    QPointer<OrderLayoutLabPageState> m_editor;
    QPointer<QVTMobileApiClient> m_client;
    QPointer<DialogRoute> m_route;
    qint64 m_orderId = 0;
    QVTOrderLoyaltyData m_record;
};

// A reward tile: the article's picture (38 × 38), its name and the points
// required. A reward the customer cannot afford shows a lock veil over the
// picture and has no action.
class OrderLoyaltyRewardButton : public TapWidget
{
    Q_OBJECT
public:
    OrderLoyaltyRewardButton(QVTLoyaltyReward reward, std::function<void()> onRedeem, QWidget *parent = nullptr);
    const QVTLoyaltyReward &reward() const { return m_reward; }
    bool locked() const { return !m_reward.affordable; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QVTLoyaltyReward m_reward;
};

// The dialog's body and footer for a state; they follow it.
QWidget *buildOrderLoyaltyDialogBody(OrderLoyaltyDialogState *state);
QWidget *buildOrderLoyaltyDialogFooter(OrderLoyaltyDialogState *state);

