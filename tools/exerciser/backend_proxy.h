#pragma once

// A TCP relay between the program and the demo backend that can be made slow
// or unreachable for a while: the exerciser's way to show the program a
// backend that stalls or goes away, as a real network does.

#include <QObject>
#include <QPointer>
#include <QTcpServer>

class QTcpSocket;

class BackendProxy : public QObject
{
    Q_OBJECT
public:
    enum class Mode { Normal, Slow, Down };

    BackendProxy(quint16 targetPort, QObject *parent = nullptr);

    bool listen();
    quint16 port() const { return m_server.serverPort(); }

    Mode mode() const { return m_mode; }
    // Slow: every chunk waits `delayMs` before it is passed on. Down: open
    // connections are cut and new ones closed at once.
    void setMode(Mode mode, int delayMs = 0);

Q_SIGNALS:
    void cutAll();

private:
    void accept();

    QTcpServer m_server;
    quint16 m_targetPort = 0;
    Mode m_mode = Mode::Normal;
    int m_delayMs = 0;
};
