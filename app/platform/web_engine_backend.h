#pragma once

// Between the web view seam (web_view.cpp) and the web engine module
// (libqvtapp_web.so, modules/web_engine_module.cpp), the one place that
// includes QtWebEngine. Loaded the first time a web page opens.

#include "platform/web_view.h"

// What the engine reports to its controller (which outlives the backend).
class QVTWebEngineEvents
{
public:
    // Decides a navigation; true: go ahead.
    virtual bool navigationAllowed(const QUrl &url, bool mainFrame, WebViewController::NavigationKind kind) = 0;
    // Whether a user's click on a link that asks for a new window is decided
    // like a link in the view (else nothing happens).
    virtual bool decidesNewWindows() const = 0;
    virtual void pageLoadStarted() = 0;
    virtual void pageLoadFinished(bool ok) = 0;
    virtual void pageLoadError(const QString &description) = 0;
    virtual void pageLoadFailed() = 0;
    virtual void pageJavaScriptMessage(const QString &channel, const QString &message) = 0;

protected:
    ~QVTWebEngineEvents() = default;
};

// One web page and its view: WebViewController's operations.
class QVTWebEngineBackend
{
public:
    virtual ~QVTWebEngineBackend() = default;
    virtual QWidget *view() = 0;
    virtual void setJavaScriptEnabled(bool enabled) = 0;
    virtual void loadRequest(const QUrl &url, const WebViewController::RequestHeaders &headers) = 0;
    virtual void setHtml(const QString &html, const QUrl &baseUrl) = 0;
    // done may be empty.
    virtual void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) = 0;
    virtual void registerChannelObject(const QString &id, QObject *object) = 0;
    virtual void addJavaScriptChannel(const QString &name) = 0;
};

struct QVTWebEngineModule
{
    static constexpr const char *fileStem = "qvtapp_web";
    static constexpr const char *entry = "qvtWebEngineModuleTable";
    static constexpr int version = 1; // see platform_module.h
    int interfaceVersion;
    QVTWebEngineBackend *(*createBackend)(QVTWebEngineEvents *events);
};
