// A help answer's worth of hostile pictures through the program's picture
// loader: 99 "data:" JPEGs of a few hundred bytes, each declaring 5790 × 5790
// pixels, requested at once as the help centre requests its pictures (no
// shown size named). A 5 ms heartbeat timer runs meanwhile; the figure is the
// worst gap between two of its beats (how long the UI thread was held at
// once), beside the time until every picture has been answered.
//   BENCH picture_loader worst_gap_ms=<> total_ms=<> pictures=<> shown=<> box=<WxH> process=<warm|cold>
// The goal: worst_gap_ms under 250. QVT_BENCH_TRACE=1 prints when each
// picture is answered and the first beats.

#include "frame/article_image.h"
#include "picture_files.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // libjpeg's warnings on the short pictures, 99 times: not the figure.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    constexpr int count = 99;
    QList<ImageSource> sources;
    for (int i = 0; i < count; ++i) {
        const QByteArray jpeg = qvtTestJpegDeclaring(5790, 5790, "picture " + QByteArray::number(i));
        sources.append(ImageSource{QUrl(QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64())),
                                   std::nullopt});
    }
    std::printf("one picture: %lld bytes of JPEG\n", qlonglong(qvtTestJpegDeclaring(5790, 5790, "picture 0").size()));

    NetworkImageLoader *loader = NetworkImageLoader::instance();
    // Pictures without a shown size fit the largest screen: the offscreen
    // one is small, so the bench takes a 1440 × 900 screen at ratio 2
    // ("QVT_BENCH_SCREEN=WxH" for another).
    const QStringList screen = qEnvironmentVariable("QVT_BENCH_SCREEN", QStringLiteral("2880x1800")).split(u'x');
    if (screen.size() == 2)
        loader->unsizedDecodeBox = QSize(screen.at(0).toInt(), screen.at(1).toInt());
    // A program that has run a while has loaded the JPEG plugin and decoded
    // large pictures before (the first two large decodings of a process pay
    // for fresh memory, several times a later one's cost): so has the bench,
    // unless QVT_BENCH_COLD is set, when it measures a fresh process.
    const bool cold = !qEnvironmentVariableIsEmpty("QVT_BENCH_COLD");
    for (int i = 0; i < (cold ? 0 : 2); ++i) {
        QByteArray other = qvtTestJpegDeclaring(4000, 4000, "earlier");
        QBuffer buffer(&other);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setScaledSize(loader->decodedSize(QSize(4000, 4000), std::nullopt));
        reader.read();
    }
    QElapsedTimer total;
    QSet<QString> waiting;
    for (const ImageSource &s : sources)
        waiting.insert(s.key());
    int shown = 0;
    QObject::connect(loader, &NetworkImageLoader::finished, &app, [&](const QString &key, bool ok) {
        if (!waiting.remove(key))
            return;
        if (getenv("QVT_BENCH_TRACE"))
            std::printf("answered %d at %lld ms\n", count - int(waiting.size()), qlonglong(total.elapsed()));
        if (ok && !loader->cached(key).isNull())
            ++shown;
        if (waiting.isEmpty())
            app.quit();
    });

    QElapsedTimer beat;
    qint64 worstGap = 0;
    int beats = 0, worstBeat = 0, answeredAtWorst = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, &app, [&] {
        const qint64 gap = beat.restart();
        if (getenv("QVT_BENCH_TRACE") && beats < 6)
            std::printf("beat at %lld ms\n", qlonglong(total.elapsed()));
        ++beats;
        if (gap > worstGap) {
            worstGap = gap;
            worstBeat = beats;
            answeredAtWorst = count - int(waiting.size());
        }
    });
    QTimer::singleShot(0, &app, [&] {
        total.start();
        beat.start();
        heartbeat.start();
        for (const ImageSource &s : sources)
            loader->request(s);
        if (getenv("QVT_BENCH_TRACE"))
            std::printf("requested at %lld ms\n", qlonglong(total.elapsed()));
    });
    app.exec();
    worstGap = std::max(worstGap, beat.elapsed());
    std::printf("worst gap before beat %d of %d, %d pictures answered by then\n", worstBeat, beats, answeredAtWorst);
    std::printf("BENCH picture_loader worst_gap_ms=%lld total_ms=%lld pictures=%d shown=%d box=%dx%d process=%s\n",
                qlonglong(worstGap), qlonglong(total.elapsed()), count, shown, loader->unsizedDecodeBox.width(),
                loader->unsizedDecodeBox.height(), cold ? "cold" : "warm");
    return 0;
}
