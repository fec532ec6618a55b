// The web engine module (libqvtapp_web.so): the web view seam's backend on
// QtWebEngine, the only file that includes its headers. The library loads it
// when the first web page opens (platform_module.h), long after the
// application exists, having made the OpenGL context the engine shares its
// pictures through (web_view.cpp).

#include "platform/web_engine_backend.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <utility>

namespace {

// The page side of a JavaScript channel: the object the web channel
// publishes, whose receive() the page's postMessage calls.
class JavaScriptChannelBridge : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
public Q_SLOTS:
    void receive(const QString &message) { Q_EMIT received(message); }
Q_SIGNALS:
    void received(const QString &message);
};

class FilteredWebEnginePage : public QWebEnginePage
{
public:
    using Decide = std::function<bool(const QUrl &, NavigationType, bool mainFrame)>;
    FilteredWebEnginePage(QWebEngineProfile *profile, Decide decide, QObject *parent)
        : QWebEnginePage(profile, parent), m_decide(std::move(decide))
    {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        return m_decide(url, type, isMainFrame);
    }
    // Not logged: the default prints each message with the address of its
    // source, and a page's address may hold a secret (as may the message).
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

private:
    Decide m_decide;
};

QString originOf(const QUrl &url)
{
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + u':'
           + QString::number(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

// The extra headers of the program's load (a session token): they go with
// the main-frame requests of that one navigation to the address's own
// origin, redirects within it included, and with nothing else. The engine
// carries a request's headers on through its redirects, past the
// interceptor, so a redirect of that navigation to another origin is not
// followed as such: it ends the navigation and its target is loaded afresh,
// without them (WebEngineBackend::decide). A navigation the page starts
// itself once that load has committed (a meta refresh, a script) is no
// redirect of it, though the engine calls it one: it goes without them.
struct SignedLoad
{
    QString origin;
    WebViewController::RequestHeaders headers;
    bool armed = false;  // the program's load has not started yet
    bool active = false; // the navigation under way is that load
    QDateTime shownBefore; // the committed page's time when that load began
};

// No referrer leaves the page's origin. A request to another origin than
// the page's or than the document's that makes it goes without one; so does
// every request a page whose address may hold a secret (a query, a user)
// makes, since a redirect to another origin carries the first request's
// referrer on, past this interceptor, in whatever form the page's referrer
// policy allows. The program's load gets its headers here (SignedLoad).
class RequestGuard : public QWebEngineUrlRequestInterceptor
{
public:
    RequestGuard(const SignedLoad &signedLoad, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), m_signed(signedLoad)
    {}
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl page = info.firstPartyUrl();
        const QString target = originOf(info.requestUrl());
        if (page.hasQuery() || !page.userInfo().isEmpty() || target != originOf(page)
            || (info.initiator().isValid() && target != originOf(info.initiator())))
            info.setHttpHeader("Referer", QByteArray());
        // The program's load and its server redirects only: the engine names
        // a navigation the page started a redirect, with the page as initiator.
        if (m_signed.active && info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
            && info.navigationType() == QWebEngineUrlRequestInfo::NavigationTypeTyped && !info.initiator().isValid()
            && target == m_signed.origin) {
            for (const auto &[name, value] : m_signed.headers)
                info.setHttpHeader(name, value);
        }
    }

private:
    const SignedLoad &m_signed;
};

// A QObject so that its connections end with it.
class WebEngineBackend final : public QObject, public QVTWebEngineBackend
{
public:
    using NavigationKind = WebViewController::NavigationKind;

    explicit WebEngineBackend(QVTWebEngineEvents *events)
        : m_events(events)
        // Off the record: no cookies, cache or storage kept on disk.
        , m_profile(new QWebEngineProfile(this))
        , m_guard(new RequestGuard(m_signed, this))
    {
        // Every page keeps its address to its own origin (web_view.h).
        m_profile->setUrlRequestInterceptor(m_guard);
        m_page = new FilteredWebEnginePage(
            m_profile,
            [this](const QUrl &url, QWebEnginePage::NavigationType type, bool mainFrame) {
                return decide(url, type, mainFrame);
            },
            this);
        // A link that asks for a new window: with a decider, a user's click
        // is decided like a link in the view (and may load in it); else, and
        // for a window the page opens by itself, nothing happens.
        connect(m_page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
            if (!m_events->decidesNewWindows() || !request.isUserInitiated())
                return;
            if (m_events->navigationAllowed(request.requestedUrl(), true, NavigationKind::NewWindowClick))
                m_page->load(request.requestedUrl());
        });
        connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            // The end of a navigation whose redirect loads afresh: not a failure.
            if (std::exchange(m_handingOver, false) && !ok)
                return;
            if (!ok)
                m_events->pageLoadFailed();
            m_events->pageLoadFinished(ok);
        });
        connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] { m_events->pageLoadFailed(); });
        connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_events->pageLoadStarted(); });
        connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
            if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                m_events->pageLoadError(info.errorString());
        });
    }
    ~WebEngineBackend() override
    {
        // Nothing reaches the controller, which is going.
        m_page->disconnect(this);
        delete m_view;
        delete m_page; // before its profile
    }

    QWidget *view() override
    {
        if (!m_view) {
            m_view = new QWebEngineView;
            m_view->setPage(m_page);
        }
        return m_view;
    }
    void setJavaScriptEnabled(bool enabled) override
    {
        m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
    }
    void loadRequest(const QUrl &url, const WebViewController::RequestHeaders &headers) override
    {
        ++m_loads;
        m_handingOver = false;
        m_signed = {originOf(url), headers, !headers.isEmpty(), false};
        m_page->load(url);
    }
    void setHtml(const QString &html, const QUrl &baseUrl) override
    {
        ++m_loads;
        m_handingOver = false;
        m_signed = {};
        m_page->setHtml(html, baseUrl);
    }
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) override
    {
        if (!done) {
            m_page->runJavaScript(script);
            return;
        }
        QPointer<WebEngineBackend> self(this);
        m_page->runJavaScript(script, [self, done = std::move(done)](const QVariant &result) {
            if (self)
                done(result);
        });
    }
    void registerChannelObject(const QString &id, QObject *object) override
    {
        if (!m_channel) {
            m_channel = new QWebChannel(this);
            m_page->setWebChannel(m_channel);
        }
        m_channel->registerObject(id, object);
    }

    void addJavaScriptChannel(const QString &name) override
    {
        auto *bridge = new JavaScriptChannelBridge(this);
        connect(bridge, &JavaScriptChannelBridge::received, this,
                [this, name](const QString &message) { m_events->pageJavaScriptMessage(name, message); });
        registerChannelObject(name, bridge);
        // The web channel's client library (shipped with Qt WebChannel),
        // then window.<name>.postMessage, queueing until the channel is up.
        QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        QString source;
        if (library.open(QIODevice::ReadOnly))
            source = QString::fromUtf8(library.readAll());
        const QString quoted = u'"' + name + u'"';
        source += QStringLiteral("\n;(function(){var pending=[];var target=null;"
                                 "window[%1]={postMessage:function(m){m=String(m);"
                                 "if(target){target.receive(m);}else{pending.push(m);}}};"
                                 "new QWebChannel(qt.webChannelTransport,function(channel){"
                                 "target=channel.objects[%1];pending.forEach(function(m){target.receive(m);});"
                                 "pending=[];});})();")
                      .arg(quoted);
        QWebEngineScript script;
        script.setName(QStringLiteral("qvt-channel-") + name);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(source);
        m_page->scripts().insert(script);
    }

