// Reading a day's orders reply: how much the order records add to the JSON
// parse itself, through Qt's decoder and straight from the bytes. Prints each
// run's figures, then one summary line:
//   BENCH orders_parse json_us=<Qt parse> records_us=<Qt parse + records> ratio=<records/json>
//     simdjson_us=<simdjson parse alone> bytes_us=<records from the bytes>
//     bytes_ratio=<bytes/json> floor_ratio=<bytes/simdjson>
// Times are the median of the rounds, in microseconds per reply.

#include "client/order.h"
#include "client/orders_result.h"
#include "client/reply_document.h"
#include "orders_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kOrders = 200;
constexpr int kRounds = 31;     // median over these
constexpr int kPerRound = 20;   // replies read per round

qint64 sink = 0; // keeps the optimiser from dropping the work

double parseOnce(const QByteArray &bytes)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kPerRound; ++i) {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        sink += doc.object().value("orders"_L1).toArray().size();
    }
    return double(timer.nsecsElapsed()) / 1000.0 / kPerRound;
}

double parseAndReadOnce(const QByteArray &bytes)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kPerRound; ++i) {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        const QJsonArray orders = doc.object().value("orders"_L1).toArray();
        QList<Order> read;
        read.reserve(orders.size());
        for (const QJsonValue &value : orders) {
            if (value.isObject())
                read.append(Order::fromApiJson(value.toObject()));
        }
        sink += read.size() + read.constLast().items.size();
    }
    return double(timer.nsecsElapsed()) / 1000.0 / kPerRound;
}

double simdjsonOnce(const QByteArray &bytes)
{
    simdjson::dom::parser parser;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kPerRound; ++i) {
        simdjson::dom::element root;
        if (parser.parse(bytes.constData(), size_t(bytes.size())).get(root) == simdjson::SUCCESS)
            sink += root.is_object();
    }
    return double(timer.nsecsElapsed()) / 1000.0 / kPerRound;
}

double bytesOnce(const QByteArray &bytes)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kPerRound; ++i) {
        const auto document = QVTReplyDocument::parse(bytes);
        const QVTOrdersResult result = document->ordersResult();
        sink += result.orders.size() + result.orders.constLast().items.size();
    }
    return double(timer.nsecsElapsed()) / 1000.0 / kPerRound;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray bytes = qvtSampleOrdersReply(kOrders);
    std::printf("reply: %d orders, %lld bytes\n", kOrders, static_cast<long long>(bytes.size()));

    // Warm up both paths (allocator, caches).
    parseOnce(bytes);
    parseAndReadOnce(bytes);
    simdjsonOnce(bytes);
    bytesOnce(bytes);

    // QVT_BENCH_ROUNDS: fewer rounds, e.g. under a profiler.
    const int rounds = qEnvironmentVariableIntValue("QVT_BENCH_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("QVT_BENCH_ROUNDS")
        : kRounds;
    std::vector<double> json, records, simd, fromBytes;
    for (int round = 0; round < rounds; ++round) {
        // Interleaved so that all see the same machine load.
        json.push_back(parseOnce(bytes));
        records.push_back(parseAndReadOnce(bytes));
        simd.push_back(simdjsonOnce(bytes));
        fromBytes.push_back(bytesOnce(bytes));
    }
    const double jsonUs = median(json);
    const double recordsUs = median(records);
    const double simdUs = median(simd);
    const double bytesUs = median(fromBytes);
    std::printf("json min %.0f us, records min %.0f us (sink %lld)\n", *std::min_element(json.begin(), json.end()),
                *std::min_element(records.begin(), records.end()), static_cast<long long>(sink));
    std::printf("BENCH orders_parse json_us=%.0f records_us=%.0f ratio=%.2f simdjson_us=%.0f bytes_us=%.0f "
                "bytes_ratio=%.2f floor_ratio=%.2f\n",
                jsonUs, recordsUs, recordsUs / jsonUs, simdUs, bytesUs, bytesUs / jsonUs, bytesUs / simdUs);
    return 0;
}
