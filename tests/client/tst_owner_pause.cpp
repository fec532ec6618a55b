// The pause of a loop that nobody awaits: it ends with its delay, or at once
// with its owner, and a launched task paused so leaves nothing running.

#include "client/wait_latch.h"
#include "platform/task_launch.h"

#include <QTest>

#include <optional>

using namespace std::chrono_literals;

namespace {

// (Arguments, not captures: they live in the coroutine's frame.)
QCoro::Task<> pauseInto(QObject *owner, std::chrono::milliseconds delay, std::optional<bool> *into)
{
    *into = co_await qvtPauseWhileAlive(owner, delay);
}

} // namespace

class TestOwnerPause : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endsWithItsDelayOrItsOwner_data()
    {
        QTest::addColumn<bool>("ownerGoes");
        QTest::newRow("the delay runs out") << false;
        QTest::newRow("the owner goes first") << true;
    }
    void endsWithItsDelayOrItsOwner()
    {
        QFETCH(bool, ownerGoes);
        const int before = qvtLaunchedTasksRunning();
        auto *owner = new QObject;
        std::optional<bool> stayed;
        qvtLaunch(pauseInto(owner, ownerGoes ? 1h : 20ms, &stayed), "pause");
        QCOMPARE(qvtLaunchedTasksRunning(), before + 1);
        QVERIFY(!stayed);
        if (ownerGoes)
            delete owner;
        QTRY_COMPARE(stayed, std::optional<bool>(!ownerGoes));
        if (!ownerGoes)
            delete owner;
        QCOMPARE(qvtLaunchedTasksRunning(), before);
    }

    void ownerAlreadyGone()
    {
        std::optional<bool> stayed;
        qvtLaunch(pauseInto(nullptr, 1h, &stayed), "pause");
        QCOMPARE(stayed, std::optional<bool>(false));
    }
};

QTEST_GUILESS_MAIN(TestOwnerPause)
#include "tst_owner_pause.moc"
