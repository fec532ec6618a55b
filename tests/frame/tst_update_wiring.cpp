// The self-update controller wired into the program: the adapter over the
// host's "quorvante/desktop_updates" channel, and the theme host that owns the
// controller, shows it to the screens and blocks the window while it installs,
// dialogs over the window included.

#include "desktop_update_card.h"
#include "desktop_update_feed.h"
#include "desktop_updates.h"
#include "desktop_updates_channel.h"
#include "fake_backend.h"
#include "frame/session_gate.h"
#include "frame/theme_host.h"
#include "frame/white_site_dialog.h"
#include "platform/host_channel_recorder.h"
#include "platform/preferences_store.h"
#include "test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

// Registers QVTChannelReply with the meta-type system so QTest::addColumn and QFETCH can carry it
// as a column of channelReplies' data rows.
Q_DECLARE_METATYPE(QVTChannelReply)

namespace {

// The channel every reply is set on and every recorded call is compared against.
const QString kChannel = QStringLiteral("quorvante/desktop_updates");

// One adapter call as the tests see it: value holds the reply's value on success and stays empty
// on error, when code and message come from the thrown DesktopHostError instead.
struct Outcome
{
    std::optional<QVariant> value;
    QString code;
    QString message;
};

// Builds a fresh DesktopUpdatesChannel for each call and turns a DesktopHostError into plain
// fields, so a test compares success and failure the same way; any other exception is not caught
// and reaches the caller of waitFor.
QCoro::Task<Outcome> callChannel(QString method, QVariant argument)
{
    Outcome out;
    DesktopUpdatesChannel channel;
    try {
        out.value = co_await channel.call(std::move(method), std::move(argument));
    } catch (const DesktopHostError &e) {
        out.code = e.code;
        out.message = e.message;
    }
    co_return out;
}

// A feed offering one build, to install at a forced date when one is given.
QByteArray feedBody(qint64 build, const QDateTime &forced = {})
{
    // The forced element goes in only for a valid date, converted to UTC and written with a
    // literal Z; a default QDateTime is invalid, so feedBody(413) offers the build with no forced
    // install.
    const QString extra = forced.isValid() ? u"<qvt:forceInstallAt>"_qs
                                                 + forced.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss'Z'"_qs)
                                                 + u"</qvt:forceInstallAt>"_qs
                                           : QString();
    // QString::arg fills the lowest placeholder left: the two namespaces take %1 and %2, then the
    // build %3 and the forced element %4, inside the single item next to its enclosure.
    return QStringLiteral("<?xml version=\"1.0\"?><rss xmlns:appcast=\"%1\" xmlns:qvt=\"%2\"><channel><item>"
                          "<enclosure url=\"https://x/a.tar.gz\" appcast:version=\"%3\"/>%4</item></channel></rss>")
        .arg(QLatin1String(kAppcastNamespace), QLatin1String(kDesktopUpdatesNamespace))
        .arg(build)
        .arg(extra)
        .toUtf8();
}

} // namespace

