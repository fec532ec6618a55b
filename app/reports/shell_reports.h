#pragma once

// The reports' part of the home shell's state: the dashboard record and its
// refresh, the losses and their period, and the business-day rules the
// shell's periods use. The shell reaches it as state.reports().

#include "frame/shell_part.h"
#include "reports/dashboard_record.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

struct PeriodSelection;
struct QVTPerteResult;

class ShellReports : public ShellPart
{
    Q_OBJECT
public:
    explicit ShellReports(ShellPartHost &host, QObject *parent = nullptr);

    // ---- dashboard ---------------------------------------------------------------
    bool dashboardLoading = true;
    QString dashboardError;
    std::optional<QVTDashboardResult> dashboard;
    // The record of the shell's orders period; a reply older than one already
    // applied, or for a period changed meanwhile, is dropped.
    QCoro::Task<> refreshDashboard(bool silent = true);

    // ---- losses ------------------------------------------------------------------
    std::shared_ptr<const QVTPerteResult> perte; // none while null
    QString perteServiceTime = QStringLiteral("04:00:00");
    QString pertePeriodPreset = QStringLiteral("today");
    QString perteStart;
    QString perteEnd;
    // Does nothing until the losses page lands.
    QCoro::Task<> refreshPerte(bool silent);
    // The business day under the losses' service start time.
    QDate perteBusinessDayAnchor(const QDateTime &instant) const;
    // The selection the losses' period dialog opens with.
    PeriodSelection pertePeriodSelection() const;

    // ---- business days -----------------------------------------------------------
    // A service start time is "H[:M[:S]]"; unreadable parts count as 4, 0, 0
    // and out-of-range values roll over (25:00 is 01:00 of the next day).
    static QDateTime serviceStartForDay(const QDate &day, const QString &serviceTime);
    // The business day holding an instant (the day before before its service start).
    static QDate serviceBusinessDayAnchor(const QDateTime &instant, const QString &serviceTime);
    // "today", "last7", "last30" or "custom" for a range of days ending at a reference day.
    static QString pertePresetFromDates(const QDate &reference, const QDate &first, const QDate &last);
    // A stored preset as a dialog reads it: trimmed, lower case, "today" when blank.
    static QString periodPresetKey(const QString &preset);

Q_SIGNALS:
    // A fresh record is about to be shown: the shell takes its idle-lock
    // delay, its service start and its period bounds.
    void dashboardApplied(const QVTDashboardResult &record);

private:
    int m_dashboardRequestId = 0;
    int m_dashboardAppliedRequestId = 0;
};
