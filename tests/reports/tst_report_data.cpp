// The reports' data: ranges, the collection of a period's orders over HTTP,
// the detailed re-read, the exact aggregate, trends, breakdowns, the platform
// and preparation rows, and the refresh of the state.

#include "client/mobile_api_client.h"
#include "client/wait_latch.h"
#include "fake_backend.h"
#include "platform/task_launch.h"
#include "reports/dashboard_record.h"
#include "reports/mobile_api_client_reports.h"
#include "reports/report_data.h"
#include "reports/report_platform_rows.h"
#include "reports/reports_tab.h"
#include "reports/reports_tab_state.h"
#include "test_support.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <chrono>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Builds one listed order as the orders endpoint would send it, with customer "copy" so a test can
// tell it from a re-read copy. An id of 0 or less gets an empty uuid and so can't be asked for
// again by uuid; id 5 gives uuid "o-5".
QJsonObject reportDataOrderJson(qint64 id, int paid = 1, double amount = 10, const QString &mode = u"sp"_s)
{
    return QJsonObject{{u"id"_s, id},
                       {u"uuid"_s, id > 0 ? u"o-%1"_s.arg(id) : QString()},
                       {u"payment_status"_s, paid},
                       {u"amount"_s, amount},
                       {u"mode"_s, mode},
                       {u"customer"_s, u"copy"_s}};
}

// Turns single-quoted JSON text into an Order through the same fromApiJson path the API answers
// take, so test data is parsed the way real data is.
Order reportDataOrder(const char *quotedJson)
{
    return Order::fromApiJson(qvtQuotedJson(quotedJson));
}

// 2025-03-15 12:00:00 plus the seconds, as SQL text.
QString reportDataNoonPlus(int seconds)
{
    // addSecs works on the whole date-time, so the result can cross midnight; 300 gives noon plus
    // five minutes, as "12:05:00" on that day.
    return QDateTime(QDate(2025, 3, 15), QTime(12, 0)).addSecs(seconds).toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

// Text that doesn't match the pattern exactly gives an invalid QDateTime, which the tests never
// pass in.
QDateTime reportDataAt(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), u"yyyy-MM-dd HH:mm:ss"_s);
}

// No real pause: each asked wait is recorded in units of the retry unit.
struct ReportDataPauses
{
    // Held through a shared_ptr so the pause lambda keeps the list alive after the helper that
    // made it is gone, as happens in makeState; waits are appended in the order they are asked.
    std::shared_ptr<QList<qint64>> waitsMs = std::make_shared<QList<qint64>>();

    // Returns default limits with the given page size and a pause that only records the asked wait
    // and finishes at once, so retry backoffs cost no real time.
    ReportCollectLimits limits(int pageLimit = 300)
    {
        ReportCollectLimits l;
        l.pageLimit = pageLimit;
        // The lambda copies the shared pointer, not this, because the ReportDataPauses object may
        // be destroyed before the limits stop being used.
        auto waits = waitsMs;
        l.pause = [waits](std::chrono::milliseconds ms) -> QCoro::Task<> {
            waits->append(ms.count());
            co_return;
        };
        return l;
    }
    // Sums every recorded wait in milliseconds; reread compares this sum with the expected backoff
    // total, e.g. 180 + 360 = 540 for two failures.
    qint64 total() const
    {
        qint64 sum = 0;
        for (const qint64 ms : *waitsMs)
            sum += ms;
        return sum;
    }
};

} // namespace

// Each test slot gets a fresh fake backend and client from init, so pool contents, failure counts
// and handlers never leak between slots.
class TestReportData : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeBackend> m_backend;
    // A QPointer, so it reads null once the client object is destroyed.
    QPointer<QVTMobileApiClient> m_client;
    QList<QJsonObject> m_pool;      // the orders /orders.php pages through
    int m_failOrderTimes = 0;       // /order.php fails this many times first
    QJsonObject m_rereadOverride;   // /order.php answers this when set

    // Installs the default handlers for the list endpoint and the single-order endpoint. Tests
    // that need other answers register their own handler for the same path after init and rely on
    // it being the one used.
    void serveOrders()
    {
        m_backend->on("GET", FakeBackend::api(u"/orders.php"_s), [this](const FakeRequest &r) {
            const int limit = r.queryValue(u"limit"_s).toInt();
            const int offset = r.queryValue(u"offset"_s).toInt();
            QJsonArray page;
            // Serves the slice [offset, offset + limit) of the pool; with 7 orders, limit 3 and
            // offset 6 the page holds one order, and an offset at or past the end gives an empty
            // page.
            for (int i = offset; i < m_pool.size() && i < offset + limit; ++i)
                page.append(m_pool.at(i));
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"orders"_s, page}});
        });
        m_backend->on("GET", FakeBackend::api(u"/order.php"_s), [this](const FakeRequest &r) {
            // Answers 503 while the failure budget lasts, counting it down, so the n-th request
            // after the budget runs out is the first to succeed.
            if (m_failOrderTimes > 0) {
                --m_failOrderTimes;
                return FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Indisponible"_s}}, 503);
            }
            // A non-empty override replaces the whole re-read answer, so the pool lookup below is
            // skipped.
            QJsonObject order = m_rereadOverride;
            if (order.isEmpty()) {
                // The listed order of that uuid, read again.
                const qint64 id = r.queryValue(u"uuid"_s).mid(2).toLongLong();
                order = reportDataOrderJson(id);
                // The last pool entry with that id wins; without a match a fresh default order of
                // that id is used.
                for (const QJsonObject &listed : std::as_const(m_pool)) {
                    if (listed.value(u"id"_s).toInteger() == id)
                        order = listed;
                }
                // Dropping the sending time and marking the customer as "reread" let tests check
                // which fields come from the listed copy and which from the re-read one.
                order.remove(u"date_envoi"_s);
                order.insert(u"customer"_s, u"reread"_s);
            }
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"order"_s, order}});
        });
    }

    // Builds a reports state over the given range with one shell order (id 900, paid, amount 5), a
    // page size of 3, one attempt in each retry pass and a clock frozen at noon, so no collection
    // ever waits on a retry.
    std::unique_ptr<ReportsTabState> makeState(const QString &start, const QString &end)
    {
        ReportsTabInputs in;
        in.client = m_client;
        in.startSql = start;
        in.endSql = end;
        in.serviceTime = u"04:00:00"_s;
        in.orders = {Order::fromApiJson(reportDataOrderJson(900, 1, 5))};
        auto state = std::make_unique<ReportsTabState>(in);
        // The pauses object dies when this method returns; the pause lambda inside the limits
        // still holds its own pointer to the wait list.
        ReportDataPauses pauses;
        state->limits = pauses.limits(3);
        state->limits.firstPassAttempts = 1;
        state->limits.secondPassAttempts = 1;
        state->clock = [] { return reportDataAt("2025-03-15 12:00:00"); };
        return state;
    }

