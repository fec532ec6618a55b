// A busy day's dashboard: the record of a busy day (31 bars, 12 alerts, 8
// loss alerts, 6 mini cards, 8 HACCP modules, 30 employees, 16 marketplace
// orders) read from its JSON, then the dashboard's blocks rebuilt at
// 1280 × 800 and painted offscreen, as the page is on every realtime ping and
// busy-flag change. Medians of 101 rounds; one summary line:
//   BENCH dashboard_page parse_us=<median> rebuild_us=<median> paint_us=<median> frame_us=<median>
// (frame = rebuild + paint). The budget of a frame is 16 ms.
//
// Until the page itself (DashboardTab) is in the tree, the rebuild is that of
// the indicator, chart, loss, banner and marketplace blocks laid out as the
// page orders them (buildDashboardBlocks), and the record comes from this
// file's builder (benchBusyDayDashboardJson); both are named to be replaced
// by DashboardTab and the tests' busy-day builder.

#include "reports/dashboard_indicators.h"
#include "reports/dashboard_marketplace.h"
#include "reports/dashboard_record.h"
#include "reports/dashboard_setup_banners.h"

#include "entry.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRounds = 101;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// The reply of GET /dashboard.php on a busy day.
QByteArray benchBusyDayDashboardJson(qint64 nowMs)
{
    QJsonArray alerts;
    const QStringList tones{u"warning"_s, u"danger"_s, u"success"_s};
    for (int i = 0; i < 12; ++i) {
        alerts.append(QJsonObject{{u"tone"_s, tones.at(i % 3)},
                                  {u"icon"_s, i % 2 ? u"thermometer"_s : u"alert-triangle"_s},
                                  {u"text"_s, u"Il faut relever la température et nettoyer %1 éléments depuis hier"_s.arg(i + 1)},
                                  {u"action"_s, i == 11 ? u"haccp_incidents"_s : u"temperature_due"_s},
                                  {u"slot_key"_s, u"midi"_s}});
    }
    QJsonArray bars;
    for (int d = 1; d <= 31; ++d) {
        const double value = d > 24 ? 0 : 600 + (d * 317) % 2400;
        bars.append(QJsonObject{{u"day"_s, d}, {u"value"_s, value}, {u"is_future"_s, d > 24},
                                {u"tick"_s, d % 5 == 1 ? QString::number(d) : QString()},
                                {u"threshold_pct"_s, value > 0 ? 1500.0 / value * 100 : 7000.0},
                                {u"orange_pct"_s, value > 0 ? 1000.0 / value * 100 : 5200.0}});
    }
    QJsonArray losses;
    for (int i = 0; i < 8; ++i) {
        losses.append(QJsonObject{{u"tone"_s, i % 2 ? u"danger"_s : u"warning"_s},
                                  {u"icon"_s, i % 3 ? u"trending-down"_s : u"x-circle"_s},
                                  {u"label"_s, u"Articles jetés en fin de service n°%1"_s.arg(i + 1)},
                                  {u"amount"_s, 4.75 * (i + 1)},
                                  {u"prefix"_s, u"-"_s}});
    }
    QJsonArray minis;
    const QStringList keys{u"sales"_s, u"losses"_s, u"orders"_s, u"covers"_s, u"basket"_s, u"cancellations"_s};
    for (int i = 0; i < 6; ++i) {
        minis.append(QJsonObject{{u"key"_s, keys.at(i)}, {u"label"_s, u"Indicateur %1"_s.arg(i + 1)},
                                 {u"value"_s, 1234.5 * (i + 1)}, {u"trend_class"_s, i % 2 ? u"down"_s : u"up"_s},
                                 {u"trend_pct"_s, u"+%1,4 %"_s.arg(i * 3)}});
    }
    QJsonArray modules;
    const QStringList moduleKeys{u"temperatures"_s, u"tracabilite"_s,     u"nettoyage"_s,     u"congelation"_s,
                                 u"refroidissement"_s, u"rechauffement"_s, u"decongelation"_s, u"huiles"_s};
    for (int i = 0; i < 8; ++i) {
        modules.append(QJsonObject{{u"module_key"_s, moduleKeys.at(i)}, {u"label"_s, u"Module %1"_s.arg(i + 1)},
                                   {u"count_today"_s, i}, {u"count_label"_s, u"%1 aujourd'hui"_s.arg(i)},
                                   {u"button_tone"_s, i % 3 ? u"neutral"_s : u"warning"_s}});
    }
    QJsonArray users;
    for (int i = 0; i < 30; ++i) {
        users.append(QJsonObject{{u"id"_s, i + 1}, {u"name"_s, u"Employé %1"_s.arg(i + 1)}, {u"running"_s, i % 2 == 0},
                                 {u"worked_today"_s, true}, {u"no_work_today"_s, false},
                                 {u"start_hm"_s, u"09:%1"_s.arg(i % 60, 2, 10, QChar(u'0'))}});
    }
    QJsonArray market;
    for (int i = 0; i < 16; ++i) {
        // The order's own fields, with the offer's label and expiry beside them.
        market.append(QJsonObject{{u"id"_s, 5000 + i}, {u"reference"_s, u"UB-%1"_s.arg(5000 + i)},
                                  {u"customer"_s, u"Client %1"_s.arg(i + 1)},
                                  {u"type"_s, i % 2 ? u"deliveroo"_s : u"ubereats"_s},
                                  {u"type_label"_s, i % 2 ? u"Deliveroo · livraison"_s : u"Uber Eats · à emporter"_s},
                                  {u"expires_at_ms"_s, i % 4 == 0 ? 0 : nowMs + 60'000LL * (i + 1)}});
    }
    const QJsonObject reply{
        {u"ok"_s, true},
        {u"service_time"_s, u"04:00:00"_s},
        {u"alerts"_s, alerts},
        {u"marketplace_orders"_s, market},
        {u"kpis"_s, QJsonObject{{u"unpaid_amount"_s, 184.5}, {u"unpaid_count"_s, 3}, {u"rent_score"_s, 68},
                                {u"rent_trend_class"_s, u"up"_s}, {u"rent_trend_pct"_s, u"+12,6 %"_s},
                                {u"loss_score"_s, 4}, {u"loss_trend_class"_s, u"down"_s}, {u"loss_trend_pct"_s, u"−3"_s}}},
        {u"chart"_s, QJsonObject{{u"total_value"_s, 48213.37}, {u"scale_max"_s, 3000}, {u"rentabilite_base"_s, 1500},
                                 {u"bars"_s, bars}}},
        {u"loss_alerts"_s, losses},
        {u"mini_cards"_s, minis},
        {u"hygiene"_s, QJsonObject{{u"enabled"_s, true}, {u"overview"_s, QJsonObject{{u"modules"_s, modules}}}}},
        {u"pointage_users"_s, users},
        {u"start_prompts"_s, QJsonObject{{u"lock"_s, true}, {u"inventory"_s, true}}},
    };
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// The dashboard's banner, indicator, chart, loss and marketplace blocks in the page's order.
QWidget *buildDashboardBlocks(const QVTDashboardResult &record, int width, qint64 nowMs)
{
    using namespace DashboardIndicators;
    auto *page = new QWidget;
    page->setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    const double w = width - 20;
    const auto noop = [] {};
    const auto clock = [nowMs] { return QDateTime::fromMSecsSinceEpoch(nowMs); };
    QVTDashboardSetupBanners::Props banners;
    banners.prompts = record.start_prompts;
    banners.width = w;
    banners.onLock = noop;
    banners.onInventory = noop;
    column->addWidget(new QVTDashboardSetupBanners(banners, page));
    column->addWidget(topKpiCards(record.kpis, w, noop, page));
    column->addWidget(chartAndLossBlock({&record, w, true, true, noop, clock, 0}, page));
    column->addWidget(miniCards(record.mini_cards, w, noop, page));
    DashboardMarketplaceCards::Props market;
    market.orders = record.marketplace_orders;
    market.width = w;
    market.windowWidth = width;
    market.onPhoto = [](const Order &) {};
    column->addWidget(new DashboardMarketplaceCards(market, page, [nowMs] { return nowMs; }));
    column->addStretch(1);
    // The page scrolls: it takes its whole height, and the window shows its top 800 pixels.
    column->activate();
    page->resize(width, std::max(kHeight, column->totalHeightForWidth(width)));
    return page;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qvtInitResources();

    const qint64 nowMs = QDateTime(QDate(2024, 3, 20), QTime(12, 0)).toMSecsSinceEpoch();
    const QByteArray json = benchBusyDayDashboardJson(nowMs);
    QImage canvas(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);

    std::vector<double> parse, rebuild, paint, frame;
    QWidget *page = nullptr;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        const QVTDashboardResult record = QVTDashboardResult::fromApiJson(QJsonDocument::fromJson(json).object());
        const double parseUs = t.nsecsElapsed() / 1000.0;

        t.restart();
        delete page; // the page rebuilt: the old one goes
        page = buildDashboardBlocks(record, kWidth, nowMs);
        page->show();
        const double rebuildUs = t.nsecsElapsed() / 1000.0;

        t.restart();
        canvas.fill(Qt::transparent);
        page->render(&canvas);
        const double paintUs = t.nsecsElapsed() / 1000.0;

        parse.push_back(parseUs);
        rebuild.push_back(rebuildUs);
        paint.push_back(paintUs);
        frame.push_back(rebuildUs + paintUs);
        QCoreApplication::processEvents();
    }
    if (qEnvironmentVariableIsSet("QVT_BENCH_SHOT"))
        canvas.save(qEnvironmentVariable("QVT_BENCH_SHOT"));
    delete page;
    std::printf("BENCH dashboard_page parse_us=%.0f rebuild_us=%.0f paint_us=%.0f frame_us=%.0f\n", median(parse),
                median(rebuild), median(paint), median(frame));
    return 0;
}
