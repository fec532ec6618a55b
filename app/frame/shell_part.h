#pragma once

// A part of the home shell's state: the fields and operations of one
// subsystem, declared in that subsystem's folder and owned by the shell's
// core (shell/home_shell_state.h). The core tells its parts what happens
// through the hooks below; a part reaches the core through ShellPartHost.
// Both live here, below the subsystems, so that a part includes no header
// of the shell.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

class QVTMobileApiClient;

// Kinds of notices the state asks its screen to show (qvtShowNotice tones).
enum class ShellNoticeTone { Inferred, Success, Warning, Danger };

// The orders period the shell applies: its live lists and the dashboard
// follow it.
struct ShellOrdersPeriod
{
    bool applied = false;
    QString startSql;
    QString endSql;
    QString serviceTime;
};

// What a part reaches of the core.
class ShellPartHost
{
public:
    virtual QVTMobileApiClient *client() const = 0;
    // The shell is still on screen (not disposed).
    virtual bool alive() const = 0;
    virtual QDateTime now() const = 0;
    virtual int currentPage() const = 0;
    virtual ShellOrdersPeriod ordersPeriod() const = 0;
    // A field of the part changed: the screen rebuilds.
    virtual void emitChanged() = 0;
    virtual void showNotice(const QString &message, ShellNoticeTone tone = ShellNoticeTone::Inferred) = 0;

protected:
    ~ShellPartHost() = default;
};

class ShellPart : public QObject
{
    Q_OBJECT
public:
    explicit ShellPart(ShellPartHost &host, QObject *parent = nullptr)
        : QObject(parent)
        , m_host(host)
    {
    }

    // The shell started (after its own first loads are launched).
    virtual void shellStarted() {}
    // The shell's page, lock or live lists changed: start or stop the
    // background work that depends on them.
    virtual void updateBackgroundWork() {}
    // The shell went out of use for a while (locked, detached): stop the
    // background work.
    virtual void stopBackgroundWork() {}
    // The end of an order-event refresh pass of the realtime loop.
    virtual QCoro::Task<> realtimeRefreshPass() { co_return; }
    // Whether the part refreshes this page on a pull, and the refresh.
    virtual bool refreshesPage(int page) const
    {
        Q_UNUSED(page);
        return false;
    }
    virtual QCoro::Task<> refreshPageFromPull(int page)
    {
        Q_UNUSED(page);
        co_return;
    }
    // The shell is being disposed: stop every timer. Runs once.
    virtual void shellDisposed() {}

protected:
    ShellPartHost &host() const { return m_host; }

private:
    ShellPartHost &m_host;
};
