/*
 * Builds and runs a private CUPS server for tests. start() first checks for root and the tools. It
 * then lays out a folder tree, picks a free port, writes both config files and the capture
 * backend, and hands the tree to root:lp. Next it runs cupsd in the foreground, polls the port
 * until the daemon accepts connections, and only then exports CUPS_SERVER. addQueue, removeQueue
 * and captured need a successful start(), because capturePath and errorLog dereference the folder
 * that start() creates. stop(), which the destructor also calls, ends the daemon and clears
 * CUPS_SERVER.
 */
#pragma once

// A private CUPS print server for the tests of the local print queue: cupsd
// from a throw-away folder owned root:lp, listening on a free loopback port,
// with every path of its own inside that folder and one backend, "capture",
// that appends each job to the file its device URI names. The real lp and
// lpstat reach it through CUPS_SERVER. Needs root (cupsd runs its backends
// as lp from files owned by root).

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

class PrivateCups
{
public:
    ~PrivateCups() { stop(); }

    // Empty when it runs; otherwise why it cannot run here.
    QString start()
    {
        if (::geteuid() != 0)
            return QStringLiteral("a private print server needs root (its files are owned root:lp)");
        for (const char *tool : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/lp", "/usr/bin/lpstat"}) {
            if (!QFile::exists(QLatin1String(tool)))
                return QStringLiteral("%1 is not installed (cups-daemon, cups-client)").arg(QLatin1String(tool));
        }
        // A second successful start() replaces the folder.
        m_dir = std::make_unique<QTemporaryDir>();
        const QString root = m_dir->path();
        // Builds paths under the root, for example "log" gives root + "/log".
        const auto path = [&](const QString &name) -> QString { return root + u'/' + name; };
        // Each folder is a path named in cups-files.conf: cache, spool, spool/tmp, state and log.
        // lib/backend holds the capture backend, and out receives the captured jobs.
        for (const char *sub : {"cache", "spool", "spool/tmp", "state", "log", "lib/backend", "out"})
            QDir().mkpath(path(QLatin1String(sub)));
        // ServerBin points at root/lib, so the system's daemon helpers are linked in beside the
        // private backend folder.
        QFile::link(QStringLiteral("/usr/lib/cups/daemon"), path(QStringLiteral("lib/daemon")));
        {
            // Port 0 lets the system choose a free port. The probe closes at the end of this block
            // so that cupsd can bind the same number.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            m_port = probe.serverPort();
        }
        write(path(QStringLiteral("cupsd.conf")),
              QStringLiteral("Listen 127.0.0.1:%1\nLogLevel warn\nDefaultAuthType None\nWebInterface No\n"
                             "Browsing No\n<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                  .arg(m_port));
        // Every path cupsd writes lies under the root; only the read-only data comes from the
        // system install. With FileDevice No, file: URIs are off, so queues use the capture
        // backend.
        write(path(QStringLiteral("cups-files.conf")),
              QStringLiteral("User lp\nGroup lp\nSystemGroup root\nServerRoot %1\nCacheDir %1/cache\n"
                             "DataDir /usr/share/cups\nDocumentRoot /usr/share/cups/doc-root\n"
                             "RequestRoot %1/spool\nStateDir %1/state\nTempDir %1/spool/tmp\nServerBin %1/lib\n"
                             "AccessLog %1/log/access_log\nErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                             "FileDevice No\n")
                  .arg(root));
        // The file: device writes nothing for raw jobs; this one keeps them.
        const QString backend = path(QStringLiteral("lib/backend/capture"));
        // Run with no arguments, as CUPS does for discovery, the backend prints its device line.
        // For a job it reads argument 6 or else stdin. It appends to DEVICE_URI with "capture:"
        // removed; for example, capture:/r/out/Bar.bin writes to /r/out/Bar.bin.
        write(backend, QStringLiteral("#!/bin/sh\n"
                                      "# Appends the job to the file its device URI names.\n"
                                      "[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; }\n"
                                      "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi >> \"${DEVICE_URI#capture:}\"\n"
                                      "exit 0\n"));
        // Mode 0755: readable and executable by everyone, writable only by its owner.
        QFile::setPermissions(backend, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                           | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                           | QFileDevice::ExeOther);
        // The backend runs as lp, so "out" must belong to lp. Any chown or chmod failure ends
        // start() with the message below.
        if (QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("root:lp"), root}) != 0
            || QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("0755"), root}) != 0
            || QProcess::execute(QStringLiteral("chown"), {QStringLiteral("lp:lp"), path(QStringLiteral("out"))}) != 0)
            return QStringLiteral("cannot give the server's folder to root:lp");

