#pragma once

// The embedded web view seam. The build does not link QtWebEngine yet: a
// backend registers its factory with qvtSetWebViewControllerFactory (a
// QtWebEngine one once qt6-webengine-dev joins the build). Without one, the
// controller shows HTML with Qt's rich text and cannot run scripts.

#include <QObject>
#include <QUrl>

#include <functional>

class QWidget;

class WebViewController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QWidget *view() = 0; // owned by the controller's page
    virtual void setJavaScriptEnabled(bool enabled) = 0;
    virtual bool supportsJavaScript() const = 0;
    virtual void loadUrl(const QUrl &url) = 0;
    virtual void setHtml(const QString &html, const QUrl &baseUrl = {}) = 0;
    virtual void runJavaScript(const QString &script) = 0;

Q_SIGNALS:
    void loadFinished(bool ok);
    // A navigation the page may refuse (links, redirects); default: allowed.
    void navigationRequested(const QUrl &url);
};

using WebViewControllerFactory = std::function<WebViewController *(QObject *parent)>;

// A new controller with default settings; the page state that asked owns it.
WebViewController *qvtCreateWebViewController(QObject *parent = nullptr);
void qvtSetWebViewControllerFactory(WebViewControllerFactory factory);
