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

class QAbstractScrollArea;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVTMobileApiClient;
class WebViewController;

// The top and bottom of the page's focused field, in the editor's pixels.
struct TicketAppearanceFocusBand
{
    double top = 0;
    double bottom = 0;
    bool operator==(const TicketAppearanceFocusBand &) const = default;
};

// The scroll offset that shows a band (top and bottom in the scrolled
// content) between 10 % and 90 % of a viewport this high: the current offset
// kept between the two offsets that do, or the 10 % one when the band is
// taller; bounded to 0 ... maximum. None when that is within a pixel of the
// current offset.
std::optional<int> qvtRevealScrollOffset(int current, int maximum, double viewport, double top, double bottom);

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
    const std::optional<TicketAppearanceFocusBand> &focusBand() const { return m_focusBand; }
    int keyboardInset() const { return m_keyboardInset; }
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
    // A new keyboard inset: kept, and the focused field revealed again.
    void setKeyboardInset(int inset);
    // Keeps the focused field in view above the on-screen keyboard: asks the
    // screen to scroll (revealRequested) with a keyboard inset and a focus band.
    void revealEditor();
    QCoro::Task<> pickImage(QString slot);

Q_SIGNALS:
    void changed();
    void notice(const QString &text, QVTNoticeTone tone);
    // The focus band is to be brought into view (after the next frame).
    void revealRequested();

private:
    void configureWebView();
    void pageLoaded(bool ok);

    QPointer<QVTMobileApiClient> m_client;
    WebViewController *m_controller = nullptr;
    bool m_configured = false;
    std::optional<QUrl> m_current;
    QTimer m_loadTimer;
    int m_height = 180;
    std::optional<TicketAppearanceFocusBand> m_focusBand;
    int m_keyboardInset = 0;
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
    // Whether the application shows its dark colours (the page is asked
    // again when its address changes).
    void setDark(bool dark);
    // Scrolls the nearest scrolling ancestor so that the focus band shows
    // within the part of its viewport above the keyboard.
    void revealFocusBand();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    // The page's start, again: the keyboard inset, then the address, loaded
    // when it changed (a renewed token, the theme). Run when first shown and
    // whenever the theme, the window's size, its screen or that screen's size
    // or density, or the keyboard change.
    void restart();
    // Follows the window the editor shows in and its screen.
    void followScreenMetrics();

    TicketAppearanceEditorState *m_state;
    QStackedLayout *m_layers = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_errorBox = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_retry = nullptr;
    bool m_dark = false;
    QPointer<QWidget> m_window;          // followed for its size
    QObject *m_screenChecks = nullptr;  // owns the connections to its screen
};
