#pragma once

// Helpers shared by the tests: awaiting a task that may throw, a watchdog,
// and JSON written in the tests.

#include "api_exception.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <optional>
#include <variant>

// The outcome of a task: its value or the error it raised.
template<typename T>
struct Settled
{
    std::optional<T> value;
    std::optional<QVTApiException> error;
    QString otherError; // any other exception's text
    bool ok() const { return value.has_value(); }
};

// QCoro::waitFor hangs when the task throws: turn the throw into a value.
template<typename T>
QCoro::Task<Settled<T>> settle(QCoro::Task<T> task)
{
    Settled<T> out;
    try {
        out.value = co_await std::move(task);
    } catch (const QVTApiException &e) {
        out.error = e;
    } catch (const std::exception &e) {
        out.otherError = QString::fromUtf8(e.what());
    } catch (...) {
        out.otherError = QStringLiteral("unknown");
    }
    co_return out;
}

struct Done
{
};

inline QCoro::Task<Settled<Done>> settle(QCoro::Task<void> task)
{
    Settled<Done> out;
    try {
        co_await std::move(task);
        out.value = Done{};
    } catch (const QVTApiException &e) {
        out.error = e;
    } catch (const std::exception &e) {
        out.otherError = QString::fromUtf8(e.what());
    } catch (...) {
        out.otherError = QStringLiteral("unknown");
    }
    co_return out;
}

// Runs the task to its end on the event loop and returns its outcome.
template<typename T>
auto await(QCoro::Task<T> task)
{
    return QCoro::waitFor(settle(std::move(task)));
}

// The object of a JSON text (an empty one when the text is not an object).
inline QJsonObject qvtJson(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The same with ' written for " to keep replies readable; a bad text stops
// the test program.
inline QJsonObject qvtQuotedJson(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json).replace('\'', '"'), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", qPrintable(error.errorString()));
    return doc.object();
}
