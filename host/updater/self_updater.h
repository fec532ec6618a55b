#pragma once

// Our updater: reads the update feed, downloads the offered archive over
// https, checks its Ed25519 signature against the public key setting before
// anything is extracted, extracts it into a fresh directory beside the
// program's, swaps the two directories and relaunches the program with an
// argument list. Every question goes to its user driver.

#include "updater.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

struct SelfUpdaterSettings
{
    QUrl feedUrl;                 // https
    QByteArray publicKey;         // Ed25519, 32 bytes
    QString installDir;           // the program's directory, replaced whole
    QString program;              // the program to relaunch (inside installDir)
    qint64 runningBuild = 0;      // this program's build number (0: unknown)
    QStringList arguments;        // its arguments
    QList<QSslCertificate> extraCaCertificates; // trusted besides the system's
    qint64 maxFeedBytes = 1024 * 1024;
    qint64 maxArchiveBytes = qint64(1) << 30;
    std::chrono::milliseconds connectLimit{15000};
    std::chrono::milliseconds headersLimit{30000};
    std::chrono::milliseconds bodyGapLimit{30000};
    // Starts the program, detached, without a shell; false when it cannot.
    std::function<bool(const QString &program, const QStringList &arguments, const QString &workingDir)> launch;
    // Ends this program.
    std::function<void()> quit;
    // Removes whatever is at a path (a folder with its tree), true when
    // nothing is left; and renames an entry. Empty: the file system's own.
    // Tests stand in for a file system that refuses (root overrides modes).
    std::function<bool(const QString &path)> removeEntry;
    std::function<bool(const QString &from, const QString &to)> renameEntry;

    // From the settings: QVT_UPDATE_FEED_URL (default: "/downloads/desktop/macos-v2.xml"
    // over https on the host of QVT_API_BASE_URL's built-in default),
    // QVT_UPDATE_PUBLIC_KEY (Base64), the running program and its arguments,
    // and its build number as the library reads it (QVT_APP_BUILD, else the
    // program folder's "build-number" file).
    static SelfUpdaterSettings fromEnvironment();
};


// The enclosure of the feed's first item.
struct UpdateFeedItem
{
    QString versionString;
    QUrl url;
    QByteArray signature; // decoded edSignature, empty when absent or not Base64
    bool informationOnly = false;
};
// nullopt when the document is not XML; an item without version when there is no item.
std::optional<std::optional<UpdateFeedItem>> parseUpdateFeed(const QByteArray &document);

// Holds the answer to one question of the updater until it is given.
class UpdateChoiceBox : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<UpdateChoice> choice;
    void give(UpdateChoice c)
    {
        if (choice)
            return;
        choice = c;
        Q_EMIT given();
    }
Q_SIGNALS:
    void given();
};

class SelfUpdater : public QObject, public Updater
{
    Q_OBJECT
public:
    SelfUpdater(SelfUpdaterSettings settings, UpdateUserDriver *driver, QObject *parent = nullptr);
    ~SelfUpdater() override;

    std::optional<QString> start() override;
    void setAutomaticallyChecksForUpdates(bool on) override { m_autoChecks = on; }
    void setAutomaticallyDownloadsUpdates(bool on) override { m_autoDownloads = on; }
    bool canCheckForUpdates() const override { return m_started && !m_busy; }
    void checkForUpdates() override;

    const SelfUpdaterSettings &settings() const { return m_settings; }

Q_SIGNALS:
    // A session ended (installed, dismissed or failed); for tests and logs.
    void sessionEnded();

private:
    QCoro::Task<> session();
    QCoro::Task<UpdateChoice> ask(std::function<void(UpdateReply)> question);
    // The session's failure: told to the driver, then the dismissal.
    void failSession(const QString &error);
    // The session ended without an installation: the dismissal.
    void endSession();
    // Makes room for the running version's copy: the last copy is removed,
    // or moved aside under a unique name when it cannot be (it then goes
    // with the work folders of a later session). False when neither works.
    bool clearPreviousCopy();
    bool removeEntry(const QString &path) const;
    bool renameEntry(const QString &from, const QString &to) const;
    bool swapInto(const QString &newRoot, QString *error);

    SelfUpdaterSettings m_settings;
    UpdateUserDriver *m_driver;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_running;
    bool m_started = false;
    bool m_busy = false;
    bool m_cancelled = false;
    bool m_autoChecks = false;
    bool m_autoDownloads = false;
    int m_generation = 0;
};
