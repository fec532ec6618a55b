#pragma once

// The reports page's data: the orders of the chosen period and of the same
// number of business days before it, collected page by page, their paid
// orders re-read in detail and folded into one aggregate per range; the
// server's own trends of the period, the virtual restaurants, and the
// breakdowns of the reports endpoint. No painting here: the page draws from
// this state and asks it to refresh.

#include "client/order.h"
#include "reports/report_data.h"
#include "reports/report_platform_rows.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QVTMobileApiClient;

// What the shell hands the reports page.
struct ReportsTabInputs
{
    QList<Order> orders; // the shell's list: the current range's fallback
    QPointer<QVTMobileApiClient> client;
    QString startSql;
    QString endSql;
    QString serviceTime; // blank: "04:00:00"
    QString periodLabel;
    std::function<void()> onOpenPeriod;
    std::function<QCoro::Task<>()> onRefresh; // the shell's orders refresh, with its notices; awaited
    // The establishment's virtual restaurants (none: an empty list).
    std::function<QCoro::Task<QList<ReportVirtualRestaurant>>()> loadVirtualRestaurants;
};

// The figures of the last successful refresh, replaced as a whole.
struct ReportsData
{
    QList<Order> currentOrders;
    QList<Order> previousOrders;
    QList<Order> currentPaidOrders; // re-read in detail
    QList<Order> previousPaidOrders;
    QList<ReportVirtualRestaurant> virtualRestaurants;
    ReportAggregate currentAgg;
    ReportAggregate previousAgg;
    QStringList optionGroups;
    ReportRangeSql currentRange;
    ReportTrends trends;
};

// The bounds of one collection; tests shorten them.
struct ReportCollectLimits
{
    int pageLimit = 300;
    int maxPages = 80;
    int firstPassAttempts = 6;
    int secondPassAttempts = 8;
    std::chrono::milliseconds retryUnit{180}; // a failed attempt k waits (k + 1) units
    // The pause between attempts (QCoro::sleepFor when unset).
    std::function<QCoro::Task<>(std::chrono::milliseconds)> pause;
    // True once nobody waits for the work any more: no further request goes out.
    std::function<bool()> stopped;
};

// The orders of a range and whether they are all of them.
struct ReportCollected
{
    QList<Order> orders;
    bool complete = true; // false: cut at the page limit
};

// Every order of the range, page by page, de-duplicated by id (first place,
// last copy; ids below 1 after the others). Fails when a page fails.
QCoro::Task<ReportCollected> fetchAllOrdersInRange(QPointer<QVTMobileApiClient> client, ReportRangeSql range,
                                                   ReportCollectLimits limits);
// One order re-read, with up to `attempts` tries; none when all fail.
QCoro::Task<std::optional<Order>> fetchWithRetry(QPointer<QVTMobileApiClient> client, qint64 id, QString uuid,
                                                 int attempts, ReportCollectLimits limits);
// The paid orders re-read one at a time, completed from their listed copies;
// an order whose re-reads fail stays as listed.
QCoro::Task<QList<Order>> fetchDetailedOrders(QPointer<QVTMobileApiClient> client, QList<Order> orders,
                                              ReportCollectLimits limits);
// The server's trends of the range from its dashboard record; any failure
// gives an empty record.
QCoro::Task<ReportTrends> fetchReportTrends(QPointer<QVTMobileApiClient> client, ReportRangeSql range);
// The trends record of a dashboard reply's reports summary and mini cards.
struct QVTDashboardResult;
ReportTrends reportTrendsFromDashboard(const QVTDashboardResult &record);

class ReportsTabState : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *loadFailedMessage = "Chargement des rapports impossible.";
    static constexpr const char *incompleteMessage =
        "Rapport incomplet : toutes les commandes de la période n’ont pas pu être chargées.";

    explicit ReportsTabState(ReportsTabInputs inputs, QObject *parent = nullptr);
    ~ReportsTabState() override;

    // Limits and hooks; tests shorten or replace them.
    ReportCollectLimits limits;
    std::chrono::milliseconds collectLimit{20000}; // a range's whole collection
    std::chrono::milliseconds detailLimit{45000};  // a range's detailed re-read
    std::function<QDateTime()> clock;               // the present instant

    // Starts the breakdowns request and the first refresh.
    void initState();
    // New inputs from the shell: a change of period bounds, service time or
    // client reloads; anything else is only kept.
    void setInputs(ReportsTabInputs inputs);
    const ReportsTabInputs &inputs() const { return m_inputs; }

    // One refresh at a time: asked while one runs, it is dropped; a refresh
    // whose inputs changed while it ran stores nothing and runs again.
    // Silent: no change until the answer, a failure keeps the figures shown
    // (a failure before any figures still shows its error), and no notice.
    QCoro::Task<> refreshReports(bool silent = false);

    bool refreshing() const { return m_refreshing; }
    bool loading() const { return m_loading; }
    const QString &error() const { return m_error; }
    // The last stored refresh could not read every order of the period.
    bool incomplete() const { return m_incomplete; }
    const ReportsData &data() const { return m_data; }
    const QString &selectedOptionGroup() const { return m_selectedOptionGroup; }
    void setSelectedOptionGroup(const QString &group);

    // The breakdowns of the latest request; pending until it answers.
    bool breakdownsPending() const { return m_breakdownsPending; }
    const std::optional<ReportBreakdowns> &breakdowns() const { return m_breakdowns; }
    // A new breakdowns request; an older one's answer is ignored from now on.
    void reloadBreakdowns();
    // The breakdowns read again with no pending state: what is shown stays
    // until the answer, and a failure keeps it. Nothing while a request is
    // already on its way.
    QCoro::Task<> reloadBreakdownsSilently();
    // The breakdowns of the current range; none on any failure.
    QCoro::Task<std::optional<ReportBreakdowns>> fetchReportBreakdowns();

    QString serviceTime() const;
    ReportRangeSql effectiveCurrentRange() const;
    ReportRangeSql defaultTodayRange() const;
    ReportRangeSql previousRangeFor(const ReportRangeSql &range) const;

    ReportPlatformAndPrepRows buildPlatformAndPrepRows() const;

    // Stores figures as a successful refresh does (a page shown from figures
    // at hand: previews, benchmarks).
    void storeFigures(ReportsData data);
    // Ends the loading with a failure as a failed refresh does.
    void storeFailure(const QString &message);
    // Stores breakdowns as the latest request's answer; answers still on
    // their way are ignored.
    void storeBreakdowns(std::optional<ReportBreakdowns> breakdowns);

Q_SIGNALS:
    void changed();
    // A warning to show (the incomplete report).
    void notice(const QString &message);

private:
    QCoro::Task<> runBreakdowns(int ticket, bool silent = false);
    QDateTime now() const;

    ReportsTabInputs m_inputs;
    bool m_refreshing = false;
    bool m_loading = true;
    QString m_error;
    bool m_incomplete = false;
    ReportsData m_data;
    QString m_selectedOptionGroup;
    quint64 m_inputsGeneration = 0;
    int m_breakdownsTicket = 0;
    bool m_breakdownsPending = false;
    std::optional<ReportBreakdowns> m_breakdowns;
    // Cleared when the state ends: work it left behind sends nothing more.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
