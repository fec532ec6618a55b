#include "shell_settings_pages.h"

#include "kitchen/preparation_zones_settings.h"
#include "printing/desktop_print_relay.h"
#include "settings/business_page_later.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_page.h"

#include <QVBoxLayout>

namespace {

class ShellBusinessPage : public BusinessPageLater, public QVTShellPage
{
public:
    ShellBusinessPage(HomeShellState &state, QWidget *parent)
        : BusinessPageLater(state.client(), parent)
    {
        // Until the business settings are read here, the administrator role
        // of the signed-in user stands for their "is_admin" flag.
        const bool isAdmin = state.effectivePermissionSession().role.trimmed() == u"1";
        zonesSlot()->addWidget(qvtPreparationZonesSettingsCard(state.client(), isAdmin, {}, this));
    }
};

} // namespace

void qvtInstallSettingsPages()
{
    HomeShellState::printAgentFactory() = [](QVTMobileApiClient *client, qint64 entreprise) {
        return std::unique_ptr<QVTPrintAgent>(new DesktopPrintRelay(client, entreprise));
    };
    qvtSetShellPageFactory(ShellPage::Business, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellBusinessPage(state, parent);
    });
}
