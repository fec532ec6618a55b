#pragma once

// The appearance of the printed tickets, edited on the backend's page
// embedded here: loaded with the signed-in token, sized to its content,
// picking header and footer images from the computer for it, and showing its
// save and error messages as notices.

#include "client/notices.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QVTMobileApiClient;
class WebViewController;

class TicketAppearanceEditorState : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 maxImageBytes = 2097152;
    static const QString channelName; // "QVTTicketAppearance"
    static const QString sizeScript;

    explicit TicketAppearanceEditorState(QVTMobileApiClient *client, QObject *parent = nullptr);

    WebViewController *controller() const { return m_controller; }
    // The page address for the client's token and a theme; none without a token.
    std::optional<QUrl> pageAddress(bool dark) const;
    const std::optional<QUrl> &currentAddress() const { return m_current; }
    int height() const { return m_height; }
    bool loading() const { return m_loading; }
    bool picking() const { return m_picking; }
    const QString &error() const { return m_error; }

    // The load limit; tests shorten it.
    std::chrono::milliseconds loadLimit{15000};
    // The page's background (the application's surface colour).
    QColor surface = Qt::white;
    // The editor is on screen: loads and messages are handled only then.
    bool shown = true;
    // The widget the picker opens over.
    QPointer<QWidget> pickerContext;

    // The page for a theme: loaded when its address differs from the current one.
    void start(bool dark);
    void load(const QUrl &address);
    bool matchesEditor(const QUrl &address) const;
    void handleMessage(const QString &message);
    void resize(int height);
    void showLoadError();
    QCoro::Task<> pickImage(QString slot);

Q_SIGNALS:
    void changed();
    void notice(const QString &text, QVTNoticeTone tone);

private:
    void configureWebView();
    void pageLoaded(bool ok);

    QPointer<QVTMobileApiClient> m_client;
    WebViewController *m_controller = nullptr;
    bool m_configured = false;
    std::optional<QUrl> m_current;
    QTimer m_loadTimer;
    int m_height = 180;
    bool m_loading = true;
    bool m_picking = false;
    QString m_error;
};

class TicketAppearanceEditor : public QWidget
{
    Q_OBJECT
public:
    explicit TicketAppearanceEditor(QVTMobileApiClient *client, QWidget *parent = nullptr);
    ~TicketAppearanceEditor() override;
    TicketAppearanceEditorState *state() const { return m_state; }
    // Whether the application shows its dark colours.
    void setDark(bool dark);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    TicketAppearanceEditorState *m_state;
    QStackedLayout *m_layers = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_errorBox = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_retry = nullptr;
    bool m_dark = false;
};
