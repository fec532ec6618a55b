// A month of temperature readings (3,000 rows): the list reply read from its
// JSON text, then applied to the temperatures page and its first frame
// painted offscreen at 1280 × 800, then a width change repainted. Medians of
// 21 rounds; one summary line:
//   BENCH haccp_log_table rows=3000 parse_us=<median> first_frame_us=<median> resize_us=<median>

#include "haccp/hygiene_log_pages.h"
#include "haccp/hygiene_records.h"

#include "entry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// With 21 rounds the median is element 10, the true middle.
constexpr int kRounds = 21;
constexpr int kRows = 3000;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Readings are packed 100 per day: day = 1 + (i / 100) % 30, so rows 0–99 fall on the 1st and row
// 2999 on the 30th; hours run 06–21 and minutes follow i % 60.
QByteArray monthOfReadings()
{
    static const char *const equipment[] = {"Chambre froide", "Vitrine desserts", "Congélateur", "Frigo bar"};
    QJsonArray items;
    for (int i = 0; i < kRows; ++i) {
        const int day = 1 + (i / 100) % 30;
        // Every 7th row has a photo and every 23rd is an alert (rows 0, 23, 46…, 131 in all); i =
        // 13 shows "1,3 °C" at "Frigo bar".
        items.append(QJsonObject{
            {QStringLiteral("id"), i + 1},
            {QStringLiteral("has_photo"), i % 7 == 0},
            {QStringLiteral("checkpoint"), QString::fromUtf8(equipment[i % 4])},
            {QStringLiteral("temperature_display"), QStringLiteral("%1,%2 °C").arg(i % 6).arg(i % 10)},
            {QStringLiteral("target_label"), QStringLiteral("0 °C à 4 °C")},
            {QStringLiteral("operator_raw"), QStringLiteral("Léa Martin")},
            {QStringLiteral("operator_short"), QStringLiteral("Léa M.")},
            {QStringLiteral("observed_at"), QStringLiteral("%1/03/2026 %2:%3").arg(day, 2, 10, QLatin1Char('0'))
                                                .arg(6 + i % 16, 2, 10, QLatin1Char('0'))
                                                .arg(i % 60, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("status"), i % 23 == 0 ? QStringLiteral("alert") : QStringLiteral("ok")},
        });
    }
    // The period spans the same 1st–30th as the readings' days.
    QJsonObject reply{{QStringLiteral("ok"), true},
                      {QStringLiteral("period"), QJsonObject{{QStringLiteral("start_ymd"), QStringLiteral("2026-03-01")},
                                                             {QStringLiteral("end_ymd"), QStringLiteral("2026-03-30")}}},
                      {QStringLiteral("items"), items}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen is only a default, so an explicit platform can still be used to watch the page.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qvtInitResources();

    const QByteArray json = monthOfReadings();
    QImage canvas(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> parse, firstFrame, resize;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        // The parse figure covers both the JSON text and building the record.
        QVTTemperaturesResult result = QVTTemperaturesResult::fromApiJson(QJsonDocument::fromJson(json).object());
        parse.push_back(t.nsecsElapsed() / 1000.0);

        // No client: the page's own load fails at once and shows nothing yet.
        TemperaturesTab page(HygieneLogConfig{});
        // A fresh page each round, destroyed at the end of the loop, so no round reuses another's
        // table.
        page.resize(kWidth, kHeight);
        page.show();
        // Lets the page's failed load settle before the timing starts, so the first frame measures
        // only showing the result.
        QCoreApplication::processEvents();

        t.restart();
        page.state()->showResult(std::move(result));
        // Flushes pending layout requests so the layout runs inside the timing and the render sees
        // the final geometry.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        canvas.fill(Qt::transparent);
        page.render(&canvas);
        firstFrame.push_back(t.nsecsElapsed() / 1000.0);
        // Stops the bench if the table did not receive all 3,000 rows, since the timing would then
        // measure less than the full month.
        if (page.table()->rowCount() != kRows) {
            std::fprintf(stderr, "rows shown: %d\n", page.table()->rowCount());
            return 1;
        }

        t.restart();
        // Narrows the page to 1000 px while the canvas stays 1280 wide; the fill clears the
        // leftover strip.
        page.resize(kWidth - 280, kHeight);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        canvas.fill(Qt::transparent);
        page.render(&canvas);
        resize.push_back(t.nsecsElapsed() / 1000.0);
    }
    // The saved image is the last round's narrowed frame.
    if (qEnvironmentVariableIsSet("QVT_BENCH_SHOT"))
        canvas.save(qEnvironmentVariable("QVT_BENCH_SHOT"));
    std::printf("BENCH haccp_log_table rows=%d parse_us=%.0f first_frame_us=%.0f resize_us=%.0f\n", kRows,
                median(parse), median(firstFrame), median(resize));
    return 0;
}
