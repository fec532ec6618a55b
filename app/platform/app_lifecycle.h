#pragma once

// The application's lifecycle as screens see it: back in the foreground,
// inactive, hidden (paused) or about to end (detached). Follows
// QGuiApplication's state; tests report states themselves.

#include <QObject>

enum class QVTAppLifecycleState { Resumed, Inactive, Paused, Detached };

class QVTAppLifecycle : public QObject
{
    Q_OBJECT
public:
    // The program's one instance; it follows the running QGuiApplication.
    static QVTAppLifecycle *instance();

    // Announces a state (the QGuiApplication hookup and tests).
    void report(QVTAppLifecycleState state);

Q_SIGNALS:
    void stateChanged(QVTAppLifecycleState state);

private:
    using QObject::QObject;
};
