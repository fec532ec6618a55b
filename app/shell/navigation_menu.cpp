/*
 * Builds the navigation drawer's rows from the shell state and handles opening the drawer and its
 * groups. Top-level entries appear only when their page can be opened. Groups come from a fixed
 * table and appear when marked always or when any of their test pages can be opened. A group row
 * reads its expanded flag through a member pointer into HomeShellState, and toggleMenuGroup flips
 * that same flag by key. The drawer methods record a user interaction with the lock before
 * changing state and emitting a change.
 */
#include "navigation_menu.h"

#include "backoffice/shell_support.h"
#include "home_shell_state.h"
#include "platform/task_launch.h"
#include "shell/shell_lock.h"
#include "shell/page_table.h"

using namespace Qt::Literals::StringLiterals;

namespace {

struct GroupSpec
{
    QString key;
    QString label;
    QString icon;
    QList<int> pages;     // its sub-entries, in order
    QList<int> testPages; // the pages whose permission shows the group
    bool always = false;  // shown for everyone
    bool allChildren = false; // every sub-entry shown within the group
    // Member pointer to the HomeShellState flag that holds whether this group is open; groupRow
    // reads it and toggleMenuGroup flips it.
    bool HomeShellState::*expanded;
};

const QList<GroupSpec> &groups()
{
    using namespace ShellPage;
    // Built once. qvtNavigationMenuItems picks groups by index (0 Cuisine to 6 Assistance), so
    // reordering this table changes which group appears where. Hygiène is tested only on
    // HygieneOverview, but allChildren then lists all nine entries.
    static const QList<GroupSpec> specs{
        {u"cuisine"_s, u"Cuisine"_s, u"grid"_s,
         {Preparation, Delivery, DeliveryMap, TablePlan, CallBoard},
         {Preparation, Delivery, DeliveryMap, TablePlan, CallBoard}, false, false, &HomeShellState::cuisineMenuOpen},
        {u"analytics"_s, u"Analytics"_s, u"file-text"_s, {Reports, Perte}, {Reports, Perte}, false, false,
         &HomeShellState::analyticsMenuOpen},
        {u"inventaire"_s, u"Inventaire"_s, u"coffee"_s, {Articles, Rayons, Options}, {Articles, Rayons, Options}, false,
         false, &HomeShellState::inventaireMenuOpen},
        {u"crm"_s, u"CRM"_s, u"users"_s, {Clients, Loyalty}, {Clients, Loyalty}, false, false,
         &HomeShellState::crmMenuOpen},
        {u"hygiene"_s, u"Hygiène"_s, u"thermometer"_s,
         {HygieneOverview, Tracabilite, Temperatures, Rechauffement, EtiquetageDlc, Refroidissement, Decongelation,
          GestionHuiles, PlanNettoyage},
         {HygieneOverview}, false, true, &HomeShellState::hygieneMenuOpen},
        {u"parametres"_s, u"Paramètres"_s, u"settings"_s,
         {Business, Users, Permissions, Integrations, SiteCommande, CallScreenSettings},
         {CallScreenSettings, Business, Users, Permissions, Integrations, SiteCommande}, false, false,
         &HomeShellState::parametresMenuOpen},
        {u"assistance"_s, u"Assistance"_s, u"life-buoy"_s, {Tickets, HelpCenter}, {}, true, true,
         &HomeShellState::assistanceMenuOpen},
    };
    return specs;
}

ShellMenuEntry topLevel(const HomeShellState &state, int page, const QString &icon, bool active)
{
    Q_UNUSED(state);
    return ShellMenuEntry{qvtPageLabel(page), page, icon, active};
}

ShellMenuRow groupRow(const HomeShellState &state, const GroupSpec &spec)
{
    ShellMenuRow row;
    row.kind = ShellMenuRow::Kind::Group;
    row.groupKey = spec.key;
    row.expanded = state.*spec.expanded;
    // Activity is computed before the permission check. If state.page is Perte and Perte cannot be
    // opened, the Analytics header is active but has no Perte child.
    bool active = false;
    for (int page : spec.pages) {
        const bool current = state.page == page;
        active = active || current;
        if (spec.allChildren || state.canOpenPage(page))
            row.children.append(ShellMenuEntry{qvtPageLabel(page), page, QString(), current});
    }
    // The header carries page -1 and not one of its children's pages.
    row.entry = ShellMenuEntry{spec.label, -1, spec.icon, active};
    return row;
}

bool groupShown(const HomeShellState &state, const GroupSpec &spec)
{
    if (spec.always)
        return true;
    // With always false and an empty testPages list, the group never shows.
    for (int page : spec.testPages) {
        if (state.canOpenPage(page))
            return true;
    }
    return false;
}

} // namespace

QList<ShellMenuRow> qvtNavigationMenuItems(const HomeShellState &state)
{
    QList<ShellMenuRow> rows;
    const auto entry = [&](int page, const QString &icon, bool active) {
        if (state.canOpenPage(page)) {
            ShellMenuRow row;
            row.entry = topLevel(state, page, icon, active);
            rows.append(row);
        }
    };
    const auto group = [&](int index) {
        const GroupSpec &spec = groups().at(index);
        if (groupShown(state, spec))
            rows.append(groupRow(state, spec));
    };
    entry(ShellPage::Dashboard, u"sliders"_s, state.page == ShellPage::Dashboard);
    // Orders also stays highlighted while the order editor is open, since that page has no entry
    // of its own.
    entry(ShellPage::Orders, u"server"_s, state.page == ShellPage::Orders || state.page == ShellPage::OrderEditor);
    group(0); // Cuisine
    group(1); // Analytics
    group(2); // Inventaire
    entry(ShellPage::Comptabilite, u"bar-chart"_s, state.page == ShellPage::Comptabilite);
    entry(ShellPage::Pointage, u"clock"_s, state.page == ShellPage::Pointage);
    group(3); // CRM
    group(4); // Hygiène
    group(5); // Paramètres
    group(6); // Assistance
    return rows;
}

// ---- the drawer and the groups -------------------------------------------------------

void HomeShellState::openMobileMenu()
{
    // Without this check a disposed state would neither touch the lock nor emit.
    if (!alive())
        return;
    lock().onUserInteraction();
    mobileMenuOpen = true;
    emitChanged();
    // Opening the drawer also starts loading the support module through qvtLaunch; it is not
    // awaited here.
    qvtLaunch(support().loadSupportModule(), "Support");
}

void HomeShellState::closeMobileMenu()
{
    if (!alive())
        return;
    lock().onUserInteraction();
    mobileMenuOpen = false;
    emitChanged();
}

void HomeShellState::toggleMenuGroup(const QString &group)
{
    // An unknown key changes nothing and emits no signal.
    for (const GroupSpec &spec : groups()) {
        if (spec.key == group) {
            this->*spec.expanded = !(this->*spec.expanded);
            emitChanged();
            return;
        }
    }
}
