/*
 * Turns QGuiApplication's state changes and its aboutToQuit into stateChanged signals of one
 * shared object, which the first call to instance() creates. Every emission goes through report,
 * which only re-emits the state it is given; the hookup calls it, and other code may call it
 * directly.
 */
#include "app_lifecycle.h"

#include <QGuiApplication>

QVTAppLifecycle *QVTAppLifecycle::instance()
{
    // The function-local static is initialized once, even with concurrent first calls, and
    // parenting to qApp ties the object's lifetime to the application. Under a plain
    // QCoreApplication the cast fails, no hookup is made, and only direct report calls emit.
    static QVTAppLifecycle *self = [] {
        auto *lifecycle = new QVTAppLifecycle(qApp);
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QObject::connect(app, &QGuiApplication::applicationStateChanged, lifecycle,
                             [lifecycle](Qt::ApplicationState state) {
                                 switch (state) {
                                 case Qt::ApplicationActive:
                                     lifecycle->report(QVTAppLifecycleState::Resumed);
                                     break;
                                 case Qt::ApplicationInactive:
                                     lifecycle->report(QVTAppLifecycleState::Inactive);
                                     break;
                                 // Hidden and Suspended are not told apart: both become Paused.
                                 case Qt::ApplicationHidden:
                                 case Qt::ApplicationSuspended:
                                     lifecycle->report(QVTAppLifecycleState::Paused);
                                     break;
                                 }
                             });
            QObject::connect(app, &QCoreApplication::aboutToQuit, lifecycle,
                             [lifecycle] { lifecycle->report(QVTAppLifecycleState::Detached); });
        }
        return lifecycle;
    }();
    return self;
}

void QVTAppLifecycle::report(QVTAppLifecycleState state)
{
    Q_EMIT stateChanged(state);
}
