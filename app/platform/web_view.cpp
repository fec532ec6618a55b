#include "platform/web_view.h"

#include "platform/platform_module.h"
#include "platform/web_engine_backend.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QTextBrowser>
#include <QUrlQuery>

#include <memory>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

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

// The parts of an address that may be secret, in the forms a text may
// name them in: its query's values, its user name and password, decoded
// and percent-encoded.
QStringList secretsOf(const QUrl &url)
{
    QStringList values;
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        values << value;
    values << url.userName(QUrl::FullyDecoded) << url.password(QUrl::FullyDecoded);
    QStringList forms;
    for (const QString &value : std::as_const(values)) {
        if (value.isEmpty())
            continue;
        forms << value << QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    forms.removeDuplicates();
    return forms;
}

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
    void loadUrl(const QUrl &url) override { loadRequest(url, {}); }
    void loadRequest(const QUrl &url, const RequestHeaders &headers) override
    {
        // What loads from now on follows from this address.
        m_secrets = secretsOf(url);
        m_backend->loadRequest(url, headers);
    }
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
    void pageLoadError(const QString &description) override
    {
        // The engine's text may name the address, and with it a secret.
        for (const QString &secret : std::as_const(m_secrets)) {
            if (description.contains(secret, Qt::CaseInsensitive)) {
                Q_EMIT loadError(QString());
                return;
            }
        }
        Q_EMIT loadError(description);
    }
    void pageLoadFailed() override { Q_EMIT loadFailed(); }
    void pageJavaScriptMessage(const QString &channel, const QString &message) override
    {
        Q_EMIT javaScriptMessage(channel, message);
    }

    std::unique_ptr<QVTWebEngineBackend> m_backend;
    QStringList m_secrets; // of the address the program loaded last
};

// The OpenGL context that the web engine's contexts and the views' share,
// made before the engine loads (which then finds it, as it would had the
// program asked for shared contexts before its application existed). Made
// here, with the first web page, rather than at start: creating it loads
// the OpenGL driver.
void ensureSharedOpenGLContext()
{
    if (qt_gl_global_share_context())
        return;
    auto *context = new QOpenGLContext;
    context->create();
    qt_gl_set_global_share_context(context);
    // Gone while the application still has its windowing system.
    qAddPostRoutine([] {
        delete qt_gl_global_share_context();
        qt_gl_set_global_share_context(nullptr);
    });
}

} // namespace

WebViewController *qvtCreateWebViewController(QObject *parent)
{
    if (factory())
        return factory()(parent);
    ensureSharedOpenGLContext();
    if (const auto *module = qvtPlatformModule<QVTWebEngineModule>())
        return new WebEngineController(*module, parent);
    return new RichTextController(parent);
}

void qvtSetWebViewControllerFactory(WebViewControllerFactory f)
{
    factory() = std::move(f);
}
