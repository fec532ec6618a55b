#pragma once

// The failure of a local store (preferences file, credential keychain). Its
// message is French and names no secret; callers that show it may do so.

#include <QByteArray>
#include <QString>

#include <exception>

struct QVTStoreError : std::exception
{
    QString message;

    explicit QVTStoreError(QString msg)
        : message(std::move(msg)), m_what(message.toUtf8())
    {}

    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};
