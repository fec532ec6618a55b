#pragma once

// The demo backend's sample data, one file per subsystem; each registers its
// routes on the server.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QDate>
#include <QString>
#include <QtGlobal>

#include "fake_backend.h"

#include <functional>
#include <optional>

class FakeBackend;
class QDate;
class QDateTime;
class QImage;

struct DemoState;
struct FakeReply;
struct FakeRequest;

// A picture as PNG bytes. The demo runs without a GUI application: what it
// draws uses shapes only, never a font (Qt stops a program that asks for one).
QByteArray demoPng(const QImage &image);

// A refusal: {"ok": false, "message": …} with an HTTP status.
FakeReply refusal(const QString &message, int status);
// The request carries the signed-in session's token.
bool authorised(const FakeRequest &request, const DemoState &state);

void demoRegisterSession(FakeBackend &server, DemoState &state);
void demoRegisterOrders(FakeBackend &server, DemoState &state);
// The support code of the signed-in establishment.
void demoRegisterSupport(FakeBackend &server, DemoState &state);
// The support tickets and their conversations, kept in memory.
void demoRegisterSupportTickets(FakeBackend &server, DemoState &state);
// The help centre's topics and their picture.
void demoRegisterHelpCenter(FakeBackend &server, DemoState &state);
// The business settings record (after demoRegisterPrinterDirectory).
void demoRegisterBusinessSettings(FakeBackend &server, DemoState &state);
// The outside address service (QVT_PLACES_HOST pointed here).
void demoRegisterPlaces(FakeBackend &server);
// The delivery platforms' shop fronts (one online, one paused).
void demoRegisterVirtualRestaurants(FakeBackend &server, DemoState &state);
// The QR time clock (badge codes, scans).
void demoRegisterPointage(FakeBackend &server, DemoState &state);
// The point of sale: the cash register's state and new orders.
void demoRegisterPos(FakeBackend &server, DemoState &state);
// The cash register's actions on one order: payments and refunds, mode,
// status, deletion, merge, covers and history (after demoRegisterOrders).
void demoRegisterCashRegister(FakeBackend &server, DemoState &state);
// Print answers (handled directory jobs) and the periodic Z print view.
void demoRegisterPrinting(FakeBackend &server);
// The printer directory (after demoRegisterSession).
void demoRegisterPrinterDirectory(FakeBackend &server, DemoState &state);
// The back office's ticket appearance page, for the signed-in session.
void demoRegisterTicketAppearance(FakeBackend &server, DemoState &state);
// The service's shared pictures (the default product picture, the order
// channels' logos), from the program's own images.
void demoRegisterSharedImages(FakeBackend &server);
// The whole dashboard record, start prompts, the cash register's actions and
// tickets, and the time clock's manual toggles (after the orders and the point
// of sale, whose dashboard and cash-register routes it replaces).
void demoRegisterDashboard(FakeBackend &server, DemoState &state);
// The losses of the asked days, with trends against the days before (after
// demoRegisterOrders).
void demoRegisterLosses(FakeBackend &server, DemoState &state);
// The losses of the sample data over business days first..last, in cents, as
// the losses page lists them (the dashboard shows the same figures).
struct DemoLosses
{
    qint64 platforms = 0;    // shop fronts paused or offline
    qint64 articles = 0;     // articles out of stock
    qint64 unpaidOrders = 0; // orders not paid
    int unpaidCount = 0;
    qint64 total() const { return platforms + articles + unpaidOrders; }
};
DemoLosses demoLosses(DemoState &state, const QDate &first, const QDate &last);
// The multi-restaurant endpoint (after demoRegisterSession).
void demoRegisterEstablishments(FakeBackend &server, DemoState &state);
// The order editor's customer and loyalty: customer search and update,
// delivery quotes, the loyalty of an order (after demoRegisterOrders).
void demoRegisterCustomers(FakeBackend &server, DemoState &state);
// The customer directory with each customer's detail, and the loyalty
// programme (its settings, articles and rewards), kept in memory.
void demoRegisterCrm(FakeBackend &server, DemoState &state);
// The accounting record from the sample orders, its CSV export, the print
// dispatch and the ticket print views (after demoRegisterOrders and the
// printing, whose accounting dispatch it replaces).
void demoRegisterCompta(FakeBackend &server, DemoState &state);
// The catalogue's photos and the order line endpoints (after demoRegisterOrders).
void demoRegisterCatalogue(FakeBackend &server, DemoState &state);
// The order with the catalogue embedded, its photos on the server's origin.
QJsonObject demoWithCatalogue(const QJsonObject &order, const QString &origin);
// The catalogue pages' reads: rayons, articles, the mobile catalogue and the
// back office's list pages (after demoRegisterCatalogue, whose photos it uses).
void demoRegisterInventory(FakeBackend &server, DemoState &state);
// The option groups and options of the Options page, with their writes and
// the Uber shop front's options.
void demoRegisterOptions(FakeBackend &server, DemoState &state);
// The kitchen: its feed with zones and line changes, platform orders and the
// order actions (after demoRegisterOrders).
void demoRegisterKitchen(FakeBackend &server, DemoState &state);
// The internal call board and its tap action (after demoRegisterOrders).
void demoRegisterCallBoard(FakeBackend &server, DemoState &state);
// The delivery map: deliveries, drivers and their live positions, the
// assignment endpoint, and the outside map service's geocoding.
void demoRegisterDeliveryMap(FakeBackend &server, DemoState &state);
// The dining room's table plan with seated eat-in orders (after demoRegisterOrders).
void demoRegisterTablePlan(FakeBackend &server, DemoState &state);
// The map service's tiles and directions (the fallback asks it first).
std::optional<FakeReply> demoDeliveryMapService(const FakeRequest &request);
// The public call screen: its opening, settings, board, warm-ups and voices,
// and the board pushed to call screens on the orders socket (after
// demoRegisterOrders).
void demoRegisterPublicCallScreen(FakeBackend &server, DemoState &state);
// The web back office's integrations page (signed-in session only).
void demoRegisterIntegrations(FakeBackend &server, DemoState &state);
// The ordering site's record, reviews and custom domain flow.
void demoRegisterSiteCommande(FakeBackend &server, DemoState &state);

