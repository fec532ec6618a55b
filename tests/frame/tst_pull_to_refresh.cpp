// The pull-to-refresh gesture: whole notches at the top pull once, after the
// wheel is delivered, even when the refresh rebuilds the content it went
// through; a wheel taken inside never pulls; a pull is a gesture begun at the
// top, never the end of a scroll up to it.

#include "frame/pull_to_refresh.h"
#include "wheel_gesture.h"

#include <QCoro/QCoroSignal>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// A scrolling list of buttons that the refresh replaces at once, before any
// wait: what a page's rebuild does to the widgets under the pointer.
struct RebuiltPage
{
    QScrollArea *scroll = nullptr;
    int refreshes = 0;
    bool rebuiltDuringDelivery = false;

    QWidget *fill(int rows)
    {
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        for (int i = 0; i < rows; ++i)
            column->addWidget(new QPushButton(QStringLiteral("Ligne %1").arg(i), inner));
        auto *slider = new QSlider(Qt::Horizontal, inner);
        slider->setObjectName(QStringLiteral("slider"));
        column->addWidget(slider);
        scroll->setWidget(inner);
        return inner;
    }
};

// Opened by the test: ends the refresh under way.
class RefreshGate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

} // namespace

class TestPullToRefresh : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notches_data()
    {
        QTest::addColumn<int>("rows");      // 3: fits; 60: scrolls
        QTest::addColumn<bool>("scrolled"); // the list moved down first
        QTest::addColumn<QString>("over");  // the widget under the pointer
        QTest::addColumn<int>("notches");
        QTest::addColumn<int>("pulls");
        QTest::newRow("three notches over a row") << 60 << false << "row" << 3 << 1;
        QTest::newRow("three notches, content that fits") << 3 << false << "row" << 3 << 1;
        QTest::newRow("two notches are not a pull") << 60 << false << "row" << 2 << 0;
        QTest::newRow("six notches, one refresh at a time") << 60 << false << "row" << 6 << 1;
        QTest::newRow("a list scrolled down scrolls back") << 60 << true << "row" << 3 << 0;
        QTest::newRow("a slider takes its wheel") << 3 << false << "slider" << 6 << 0;
    }
    void notches()
    {
        QFETCH(int, rows);
        QFETCH(bool, scrolled);
        QFETCH(QString, over);
        QFETCH(int, notches);
        QFETCH(int, pulls);

        RebuiltPage page;
        page.scroll = new QScrollArea;
        page.scroll->setWidgetResizable(true);
        page.fill(rows);
        QPointer<QWidget> delivering;
        RefreshGate gate;
        PullToRefresh pull(page.scroll, [&]() -> QCoro::Task<> {
            ++page.refreshes;
            page.rebuiltDuringDelivery = page.rebuiltDuringDelivery || delivering;
            page.fill(rows); // the old rows go at once
            co_await qCoro(&gate, &RefreshGate::opened);
        });
        pull.resize(400, 300);
        pull.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pull));
        if (scrolled)
            page.scroll->verticalScrollBar()->setValue(200);

        QWidget *target = over == u"slider" ? page.scroll->widget()->findChild<QWidget *>(QStringLiteral("slider"))
                                            : page.scroll->widget()->findChild<QPushButton *>();
        QVERIFY(target);
        delivering = target;
        const WheelDelivery delivery = qvtWheelNotches(target, notches);
        delivering = nullptr;
        QVERIFY(!delivery.receiverLost);
        QCOMPARE(page.refreshes, 0); // never inside the delivery
        if (pulls > 0) {
            QTRY_COMPARE(page.refreshes, pulls);
            QVERIFY(pull.refreshing());
        }
        QCoreApplication::processEvents();
        QCOMPARE(page.refreshes, pulls);
        QVERIFY(!page.rebuiltDuringDelivery);
        if (scrolled)
            QVERIFY(page.scroll->verticalScrollBar()->value() < 200);

        // Once the refresh ends, the next full pull runs again.
        QSignalSpy finished(&pull, &PullToRefresh::refreshFinished);
        if (pulls > 0) {
            Q_EMIT gate.opened();
            QTRY_COMPARE(finished.size(), 1);
            QVERIFY(!pull.refreshing());
            QVERIFY(!qvtWheelNotches(page.scroll->widget()->findChild<QPushButton *>(), 3).receiverLost);
            QTRY_COMPARE(page.refreshes, pulls + 1);
            Q_EMIT gate.opened();
            QTRY_COMPARE(finished.size(), 2);
        }
    }

    // Gestures as a user makes them, one wheel event per step: "w" a notch up,
    // "+N" N milliseconds without wheel; a touchpad's "B"egin, "U"pdate,
    // "M"omentum (120 up each) and "E"nd. The events' time stamps tell the
    // pauses, whenever the program gets to them.
    void gestures_data()
    {
        QTest::addColumn<int>("start"); // where the list is scrolled to first
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("pulls");
        const QString flick = u"w +30 w +30 w +30 w +30 w +30 w +30 w +30 w +30 w +30 w"_s;
        QTest::newRow("a flick that reaches the top and goes on") << 200 << flick << 0;
        QTest::newRow("a deliberate pull from the top") << 0 << u"+1000 w +40 w +40 w"_s << 1;
        QTest::newRow("the flick, a pause at the top, then a pull") << 200 << flick + u" +500 w +40 w +40 w"_s << 1;
        QTest::newRow("a touchpad gesture begun at the top") << 0 << u"B U U U E"_s << 1;
        QTest::newRow("a touchpad's momentum does not pull") << 0 << u"B U U E M M M M"_s << 0;
    }
    void gestures()
    {
        QFETCH(int, start);
        QFETCH(QString, steps);
        QFETCH(int, pulls);

        RebuiltPage page;
        page.scroll = new QScrollArea;
        page.scroll->setWidgetResizable(true);
        page.fill(60);
        PullToRefresh pull(page.scroll, [&]() -> QCoro::Task<> {
            ++page.refreshes;
            co_return;
        });
        pull.resize(400, 300);
        pull.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pull));
        page.scroll->verticalScrollBar()->setValue(start);
        quint64 now = qvtWheelTime() + 1000;
        QCOMPARE(page.scroll->verticalScrollBar()->value(), start);

        QWidget *row = page.scroll->widget()->findChild<QPushButton *>();
        for (const QString &step : steps.split(u' ')) {
            if (step.startsWith(u'+')) {
                now += step.mid(1).toInt();
                continue;
            }
            const QChar kind = step.at(0);
            const Qt::ScrollPhase phase = kind == u'B'   ? Qt::ScrollBegin
                                          : kind == u'U' ? Qt::ScrollUpdate
                                          : kind == u'M' ? Qt::ScrollMomentum
                                          : kind == u'E' ? Qt::ScrollEnd
                                                         : Qt::NoScrollPhase;
            const int delta = kind == u'B' || kind == u'E' ? 0 : 120;
            QVERIFY(!qvtWheelNotch(row, delta, phase, now).receiverLost);
            QCoreApplication::processEvents();
        }
        QCOMPARE(page.scroll->verticalScrollBar()->value(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(page.refreshes, pulls);
    }

    // A pull whose box goes before its turn runs nothing.
    void boxDeletedBeforeItsTurn()
    {
        int refreshes = 0;
        auto *scroll = new QScrollArea;
        scroll->setWidget(new QLabel(QStringLiteral("Rien")));
        auto *pull = new PullToRefresh(scroll, [&]() -> QCoro::Task<> {
            ++refreshes;
            co_return;
        });
        pull->resize(300, 200);
        pull->show();
        QVERIFY(QTest::qWaitForWindowExposed(pull));
        QVERIFY(!qvtWheelNotches(scroll->widget(), 3).receiverLost);
        delete pull;
        QCoreApplication::processEvents();
        QCOMPARE(refreshes, 0);
    }
};

QTEST_MAIN(TestPullToRefresh)
#include "tst_pull_to_refresh.moc"