private Q_SLOTS:
    // The backend must be listening before the client is built on its base URL; the token is
    // restored so requests go out already authenticated.
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        QVERIFY(m_backend->listen());
        m_client = new QVTMobileApiClient(m_backend->baseUrl());
        m_client->restoreToken(u"tok"_s);
        m_pool.clear();
        m_failOrderTimes = 0;
        m_rereadOverride = {};
        serveOrders();
    }

    // The client goes first, while the backend it talks to still exists.
    void cleanup()
    {
        delete m_client.data();
        m_backend.reset();
    }

    // ---- ranges --------------------------------------------------------------------------

    void ranges_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("currentStart");
        QTest::addColumn<QString>("currentEnd");
        QTest::addColumn<QString>("previousStart");
        QTest::addColumn<QString>("previousEnd");
        // A one-day range keeps its bounds, and the previous range is the service day just before,
        // ending one second before the current start.
        QTest::newRow("one day") << u"2025-03-15 04:00:00"_s << u"2025-03-16 03:59:59"_s << u"2025-03-15 04:00:00"_s
                                 << u"2025-03-16 03:59:59"_s << u"2025-03-14 04:00:00"_s << u"2025-03-15 03:59:59"_s;
        // Seven days back to back: the previous range has the same length and ends one second
        // before the current start.
        QTest::newRow("seven days") << u"2025-03-10 04:00:00"_s << u"2025-03-17 03:59:59"_s
                                    << u"2025-03-10 04:00:00"_s << u"2025-03-17 03:59:59"_s
                                    << u"2025-03-03 04:00:00"_s << u"2025-03-10 03:59:59"_s;
        // Before 04:00 the present instant still belongs to the 14th.
        QTest::newRow("unreadable") << u"hier"_s << u""_s << u"2025-03-14 04:00:00"_s << u"2025-03-15 03:59:59"_s
                                    << u"2025-03-13 04:00:00"_s << u"2025-03-14 03:59:59"_s;
        // An end before the start keeps the start and falls back to one service day starting
        // there.
        QTest::newRow("backwards") << u"2025-03-15 04:00:00"_s << u"2025-03-12 04:00:00"_s
                                   << u"2025-03-15 04:00:00"_s << u"2025-03-16 03:59:59"_s
                                   << u"2025-03-14 04:00:00"_s << u"2025-03-15 03:59:59"_s;
    }

    void ranges()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, currentStart);
        QFETCH(QString, currentEnd);
        QFETCH(QString, previousStart);
        QFETCH(QString, previousEnd);
        // The present instant is 02:30, before the 04:00 service start, which is why the
        // unreadable row lands on the service day before.
        const QDateTime now = reportDataAt("2025-03-15 02:30:00");
        const ReportRangeSql current = reportEffectiveCurrentRange(start, end, u""_s, now);
        QCOMPARE(current.startSql, currentStart);
        QCOMPARE(current.endSql, currentEnd);
        // The previous range is derived only from the current range and the service start time,
        // not from the raw inputs.
        const ReportRangeSql previous = reportPreviousRangeFor(current, u"04:00:00"_s);
        QCOMPARE(previous.startSql, previousStart);
        QCOMPARE(previous.endSql, previousEnd);
    }

    // ---- collection ----------------------------------------------------------------------

    void paging_data()
    {
        QTest::addColumn<int>("poolSize");
        QTest::addColumn<int>("maxPages");
        QTest::addColumn<QList<int>>("offsets");
        QTest::addColumn<int>("collected");
        QTest::addColumn<bool>("complete");
        // Seven orders in pages of 3: offsets 0, 3 and 6 are asked, and the last page holds only
        // one order, so paging stops there with the collection complete.
        QTest::newRow("short last page") << 7 << 80 << QList<int>{0, 3, 6} << 7 << true;
        // Six orders fill two pages exactly, so a third request at offset 6 is needed to see the
        // empty page that ends the collection.
        QTest::newRow("empty last page") << 6 << 80 << QList<int>{0, 3, 6} << 6 << true;
        // An empty period still costs one request, at offset 0.
        QTest::newRow("nothing") << 0 << 80 << QList<int>{0} << 0 << true;
        // Nine orders but only two pages allowed: offsets 0 and 3 give six orders, and the
        // collection is marked incomplete although more exist.
        QTest::newRow("cut at the page limit") << 9 << 2 << QList<int>{0, 3} << 6 << false;
    }

    void paging()
    {
        QFETCH(int, poolSize);
        QFETCH(int, maxPages);
        QFETCH(QList<int>, offsets);
        QFETCH(int, collected);
        QFETCH(bool, complete);
        // Ids start at 1, since an id of 0 would give the order no uuid.
        for (int i = 0; i < poolSize; ++i)
            m_pool.append(reportDataOrderJson(i + 1));
        ReportDataPauses pauses;
        ReportCollectLimits limits = pauses.limits(3);
        limits.maxPages = maxPages;
        const ReportRangeSql range{u"2025-03-15 04:00:00"_s, u"2025-03-16 03:59:59"_s};
        const auto got = await(fetchAllOrdersInRange(m_client, range, limits));
        QVERIFY(got.ok());
        QCOMPARE(got.value->orders.size(), collected);
        QCOMPARE(got.value->complete, complete);
        const QList<FakeRequest> requests = m_backend->requestsTo(FakeBackend::api(u"/orders.php"_s));
        QCOMPARE(requests.size(), offsets.size());
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const FakeRequest &r = requests.at(i);
            // The limit must be the first query parameter, not just present somewhere in the
            // query.
            QCOMPARE(r.query.at(0), (QPair<QString, QString>(u"limit"_s, u"3"_s)));
            QCOMPARE(r.queryValue(u"offset"_s).toInt(), offsets.at(i));
            QCOMPARE(r.queryValue(u"start_sql"_s), range.startSql);
            QCOMPARE(r.queryValue(u"end_sql"_s), range.endSql);
        }
    }

    // 24005 orders with default limits: the test expects exactly 80 requests, 24000 orders kept in
    // the order served and the collection flagged as cut.
    void pagingAtScale()
    {
        // 80 full pages of 300: the collection stops there, cut.
        for (int i = 0; i < 80 * 300 + 5; ++i)
            m_pool.append(QJsonObject{{u"id"_s, i + 1}, {u"payment_status"_s, 1}});
        const auto got = await(fetchAllOrdersInRange(
            m_client, {u"2025-03-15 04:00:00"_s, u"2025-03-16 03:59:59"_s}, ReportCollectLimits{}));
        QVERIFY(got.ok());
        QCOMPARE(got.value->orders.size(), 24000);
        QVERIFY(!got.value->complete);
        QCOMPARE(m_backend->countTo(FakeBackend::api(u"/orders.php"_s)), 80);
        // The last kept id is 24000, which shows pages are appended in offset order with nothing
        // reordered or lost.
        QCOMPARE(got.value->orders.last().id, 24000);
    }

    // The expected list shows how duplicates merge: a repeated positive id keeps the place of its
    // first copy but the content of its last, while orders with id 0 are never merged and come
    // after the others, in the order served.
    void deduplication()
    {
        QJsonObject first = reportDataOrderJson(1);
        first.insert(u"customer"_s, u"first"_s);
        QJsonObject last = reportDataOrderJson(1);
        last.insert(u"customer"_s, u"last"_s);
        QJsonObject noIdA = reportDataOrderJson(0);
        noIdA.insert(u"customer"_s, u"a"_s);
        QJsonObject noIdB = reportDataOrderJson(0);
        noIdB.insert(u"customer"_s, u"b"_s);
        // Six orders in pages of 3: two full pages, then an empty one ends the collection.
        m_pool = {first, noIdA, reportDataOrderJson(2), last, reportDataOrderJson(3), noIdB};
        ReportDataPauses pauses;
        const auto got = await(fetchAllOrdersInRange(m_client, {u"2025-03-15 04:00:00"_s, u"2025-03-16 03:59:59"_s},
                                                     pauses.limits(3)));
        QVERIFY(got.ok());
        QStringList seen;
        for (const Order &o : got.value->orders)
            seen << u"%1:%2"_s.arg(o.id).arg(o.customer);
        QCOMPARE(seen, (QStringList{u"1:last"_s, u"2:copy"_s, u"3:copy"_s, u"0:a"_s, u"0:b"_s}));
    }

    // A page that fails fails the whole collection: the result carries the server's message
    // instead of a partial list.
    void failingPage()
    {
        for (int i = 0; i < 9; ++i)
            m_pool.append(reportDataOrderJson(i + 1));
        // Every page but offset 3 returns the first three pool orders, so only the second page can
        // fail and the collection can't finish by running out of orders.
        m_backend->on("GET", FakeBackend::api(u"/orders.php"_s), [this](const FakeRequest &r) {
            if (r.queryValue(u"offset"_s) == u"3"_s)
                return FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Base indisponible"_s}}, 500);
            QJsonArray page;
            for (int i = 0; i < 3; ++i)
                page.append(m_pool.at(i));
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"orders"_s, page}});
        });
        ReportDataPauses pauses;
        const auto got = await(fetchAllOrdersInRange(m_client, {u"2025-03-15 04:00:00"_s, u"2025-03-16 03:59:59"_s},
                                                     pauses.limits(3)));
        QVERIFY(!got.ok());
        QVERIFY(got.error);
        QCOMPARE(got.error->message, u"Base indisponible"_s);
    }

    // ---- detailed re-read ------------------------------------------------------------------

    void reread_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("reread");
        QTest::addColumn<qint64>("waitedMs");
        QTest::addColumn<int>("requests");
        // Read on the first try: one request and no recorded wait.
        QTest::newRow("first try") << 0 << true << qint64(0) << 1;
        // Two failures: recorded waits of 180 ms then 360 ms, and the third request succeeds.
        QTest::newRow("two failures") << 2 << true << qint64(180 + 360) << 3;
        // Six failures: the first pass gives up after 21 units, the second pass reads it.
        QTest::newRow("second pass") << 6 << true << qint64(3780) << 7;
        // The endpoint never recovers: both passes use up their attempts (14 requests in all), and
        // the listed copy is kept unchanged.
        QTest::newRow("never") << 1000 << false << qint64(3780 + 6480) << 14;
    }

    // Re-reads a listed order with the single-order endpoint, retrying on failure, and checks the
    // order of the results, the kept sending time, the total recorded wait and the request count.
    void reread()
    {
        QFETCH(int, failures);
        QFETCH(bool, reread);
        QFETCH(qint64, waitedMs);
        QFETCH(int, requests);
        m_failOrderTimes = failures;
        QJsonObject listedJson = reportDataOrderJson(5);
        listedJson.insert(u"date_envoi"_s, u"2025-03-15 12:00:00"_s);
        const Order listed = Order::fromApiJson(listedJson);
        // An order with no uuid can't be re-read: it comes back as given, and every request goes
        // to the other order's uuid.
        const Order withoutId = Order::fromApiJson(reportDataOrderJson(0));
        ReportDataPauses pauses;
        // The default page limit is unused here; only the pause matters, and the retry attempts
        // stay at their defaults.
        const auto got = await(fetchDetailedOrders(m_client, {withoutId, listed}, pauses.limits()));
        QVERIFY(got.ok());
        QCOMPARE(got.value->size(), 2);
        QCOMPARE(got.value->at(0), withoutId);
        const Order &out = got.value->at(1);
        QCOMPARE(out.customer, reread ? u"reread"_s : u"copy"_s);
        // The re-read copy lacks the sending time: it comes from the listed one.
        QCOMPARE(out.date_envoi, u"2025-03-15 12:00:00"_s);
        QCOMPARE(pauses.total(), waitedMs);
        QCOMPARE(m_backend->countTo(FakeBackend::api(u"/order.php"_s)), requests);
        for (const FakeRequest &r : m_backend->requestsTo(FakeBackend::api(u"/order.php"_s)))
            QCOMPARE(r.queryValue(u"uuid"_s), u"o-5"_s);
    }

    // ---- aggregation -----------------------------------------------------------------------

    void aggregation()
    {
        // Only payment status 1 counts as a sale here; status 2 and status 0 orders are left out
        // of the totals, and only status 0 counts as unpaid.
        const QList<Order> orders{
            reportDataOrder("{'id':1,'payment_status':1,'amount':20,'type':'caisse','mode':'sp','items':["
                            "{'name':'  ','quantity':0,'unit_price':4,'options':[{'base':'','value':'','price':0.5}]},"
                            "{'name':'Burger','quantity':2,'unit_price':9.5,'image_url':' http://img/b.png ','options':["
                            "{'base':'Sauces','value':'Sauce BBQ','price':0.2},"
                            "{'base':'Sauces','value':' sauce bbq','price':0.2}]}]}"),
            reportDataOrder("{'id':2,'payment_status':1,'amount':9.5,'type':'web','mode':'ae','items':["
                            "{'name':'Burger','quantity':1,'unit_price':9.5}]}"),
            reportDataOrder("{'id':3,'payment_status':2,'amount':100,'items':[{'name':'Burger','quantity':5,'unit_price':9.5}]}"),
            reportDataOrder("{'id':4,'payment_status':0,'amount':7.25,'items':[{'name':'Burger','quantity':5,'unit_price':9.5}]}"),
        };
        const ReportAggregate agg = buildAggregate(orders);
        // Orders 1 and 2 are the paid ones, so the sales total is 20 + 9.5 = 29.5.
        QCOMPARE(agg.orderCount, 2);
        QCOMPARE(agg.salesTotal, reportUnits(29.5));
        // The blank-named item with quantity 0 still counts as one item, then two burgers and one
        // more burger.
        QCOMPARE(agg.itemCount, 1 + 2 + 1);
        // 4 + 0.5 + 2 × 9.5 + 2 × 0.2 + 2 × 0.2 + 9.5
        QCOMPARE(agg.itemsAmount, reportUnits(33.8));
        // Only the status 0 order counts as unpaid; the status 2 order is in neither total.
        QCOMPARE(unpaidAmount(orders), reportUnits(7.25));
        QCOMPARE(agg.products.size(), 2);
        // A blank item name is reported under the default name "Article".
        QCOMPARE(agg.products.at(0).first, u"Article"_s);
        const ReportProductAgg *burger = agg.product(u"Burger"_s);
        QVERIFY(burger);
        // Burger quantity is 2 + 1 = 3 and its amount 3 × 9.5 = 28.5, so option prices stay out of
        // a product's amount.
        QCOMPARE(burger->quantity, 3);
        QCOMPARE(burger->amount, reportUnits(28.5));
        // The image URL comes back with its surrounding spaces trimmed.
        QCOMPARE(burger->imageUrl, u"http://img/b.png"_s);
        QCOMPARE(burger->bucketQuantity(u"caisse"_s), 2);
        QCOMPARE(burger->bucketQuantity(u"web"_s), 1);
        // The burger has a web sale, so it gets one more amount bucket than the blank-named
        // product, which has none.
        QCOMPARE(burger->amountByBucket.size(), 5);
        QCOMPARE(agg.products.at(0).second.amountByBucket.size(), 4); // no web sale: no web bucket
        // The option with a blank base and blank value goes to the "Autres options" group, under
        // the key "option" and the label "Option".
        const auto *others = agg.optionGroup(u"Autres options"_s);
        QVERIFY(others);
        QCOMPARE(others->at(0).second.label, u"Option"_s);
        QCOMPARE(others->at(0).first, u"option"_s);
        const auto *sauces = agg.optionGroup(u"Sauces"_s);
        QVERIFY(sauces);
        QCOMPARE(sauces->size(), 1);
        // "Sauce BBQ" and " sauce bbq" merge under one trimmed lower-case key, keeping the first
        // label seen; quantity 4 is two options on each of 2 burgers, and the amount is 4 × 0.2 =
        // 0.8.
        QCOMPARE(sauces->at(0).first, u"val:sauce bbq"_s);
        QCOMPARE(sauces->at(0).second.label, u"Sauce BBQ"_s);
        QCOMPARE(sauces->at(0).second.quantity, 4);
        QCOMPARE(sauces->at(0).second.amount, reportUnits(0.8));
    }

    // Money is kept as whole units so that sums don't drift. Ten times 0.1 makes exactly one euro,
    // and 3 × 0.335 = 1.005 gives 10050 units, so a euro is 10000 units.
    void exactMoney()
    {
        QList<Order> tenDimes;
        for (int i = 0; i < 10; ++i)
            tenDimes.append(reportDataOrder("{'payment_status':1,'amount':0.1}"));
        const ReportAggregate dimes = buildAggregate(tenDimes);
        QCOMPARE(dimes.salesTotal, kReportUnitsPerEuro);
        QCOMPARE(reportMoney(dimes.salesTotal), u"1.00€"_s);
        const ReportAggregate thirds = buildAggregate({reportDataOrder(
            "{'payment_status':1,'amount':1,'items':[{'name':'a','unit_price':0.335},{'name':'b','unit_price':0.335},"
            "{'name':'c','unit_price':0.335}]}")});
        QCOMPARE(thirds.itemsAmount, 10050);
        // 1.005 € shows as "1.01€": a half cent rounds up.
        QCOMPARE(reportMoney(thirds.itemsAmount), u"1.01€"_s);
        // Half a unit rounds up to 1.
        QCOMPARE(reportUnits(0.00005), 1);
        // -2.675 must give exactly -26750; a plain multiply-and-truncate on the double would miss
        // it.
        QCOMPARE(reportUnits(-2.675), -26750);
        // NaN turns into 0 units rather than undefined conversion results.
        QCOMPARE(reportUnits(qQNaN()), 0);
        // A 0.04 % rise still reads as "up", but with 0 percent.
        QCOMPARE(::trend(reportUnits(1000.40), reportUnits(1000)), (ReportTrend{u"up"_s, 0}));
    }

    // Group names from both periods are merged without duplicates, in the order checked here.
    void optionGroups()
    {
        ReportAggregate current;
        current.optionGroups = {{u"sauces"_s, {}}, {u"Boissons"_s, {}}};
        ReportAggregate previous;
        previous.optionGroups = {{u"Cuisson"_s, {}}, {u"sauces"_s, {}}};
        const QStringList names = reportOptionGroupNames(current, previous);
        QCOMPARE(names, (QStringList{u"Boissons"_s, u"Cuisson"_s, u"sauces"_s}));
        QCOMPARE(reportKeptOptionGroup(u"Cuisson"_s, names), u"Cuisson"_s);
        // A kept group that is no longer listed falls back to the first name; with no names at all
        // the result is empty.
        QCOMPARE(reportKeptOptionGroup(u"Desserts"_s, names), u"Boissons"_s);
        QCOMPARE(reportKeptOptionGroup(u"Desserts"_s, {}), QString());
    }

    // ---- trends --------------------------------------------------------------------------

    void trendFromServer_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("pct");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<qint64>("percent");
        // The class gives the direction, and the fraction of "-12.5" is dropped, leaving 12.
        QTest::newRow("down fraction") << u"down"_s << u"-12.5"_s << u"down"_s << qint64(12);
        // Below one percent the trend turns into "vide" with 0, whatever the class.
        QTest::newRow("below one") << u"up"_s << u"0.4"_s << u"vide"_s << qint64(0);
        // A "flat" class gives "vide" even with a non-zero percent.
        QTest::newRow("flat") << u"flat"_s << u"30"_s << u"vide"_s << qint64(0);
        // The class is trimmed and read without regard to case; "warning" maps to up.
        QTest::newRow("warning") << u" Warning "_s << u"30"_s << u"up"_s << qint64(30);
        // "danger" maps to down, and the digits are read out of "+7 %" after the sign and the
        // suffix are skipped.
        QTest::newRow("danger") << u"danger"_s << u"+7 %"_s << u"down"_s << qint64(7);
        // A percent text with no digits gives "vide".
        QTest::newRow("no digits") << u"up"_s << u"n/a"_s << u"vide"_s << qint64(0);
    }

    void trendFromServer()
    {
        QFETCH(QString, cls);
        QFETCH(QString, pct);
        QFETCH(QString, direction);
        QFETCH(qint64, percent);
        QCOMPARE(::trendFromServer(cls, pct), (ReportTrend{direction, percent}));
    }

    void trend_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("previous");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<qint64>("percent");
        // Equal values give "vide" with 0.
        QTest::newRow("equal") << 100.0 << 100.0 << u"vide"_s << qint64(0);
        QTest::newRow("half more") << 150.0 << 100.0 << u"up"_s << qint64(50);
        // Dropping to zero is down 100; rising from zero is reported as up 100, not as a division
        // by zero.
        QTest::newRow("all lost") << 0.0 << 80.0 << u"down"_s << qint64(100);
        QTest::newRow("from nothing") << 30.0 << 0.0 << u"up"_s << qint64(100);
        QTest::newRow("tiny rise") << 1000.40 << 1000.0 << u"up"_s << qint64(0);
        // A 0.5 % change rounds to 1 in either direction.
        QTest::newRow("half away") << 100.5 << 100.0 << u"up"_s << qint64(1);
        QTest::newRow("half away down") << 99.5 << 100.0 << u"down"_s << qint64(1);
    }

    void trend()
    {
        QFETCH(double, current);
        QFETCH(double, previous);
        QFETCH(QString, direction);
        QFETCH(qint64, percent);
        QCOMPARE(::trend(reportUnits(current), reportUnits(previous)), (ReportTrend{direction, percent}));
    }

    void trendsRecord()
    {
        // Mini-card keys are trimmed and read without regard to case, and the test expects the
        // later "sales" card (330, up 6) to win over the earlier " Sales " one.
        const QVTDashboardResult record = QVTDashboardResult::fromApiJson(qvtQuotedJson(
            "{'reports':{'has_losses':true,'losses':12.5,'losses_trend_class':'up','losses_trend_pct':'9'},"
            "'mini_cards':[{'key':' Sales ','value':320,'trend_class':'down','trend_pct':'-4'},"
            "{'key':'sales','value':330,'trend_class':'up','trend_pct':'6'}]}"));
        const ReportTrends t = reportTrendsFromDashboard(record);
        QVERIFY(t.hasSalesTrend);
        QCOMPARE(*t.salesValue, 330.0);
        QCOMPARE(t.salesTrend, (ReportTrend{u"up"_s, 6}));
        QVERIFY(t.hasLossesTrend);
        QCOMPARE(*t.lossesValue, 12.5);
        QCOMPARE(t.lossesTrend, (ReportTrend{u"up"_s, 9}));
    }

    // ---- platform keys -------------------------------------------------------------------

    void platformKey_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("bucket");
        // An integrator id wins over the order type and maps to "external".
        QTest::newRow("integration") << u"{'integrator_id':4,'type':'uber'}"_s << u"external"_s << u"external"_s;
        // The type is trimmed and lower-cased before matching.
        QTest::newRow("uber") << u"{'type':' Uber '}"_s << u"uber"_s << u"uber"_s;
        QTest::newRow("deliveroo") << u"{'type':'deliveroo','mode':'ae'}"_s << u"deliveroo"_s << u"deliveroo"_s;
        QTest::newRow("web") << u"{'type':'web','mode':'sp'}"_s << u"web"_s << u"web"_s;
        // Register orders are keyed by their mode, also lower-cased: "AE" gives "ae", "dpd" gives
        // "livraison" and an unknown mode gives "caisse"; all three map to the "caisse" bucket.
        QTest::newRow("take-away") << u"{'type':'caisse','mode':'AE'}"_s << u"ae"_s << u"caisse"_s;
        QTest::newRow("delivery") << u"{'type':'caisse','mode':'dpd'}"_s << u"livraison"_s << u"caisse"_s;
        QTest::newRow("other") << u"{'type':'caisse','mode':'xx'}"_s << u"caisse"_s << u"caisse"_s;
    }

    void platformKey()
    {
        QFETCH(QString, json);
        QFETCH(QString, key);
        QFETCH(QString, bucket);
        const Order order = reportDataOrder(json.toUtf8().constData());
        QCOMPARE(::platformKey(order), key);
        QCOMPARE(tableBucketFromPlatform(::platformKey(order)), bucket);
        // A key with the "external_" prefix and an integrator number maps to the plain "external"
        // bucket.
        QCOMPARE(tableBucketFromPlatform(u"external_12"_s), u"external"_s);
    }

    // ---- breakdowns ------------------------------------------------------------------------

    void breakdownsStrict_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("gridMax");
        // %1 comes right after the digit of grid_start, so an argument that starts with a comma
        // adds more keys to the activity object, and an empty argument leaves grid_start at 1.
        const QString activity =
            u"'activity':{'days':['2025-03-10','2025-03-11'],'slots':['12h-14h'],'counts':[[1],[3]],'grid_start':1%1}"_s;
        // A complete payload: grid_max 9 is taken as given, a rayon list mixing an object and a
        // number is still accepted, and losses may hold nulls.
        QTest::newRow("complete") << (u"{'columns':['Caisse'],'rayons':[{'name':'Plats'},3],"_s
                                      + activity.arg(u",'grid_max':9,'max':4,'losses':[1.5,null]"_s) + u"}"_s)
                                  << true << qint64(9);
        // Without grid_max, max (4) is used in its place.
        QTest::newRow("max fallback") << (u"{'columns':[],'rayons':[],"_s + activity.arg(u",'max':4"_s) + u"}"_s)
                                      << true << qint64(4);
        // A missing columns list makes the whole payload invalid.
        QTest::newRow("no columns") << (u"{'rayons':[],"_s + activity.arg(QString()) + u"}"_s) << false << qint64(0);
        // Each day must read as a date; "lundi" rejects the payload.
        QTest::newRow("a day that is no date")
            << u"{'columns':[],'rayons':[],'activity':{'days':['lundi'],'slots':[],'counts':[]}}"_s << false << qint64(0);
        // Counts must be a list of lists, one per day; a bare number rejects the payload.
        QTest::newRow("counts not lists")
            << u"{'columns':[],'rayons':[],'activity':{'days':[],'slots':[],'counts':[3]}}"_s << false << qint64(0);
        // Losses, when present and not null, must be a list.
        QTest::newRow("losses not a list")
            << u"{'columns':[],'rayons':[],'activity':{'days':[],'slots':[],'counts':[],'losses':'x'}}"_s << false
            << qint64(0);
    }

    // Strict parsing returns an empty optional for any malformed payload; the valid rows share the
    // same days, counts and grid_start.
    void breakdownsStrict()
    {
        QFETCH(QString, json);
        QFETCH(bool, valid);
        QFETCH(qint64, gridMax);
        const auto read = ReportBreakdowns::fromJson(qvtQuotedJson(json.toUtf8().constData()));
        QCOMPARE(read.has_value(), valid);
        if (!valid)
            return;
        QCOMPARE(read->grid_max, gridMax);
        QCOMPARE(read->days.first(), QDate(2025, 3, 10));
        QCOMPARE(read->counts, (QList<QList<qint64>>{{1}, {3}}));
        QCOMPARE(read->grid_start, 1);
    }

    void breakdownsRequest()
    {
        // A null losses value is accepted and read as no losses.
        m_backend->on("GET", FakeBackend::api(u"/reports.php"_s), [](const FakeRequest &) {
            return FakeReply::json(qvtQuotedJson(
                "{'ok':true,'payload':{'columns':['Caisse'],'rayons':[],'activity':{'days':['2025-03-15'],"
                "'slots':['12h-14h'],'counts':[[2]],'max':2,'losses':null}}}"));
        });
        auto state = makeState(u"2025-03-15 04:00:00"_s, u"2025-03-16 03:59:59"_s);
        const auto got = await(state->fetchReportBreakdowns());
        QVERIFY(got.ok());
        QVERIFY(got.value->has_value());
        QCOMPARE((*got.value)->grid_max, 2);
        QVERIFY(!(*got.value)->losses);
        const FakeRequest r = m_backend->requestsTo(FakeBackend::api(u"/reports.php"_s)).last();
        // The range goes out as plain dates: the end instant 03:59:59 falls before the 04:00
        // service start, so it belongs to the same service day as the start.
        QCOMPARE(r.rawQuery, u"view=breakdowns&start=2025-03-15&end=2025-03-15"_s);
        // A payload without its lists is no breakdowns.
        m_backend->on("GET", FakeBackend::api(u"/reports.php"_s),
                      FakeReply::json(qvtQuotedJson("{'ok':true,'payload':{'rayons':[]}}")));
        // A malformed payload is not a request failure: the call succeeds with an empty optional.
        const auto broken = await(state->fetchReportBreakdowns());
        QVERIFY(broken.ok());
        QVERIFY(!broken.value->has_value());
    }

    // The header's refresh: the shell's orders refresh first, the collection
    // of the figures only once it has ended.
    void manualRefreshWaitsForTheOrders()
    {
        // The shell's refresh callback counts its calls and then blocks on a latch, so the test
        // decides when the orders refresh ends.
        auto made = makeState(u"2025-03-15 04:00:00"_s, u"2025-03-16 03:59:59"_s);
        QVTLatch ordersDone;
        int ordersAsked = 0;
        ReportsTabInputs in = made->inputs();
        in.onRefresh = [&ordersDone, &ordersAsked]() -> QCoro::Task<> {
            ++ordersAsked;
            co_await qvtWaitFor(ordersDone);
        };
        made->setInputs(in);
        // Released so the unique_ptr no longer deletes it; the page is built on the raw pointer.
        ReportsTabState *state = made.release();
        ReportsTab page(in, state);
        auto refresh = page.manualRefreshReports();
        // The orders refresh is asked for at once, before anything else is awaited.
        QCOMPARE(ordersAsked, 1);
        // Breakdowns are fetched while the orders refresh is still blocked.
        QTRY_VERIFY(state->breakdownsPending() || m_backend->countTo(FakeBackend::api(u"/reports.php"_s)) > 0);
        QTRY_COMPARE(m_backend->countTo(FakeBackend::api(u"/reports.php"_s)), 1);
        QCoreApplication::processEvents();
        QVERIFY(!state->refreshing());
        // No page of orders is asked for until the shell's refresh has ended.
        QCOMPARE(m_backend->countTo(FakeBackend::api(u"/orders.php"_s)), 0);
        ordersDone.release();
        // Releasing the latch lets the refresh go on to the collection; waitFor runs the event
        // loop until it finishes.
        QCoro::waitFor(std::move(refresh));
        QVERIFY(m_backend->countTo(FakeBackend::api(u"/orders.php"_s)) > 0);
        QVERIFY(!state->refreshing());
    }

    void lastBreakdownsRequestCounts()
    {
        // The newer request answers last: the older answer, come first, is
        // not looked at.
        m_backend->on("GET", FakeBackend::api(u"/reports.php"_s), [](const FakeRequest &r) {
            // The request for the first range answers at once, and the one for the later range
            // only after 150 ms.
            const bool first = r.queryValue(u"start"_s) == u"2025-03-15"_s;
            FakeReply reply = FakeReply::json(QJsonObject{
                {u"ok"_s, true},
                {u"payload"_s, qvtQuotedJson(first ? "{'columns':['old'],'rayons':[],'activity':{'days':[],'slots':[],'counts':[]}}"
                                                   : "{'columns':['new'],'rayons':[],'activity':{'days':[],'slots':[],'counts':[]}}")}});
            return first ? reply : reply.withDelay(150);
        });
        auto state = makeState(u"2025-03-15 04:00:00"_s, u"2025-03-16 03:59:59"_s);
        // The second request is started by setInputs with the new range, as the request count of 2
        // shows.
        state->reloadBreakdowns();
        ReportsTabInputs next = state->inputs();
        next.startSql = u"2025-03-20 04:00:00"_s;
        next.endSql = u"2025-03-21 03:59:59"_s;
        state->setInputs(next);
        QTRY_VERIFY(!state->breakdownsPending());
        QCOMPARE(m_backend->countTo(FakeBackend::api(u"/reports.php"_s)), 2);
        QVERIFY(state->breakdowns());
        // Only the latest request's answer is stored, even though the earlier one arrived first.
        QCOMPARE(state->breakdowns()->columns, QStringList{u"new"_s});
    }

    // ---- platform and preparation rows ------------------------------------------------------

    void baseRowsAlone()
    {
        // The web origin comes from this environment variable; it is cleared at the end so other
        // tests see no origin.
        qputenv("QVT_WEB_ORIGIN", "https://web.example.test/");
        ReportsData data;
        data.currentPaidOrders = {reportDataOrder("{'payment_status':1,'amount':30,'mode':'ae','type':'web'}")};
        data.currentAgg = buildAggregate(data.currentPaidOrders);
        const ReportPlatformAndPrepRows rows = buildPlatformAndPrepRows(data);
        // The three base rows always exist, both as platform rows and as preparation rows, even
        // with a single sale.
        QCOMPARE(rows.platforms.size(), 3);
        QCOMPARE(rows.preparations.size(), 3);
        QCOMPARE(rows.platforms.at(0).meta.label, u"A emporter"_s);
        // The only sale is take-away, so that row holds 100 % of the share and comes first.
        QCOMPARE(rows.platforms.at(0).sharePercent, 100);
        // The image URL is the origin joined with the shared image path for the row's key, and the
        // asset is the local copy of that image.
        QCOMPARE(rows.platforms.at(0).meta.imageUrl, u"https://web.example.test/shared_restaurants/images/ae.png"_s);
        QCOMPARE(rows.platforms.at(0).meta.asset, u"assets/images/ae.png"_s);
        // No sale: the rest by label.
        QCOMPARE(rows.platforms.at(1).meta.label, u"Livraison"_s);
        QCOMPARE(rows.platforms.at(2).meta.label, u"Sur place"_s);
        QCOMPARE(rows.platforms.at(2).trend, ReportTrend{});
        QCOMPARE(rows.preparations.at(0).meta.label, u"A emporter"_s);
        qunsetenv("QVT_WEB_ORIGIN");
    }

    void brandKeys_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label"); // empty: no row
        // A brand's label uses its trimmed name, or its trimmed uuid when the name is blank; a
        // brand with neither gets no row.
        QTest::newRow("id") << qint64(12) << u"U-1"_s << u" Pizza Nova "_s << u"Uber Eats \"Pizza Nova\""_s;
        QTest::newRow("uuid") << qint64(0) << u" U-1 "_s << u""_s << u"Uber Eats \"U-1\""_s;
        QTest::newRow("name") << qint64(0) << u""_s << u" Wok Bar "_s << u"Uber Eats \"Wok Bar\""_s;
        QTest::newRow("neither") << qint64(0) << u""_s << u"  "_s << QString();
    }

    void brandKeys()
    {
        QFETCH(qint64, id);
        QFETCH(QString, uuid);
        QFETCH(QString, name);
        QFETCH(QString, label);
        ReportsData data;
        data.virtualRestaurants = {ReportVirtualRestaurant{id, uuid, name}};
        // A marketplace order of that brand, known by its uuid or its name.
        data.currentPaidOrders = {reportDataOrder(
            "{'payment_status':1,'amount':12,'type':'uber','restaurant_uuid':'u-1','restaurant_name':'wok bar'}")};
        data.currentAgg = buildAggregate(data.currentPaidOrders);
        const ReportPlatformAndPrepRows rows = buildPlatformAndPrepRows(data);
        // A brand with a usable key adds one row to each list, on top of the three base rows.
        QCOMPARE(rows.platforms.size(), label.isEmpty() ? 3 : 4);
        QCOMPARE(rows.preparations.size(), label.isEmpty() ? 3 : 4);
        if (label.isEmpty())
            return;
        QCOMPARE(rows.preparations.at(0).meta.label, label); // brands first
        QCOMPARE(rows.preparations.at(0).meta.asset, u"assets/images/logo-uber.png"_s);
        QCOMPARE(rows.platforms.at(0).meta.label, label);
        // The marketplace order's 12 goes to the brand row.
        QCOMPARE(rows.platforms.at(0).sales, reportUnits(12));
    }

    void unmatchedMarketplaceOrder()
    {
        ReportsData data;
        data.virtualRestaurants = {ReportVirtualRestaurant{3, u"r-3"_s, u"Wok Bar"_s}};
        // The order's restaurant uuid and name match no brand, but its platform client JSON holds
        // a customer full name.
        const Order order = reportDataOrder(
            "{'payment_status':1,'amount':12,'type':'uber','restaurant_uuid':'zz','restaurant_name':'Autre',"
            "'platform_client':'{\\\"customer\\\":{\\\"full_name\\\":\\\"Jules\\\"}}','customer':'Paul',"
            "'date_envoi':'2025-03-15 12:00:00','date_preparation':'2025-03-15 12:10:00'}");
        QCOMPARE(extractPlatformClientName(order.platform_client), u"Jules"_s);
        data.currentOrders = {order};
        data.currentPaidOrders = {order};
        data.currentAgg = buildAggregate(data.currentPaidOrders);
        const ReportPlatformAndPrepRows rows = buildPlatformAndPrepRows(data);
        // An unmatched marketplace order counts nowhere: not for the brand and not for any base
        // row, in sales and in preparation alike.
        for (const ReportPlatformCardRow &row : rows.platforms)
            QCOMPARE(row.sales, 0);
        for (const ReportPrepCardRow &row : rows.preparations)
            QCOMPARE(row.averageSeconds, 0);
        // The same order matched by its platform client's name.
        data.virtualRestaurants = {ReportVirtualRestaurant{3, u"r-3"_s, u"jules"_s}};
        QCOMPARE(buildPlatformAndPrepRows(data).platforms.at(0).sales, reportUnits(12));
        // Sending and preparation times are ten minutes apart, so the average is 600 s.
        QCOMPARE(buildPlatformAndPrepRows(data).preparations.at(0).averageSeconds, 600);
    }

    void integrationSeenOnlyBefore()
    {
        ReportsData data;
        const Order before = reportDataOrder(
            "{'payment_status':1,'amount':80,'integrator_id':9,'platform_label':' ','logo_url':' http://l/9.png '}");
        data.previousOrders = {before};
        data.previousPaidOrders = {before};
        data.currentPaidOrders = {reportDataOrder("{'payment_status':1,'amount':5,'mode':'sp','integrator_id':4}")};
        data.currentAgg = buildAggregate(data.currentPaidOrders);
        const ReportPlatformAndPrepRows rows = buildPlatformAndPrepRows(data);
        // Three base rows plus one for integration 9.
        QCOMPARE(rows.platforms.size(), 4);
        // Nothing sold: the rows by label.
        QCOMPARE(rows.platforms.at(1).meta.label, u"Intégration #9"_s);
        const ReportPlatformCardRow &row = rows.platforms.at(1);
        QCOMPARE(row.meta.label, u"Intégration #9"_s);
        QCOMPARE(row.meta.imageUrl, u"http://l/9.png"_s);
        // An integration row uses the default logo asset, and its image URL comes from the order's
        // logo_url.
        QCOMPARE(row.meta.asset, u"assets/images/logo-quorvante.png"_s);
        QCOMPARE(row.sales, 0);
        // Sales fell from 80 to nothing, so the trend is down 100.
        QCOMPARE(row.trend, (ReportTrend{u"down"_s, 100}));
        // The current order's integration 4 has no key: it counts nowhere,
        // and with nothing counted no share is given.
        for (const ReportPlatformCardRow &r : rows.platforms)
            QCOMPARE(r.sharePercent, 0);
    }

    void prepSeconds_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<qint64>("seconds"); // -1: none
        // A time-only end before the start is read as the next day: 23:50 to 00:10 is 1200 s.
        QTest::newRow("past midnight") << u"2025-03-15 23:50:00"_s << u"00:10"_s << qint64(1200);
        // Full timestamps are trimmed before parsing: 5 min 30 s gives 330.
        QTest::newRow("full times") << u"2025-03-15 12:00:00"_s << u" 2025-03-15 12:05:30 "_s << qint64(330);
        // A time-only end on the start's day: 7 × 60 + 9 = 429.
        QTest::newRow("same day time") << u"2025-03-15 12:00:00"_s << u"12:07:09"_s << qint64(429);
        // Without a date on the start, no duration is given.
        QTest::newRow("bare start") << u"12:00"_s << u"12:10"_s << qint64(-1);
        // An end before the start gives no duration rather than a negative one.
        QTest::newRow("backwards") << u"2025-03-15 12:00:00"_s << u"2025-03-15 11:00:00"_s << qint64(-1);
        QTest::newRow("no end") << u"2025-03-15 12:00:00"_s << u""_s << qint64(-1);
        QTest::newRow("unreadable end") << u"2025-03-15 12:00:00"_s << u"midi"_s << qint64(-1);
        // The all-zero timestamp is read as not prepared yet.
        QTest::newRow("not prepared yet") << u"2025-03-15 12:00:00"_s << u"0000-00-00 00:00:00"_s << qint64(-1);
        // Month 13 carries over into the next year and lands long before the start, so no duration
        // is given.
        QTest::newRow("carried month, long before") << u"2025-03-15 12:00:00"_s << u"2024-13-05 10:00:00"_s
                                                    << qint64(-1);
        // Hour 36 of the day before carries to 12:10 on the start's day, 600 s after noon.
        QTest::newRow("carried hours") << u"2025-03-15 12:00:00"_s << u"2025-03-14 36:10:00"_s << qint64(600);
    }

    void prepSeconds()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(qint64, seconds);
        Order order;
        order.date_envoi = start;
        order.date_preparation = end;
        // An empty optional means no usable duration; value_or(-1) maps it onto the -1 used in the
        // table.
        const auto got = prepSecondsFromOrderDates(order);
        QCOMPARE(got.value_or(-1), seconds);
    }

    void prepMeansAndTies()
    {
        ReportsData data;
        // Builds a paid order with the given mode and amount, prepared the given number of seconds
        // after noon.
        const auto prepOrder = [](const char *mode, int seconds, double amount) {
            Order o;
            o.mode = QString::fromLatin1(mode);
            o.payment_status = 1;
            o.amount = amount;
            o.date_envoi = u"2025-03-15 12:00:00"_s;
            o.date_preparation = reportDataNoonPlus(seconds);
            return o;
        };
        data.currentOrders = {prepOrder("sp", 300, 10), prepOrder("ae", 100, 10)};
        // Previous mean of "sp": (420 + 420 + 421 + 421 + 420) / 5 = 420.4 s.
        data.previousOrders = {prepOrder("sp", 420, 0), prepOrder("sp", 420, 0), prepOrder("sp", 421, 0),
                               prepOrder("sp", 421, 0), prepOrder("sp", 420, 0)};
        data.currentPaidOrders = data.currentOrders;
        data.currentAgg = buildAggregate(data.currentPaidOrders);
        const ReportPlatformAndPrepRows rows = buildPlatformAndPrepRows(data);
        QCOMPARE(rows.preparations.at(1).meta.label, u"Sur place"_s);
        // "Sur place" averages 300 s now against 420.4 s before, a delta of -120.
        QCOMPARE(rows.preparations.at(1).averageSeconds, 300);
        QCOMPARE(rows.preparations.at(1).deltaSeconds, -120);
        // Take-away has no previous orders, and its delta equals its own average of 100.
        QCOMPARE(rows.preparations.at(0).deltaSeconds, 100);
        // Same share and sales: by label, whatever the case.
        QCOMPARE(rows.platforms.at(0).meta.label, u"A emporter"_s);
        // Two paid orders of 10 each: 50 % apiece, so the label decides the order.
        QCOMPARE(rows.platforms.at(0).sharePercent, 50);
        QCOMPARE(rows.platforms.at(1).meta.label, u"Sur place"_s);
        // More sales first at the same share.
        data.currentPaidOrders = {prepOrder("sp", 0, 10.004), prepOrder("ae", 0, 10)};
        const ReportPlatformAndPrepRows bySales = buildPlatformAndPrepRows(data);
        QCOMPARE(bySales.platforms.at(0).meta.label, u"Sur place"_s);
    }

    // 38 brands with names but no uuid: all 41 platform rows are kept, while preparation rows stop
    // at 40, with the 38 brand rows first and only two base rows after them.
    void prepRowsCutAt40()
    {
        ReportsData data;
        for (int i = 1; i <= 38; ++i)
            data.virtualRestaurants.append(ReportVirtualRestaurant{i, QString(), u"Marque %1"_s.arg(i)});
        const ReportPlatformAndPrepRows rows = buildPlatformAndPrepRows(data);
        QCOMPARE(rows.platforms.size(), 41);
        QCOMPARE(rows.preparations.size(), 40);
        QCOMPARE(rows.preparations.at(37).meta.label, u"Uber Eats \"Marque 38\""_s);
        QCOMPARE(rows.preparations.at(39).meta.label, u"Sur place"_s);
    }

    // ---- the refresh -----------------------------------------------------------------------

    void refreshStoresBothRanges()
    {
        // The pool holds one paid order (12.5), one unpaid (4) and one with status 2 (7).
        m_pool = {reportDataOrderJson(1, 1, 12.5), reportDataOrderJson(2, 0, 4), reportDataOrderJson(3, 2, 7)};
        auto state = makeState(u"2025-03-15 04:00:00"_s, u"2025-03-16 03:59:59"_s);
        // The state is loading from the start, before initState is called.
        QVERIFY(state->loading());
        state->initState();
        QTRY_VERIFY(!state->loading());
        QVERIFY(!state->refreshing());
        QVERIFY(state->error().isEmpty());
        const ReportsData &d = state->data();
        QCOMPARE(d.currentRange.startSql, u"2025-03-15 04:00:00"_s);
        QCOMPARE(d.currentOrders.size(), 3);
        QCOMPARE(d.currentPaidOrders.size(), 1);
        // The paid order was re-read in detail: the stored copy is the re-read one.
        QCOMPARE(d.currentPaidOrders.at(0).customer, u"reread"_s);
        QCOMPARE(d.currentAgg.salesTotal, reportUnits(12.5));
        // The unpaid order's amount lands in the aggregate's unpaid total.
        QCOMPARE(d.currentAgg.unpaidAmount, reportUnits(4));
        QVERIFY(!state->incomplete());
        // The comparison range was asked for too.
        const QList<FakeRequest> pages = m_backend->requestsTo(FakeBackend::api(u"/orders.php"_s));
        // The previous range, starting a day before the current one, was also paged through.
        QVERIFY(std::any_of(pages.begin(), pages.end(), [](const FakeRequest &r) {
            return r.queryValue(u"start_sql"_s) == u"2025-03-14 04:00:00"_s;
        }));
    }

    void partialNotice_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("notice");
        QTest::addColumn<int>("currentOrders");
        // Every page fails with 500.
        QTest::newRow("failed page") << u"fail"_s << true << 1;
        // The page request never answers, and the 300 ms collection limit below ends the wait.
        QTest::newRow("never answers") << u"silent"_s << true << 1;
        // Nine orders with a page cap of 2 give six orders and an incomplete collection.
        QTest::newRow("cut") << u"cut"_s << true << 6;
        // An empty pool is a complete collection: no notice, and the shell's order is shown.
        QTest::newRow("empty period") << u"empty"_s << false << 1;
    }

    void partialNotice()
    {
        QFETCH(QString, kind);
        QFETCH(bool, notice);
        QFETCH(int, currentOrders);
        if (kind == u"cut"_s) {
            for (int i = 0; i < 9; ++i)
                m_pool.append(reportDataOrderJson(i + 1));
        } else if (kind != u"empty"_s) {
            // kind is captured by value, since the handler may run after this block has ended.
            m_backend->on("GET", FakeBackend::api(u"/orders.php"_s), [kind](const FakeRequest &) {
                if (kind == u"silent"_s) {
                    FakeReply reply;
                    reply.neverAnswer = true;
                    return reply;
                }
                return FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Erreur"_s}}, 500);
            });
        }
        auto state = makeState(u"2025-03-15 04:00:00"_s, u"2025-03-16 03:59:59"_s);
        // With pages of 3 (from makeState), a cap of 2 pages cuts the nine-order pool at six.
        state->limits.maxPages = 2;
        // The collection is abandoned after 300 ms, so the never-answering server can't block the
        // test.
        state->collectLimit = 300ms;
        QSignalSpy notices(state.get(), &ReportsTabState::notice);
        state->initState();
        // A generous timeout, since the silent case waits out the collection limit.
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), 10000);
        QCOMPARE(state->incomplete(), notice);
        // A partial collection emits the notice once, with the shared incomplete message.
        QCOMPARE(notices.size(), notice ? 1 : 0);
        if (notice)
            QCOMPARE(notices.at(0).at(0).toString(), QString::fromUtf8(ReportsTabState::incompleteMessage));
        // A failed or empty collection reports the shell's own orders.
        QCOMPARE(state->data().currentOrders.size(), currentOrders);
        if (currentOrders == 1)
            QCOMPARE(state->data().currentOrders.at(0).id, 900);
        // A partial or failed collection is shown as a notice, never as an error.
        QVERIFY(state->error().isEmpty());
    }

    void periodChangeDuringRefresh()
    {
        // Order 1 belongs to the first period and order 7 (70) to the new one.
        m_pool = {reportDataOrderJson(1, 1, 10), reportDataOrderJson(7, 1, 70)};
        auto state = makeState(u"2025-03-15 04:00:00"_s, u"2025-03-16 03:59:59"_s);
        bool changed = false;
        // The period changes as the first page is asked for.
        m_backend->on("GET", FakeBackend::api(u"/orders.php"_s), [this, &state, &changed](const FakeRequest &r) {
            if (!changed) {
                changed = true;
                ReportsTabInputs next = state->inputs();
                next.startSql = u"2025-03-20 04:00:00"_s;
                next.endSql = u"2025-03-21 03:59:59"_s;
                state->setInputs(next);
            }
            const bool newPeriod = r.queryValue(u"start_sql"_s) == u"2025-03-20 04:00:00"_s;
            QJsonArray page;
            if (newPeriod)
                page.append(m_pool.at(1));
            else if (r.queryValue(u"start_sql"_s) == u"2025-03-15 04:00:00"_s)
                page.append(m_pool.at(0));
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"orders"_s, page}});
        });
        QList<ReportRangeSql> stored;
        // Records the current range each time the state reports a change while idle, that is, each
        // time figures are shown.
        connect(state.get(), &ReportsTabState::changed, this, [&state, &stored] {
            if (!state->loading() && !state->refreshing())
                stored.append(state->data().currentRange);
        });
        state->initState();
        QTRY_VERIFY(!state->loading() && !state->refreshing());
        QCOMPARE(state->data().currentRange.startSql, u"2025-03-20 04:00:00"_s);
        // Only the new period's order (70) is counted; the old period's result was thrown away.
        QCOMPARE(state->data().currentAgg.salesTotal, reportUnits(70));
        // The old period's figures were never shown under the new label.
        for (const ReportRangeSql &range : std::as_const(stored))
            QCOMPARE(range.startSql, u"2025-03-20 04:00:00"_s);
    }

    void refreshAskedWhileRunningIsDropped()
    {
        m_pool = {reportDataOrderJson(1)};
        auto state = makeState(u"2025-03-15 04:00:00"_s, u"2025-03-16 03:59:59"_s);
        // initState starts the refresh at once, so it is already running when the next line
        // checks.
        state->initState();
        QVERIFY(state->refreshing());
        // A second refresh asked for while the first is still running is dropped, not queued.
        qvtLaunch(state->refreshReports(), "test");
        QTRY_VERIFY(!state->loading());
        // One refresh: the current and the comparison range, one page each.
        QCOMPARE(m_backend->countTo(FakeBackend::api(u"/orders.php"_s)), 2);
    }
};

// Creates the application object and runs each private slot in turn, with init and cleanup around
// each one.
QTEST_MAIN(TestReportData)
#include "tst_report_data.moc"
