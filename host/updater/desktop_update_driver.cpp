/*
 * Connects the update channel's string-named calls to an Updater, and answers that updater's
 * callbacks as its user driver. prepare creates and starts the updater lazily through the factory,
 * records the expected build and starts a check. The updater then reports progress and asks
 * questions, which are answered from m_expectedBuild and the held install reply. The phase,
 * progress, failure, pending cancel action and install reply are shared by both sides: status
 * reports them, and restart and cancel consume them. Failures go through fail, which logs the
 * message, sets the phase to "error" and drops the cancel action.
 */
#include "desktop_update_driver.h"

#include "self_updater.h"

#include "build_number.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>

std::optional<qint64> parseBuildNumber(const QString &text)
{
    return qvtWholeNumberText(text);
}

DesktopUpdateDriver::DesktopUpdateDriver(UpdaterFactory factory, QObject *parent)
    : QObject(parent)
    , m_factory(std::move(factory))
{
    // The default sink is Qt's warning output; callers may replace systemLog, and fail skips
    // logging when it is empty.
    systemLog = [](const QString &line) { qWarning().noquote() << line; };
}

DesktopUpdateDriver::~DesktopUpdateDriver() = default;

std::unique_ptr<DesktopUpdateDriver> DesktopUpdateDriver::forProgram(QObject *parent)
{
    return std::make_unique<DesktopUpdateDriver>(
        [](UpdateUserDriver *driver) -> std::unique_ptr<Updater> {
            // The factory runs only from startUpdater, so the environment settings are read on the
            // first prepare, not when the driver is built.
            return std::make_unique<SelfUpdater>(SelfUpdaterSettings::fromEnvironment(), driver);
        },
        parent);
}

QString DesktopUpdateDriver::cannotPrepareText()
{
    return QStringLiteral("La mise à jour ne peut pas être préparée.");
}

QString DesktopUpdateDriver::busyText()
{
    return QStringLiteral("Une mise à jour est déjà en cours.");
}

QString DesktopUpdateDriver::notReadyText()
{
    return QStringLiteral("La mise à jour n’est pas prête.");
}

QString DesktopUpdateDriver::versionChangedText()
{
    return QStringLiteral("La version a changé. Recharge les informations de mise à jour.");
}

QString DesktopUpdateDriver::interruptedText()
{
    return QStringLiteral("La préparation de la mise à jour s’est interrompue.");
}

// --- the channel ---------------------------------------------------------------------

UpdateChannelAnswer DesktopUpdateDriver::handleDesktopUpdate(const QString &method, const QVariant &argument)
{
    // An unknown method name falls through to notImplemented rather than an error answer.
    if (method == u"prepare")
        return prepare(argument);
    if (method == u"status")
        return UpdateChannelAnswer::success(status());
    if (method == u"cancel")
        return cancel();
    if (method == u"restart")
        return restart();
    return UpdateChannelAnswer::notImplemented();
}

QVariantMap DesktopUpdateDriver::status() const
{
    QVariantMap map;
    // phase is always present, while progress and message appear only once set, so a fresh driver
    // reports just phase "idle".
    map.insert(QStringLiteral("phase"), m_phase);
    if (m_progress)
        map.insert(QStringLiteral("progress"), *m_progress);
    if (m_failure)
        map.insert(QStringLiteral("message"), *m_failure);
    return map;
}

