#pragma once

// The downloaded update archive: its Ed25519 signature, checked before
// anything is read from it, and its extraction into a fresh directory that
// refuses absolute paths, "..", links leading outside and hard links to
// anything but a plain file the archive put in place before.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class QFileDevice;

// True when signature (64 bytes) is the Ed25519 signature of the file's whole
// content by publicKey (32 bytes). Any other size, or an unreadable file: false.
bool verifyUpdateSignature(const QString &filePath, const QByteArray &signature, const QByteArray &publicKey);

// Closes the downloaded archive: the download's failure text when what was
// written did not all reach the disk (a full disk shows only when the last
// buffered bytes are flushed), nothing when it did.
std::optional<QString> closeDownloadedArchive(QFileDevice &file);

// The relative path of an archive entry, cleaned; empty when it is absolute,
// climbs with "..", or is empty.
QString safeArchivePath(const QString &entryPath);

// Extracts an archive (any format libarchive reads) into an existing empty
// directory, a few entries per step so that the event loop keeps turning.
class UpdateArchiveExtractor
{
public:
    UpdateArchiveExtractor(const QString &archivePath, const QString &destination);
    ~UpdateArchiveExtractor();
    UpdateArchiveExtractor(const UpdateArchiveExtractor &) = delete;
    UpdateArchiveExtractor &operator=(const UpdateArchiveExtractor &) = delete;

    enum class Step { More, Done, Failed };
    // Extracts up to maxEntries entries.
    Step step(int maxEntries = 16);
    // How far the reading has come, 0..1.
    double fraction() const;
    // Why it failed (French), or empty.
    const QString &error() const { return m_error; }
    // Whether every symbolic link of the archive lies in root (a relative
    // folder of the destination, empty for the destination itself) and leads
    // somewhere inside it, followed through the archive's other links; a link
    // that loops counts as leading outside. Asked once the whole archive is
    // extracted, so that a link declared late cannot change where an earlier
    // one leads.
    bool linksStayInside(const QString &root) const;

private:
    Step failWith(const QString &text);

    struct Handles;
    std::unique_ptr<Handles> m_h;
    QString m_destination;
    qint64 m_size = 0;
    QString m_error;
    bool m_done = false;
    QHash<QString, QString> m_links; // relative path → target text
    QSet<QString> m_files;           // relative paths of the plain files put in place
};