// The reports' breakdowns endpoint.
void demoRegisterReports(FakeBackend &server, DemoState &state);
// The user accounts with their pictures and the role permissions of the
// settings endpoint (after every other user of the settings endpoint).
void demoRegisterUsers(FakeBackend &server, DemoState &state);
// The HACCP log lists, their photos and the log photo action.
void demoRegisterHaccp(FakeBackend &server, DemoState &state);
// The cleaning plan and its saves (called by demoRegisterHaccp); the cleaning
// and oil change actions of the dashboard hygiene endpoint (none: not theirs);
// the entries saved so far, newest first.
void demoRegisterHaccpCleaning(FakeBackend &server, DemoState &state);
std::optional<FakeReply> demoHaccpCleaningAction(const QString &action, const QJsonObject &body);
QJsonArray demoHaccpSavedCleanings();
QJsonArray demoHaccpSavedOils();
// The cleaning elements due now (plan elements whose time has come, free ones).
QStringList demoHaccpCleaningDue();
// The day's hygiene as the record lists have it: per module the entries of
// the business day (and, for the oils, the last change), the equipment still
// to read in the current slot, and the day's non-conforming entries as the
// overview lists them.
struct DemoHaccpDay
{
    QMap<QString, int> countToday; // module key → entries of the day
    QDate lastOilChange;
    int temperaturesDue = 0;
    QJsonArray anomalies;
};
DemoHaccpDay demoHaccpDay();
// The dashboard's "hygiene" block: the day's tasks, the eight modules (the
// temperatures one due at that time) and the day's anomalies, counted from
// the record lists.
QJsonObject demoHygieneBlock(qint64 temperatureDueAtMs);

// ---- The one story of the sample data (demo_story.cpp) -------------------
// Every page derives its figures from the same orders: the live orders of
// the day (the orders demo's) and the business days of history before them.

constexpr int kDemoHistoryDays = 60;
QString demoSql(const QDateTime &t);
QDateTime demoParseSql(const QString &text);
// The business day of a moment: it starts at 04:00 (the "dbt_service" setting).
QDate demoBusinessDay(const QDateTime &at);
QDateTime demoServiceStart(const QDate &businessDay);
QDateTime demoServiceEnd(const QDate &businessDay); // one second before the next start
// A line of a product of the demo's catalogue, at its price.
QJsonObject demoLine(qint64 lineId, const QString &name, qint64 quantity);
QString demoProductSection(const QString &name);
int demoProductVatRate(const QString &name);
const QStringList &demoSections();
QString demoSectionColour(const QString &section);
// The order's amount (lines with their options, delivery fee, less its
// discounts), its VAT lines at each line's rate and its payment status
// (0 nothing paid, 1 paid, 2 partly paid) follow from the rest.
void demoCompleteOrder(QJsonObject &order);
qint64 demoNetPaidCents(const QJsonObject &order);
// Order statuses: the final one of a mode (servie, livrée, terminée), the
// next one of an order moving on, the preparation state of a status.
int demoFinalStatus(const QString &mode);
int demoNextStatus(int status, const QString &mode);
int demoPreparationStatus(int status);
bool demoIsCancelled(int status);
bool demoIsFinished(int status);
// A delivery by the restaurant still to make: taken, in preparation,
// prepared or on its way (as the delivery tab and the map list them).
bool demoIsDeliveryToDo(const QJsonObject &order);
// Served or delivered and not paid: a loss.
bool demoIsUnpaidLoss(const QJsonObject &order);
void demoSetStatus(QJsonObject &order, int status);
// The addresses the restaurant delivers to (a point when it is known, else
// 0: the delivery map geocodes the address), one per order by its id.
struct DemoDeliveryAddress
{
    QString street; // may be empty: the zip and city only
    QString zip;
    QString city;
    double lat = 0;
    double lng = 0;
};
const QList<DemoDeliveryAddress> &demoDeliveryAddresses();
const DemoDeliveryAddress &demoDeliveryAddressOf(qint64 orderId);
void demoSetDeliveryAddress(QJsonObject &order, const DemoDeliveryAddress &address);
QJsonObject demoSampleOrder(qint64 id, const QString &customer, const QString &mode, const QString &type, int status,
                            const QDateTime &createdAt, const QJsonArray &items);