        m_daemon = std::make_unique<QProcess>();
        // Merged channels let the failure message below read stdout and stderr together.
        m_daemon->setProcessChannelMode(QProcess::MergedChannels);
        // -f keeps cupsd in the foreground, so QProcess owns it and terminate() reaches the daemon
        // itself.
        m_daemon->start(QStringLiteral("/usr/sbin/cupsd"),
                        {QStringLiteral("-f"), QStringLiteral("-c"), path(QStringLiteral("cupsd.conf")),
                         QStringLiteral("-s"), path(QStringLiteral("cups-files.conf"))});
        if (!m_daemon->waitForStarted(10000))
            return QStringLiteral("cupsd could not be started");
        // Ready once it accepts connections.
        bool listening = false;
        // Up to 100 rounds of a 100 ms connect plus a 100 ms wait, about 20 s at most. The loop
        // stops early if cupsd exits.
        for (int attempt = 0; attempt < 100 && !listening; ++attempt) {
            if (m_daemon->state() != QProcess::Running)
                break;
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            listening = probe.waitForConnected(100);
            if (!listening)
                QTest::qWait(100);
        }
        if (!listening)
            return QStringLiteral("cupsd did not start: %1 %2")
                .arg(QString::fromLocal8Bit(m_daemon->readAll()), errorLog());
        // Set only after the daemon answers, so a failed start leaves the environment unchanged.
        qputenv("CUPS_SERVER", server().toUtf8());
        return {};
    }

    // Safe to call twice: after the first call m_daemon is null and nothing runs. The folder stays
    // until the object is destroyed.
    void stop()
    {
        if (m_daemon) {
            m_daemon->terminate();
            if (!m_daemon->waitForFinished(10000))
                m_daemon->kill();
            m_daemon->waitForFinished(5000);
            m_daemon.reset();
            qunsetenv("CUPS_SERVER");
        }
    }

    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString capturePath(const QString &queue) const { return m_dir->path() + QStringLiteral("/out/") + queue + QStringLiteral(".bin"); }

    // Adds (and enables) a raw queue capturing its jobs; true on success.
    bool addQueue(const QString &queue)
    {
        // -E enables the queue and makes it accept jobs. Without -m no driver is set, so jobs go
        // raw to the capture file. A nonzero exit code gives false, as does a failed launch (-2)
        // or a crash (-1).
        return QProcess::execute(QStringLiteral("/usr/sbin/lpadmin"),
                                 {QStringLiteral("-h"), server(), QStringLiteral("-p"), queue, QStringLiteral("-E"),
                                  QStringLiteral("-v"), QStringLiteral("capture:") + capturePath(queue)})
            == 0;
    }
    bool removeQueue(const QString &queue)
    {
        return QProcess::execute(QStringLiteral("/usr/sbin/lpadmin"),
                                 {QStringLiteral("-h"), server(), QStringLiteral("-x"), queue})
            == 0;
    }

    // Empty both before any job arrives and when nothing has been printed, since the file does not
    // exist yet.
    QByteArray captured(const QString &queue) const
    {
        QFile file(capturePath(queue));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString errorLog() const
    {
        QFile file(m_dir->path() + QStringLiteral("/log/error_log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

private:
    // If the file cannot be opened nothing is written and no error is returned; a broken config
    // then shows up later as a failed start.
    static void write(const QString &path, const QString &text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8());
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_daemon;
    // Stays 0 until start() probes a port.
    quint16 m_port = 0;
};
