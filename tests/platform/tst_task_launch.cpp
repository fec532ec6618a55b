// The launcher of tasks nobody awaits: the task runs to its end, and a
// failure reaches the log with the work's name instead of vanishing.

#include "platform/task_launch.h"

#include <QCoro/QCoroTimer>
#include <QtTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QCoro::Task<> finishLater(bool *done)
{
    co_await QCoro::sleepFor(10ms);
    *done = true;
}

QCoro::Task<> failLater(const char *why)
{
    co_await QCoro::sleepFor(10ms);
    throw std::runtime_error(why);
}

QCoro::Task<> failLaterWithAnything(bool *thrown)
{
    co_await QCoro::sleepFor(10ms);
    *thrown = true;
    throw 42;
}

} // namespace

class TestTaskLaunch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsToItsEnd()
    {
        bool done = false;
        qvtLaunch(finishLater(&done), "Travail");
        QVERIFY(!done); // suspended: the caller goes on at once
        QTRY_VERIFY(done);
    }

    void failureIsLoggedWithItsName()
    {
        QTest::ignoreMessage(QtWarningMsg, "Commandes : réseau coupé");
        qvtLaunch(failLater("réseau coupé"), "Commandes");
        QTest::qWait(100);
    }

    void failureWithoutTextIsLoggedToo()
    {
        bool thrown = false;
        QTest::ignoreMessage(QtWarningMsg, "Support : échec");
        {
            // The name is kept by the launcher: the caller's copy may go.
            QByteArray name("Support");
            qvtLaunch(failLaterWithAnything(&thrown), name.constData());
            name.fill('x');
        }
        QTRY_VERIFY(thrown);
        QTest::qWait(20);
    }
};

QTEST_GUILESS_MAIN(TestTaskLaunch)
#include "tst_task_launch.moc"
