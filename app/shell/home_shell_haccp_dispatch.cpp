// The shell's HACCP dispatch: a module key turned into its log page or its
// entry dialog, and the day's anomalies of the last dashboard record. None of
// these reports anything itself: a refused permission, a dialog already open,
// an unknown key or an empty list end silently.

#include "haccp/haccp_dispatch.h"
#include "haccp/haccp_incidents.h"
#include "reports/shell_reports.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

int HomeShellState::haccpModulePage(const QString &moduleKey)
{
    static const QHash<QString, int> pages{
        {u"temperatures"_s, ShellPage::Temperatures},   {u"tracabilite"_s, ShellPage::Tracabilite},
        {u"nettoyage"_s, ShellPage::PlanNettoyage},     {u"congelation"_s, ShellPage::EtiquetageDlc},
        {u"refroidissement"_s, ShellPage::Refroidissement}, {u"rechauffement"_s, ShellPage::Rechauffement},
        {u"decongelation"_s, ShellPage::Decongelation}, {u"huiles"_s, ShellPage::GestionHuiles},
    };
    return pages.value(moduleKey, ShellPage::HygieneOverview);
}

void HomeShellState::openHaccpModule(const QString &moduleKey)
{
    selectPage(haccpModulePage(moduleKey));
}

QCoro::Task<> HomeShellState::openDashboardHaccpModal(QString moduleKey)
{
    if (haccpModalOpen)
        co_return;
    if (!alive() || !canOpenPage(ShellPage::HygieneOverview))
        co_return;
    // The entry dialog of the key, compared exactly; none outside the table.
    QPointer<HomeShellState> shell(this);
    std::function<QCoro::Task<>()> dialog;
    if (moduleKey == "temperatures"_L1)
        dialog = [shell] { return shell->openDashboardTemperatureModal(QString()); };
    else if (moduleKey == "tracabilite"_L1)
        dialog = [shell] { return shell->openDashboardTracabiliteModal(); };
    else if (moduleKey == "nettoyage"_L1)
        dialog = [shell] { return shell->openDashboardCleaningModal(); };
    else if (moduleKey == "congelation"_L1)
        dialog = [shell] { return shell->openDashboardEtiquetageDlcModal(); };
    else if (moduleKey == "refroidissement"_L1 || moduleKey == "rechauffement"_L1 || moduleKey == "decongelation"_L1)
        dialog = [shell, moduleKey] { return shell->openDashboardThermalModal(moduleKey); };
    else if (moduleKey == "huiles"_L1)
        dialog = [shell] { return shell->openDashboardOilChangeModal(); };
    if (!dialog)
        co_return;
    auto running = qvtRunHaccpEntryDialog(QPointer<QObject>(this), &haccpModalOpen, std::move(dialog));
    co_await std::move(running);
}

QCoro::Task<> HomeShellState::openHaccpIncidents()
{
    // The dashboard's alert reaches this directly: the hygiene pages'
    // permission holds here too.
    if (!alive() || !canOpenPage(ShellPage::HygieneOverview) || !reports().dashboard)
        co_return;
    QList<QVTHygieneOverviewAnomaly> anomalies = reports().dashboard->hygiene.overview.recent_anomalies;
    if (anomalies.isEmpty())
        co_return;
    auto shown = qvtShowHaccpIncidents(dialogContext, std::move(anomalies));
    co_await std::move(shown);
}
