/*
 * Maps each shell page id to a permission key and a menu label through one static table, and
 * builds on it the open-page rule, the search for the first page a user may open, and per-page
 * flags for refresh and data needs. qvtCanOpenPage reads keys through qvtPagePermissionKey, and
 * qvtFirstAllowedPage walks qvtFirstAllowedPageOrder through that rule. The table and the search
 * order are function-local statics built on first use and never changed after, so every function
 * here depends only on its arguments.
 */
#include "page_table.h"

#include "client/mobile_session.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace {

// A null key means the page needs no permission key; a null label means the page has no menu label
// of its own.
struct PageRow
{
    QString key;
    QString label;
};

// Ids absent from the table, such as Closed (34) or the unused 29 and 32, are not errors: lookups
// give a default PageRow with an empty key and an empty label.
const QHash<int, PageRow> &pageRows()
{
    static const QHash<int, PageRow> rows{
        {ShellPage::Dashboard, {u"page_dashboard"_s, u"Dashboard"_s}},
        {ShellPage::Orders, {u"page_orders"_s, u"Commandes"_s}},
        {ShellPage::Tickets, {QString(), u"Tickets"_s}},
        {ShellPage::HelpCenter, {QString(), u"Centre d'aide"_s}},
        {ShellPage::OrderEditor, {u"page_orders"_s, QString()}},
        {ShellPage::Preparation, {u"page_prepare"_s, u"Préparation"_s}},
        {ShellPage::CallBoard, {u"page_appel"_s, u"Appel"_s}},
        {ShellPage::Reports, {u"page_rapports"_s, u"Rapports"_s}},
        {ShellPage::Perte, {u"page_perte"_s, u"Perte"_s}},
        {ShellPage::Articles, {u"page_articles"_s, u"Articles"_s}},
        {ShellPage::Rayons, {u"page_rayons"_s, u"Rayons"_s}},
        {ShellPage::Options, {u"page_options"_s, u"Options"_s}},
        {ShellPage::Comptabilite, {u"page_comptabilite"_s, u"Comptabilité"_s}},
        {ShellPage::Pointage, {u"page_pointage"_s, u"Pointage"_s}},
        {ShellPage::HygieneOverview, {u"page_hygiene"_s, u"Vue d'ensemble"_s}},
        {ShellPage::Tracabilite, {u"page_hygiene"_s, u"Traçabilité"_s}},
        {ShellPage::Temperatures, {u"page_hygiene"_s, u"Températures"_s}},
        {ShellPage::Rechauffement, {u"page_hygiene"_s, u"Réchauffement"_s}},
        {ShellPage::EtiquetageDlc, {u"page_hygiene"_s, u"Étiquetage DLC"_s}},
        {ShellPage::Refroidissement, {u"page_hygiene"_s, u"Refroidissement"_s}},
        {ShellPage::GestionHuiles, {u"page_hygiene"_s, u"Gestion huiles"_s}},
        {ShellPage::PlanNettoyage, {u"page_hygiene"_s, u"Plan de nettoyage"_s}},
        {ShellPage::Delivery, {u"page_livraison"_s, u"Livraison"_s}},
        {ShellPage::DeliveryMap, {u"page_carte"_s, u"Carte"_s}},
        {ShellPage::TablePlan, {u"page_plan_tables"_s, u"Plan de tables"_s}},
        {ShellPage::Loyalty, {u"page_crm"_s, u"Fidélité"_s}},
        {ShellPage::Clients, {u"page_crm"_s, u"Clients"_s}},
        {ShellPage::Business, {u"page_business"_s, u"Entreprise"_s}},
        {ShellPage::Users, {u"page_users"_s, u"Utilisateurs"_s}},
        {ShellPage::Permissions, {u"page_permissions"_s, u"Permissions"_s}},
        {ShellPage::Integrations, {u"page_integrations"_s, u"Intégrations"_s}},
        {ShellPage::SiteCommande, {u"page_site_commande"_s, u"Site de commandes"_s}},
        {ShellPage::MultiRestaurant, {QString(), u"Multi-restaurant"_s}},
        {ShellPage::CallScreenSettings, {QString(), u"Écran d’appel"_s}},
        {ShellPage::Decongelation, {u"page_hygiene"_s, u"Décongélation"_s}},
    };
    return rows;
}

} // namespace