private:
    bool decide(const QUrl &url, QWebEnginePage::NavigationType type, bool mainFrame)
    {
        const bool linkClicked = type == QWebEnginePage::NavigationTypeLinkClicked;
        if (!m_events->navigationAllowed(url, mainFrame, linkClicked ? NavigationKind::LinkClick : NavigationKind::Other))
            return false;
        if (!mainFrame)
            return true;
        if (type != QWebEnginePage::NavigationTypeRedirect) {
            // A new navigation: the program's load (the first one the program
            // starts after it), or anything else.
            m_signed.active = m_signed.armed && type == QWebEnginePage::NavigationTypeTyped;
            m_signed.armed = false;
            m_signed.shownBefore = committedTime();
            return true;
        }
        // A page committed since the program's load began: that load is
        // over, and this navigation is the page's own (a meta refresh, a
        // script), not one of its server redirects.
        if (m_signed.active && committedTime() != m_signed.shownBefore)
            m_signed.active = false;
        if (!m_signed.active || originOf(url) == m_signed.origin)
            return true;
        // The program's load redirected to another origin: its request would
        // take the headers there. Followed by a load of its own instead.
        m_signed.active = false;
        m_handingOver = true;
        const int load = m_loads;
        QMetaObject::invokeMethod(
            this,
            [this, url, load] {
                if (load == m_loads)
                    m_page->load(url);
            },
            Qt::QueuedConnection);
        return false;
    }

    // When the page shown was committed (each commit has its own time, a
    // page that replaces another included); invalid before the first.
    QDateTime committedTime() const { return m_page->history()->currentItem().lastVisited(); }

    QVTWebEngineEvents *m_events;
    QWebEngineProfile *m_profile;
    FilteredWebEnginePage *m_page = nullptr;
    QPointer<QWebEngineView> m_view;
    QWebChannel *m_channel = nullptr;
    SignedLoad m_signed;
    RequestGuard *m_guard;
    int m_loads = 0;           // the program's loads, so a late hand-over is dropped
    bool m_handingOver = false; // a redirect's navigation ends, to load afresh
};

const QVTWebEngineModule webEngineModule{
    QVTWebEngineModule::version,
    [](QVTWebEngineEvents *events) -> QVTWebEngineBackend * { return new WebEngineBackend(events); },
};

} // namespace

extern "C" Q_DECL_EXPORT const QVTWebEngineModule *qvtWebEngineModuleTable()
{
    return &webEngineModule;
}

#include "web_engine_module.moc"
