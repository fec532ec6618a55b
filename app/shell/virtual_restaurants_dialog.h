#pragma once

// "Restaurants connectés": the establishment's shop fronts on the delivery
// platforms with their status, each with a pause or play button. Opened from
// the top bars and the dashboard; a list without any restaurant shows the
// invitation to connect the platforms instead.

#include "client/notices.h"
#include "frame/white_site_dialog.h"
#include "shell/virtual_restaurant.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QVBoxLayout;
class QVTMobileApiClient;

// The tone of a row, from its status label: online (green), paused (red),
// anything else (blue-grey).
QColor virtualRestaurantToneColor(const QVTVirtualRestaurant &restaurant);
QColor virtualRestaurantToneBg(const QVTVirtualRestaurant &restaurant);
// The tone of the notice after a pause or play, from the backend's message.
QVTNoticeTone virtualRestaurantToggleNoticeTone(const QString &action, const QString &message);

// What the button at the right of a row offers.
enum class VirtualRestaurantRowAction { None, Busy, Pause, Play };

struct VirtualRestaurantsDialogConfig
{
    QVTMobileApiClient *client = nullptr;
    std::function<void()> onConnect;            // none: the connect banner is inert
    std::function<QCoro::Task<>()> onChanged;   // after each pause or play
};

class VirtualRestaurantsDialogState : public QObject
{
    Q_OBJECT
public:
    explicit VirtualRestaurantsDialogState(VirtualRestaurantsDialogConfig config, QObject *parent = nullptr);

    const VirtualRestaurantsDialogConfig &config() const { return m_config; }

    bool loading = true;
    QString error;
    QString tokenError;
    QList<QVTVirtualRestaurant> items;
    QString busyUuid; // the restaurant whose pause or play runs; "" = none
    bool empty = false; // the last successful load returned no restaurant

    // Reads the list; with withLoader the rows give way to the loader first.
    QCoro::Task<> load(bool withLoader = true);
    // Pauses or resumes the restaurant (one request at a time).
    QCoro::Task<> toggle(QVTVirtualRestaurant restaurant);
    VirtualRestaurantRowAction rowAction(const QVTVirtualRestaurant &restaurant) const;
    static QColor toneColor(const QVTVirtualRestaurant &restaurant) { return virtualRestaurantToneColor(restaurant); }
    static QColor toneBg(const QVTVirtualRestaurant &restaurant) { return virtualRestaurantToneBg(restaurant); }

Q_SIGNALS:
    void changed();
    // A notice to show; no tone: the notice infers it from its words.
    void notice(const QString &message, std::optional<QVTNoticeTone> tone);

private:
    VirtualRestaurantsDialogConfig m_config;
    QPointer<QVTMobileApiClient> m_client;
};

class VirtualRestaurantsDialog : public WhiteSiteDialog
{
    Q_OBJECT
public:
    explicit VirtualRestaurantsDialog(VirtualRestaurantsDialogConfig config, QWidget *parent = nullptr);
    VirtualRestaurantsDialogState *state() const { return m_state; }

    // The button at the right of a row.
    QWidget *rowAction(const QVTVirtualRestaurant &restaurant);

private:
    void render();
    QWidget *buildRow(const QVTVirtualRestaurant &restaurant);

    VirtualRestaurantsDialogState *m_state = nullptr;
    QWidget *m_content = nullptr;
};
