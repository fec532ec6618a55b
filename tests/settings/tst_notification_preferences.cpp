// This device's notification preferences: the topic table, the lenient
// reading of the stored text, what a change writes, the permission request
// on the desktop, a load overtaken by a change, and a write the store refuses.

#include "client/notices.h"
#include "platform/preferences_store.h"
#include "platform/task_launch.h"
#include "settings/notification_preferences.h"
#include "frame/pull_to_refresh.h"
#include "frame/theme.h"
#include "settings/settings_notifications_tab.h"
#include "paint_checks.h"
#include "test_support.h"
#include "wheel_gesture.h"

#include <QAbstractScrollArea>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

// Collects every topic key in the order QVTNotificationTopic::all() gives them, so the tests below
// can check each topic and compare the order of keys in the stored JSON.
QStringList prefsTopicKeys()
{
    QStringList keys;
    for (const QVTNotificationTopic &topic : QVTNotificationTopic::all())
        keys.append(topic.key);
    return keys;
}

QString prefsStored()
{
    // value_or turns a missing entry into a null QString, so a test can read the stored text
    // before anything was written.
    return QVTPreferencesStore::shared().text(QString::fromLatin1(QVTNotificationPreferences::storageKey)).value_or(QString());
}

} // namespace

class TestNotificationPreferences : public QObject
{
    Q_OBJECT

private:
    // One temporary folder serves the whole test object; each test gets a fresh prefs.ini inside
    // it, and the refused-write test also puts its blocker file there.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Deleting the file before pointing the shared store at it means every test starts with
        // nothing stored, so each load falls back to the topic defaults.
        QFile::remove(m_dir.filePath(u"prefs.ini"_s));
        QVTPreferencesStore::useFile(m_dir.filePath(u"prefs.ini"_s));
    }

    // Hands useFile an empty path after each test, the counterpart of init's call.
    void cleanup() { QVTPreferencesStore::useFile({}); }

    void topicTable()
    {
        const QList<QVTNotificationTopic> &topics = QVTNotificationTopic::all();
        // Fourteen topics, the same count pageShowsTheBannerAndTiles expects as switches on the
        // page.
        QCOMPARE(topics.size(), 14);
        QCOMPARE(topics.first().key, u"new_order"_s);
        QCOMPARE(topics.last().key, u"new_refund"_s);
        int off = 0;
        for (const QVTNotificationTopic &topic : topics)
            off += topic.onByDefault ? 0 : 1;
        // Exactly one topic is off by default; the "nothing" row of storedText and the pull test
        // show it is new_order.
        QCOMPARE(off, 1);
        QCOMPARE(topics.at(7).description, u"Échéances et rappels de retard des tâches d\u2019hygiène."_s);
    }

    void storedText_data()
    {
        QTest::addColumn<QString>("stored");
        // A topic in neither list is expected at QVTNotificationPreferences::defaultFor.
        QTest::addColumn<QStringList>("on");  // topics read as on...
        QTest::addColumn<QStringList>("off"); // ...and off (others at their default)
        // A null QString makes storedText skip setText, so this row loads with no stored entry at
        // all; the two lists only restate the defaults.
        QTest::newRow("nothing") << QString() << QStringList{u"cash_closing"_s} << QStringList{u"new_order"_s};
        // Per this row, 1, "true", "TRUE" and 1.7 all read as on, while 2 and "yes" read as off,
        // and the key "unknown" matches no topic and has no effect.
        QTest::newRow("lenient values")
            << u"{\"new_order\":1,\"cash_closing\":\"true\",\"new_refund\":\"TRUE\",\"support_reply\":2,"
               "\"employee_clock\":\"yes\",\"item_unavailable\":1.7,\"unknown\":false}"_s
            << QStringList{u"new_order"_s, u"cash_closing"_s, u"new_refund"_s, u"item_unavailable"_s}
            << QStringList{u"support_reply"_s, u"employee_clock"_s};
        // null and a one-element list leave the two haccp topics at their default (on), while an
        // explicit false is still honoured for new_order.
        QTest::newRow("null and list keep the default")
            << u"{\"haccp_anomaly\":null,\"haccp_task_due\":[false],\"new_order\":false}"_s
            << QStringList{u"haccp_anomaly"_s, u"haccp_task_due"_s} << QStringList{u"new_order"_s};
        // A top-level array is not read as preferences: every topic keeps its default, e.g.
        // new_order off and support_reply on.
        QTest::newRow("a JSON list") << u"[{\"new_order\":true}]"_s << QStringList{u"support_reply"_s}
                                     << QStringList{u"new_order"_s};
        // Text that is not JSON at all also gives the defaults, and the load still reports ok.
        QTest::newRow("not JSON") << u"new_order=1"_s << QStringList{u"support_reply"_s} << QStringList{u"new_order"_s};
    }

    void storedText()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, on);
        QFETCH(QStringList, off);
        // isNull, not isEmpty, is what separates the "nothing" row from a stored empty string.
        if (!stored.isNull())
            QVTPreferencesStore::shared().setText(QString::fromLatin1(QVTNotificationPreferences::storageKey), stored);
        const auto loaded = await(QVTNotificationPreferenceStorage::load());
        // Every row, including the unreadable ones, must load successfully; only the values
        // differ.
        QVERIFY(loaded.ok());
        for (const QString &key : prefsTopicKeys()) {
            // Listed as on wins; otherwise the default applies unless listed as off. For
            // haccp_anomaly in the null row: in "on", so expected is true.
            const bool expected = on.contains(key) || (!off.contains(key) && QVTNotificationPreferences::defaultFor(key));
            // The key is the failure message, so a mismatch names the topic.
            QVERIFY2(loaded.value->enabled(key) == expected, qPrintable(key));
        }
    }

    void defaultsAndUnknownKeys()
    {
        // A key outside the topic table has no default and reads as off.
        QVERIFY(!QVTNotificationPreferences::defaultFor(u"nope"_s));
        QVERIFY(QVTNotificationPreferences::defaultFor(u"support_reply"_s));
        // Only support_reply is set; every other topic falls back to its default.
        const QVTNotificationPreferences partial({{u"support_reply"_s, false}});
        QVERIFY(!partial.enabled(u"support_reply"_s));
        QVERIFY(partial.enabled(u"cash_closing"_s)); // missing: its default
        QVERIFY(!partial.enabled(u"nope"_s));
        // copyWithValue returns a new value and leaves partial as it was, as the next two checks
        // show.
        const QVTNotificationPreferences changed = partial.copyWithValue(u"support_reply"_s, true);
        QVERIFY(changed.enabled(u"support_reply"_s));
        QVERIFY(!partial.enabled(u"support_reply"_s));
    }

    void aChangeStoresEveryTopicInOrder()
    {
        SettingsNotificationsTabState state;
        QVERIFY(await(state.load()).ok());
        QVERIFY(!state.loading);
        // Turns on the one topic that is off by default, so the write differs from the defaults.
        QVERIFY(await(state.setTopic(u"new_order"_s, true)).ok());
        QVERIFY(!state.busy);
        const QString stored = prefsStored();
        QStringList keys;
        // Captures each quoted key followed by a colon, in the order the keys appear in the stored
        // text.
        const QRegularExpression key(u"\"([a-z_]+)\":"_s);
        for (auto it = key.globalMatch(stored); it.hasNext();)
            keys.append(it.next().captured(1));
        // Equal to the table's list, so a single change writes all fourteen topics, in table
        // order, not only the changed one.
        QCOMPARE(keys, prefsTopicKeys());
        QVERIFY(QJsonDocument::fromJson(stored.toUtf8()).object().value(u"new_order"_s).toBool());
    }

    void permissionIsRefusedOnTheDesktop()
    {
        SettingsNotificationsTabState state;
        QStringList notices;
        connect(&state, &SettingsNotificationsTabState::notice, this,
                [&notices](const QString &m, QVTNoticeTone tone) {
                    // Each notice is recorded with its tone, so both the text and the danger tone
                    // are checked.
                    notices.append((tone == QVTNoticeTone::danger ? u"danger:"_s : u"other:"_s) + m);
                });
        // The request itself completes ok; the refusal shows up in state.permission and in a
        // single danger notice.
        QVERIFY(await(state.requestPermission()).ok());
        QVERIFY(!state.permission);
        QVERIFY(!state.busy);
        QCOMPARE(notices, QStringList{u"danger:Notifications non autorisées."_s});
    }

    void aLoadOvertakenByAChangeIsDropped()
    {
        QVTPreferencesStore::shared().setText(QString::fromLatin1(QVTNotificationPreferences::storageKey),
                                              u"{\"support_reply\":false}"_s);
        SettingsNotificationsTabState state;
        // The load waits for the store; a change made meanwhile must survive it.
        state.preferences = state.preferences.copyWithValue(u"cash_closing"_s, false);
        // The load is started but not awaited yet, so the next change falls between its start and
        // its end.
        QCoro::Task<> loading = state.load();
        // This change, made while the load is pending, is what makes the load's result stale.
        state.preferences = state.preferences.copyWithValue(u"new_refund"_s, false);
        QVERIFY(await(std::move(loading)).ok());
        QVERIFY(!state.preferences.enabled(u"new_refund"_s));
        // support_reply keeps its default (on), so nothing from the store was applied over the
        // newer choices.
        QVERIFY(state.preferences.enabled(u"support_reply"_s)); // the stored value was not applied
    }

    void aRefusedWriteGivesTheSwitchBack()
    {
        SettingsNotificationsTabState state;
        QVERIFY(await(state.load()).ok());
        QStringList notices;
        connect(&state, &SettingsNotificationsTabState::notice, this,
                [&notices](const QString &m, QVTNoticeTone tone) {
                    notices.append((tone == QVTNoticeTone::danger ? u"danger:"_s : u"other:"_s) + m);
                });
        // A store that cannot be written: its folder's place is taken by a file.
        QFile blocker(m_dir.filePath(u"blocker"_s));
        // An empty regular file named blocker means blocker/prefs.ini cannot be created, because
        // its folder's name is taken.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVTPreferencesStore::useFile(m_dir.filePath(u"blocker/prefs.ini"_s));
        // setTopic still completes ok; the refusal is reported through the switch's value and a
        // notice.
        QVERIFY(await(state.setTopic(u"support_reply"_s, false)).ok());
        QVERIFY(!state.busy);
        // The switch is back at its previous value (on) after the write failed.
        QVERIFY(state.preferences.enabled(u"support_reply"_s));
        QCOMPARE(notices, QStringList{u"danger:Préférence non enregistrée."_s});
        // The switches work again.
        QVTPreferencesStore::useFile(m_dir.filePath(u"prefs.ini"_s));
        // With a writable file again, the same change now sticks, so the failure left no lasting
        // busy or blocked state.
        QVERIFY(await(state.setTopic(u"support_reply"_s, false)).ok());
        QVERIFY(!state.preferences.enabled(u"support_reply"_s));
    }

    void pageShowsTheBannerAndTiles()
    {
        SettingsNotificationsTab tab(QVTMobileSession{}, nullptr);
        // The load finishes asynchronously after the tab is built, hence QTRY rather than a plain
        // check.
        QTRY_VERIFY(!tab.state()->loading);
        QTRY_VERIFY(tab.findChild<QWidget *>(u"notificationsBanner"_s));
        // One switch per topic, matched by the notificationSwitch_ prefix of the object names.
        QCOMPARE(tab.findChildren<QWidget *>(QRegularExpression(u"^notificationSwitch_"_s)).size(), 14);
    }

    // Pulled down, the list reads the stored choice again, without a spinner.
    void pullReadsTheStoredChoiceAgain()
    {
        SettingsNotificationsTab tab(QVTMobileSession{}, nullptr);
        tab.resize(900, 700);
        tab.show();
        QTRY_VERIFY(!tab.state()->loading);
        // new_order starts off, its default, so turning it on below can only come from re-reading
        // the store.
        QVERIFY(!tab.state()->preferences.enabled(u"new_order"_s));
        // Written after the tab has loaded, so only a fresh read of the store can pick it up.
        QVTPreferencesStore::shared().setText(QString::fromLatin1(QVTNotificationPreferences::storageKey),
                                              u"{\"new_order\": true}"_s);
        int spinnerShown = 0;
        // Counts, at each state change, any loading spinner visible within the tab; the refresh
        // must never show one.
        connect(tab.state(), &SettingsNotificationsTabState::changed, &tab, [&] {
            for (QWidget *w : tab.findChildren<QWidget *>(u"notificationsLoading"_s))
                spinnerShown += w->isVisibleTo(&tab) ? 1 : 0;
        });
        QTRY_VERIFY(tab.findChild<PullToRefresh *>());
        // PullToRefresh's content is expected to be a scroll area; its viewport receives the wheel
        // gesture that stands for the pull.
        auto *scroll = qobject_cast<QAbstractScrollArea *>(tab.findChild<PullToRefresh *>()->content());
        QVERIFY(scroll);
        // Three wheel notches on the viewport; the helper must not report its receiver lost, or
        // the gesture never reached the list.
        QVERIFY(!qvtWheelNotches(scroll->viewport(), 3).receiverLost);
        // The refreshed state now shows the stored true for new_order.
        QTRY_VERIFY(tab.state()->preferences.enabled(u"new_order"_s));
        QCOMPARE(spinnerShown, 0);
        QVERIFY(!tab.state()->loading);
    }

    // The banner's "Autoriser" reads as an outlined button in both themes.
    void allowShowsInBothThemes_data()
    {
        QTest::addColumn<int>("mode");
        // The theme mode is carried as an int column and turned back into ThemeMode in the test.
        QTest::newRow("light") << int(ThemeMode::Light);
        QTest::newRow("dark") << int(ThemeMode::Dark);
    }
    void allowShowsInBothThemes()
    {
        QFETCH(int, mode);
        qvtApplyTheme(ThemeMode(mode));
        // The scope guard puts the dark theme back even when a check below returns early.
        const auto restore = qScopeGuard([] { qvtApplyTheme(ThemeMode::Dark); });
        SettingsNotificationsTab tab(QVTMobileSession{}, nullptr);
        tab.resize(900, 700);
        tab.show();
        QTRY_VERIFY(!tab.state()->loading);
        // The banner is built after the load, so the test waits for the button to exist before
        // taking it.
        QTRY_VERIFY(tab.findChild<QWidget *>(u"notificationsAllow"_s));
        QWidget *allow = tab.findChild<QWidget *>(u"notificationsAllow"_s);
        QTRY_VERIFY(allow->isVisible());
        QString why;
        // The helper's reason is appended to the failure message, prefixed with the button's
        // label.
        QVERIFY2(qvtOutlinedButtonShows(allow, &why), qPrintable(u"Autoriser: "_s + why));
    }
};

QTEST_MAIN(TestNotificationPreferences)
#include "tst_notification_preferences.moc"
