// The periodic Z ticket viewer.

#include "printing/periodic_ticket_dialog.h"

#include "frame/white_site_dialog.h"
#include "platform/web_view.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

int qvtPeriodicTicketBodyHeight(int screenHeight, int verticalInsets)
{
    // A screen of 800 with no insets gives 655, clamped to 600; a screen of 200 gives 55, raised
    // to 120.
    return std::clamp(screenHeight - verticalInsets - 145, 120, 600);
}

PeriodicTicketDialogState::PeriodicTicketDialogState(QUrl address, QObject *parent)
    : QObject(parent), m_address(std::move(address))
{}

void PeriodicTicketDialogState::open()
{
    // No controller, or an invalid address, fails at once; the view then shows only the failure
    // text.
    m_controller = qvtCreateWebViewController(this);
    if (!m_controller || !m_address.isValid()) {
        fail();
        return;
    }
    m_controller->setJavaScriptEnabled(false);
    const QUrl allowed = m_address;
    // Only the ticket's own address; anything else (a redirect, a link) is
    // refused, and fails the viewer when it would replace the page.
    m_controller->setNavigationFilter([allowed](const QUrl &url, bool) { return url == allowed; });
    // Refused subframe loads are ignored; only a refused main-frame navigation fails the viewer.
    connect(m_controller, &WebViewController::navigationRefused, this, [this](const QUrl &, bool mainFrame) {
        if (mainFrame)
            fail();
    });
    connect(m_controller, &WebViewController::loadFailed, this, &PeriodicTicketDialogState::fail);
    // A finished load that reports no success counts as a failure too.
    connect(m_controller, &WebViewController::loadFinished, this, [this](bool ok) {
        if (!ok) {
            fail();
            return;
        }
        m_loading = false;
        Q_EMIT changed();
    });
    m_controller->loadUrl(m_address);
}

void PeriodicTicketDialogState::fail()
{
    // Repeated failure reports change nothing and emit changed once.
    if (m_failed)
        return;
    m_failed = true;
    m_loading = false;
    Q_EMIT changed();
}

PeriodicTicketView::PeriodicTicketView(QUrl address, QWidget *parent)
    : QWidget(parent), m_state(new PeriodicTicketDialogState(std::move(address), this))
{
    setObjectName(u"periodicTicketView"_s);
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, 800 is assumed; insets are taken as 0 here.
    const int screenHeight = screen ? screen->availableGeometry().height() : 800;
    setFixedHeight(qvtPeriodicTicketBodyHeight(screenHeight, 0));

    m_stack = new QStackedLayout(this);
    // StackAll keeps every layer shown together, so visibility and raise decide what is seen.
    m_stack->setStackingMode(QStackedLayout::StackAll);
    m_failure = new QLabel(u"Impossible de charger le ticket."_s, this);
    m_failure->setObjectName(u"periodicTicketFailure"_s);
    m_failure->setAlignment(Qt::AlignCenter);
    m_loadingLayer = new QWidget(this);
    m_loadingLayer->setObjectName(u"periodicTicketLoading"_s);
    m_loadingLayer->setAutoFillBackground(true);
    QPalette white = m_loadingLayer->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_loadingLayer->setPalette(white);
    auto *spinnerLayout = new QVBoxLayout(m_loadingLayer);
    auto *spinner = new QProgressBar(m_loadingLayer);
    spinner->setRange(0, 0); // busy
    spinner->setMaximumWidth(120);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);

    connect(m_state, &PeriodicTicketDialogState::changed, this, &PeriodicTicketView::render);
    // Opened before the view is added, because the controller and its view exist only after open.
    m_state->open();
    if (m_state->controller())
        m_stack->addWidget(m_state->controller()->view());
    m_stack->addWidget(m_failure);
    m_stack->addWidget(m_loadingLayer);
    render();
}

void PeriodicTicketView::render()
{
    const bool failed = m_state->failed();
    if (m_state->controller() && m_state->controller()->view())
        m_state->controller()->view()->setVisible(!failed);
    m_failure->setVisible(failed);
    // The white layer covers the page only while loading and not failed.
    m_loadingLayer->setVisible(!failed && m_state->loading());
    if (m_loadingLayer->isVisible())
        m_loadingLayer->raise();
}

QCoro::Task<> showPeriodicTicketDialog(QWidget *context, QUrl address)
{
    QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(context, [address](DialogRoute *) {
        return new WhiteSiteDialog({.title = u"Ticket Z périodique"_s, .child = new PeriodicTicketView(address),
                                    .maxWidth = 680, .maxHeight = 750});
    });
    // The dialog's result is ignored; the task ends when the viewer is closed.
    co_await std::move(shown);
}
