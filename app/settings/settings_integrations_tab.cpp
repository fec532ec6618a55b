/*
 * Shows the back office's integrations page in a web view whose controller the state object
 * creates and drives. The tab builds the state, calls start() once, then moves the controller's
 * view into itself beside a centred spinner and an error bar along the bottom. start() wires the
 * controller's load events into the state's flags (requesting, loading, firstLoad, ready, error),
 * and each change emits changed(), which sync() turns into what is visible. After a good load,
 * finishWebViewLoad() runs the reshaping script before the page is marked ready. followTheme()
 * then sends later background changes to a ready page.
 */
#include "settings_integrations_tab.h"

#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "client/wait_latch.h"
#include "frame/icons.h"
#include "frame/sign_in_kit.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "platform/task_launch.h"
#include "platform/web_view.h"
#include "settings/integrations_scripts.h"
#include "settings/mobile_api_client_integrations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

using namespace Qt::Literals::StringLiterals;

namespace {

// Name passed to qvtLaunch with every task this file starts.
const char integrationsWhat[] = "Intégrations";

// The one fixed failure text, used whenever the real cause is not shown: no client, no controller,
// a request that threw, or a load error that is blank or names the token.
QString integrationsFailure()
{
    return u"Impossible de charger les intégrations."_s;
}

// Round button at the right end of the error bar; the tab gives it the action that loads the page
// again.
class IntegrationsReloadButton : public TapWidget
{
public:
    explicit IntegrationsReloadButton(QWidget *parent)
        : TapWidget(parent)
    {
        setObjectName(u"integrationsReload"_s);
        setFixedSize(32, 32);
        setToolTip(u"Recharger"_s);
        setAccessibleName(u"Recharger"_s);
        // Half the 32 px side, so the ripple fills the round button.
        setRippleRadius(16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor red = qvtThemeAt(this).danger;
        // An 18 px icon at (7, 7) is centred, since 7 + 18 + 7 = 32. It takes the danger colour to
        // match the bar's text, and the ripple is painted over it.
        painter.drawPixmap(QPointF(7, 7), qvtIconPixmap(u"refresh-cw"_s, red, 18, devicePixelRatioF()));
        paintRipple(painter, QRectF(rect()));
    }
};

} // namespace

QString integrationsErrorText(const QString &description, const QString &token)
{
    // Trimmed first, so a description of only spaces counts as blank and gets the fixed text. The
    // token is matched both raw and percent-encoded; for example, with token "a/b" a description
    // holding "a%2Fb" is also replaced. An empty token skips the match, because every string
    // contains the empty string.
    const QString text = description.trimmed();
    // The engine's text may name the page's address, and with it the token.
    if (text.isEmpty() || (!token.isEmpty() && (text.contains(token) || text.contains(QString::fromLatin1(
                                                                         QUrl::toPercentEncoding(token))))))
        return integrationsFailure();
    return text;
}

// ---- state ------------------------------------------------------------------------------------

SettingsIntegrationsTabState::SettingsIntegrationsTabState(QVTMobileApiClient *client, QObject *parent)
    : QObject(parent)
    , m_client(client)
{
}

void SettingsIntegrationsTabState::start()
{
    // m_started makes a second call do nothing, so no second controller is created and no signal
    // is connected twice.
    if (m_started)
        return;
    m_started = true;
    m_controller = qvtCreateWebViewController(this);
    m_controller->setJavaScriptEnabled(true);
    // Every link and redirect is followed inside the view, wherever it leads
    // (a marketplace's own sign-in page on the way back to the integrations),
    // a link that asks for a new window included. The address's token stays
    // with the backend whatever loads: the web view sends no referrer to
    // another origin, logs no console message and names no address in its
    // load errors, and its profile keeps nothing on disk.
    m_controller->setNavigationDecider([](const QUrl &, bool, WebViewController::NavigationKind) { return true; });
    // Load events drive the flags: loadStarted hides the view and clears the error, loadError sets
    // the error, and loadFinished either reports a failure or starts the reshape.
    connect(m_controller, &WebViewController::loadStarted, this, &SettingsIntegrationsTabState::onLoadStarted);
    connect(m_controller, &WebViewController::loadError, this, &SettingsIntegrationsTabState::onLoadError);
    connect(m_controller, &WebViewController::loadFinished, this, &SettingsIntegrationsTabState::onLoadFinished);
    connect(ThemeHub::instance(), &ThemeHub::themeChanged, this, &SettingsIntegrationsTabState::followTheme);
    // Run once before the first load so that background already holds the current colour when
    // finishWebViewLoad's script needs it.
    followTheme();
    qvtLaunch(loadWebView(), integrationsWhat);
}

// The reload button calls this as well. It resets to the requesting state and clears the error so
// the bar hides at once. Any throw, from the client check, the address building or the controller,
// ends in the fixed text. firstLoad goes false on failure, so a retry after a failure shows no
// spinner.
QCoro::Task<> SettingsIntegrationsTabState::loadWebView()
{
    requesting = true;
    loading = true;
    ready = false;
    error.clear();
    Q_EMIT changed();
    try {
        if (!m_client)
            throw QVTApiException(u"Session API absente."_s);
        const QUrl url = adminWebViewUrl(*m_client);
        if (!m_controller)
            throw QVTApiException(integrationsFailure());
        m_controller->loadRequest(url, adminWebViewHeaders(*m_client));
        // Only the request is done here; loading stays true until the controller reports that the
        // load finished or failed.
        requesting = false;
        Q_EMIT changed();
    } catch (...) {
        requesting = false;
        loading = false;
        firstLoad = false;
        ready = false;
        error = integrationsFailure();
        Q_EMIT changed();
    }
    co_return;
}

// Every navigation inside the view passes here, so a link followed after the first load hides the
// view again until the reshape has run.
void SettingsIntegrationsTabState::onLoadStarted()
{
    loading = true;
    ready = false;
    error.clear();
    Q_EMIT changed();
}

void SettingsIntegrationsTabState::onLoadError(const QString &description)
{
    loading = false;
    firstLoad = false;
    ready = false;
    // firstLoad goes false, so later loads show no spinner. With no client the token is empty,
    // which skips the token check.
    error = integrationsErrorText(description, m_client ? m_client->token() : QString());
    Q_EMIT changed();
}

void SettingsIntegrationsTabState::onLoadFinished(bool ok)
{
    // A failed load that already reported its own error keeps that text; otherwise onLoadError
    // sets the fixed text from an empty description. A good load is not ready until the reshape
    // script has run.
    if (!ok) {
        if (error.isEmpty())
            onLoadError(QString());
        return;
    }
    qvtLaunch(finishWebViewLoad(), integrationsWhat);
}

QCoro::Task<> SettingsIntegrationsTabState::finishWebViewLoad()
{
    QPointer self(this);
    if (m_controller) {
        // The latch is released by the script's callback or when the controller is destroyed,
        // whichever comes first. doneGuard keeps a late callback from touching the latch after
        // this frame has ended, and self ends the method if the state went away during the wait.
        QVTLatch done;
        QPointer<QVTLatch> doneGuard(&done);
        // The script's own failures are ignored: the page shows as loaded.
        m_controller->runJavaScript(qvtIntegrationsReshapeScript(background), [doneGuard](const QVariant &) {
            if (doneGuard)
                doneGuard->release();
        });
        done.releaseOn(m_controller, &QObject::destroyed);
        co_await qvtWaitFor(done);
    }
    if (!self)
        co_return;
    requesting = false;
    loading = false;
    firstLoad = false;
    // Only now does the view show, and ready lets followTheme send colour changes straight to the
    // page.
    ready = true;
    Q_EMIT changed();
}

void SettingsIntegrationsTabState::followTheme()
{
    const QString colour = qvtIntegrationsColourText(qvtTheme().background);
    // An unchanged colour text sends nothing. Before ready the colour is only stored, and the
    // reshape script carries it to the page.
    if (colour == background)
        return;
    background = colour;
    if (ready && m_controller)
        m_controller->runJavaScript(qvtIntegrationsBackgroundScript(colour));
}

// ---- page ----------------------------------------------------------------------------------------

SettingsIntegrationsTab::SettingsIntegrationsTab(QVTMobileApiClient *client, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"settingsIntegrationsTab"_s);
    m_state = new SettingsIntegrationsTabState(client, this);
    // Must come before controller() is read, since the controller is only created in start().
    m_state->start();
    m_view = m_state->controller()->view();
    // Moved into the tab so that place() can lay it over the tab's whole area.
    m_view->setParent(this);
    m_view->setObjectName(u"integrationsView"_s);
    auto *spinner = new ProgressRing(24, 2.5, this);
    spinner->setObjectName(u"integrationsSpinner"_s);
    spinner->setInset(2);
    // Clicks pass through the spinner to the view below.
    spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner = spinner;
    m_errorBar = new QWidget(this);
    m_errorBar->setObjectName(u"integrationsError"_s);
    m_errorBar->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(m_errorBar);
    row->setContentsMargins(12, 6, 6, 6);
    m_errorText = new QLabel(m_errorBar);
    m_errorText->setWordWrap(true);
    m_errorText->setFont(qvtFont(13, 600));
    row->addWidget(m_errorText, 1);
    auto *reload = new IntegrationsReloadButton(m_errorBar);
    // The reload action holds a guarded pointer, so a tap after the state is gone does nothing.
    QPointer<SettingsIntegrationsTabState> state = m_state;
    reload->setTapAction([state] {
        if (state)
            qvtLaunch(state->loadWebView(), integrationsWhat);
    });
    row->addWidget(reload);
    connect(m_state, &SettingsIntegrationsTabState::changed, this, &SettingsIntegrationsTab::sync);
    // The starting flags show the spinner and hide both the view and the bar.
    sync();
}

void SettingsIntegrationsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void SettingsIntegrationsTab::place()
{
    m_view->setGeometry(rect());
    // The spinner is centred. The bar sits 10 px in from the bottom and both sides and is at least
    // 44 px tall; for example, a 600 by 400 tab with a 30 px size hint puts the bar at (10, 346),
    // 580 by 44.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    const int barHeight = std::max(44, m_errorBar->sizeHint().height());
    m_errorBar->setGeometry(10, height() - 10 - barHeight, std::max(0, width() - 20), barHeight);
}

void SettingsIntegrationsTab::sync()
{
    // Kept out of sight until the page is reshaped.
    m_view->setVisible(m_state->ready);
    m_spinner->setVisible(m_state->showsSpinner());
    const bool failed = !m_state->error.isEmpty();
    m_errorBar->setVisible(failed);
    // The palette and the style sheet are both rebuilt from the current danger colour each time,
    // so restyle() after a theme change recolours the bar.
    if (failed) {
        const QColor red = qvtThemeAt(this).danger;
        m_errorText->setText(m_state->error);
        QPalette p = m_errorBar->palette();
        p.setColor(QPalette::Window, qvtAlpha(red, 0.12));
        p.setColor(QPalette::WindowText, red);
        m_errorBar->setPalette(p);
        m_errorText->setPalette(p);
        m_errorBar->setStyleSheet(u"#integrationsError { background: rgba(%1, %2, %3, 0.12); border: 1px solid %4;"
                                  " border-radius: 8px; }"_s.arg(red.red()).arg(red.green()).arg(red.blue()).arg(red.name()));
        // View, bar and spinner overlap as siblings: the bar is raised above the view and the
        // spinner above both, then place() sizes the bar to fit its new text.
        m_errorBar->raise();
    }
    m_spinner->raise();
    place();
}
