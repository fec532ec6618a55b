/*
 * Runs the self-update session. It fetches the feed, lets the user driver accept the feed's single
 * item, downloads the archive into a work folder beside the program's folder, checks its
 * signature, extracts it and checks its build number. It then swaps the new tree into the
 * program's folder and relaunches the program. checkForUpdates starts one coroutine session at a
 * time, guarded by m_busy, and each early exit goes through endSession or failSession, which
 * inform the driver. Driver questions become awaitable choices through ask. Cancelling sets
 * m_cancelled and aborts the running download; after each await the session checks a QPointer to
 * itself and for a cancel.
 */
#include "self_updater.h"

#include "desktop_update_driver.h"
#include "update_archive.h"
#include "update_download.h"

#include "build_number.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <sodium.h>

namespace {

constexpr auto kAppcastNamespace = "urn:quorvante:appcast:1";
constexpr auto kWorkPrefix = ".qvt-update-";

// Removes whatever is at path: a folder with its tree, or a file; a link is
// removed, never what it points at. True when nothing is left there.
bool removePath(const QString &path)
{
    const QFileInfo info(path);
    // The link test comes first so removeRecursively never follows a link to a folder; a dangling
    // link reports as not existing, hence the second isSymLink test.
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    if (info.exists() || info.isSymLink())
        return QFile::remove(path);
    // An empty path counts as success, so an absent previous copy needs no work.
    return true;
}

// The work folders that updates stopped midway (the program was killed or
// the machine went down) left beside the program's folder.
// (and previous copies moved aside because they could not be removed).
// What still cannot be removed stays, quietly: it is tried again next time.
void removeStaleWorkFolders(const QString &parent, const std::function<bool(const QString &)> &remove)
{
    // Hidden entries are listed because the prefix begins with a dot, which QDir would otherwise
    // skip.
    const QFileInfoList left = QDir(parent).entryInfoList({QString::fromLatin1(kWorkPrefix) + u'*'},
                                                          QDir::AllEntries | QDir::Hidden | QDir::System
                                                              | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : left)
        remove(entry.absoluteFilePath());
}

const QString kInstallFailed = QStringLiteral("Installation de la mise à jour impossible.");

QString envSetting(const char *name, const QString &fallback)
{
    const QByteArray value = qgetenv(name).trimmed();
    // Surrounding whitespace is trimmed, so an empty or whitespace-only variable counts as unset.
    return value.isEmpty() ? fallback : QString::fromUtf8(value);
}

} // namespace


SelfUpdaterSettings SelfUpdaterSettings::fromEnvironment()
{
    SelfUpdaterSettings s;
    const QUrl base(envSetting("QVT_API_BASE_URL", QStringLiteral("https://app.quorvante.fr/admin/mobile_api")));
    QUrl fallback;
    fallback.setScheme(QStringLiteral("https"));
    // The fallback feed keeps only the host of the API address and always uses https, whatever
    // scheme or path QVT_API_BASE_URL carries.
    fallback.setHost(base.host());
    fallback.setPath(QStringLiteral("/downloads/desktop/macos-v2.xml"));
    s.feedUrl = QUrl(envSetting("QVT_UPDATE_FEED_URL", fallback.toString()));
    const QByteArray key = qgetenv("QVT_UPDATE_PUBLIC_KEY").trimmed();
    // A key that is not valid base64 leaves publicKey unchanged; start rejects any key whose size
    // differs from crypto_sign_PUBLICKEYBYTES.
    const auto decoded = QByteArray::fromBase64Encoding(key, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded)
        s.publicKey = *decoded;
    s.installDir = QCoreApplication::applicationDirPath();
    // The same build number the library compares with the feed's.
    const QByteArray build = qgetenv("QVT_APP_BUILD").trimmed();
    // QVT_APP_BUILD takes precedence over the build-number file in the program's folder; when
    // neither yields a number the build is 0, so any positive build in the tree counts as newer.
    s.runningBuild = (build.isEmpty() ? qvtReadBuildNumberFile(s.installDir) : qvtBuildNumberText(QString::fromUtf8(build)))
                         .value_or(0);
    s.program = QCoreApplication::applicationFilePath();
    // The first argument is the program itself, so only the remaining arguments are passed to the
    // relaunched copy.
    s.arguments = QCoreApplication::arguments().mid(1);
    s.launch = [](const QString &program, const QStringList &arguments, const QString &workingDir) {
        return QProcess::startDetached(program, arguments, workingDir);
    };
    s.quit = [] { QCoreApplication::quit(); };
    return s;
}

