// The fuzz corpus replayed through the fuzz targets' own entry points: every
// input found interesting (and every one that once broke a reader) stays a
// test, without the sanitizers.

#include "fuzz_entries.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestFuzzCorpus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void corpusReplays_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("path");
        int count = 0;
        const QVTFuzzTarget *targets = qvtFuzzTargets(&count);
        for (int t = 0; t < count; ++t) {
            const QDir dir(QStringLiteral(QVT_SOURCE_DIR "/tests/fuzz/corpus/") + QLatin1StringView(targets[t].name));
            const QStringList files = dir.entryList(QDir::Files, QDir::Name);
            QVERIFY2(!files.isEmpty(), targets[t].name); // every target has seeds
            for (const QString &file : files) {
                QTest::addRow("%s/%s", targets[t].name, qPrintable(file)) << t << dir.filePath(file);
            }
        }
    }
    void corpusReplays()
    {
        QFETCH(int, target);
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        int count = 0;
        qvtFuzzTargets(&count)[target].entry(bytes); // aborts on a broken rule
    }
};

QTEST_GUILESS_MAIN(TestFuzzCorpus)
#include "tst_fuzz_corpus.moc"
