// The update card's texts and states, the update scope, the store-update
// record and the opening of its store page.

#include "app_update.h"
#include "desktop_update_card.h"
#include "desktop_update_feed.h"
#include "desktop_updates.h"
#include "desktop_updates_host.h"
#include "fake_backend.h"
#include "platform/url_opener.h"
#include "test_support.h"
#include "theme.h"

#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace std::chrono_literals;

namespace {

// Test host that answers every call by passing the method name to `answer` and ignoring the
// argument; tests replace `answer` mid-test to script the status phases the updater sees.
class ScriptedHost : public DesktopUpdatesHost
{
public:
    // Must be set before the updater calls the host; init installs a default that reports a
    // preparing phase at 0.999 progress.
    std::function<QVariant(const QString &)> answer;
    QCoro::Task<QVariant> call(QString method, QVariant) override { co_return answer(method); }
};

// Builds a feed with one item whose enclosure carries version 413, one above the 412 that init's
// installedBuildReader reports, so a refresh finds a newer build; a non-empty `forced` adds a
// q:forceInstallAt element to that item.
QByteArray feedBody(const QString &forced = {})
{
    const QString extra = forced.isEmpty() ? QString()
                                           : u"<q:forceInstallAt>"_qs + forced + u"</q:forceInstallAt>"_qs;
    // %1 and %2 bind the s and q prefixes to the two namespaces the parser looks for; %3 is the
    // optional forced-install element, or nothing.
    return QStringLiteral("<rss xmlns:s=\"%1\" xmlns:q=\"%2\"><channel><item><enclosure s:version=\"413\"/>%3"
                          "</item></channel></rss>")
        .arg(QLatin1String(kAppcastNamespace), QLatin1String(kDesktopUpdatesNamespace), extra)
        .toUtf8();
}

// Opener whose open always throws, so openStore can check that an exception is handled as a failed
// open.
class ThrowingOpener final : public QVTUrlOpener
{
public:
    bool open(const QUrl &) override { throw std::runtime_error("no"); }
};

// Parses the text and returns its top-level object; text that is not a JSON object gives an empty
// object.
QJsonValue json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// Checks the desktop update card against a local fake server that serves the feed and a scripted
// host that answers the status polls.
class TestDesktopUpdateCard : public QObject
{
    Q_OBJECT

private:
    // Created in init and deleted in cleanup, so each test function starts with fresh routes.
    FakeBackend *m_server = nullptr;
    DesktopUpdates *m_updates = nullptr;
    // Not owned here: the host is moved into m_updates, and this pointer stays valid only until
    // cleanup deletes m_updates.
    ScriptedHost *m_host = nullptr;
    // Object handed to attachHome in the install tests; it outlives every DesktopUpdates the tests
    // create.
    QObject m_home;

    // Finds a descendant by object name; the tests dereference the result unchecked, so these
    // names must match the ones the card gives its widgets.
    template<typename T>
    T *child(QWidget *card, const char *name)
    {
        return card->findChild<T *>(QString::fromLatin1(name));
    }

private Q_SLOTS:
    // A made-up App Store identifier: the program has none of its own.
    void initTestCase() { qputenv("QVT_APP_STORE_ID", "4000000017"); }

    // The server must listen before its origin is read for the feed address, and the host pointer
    // is taken before ownership moves into DesktopUpdates.
    void init()
    {
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        auto host = std::make_unique<ScriptedHost>();
        m_host = host.get();
        m_host->answer = [](const QString &method) -> QVariant {
            if (method == u"status")
                return QVariantMap{{u"phase"_qs, u"preparing"_qs}, {u"progress"_qs, 0.999}};
            return {};
        };
        m_updates = new DesktopUpdates(std::move(host), this);
        m_updates->feed = QUrl(m_server->origin() + u"/feed.xml"_qs);
        m_updates->installedBuildReader = [] { return qint64(412); };
        // A 5 ms poll interval lets the QTRY checks below see several status answers within their
        // default wait.
        m_updates->statusInterval = 5ms;
        // Swallows the updater's debug text so test output stays quiet.
        m_updates->debugOutput = [](const QString &) {};
    }