std::optional<std::optional<UpdateFeedItem>> parseUpdateFeed(const QByteArray &document)
{
    // Only the first channel at depth 2, the first item inside it and that item's first enclosure
    // are read; later ones are ignored. Malformed XML gives nullopt, and a feed without an item
    // gives an empty inner optional.
    QXmlStreamReader xml(document);
    const QLatin1StringView ns(kAppcastNamespace);
    int depth = 0;
    bool channelSeen = false, itemSeen = false, enclosureSeen = false;
    bool inChannel = false, inItem = false;
    std::optional<UpdateFeedItem> item;
    QString itemVersion;
    bool informational = false;

    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // channel, item and enclosure must carry no namespace, while version and
            // informationalUpdate must be in the appcast namespace.
            const bool plain = xml.namespaceUri().isEmpty();
            if (depth == 2 && !channelSeen && plain && xml.name() == u"channel") {
                channelSeen = inChannel = true;
            } else if (depth == 3 && inChannel && !itemSeen && plain && xml.name() == u"item") {
                itemSeen = inItem = true;
                item = UpdateFeedItem{};
            } else if (depth == 4 && inItem) {
                if (!enclosureSeen && plain && xml.name() == u"enclosure") {
                    enclosureSeen = true;
                    const QXmlStreamAttributes a = xml.attributes();
                    // version and edSignature are namespaced attributes, while url is plain; a
                    // signature that is not valid base64 leaves the item's signature empty.
                    item->versionString = a.value(ns, QStringLiteral("version")).toString();
                    item->url = QUrl(a.value(QStringLiteral("url")).toString().trimmed());
                    const auto signature = QByteArray::fromBase64Encoding(
                        a.value(ns, QStringLiteral("edSignature")).toString().trimmed().toLatin1(),
                        QByteArray::AbortOnBase64DecodingErrors);
                    if (signature)
                        item->signature = *signature;
                } else if (xml.namespaceUri() == ns && xml.name() == u"version") {
                    // readElementText consumes everything up to the matching end tag, so no
                    // EndElement arrives for this element and depth is lowered here instead.
                    itemVersion = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                    --depth;
                } else if (xml.namespaceUri() == ns && xml.name() == u"informationalUpdate") {
                    informational = true;
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // depth still holds the closing element's level here: level 2 ends the channel and
            // level 3 ends the item.
            if (depth == 2)
                inChannel = false;
            else if (depth == 3)
                inItem = false;
            --depth;
        }
    }
    if (xml.hasError())
        return std::nullopt;
    if (!item)
        return std::optional<UpdateFeedItem>();
    // Without an enclosure the version comes from the version element, and the item is
    // information-only because there is nothing to download.
    if (!enclosureSeen)
        item->versionString = itemVersion;
    item->informationOnly = informational || !enclosureSeen || item->url.isEmpty();
    return item;
}

