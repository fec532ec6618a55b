#pragma once

// The reports' part of the home shell's state: the dashboard record and its
// refresh, the losses and their period, and the business-day rules the
// shell's periods use. The shell reaches it as state.reports().

#include "frame/shell_part.h"
#include "reports/dashboard_record.h"

#include <QDate>
#include <QDateTime>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

struct PeriodSelection;
struct QVTPerteResult;
class QTimer;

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
    // Re-arms the one-shot timer of the next temperature reading the record
    // announces (its "temperatures" module); none when it announces none.
    void scheduleTemperatureRefresh(const QVTDashboardResult &record);
    // The delay of that timer at an instant: the due time plus 250 ms, 30 s
    // when it is already past, at most 24 h; none without a due time.
    static std::optional<qint64> temperatureRefreshDelayMs(const QVTDashboardResult &record, qint64 nowMs);
    QTimer *temperatureRefreshTimer() const { return m_temperatureTimer; }
    // Tells the backend a start prompt was dismissed and keeps the prompts it
    // still shows in the held record; any failure is ignored.
    QCoro::Task<> dismissStartPrompt(QString key);
    // Stops the temperature timer.
    void shellDisposed() override;

    // ---- losses ------------------------------------------------------------------
    std::shared_ptr<const QVTPerteResult> perte; // none while null
    bool perteLoading = true;                    // no loss refresh has ended yet
    QString perteError;                          // the last failure allowed to show
    QString perteServiceTime = QStringLiteral("04:00:00");
    QString pertePeriodPreset = QStringLiteral("today");
    QString perteStart;
    QString perteEnd;
    // Loads the losses of the applied period and keeps them with the period
    // the backend used. A silent refresh that fails while a record is held
    // changes nothing; nothing is ever shown as a notice. A reply asked before
    // the loss period was last applied stores nothing.
    QCoro::Task<> refreshPerte(bool silent);
    // Stores a period chosen in the losses' dialog; replies still on their way
    // for an earlier period are dropped from then on.
    void applyPertePeriod(const PeriodSelection &chosen);
    // The first and last day to ask for (YYYY-MM-DD): the preset's days up to
    // the losses' business day, or the stored days (that day when unreadable,
    // in order).
    QPair<QString, QString> perteAppliedRangeYmd() const;
    // The losses page's label of the period: the backend's label when given,
    // else the preset's, else "DD/MM/YYYY → DD/MM/YYYY", else "Aujourd’hui".
    QString pertePeriodLabel() const;
    // The business day under the losses' service start time.
    QDate perteBusinessDayAnchor(const QDateTime &instant) const;
    // The selection the losses' period dialog opens with.
    PeriodSelection pertePeriodSelection() const;
    // Same year, month and day, whatever the times.
    static bool samePerteDay(const QDateTime &a, const QDateTime &b);

    // ---- business days -----------------------------------------------------------
    // "today", "last7", "last30" or "custom" for a range of days ending at a reference day.
    static QString pertePresetFromDates(const QDate &reference, const QDate &first, const QDate &last);
    // A stored preset as a dialog reads it: trimmed, lower case, "today" when blank.
    static QString periodPresetKey(const QString &preset);

Q_SIGNALS:
    // A fresh record is about to be shown: the shell takes its idle-lock
    // delay, its service start and its period bounds.
    void dashboardApplied(const QVTDashboardResult &record);

private:
    void onTemperatureDue();

    QTimer *m_temperatureTimer = nullptr;
    // The record the running temperature timer was armed from, and which
    // stored record it was (a count of the records stored by refreshes).
    std::optional<QVTDashboardResult> m_temperatureArmedFrom;
    quint64 m_temperatureArmedGeneration = 0;
    quint64 m_dashboardGeneration = 0;
    quint64 m_pertePeriodGeneration = 0;
    int m_dashboardRequestId = 0;
    int m_dashboardAppliedRequestId = 0;
};