QString qvtPagePermissionKey(int pageId)
{
    // value() yields a default PageRow for an unknown id, so for example 29 and Tickets (2) both
    // give an empty key.
    return pageRows().value(pageId).key;
}

QString qvtPageLabel(int pageId)
{
    // Closed is not in the table, so without this check it would take the help-centre fallback
    // below; OrderEditor's row already holds an empty label.
    if (pageId == ShellPage::OrderEditor || pageId == ShellPage::Closed)
        return QString();
    const auto it = pageRows().constFind(pageId);
    // For example, id 29 is not in the table and so is labelled "Centre d'aide".
    return it == pageRows().constEnd() ? u"Centre d'aide"_s : it->label;
}

const QList<int> &qvtFirstAllowedPageOrder()
{
    using namespace ShellPage;
    // HelpCenter, OrderEditor, the hygiene sub-pages, MultiRestaurant, CallScreenSettings and
    // Decongelation are never chosen as the first page; Tickets comes last.
    static const QList<int> order{Dashboard, Orders, Preparation, Delivery, DeliveryMap, TablePlan,
                                  CallBoard, Reports, Perte, Articles, Rayons, Options, Comptabilite,
                                  Pointage, Clients, Loyalty, HygieneOverview, Business, Users,
                                  Permissions, Integrations, SiteCommande, Tickets};
    return order;
}

bool qvtCanOpenPage(int pageId, const QVTMobileSession &signedIn, const QVTMobileSession &effective,
                    bool multipleEstablishments)
{
    // Only the default case goes through the permission table and the effective session; page 36
    // checks the signed-in session for two keys, and page 35 looks at no session at all.
    switch (pageId) {
    case ShellPage::MultiRestaurant:
        return multipleEstablishments;
    case ShellPage::CallScreenSettings:
        return signedIn.can(u"page_business"_s) && signedIn.can(u"page_appel"_s);
    case ShellPage::Closed:
        return false;
    default:
        // Ids with an empty key (Tickets, HelpCenter, unknown ids) pass the empty string to can().
        return effective.can(qvtPagePermissionKey(pageId));
    }
}

int qvtFirstAllowedPage(const QVTMobileSession &signedIn, const QVTMobileSession &effective,
                        bool multipleEstablishments)
{
    for (int id : qvtFirstAllowedPageOrder()) {
        if (qvtCanOpenPage(id, signedIn, effective, multipleEstablishments))
            return id;
    }
    // Reached only when even Tickets, the last entry of the order, fails the rule; Tickets is then
    // returned regardless.
    return ShellPage::Tickets;
}

bool qvtPageKeepsOwnRefresh(int pageId)
{
    // Pages that return true here take no pull-to-refresh from the shell; every other id, unknown
    // ones included, gets it.
    switch (pageId) {
    case ShellPage::HelpCenter:
    case ShellPage::Comptabilite:
    case ShellPage::Pointage:
    case ShellPage::Tracabilite:
    case ShellPage::Temperatures:
    case ShellPage::Rechauffement:
    case ShellPage::EtiquetageDlc:
    case ShellPage::Refroidissement:
    case ShellPage::GestionHuiles:
    case ShellPage::PlanNettoyage:
    case ShellPage::Loyalty:
    case ShellPage::Clients:
    case ShellPage::SiteCommande:
    case ShellPage::Closed:
    case ShellPage::Decongelation:
    case ShellPage::MultiRestaurant:
        return true;
    default:
        return false;
    }
}

bool qvtPageNeedsOrders(int pageId)
{
    return pageId == ShellPage::Orders || pageId == ShellPage::OrderEditor || pageId == ShellPage::Preparation
           || pageId == ShellPage::Reports;
}

bool qvtPageNeedsDashboard(int pageId)
{
    return pageId == ShellPage::Dashboard || pageId == ShellPage::HygieneOverview;
}