SelfUpdater::SelfUpdater(SelfUpdaterSettings settings, UpdateUserDriver *driver, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_driver(driver)
{
    m_network = new QNetworkAccessManager(this);
}

SelfUpdater::~SelfUpdater()
{
    ++m_generation;
    // The running download is aborted so that it does not outlive the updater.
    if (m_running && !m_running->isFinished())
        m_running->abort();
}

std::optional<QString> SelfUpdater::start()
{
    // Each check returns its own French message, and m_started is set only when all of them pass:
    // libsodium initialises, the key has the exact crypto_sign public key size, the feed uses
    // https with a host, and the program folder exists.
    if (sodium_init() < 0)
        return QStringLiteral("La vérification des mises à jour est indisponible.");
    if (m_settings.publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return QStringLiteral("La clé de vérification des mises à jour est absente ou invalide.");
    if (m_settings.feedUrl.scheme() != u"https" || m_settings.feedUrl.host().isEmpty())
        return QStringLiteral("L’adresse des mises à jour doit être une adresse https.");
    if (m_settings.installDir.isEmpty() || !QFileInfo(m_settings.installDir).isDir())
        return QStringLiteral("Le dossier du programme est introuvable.");
    m_started = true;
    return std::nullopt;
}

void SelfUpdater::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    m_busy = true;
    // session is not awaited: it runs until its first await and returns, and m_busy stays set
    // until the session ends.
    session();
}

void SelfUpdater::endSession()
{
    m_busy = false;
    // m_running is cleared so a late cancel action finds no download to abort; dismissInstallation
    // is called on every session end, failures included.
    m_running = nullptr;
    m_driver->dismissInstallation();
    Q_EMIT sessionEnded();
}

void SelfUpdater::failSession(const QString &error)
{
    // The acknowledgement does nothing, and the session ends right away without waiting for it.
    m_driver->updaterError(error, [] {});
    endSession();
}

QCoro::Task<UpdateChoice> SelfUpdater::ask(std::function<void(UpdateReply)> question)
{
    // The box is parented to the updater and watched through a QPointer, so a reply that comes
    // after the box is gone is dropped. A reply given synchronously inside question is already
    // stored, so no wait happens.
    QPointer<UpdateChoiceBox> box = new UpdateChoiceBox(this);
    question([box](UpdateChoice choice) {
        if (box)
            box->give(choice);
    });
    if (box && !box->choice)
        co_await qCoro(box.data(), &UpdateChoiceBox::given);
    // If the box disappeared during the wait, the answer counts as Dismiss.
    const UpdateChoice choice = box ? box->choice.value_or(UpdateChoice::Dismiss) : UpdateChoice::Dismiss;
    if (box)
        box->deleteLater();
    co_return choice;
}

bool SelfUpdater::removeEntry(const QString &path) const
{
    // The settings may replace removal and renaming; otherwise removePath and QDir::rename are
    // used.
    return m_settings.removeEntry ? m_settings.removeEntry(path) : removePath(path);
}

bool SelfUpdater::renameEntry(const QString &from, const QString &to) const
{
    return m_settings.renameEntry ? m_settings.renameEntry(from, to) : QDir().rename(from, to);
}

bool SelfUpdater::clearPreviousCopy()
{
    const QString target = QDir(m_settings.installDir).absolutePath();
    const QString previous = target + QStringLiteral(".previous");
    // The copy is moved aside only when it cannot be removed.
    if (removeEntry(previous))
        return true;
    // A folder without write permission (or holding one) cannot be emptied,
    // but it can be moved as a whole: a unique name among the work folders,
    // which every later session tries to remove again.
    const QString parent = QFileInfo(target).absolutePath();
    // Up to 8 random base-36 names are tried; a name already in use, even by a dangling link, is
    // skipped rather than overwritten.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString aside = parent + u'/' + QString::fromLatin1(kWorkPrefix) + QStringLiteral("previous-")
                              + QString::number(QRandomGenerator::global()->generate64(), 36);
        const QFileInfo there(aside);
        if (there.exists() || there.isSymLink())
            continue;
        if (renameEntry(previous, aside))
            return true;
    }
    return false;
}

bool SelfUpdater::swapInto(const QString &newRoot, QString *error)
{
    const QString target = QDir(m_settings.installDir).absolutePath();
    const QString previous = target + QStringLiteral(".previous");
    // The order matters: the program's folder can take the .previous name only once that name is
    // free, and the new tree moves in only after the old one has moved out.
    if (!clearPreviousCopy()) {
        *error = kInstallFailed;
        return false;
    }
    if (!renameEntry(target, previous)) {
        *error = kInstallFailed;
        return false;
    }
    if (!renameEntry(newRoot, target)) {
        renameEntry(previous, target); // back to the running version
        *error = kInstallFailed;
        return false;
    }
    return true;
}

