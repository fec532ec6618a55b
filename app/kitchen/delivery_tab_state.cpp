// The delivery screen's state: which orders it shows, their detail copies,
// the time on the road, and the driver's actions.

#include "kitchen/delivery_tab.h"

#include "client/date_time_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/mobile_api_client_orders.h"
#include "client/money.h"
#include "client/notices.h"
#include "kitchen/mobile_api_client_kitchen.h"
#include "kitchen/order_photo.h"
#include "kitchen/preparation_tab.h"
#include "platform/url_opener.h"


using namespace Qt::Literals::StringLiterals;

namespace {

// The web hosts of the navigation fallbacks.
const QString deliveryStateMapsWebHost = u"https://www.google.com"_s;
const QString deliveryStateWazeWebHost = u"https://www.waze.com"_s;

// Only the two navigation applications' own schemes reach the system this way.
bool deliveryStateOpenAppLink(const QUrl &url)
{
    // The scheme is lower-cased before the comparison, so "WAZE:" and "waze:" pass alike; any
    // other scheme, http included, returns false without reaching the opener, and
    // launchAppWithFallback then goes on to the web link.
    const QString scheme = url.scheme().toLower();
    if (scheme != "waze"_L1 && scheme != "comgooglemaps"_L1)
        return false;
    return QVTUrlOpener::shared().open(url);
}

} // namespace

// openAppLink starts as the scheme-limited opener above; being a public member, it can be replaced
// after construction, and launchAppWithFallback also copes with it being emptied.
DeliveryTabState::DeliveryTabState(DeliveryTabConfig config, QObject *parent)
    : KitchenTabState(parent)
    , openAppLink(deliveryStateOpenAppLink)
    , m_config(std::move(config))
{
}

// ---- lifecycle ----------------------------------------------------------------------

void DeliveryTabState::setConfig(DeliveryTabConfig config)
{
    // Compared before the move: isSharedWith tells whether the new list shares its data with the
    // held one, so a config around the same list counts as unchanged and only signals a change,
    // while a distinct list, even with equal contents, runs a full resync in configReplaced.
    const bool ordersChanged = !config.orders.isSharedWith(m_config.orders);
    m_config = std::move(config);
    configReplaced(ordersChanged);
}

void DeliveryTabState::showNotice(const QString &message)
{
    qvtShowNoticeFromSnackBar(noticeContext(), message);
}

// ---- rules ----------------------------------------------------------------------------

bool DeliveryTabState::isDeliveryOrder(const Order &order)
{
    // An order shows here only with normalized mode "del" or "dbr", status_preparation 2 and
    // status 4 or 6; for example mode "del", preparation 2 and status 5 is left out.
    const QString mode = qvtNormalizeModeKey(order.mode);
    return (mode == "del"_L1 || mode == "dbr"_L1) && order.status_preparation == 2
           && (order.status == 4 || order.status == 6);
}

// Keeps the config's order, so cards follow the shell's list; KitchenTabState's sync also uses
// this list to decide which detail copies survive.
QList<Order> DeliveryTabState::filteredOrders() const
{
    QList<Order> out;
    for (const Order &order : m_config.orders) {
        if (isDeliveryOrder(order))
            out.append(order);
    }
    return out;
}

// Only the first of delivery_started_at, date_envoi and created_at that is not blank is parsed; if
// it does not parse, later candidates are not tried and the clock stands in, which makes the
// elapsed time zero.
QDateTime DeliveryTabState::orderStartAt(const Order &order) const
{
    QString text;
    for (const QString &candidate : {order.delivery_started_at, order.date_envoi, order.created_at}) {
        if (!candidate.trimmed().isEmpty()) {
            text = candidate.trimmed();
            break;
        }
    }
    const std::optional<QDateTime> parsed = text.isEmpty() ? std::nullopt : qvtParseSqlDateTime(text);
    return parsed ? *parsed : clock();
}

// Only status 6 counts time; a start in the future is clamped to 0, and the division truncates, so
// a start 90 500 ms before the clock gives 90 s.
qint64 DeliveryTabState::elapsedSeconds(const Order &order) const
{
    if (order.status != 6)
        return 0;
    const qint64 ms = orderStartAt(order).msecsTo(clock());
    return ms > 0 ? ms / 1000 : 0;
}

int DeliveryTabState::columnsForWidth(int width)
{
    // Strictly above 768: a width of 768 still gets one column, 769 gets three.
    return width > 768 ? 3 : 1;
}

