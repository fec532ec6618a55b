// Decoding camera-like frames for badge codes: 1280×720 frames with a grey,
// lightly textured background, half of them holding a badge code (turned a
// little, at a few sizes). Measures the decoder on frames with a code
// (decode) and without one (miss). One line:
//   BENCH qr_scan_decode decode_us=<median> miss_us=<median>

#include "backoffice/pointage_qr_badge.h"
#include "platform/barcode_decoder.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Builds 40 seeded 1280×720 frames, draws a badge code on the even-indexed ones and leaves the odd
// ones blank. It then times qvtDecodeBarcodes on every frame over three rounds and prints the
// median of each group.
constexpr int kDecodeFrames = 40;

// Sorts a copy and takes index size/2: the 60 samples of each group give index 30, the upper of
// the two middle values.
qint64 decodeMedian(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QImage decodeBackground(quint32 seed)
{
    QImage frame(1280, 720, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < frame.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            // Noise of 0 to 23 plus a gradient of (x + y)/64, at most 31 at the far corner, keeps
            // g between 90 and 144, so g + 8 stays under 255.
            const int g = 90 + int(random.bounded(24)) + (x + y) / 64;
            line[x] = qRgb(g, g + 4, g + 8);
        }
    }
    return frame;
}

void decodeDraw(QImage &frame, const QString &text, int module, QPointF centre, qreal angle)
{
    const QrMatrix m = qvtQrMatrix(text.toUtf8());
    QPainter p(&frame);
    p.translate(centre);
    p.rotate(angle);
    // Adds a quiet zone of four modules on each side; translating to the centre, rotating, then
    // moving back by half the side turns the badge about its own middle.
    const qreal side = (m.size + 8) * module;
    p.translate(-side / 2, -side / 2);
    p.fillRect(QRectF(0, 0, side, side), QColor(235, 235, 230));
    for (int y = 0; y < m.size; ++y)
        for (int x = 0; x < m.size; ++x)
            if (m.at(x, y))
                p.fillRect(QRectF((x + 4) * module, (y + 4) * module, module, module), QColor(20, 20, 24));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<QImage> hits;
    std::vector<QImage> misses;
    for (int i = 0; i < kDecodeFrames; ++i) {
        QImage frame = decodeBackground(quint32(i + 1));
        if (i % 2 == 0) {
            QString code = QStringLiteral("QVTP1-");
            for (int d = 0; d < 48; ++d)
                code += QChar(u"0123456789abcdef"[(i * 7 + d * 3) % 16]);
            // Only even i reach here, so i % 4 is 0 or 2 and modules are 5 or 7 pixels; for i = 2
            // the code sits at (474, 346), turned 6 degrees.
            decodeDraw(frame, code, 5 + i % 4, QPointF(400 + (i * 37) % 480, 300 + (i * 23) % 120), (i % 5) * 3.0);
            hits.push_back(frame);
        } else {
            misses.push_back(frame);
        }
    }
    std::vector<qint64> hitUs;
    std::vector<qint64> missUs;
    int found = 0;
    QElapsedTimer timer;
    for (int round = 0; round < 3; ++round) {
        for (const QImage &frame : hits) {
            timer.start();
            found += int(qvtDecodeBarcodes(frame).size());
            hitUs.push_back(timer.nsecsElapsed() / 1000);
        }
        for (const QImage &frame : misses) {
            timer.start();
            found += int(qvtDecodeBarcodes(frame).size());
            missUs.push_back(timer.nsecsElapsed() / 1000);
        }
    }
    // The count adds results from both groups and is printed beside three passes over the 20 hit
    // frames; it goes to stderr, so the summary stays the only stdout line.
    std::fprintf(stderr, "codes found: %d of %d\n", found, int(hits.size()) * 3);
    std::printf("BENCH qr_scan_decode decode_us=%lld miss_us=%lld\n", decodeMedian(hitUs), decodeMedian(missUs));
    return 0;
}