QCoro::Task<> SelfUpdater::session()
{
    QPointer<SelfUpdater> self(this);
    // The cancel action captures a QPointer, so a call after the updater is destroyed does
    // nothing; otherwise it flags the session and aborts the current download.
    m_cancelled = false;
    const auto cancelAction = [self] {
        if (!self)
            return;
        self->m_cancelled = true;
        if (self->m_running && !self->m_running->isFinished())
            self->m_running->abort();
    };
    m_driver->checkStarted(cancelAction);
    // What an update stopped midway left beside the program's folder goes
    // first (one session runs at a time).
    removeStaleWorkFolders(QFileInfo(QDir(m_settings.installDir).absolutePath()).absolutePath(),
                           [this](const QString &path) { return removeEntry(path); });

    // The feed.
    QByteArray feed;
    UpdateDownloadRequest feedRequest;
    feedRequest.url = m_settings.feedUrl;
    feedRequest.maxBytes = m_settings.maxFeedBytes;
    feedRequest.extraCaCertificates = m_settings.extraCaCertificates;
    feedRequest.limits = {m_settings.connectLimit, m_settings.headersLimit, m_settings.bodyGapLimit};
    // The feed is collected whole in memory; returning true lets the download continue.
    feedRequest.onChunk = [&feed](const QByteArray &chunk) {
        feed += chunk;
        return true;
    };
    const UpdateDownloadResult feedResult = co_await runUpdateDownload(m_network, feedRequest, &m_running);
    // The updater may have been destroyed during the await, so self is checked before any member
    // is used.
    if (!self)
        co_return;
    // A cancel ends the session quietly, without reporting an error.
    if (m_cancelled || feedResult.cancelled) {
        endSession();
        co_return;
    }
    if (!feedResult.ok) {
        failSession(feedResult.error);
        co_return;
    }
    const auto parsed = parseUpdateFeed(feed);
    if (!parsed) {
        failSession(QStringLiteral("Le flux des mises à jour est illisible."));
        co_return;
    }
    // A feed with no item is reported as no update rather than as a failure.
    if (!*parsed) {
        m_driver->noUpdateFound(QStringLiteral("Aucune mise à jour n’est proposée."), [] {});
        endSession();
        co_return;
    }
    const UpdateFeedItem item = **parsed;

    // The item is captured by reference; it lives in the coroutine frame until the session ends.
    const UpdateChoice found = co_await ask([this, &item](UpdateReply reply) {
        m_driver->updateFound(UpdateItem{item.versionString, item.informationOnly}, std::move(reply));
    });
    if (!self)
        co_return;
    // Any answer other than Install, an information-only item, or a cancel during the question
    // ends the session before anything is downloaded.
    if (found != UpdateChoice::Install || item.informationOnly || m_cancelled) {
        endSession();
        co_return;
    }

    // Before anything is downloaded, the folders the installation changes
    // must take the change: room for the running version's copy, and a work
    // directory beside the program's (the extracted tree is moved into place
    // from there; creating it shows the folder can be written to). Otherwise
    // every retry would download the build again to fail at the same step.
    if (!clearPreviousCopy()) {
        failSession(kInstallFailed);
        co_return;
    }
    const QString parent = QFileInfo(QDir(m_settings.installDir).absolutePath()).absolutePath();
    // QTemporaryDir replaces XXXXXX with a unique suffix, and it removes the folder and its
    // contents when work goes out of scope at any co_return.
    QTemporaryDir work(parent + u'/' + QString::fromLatin1(kWorkPrefix) + QStringLiteral("XXXXXX"));
    if (!work.isValid()) {
        failSession(kInstallFailed);
        co_return;
    }
    const QString archivePath = work.filePath(QStringLiteral("update.archive"));
    QFile archive(archivePath);
    if (!archive.open(QIODevice::WriteOnly)) {
        failSession(QStringLiteral("Écriture de la mise à jour impossible."));
        co_return;
    }
    m_driver->downloadStarted(cancelAction);
    UpdateDownloadRequest download;
    download.url = item.url;
    download.maxBytes = m_settings.maxArchiveBytes;
    download.followRedirects = true;
    download.extraCaCertificates = m_settings.extraCaCertificates;
    download.limits = feedRequest.limits;
    UpdateUserDriver *driver = m_driver;
    download.onLength = [driver](quint64 length) { driver->expectedContentLength(length); };
    // A short write returns false to the downloader, and progress is reported only for bytes
    // actually written.
    download.onChunk = [driver, &archive](const QByteArray &chunk) {
        if (archive.write(chunk) != chunk.size())
            return false;
        driver->downloadedData(quint64(chunk.size()));
        return true;
    };
    const UpdateDownloadResult got = co_await runUpdateDownload(m_network, download, &m_running);
    if (!self)
        co_return;
    // The archive is closed before any exit, so a write error on close is known before the
    // signature is checked.
    const std::optional<QString> closeError = closeDownloadedArchive(archive);
    if (m_cancelled || got.cancelled) {
        endSession();
        co_return;
    }
    if (!got.ok || closeError) {
        // When both fail, the download error takes precedence over the close error.
        failSession(got.ok ? *closeError : got.error);
        co_return;
    }

    // Nothing is read from the archive before its signature holds.
    if (!verifyUpdateSignature(archivePath, item.signature, m_settings.publicKey)) {
        failSession(item.signature.isEmpty() ? QStringLiteral("La mise à jour n’est pas signée.")
                                             : QStringLiteral("La signature de la mise à jour est invalide."));
        co_return;
    }

    m_driver->extractionStarted();
    const QString staged = work.filePath(QStringLiteral("staged"));
    QDir().mkpath(staged);
    QString newRoot = staged;
    {
        UpdateArchiveExtractor extractor(archivePath, staged);
        // Extraction runs one step at a time and yields to the event loop between steps, reporting
        // progress after each one.
        while (true) {
            const UpdateArchiveExtractor::Step step = extractor.step();
            if (step == UpdateArchiveExtractor::Step::Failed) {
                failSession(extractor.error());
                co_return;
            }
            m_driver->extractionProgress(extractor.fraction());
            if (step == UpdateArchiveExtractor::Step::Done)
                break;
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!self)
                co_return;
        }
        // The archive holds the program's directory, or its content.
        QString rootInArchive;
        const QFileInfoList top =
            QDir(staged).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Exactly one real folder at the top means the archive wraps the program's folder, which
        // then becomes the new root; anything else leaves the staged folder as the root.
        if (top.size() == 1 && top.first().isDir() && !top.first().isSymLink()) {
            newRoot = top.first().absoluteFilePath();
            rootInArchive = top.first().fileName();
        }
        // Every link leads somewhere inside the folder that becomes the program's.
        if (!extractor.linksStayInside(rootInArchive)) {
            failSession(QStringLiteral("L’archive de la mise à jour est invalide."));
            co_return;
        }
    }
    QFile::remove(archivePath);
    const QString relativeProgram = QDir(m_settings.installDir).relativeFilePath(m_settings.program);
    // The program must lie inside the program's folder, and the same relative path must be a file
    // in the new tree; for example, with installDir /opt/q and program /opt/q/bin/q, the new tree
    // needs bin/q.
    if (relativeProgram.startsWith(QStringLiteral("..")) || QDir::isAbsolutePath(relativeProgram)
        || !QFileInfo(QDir(newRoot).filePath(relativeProgram)).isFile()) {
        failSession(QStringLiteral("La mise à jour ne contient pas le programme."));
        co_return;
    }
    // The signature vouches for the archive's bytes, not for the feed's text:
    // the build number the extracted program carries must be the one the feed
    // announced (and the driver accepted), and newer than the running one, so
    // that an older signed build cannot be put back in place.
    const std::optional<qint64> treeBuild =
        qvtReadBuildNumberFile(QFileInfo(QDir(newRoot).filePath(relativeProgram)).path());
    // Example: with a feed version of 42 and a running build of 41, a tree carrying 42 passes; a
    // tree carrying 41, or a running build of 42, fails.
    if (!treeBuild || treeBuild != parseBuildNumber(item.versionString) || *treeBuild <= m_settings.runningBuild) {
        failSession(DesktopUpdateDriver::versionChangedText());
        co_return;
    }

    const UpdateChoice ready = co_await ask([this](UpdateReply reply) { m_driver->readyToInstall(std::move(reply)); });
    if (!self)
        co_return;
    if (ready != UpdateChoice::Install) {
        endSession();
        co_return;
    }

    // The driver is told about the installation before the swap, and its acknowledgement is
    // ignored.
    m_driver->installing([] {});
    QString error;
    if (!swapInto(newRoot, &error)) {
        failSession(error);
        co_return;
    }
    const QString program = QDir(m_settings.installDir).filePath(relativeProgram);
    // The relaunch uses the swapped-in folder and the original arguments; a missing launch setting
    // counts as a failure, even though the swap has already happened.
    if (!m_settings.launch || !m_settings.launch(program, m_settings.arguments, m_settings.installDir)) {
        failSession(QStringLiteral("Le programme mis à jour n’a pas pu être relancé."));
        co_return;
    }
    // The success path skips endSession, so the driver is never asked to dismiss an installation
    // that has already happened, and quit follows.
    Q_EMIT sessionEnded();
    if (m_settings.quit)
        m_settings.quit();
}