    // The updater goes first, then the server its feed address points at.
    void cleanup()
    {
        delete m_updates;
        delete m_server;
    }

    // Rows with a countdown expect the restart line with a singular or plural unit; rows without
    // one expect a percentage, or the installing text when there is no progress.
    void progressLine_data()
    {
        QTest::addColumn<QVariant>("progress");  // double or invalid
        QTest::addColumn<QVariant>("countdown"); // int or invalid
        QTest::addColumn<QString>("line");
        QTest::newRow("1 second") << QVariant(1.0) << QVariant(1) << u"Redémarrage dans 1 seconde"_qs;
        QTest::newRow("2 seconds") << QVariant(1.0) << QVariant(2) << u"Redémarrage dans 2 secondes"_qs;
        QTest::newRow("10 seconds") << QVariant(1.0) << QVariant(10) << u"Redémarrage dans 10 secondes"_qs;
        QTest::newRow("no progress yet") << QVariant() << QVariant() << u"Installation de la mise à jour…"_qs;
        QTest::newRow("rounded down") << QVariant(0.999) << QVariant() << u"99 %"_qs;
        QTest::newRow("forty") << QVariant(0.4) << QVariant() << u"40 %"_qs;
        // 0.29 times 100 in double arithmetic is slightly below 29, so this row checks that
        // rounding down still gives 29 %.
        QTest::newRow("binary fraction") << QVariant(0.29) << QVariant() << u"29 %"_qs;
        QTest::newRow("zero") << QVariant(0.0) << QVariant() << u"0 %"_qs;
    }

    void progressLine()
    {
        QFETCH(QVariant, progress);
        QFETCH(QVariant, countdown);
        QFETCH(QString, line);
        // An invalid QVariant in a row stands for an absent value, mapped to nullopt.
        const std::optional<double> p = progress.isValid() ? std::optional<double>(progress.toDouble()) : std::nullopt;
        const std::optional<int> c = countdown.isValid() ? std::optional<int>(countdown.toInt()) : std::nullopt;
        QCOMPARE(desktopUpdateProgressLine(p, c), line);
    }

    // The process zone is set far from the feed's -05:00 offset; the expected text keeps the
    // feed's own wall time, 07:04:09, which proves no conversion to local time.
    void schedule()
    {
        // As written in the feed, whatever the computer's zone.
        qputenv("TZ", "Pacific/Auckland");
        const auto forced = parseForcedInstant(u"2027-01-05T07:04:09-05:00"_qs);
        QVERIFY(forced);
        QCOMPARE(formatUpdateSchedule(forced->wall), u"05/01/2027 à 07:04:09"_qs);
        QCOMPARE(desktopUpdateForcedText(parseForcedInstant(u"2027-03-14T22:00:00+01:00"_qs)->wall),
                 u"Une mise à jour importante aura lieu le 14/03/2027 à 22:00:00 et s’installera automatiquement."_qs);
        qunsetenv("TZ");
    }

    // The card is parented to the page, so the page's destruction deletes it; passing true
    // registers it as the updater's dashboard card.
    void cardStates()
    {
        QWidget page;
        auto &card = *new DesktopUpdateCard(m_updates, true, &page);
        QCOMPARE(m_updates->dashboardCard(), &card);
        page.show();
        QVERIFY(!card.isVisible()); // no release: no card

        m_server->on("GET", u"/feed.xml"_qs, FakeReply::text(feedBody()));
        QVERIFY(await(m_updates->refresh()).ok());
        QVERIFY(card.isVisible());
        auto *offer = child<QLabel>(&card, "qvtDesktopUpdateOffer");
        auto *install = child<QPushButton>(&card, "qvtDesktopUpdateInstall");
        auto *error = child<QLabel>(&card, "qvtDesktopUpdateError");
        QCOMPARE(offer->text(), u"Une nouvelle mise à jour est disponible."_qs);
        QVERIFY(install->isVisible());
        QCOMPARE(install->text(), u"Installer"_qs);
        QVERIFY(!error->isVisible());

        // "Installer" with work in progress: the error below the offer.
        QTest::mouseClick(install, Qt::LeftButton);
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), u"Une opération est en cours. Réessaie une fois terminée."_qs);
        QCOMPARE(error->palette().color(QPalette::WindowText), qvtTheme().danger);

