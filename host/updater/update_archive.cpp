/*
 * Checks a downloaded archive's detached Ed25519 signature with libsodium over the memory-mapped
 * file, then extracts the archive with libarchive into a destination directory, a batch of entries
 * per step call. Each entry's path is cleaned by safeArchivePath and rewritten to an absolute path
 * under the destination. Only plain files, directories and symbolic links pass, hard links must
 * name a plain file extracted earlier, and permissions are masked to 0755. Symbolic links are
 * recorded in m_links, checked as they arrive, and checked again by linksStayInside once
 * extraction is over. The first error text sticks in m_error, and every later step returns Failed.
 */
#include "update_archive.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QRegularExpression>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

bool verifyUpdateSignature(const QString &filePath, const QByteArray &signature, const QByteArray &publicKey)
{
    // Sizes are checked first, so a wrong-sized signature or key fails without initialising
    // libsodium or opening the file.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    if (sodium_init() < 0)
        return false;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    QByteArray empty;
    const uchar *data = nullptr;
    // A zero-length file is not mapped; verification then runs over zero bytes from an empty
    // array's buffer, and the signature must still match the empty message.
    if (size > 0) {
        data = file.map(0, size);
        if (!data)
            return false;
    } else {
        data = reinterpret_cast<const uchar *>(empty.constData());
    }
    const int result = crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                                   data, quint64(size),
                                                   reinterpret_cast<const unsigned char *>(publicKey.constData()));
    // Only a mapping that was made is released; the file itself closes when QFile leaves scope.
    if (size > 0)
        file.unmap(const_cast<uchar *>(data));
    return result == 0;
}

QString safeArchivePath(const QString &entryPath)
{
    QString path = entryPath;
    if (path.isEmpty() || path.startsWith(u'/') || path.startsWith(u'\\') || path.contains(u'\0'))
        return {};
    // A drive letter or a backslash path would be absolute elsewhere.
    if (path.size() >= 2 && path.at(1) == u':')
        return {};
    // Both slash kinds separate parts and empty parts vanish, so "a/./b//c" becomes "a/b/c". Any
    // ".." fails even when it would stay inside, so "a/../b" gives empty.
    const QStringList parts = path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString &part : parts) {
        if (part == u"..")
            return {};
        if (part == u".")
            continue;
        kept.append(part);
    }
    // A path made only of "." parts, such as "./", also comes out empty; step treats that case as
    // the archive's root.
    return kept.join(u'/');
}

std::optional<QString> closeDownloadedArchive(QFileDevice &file)
{
    file.close();
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("Écriture de la mise à jour impossible.");
    return std::nullopt;
}

namespace {

// Links followed at most while resolving one path (the system's own limit).
constexpr int kMaxLinkHops = 40;

// Whether the link at linkPath leads somewhere inside root: its folder and
// then its target are resolved component by component, each component that
// is one of the archive's links replaced by that link's target; the path
// never climbs above root and meets at most kMaxLinkHops links.
bool linkResolvesInside(const QHash<QString, QString> &links, const QString &linkPath, const QStringList &root)
{
    // The link must lie strictly below root; with an empty root, any non-empty path qualifies.
    QStringList path = linkPath.split(u'/', Qt::SkipEmptyParts);
    if (path.size() <= root.size() || path.mid(0, root.size()) != root)
        return false;
    const QString target = links.value(linkPath);
    if (target.isEmpty() || target.startsWith(u'/'))
        return false;
    // The target is resolved from the link's own folder: the link's name is dropped and the
    // target's parts are appended.
    path.removeLast();
    path += target.split(u'/', Qt::SkipEmptyParts);
    // Reversed so that takeLast yields the components in path order. Example with root empty and
    // {"a/l": "../b"}: parts a, .., b give reached [a], then [], then [b], which is inside. With
    // {"l": "../x"}, the first ".." meets an empty reached and fails.
    QStringList pending(path.crbegin(), path.crend()); // the next component last
    QStringList reached;
    int hops = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeLast();
        if (part == u".")
            continue;
        if (part == u"..") {
            if (reached.size() <= root.size())
                return false;
            reached.removeLast();
            continue;
        }
        reached.append(part);
        // Each prefix reached is looked up as a link; a match is replaced by its target's parts,
        // pushed in reverse so they come next, relative to the folder already reached. A self-loop
        // such as {"a": "a"} repeats until the 41st hop and fails.
        const auto link = links.constFind(reached.join(u'/'));
        if (link == links.constEnd())
            continue;
        if (++hops > kMaxLinkHops || link->isEmpty() || link->startsWith(u'/'))
            return false;
        reached.removeLast();
        const QStringList next = link->split(u'/', Qt::SkipEmptyParts);
        for (auto it = next.crbegin(); it != next.crend(); ++it)
            pending.append(*it);
    }
    return reached.size() >= root.size() && reached.mid(0, root.size()) == root;
}

} // namespace

struct UpdateArchiveExtractor::Handles
{
    struct archive *reader = nullptr;
    struct archive *writer = nullptr;
    ~Handles()
    {
        if (reader)
            archive_read_free(reader);
        if (writer)
            archive_write_free(writer);
    }
};