QString DeliveryTabState::deliveryAddress(const Order &order)
{
    // Mode "sp" yields an empty address, which also empties the destination of both navigation
    // links.
    if (qvtNormalizeModeKey(order.mode) == "sp"_L1)
        return {};
    QStringList parts;
    for (const QString &part : {order.adresse.trimmed(), order.complement.trimmed(), qvtNormalizeZip(order.zip),
                                order.city.trimmed(), order.pays.trimmed()}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    // The non-blank parts, zip normalized, are joined by single spaces, e.g. adresse "3 rue X",
    // zip "75001", city "Paris" gives "3 rue X 75001 Paris"; only when every part is blank does
    // the free-text address field stand in.
    return parts.isEmpty() ? order.address.trimmed() : parts.join(u' ');
}

QStringList DeliveryTabState::deliveryNotes(const Order &order)
{
    QStringList notes;
    // Instructions come first; a note equal to them after trimming is dropped, so a copied note
    // shows once.
    for (const QString &text : {order.delivery_instructions.trimmed(), order.note.trimmed()}) {
        if (!text.isEmpty() && !notes.contains(text))
            notes.append(text);
    }
    return notes;
}

QVTMoney DeliveryTabState::deliveryItemsTotal(const Order &order)
{
    // The total is recomputed from order.items through qvtLinesTotal.
    return qvtLinesTotal(order.items);
}

QString DeliveryTabState::encodedDestination(const Order &order)
{
    // As a URI component: letters, digits and -_.!~*'() stay as they are.
    return QString::fromLatin1(QUrl::toPercentEncoding(deliveryAddress(order).trimmed(), "!~*'()"));
}

DeliveryNavigationLinks DeliveryTabState::wazeLinks(const Order &order)
{
    // Both links carry the same encoded destination; the application link comes first because
    // launchAppWithFallback tries it before the web one.
    const QString destination = encodedDestination(order);
    return {u"waze://?q="_s + destination + u"&navigate=yes"_s,
            deliveryStateWazeWebHost + u"/ul?q="_s + destination + u"&navigate=yes"_s};
}

DeliveryNavigationLinks DeliveryTabState::googleMapsLinks(const Order &order)
{
    const QString destination = encodedDestination(order);
    return {u"comgooglemaps://?daddr="_s + destination + u"&directionsmode=driving"_s,
            deliveryStateMapsWebHost + u"/maps/dir/?api=1&destination="_s + destination + u"&travelmode=driving"_s};
}

bool DeliveryTabState::showsPhotoButton(const Order &order)
{
    // Every type except "caisse", compared trimmed and lower-cased, gets the photo button.
    return order.type.trimmed().toLower() != "caisse"_L1;
}

bool DeliveryTabState::showsTrackingLink(const Order &order)
{
    const QString type = order.type.trimmed().toLower();
    // Needs a type other than the two excluded ones plus a non-blank url_tracking;
    // openTrackingLink checks the link again on its own.
    return type != "caisse"_L1 && type != "deliveroo"_L1 && !order.url_tracking.trimmed().isEmpty();
}

// ---- actions ---------------------------------------------------------------------------------

QCoro::Task<> DeliveryTabState::setStatus(Order order, qint64 status)
{
    // runMarkedAction ignores a call for an id already in statusBusyIds, so repeated taps on one
    // card send one request; the last argument asks for a reread of the details after a success,
    // and a failure without a server message shows the fallback text.
    const qint64 id = order.id;
    const auto notice = qvtPreparationPrintNoticeHandler(noticeContext());
    auto run = runMarkedAction(
        statusBusyIds, id,
        [id, status, notice](QVTMobileApiClient &client) { return updateOrderStatus(client, id, status, notice); },
        u"Mise à jour impossible."_s, {}, true);
    co_await std::move(run);
}

void DeliveryTabState::callCustomer(const Order &order)
{
    PreparationTabState::callWithPin(order.phone, order.pin_code);
}

void DeliveryTabState::launchAppWithFallback(const QString &webLink, const QString &appLink)
{
    // StrictMode rejects malformed links instead of repairing them. The application link is used
    // only when it parses, has a scheme, and openAppLink is set and returns true; any of these
    // failing falls through to the web link, opened only if valid.
    const QUrl app(appLink, QUrl::StrictMode);
    if (app.isValid() && !app.scheme().isEmpty() && openAppLink && openAppLink(app))
        return;
    const QUrl web(webLink, QUrl::StrictMode);
    if (web.isValid())
        qvtOpenUrl(web);
}

void DeliveryTabState::openGoogleMaps(const Order &order)
{
    const DeliveryNavigationLinks links = googleMapsLinks(order);
    launchAppWithFallback(links.webLink, links.appLink);
}

void DeliveryTabState::openWaze(const Order &order)
{
    const DeliveryNavigationLinks links = wazeLinks(order);
    launchAppWithFallback(links.webLink, links.appLink);
}

void DeliveryTabState::openTrackingLink(const Order &order)
{
    // A blank tracking link does nothing and shows no notice.
    const QString link = order.url_tracking.trimmed();
    if (link.isEmpty())
        return;
    const QUrl url(link, QUrl::StrictMode);
    // qvtOpenUrl hands over http and https addresses only.
    if (url.isValid())
        qvtOpenUrl(url);
}

// ---- photos ----------------------------------------------------------------------------------

QCoro::Task<> DeliveryTabState::handlePhotoButtonTap(Order order)
{
    // The choice rests on the has_delivery_photo flag of the order passed in; a capture from here
    // always uses the camera, while uploadDeliveryPhoto itself takes any source.
    if (order.has_delivery_photo)
        co_await openDeliveryPhotoPreview(std::move(order));
    else
        co_await uploadDeliveryPhoto(std::move(order), ImagePickSource::Camera);
}

QCoro::Task<> DeliveryTabState::uploadDeliveryPhoto(Order order, ImagePickSource source)
{
    // Both photo paths go through the shared KitchenTabState helpers with the Delivery kind, so
    // the answer is stored and failures reported as for the other kitchen photos.
    auto pending = uploadOrderPhoto(std::move(order), OrderPhotoKind::Delivery, source);
    co_await std::move(pending);
}

QCoro::Task<> DeliveryTabState::openDeliveryPhotoPreview(Order order)
{
    auto pending = openOrderPhotoPreview(std::move(order), OrderPhotoKind::Delivery);
    co_await std::move(pending);
}
