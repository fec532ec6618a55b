#pragma once

// The updater and its user driver. The updater checks the feed, downloads,
// verifies, extracts, installs and relaunches; it shows nothing itself and
// puts every question to its user driver, which answers from the state that
// the library's channel calls have set.

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// An answer to the updater's questions.
enum class UpdateChoice { Install, Skip, Dismiss };

// What the updater found in the feed.
struct UpdateItem
{
    QString versionString;
    bool informationOnly = false; // no installable download
};

using UpdateReply = std::function<void(UpdateChoice)>;
using UpdateCancel = std::function<void()>;
using UpdateAck = std::function<void()>;

// The callbacks of the updater, all on the UI thread.
class UpdateUserDriver
{
public:
    virtual ~UpdateUserDriver() = default;

    // May the updater check by itself? The answer is always no (and no system profile).
    virtual bool permitsAutomaticChecks() { return false; }
    virtual void checkStarted(UpdateCancel cancel) = 0;
    virtual void updateFound(const UpdateItem &item, UpdateReply reply) = 0;
    virtual void releaseNotesReceived() {}
    virtual void releaseNotesFailed() {}
    virtual void noUpdateFound(const QString &error, UpdateAck ack) = 0;
    virtual void updaterError(const QString &error, UpdateAck ack) = 0;
    virtual void downloadStarted(UpdateCancel cancel) = 0;
    virtual void expectedContentLength(quint64 bytes) = 0;
    virtual void downloadedData(quint64 bytes) = 0;
    virtual void extractionStarted() = 0;
    virtual void extractionProgress(double fraction) = 0;
    virtual void readyToInstall(UpdateReply reply) = 0;
    virtual void installing(UpdateAck retryTerminate) { Q_UNUSED(retryTerminate); }
    virtual void installedAndRelaunched(UpdateAck ack) { ack(); }
    virtual void dismissInstallation() = 0;
};

class Updater
{
public:
    virtual ~Updater() = default;

    // Starts the updater: the error's description when it cannot start.
    virtual std::optional<QString> start() = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
    // False while a check, a download or an installation is under way.
    virtual bool canCheckForUpdates() const = 0;
    // A check as if the user had asked for it.
    virtual void checkForUpdates() = 0;
};
