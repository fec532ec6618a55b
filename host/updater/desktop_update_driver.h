#pragma once

// The host's half of the desktop self-update: the answers of the
// "quorvante/desktop_updates" channel (prepare, status, restart, cancel) and
// the user driver of the updater, which answers the updater's questions from
// the state the channel calls have set.

#include "updater.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// One answer of the channel: success (with a value), an error (a code and a
// French message or none, never details) or not implemented.
struct UpdateChannelAnswer
{
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QVariant result;
    QString code;
    std::optional<QString> message;

    static UpdateChannelAnswer success(const QVariant &result = {}) { return {Kind::Success, result, {}, {}}; }
    static UpdateChannelAnswer error(const QString &code, std::optional<QString> message)
    {
        return {Kind::Error, {}, code, std::move(message)};
    }
    static UpdateChannelAnswer notImplemented() { return {}; }
};

// The build number of a feed item's version text: an optional sign and ASCII
// digits, nothing else, within 64 bits.
std::optional<qint64> parseBuildNumber(const QString &text);

class DesktopUpdateDriver : public QObject, public UpdateUserDriver
{
    Q_OBJECT
public:
    using UpdaterFactory = std::function<std::unique_ptr<Updater>(UpdateUserDriver *driver)>;

    explicit DesktopUpdateDriver(UpdaterFactory factory, QObject *parent = nullptr);
    ~DesktopUpdateDriver() override;

    // The program's driver: our own updater, configured from the settings
    // (see SelfUpdaterSettings::fromEnvironment), created on the first "prepare".
    static std::unique_ptr<DesktopUpdateDriver> forProgram(QObject *parent = nullptr);

    // One call of the channel.
    UpdateChannelAnswer handleDesktopUpdate(const QString &method, const QVariant &argument);

    // Where failures are written ("QUORVANTE mise à jour : " + message); the
    // system log by default.
    std::function<void(const QString &line)> systemLog;

    // --- state (read by tests) --------------------------------------------------
    Updater *updater() const { return m_updater.get(); }
    std::optional<qint64> expectedBuild() const { return m_expectedBuild; }
    bool hasPendingInstall() const { return bool(m_installReply); }
    bool hasCancel() const { return bool(m_cancel); }
    const QString &phase() const { return m_phase; }
    const std::optional<QString> &failure() const { return m_failure; }
    std::optional<double> progress() const { return m_progress; }
    quint64 expectedBytes() const { return m_expectedBytes; }
    quint64 downloadedBytes() const { return m_downloadedBytes; }
    QVariantMap status() const;

    // Starts the updater on first use; the start error's description otherwise.
    std::optional<QString> startUpdater();
    // Records a failure.
    void fail(const QString &message);

    // --- the user driver -----------------------------------------------------------
    void checkStarted(UpdateCancel cancel) override;
    void updateFound(const UpdateItem &item, UpdateReply reply) override;
    void noUpdateFound(const QString &error, UpdateAck ack) override;
    void updaterError(const QString &error, UpdateAck ack) override;
    void downloadStarted(UpdateCancel cancel) override;
    void expectedContentLength(quint64 bytes) override;
    void downloadedData(quint64 bytes) override;
    void extractionStarted() override;
    void extractionProgress(double fraction) override;
    void readyToInstall(UpdateReply reply) override;
    void dismissInstallation() override;

    // The texts of the channel.
    static QString cannotPrepareText();
    static QString busyText();
    static QString notReadyText();
    static QString versionChangedText();
    static QString interruptedText();

private:
    UpdateChannelAnswer prepare(const QVariant &argument);
    UpdateChannelAnswer restart();
    UpdateChannelAnswer cancel();

    UpdaterFactory m_factory;
    std::unique_ptr<Updater> m_updater;
    std::optional<qint64> m_expectedBuild;
    UpdateReply m_installReply;
    UpdateCancel m_cancel;
    QString m_phase = QStringLiteral("idle");
    std::optional<QString> m_failure;
    std::optional<double> m_progress;
    quint64 m_expectedBytes = 0;
    quint64 m_downloadedBytes = 0;
};
