/*
 * Keeps one process-wide scanner factory, polls the signed-in client's QR time-clock state and
 * rebuilds the header from it. PointageQrSurfaceState reads the state at start, on each timer tick
 * and after a dialog closes. It lets only one read run at a time, drops an answer that arrives
 * after the client changed, and emits changed() for each stored state. PointageQrSurface answers
 * changed() with render(), which replaces the shown widget with the one the builder makes from the
 * manual-mode flag and the actions row. The actions open the badge or the scanner through open(),
 * which reads the state again once the dialog ends.
 */
#include "pointage_qr_surface.h"

#include "backoffice/mobile_api_client_pointage.h"
#include "backoffice/pointage_qr_badge.h"
#include "client/mobile_api_client.h"
#include "frame/icons.h"
#include "frame/site_buttons.h"
#include "frame/white_site_dialog.h"
#include "platform/task_launch.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

PointageQrScannerFactory &pointageScannerFactory()
{
    // A function-local static, so the factory exists on first use; it stays empty, and the scan
    // button stays hidden, until qvtSetPointageQrScannerFactory installs one.
    static PointageQrScannerFactory factory;
    return factory;
}

} // namespace

void qvtSetPointageQrScannerFactory(PointageQrScannerFactory factory)
{
    pointageScannerFactory() = std::move(factory);
}

// ---- state -------------------------------------------------------------------------

PointageQrSurfaceState::PointageQrSurfaceState(QVTMobileApiClient *client, QObject *parent)
    : QObject(parent)
    , m_client(client)
{
    // Each tick launches a read, but refresh() returns at once while an earlier read still runs,
    // so slow answers never pile up.
    connect(&m_timer, &QTimer::timeout, this, [this] { qvtLaunch(refresh(), "État du pointage QR"); });
}

void PointageQrSurfaceState::start()
{
    m_timer.start(refreshPeriod);
    qvtLaunch(refresh(), "État du pointage QR");
}

void PointageQrSurfaceState::setClient(QVTMobileApiClient *client)
{
    if (client == m_client)
        return;
    m_client = client;
    // The old client's state is dropped before the signal, so the header renders with no actions
    // until the new client's first read lands.
    m_state.reset();
    Q_EMIT changed();
    qvtLaunch(refresh(), "État du pointage QR");
}

QCoro::Task<> PointageQrSurfaceState::refresh()
{
    if (m_refreshing || !m_client)
        co_return;
    // Both guards outlive the suspension: self tells whether this object was destroyed during the
    // request, and client pins the client the request went to.
    QPointer self(this);
    QPointer<QVTMobileApiClient> client = m_client;
    m_refreshing = true;
    std::optional<PointageQrState> read;
    try {
        read = PointageQrState::fromApiJson(co_await pointageQr(*client, u"state"_s));
    } catch (...) {
        // The last state stays; the next tick tries again.
    }
    // Once the object is gone nothing of it may be touched, not even m_refreshing.
    if (!self)
        co_return;
    m_refreshing = false;
    // An answer from a client that setClient has since replaced is dropped; a read started on
    // client A that returns after a switch to B leaves B's state alone.
    if (read && client == m_client) {
        m_state = read;
        Q_EMIT changed();
    }
}

// ---- header --------------------------------------------------------------------------

PointageQrSurface::PointageQrSurface(QVTMobileApiClient *client, std::function<QCoro::Task<>()> onChanged,
                                     Builder builder, QWidget *parent, bool startNow)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
    , m_builder(std::move(builder))
{
    setObjectName(u"pointageQrSurface"_s);
    m_state = new PointageQrSurfaceState(client, this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(m_state, &PointageQrSurfaceState::changed, this, &PointageQrSurface::render);
    render();
    if (startNow)
        m_state->start();
}

void PointageQrSurface::setBuilder(Builder builder, std::function<QCoro::Task<>()> onChanged)
{
    m_builder = std::move(builder);
    m_onChanged = std::move(onChanged);
    render();
}

QWidget *PointageQrSurface::buildActions()
{
    const std::optional<PointageQrState> &state = m_state->state();
    // The scan button needs both the server's permission and an installed factory.
    const bool canScan = state && state->canScan && pointageScannerFactory();
    // With no state yet, or nothing allowed, the builder gets a null actions row.
    if (!state || (!state->canIssue && !canScan))
        return nullptr;
    auto *row = new QWidget;
    row->setObjectName(u"pointageQrActions"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    KitButtonStyle style;
    style.foreground = qvtThemeAt(this).text;
    style.border = qvtAlpha(qvtThemeAt(this).text, 0.2);
    style.fontSize = 14;
    QPointer self(this);
    if (state->canIssue) {
        QVTCardActionButton::Props props;
        props.icon = u"clock"_s;
        props.label = u"Pointer"_s;
        props.style = style;
        // A press can come after the header is destroyed, so the QPointer is checked before open()
        // starts.
        props.onPressed = [self] {
            if (self)
                qvtLaunch(self->open(false), "Badge de pointage");
        };
        auto *issue = new QVTCardActionButton(props, row);
        issue->setObjectName(u"pointageQrIssue"_s);
        layout->addWidget(issue);
    }
    if (canScan) {
        QVTCardActionButton::Props props;
        props.icon = qvtFeatherName(0xE929); // the camera
        props.style = style;
        props.onPressed = [self] {
            if (self)
                qvtLaunch(self->open(true), "Scanner de pointage");
        };
        auto *scan = new QVTCardActionButton(props, row);
        scan->setObjectName(u"pointageQrScan"_s);
        scan->setToolTip(u"Scanner un QR de pointage"_s);
        scan->setAccessibleName(u"Scanner un QR de pointage"_s);
        scan->setMinimumSize(34, 30);
        layout->addWidget(scan);
    }
    return row;
}

void PointageQrSurface::render()
{
    // The previous widget is hidden at once and deleted later, so a render started from one of its
    // own buttons does not delete a widget still handling that event.
    if (m_shown) {
        m_shown->hide();
        m_shown->deleteLater();
    }
    const bool manual = m_state->state() ? m_state->state()->manualMode : false;
    QWidget *shown = m_builder ? m_builder(manual, buildActions()) : nullptr;
    m_shown = shown;
    if (shown) {
        m_layout->addWidget(shown);
        shown->show();
    }
}

QCoro::Task<> PointageQrSurface::open(bool scanner)
{
    QPointer self(this);
    QPointer<QVTMobileApiClient> client = m_state->client();
    if (!client)
        co_return;
    std::function<QCoro::Task<>()> onChanged = m_onChanged;
    // The factory is copied now, so the dialog keeps the one that was installed when it opened
    // even if another is installed meanwhile.
    PointageQrScannerFactory scannerFactory = pointageScannerFactory();
    if (scanner && !scannerFactory)
        co_return;
    QCoro::Task<std::optional<QVariant>> shown =
        qvtShowBlurDialog(this, [client, scanner, scannerFactory, onChanged](DialogRoute *) -> QWidget * {
            if (scanner)
                return scannerFactory(client, onChanged);
            return new PointageQrBadge(client);
        });
    co_await std::move(shown);
    // The header may have been destroyed while the dialog was open; otherwise the state is read
    // again at once, so a clocking made in the dialog shows without waiting for the next tick.
    if (!self)
        co_return;
    co_await m_state->refresh();
}