UpdateArchiveExtractor::UpdateArchiveExtractor(const QString &archivePath, const QString &destination)
    : m_h(std::make_unique<Handles>())
    , m_destination(QDir(destination).absolutePath())
{
    // File size kept for fraction; a missing file gives 0, and fraction then stays 0 until done.
    m_size = QFileInfo(archivePath).size();
    m_h->reader = archive_read_new();
    archive_read_support_filter_all(m_h->reader);
    archive_read_support_format_all(m_h->reader);
    m_h->writer = archive_write_disk_new();
    // libarchive itself also refuses ".." and writing through existing symlinks, and NO_OVERWRITE
    // makes a second entry for an existing path fail at write_header.
    archive_write_disk_set_options(m_h->writer, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM
                                                    | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                                    | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE);
    archive_write_disk_set_standard_lookup(m_h->writer);
    // The open failure is stored, so the first step call returns Failed at once.
    if (archive_read_open_filename(m_h->reader, QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
        failWith(QStringLiteral("L’archive de la mise à jour est illisible."));
}

UpdateArchiveExtractor::~UpdateArchiveExtractor() = default;

UpdateArchiveExtractor::Step UpdateArchiveExtractor::failWith(const QString &text)
{
    // Only the first failure's text is kept; later failures still return Failed.
    if (m_error.isEmpty())
        m_error = text;
    return Step::Failed;
}

double UpdateArchiveExtractor::fraction() const
{
    if (m_done)
        return 1.0;
    if (m_size <= 0 || !m_h->reader)
        return 0.0;
    // Counts raw bytes consumed from the file, before decompression, against the file's size: 40
    // MB read of 100 MB gives 0.4.
    return qBound(0.0, double(archive_filter_bytes(m_h->reader, -1)) / double(m_size), 1.0);
}

UpdateArchiveExtractor::Step UpdateArchiveExtractor::step(int maxEntries)
{
    if (!m_error.isEmpty())
        return Step::Failed;
    if (m_done)
        return Step::Done;
    const QString invalid = QStringLiteral("L’archive de la mise à jour est invalide.");
    for (int i = 0; i < maxEntries; ++i) {
        struct archive_entry *entry = nullptr;
        const int r = archive_read_next_header(m_h->reader, &entry);
        if (r == ARCHIVE_EOF) {
            m_done = true;
            return Step::Done;
        }
        // Warnings are tolerated; only failed or fatal headers stop extraction.
        if (r < ARCHIVE_WARN)
            return failWith(invalid);

        const char *rawPath = archive_entry_pathname_utf8(entry);
        if (!rawPath)
            rawPath = archive_entry_pathname(entry);
        const QString path = safeArchivePath(QString::fromUtf8(rawPath ? rawPath : ""));
        // Absolute, "..", empty or NUL-containing paths fail, except the archive's own root entry,
        // which is skipped.
        if (path.isEmpty()) {
            if (rawPath && (QString::fromUtf8(rawPath) == u"./" || QString::fromUtf8(rawPath) == u"."))
                continue; // the archive's own root
            return failWith(invalid);
        }
        const char *hard = archive_entry_hardlink_utf8(entry);
        if (!hard)
            hard = archive_entry_hardlink(entry);
        // A hard link's entry may carry no type (GNU tar's): a plain file's.
        const mode_t type = hard && archive_entry_filetype(entry) == 0 ? mode_t(AE_IFREG) : archive_entry_filetype(entry);
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
            return failWith(invalid);
        if (type == AE_IFLNK) {
            const char *target = archive_entry_symlink_utf8(entry);
            if (!target)
                target = archive_entry_symlink(entry);
            // Recorded before the check, so the link can resolve through itself and a self-loop
            // counts hops to failure. Only links already seen take part here; linksStayInside
            // repeats the check with the full map.
            m_links.insert(path, QString::fromUtf8(target ? target : ""));
            if (!linkResolvesInside(m_links, path, {}))
                return failWith(invalid);
        }
        if (hard) {
            // Only to a plain file this archive put in place before.
            const QString hardPath = safeArchivePath(QString::fromUtf8(hard));
            // The hard link's target must be a clean path to a plain file already written by this
            // archive; it is then rewritten to its absolute place in the destination.
            if (hardPath.isEmpty() || type != AE_IFREG || !m_files.contains(hardPath))
                return failWith(invalid);
            archive_entry_set_hardlink(entry, QFile::encodeName(m_destination + u'/' + hardPath).constData());
        }
        archive_entry_set_pathname(entry, QFile::encodeName(m_destination + u'/' + path).constData());
        // The mask drops setuid, setgid and sticky bits and write access for group and others.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);

        if (archive_write_header(m_h->writer, entry) < ARCHIVE_WARN)
            return failWith(QStringLiteral("L’extraction de la mise à jour a échoué."));
        // Only plain files with a positive size carry data; directories, links and empty files go
        // straight to finish.
        if (archive_entry_size(entry) > 0 && type == AE_IFREG) {
            const void *buffer = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            while (true) {
                const int rb = archive_read_data_block(m_h->reader, &buffer, &size, &offset);
                if (rb == ARCHIVE_EOF)
                    break;
                if (rb < ARCHIVE_WARN)
                    return failWith(invalid);
                if (archive_write_data_block(m_h->writer, buffer, size, offset) < ARCHIVE_WARN)
                    return failWith(QStringLiteral("L’extraction de la mise à jour a échoué."));
            }
        }
        if (archive_write_finish_entry(m_h->writer) < ARCHIVE_WARN)
            return failWith(QStringLiteral("L’extraction de la mise à jour a échoué."));
        // Added only after the entry is finished, so a later hard link can name only a completely
        // written file.
        if (type == AE_IFREG)
            m_files.insert(path);
    }
    // Returned after maxEntries entries even if the archive has just ended; the next call then
    // meets the end and returns Done.
    return Step::More;
}

bool UpdateArchiveExtractor::linksStayInside(const QString &root) const
{
    // Each link is checked against the complete map, so a link declared after another is taken
    // into account.
    const QStringList rootParts = root.split(u'/', Qt::SkipEmptyParts);
    for (auto it = m_links.constBegin(); it != m_links.constEnd(); ++it) {
        if (!linkResolvesInside(m_links, it.key(), rootParts))
            return false;
    }
    return true;
}
