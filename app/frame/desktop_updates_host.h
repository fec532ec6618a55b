#pragma once

// What the update controller asks of the native host: prepare a build, report
// the preparation's status, restart into the prepared build, cancel. In the
// program this is the "quorvante/desktop_updates" channel; tests use a
// recording twin.

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <exception>

// An error answer of the host (or a missing channel or method).
struct DesktopHostError : std::exception
{
    QString code;    // "cannot_prepare", "updater_busy", "update_not_ready", "not_implemented"...
    QString message; // the host's French message, possibly empty

    DesktopHostError(QString c, QString m)
        : code(std::move(c)), message(std::move(m)), m_what((code + u": " + message).toUtf8())
    {}
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

class DesktopUpdatesHost
{
public:
    virtual ~DesktopUpdatesHost() = default;

    // One method call on the channel: the reply's value (an invalid QVariant
    // for no value). Throws DesktopHostError on an error reply.
    virtual QCoro::Task<QVariant> call(QString method, QVariant argument) = 0;
};
