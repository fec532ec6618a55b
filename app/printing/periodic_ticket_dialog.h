#pragma once

// The read-only viewer of one periodic Z ticket: the backend's print view
// shown inside the program, scripts off, and no navigation away from it.

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QStackedLayout;
class WebViewController;

// The body's height for a screen: its height less its vertical insets less
// 145, within 120..600.
int qvtPeriodicTicketBodyHeight(int screenHeight, int verticalInsets);

class PeriodicTicketDialogState : public QObject
{
    Q_OBJECT
public:
    explicit PeriodicTicketDialogState(QUrl address, QObject *parent = nullptr);

    const QUrl &address() const { return m_address; }
    WebViewController *controller() const { return m_controller; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }

    // Creates the web view and loads the address.
    void open();

Q_SIGNALS:
    void changed();

private:
    void fail();

    QUrl m_address;
    QPointer<WebViewController> m_controller;
    bool m_loading = true;
    bool m_failed = false;
};

// The dialog's body: the page, a white layer with a progress indicator while
// loading, or "Impossible de charger le ticket." after a failure.
class PeriodicTicketView : public QWidget
{
    Q_OBJECT
public:
    explicit PeriodicTicketView(QUrl address, QWidget *parent = nullptr);
    PeriodicTicketDialogState *state() const { return m_state; }

private:
    void render();
    PeriodicTicketDialogState *m_state;
    QStackedLayout *m_stack = nullptr;
    QLabel *m_failure = nullptr;
    QWidget *m_loadingLayer = nullptr;
};

// Shows the viewer over the window of context until it is closed.
QCoro::Task<> showPeriodicTicketDialog(QWidget *context, QUrl address);
