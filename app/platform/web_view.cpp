#include "platform/web_view.h"

#include <QPointer>
#include <QTextBrowser>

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

} // namespace

WebViewController *qvtCreateWebViewController(QObject *parent)
{
    if (factory())
        return factory()(parent);
    return new RichTextController(parent);
}

void qvtSetWebViewControllerFactory(WebViewControllerFactory f)
{
    factory() = std::move(f);
}
