// Reading a day's orders reply: how much the order records add to the JSON
// parse itself. Prints each run's figures, then one summary line:
//   BENCH orders_parse json_us=<parse> records_us=<parse + records> ratio=<records/json>
// Times are the median of the rounds, in microseconds per reply.

#include "client/order.h"
#include "orders_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

    std::vector<double> json, records;
    for (int round = 0; round < kRounds; ++round) {
        // Interleaved so that both see the same machine load.
        json.push_back(parseOnce(bytes));
        records.push_back(parseAndReadOnce(bytes));
    }
    const double jsonUs = median(json);
    const double recordsUs = median(records);
    std::printf("json min %.0f us, records min %.0f us (sink %lld)\n", *std::min_element(json.begin(), json.end()),
                *std::min_element(records.begin(), records.end()), static_cast<long long>(sink));
    std::printf("BENCH orders_parse json_us=%.0f records_us=%.0f ratio=%.2f\n", jsonUs, recordsUs, recordsUs / jsonUs);
    return 0;
}
