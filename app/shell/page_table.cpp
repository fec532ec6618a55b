#include "page_table.h"

#include "client/mobile_session.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace {

struct PageRow
{
    QString key;
    QString label;
};

const QHash<int, PageRow> &pageRows()
{
    static const QHash<int, PageRow> rows{
        {0, {u"page_dashboard"_s, u"Dashboard"_s}},
        {1, {u"page_orders"_s, u"Commandes"_s}},
        {2, {QString(), u"Tickets"_s}},
        {3, {QString(), u"Centre d'aide"_s}},
        {4, {u"page_orders"_s, QString()}},
        {5, {u"page_prepare"_s, u"Préparation"_s}},
        {6, {u"page_appel"_s, u"Appel"_s}},
        {7, {u"page_rapports"_s, u"Rapports"_s}},
        {8, {u"page_perte"_s, u"Perte"_s}},
        {9, {u"page_articles"_s, u"Articles"_s}},
        {10, {u"page_rayons"_s, u"Rayons"_s}},
        {11, {u"page_options"_s, u"Options"_s}},
        {12, {u"page_comptabilite"_s, u"Comptabilité"_s}},
        {13, {u"page_pointage"_s, u"Pointage"_s}},
        {14, {u"page_hygiene"_s, u"Vue d'ensemble"_s}},
        {15, {u"page_hygiene"_s, u"Traçabilité"_s}},
        {16, {u"page_hygiene"_s, u"Températures"_s}},
        {17, {u"page_hygiene"_s, u"Réchauffement"_s}},
        {18, {u"page_hygiene"_s, u"Étiquetage DLC"_s}},
        {19, {u"page_hygiene"_s, u"Refroidissement"_s}},
        {20, {u"page_hygiene"_s, u"Gestion huiles"_s}},
        {21, {u"page_hygiene"_s, u"Plan de nettoyage"_s}},
        {22, {u"page_livraison"_s, u"Livraison"_s}},
        {23, {u"page_carte"_s, u"Carte"_s}},
        {24, {u"page_plan_tables"_s, u"Plan de tables"_s}},
        {25, {u"page_crm"_s, u"Fidélité"_s}},
        {26, {u"page_crm"_s, u"Clients"_s}},
        {27, {u"page_business"_s, u"Entreprise"_s}},
        {28, {u"page_users"_s, u"Utilisateurs"_s}},
        {30, {u"page_permissions"_s, u"Permissions"_s}},
        {31, {u"page_integrations"_s, u"Intégrations"_s}},
        {33, {u"page_site_commande"_s, u"Site de commandes"_s}},
        {35, {QString(), u"Multi-restaurant"_s}},
        {36, {QString(), u"Écran d’appel"_s}},
        {37, {u"page_hygiene"_s, u"Décongélation"_s}},
    };
    return rows;
}

} // namespace

QString qvtPagePermissionKey(int pageId)
{
    return pageRows().value(pageId).key;
}

QString qvtPageLabel(int pageId)
{
    if (pageId == 4 || pageId == 34)
        return QString();
    const auto it = pageRows().constFind(pageId);
    return it == pageRows().constEnd() ? u"Centre d'aide"_s : it->label;
}

const QList<int> &qvtFirstAllowedPageOrder()
{
    static const QList<int> order{0, 1, 5, 22, 23, 24, 6, 7, 8, 9, 10, 11, 12, 13, 26, 25, 14, 27, 28, 30, 31, 33, 2};
    return order;
}

bool qvtCanOpenPage(int pageId, const QVTMobileSession &signedIn, const QVTMobileSession &effective,
                    bool multipleEstablishments)
{
    switch (pageId) {
    case 35:
        return multipleEstablishments;
    case 36:
        return signedIn.can(u"page_business"_s) && signedIn.can(u"page_appel"_s);
    case 34:
        return false;
    default:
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
    return ShellPage::Tickets;
}

bool qvtPageKeepsOwnRefresh(int pageId)
{
    switch (pageId) {
    case 3: case 12: case 13: case 15: case 16: case 17: case 18: case 19:
    case 20: case 21: case 25: case 26: case 33: case 37: case 35:
        return true;
    default:
        return false;
    }
}

bool qvtPageNeedsOrders(int pageId)
{
    return pageId == 1 || pageId == 4 || pageId == 5 || pageId == 7;
}

bool qvtPageNeedsDashboard(int pageId)
{
    return pageId == 0 || pageId == 14;
}
