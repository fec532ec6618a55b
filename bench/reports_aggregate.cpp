// A long period's reports: 24,000 sample orders (80 pages of 300, distinct
// ids) served by the fake backend on loopback. Measured, medians of a few
// rounds:
//   collect_ms    the whole collection of the range over HTTP (pages, parse, de-duplication);
//   parse_us      QJsonDocument::fromJson of the 80 pages' bytes, for scale;
//   records_us    reading the same bytes into orders (the client's fast reader);
//   aggregate_us  the aggregates of both ranges plus the platform and preparation rows.
// One summary line:
//   BENCH reports_aggregate collect_ms=… parse_us=… records_us=… aggregate_us=… records_ratio=… aggregate_ratio=…
// (ratios to parse_us). Goals: records_ratio ≤ 1.5, aggregate_ratio ≤ 0.25, collect_ms < 5000.

#include "fake_backend.h"
#include "orders_fixture.h"

#include "client/mobile_api_client.h"
#include "client/orders_result.h"
#include "client/reply_document.h"
#include "reports/report_data.h"
#include "reports/report_platform_rows.h"
#include "reports/reports_tab_state.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPages = 80;
constexpr int kPageSize = 300;
constexpr int kRounds = 5;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QCoro::Task<ReportCollected> collectOnce(QVTMobileApiClient *client)
{
    ReportCollectLimits limits;
    ReportRangeSql range{QStringLiteral("2024-03-01 04:00:00"), QStringLiteral("2024-05-15 03:59:59")};
    auto pending = fetchAllOrdersInRange(client, range, limits);
    co_return co_await std::move(pending);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    // The pages, made once.
    QList<QByteArray> pages;
    for (int p = 0; p < kPages; ++p) {
        pages.append(qvtSampleOrdersReply(kPageSize, 1, p * kPageSize));
    }

    FakeBackend server;
    if (!server.listen())
        return 1;
    server.on("GET", FakeBackend::api(QStringLiteral("/orders.php")), [&pages](const FakeRequest &request) {
        const int offset = request.queryValue(QStringLiteral("offset")).toInt();
        const int index = offset / kPageSize;
        if (index >= pages.size())
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("orders"), QJsonArray()}});
        return FakeReply::text(pages.at(index), 200, "application/json");
    });
    QVTMobileApiClient client(server.baseUrl());
    client.restoreToken(QStringLiteral("bench"));

    std::vector<double> collect, parse, records, aggregate;
    QList<Order> collected;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        ReportCollected got = QCoro::waitFor(collectOnce(&client));
        collect.push_back(t.nsecsElapsed() / 1e6);
        if (got.orders.size() != kPages * kPageSize) {
            std::fprintf(stderr, "collected %lld orders\n", qlonglong(got.orders.size()));
            return 1;
        }
        collected = std::move(got.orders);

        t.restart();
        qsizetype parsedOrders = 0;
        for (const QByteArray &page : std::as_const(pages))
            parsedOrders += QJsonDocument::fromJson(page).object().size();
        parse.push_back(t.nsecsElapsed() / 1e3);

        t.restart();
        qsizetype readOrders = 0;
        for (const QByteArray &page : std::as_const(pages)) {
            const auto document = QVTReplyDocument::parse(page);
            readOrders += document->ordersResult().orders.size();
        }
        records.push_back(t.nsecsElapsed() / 1e3);
        if (readOrders != kPages * kPageSize || parsedOrders == 0)
            return 1;

        ReportsData data;
        data.currentOrders = collected;
        data.previousOrders = collected;
        data.currentPaidOrders = collected;
        data.previousPaidOrders = collected;
        data.virtualRestaurants = {ReportVirtualRestaurant{1, QStringLiteral("r-77f1c2d0-8a4b-4c3e-9f10-aa5e3c2b1d00"),
                                                           QStringLiteral("Le Petit Comptoir")}};
        t.restart();
        data.currentAgg = buildAggregate(data.currentPaidOrders);
        data.previousAgg = buildAggregate(data.previousPaidOrders);
        const ReportPlatformAndPrepRows rows = buildPlatformAndPrepRows(data);
        aggregate.push_back(t.nsecsElapsed() / 1e3);
        if (rows.platforms.isEmpty() || data.currentAgg.orderCount == 0)
            return 1;
    }
    const double parseUs = median(parse);
    std::printf("BENCH reports_aggregate collect_ms=%.0f parse_us=%.0f records_us=%.0f aggregate_us=%.0f "
                "records_ratio=%.2f aggregate_ratio=%.2f\n",
                median(collect), parseUs, median(records), median(aggregate), median(records) / parseUs,
                median(aggregate) / parseUs);
    return 0;
}
