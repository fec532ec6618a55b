// Waiting for a file dialog: the chosen file when accepted, nothing when
// cancelled, and the dialog deleted once the wait is over.

#include "platform/file_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;

class TestFileDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row says whether the dialog is accepted and whether a path comes back.
    void choose_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("expectFile");
        QTest::newRow("accepted: the chosen file") << true << true;
        QTest::newRow("cancelled: nothing") << false << false;
    }
    void choose()
    {
        QFETCH(bool, accept);
        QFETCH(bool, expectFile);
        // A real, empty file has to exist on disk, because ExistingFile mode will not take a name
        // that no file matches.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"photo.png"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        QWidget window;
        window.show();
        auto *dialog = new QFileDialog(&window, u"Choisir"_s, dir.path());
        // The widget dialog is used so that the test can drive it through selectFile, accept and
        // reject.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setFileMode(QFileDialog::ExistingFile);
        QPointer<QFileDialog> watch(dialog);
        std::optional<QString> got;
        // The lambda captures nothing: the dialog and the result are passed as arguments, and got
        // must outlive the task, which it does here.
        auto wait = [](QFileDialog *d, std::optional<QString> &out) -> QCoro::Task<> { out = co_await qvtChooseFile(d); };
        auto task = wait(dialog, got);
        QTRY_VERIFY(dialog->isVisible());
        // Nothing is delivered before the user acts.
        QVERIFY(!got);
        if (accept) {
            dialog->selectFile(path);
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog's own check of the choice
        } else {
            dialog->reject();
        }
        QTRY_VERIFY(got);
        // A cancelled dialog still sets got, but to an empty QString, so both rows reach this
        // comparison.
        QCOMPARE(*got, expectFile ? path : QString());
        QTRY_VERIFY(!watch);
    }

    // A start folder that does not exist would show as a name in the
    // dialog's file name field: the home folder stands in for it.
    void startFolder_data()
    {
        QTest::addColumn<bool>("picturesExists");
        QTest::newRow("pictures folder present") << true;
        QTest::newRow("no pictures folder: home") << false;
    }
    void startFolder()
    {
        QFETCH(bool, picturesExists);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // HOME and XDG_CONFIG_HOME are pointed at the temporary folder so that the pictures
        // location resolves inside it, and the guard puts the old values back on every exit,
        // failing ones included.
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(u".config"_s)));
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        if (picturesExists)
            QVERIFY(QDir(home.path()).mkdir(u"Pictures"_s));
        const QString expected = picturesExists ? home.filePath(u"Pictures"_s) : home.path();
        // Canonical paths are compared so that a temporary folder reached through a symbolic link
        // still matches.
        QCOMPARE(QDir(qvtDialogStartFolder(QStandardPaths::PicturesLocation)).canonicalPath(),
                 QDir(expected).canonicalPath());
    }
};

QTEST_MAIN(TestFileDialog)
#include "tst_file_dialog.moc"
