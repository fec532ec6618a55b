// The HACCP log pages as shell pages: the shell's client and period, and the
// shell's own dialogs as the header and row callbacks. The three thermal
// pages share one page (one build key): its kind follows the page shown.

#include "shell_haccp_pages.h"

#include "haccp/hygiene_log_pages.h"
#include "platform/task_launch.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_page.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Maps a page id to a thermal kind. Every id other than the two named here, including non-thermal
// pages, yields "rechauffement".
QString haccpPagesKind(int pageId)
{
    switch (pageId) {
    case ShellPage::Refroidissement:
        return u"refroidissement"_s;
    case ShellPage::Decongelation:
        return u"decongelation"_s;
    default:
        return u"rechauffement"_s;
    }
}

// An already finished task, returned when the shell is gone so that each callback still returns a
// task.
QCoro::Task<> haccpPagesNothing()
{
    co_return;
}

// Built fresh on every call: the client, the period's start and endDay texts, and the kind all
// come from the state at that moment.
HygieneLogConfig haccpPagesConfig(HomeShellState &state, int pageId)
{
    QPointer<HomeShellState> shell(&state);
    HygieneLogConfig c;
    c.client = state.client();
    const HomeShellState::PeriodTexts period = state.periodTexts();
    c.startSql = period.start;
    c.endSql = period.endDay;
    c.kind = haccpPagesKind(pageId);
    // Copied into a plain string so the lambdas below capture a value, not the config being
    // filled.
    const QString kind = c.kind;
    // These two callbacks are set for every page id, whatever its kind.
    c.onNewEntryForSlot = [shell](QString slotKey) {
        return shell ? shell->openDashboardTemperatureModal(std::move(slotKey)) : haccpPagesNothing();
    };
    c.onOpenEquipments = [shell] { return shell ? shell->openDashboardEquipmentsModal() : haccpPagesNothing(); };
    // Only the thermal, DLC and oil pages get a new-entry callback, and only thermal and DLC get a
    // label printer. Tracabilite, Temperatures and PlanNettoyage get neither here.
    switch (pageId) {
    case ShellPage::Rechauffement:
    case ShellPage::Refroidissement:
    case ShellPage::Decongelation:
        c.onNewEntry = [shell, kind] { return shell ? shell->openDashboardThermalModal(kind) : haccpPagesNothing(); };
        // Label printing is launched fire-and-forget rather than returned to the tab.
        c.onPrintLabel = [shell](QJsonObject data) {
            if (shell)
                qvtLaunch(shell->openThermalLabelPrintModal(std::move(data)), "Étiquette HACCP");
        };
        break;
    case ShellPage::EtiquetageDlc:
        c.onNewEntry = [shell] { return shell ? shell->openDashboardEtiquetageDlcModal() : haccpPagesNothing(); };
        c.onPrintLabel = [shell](QJsonObject data) {
            if (shell)
                qvtLaunch(shell->openDlcLabelPrintModal(std::move(data)), "Étiquette HACCP");
        };
        break;
    case ShellPage::GestionHuiles:
        c.onNewEntry = [shell] { return shell ? shell->openDashboardOilChangeModal() : haccpPagesNothing(); };
        break;
    default:
        break;
    }
    return c;
}

template<typename Tab>
class ShellHaccpPage : public Tab, public QVTShellPage
{
public:
    // pageId comes from the factory, so the first config matches the page it was built for.
    ShellHaccpPage(HomeShellState &state, int pageId, QWidget *parent)
        : Tab(haccpPagesConfig(state, pageId), parent)
        , m_shell(&state)
    {
    }

    void shellChanged() override
    {
        // Uses m_shell->page, the shell's current page, instead of the id the page was built with.
        // This is how the shared thermal page switches its kind.
        if (m_shell)
            this->setConfig(haccpPagesConfig(*m_shell, m_shell->page));
    }

    // The log state is guarded, so a missing state skips the refresh.
    QCoro::Task<> refreshSilently() override
    {
        QPointer<HygieneLogTabState> s(this->logState());
        if (s)
            co_await s->refresh(true);
    }

private:
    QPointer<HomeShellState> m_shell;
};

template<typename Tab>
void haccpPagesInstall(int pageId)
{
    // The factory forwards its id argument, so one lambda serves every page id it is registered
    // for.
    qvtSetShellPageFactory(pageId, [](HomeShellState &state, int id, QWidget *parent) -> QWidget * {
        return new ShellHaccpPage<Tab>(state, id, parent);
    });
}

} // namespace

void qvtInstallHaccpPages()
{
    haccpPagesInstall<TracabiliteTab>(ShellPage::Tracabilite);
    haccpPagesInstall<TemperaturesTab>(ShellPage::Temperatures);
    // ThermalHygieneTab is registered under three ids; haccpPagesKind gives each its kind.
    haccpPagesInstall<ThermalHygieneTab>(ShellPage::Rechauffement);
    haccpPagesInstall<ThermalHygieneTab>(ShellPage::Refroidissement);
    haccpPagesInstall<ThermalHygieneTab>(ShellPage::Decongelation);
    haccpPagesInstall<EtiquetageDlcTab>(ShellPage::EtiquetageDlc);
    haccpPagesInstall<HygieneOilsTab>(ShellPage::GestionHuiles);
    haccpPagesInstall<HygieneCleaningTab>(ShellPage::PlanNettoyage);
}