UpdateChannelAnswer DesktopUpdateDriver::prepare(const QVariant &argument)
{
    std::optional<qint64> build;
    // Only integer variants are accepted; a string, double or null argument leaves build empty and
    // yields cannot_prepare. Unsigned values above the qint64 maximum, such as 2^63, are refused
    // rather than wrapped to a negative number.
    switch (argument.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        build = argument.toLongLong();
        break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
        if (argument.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            build = argument.toLongLong();
        break;
    default:
        break;
    }
    if (!build)
        return UpdateChannelAnswer::error(QStringLiteral("cannot_prepare"), cannotPrepareText());

    // A start error is both recorded through fail, so status shows phase "error" with that
    // message, and returned to the caller.
    if (const std::optional<QString> startError = startUpdater()) {
        fail(*startError);
        return UpdateChannelAnswer::error(QStringLiteral("cannot_prepare"), *startError);
    }
    // A refused check leaves the state of the session already in progress untouched.
    if (!m_updater->canCheckForUpdates())
        return UpdateChannelAnswer::error(QStringLiteral("updater_busy"), busyText());

    // Per-session state is reset before the check starts, so status no longer shows a previous
    // failure or stale progress.
    m_expectedBuild = build;
    m_phase = QStringLiteral("preparing");
    m_failure.reset();
    m_progress.reset();
    m_expectedBytes = 0;
    m_downloadedBytes = 0;
    m_updater->checkForUpdates();
    return UpdateChannelAnswer::success();
}

UpdateChannelAnswer DesktopUpdateDriver::restart()
{
    if (!m_installReply)
        return UpdateChannelAnswer::error(QStringLiteral("update_not_ready"), notReadyText());
    // Taking the reply out makes a second restart answer update_not_ready instead of answering the
    // updater twice.
    UpdateReply reply = std::exchange(m_installReply, nullptr);
    m_phase = QStringLiteral("installing");
    // The library hears the success first; the updater is answered on the
    // next turn of the event loop.
    QTimer::singleShot(0, this, [reply = std::move(reply)] { reply(UpdateChoice::Install); });
    return UpdateChannelAnswer::success();
}

UpdateChannelAnswer DesktopUpdateDriver::cancel()
{
    // Clearing the expected build first means a readyToInstall that arrives later is answered with
    // Skip. The cancel action and the install reply are each taken out before use, so a repeated
    // cancel does nothing more.
    m_expectedBuild.reset();
    if (UpdateCancel action = std::exchange(m_cancel, nullptr))
        action();
    if (UpdateReply reply = std::exchange(m_installReply, nullptr))
        reply(UpdateChoice::Dismiss);
    return UpdateChannelAnswer::success();
}

std::optional<QString> DesktopUpdateDriver::startUpdater()
{
    if (m_updater)
        return std::nullopt;
    // With no factory, or a factory that yields null, only the error text is returned and nothing
    // is kept.
    std::unique_ptr<Updater> updater = m_factory ? m_factory(this) : nullptr;
    if (!updater)
        return QStringLiteral("Le programme de mise à jour est indisponible.");
    if (std::optional<QString> error = updater->start())
        return error; // dropped: the next "prepare" tries again
    // Automatic checks and downloads are turned off, so the updater works only when the channel
    // asks for a prepare.
    updater->setAutomaticallyChecksForUpdates(false);
    updater->setAutomaticallyDownloadsUpdates(false);
    m_updater = std::move(updater);
    return std::nullopt;
}

void DesktopUpdateDriver::fail(const QString &message)
{
    if (systemLog)
        systemLog(QStringLiteral("QUORVANTE mise à jour : ") + message);
    m_phase = QStringLiteral("error");
    m_failure = message;
    m_cancel = nullptr; // dropped without running it
}

// --- the user driver ------------------------------------------------------------------

void DesktopUpdateDriver::checkStarted(UpdateCancel cancel)
{
    // Held so that a channel cancel can stop the feed check; downloadStarted later replaces it
    // with the download's cancel action.
    m_cancel = std::move(cancel);
}

void DesktopUpdateDriver::updateFound(const UpdateItem &item, UpdateReply reply)
{
    const std::optional<qint64> version = parseBuildNumber(item.versionString);
    // For example, after prepare(42) a feed version "42" is installed, while "43" or an
    // information-only item records versionChangedText and is dismissed.
    if (version == m_expectedBuild && !item.informationOnly) {
        reply(UpdateChoice::Install);
        return;
    }
    fail(versionChangedText());
    reply(UpdateChoice::Dismiss);
}

void DesktopUpdateDriver::noUpdateFound(const QString &error, UpdateAck ack)
{
    fail(error);
    if (ack)
        ack();
}

void DesktopUpdateDriver::updaterError(const QString &error, UpdateAck ack)
{
    fail(error);
    if (ack)
        ack();
}

void DesktopUpdateDriver::downloadStarted(UpdateCancel cancel)
{
    m_cancel = std::move(cancel);
}

void DesktopUpdateDriver::expectedContentLength(quint64 bytes)
{
    m_expectedBytes = bytes;
}

void DesktopUpdateDriver::downloadedData(quint64 bytes)
{
    // The download fills progress from 0 to 0.85. For example, 300 of 1000 expected bytes gives
    // 0.255; without a known length, progress keeps its previous value.
    m_downloadedBytes += bytes;
    if (m_expectedBytes > 0)
        m_progress = std::min(0.85, double(m_downloadedBytes) * 0.85 / double(m_expectedBytes));
}

void DesktopUpdateDriver::extractionStarted()
{
    // The download's cancel action is dropped here, so a channel cancel cannot abort extraction.
    m_cancel = nullptr;
    m_progress = 0.85;
}

void DesktopUpdateDriver::extractionProgress(double fraction)
{
    // NaN and negative fractions count as 0 and values above 1 as 1, keeping progress between 0.85
    // and 0.99; for example, 0.5 gives 0.92.
    const double x = (std::isnan(fraction) || fraction < 0) ? 0.0 : std::min(fraction, 1.0);
    m_progress = 0.85 + 0.14 * x;
}

void DesktopUpdateDriver::readyToInstall(UpdateReply reply)
{
    if (!m_expectedBuild) {
        reply(UpdateChoice::Skip); // the library has cancelled
        return;
    }
    // The reply is held until restart sends Install, or cancel or dismissInstallation sends
    // Dismiss.
    m_installReply = std::move(reply);
    m_phase = QStringLiteral("ready");
    m_progress = 1.0;
}

void DesktopUpdateDriver::dismissInstallation()
{
    // A reply still held when the session ends is answered with Dismiss.
    if (UpdateReply reply = std::exchange(m_installReply, nullptr))
        reply(UpdateChoice::Dismiss);
    // Only an unfinished session counts as interrupted: an earlier error keeps its own message,
    // and the installing phase is not overwritten.
    if (m_phase == u"preparing" || m_phase == u"ready")
        fail(interruptedText());
}