// Pays what is still due the way the order's origin pays (platform, online,
// card, or cash with a note handed over).
void demoPayInFull(QJsonObject &order, qint64 paymentId);
// The orders of the history created within the bounds, newest first; one
// of them by uuid (or by id when the uuid is blank).
QList<QJsonObject> demoHistoryOrders(const QString &startSql, const QString &endSql);
std::optional<QJsonObject> demoHistoryOrder(const QString &uuid, qint64 id);
// Live and past orders created within the bounds (business days first..last).
QList<QJsonObject> demoOrdersBetween(DemoState &state, const QDateTime &from, const QDateTime &to);
QList<QJsonObject> demoOrdersOfDays(DemoState &state, const QDate &first, const QDate &last);
// What a set of orders comes to, as every page counts it.
struct DemoFigures
{
    qint64 salesCents = 0;  // payments less refunds
    int orders = 0;         // every order
    int paidOrders = 0;     // paid in full
    int preparing = 0;      // status "en préparation"
    int cancelled = 0;
    qint64 unpaidCents = 0; // served or delivered, not paid
    int unpaidCount = 0;
};
DemoFigures demoFigures(const QList<QJsonObject> &orders);
struct DemoTrend
{
    QString direction; // "up", "down" or "vide"
    qint64 percent = 0;
};
DemoTrend demoTrend(double now, double before);
// The demo's business settings record as saved (set by demoRegisterBusinessSettings).
QJsonObject demoBusinessSettings(const DemoState &state);
// The average preparation time, in seconds, of the orders prepared over the
// last 30 business days (0 when none).
qint64 demoAveragePreparationSeconds(DemoState &state);

// An establishment of the demo account as the lists show it.
struct DemoEstablishmentCard
{
    qint64 id = 0;
    QString name;
    QString address;
};

// What the demo routes share (the signed-in sample user, the sample orders...).
struct DemoState
{
    qint64 entreprise = 1;
    QString token = QStringLiteral("demo-token");
    // Adds an empty counter order to the sample orders (pushed to the
    // realtime channel) and returns it; set by the orders.
    std::function<QJsonObject()> newOrder;
    // The sample orders, newest first, one of them removed, and the push of
    // a change on the realtime channel; set by the orders.
    std::function<QList<QJsonObject> &()> orderList;
    std::function<void(qint64 id)> removeOrder;
    std::function<void(const QString &reason)> ordersChanged;
    bool chefSignedIn = false; // an unlock code switched to the kitchen chef
    // Set by demoRegisterSession: the account's establishments, and the
    // administrator's sign-in payload in one of them (none: unknown id).
    std::function<QList<DemoEstablishmentCard>()> establishmentList;
    std::function<std::optional<QJsonObject>(qint64 entreprise)> authPayloadFor;
    // Set by the orders: the sample order of an id, changed in place (null: none).
    std::function<QJsonObject *(qint64 id)> orderById;
    // Further actions of the settings endpoint: a reply, or none when the
    // request is not theirs.
    std::function<std::optional<FakeReply>(const FakeRequest &)> settingsActions;
    // The stored role permissions applied to a sign-in payload's permissions
    // (role "1", "2"…); set by the users settings.
    std::function<void(const QString &role, QJsonObject &permissions)> applyRolePermissions;
    // The business settings record as saved; set by the business settings.
    std::function<QJsonObject()> businessSettings;
    // Whether the cash register is open; set by the dashboard.
    std::function<bool()> caisseOpen;
};
