// Our updater end to end against a loopback https feed: a build signed with a
// key made here is downloaded, verified, extracted, swapped in and relaunched;
// a bad or missing signature, an archive that climbs out of its folder, or a
// build other than the one announced, is refused and nothing is installed.

#include "desktop_update_driver.h"
#include "fake_backend.h"
#include "self_updater.h"
#include "update_archive.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <unistd.h>

namespace {

// One member of a test archive: a regular file, a symbolic link, or a hard link, given by path and
// content.
struct ArchiveEntry
{
    // The path is stored in the archive as written, so test cases can use absolute or climbing
    // paths on purpose.
    QByteArray path;
    QByteArray content;
    bool symlink = false; // content is the target
    bool hardlink = false; // content is the entry it links to
};

// A gzipped archive: POSIX (pax) unless told GNU tar.
QByteArray makeArchive(const QList<ArchiveEntry> &entries, bool gnu = false)
{
    // The whole gzipped archive must fit in this fixed 4 MiB buffer. The largest build here holds
    // a single 200000-byte file of one repeated byte, which compresses to far less.
    QByteArray buffer(4 * 1024 * 1024, '\0');
    size_t used = 0;
    struct archive *a = archive_write_new();
    archive_write_add_filter_gzip(a);
    // GNU tar is used only for the hard-link case, so both header formats are exercised.
    if (gnu)
        archive_write_set_format_gnutar(a);
    else
        archive_write_set_format_pax_restricted(a);
    // libarchive writes straight into the buffer and keeps the count of bytes written in used;
    // that count is read back after close.
    archive_write_open_memory(a, buffer.data(), size_t(buffer.size()), &used);
    for (const ArchiveEntry &e : entries) {
        struct archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.constData());
        // A hard link carries no data of its own. Its size is 0 and only the header is written,
        // naming the linked entry.
        if (e.hardlink) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.content.constData());
            archive_entry_set_perm(entry, 0755);
            archive_entry_set_size(entry, 0);
            archive_write_header(a, entry);
        } else if (e.symlink) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.content.constData());
            archive_entry_set_perm(entry, 0777);
            archive_write_header(a, entry);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            // Every regular file is written as 0755, which lets the install test check that the
            // program comes out executable.
            archive_entry_set_perm(entry, 0755);
            archive_entry_set_size(entry, e.content.size());
            archive_write_header(a, entry);
            archive_write_data(a, e.content.constData(), size_t(e.content.size()));
        }
        archive_entry_free(entry);
    }
    // The gzip trailer and the final value of used are only complete once the archive is closed.
    archive_write_close(a);
    archive_write_free(a);
    // The buffer is cut down to what was written, so the archive's size is the exact length the
    // feed announces.
    buffer.truncate(qsizetype(used));
    return buffer;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as "<missing>". A comparison with the expected content
    // then fails with a readable value instead of an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &content)
{
    // Parent folders are created first, so nested paths such as a staged build inside a work
    // folder can be written in one call.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // QVERIFY returns only from this helper. The failure is still recorded, but the caller carries
    // on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Counts extraction starts: nothing may be extracted from an unverified archive.
class CountingDriver : public DesktopUpdateDriver
{
public:
    using DesktopUpdateDriver::DesktopUpdateDriver;
    // Reset to zero with each new driver. Tests read it after a session to check whether
    // extraction was ever reached.
    int extractions = 0;
    void extractionStarted() override
    {
        ++extractions;
        // The base behaviour still runs, so counting does not change how the update proceeds.
        DesktopUpdateDriver::extractionStarted();
    }
};

} // namespace

// Lets QTest carry a list of archive entries as a data column in refusesEscapingArchives.
Q_DECLARE_METATYPE(QList<ArchiveEntry>)

class TestSelfUpdater : public QObject
{
    Q_OBJECT

private:
    // One key pair, made once in initTestCase and shared by every test. The updater receives only
    // the public key.
    QByteArray m_publicKey, m_secretKey;
    // A new loopback TLS server for each test, built in init and dropped in cleanup.
    std::unique_ptr<FakeBackend> m_server;
    // The install folder app lives inside this temporary root, so anything the updater leaves next
    // to it shows up in besideInstall.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_installDir;
    std::unique_ptr<CountingDriver> m_driver;
    // Each relaunch is stored as the program, then the working folder, then the arguments.
    QList<QStringList> m_launches;
    // Counts calls to the quit hook; the test process is never actually stopped.
    int m_quits = 0;

