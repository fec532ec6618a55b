#pragma once

// The QR time clock's header: it keeps the signed-in user's time-clock state
// up to date (read at start and every 20 s, one request at a time) and offers
// "Pointer" (the badge) and the scan button, then hands them, with the
// manual-mode flag, to the layout its user gives. The dashboard's time-clock
// card and the time-clock page use it as their header.

#include "backoffice/pointage_qr.h"
#include "client/mobile_api_client.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QVBoxLayout;
class QVTMobileApiClient;

class PointageQrSurfaceState : public QObject
{
    Q_OBJECT
public:
    explicit PointageQrSurfaceState(QVTMobileApiClient *client, QObject *parent = nullptr);

    std::chrono::milliseconds refreshPeriod{20000};

    // None until the first state is read.
    const std::optional<PointageQrState> &state() const { return m_state; }
    bool refreshing() const { return m_refreshing; }
    QVTMobileApiClient *client() const { return m_client; }
    const QTimer &timer() const { return m_timer; }

    // Reads the state now, then every refreshPeriod.
    void start();
    // Another client: the state is forgotten and read again.
    void setClient(QVTMobileApiClient *client);
    // Reads the state unless a read is running; a failure keeps the last one.
    QCoro::Task<> refresh();

Q_SIGNALS:
    void changed();

private:
    QPointer<QVTMobileApiClient> m_client;
    std::optional<PointageQrState> m_state;
    bool m_refreshing = false;
    QTimer m_timer;
};

// The scanner dialog, where it exists (the time clock's scanner installs it):
// builds the dialog for a client and the action run after a recorded scan.
using PointageQrScannerFactory =
    std::function<QWidget *(QVTMobileApiClient *client, std::function<QCoro::Task<>()> onChanged)>;
void qvtSetPointageQrScannerFactory(PointageQrScannerFactory factory);

class PointageQrSurface : public QWidget
{
    Q_OBJECT
public:
    // Builds what the header shows from the manual-mode flag and the actions
    // row (null while there is nothing to offer).
    using Builder = std::function<QWidget *(bool manualMode, QWidget *actions)>;
    PointageQrSurface(QVTMobileApiClient *client, std::function<QCoro::Task<>()> onChanged, Builder builder,
                      QWidget *parent = nullptr, bool startNow = true);

    PointageQrSurfaceState *state() const { return m_state; }
    // A new builder (and change action) from a rebuild of the page: the state
    // and its timer are kept.
    void setBuilder(Builder builder, std::function<QCoro::Task<>()> onChanged);
    // Opens the badge, or the scanner; reads the state again when it closes.
    QCoro::Task<> open(bool scanner);

private:
    void render();
    QWidget *buildActions();

    PointageQrSurfaceState *m_state = nullptr;
    std::function<QCoro::Task<>()> m_onChanged;
    Builder m_builder;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_shown;
};
