#pragma once

// The embedded web view seam. The controllers run on QtWebEngine, in the web
// module (modules/web_engine_module.cpp), loaded with the first controller;
// with a factory installed (tests) that factory makes them, and without the
// module they show HTML with Qt's rich text and cannot run scripts. Nothing
// else includes QtWebEngine headers.
//
// Every web view keeps the address it was given to itself, since an address
// may hold a secret (a session token the page signs in with): no referrer
// goes to another origin, even through a redirect (a page whose address has
// a query sends none at all), the page's console messages (which name its
// address) are not logged, and a load error whose description names a value
// of the address's query or its user is reported without its description.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <QVariant>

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
    // Loads an address with extra request headers (backends without them
    // load the plain address). They go with that navigation's requests to the
    // address's own origin only: a redirect of it to another origin is
    // followed by a load of its own, without them (nor a referrer).
    using RequestHeaders = QList<QPair<QByteArray, QByteArray>>;
    virtual void loadRequest(const QUrl &url, const RequestHeaders &headers)
    {
        Q_UNUSED(headers);
        loadUrl(url);
    }
    virtual void setHtml(const QString &html, const QUrl &baseUrl = {}) = 0;
    virtual void runJavaScript(const QString &script) = 0;
    // Runs a script and hands its result (none without JavaScript) to done.
    virtual void runJavaScript(const QString &script, std::function<void(const QVariant &)> done)
    {
        runJavaScript(script);
        if (done)
            done({});
    }
    // Objects published to the page's web channel (backends without one ignore them).
    virtual void registerChannelObject(const QString &id, QObject *object)
    {
        Q_UNUSED(id);
        Q_UNUSED(object);
    }

    // A JavaScript channel: the page's `window.<name>.postMessage(text)`
    // reaches javaScriptMessage(name, text). Added before the first load
    // (a script run at each document's creation); backends without scripts
    // ignore it.
    virtual void addJavaScriptChannel(const QString &name) { Q_UNUSED(name); }

    // Decides every navigation (links, redirects, frames): false refuses it.
    // Default: every navigation is allowed.
    using NavigationFilter = std::function<bool(const QUrl &url, bool mainFrame)>;
    void setNavigationFilter(NavigationFilter filter) { m_navigationFilter = std::move(filter); }

    // What started a navigation: the user's click on a link in the view, the
    // user's click on a link that asks for a new window (nothing loads in the
    // view unless the decider allows it), or anything else (a redirect, a
    // script, a form, the program's own load).
    enum class NavigationKind { LinkClick, NewWindowClick, Other };
    // Like the filter, knowing what started the navigation; replaces it when set.
    using NavigationDecider = std::function<bool(const QUrl &url, bool mainFrame, NavigationKind kind)>;
    void setNavigationDecider(NavigationDecider decider) { m_navigationDecider = std::move(decider); }
    bool hasNavigationDecider() const { return bool(m_navigationDecider); }

Q_SIGNALS:
    // A page began to load (the first address or a later navigation).
    void loadStarted();
    void loadFinished(bool ok);
    // A load failed, with the engine's description (may be blank; blank when
    // it named a part of an address the program loaded, see above).
    void loadError(const QString &description);
    // A navigation the page asked for, before the filter decides.
    void navigationRequested(const QUrl &url);
    // A navigation the filter refused.
    void navigationRefused(const QUrl &url, bool mainFrame);
    // The page or one of its resources could not be loaded.
    void loadFailed();
    // A text the page posted on a JavaScript channel.
    void javaScriptMessage(const QString &channel, const QString &message);

protected:
    // Backends call this for each navigation; true: go ahead.
    bool allowNavigation(const QUrl &url, bool mainFrame, NavigationKind kind = NavigationKind::Other)
    {
        Q_EMIT navigationRequested(url);
        const bool allowed = m_navigationDecider ? m_navigationDecider(url, mainFrame, kind)
                                                 : !m_navigationFilter || m_navigationFilter(url, mainFrame);
        if (!allowed)
            Q_EMIT navigationRefused(url, mainFrame);
        return allowed;
    }

private:
    NavigationFilter m_navigationFilter;
    NavigationDecider m_navigationDecider;
};

using WebViewControllerFactory = std::function<WebViewController *(QObject *parent)>;

// A new controller with default settings; the page state that asked owns it.
WebViewController *qvtCreateWebViewController(QObject *parent = nullptr);
void qvtSetWebViewControllerFactory(WebViewControllerFactory factory);
