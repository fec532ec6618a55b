#pragma once

// The pages of the home shell by id: their permission keys, their menu
// labels, the search order of the first allowed page and which pages keep
// their own refresh. Pure functions; the shell state applies them.

#include <QList>
#include <QString>

struct QVTMobileSession;

// The ids the shell's code names.
namespace ShellPage {
inline constexpr int Dashboard = 0;
inline constexpr int Orders = 1;
inline constexpr int Tickets = 2;
inline constexpr int HelpCenter = 3;
inline constexpr int OrderEditor = 4;
inline constexpr int Preparation = 5;
inline constexpr int CallBoard = 6;
inline constexpr int Reports = 7;
inline constexpr int Perte = 8;
inline constexpr int Articles = 9;
inline constexpr int Rayons = 10;
inline constexpr int Options = 11;
inline constexpr int Comptabilite = 12;
inline constexpr int Pointage = 13;
inline constexpr int HygieneOverview = 14;
inline constexpr int Tracabilite = 15;
inline constexpr int Temperatures = 16;
inline constexpr int Rechauffement = 17;
inline constexpr int EtiquetageDlc = 18;
inline constexpr int Refroidissement = 19;
inline constexpr int GestionHuiles = 20;
inline constexpr int PlanNettoyage = 21;
inline constexpr int Delivery = 22;
inline constexpr int DeliveryMap = 23;
inline constexpr int TablePlan = 24;
inline constexpr int Loyalty = 25;
inline constexpr int Clients = 26;
inline constexpr int Business = 27;
inline constexpr int Users = 28;
inline constexpr int Permissions = 30;
inline constexpr int Integrations = 31;
inline constexpr int SiteCommande = 33;
// An id that no one may open and the menu never shows.
inline constexpr int Closed = 34;
inline constexpr int MultiRestaurant = 35;
inline constexpr int CallScreenSettings = 36;
inline constexpr int Decongelation = 37;
} // namespace ShellPage

// The permission key of a page ("" for a page anyone may open: 2, 3, ids
// outside 0..37). Pages 35 and 36 have rules of their own (qvtCanOpenPage).
QString qvtPagePermissionKey(int pageId);

// The page's label as the menu shows it ("" for pages without one: 4, 34;
// "Multi-restaurant" for 35; unknown ids show the help centre's).
QString qvtPageLabel(int pageId);

// The order in which the first allowed page is searched.
const QList<int> &qvtFirstAllowedPageOrder();

// The permission rule. signedIn is the session of the sign-in, effective the
// re-read one when there is one (else the same); multipleEstablishments
// decides page 35.
bool qvtCanOpenPage(int pageId, const QVTMobileSession &signedIn, const QVTMobileSession &effective,
                    bool multipleEstablishments);

// The first page of the search order that the rule allows (2 at the latest).
int qvtFirstAllowedPage(const QVTMobileSession &signedIn, const QVTMobileSession &effective,
                        bool multipleEstablishments);

// Pages shown without the shell's pull-to-refresh (their own refresh, or none).
bool qvtPageKeepsOwnRefresh(int pageId);

// Pages whose body waits for the orders list / the dashboard record.
bool qvtPageNeedsOrders(int pageId);
bool qvtPageNeedsDashboard(int pageId);
