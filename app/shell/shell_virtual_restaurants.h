#pragma once

// The virtual restaurants' part of the home shell's state: who may open the
// dialog, the dialog itself (and the way to the integrations page it offers),
// and the background sync that refreshes the dashboard when a platform
// changed something. The shell reaches it as state.virtualRestaurants().

#include "frame/shell_part.h"

#include <chrono>

class HomeShellState;
class QTimer;

class ShellVirtualRestaurants : public ShellPart
{
    Q_OBJECT
public:
    explicit ShellVirtualRestaurants(HomeShellState &state, QObject *parent = nullptr);

    QTimer *virtualRestaurantsSyncTimer = nullptr;
    bool virtualRestaurantsSyncStarted = false;
    bool virtualRestaurantsSyncBusy = false;
    // The first background sync after start-up, then its period (tests shorten both).
    std::chrono::milliseconds virtualRestaurantsSyncDelay{15000};
    std::chrono::milliseconds virtualRestaurantsSyncPeriod{60000};

    bool canOpenVirtualRestaurants() const;
    QCoro::Task<> openVirtualRestaurantsModal();
    void startVirtualRestaurantsSync();
    QCoro::Task<> syncVirtualRestaurantsSilently();

    void shellDisposed() override;

private:
    HomeShellState &m_state;
};