class TestUpdateWiring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the reply the recorder hands back and what the adapter must yield: the map
    // comes through as the value, an empty success as an invalid QVariant, an error as code and
    // message with no value, and notImplemented as the code "not_implemented" with no message.
    void channelReplies_data()
    {
        QTest::addColumn<QVTChannelReply>("reply");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        const QVariantMap status{{u"phase"_qs, u"preparing"_qs}, {u"progress"_qs, 0.4}};
        QTest::newRow("success with a map") << QVTChannelReply::success(status) << QVariant(status) << QString()
                                            << QString();
        QTest::newRow("success without a value") << QVTChannelReply::success() << QVariant() << QString() << QString();
        QTest::newRow("error with a message")
            << QVTChannelReply::error(u"updater_busy"_qs, u"Une mise à jour est déjà en cours."_qs) << QVariant()
            << u"updater_busy"_qs << u"Une mise à jour est déjà en cours."_qs;
        QTest::newRow("error without a message")
            << QVTChannelReply::error(u"update_not_ready"_qs) << QVariant() << u"update_not_ready"_qs << QString();
        QTest::newRow("not implemented") << QVTChannelReply::notImplemented() << QVariant() << u"not_implemented"_qs
                                         << QString();
    }

    void channelReplies()
    {
        QFETCH(QVTChannelReply, reply);
        QFETCH(QVariant, value);
        QFETCH(QString, code);
        QFETCH(QString, message);
        // The adapter's call lands in this recorder, as the checks on host.calls show; the test
        // without one gets not_implemented instead.
        QVTRecordingHostChannels host;
        host.setReply(kChannel, u"prepare"_qs, reply);
        // waitFor runs the coroutine to completion here; the argument is a qint64 so the recorded
        // argument reads back as 413 through toLongLong.
        const Outcome out = QCoro::waitFor(callChannel(u"prepare"_qs, QVariant::fromValue<qint64>(413)));
        QCOMPARE(host.calls.size(), 1);
        QCOMPARE(host.calls.at(0).channel, kChannel);
        QCOMPARE(host.calls.at(0).method, u"prepare"_qs);
        QCOMPARE(host.calls.at(0).arguments.toLongLong(), 413);
        // A value exists exactly for the rows with no expected code, the success rows; every error
        // row leaves it empty.
        QCOMPARE(out.value.has_value(), code.isEmpty());
        if (out.value)
            QCOMPARE(*out.value, value);
        QCOMPARE(out.code, code);
        QCOMPARE(out.message, message);
    }

    void withoutHostEveryCallIsNotImplemented()
    {
        // No recorder exists in this test, so the adapter has no host to reach.
        const Outcome out = QCoro::waitFor(callChannel(u"status"_qs, QVariant()));
        QVERIFY(!out.value);
        QCOMPARE(out.code, u"not_implemented"_qs);
    }

    void themeHostOwnsTheController()
    {
        QTemporaryDir dir;
        // Preferences go to a file in a fresh temporary directory; useFile({}) at the end undoes
        // this before the directory is removed.
        QVTPreferencesStore::useFile(dir.filePath(u"prefs.ini"_qs));
        QVTRecordingHostChannels host;
        // A QPointer clears itself when its QObject is destroyed, which lets the check after the
        // block see that the controller went with the state.
        QPointer<DesktopUpdates> alive;
        {
            ThemeHostState state;
            DesktopUpdates *updates = state.updates();
            QVERIFY(updates);
            QVERIFY(dynamic_cast<DesktopUpdatesChannel *>(updates->host()));
            // Parented to the state, so Qt deletes the controller when the state leaves the block.
            QCOMPARE(updates->parent(), &state);
            int reads = 0;
            // Replaces how the installed build is read: each read is counted and reports build 0.
            updates->installedBuildReader = [&reads] {
                ++reads;
                return qint64(0);
            };
            state.start();
            QCOMPARE(reads, 1); // started: the first read asked for the build
            QVERIFY(!updates->isDisposed());
            alive = updates;
        }
        QVERIFY(!alive); // ended with the state
        // Neither building the state nor starting it sent anything over the channel.
        QVERIFY(host.calls.isEmpty());
        QVTPreferencesStore::useFile({});
    }

    void barrierWhileInstalling_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("dimmed, with the card") << false;
        QTest::newRow("quiet") << true;
    }

    // A manual install over a fed update: the barrier covers the whole host, dimmed with its card
    // or quiet, takes the pointer and the focus, and goes away when the preparation fails.
    void barrierWhileInstalling()
    {
        QFETCH(bool, quiet);
        QTemporaryDir dir;
        QVTPreferencesStore::useFile(dir.filePath(u"prefs.ini"_qs));
        FakeBackend feed;
        QVERIFY(feed.listen());
        // The feed offers build 413, one above the build set just below, with no forced date.
        feed.on("GET", u"/feed.xml"_qs, FakeReply::text(feedBody(413), 200, "application/rss+xml"));
        // These variables are unset right after the ThemeHost is built, so only its construction
        // sees them.
        qputenv("QVT_APP_BUILD", "412");
        qputenv("QVT_UPDATE_FEED_URL", (feed.origin() + u"/feed.xml"_qs).toUtf8());
        QVTRecordingHostChannels channels;

        // Created with new and deleted by hand at the end, so the QPointer can show the controller
        // ends with it.
        auto *themeHost = new ThemeHost;
        qunsetenv("QVT_APP_BUILD");
        qunsetenv("QVT_UPDATE_FEED_URL");
        themeHost->resize(900, 700);
        themeHost->show();
        QVERIFY(QTest::qWaitForWindowExposed(themeHost));
        QPointer<DesktopUpdates> updates = themeHost->state()->updates();
        // Screens below the host reach the controller.
        QCOMPARE(DesktopUpdateScope::maybeOf(themeHost->gate()), updates.data());
        // QTRY_VERIFY retries until the controller has read the feed and holds the offered
        // release.
        QTRY_VERIFY(updates->release()); // started: the feed was read
        QVERIFY(!themeHost->barrier()->isVisible());

        if (quiet) {
            // The dashboard's own card, at the top of its list.
            auto *area = new QScrollArea(themeHost->gate());
            auto *card = new QWidget;
            card->setMinimumHeight(40);
            area->setWidget(card);
            area->setGeometry(0, 0, 300, 300);
            area->show();
            // In the quiet case the controller is given this card, inside a scroll area under the
            // gate.
            updates->setDashboardCard(card);
        }
        QObject home;
        // The second callable's answer becomes quiet() once the install starts, as the comparison
        // below checks.
        updates->attachHome(&home, [] { return true; }, [quiet] { return quiet; });
        updates->installManually();
        QVERIFY(updates->installing());
        QCOMPARE(updates->quiet(), quiet);

        DesktopUpdateBarrier *barrier = themeHost->barrier();
        QVERIFY(barrier->isVisible());
        // The barrier covers the theme host's full rect, 900 by 700 here.
        QCOMPARE(barrier->geometry(), themeHost->rect());
        QCOMPARE(barrier->dimmed(), !quiet);
        QCOMPARE(barrier->card()->isVisible(), !quiet);
        // The card stays at most 520 pixels wide even in this 900 pixel wide host.
        QVERIFY(barrier->card()->width() <= 520);
        // The barrier is on top everywhere: pointer events reach it, not the screens.
        for (const QPoint &p : {QPoint(5, 5), themeHost->rect().center(), QPoint(890, 690)}) {
            // The top-left corner, the centre and a point near the bottom-right corner: each lands
            // on the barrier or one of its children.
            QWidget *under = themeHost->childAt(p);
            QVERIFY(under == barrier || barrier->isAncestorOf(under));
        }
        // Keyboard focus moves to the barrier, so keys no longer reach the screens below.
        QCOMPARE(QApplication::focusWidget(), barrier);
        // The install began by asking the host to prepare the offered build 413.
        QCOMPARE(channels.methods(kChannel).first(), u"prepare"_qs);
        QCOMPARE(channels.calls.first().arguments.toLongLong(), 413);

        // A failed preparation lifts the barrier.
        channels.setReply(kChannel, u"status"_qs,
                          QVTChannelReply::success(QVariantMap{{u"phase"_qs, u"error"_qs}}));
        // Once the controller reads the status reply with phase "error" set above, it stops
        // installing, hides the barrier and sends cancel as its last method.
        QTRY_VERIFY(!updates->installing());
        QVERIFY(!barrier->isVisible());
        QCOMPARE(channels.methods(kChannel).last(), u"cancel"_qs);

        // The controller lives and ends with the theme host.
        delete themeHost;
        // Deleting the theme host destroyed the controller, which cleared the QPointer.
        QVERIFY(!updates);
        QVTPreferencesStore::useFile({});
    }

    // A forced install that starts with a dialog open over the program's
    // window: the barrier stands above it and above one opened meanwhile; a
    // click on their buttons or a key in their fields reaches nothing.
    void barrierCoversTheDialogs()
    {
        // Dialog transitions take no time, so dialogs show without waiting for an animation.
        DialogRoute::transitionMs = 0;
        QTemporaryDir dir;
        QVTPreferencesStore::useFile(dir.filePath(u"prefs.ini"_qs));
        FakeBackend feed;
        QVERIFY(feed.listen());
        // The feed answer is built at each request: while forced is false it offers build 413
        // plainly, once true with a forced date a minute in the past, so the install is already
        // due at the next read.
        bool forced = false;
        feed.on("GET", u"/feed.xml"_qs, [&forced](const FakeRequest &) {
            const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-60);
            return FakeReply::text(feedBody(413, forced ? at : QDateTime()), 200, "application/rss+xml");
        });
        qputenv("QVT_APP_BUILD", "412");
        qputenv("QVT_UPDATE_FEED_URL", (feed.origin() + u"/feed.xml"_qs).toUtf8());
        QVTRecordingHostChannels channels;

        // As in the program: the root inside the host's content area.
        auto window = std::make_unique<QWidget>();
        // As in the program, the admin app fills the window with no margins, so the barrier is
        // compared with the window's own rect.
        window->resize(900, 700);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // Built while the update variables are set; they are unset right after.
        auto *app = new QVTAdminApp(window.get());
        layout->addWidget(app);
        qunsetenv("QVT_APP_BUILD");
        qunsetenv("QVT_UPDATE_FEED_URL");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        ThemeHost *themeHost = app->themeHost();
        QPointer<DesktopUpdates> updates = themeHost->state()->updates();
        QTRY_VERIFY(updates->release());
        // The first read carried no forced date, so nothing installs yet.
        QVERIFY(!updates->installing());

        // taps counts clicks of any dialog's button; the QPointer lists clear as their widgets
        // die, index 0 for the first dialog and 1 for the second.
        int taps = 0;
        QList<QPointer<QLineEdit>> fields;
        QList<QPointer<QPushButton>> buttons;
        // Called once per dialog shown, each time adding one field and one button to the lists.
        const DialogRoute::Builder build = [&](DialogRoute *) {
            auto *content = new QWidget;
            auto *column = new QVBoxLayout(content);
            fields.append(new QLineEdit(content));
            buttons.append(new QPushButton(u"Valider"_qs, content));
            QObject::connect(buttons.last(), &QPushButton::clicked, [&taps] { ++taps; });
            column->addWidget(fields.last());
            column->addWidget(buttons.last());
            return content;
        };
        auto first = qvtShowBlurDialog(themeHost->gate(), build);
        QTRY_VERIFY(buttons.value(0) && buttons.value(0)->isVisible());
        // Before the install the first dialog takes clicks, so taps becomes 1.
        QTest::mouseClick(buttons.at(0), Qt::LeftButton);
        QCOMPARE(taps, 1);

        forced = true;
        // refresh reads the feed again, now with the past forced date, and the install starts at
        // once.
        QVERIFY(await(updates->refresh()).ok());
        QVERIFY(updates->installing());
        auto second = qvtShowBlurDialog(themeHost->gate(), build);
        QTRY_VERIFY(buttons.value(1) && buttons.value(1)->isVisible());

        DesktopUpdateBarrier *barrier = themeHost->barrier();
        QVERIFY(barrier->isVisible());
        // The barrier spans the whole window, beyond the theme host, so dialogs anywhere over the
        // window are covered.
        QCOMPARE(barrier->geometry(), window->rect());
        for (int i = 0; i < 2; ++i) {
            QPushButton *button = buttons.at(i);
            // The widget under each button's centre, mapped into window coordinates, must be the
            // barrier or inside it.
            QWidget *under = window->childAt(button->mapTo(window.get(), button->rect().center()));
            QVERIFY(under == barrier || barrier->isAncestorOf(under));
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::keyClicks(fields.at(i), u"ab"_qs);
            QTest::keyClick(fields.at(i), Qt::Key_Return);
        }
        // Neither the clicks nor the typed text and Return reached the dialogs: taps is still 1
        // and both fields stay empty.
        QCOMPARE(taps, 1);
        QCOMPARE(fields.at(0)->text(), QString());
        QCOMPARE(fields.at(1)->text(), QString());

        // The dialogs end with the window, their waits with them.
        window.reset();
        // Destroying the window took the app, its theme host and the controller with it; both
        // dialog tasks then finish normally, as the awaits show.
        QVERIFY(!updates);
        QVERIFY(await(std::move(first)).ok());
        QVERIFY(await(std::move(second)).ok());
        QVTPreferencesStore::useFile({});
    }
};

QTEST_MAIN(TestUpdateWiring)
#include "tst_update_wiring.moc"
