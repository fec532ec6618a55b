#include "platform/web_view.h"

#include "platform/platform_module.h"
#include "platform/web_engine_backend.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTextBrowser>

#include <memory>

namespace {

WebViewControllerFactory &factory()
{
    static WebViewControllerFactory f;
    return f;
}

class RichTextController : public WebViewController
{
public:
    explicit RichTextController(QObject *parent) : WebViewController(parent) {}
    ~RichTextController() override { delete m_view; }

    QWidget *view() override
    {
        if (!m_view) {
            m_view = new QTextBrowser;
            m_view->setOpenLinks(false);
            connect(m_view, &QTextBrowser::anchorClicked, this,
                    [this](const QUrl &url) { allowNavigation(url, true, NavigationKind::LinkClick); });
        }
        return m_view;
    }
    void setJavaScriptEnabled(bool) override {}
    bool supportsJavaScript() const override { return false; }
    void loadUrl(const QUrl &url) override
    {
        allowNavigation(url, true);
        Q_EMIT loadFailed();
        Q_EMIT loadFinished(false);
    }
    void setHtml(const QString &html, const QUrl &) override
    {
        static_cast<QTextBrowser *>(view())->setHtml(html);
        Q_EMIT loadFinished(true);
    }
    void runJavaScript(const QString &) override {}
    using WebViewController::runJavaScript;

private:
    QPointer<QTextBrowser> m_view;
};

// The web engine of the web module, loaded with the first page.
class WebEngineController final : public WebViewController, private QVTWebEngineEvents
{
public:
    WebEngineController(const QVTWebEngineModule &module, QObject *parent)
        : WebViewController(parent)
        , m_backend(module.createBackend(this))
    {
    }
    ~WebEngineController() override { m_backend.reset(); }

    QWidget *view() override { return m_backend->view(); }
    void setJavaScriptEnabled(bool enabled) override { m_backend->setJavaScriptEnabled(enabled); }
    bool supportsJavaScript() const override { return true; }
    void keepAddressPrivate() override { m_backend->keepAddressPrivate(); }
    void loadUrl(const QUrl &url) override { m_backend->loadRequest(url, {}); }
    void loadRequest(const QUrl &url, const RequestHeaders &headers) override { m_backend->loadRequest(url, headers); }
    void setHtml(const QString &html, const QUrl &baseUrl) override { m_backend->setHtml(html, baseUrl); }
    void runJavaScript(const QString &script) override { m_backend->runJavaScript(script, {}); }
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) override
    {
        m_backend->runJavaScript(script, std::move(done));
    }
    void registerChannelObject(const QString &id, QObject *object) override
    {
        m_backend->registerChannelObject(id, object);
    }
    void addJavaScriptChannel(const QString &name) override { m_backend->addJavaScriptChannel(name); }

private:
    bool navigationAllowed(const QUrl &url, bool mainFrame, NavigationKind kind) override
    {
        return allowNavigation(url, mainFrame, kind);
    }
    bool decidesNewWindows() const override { return hasNavigationDecider(); }
    void pageLoadStarted() override { Q_EMIT loadStarted(); }
    void pageLoadFinished(bool ok) override { Q_EMIT loadFinished(ok); }
    void pageLoadError(const QString &description) override { Q_EMIT loadError(description); }
    void pageLoadFailed() override { Q_EMIT loadFailed(); }
    void pageJavaScriptMessage(const QString &channel, const QString &message) override
    {
        Q_EMIT javaScriptMessage(channel, message);
    }

    std::unique_ptr<QVTWebEngineBackend> m_backend;
};

} // namespace

WebViewController *qvtCreateWebViewController(QObject *parent)
{
    if (factory())
        return factory()(parent);
    // Loaded after the application exists, the engine finds shared OpenGL
    // contexts asked for (the module makes the shared one): no warning.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (const auto *module = qvtPlatformModule<QVTWebEngineModule>())
        return new WebEngineController(*module, parent);
    return new RichTextController(parent);
}

void qvtSetWebViewControllerFactory(WebViewControllerFactory f)
{
    factory() = std::move(f);
}