        // Installing: the bar runs without a value, then shows the progress.
        int statusCalls = 0;
        m_host->answer = [&statusCalls](const QString &method) -> QVariant {
            if (method != u"status")
                return {};
            if (++statusCalls == 1)
                return QVariantMap{{u"phase"_qs, u"preparing"_qs}};
            return QVariantMap{{u"phase"_qs, u"preparing"_qs}, {u"progress"_qs, 0.999}};
        };
        // Once a home is attached, the next click starts the install.
        m_updates->attachHome(&m_home, [] { return true; }, [] { return false; });
        QTest::mouseClick(install, Qt::LeftButton);
        QVERIFY(m_updates->installing());
        auto *bar = child<QProgressBar>(&card, "qvtDesktopUpdateProgress");
        auto *line = child<QLabel>(&card, "qvtDesktopUpdateLine");
        QVERIFY(!offer->isVisible() && !error->isVisible());
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), 0);
        QCOMPARE(line->text(), u"Installation de la mise à jour…"_qs);
        QCOMPARE(line->accessibleName(), u"Progression de la mise à jour"_qs);
        // Waits while the 5 ms polls move from the first answer to the ones with progress.
        QTRY_COMPARE(line->text(), u"99 %"_qs);
        QVERIFY(bar->maximum() > 0);

        // A failed installation: the offer again, with the retry message.
        m_host->answer = [](const QString &method) -> QVariant {
            if (method == u"status")
                return QVariantMap{{u"phase"_qs, u"error"_qs}};
            return {};
        };
        QTRY_VERIFY(!m_updates->installing());
        QVERIFY(offer->isVisible());
        QCOMPARE(error->text(),
                 u"La mise à jour n’a pas pu être installée. Une nouvelle tentative sera faite."_qs);
    }

    // A card built without the dashboard flag does not register itself, so dashboardCard stays
    // null.
    void forcedCardHasNoButton()
    {
        DesktopUpdateCard card(m_updates);
        QVERIFY(!m_updates->dashboardCard());
        card.show();
        m_server->on("GET", u"/feed.xml"_qs, FakeReply::text(feedBody(u"2027-03-14T22:00:00+01:00"_qs)));
        // The clock reads 2027-01-01 UTC, before the forced instant in the feed, so the card shows
        // the scheduled text and hides the install button.
        m_updates->clock = [] { return QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC); };
        QVERIFY(await(m_updates->refresh()).ok());
        QCOMPARE(child<QLabel>(&card, "qvtDesktopUpdateOffer")->text(),
                 u"Une mise à jour importante aura lieu le 14/03/2027 à 22:00:00 et s’installera automatiquement."_qs);
        QVERIFY(!child<QPushButton>(&card, "qvtDesktopUpdateInstall")->isVisible());
    }

    // A status of ready leads the card to the restart countdown.
    void countdownOnTheCard()
    {
        m_host->answer = [](const QString &method) -> QVariant {
            return method == u"status" ? QVariant(QVariantMap{{u"phase"_qs, u"ready"_qs}}) : QVariant();
        };
        // A tick as long as the countdown keeps the displayed number at 10 for the whole check.
        m_updates->countdownTick = 10s; // stays on 10
        DesktopUpdateCard card(m_updates);
        card.show();
        m_server->on("GET", u"/feed.xml"_qs, FakeReply::text(feedBody()));
        QVERIFY(await(m_updates->refresh()).ok());
        m_updates->attachHome(&m_home, [] { return true; }, [] { return false; });
        m_updates->installManually();
        auto *line = child<QLabel>(&card, "qvtDesktopUpdateLine");
        QTRY_COMPARE(line->text(), u"Redémarrage dans 10 secondes"_qs);
        // Unlike the installing line, the countdown line carries no accessible name.
        QVERIFY(line->accessibleName().isEmpty());
        QCOMPARE(child<QProgressBar>(&card, "qvtDesktopUpdateProgress")->value(), 1000);
        // Disposed before the test returns, while the card still exists.
        m_updates->dispose();
    }

    // maybeOf walks up from any descendant to the nearest scope and returns its controller, or
    // null outside any scope; setting the controller it already holds emits nothing, while a
    // different one emits once.
    void scope()
    {
        DesktopUpdateScope scope(m_updates);
        auto *inner = new QWidget(&scope);
        auto *deeper = new QWidget(inner);
        QCOMPARE(DesktopUpdateScope::maybeOf(deeper), m_updates);
        QWidget outside;
        QCOMPARE(DesktopUpdateScope::maybeOf(&outside), nullptr);
        QSignalSpy spy(&scope, &DesktopUpdateScope::controllerChanged);
        scope.setController(m_updates);
        QCOMPARE(spy.size(), 0);
        DesktopUpdates other(nullptr);
        scope.setController(&other);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(DesktopUpdateScope::maybeOf(deeper), &other);
    }

    // The rows cover message handling (trimmed, blank replaced by the default, default wording
    // when required), strict booleans (text "true" is not true), and store addresses: https only,
    // no user information, the host matching the platform, the iOS id matching QVT_APP_STORE_ID,
    // and the expected Android package.
    void appUpdate_data()
    {
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("required");

        QTest::newRow("ios, empty message")
            << json("{\"available\":true,\"platform\":\"ios\",\"store_url\":\"https://apps.apple.com/fr/app/quorvante/id4000000017\",\"message\":\"  \",\"required\":false}")
            << true << u"Une nouvelle mise à jour est disponible, veuillez mettre à jour cet appareil."_qs << false;
        QTest::newRow("android required")
            << json("{\"available\":true,\"platform\":\"android\",\"store_url\":\"https://play.google.com/store/apps/details?id=fr.quorvante.admin\",\"required\":true}")
            << true << u"Cette mise à jour est nécessaire pour continuer"_qs << true;
        QTest::newRow("message kept, required as text")
            << json("{\"available\":true,\"platform\":\"ios\",\"store_url\":\"https://apps.apple.com/app/id4000000017\",\"message\":\" Vite ! \",\"required\":\"true\"}")
            << true << u"Vite !"_qs << false;
        QTest::newRow("available as text")
            << json("{\"available\":\"true\",\"platform\":\"ios\",\"store_url\":\"https://apps.apple.com/app/id4000000017\"}")
            << false << QString() << false;
        QTest::newRow("user information before the host")
            << json("{\"available\":true,\"platform\":\"android\",\"store_url\":\"https://evil@play.google.com/store/apps/details?id=fr.quorvante.admin\"}")
            << false << QString() << false;
        QTest::newRow("http")
            << json("{\"available\":true,\"platform\":\"ios\",\"store_url\":\"http://apps.apple.com/app/id4000000017\"}")
            << false << QString() << false;
        QTest::newRow("another app")
            << json("{\"available\":true,\"platform\":\"ios\",\"store_url\":\"https://apps.apple.com/app/id1\"}")
            << false << QString() << false;
        QTest::newRow("another host")
            << json("{\"available\":true,\"platform\":\"android\",\"store_url\":\"https://play.example.com/store/apps/details?id=fr.quorvante.admin\"}")
            << false << QString() << false;
        QTest::newRow("another package")
            << json("{\"available\":true,\"platform\":\"android\",\"store_url\":\"https://play.google.com/store/apps/details?id=com.other\"}")
            << false << QString() << false;
        QTest::newRow("unknown platform")
            << json("{\"available\":true,\"platform\":\"windows\",\"store_url\":\"https://apps.apple.com/app/id4000000017\"}")
            << false << QString() << false;
        QTest::newRow("not a map") << QJsonValue(true) << false << QString() << false;
    }

    // Besides the flags, every accepted update must keep an https store address.
    void appUpdate()
    {
        QFETCH(QJsonValue, json);
        QFETCH(bool, present);
        QFETCH(QString, message);
        QFETCH(bool, required);
        const std::optional<QVTAppUpdate> update = QVTAppUpdate::fromApiJson(json);
        QCOMPARE(update.has_value(), present);
        if (!update)
            return;
        QCOMPARE(update->message, message);
        QCOMPARE(update->required, required);
        QVERIFY(update->storeUrl.startsWith(u"https://"_qs));
    }

    // The variable is restored before the check, so a failure still leaves the environment as
    // initTestCase set it.
    void iosWithoutStoreIdentifier()
    {
        // No identifier is built in: without the setting no App Store address is this app's.
        const QByteArray kept = qgetenv("QVT_APP_STORE_ID");
        qunsetenv("QVT_APP_STORE_ID");
        const auto update = QVTAppUpdate::fromApiJson(
            json("{\"available\":true,\"platform\":\"ios\",\"store_url\":\"https://apps.apple.com/app/id\"}"));
        qputenv("QVT_APP_STORE_ID", kept);
        QVERIFY(!update);
    }

    // A recording opener replaces the shared one and notices are captured through the hook;
    // `opened` and `works` refer into the recorder and are used only before the throwing opener
    // replaces it.
    void openStore()
    {
        auto recorder = std::make_unique<QVTRecordingUrlOpener>();
        QVTRecordingUrlOpener *opener = recorder.get();
        QVTUrlOpener::setShared(std::move(recorder));
        const QList<QUrl> &opened = opener->opened;
        // A reference to the recorder's result, so setting it to false makes later opens report
        // failure.
        bool &works = opener->result;
        QStringList notices;
        qvtAppUpdateNotice() = [&](QWidget *, const QString &text) { notices.append(text); };
        QVTAppUpdate android{u"android"_qs, u"https://play.google.com/store/apps/details?id=fr.quorvante.admin"_qs,
                             u"m"_qs, false};
        QWidget screen;

        // The market link is not http(s): the store's web page opens instead.
        QVERIFY(await(openAppUpdateStore(&screen, android)).ok());
        // The opened address is the store address itself.
        QCOMPARE(opened, QList<QUrl>{QUrl(android.storeUrl)});
        QVERIFY(notices.isEmpty());

        works = false;
        QVERIFY(await(openAppUpdateStore(&screen, android)).ok());
        QCOMPARE(notices, QStringList{u"Impossible d’ouvrir le store. Réessayez dans un instant."_qs});
        // With a failure callback given, the callback runs in place of the notice: failures rises
        // to 1 while notices stays at 1.
        int failures = 0;
        QVERIFY(await(openAppUpdateStore(&screen, android, [&] { ++failures; })).ok());
        QCOMPARE(failures, 1);
        QCOMPARE(notices.size(), 1);

        // A screen gone meanwhile: nothing shown.
        QVERIFY(await(openAppUpdateStore(nullptr, android)).ok());
        QCOMPARE(notices.size(), 1);

        // An opener that throws counts as not opened.
        QVTUrlOpener::setShared(std::make_unique<ThrowingOpener>());
        QVERIFY(await(openAppUpdateStore(&screen, android)).ok());
        QCOMPARE(notices.size(), 2);
        // Clears the shared opener so later tests do not reach the throwing one.
        QVTUrlOpener::setShared(nullptr);
    }
};

// The moc include is needed because the test class declares Q_OBJECT inside this .cpp file.
QTEST_MAIN(TestDesktopUpdateCard)
#include "tst_desktop_update_card.moc"
