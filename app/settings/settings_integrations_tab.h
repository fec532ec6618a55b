#pragma once

// Settings page "Intégrations": the web back office's integrations page in
// the embedded web view, signed in by its address and reshaped after
// every load so that it looks like part of the application (site chrome
// hidden, the application's background). The page signs in from its
// address, which carries the session token: that address is never logged
// nor shown, and no referrer leaves the backend's origin. Every link and
// redirect is followed inside the view.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QVTMobileApiClient;
class WebViewController;

// The error bar's text for a load error: the engine's description, or the
// fixed text when it is blank or names the session token.
QString integrationsErrorText(const QString &description, const QString &token);

class SettingsIntegrationsTabState : public QObject
{
    Q_OBJECT
public:
    explicit SettingsIntegrationsTabState(QVTMobileApiClient *client, QObject *parent = nullptr);

    bool requesting = true;
    bool loading = true;
    bool firstLoad = true;
    bool ready = false;
    QString error;
    QString background; // the last colour given to the page ("#rrggbb")
    WebViewController *controller() const { return m_controller; }

    // Creates the view, follows its events and the theme, and loads the page.
    void start();
    QCoro::Task<> loadWebView();
    QCoro::Task<> finishWebViewLoad();
    // The theme's page background now; sent to a ready page when it changed.
    void followTheme();
    // The spinner shows on the first load only.
    bool showsSpinner() const { return firstLoad && (requesting || loading); }

Q_SIGNALS:
    void changed();

private:
    void onLoadStarted();
    void onLoadError(const QString &description);
    void onLoadFinished(bool ok);

    QPointer<QVTMobileApiClient> m_client;
    WebViewController *m_controller = nullptr;
    bool m_started = false;
};

class SettingsIntegrationsTab : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsIntegrationsTab(QVTMobileApiClient *client, QWidget *parent = nullptr);

    SettingsIntegrationsTabState *state() const { return m_state; }
    // Repaints the page's own parts in the palette now in force; the web
    // page stays as it is (what is typed in it too) and takes the new
    // background from the state.
    void restyle() { sync(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void place();

    SettingsIntegrationsTabState *m_state = nullptr;
    QWidget *m_view = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_errorBar = nullptr;
    class QLabel *m_errorText = nullptr;
};
