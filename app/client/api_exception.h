#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

// The one error of every backend operation: a French message shown as it is,
// the HTTP status when a reply caused it, and the reply's "status" text.
struct QVTApiException : std::exception
{
    QString message;
    std::optional<int> statusCode;
    QString status;
    // The reply's body was a JSON object (the backend's own answer), not a
    // page or an empty body of something in between.
    bool jsonBody = false;

    QVTApiException() = default;
    explicit QVTApiException(QString msg, std::optional<int> code = std::nullopt, QString st = {})
        : message(std::move(msg)), statusCode(code), status(std::move(st)), m_what(message.toUtf8())
    {}

    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

// The failure of an operation whose client went away while it waited (a
// sign-out or an establishment switch deletes the client).
inline QVTApiException qvtClientClosedFailure()
{
    return QVTApiException(QStringLiteral("Erreur API inattendue: client fermé"));
}
