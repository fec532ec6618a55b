// Starts the real host program with the real library, offscreen, and checks
// what it reports: its window, the library in the window's body, and the
// three channels answering calls made by name.

#include <QProcess>
#include <QTest>

class TestHostProgram : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsWithWindowAndChannels();
};

void TestHostProgram::startsWithWindowAndChannels()
{
    // The host program is expected next to this test's binary, and QT_QPA_PLATFORM=offscreen lets
    // it build its window without a display.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    // With --self-check the program is expected to print its report and exit, so the test only
    // waits, up to 60 s, for it to finish.
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/QUORVANTE_Desktop"),
                  {QStringLiteral("--self-check")});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    QVERIFY(program.waitForFinished(60000));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // On a non-zero exit the standard error text becomes the failure message.
    QVERIFY2(program.exitCode() == 0, qPrintable(err));

    // Empty lines are dropped, and the rest must match in order: title, content area, full screen,
    // the three channel names, then one call per channel, the audio one answering not-implemented.
    const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines, (QStringList{
                        QStringLiteral("title: QUORVANTE"),
                        QStringLiteral("content: qvtContentArea filled=yes"),
                        QStringLiteral("fullscreen: yes"),
                        QStringLiteral("channels: quorvante/desktop_updates quorvante/desktop_window quorvante/audio"),
                        QStringLiteral("call quorvante/desktop_updates status: success"),
                        QStringLiteral("call quorvante/desktop_window toggleFullscreen: success"),
                        QStringLiteral("call quorvante/audio selfCheck: not-implemented"),
                    }));
}

QTEST_GUILESS_MAIN(TestHostProgram)
#include "tst_host_program.moc"