    // Returns a detached Ed25519 signature of exactly crypto_sign_BYTES bytes over data, made with
    // the shared secret key.
    QByteArray sign(const QByteArray &data) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()), quint64(data.size()),
                             reinterpret_cast<const unsigned char *>(m_secretKey.constData()));
        return signature;
    }

    // Serves a one-item feed and the archive itself. A null signature leaves out the edSignature
    // attribute entirely, which is how the unsigned case is produced. The announced length is
    // always the archive's real size.
    void serve(const QByteArray &archive, const QByteArray &signature, const QString &version = u"413"_qs)
    {
        const QString signatureAttr = signature.isNull()
                                          ? QString()
                                          : u" appcast:edSignature=\""_qs + QString::fromLatin1(signature.toBase64())
                                                + u"\""_qs;
        const QString feed =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                           "<rss version=\"2.0\" xmlns:appcast=\"urn:quorvante:appcast:1\">"
                           "<channel><item><title>Build</title><enclosure url=\"%1/downloads/desktop/build.tar.gz\" "
                           "appcast:version=\"%2\" length=\"%3\"%4 type=\"application/octet-stream\"/></item>"
                           "</channel></rss>")
                .arg(m_server->origin(), version)
                .arg(archive.size())
                .arg(signatureAttr);
        m_server->on("GET", u"/downloads/desktop/macos-v2.xml"_qs, FakeReply::text(feed.toUtf8(), 200, "application/xml"));
        m_server->on("GET", u"/downloads/desktop/build.tar.gz"_qs,
                     FakeReply::text(archive, 200, "application/octet-stream"));
    }

    // Settings that point the updater at the fake server and at the temporary install folder. The
    // running build of 412 matches the build-number file written in init.
    SelfUpdaterSettings settings()
    {
        SelfUpdaterSettings s;
        s.feedUrl = QUrl(m_server->origin() + u"/downloads/desktop/macos-v2.xml"_qs);
        s.publicKey = m_publicKey;
        s.installDir = m_installDir;
        s.program = m_installDir + u"/QUORVANTE_Desktop"_qs;
        s.runningBuild = 412;
        // The second argument looks like a shell command. The install test expects it back
        // unchanged as a single argument.
        s.arguments = {u"--après-mise-à-jour"_qs, u"; rm -rf /"_qs};
        // The updater must trust the fake server's own certificate to reach it over https.
        s.extraCaCertificates = {m_server->tlsCertificate()};
        // Launching and quitting are recorded rather than performed, so the test can inspect the
        // relaunch.
        s.launch = [this](const QString &program, const QStringList &arguments, const QString &dir) {
            m_launches.append(QStringList{program, dir} + arguments);
            return true;
        };
        s.quit = [this] { ++m_quits; };
        return s;
    }

    // Replacing m_driver destroys the previous driver. The factory captures the settings by value,
    // so each SelfUpdater the driver makes gets its own copy.
    void makeDriver(SelfUpdaterSettings s)
    {
        m_driver = std::make_unique<CountingDriver>([s](UpdateUserDriver *driver) {
            return std::make_unique<SelfUpdater>(s, driver);
        });
        // System log lines are dropped so the tests write nothing to the system log.
        m_driver->systemLog = [](const QString &) {};
    }

    QList<ArchiveEntry> goodBuild() const
    {
        // Index 1 is the build-number file, which tests replace or remove by position. The last
        // entry is a symbolic link to a file next to it inside the build.
        return {{"quorvante/QUORVANTE_Desktop", "new program"},
                {"quorvante/build-number", "413"},
                {"quorvante/lib/libqvtapp.so", QByteArray(200000, 'x')},
                {"quorvante/lib/current", "libqvtapp.so", true}};
    }

    // Everything beside the install folder: only it and its previous copy may be there.
    QStringList besideInstall() const
    {
        // Hidden entries are included so that leftover .qvt-update- work folders are seen. With
        // name sorting, stubbornPreviousCopy expects such a dot-named folder to come first.
        return QDir(m_root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    // A refusal is reported later, not in answer to prepare. The prepare request itself succeeds,
    // and the phase then turns to error with the given message. The checks that follow show
    // nothing was installed or launched, and that restart is refused once the session is over.
    void expectRefused(const QString &message, qlonglong build = 413)
    {
        QCOMPARE(m_driver->handleDesktopUpdate(u"prepare"_qs, QVariant::fromValue<qlonglong>(build)).kind,
                 UpdateChannelAnswer::Kind::Success);
        QTRY_COMPARE(m_driver->phase(), u"error"_qs);
        QCOMPARE(m_driver->failure().value_or(QString()), message);
        QTRY_VERIFY(m_driver->updater()->canCheckForUpdates()); // the session is over
        QCOMPARE(readAll(m_installDir + u"/QUORVANTE_Desktop"_qs), QByteArray("old program"));
        QCOMPARE(besideInstall(), QStringList{u"app"_qs});
        QVERIFY(m_launches.isEmpty());
        QCOMPARE(m_driver->handleDesktopUpdate(u"restart"_qs, {}).kind, UpdateChannelAnswer::Kind::Error);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Keys can only be made after libsodium has initialised; a negative result means it could
        // not.
        QVERIFY(sodium_init() >= 0);
        m_publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        m_secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(m_publicKey.data()),
                            reinterpret_cast<unsigned char *>(m_secretKey.data()));
    }

    // Each test starts from an install of build 412 with an "old program", so any change to the
    // install can be detected.
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        QVERIFY(m_server->listenTls());
        m_root = std::make_unique<QTemporaryDir>();
        m_installDir = m_root->filePath(u"app"_qs);
        writeFile(m_installDir + u"/QUORVANTE_Desktop"_qs, "old program");
        writeFile(m_installDir + u"/build-number"_qs, "412");
        m_launches.clear();
        m_quits = 0;
        makeDriver(settings());
    }

    void cleanup()
    {
        // The driver is dropped first, while the server and the folders it may still be using
        // still exist.
        m_driver.reset();
        m_server.reset();
        m_root.reset();
    }

    void installsASignedBuild_data()
    {
        QTest::addColumn<QString>("besides"); // what lies beside the program's folder before
        QTest::addColumn<bool>("gnuHardLink"); // the build as GNU tar, with a hard link
        QTest::addColumn<QString>("announced"); // the feed's version
        QTest::addColumn<QByteArray>("carried"); // the build's "build-number" file
        // The besides column chooses what sits next to app before the update: nothing, a link as
        // the previous copy, a plain file as the previous copy, or work folders.
        QTest::newRow("first update") << QString() << false << u"413"_qs << QByteArray("413");
        // The previous copy is replaced: the link goes, what it points at stays.
        QTest::newRow("previous copy is a link to a folder") << u"link"_qs << false << u"413"_qs << QByteArray("413");
        QTest::newRow("previous copy is a plain file") << u"file"_qs << false << u"413"_qs << QByteArray("413");
        // An update killed midway left its work folders: the next one removes them.
        QTest::newRow("work folders of killed updates") << u"work"_qs << false << u"413"_qs << QByteArray("413");
        // The hard-link row is also the only one written as GNU tar.
        QTest::newRow("hard link to a file of the build") << QString() << true << u"413"_qs << QByteArray("413");
        // The feed's version and the build's file read a leading "+" alike.
        QTest::newRow("a leading + in the feed and in the file") << QString() << false << u"+413"_qs
                                                                 << QByteArray("+413");
        // The file's trailing newline must be ignored when reading the build number.
        QTest::newRow("a leading + in the file only") << QString() << false << u"413"_qs << QByteArray("+413\n");
        QTest::newRow("a leading + in the feed only") << QString() << false << u"+413"_qs << QByteArray("413");
    }

    void installsASignedBuild()
    {
        QFETCH(QString, besides);
        QFETCH(bool, gnuHardLink);
        QFETCH(QString, announced);
        QFETCH(QByteArray, carried);
        QTemporaryDir elsewhere;
        if (besides == u"link") {
            writeFile(elsewhere.filePath(u"keep"_qs), "kept");
            // The previous copy is a symbolic link to a folder outside the root. Afterwards the
            // link must be gone, while keep, the file it pointed at, must survive.
            QVERIFY(QFile::link(elsewhere.path(), m_installDir + u".previous"_qs));
        } else if (besides == u"file") {
            writeFile(m_installDir + u".previous"_qs, "a file");
        } else if (besides == u"work") {
            // Leftovers of an interrupted update: a part-written archive, a half-staged program,
            // an empty work folder, and a work folder that is a link. Every one must be removed
            // without following the link.
            writeFile(m_root->filePath(u".qvt-update-a1B2c3/update.archive"_qs), QByteArray(4096, 'a'));
            writeFile(m_root->filePath(u".qvt-update-a1B2c3/staged/quorvante/QUORVANTE_Desktop"_qs), "half");
            QVERIFY(QDir().mkpath(m_root->filePath(u".qvt-update-Zz9Yy8"_qs)));
            QVERIFY(QFile::link(elsewhere.path(), m_root->filePath(u".qvt-update-linked"_qs)));
            writeFile(elsewhere.filePath(u"keep"_qs), "kept");
        }
        QList<ArchiveEntry> entries = goodBuild();
        // The carried build number goes into the build-number entry, which is entry 1 of
        // goodBuild.
        entries[1].content = carried;
        if (gnuHardLink)
            entries.append({"quorvante/lib/libqvtapp.so.1", "quorvante/lib/libqvtapp.so", false, true});
        const QByteArray archive = makeArchive(entries, gnuHardLink);
        serve(archive, sign(archive), announced);
        QCOMPARE(m_driver->handleDesktopUpdate(u"prepare"_qs, QVariant::fromValue<qlonglong>(413)).kind,
                 UpdateChannelAnswer::Kind::Success);
        // Preparing starts at once, but downloading and verifying finish later on the event loop,
        // hence the QTRY wait that follows.
        QCOMPARE(m_driver->phase(), u"preparing"_qs);
        QTRY_VERIFY(m_driver->phase() != u"preparing"_qs);
        // On failure, the updater's own error text is printed with the test failure.
        QVERIFY2(m_driver->phase() == u"ready"_qs, qPrintable(m_driver->failure().value_or(QString())));
        QCOMPARE(m_driver->progress(), std::optional(1.0));
        QCOMPARE(m_driver->expectedBytes(), quint64(archive.size()));
        QCOMPARE(m_driver->downloadedBytes(), quint64(archive.size()));
        // Exactly one extraction, for the single signed archive.
        QCOMPARE(m_driver->extractions, 1);
        // Nothing is installed before "restart".
        QCOMPARE(readAll(m_installDir + u"/QUORVANTE_Desktop"_qs), QByteArray("old program"));
        // While the build is ready, the session stays open and no new check can start.
        QVERIFY(!m_driver->updater()->canCheckForUpdates());

        QCOMPARE(m_driver->handleDesktopUpdate(u"restart"_qs, {}).kind, UpdateChannelAnswer::Kind::Success);
        // Restart installs the build and then calls quit; the install is checked only once quit
        // has been seen.
        QTRY_COMPARE(m_quits, 1);
        QCOMPARE(readAll(m_installDir + u"/QUORVANTE_Desktop"_qs), QByteArray("new program"));
        QCOMPARE(readAll(m_installDir + u"/build-number"_qs), carried);
        // The symbolic link kept from the archive resolves to the library inside the new install,
        // not to anything in the staging folder.
        QCOMPARE(QFileInfo(m_installDir + u"/lib/current"_qs).symLinkTarget(),
                 QFileInfo(m_installDir + u"/lib/libqvtapp.so"_qs).absoluteFilePath());
        QVERIFY(QFileInfo(m_installDir + u"/QUORVANTE_Desktop"_qs).isExecutable());
        QCOMPARE(readAll(m_installDir + u".previous/QUORVANTE_Desktop"_qs), QByteArray("old program"));
        // The old install stays only as app.previous, which is a real folder. Every leftover from
        // earlier has gone.
        QCOMPARE(besideInstall(), (QStringList{u"app"_qs, u"app.previous"_qs}));
        QVERIFY(!QFileInfo(m_installDir + u".previous"_qs).isSymLink());
        if (besides == u"link" || besides == u"work")
            QCOMPARE(readAll(elsewhere.filePath(u"keep"_qs)), QByteArray("kept"));
        if (gnuHardLink) {
            QCOMPARE(readAll(m_installDir + u"/lib/libqvtapp.so.1"_qs), QByteArray(200000, 'x'));
            QVERIFY(!QFileInfo(m_installDir + u"/lib/libqvtapp.so.1"_qs).isSymLink());
        }
        // Relaunched with an argument list, never through a shell.
        QCOMPARE(m_launches,
                 (QList<QStringList>{{m_installDir + u"/QUORVANTE_Desktop"_qs, m_installDir,
                                      u"--après-mise-à-jour"_qs, u"; rm -rf /"_qs}}));
    }

    void refusesBadSignatures_data()
    {
        // The kind column picks the fault: 0 signs with a key the updater does not know, 1 signs
        // other bytes, 2 leaves the signature out, and 3 gives a signature that is not Base64.
        // Kind 3 gets the same message as a missing signature.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("signed by another key") << 0 << u"La signature de la mise à jour est invalide."_qs;
        QTest::newRow("signature of other bytes") << 1 << u"La signature de la mise à jour est invalide."_qs;
        QTest::newRow("no signature") << 2 << u"La mise à jour n’est pas signée."_qs;
        QTest::newRow("signature not Base64") << 3 << u"La mise à jour n’est pas signée."_qs;
    }

    void refusesBadSignatures()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        const QByteArray archive = makeArchive(goodBuild());
        QByteArray signature;
        if (kind == 0) {
            // A second key pair whose public key is never given to the updater, so its signature
            // is well formed but does not verify.
            QByteArray otherPublic(crypto_sign_PUBLICKEYBYTES, '\0'), otherSecret(crypto_sign_SECRETKEYBYTES, '\0');
            crypto_sign_keypair(reinterpret_cast<unsigned char *>(otherPublic.data()),
                                reinterpret_cast<unsigned char *>(otherSecret.data()));
            signature = QByteArray(crypto_sign_BYTES, '\0');
            crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                                 reinterpret_cast<const unsigned char *>(archive.constData()),
                                 quint64(archive.size()),
                                 reinterpret_cast<const unsigned char *>(otherSecret.constData()));
        } else if (kind == 1) {
            // The signature is made with the right key, but over the archive plus one extra byte.
            signature = sign(archive + "x");
        }
        serve(archive, signature);
        // The feed for kind 3 has no length or type attributes.
        if (kind == 3)
            m_server->on("GET", u"/downloads/desktop/macos-v2.xml"_qs,
                         FakeReply::text(QStringLiteral("<rss xmlns:appcast=\"urn:quorvante:appcast:1\">"
                                                        "<channel><item><enclosure url=\"%1/downloads/desktop/build.tar.gz\" "
                                                        "appcast:version=\"413\" appcast:edSignature=\"@@not base64@@\"/>"
                                                        "</item></channel></rss>")
                                             .arg(m_server->origin())
                                             .toUtf8()));
        expectRefused(message);
        // A bad signature stops the update before anything is extracted.
        QCOMPARE(m_driver->extractions, 0);
    }

    void refusesEscapingArchives_data()
    {
        QTest::addColumn<QList<ArchiveEntry>>("added");
        QTest::newRow("dot-dot") << QList<ArchiveEntry>{{"quorvante/../../evil", "x"}};
        QTest::newRow("absolute") << QList<ArchiveEntry>{{"/tmp/qvt-evil-absolute", "x"}};
        QTest::newRow("link outside") << QList<ArchiveEntry>{{"quorvante/etc", "/etc", true}};
        // Starting from quorvante/up, the target climbs three levels, past the install root.
        QTest::newRow("link climbing") << QList<ArchiveEntry>{{"quorvante/up", "../../..", true}};
        // Each link's text stays inside; followed through the others they do not.
        QTest::newRow("chained links") << QList<ArchiveEntry>{{"quorvante/l1", ".", true},
                                                              {"quorvante/l2", "l1/..", true},
                                                              {"quorvante/l3", "l2/..", true}};
        // The link x is declared after a but points at its own folder quorvante, so a, which is
        // x/.., resolves to the folder containing quorvante.
        QTest::newRow("link declared after the link it turns")
            << QList<ArchiveEntry>{{"quorvante/a", "x/..", true}, {"quorvante/x", ".", true}};
        QTest::newRow("link to the folder around the program") << QList<ArchiveEntry>{{"quorvante/up", "..", true}};
        QTest::newRow("links in a loop")
            << QList<ArchiveEntry>{{"quorvante/a", "b", true}, {"quorvante/b", "a", true}};
        // A hard link leads to a file of the archive extracted before it, and nowhere else.
        QTest::newRow("hard link to an outside file")
            << QList<ArchiveEntry>{{"quorvante/passwd", "/etc/passwd", false, true}};
        QTest::newRow("hard link climbing")
            << QList<ArchiveEntry>{{"quorvante/passwd", "quorvante/../../etc/passwd", false, true}};
        QTest::newRow("hard link to a symbolic link")
            << QList<ArchiveEntry>{{"quorvante/s", "QUORVANTE_Desktop", true}, {"quorvante/h", "quorvante/s", false, true}};
        QTest::newRow("hard link to a folder")
            << QList<ArchiveEntry>{{"quorvante/d/f", "x"}, {"quorvante/h", "quorvante/d", false, true}};
        QTest::newRow("hard link to a file not in the archive")
            << QList<ArchiveEntry>{{"quorvante/h", "quorvante/absent", false, true}};
    }

    void refusesEscapingArchives()
    {
        QFETCH(QList<ArchiveEntry>, added);
        QList<ArchiveEntry> entries = goodBuild();
        for (qsizetype i = 0; i < added.size(); ++i)
            entries.insert(1 + i, added.at(i));
        const QByteArray archive = makeArchive(entries);
        serve(archive, sign(archive));
        expectRefused(u"L’archive de la mise à jour est invalide."_qs);
        // The signature is valid, so extraction starts once and is then refused.
        QCOMPARE(m_driver->extractions, 1);
        // Checks that nothing was written outside the staging area, neither at the absolute path
        // nor next to the install root.
        QVERIFY(!QFileInfo::exists(u"/tmp/qvt-evil-absolute"_qs));
        QVERIFY(!QFileInfo::exists(m_root->filePath(u"evil"_qs)));
    }

    void refusesOtherBuildsAndArchivesWithoutTheProgram()
    {
        const QByteArray archive = makeArchive(goodBuild());
        // The feed announces 414 while prepare asks for 413, so the version no longer matches.
        serve(archive, sign(archive), u"414"_qs);
        expectRefused(u"La version a changé. Recharge les informations de mise à jour."_qs);

        const QByteArray noProgram = makeArchive({{"quorvante/readme.txt", "hello"}});
        // The first refusal ended its session, so this second prepare runs against a new archive
        // that has no program.
        serve(noProgram, sign(noProgram));
        expectRefused(u"La mise à jour ne contient pas le programme."_qs);
    }

    // The signature vouches for the archive's bytes only: the build it holds
    // must be the one the feed announced, and newer than the running one.
    void refusesBuildsOtherThanAnnounced_data()
    {
        // The announced value is used both as the feed's version and as the argument to prepare.
        QTest::addColumn<qlonglong>("announced");
        QTest::addColumn<QByteArray>("carried"); // null: no build-number file
        QTest::newRow("older signed build behind a newer feed") << 413LL << QByteArray("411");
        // The archive carries the running build of 412, so it is not newer.
        QTest::newRow("the running build") << 412LL << QByteArray("412");
        QTest::newRow("no build number") << 413LL << QByteArray();
    }

    void refusesBuildsOtherThanAnnounced()
    {
        QFETCH(qlonglong, announced);
        QFETCH(QByteArray, carried);
        QList<ArchiveEntry> entries = goodBuild();
        // The build-number entry is removed, then added back at the end only when carried is not
        // null.
        entries.removeAt(1);
        if (!carried.isNull())
            entries.append({"quorvante/build-number", carried});
        const QByteArray archive = makeArchive(entries);
        serve(archive, sign(archive), QString::number(announced));
        expectRefused(u"La version a changé. Recharge les informations de mise à jour."_qs, announced);
    }

    void closeFailureIsAWriteFailure()
    {
        if (!QFileInfo::exists(u"/dev/full"_qs))
            QSKIP("no /dev/full on this system");
        // /dev/full accepts a buffered write and fails only when the data is flushed at close, so
        // the error must come from closing.
        QFile full(u"/dev/full"_qs);
        QVERIFY(full.open(QIODevice::WriteOnly));
        QCOMPARE(full.write("archive"), qint64(7)); // buffered: the disk is full only at close
        QCOMPARE(closeDownloadedArchive(full), std::optional(u"Écriture de la mise à jour impossible."_qs));

        QTemporaryDir dir;
        QFile file(dir.filePath(u"update.archive"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("archive"), qint64(7));
        // The same steps on a real file close without error, which gives nullopt.
        QCOMPARE(closeDownloadedArchive(file), std::nullopt);
    }

    void cancelWhileReadyRemovesTheStagedBuild()
    {
        const QByteArray archive = makeArchive(goodBuild());
        serve(archive, sign(archive));
        QCOMPARE(m_driver->handleDesktopUpdate(u"prepare"_qs, QVariant::fromValue<qlonglong>(413)).kind,
                 UpdateChannelAnswer::Kind::Success);
        QTRY_COMPARE(m_driver->phase(), u"ready"_qs);
        // Cancelling while ready ends the session with an "interrupted" message and leaves only
        // the untouched install.
        QCOMPARE(m_driver->handleDesktopUpdate(u"cancel"_qs, {}).kind, UpdateChannelAnswer::Kind::Success);
        QTRY_VERIFY(m_driver->updater()->canCheckForUpdates());
        QCOMPARE(m_driver->status().value(u"message"_qs),
                 QVariant(u"La préparation de la mise à jour s’est interrompue."_qs));
        QCOMPARE(besideInstall(), QStringList{u"app"_qs});
        QCOMPARE(readAll(m_installDir + u"/QUORVANTE_Desktop"_qs), QByteArray("old program"));
    }

    // A previous copy that cannot be removed (a folder without write
    // permission inside it) no longer stops every update: it is moved aside
    // under a unique name. One that cannot be moved either fails the update
    // before the build is downloaded, so a retry downloads nothing in vain.
    // Root overrides permissions: as root, the file system's refusal comes
    // from the updater's removal seam, which otherwise is the real one.
    void stubbornPreviousCopy_data()
    {
        QTest::addColumn<bool>("movable");
        QTest::newRow("read-only folder inside: moved aside") << true;
        QTest::newRow("neither removable nor movable: refused before downloading") << false;
    }

    void stubbornPreviousCopy()
    {
        QFETCH(bool, movable);
        const QString previous = m_installDir + u".previous"_qs;
        // The locked folder is left readable but not writable, so the entries inside it cannot be
        // removed by an ordinary user.
        writeFile(previous + u"/locked/lib.so"_qs, "locked");
        const QString locked = previous + u"/locked"_qs;
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        const auto unlock = qScopeGuard([locked] {
            // Wherever it went: the test's folder must go at the end.
            QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        // Root ignores permissions, so for root the refusal is simulated by removeEntry below.
        const bool root = ::geteuid() == 0;
        const auto isPrevious = [previous](const QString &path) {
            return path == previous || path.startsWith(previous + u'/');
        };
        SelfUpdaterSettings s = settings();
        // As root, any removal at or under the previous copy is refused while the path exists.
        // Otherwise a real folder is removed recursively, and a file or link is removed without
        // being followed. A path that is already gone counts as removed.
        s.removeEntry = [root, isPrevious](const QString &path) {
            if (root && isPrevious(path) && QFileInfo::exists(path))
                return false;
            const QFileInfo info(path);
            if (info.isDir() && !info.isSymLink())
                return QDir(path).removeRecursively();
            return !(info.exists() || info.isSymLink()) || QFile::remove(path);
        };
        // When movable is false, only moves of the previous copy or of anything inside it are
        // refused.
        s.renameEntry = [movable, isPrevious](const QString &from, const QString &to) {
            return (movable || !isPrevious(from)) && QDir().rename(from, to);
        };
        makeDriver(s);
        const QByteArray archive = makeArchive(goodBuild());
        serve(archive, sign(archive));
        QCOMPARE(m_driver->handleDesktopUpdate(u"prepare"_qs, QVariant::fromValue<qlonglong>(413)).kind,
                 UpdateChannelAnswer::Kind::Success);
        QTRY_VERIFY(m_driver->phase() != u"preparing"_qs);
        if (!movable) {
            QCOMPARE(m_driver->phase(), u"error"_qs);
            QCOMPARE(m_driver->failure().value_or(QString()), u"Installation de la mise à jour impossible."_qs);
            // A failure here must come before the archive is downloaded: no request reached it and
            // nothing was extracted.
            QCOMPARE(m_server->countTo(u"/downloads/desktop/build.tar.gz"_qs), 0);
            QCOMPARE(m_driver->extractions, 0);
            QTRY_VERIFY(m_driver->updater()->canCheckForUpdates());
            QCOMPARE(besideInstall(), (QStringList{u"app"_qs, u"app.previous"_qs}));
            QCOMPARE(readAll(m_installDir + u"/QUORVANTE_Desktop"_qs), QByteArray("old program"));
            return;
        }
        QVERIFY2(m_driver->phase() == u"ready"_qs, qPrintable(m_driver->failure().value_or(QString())));
        QCOMPARE(m_driver->handleDesktopUpdate(u"restart"_qs, {}).kind, UpdateChannelAnswer::Kind::Success);
        QTRY_COMPARE(m_quits, 1);
        // The archive was downloaded exactly once.
        QCOMPARE(m_server->countTo(u"/downloads/desktop/build.tar.gz"_qs), 1);
        QCOMPARE(readAll(m_installDir + u"/QUORVANTE_Desktop"_qs), QByteArray("new program"));
        QCOMPARE(readAll(previous + u"/QUORVANTE_Desktop"_qs), QByteArray("old program"));
        // The stubborn copy, whole, under a work folder's name that later sessions remove.
        const QStringList beside = besideInstall();
        // The moved-aside copy, then the new app and app.previous. A work-folder name puts the
        // moved copy first in the sorted list.
        QCOMPARE(beside.size(), 3);
        QVERIFY2(beside.at(0).startsWith(u".qvt-update-previous-"_qs), qPrintable(beside.join(u' ')));
        QCOMPARE(beside.mid(1), (QStringList{u"app"_qs, u"app.previous"_qs}));
        const QString aside = m_root->filePath(beside.at(0));
        QCOMPARE(readAll(aside + u"/locked/lib.so"_qs), QByteArray("locked"));
        // The moved copy's folder is made writable again so the temporary root can be deleted. The
        // scope guard's path no longer points there.
        QVERIFY(QFile::setPermissions(aside + u"/locked"_qs, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void startNeedsKeyAndHttps()
    {
        SelfUpdaterSettings s = settings();
        // With an empty public key, prepare is refused at once, with a code and a message, and no
        // session starts.
        s.publicKey.clear();
        makeDriver(s);
        UpdateChannelAnswer answer = m_driver->handleDesktopUpdate(u"prepare"_qs, 413);
        QCOMPARE(answer.code, u"cannot_prepare"_qs);
        QCOMPARE(answer.message.value_or(QString()),
                 u"La clé de vérification des mises à jour est absente ou invalide."_qs);
        s = settings();
        // A plain http feed is refused in the same way, and the phase becomes error.
        s.feedUrl.setScheme(u"http"_qs);
        makeDriver(s);
        answer = m_driver->handleDesktopUpdate(u"prepare"_qs, 413);
        QCOMPARE(answer.code, u"cannot_prepare"_qs);
        QCOMPARE(m_driver->phase(), u"error"_qs);
    }

    void safePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("safe");
        // Dot segments are dropped. Any ".." is rejected, even one that stays inside. Absolute,
        // drive, backslash and empty paths are rejected as well. A rejection is an empty string.
        QTest::newRow("plain") << u"a/b.txt"_qs << u"a/b.txt"_qs;
        QTest::newRow("dot segments") << u"./a/./b"_qs << u"a/b"_qs;
        QTest::newRow("absolute") << u"/etc/passwd"_qs << QString();
        QTest::newRow("climbing") << u"a/../../b"_qs << QString();
        QTest::newRow("inner dot-dot") << u"a/../b"_qs << QString();
        QTest::newRow("backslash climbing") << u"a\\..\\..\\b"_qs << QString();
        QTest::newRow("drive") << u"C:/x"_qs << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void safePaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, safe);
        QCOMPARE(safeArchivePath(path), safe);
    }
};

// Through test_main.h this registers the class under the name self_updater with a
// QCoreApplication, whose event loop the QTRY waits rely on.
QTEST_GUILESS_MAIN(TestSelfUpdater)
#include "tst_self_updater.moc"
