/*
 * Decides which copy of an order the screen shows after a realtime event or a change of its lines,
 * and settles the preparation verdict. qvtMergeOrderForRealtimeSync chooses between a
 * field-by-field merge, the fresh copy keeping a few current values, or the fresh copy alone.
 * Every path ends in qvtEnsureFixedPreparationDuration. That function keeps a verdict only on a
 * finished order whose preparation completed. It borrows the verdict from the other copy, or
 * computes it from the two preparation dates against the 400 and 500 second thresholds.
 */
#include "order_rules.h"

#include "date_time_text.h"
#include "order.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The all-zero SQL date counts as unset, the same as blank text.
const QString kNoDate = u"0000-00-00 00:00:00"_s;

bool isSetDate(const QString &text)
{
    const QString t = text.trimmed();
    return !t.isEmpty() && t != kNoDate;
}

// Finished, prepared, delivered or served.
bool hasFinishedStatus(const Order &order)
{
    return order.status == 1 || order.status == 4 || order.status == 5 || order.status == 10;
}

// A verdict needs both a finished status and a completed preparation; either one alone is not
// enough.
bool hasVerdict(const Order &order)
{
    return hasFinishedStatus(order) && qvtHasCompletedPreparation(order);
}

// Each upper bound is exclusive: 399 s gives 1, 400 gives 2, 499 gives 2 and 500 gives 3.
qint64 stateFromElapsed(qint64 seconds)
{
    if (seconds < kQvtPreparationLongSeconds)
        return 1;
    if (seconds < kQvtPreparationTooLongSeconds)
        return 2;
    return 3;
}

// The reply wins whenever it holds a value, even an empty string or list; only an absent value
// falls back. The result refers to one of the arguments, so callers assign it at once.
template <typename T>
const std::optional<T> &replyElseCurrent(const std::optional<T> &reply, const std::optional<T> &current)
{
    return reply ? reply : current;
}

// An empty reply keeps the current value; any non-empty reply replaces it.
template <typename T>
const T &replyUnlessEmpty(const T &reply, const T &current)
{
    return reply.isEmpty() ? current : reply;
}

} // namespace

// Ids of 0 or below count as missing. When only one side has an id, the comparison moves on to the
// uuids. The reference test needs a non-empty reference on a, so two orders with no id, uuid or
// reference never match.
bool qvtIsSameOrder(const Order &a, const Order &b)
{
    if (a.id > 0 && b.id > 0)
        return a.id == b.id;
    if (!a.uuid.isEmpty() && !b.uuid.isEmpty())
        return a.uuid == b.uuid;
    if (!a.reference.isEmpty())
        return a.reference == b.reference;
    return false;
}

// Both dates must be set, meaning neither blank nor the zero date, besides status_preparation
// being 2.
bool qvtHasCompletedPreparation(const Order &order)
{
    return order.status_preparation == 2 && isSetDate(order.date_envoi) && isSetDate(order.date_preparation);
}

// A stored state above 0 wins. Otherwise the message text decides, and the order of the tests
// matters: "trop élevé" must come before "élevé", which it contains. An order whose preparation
// did not complete is always 0.
qint64 qvtResolvePreparationState(const Order &order)
{
    if (!qvtHasCompletedPreparation(order))
        return 0;
    if (order.preparation_state > 0)
        return order.preparation_state;
    const QString text = order.preparation_duration.trimmed().toLower();
    if (text.isEmpty())
        return 0;
    if (text.contains(u"trop élevé"))
        return 3;
    if (text.contains(u"retard"))
        return 3;
    if (text.contains(u"élevé"))
        return 2;
    if (text.contains(u"dans les temps"))
        return 1;
    return 0;
}

// It uses the same thresholds as stateFromElapsed, so the message and the state always agree.
QString qvtPreparationMessageFromElapsed(qint64 seconds)
{
    const QString label = qvtFormatElapsedLabel(seconds);
    if (seconds < kQvtPreparationLongSeconds)
        return u"Commande préparée dans les temps : "_s + label;
    if (seconds < kQvtPreparationTooLongSeconds)
        return u"Temps de préparation élevé : "_s + label;
    return u"Temps de préparation trop élevé : "_s + label;
}

Order qvtEnsureFixedPreparationDuration(const Order &order, const Order &other)
{
    if (!hasVerdict(order)) {
        // No verdict outside a finished and completed preparation: drop any.
        if (!order.preparation_duration.trimmed().isEmpty() || order.preparation_state > 0)
            return order.copyWith({.preparationDuration = QString(), .preparationState = 0});
        return order;
    }
    // An existing message is kept as it is, even when its state is 0.
    if (!order.preparation_duration.trimmed().isEmpty())
        return order;

    const QString otherDuration = other.preparation_duration.trimmed();
    // The other copy's message is borrowed only when that copy also has a verdict. This order's
    // positive state is kept; otherwise the other's stored state is used, or else the state
    // resolved from its text.
    if (!otherDuration.isEmpty() && hasVerdict(other)) {
        qint64 state = order.preparation_state;
        if (state <= 0)
            state = other.preparation_state > 0 ? other.preparation_state : qvtResolvePreparationState(other);
        return order.copyWith({.preparationDuration = otherDuration, .preparationState = state});
    }

    // As a last resort the verdict comes from the dates. For example, sent at 12:00:00 and
    // prepared at 12:07:30 gives 450 s, state 2. Unparsable dates or a negative span leave the
    // order without a message.
    const auto sent = qvtParseSqlDateTime(order.date_envoi);
    const auto prepared = qvtParseSqlDateTime(order.date_preparation);
    if (!sent || !prepared)
        return order;
    const qint64 elapsed = sent->secsTo(*prepared);
    if (elapsed < 0)
        return order;
    return order.copyWith({.preparationDuration = qvtPreparationMessageFromElapsed(elapsed),
                           .preparationState = stateFromElapsed(elapsed)});
}

Order qvtMergeOrderAfterItemMutation(const Order &current, const Order &reply)
{
    // Identity, platform, amounts and lines come from the reply; contact,
    // address, statuses and preparation from the current order. Where the
    // choice is free, a value the reply carries wins and an empty one keeps
    // the current order's, so nothing the reply leaves out is lost.
    Order m = reply;

    // Optional fields take the reply's value only when it is present, so a reply without the key
    // keeps what is shown.
    m.reference_display = replyElseCurrent(reply.reference_display, current.reference_display);
    m.client_short = replyElseCurrent(reply.client_short, current.client_short);
    m.cover_count = replyElseCurrent(reply.cover_count, current.cover_count);
    m.table_number = replyElseCurrent(reply.table_number, current.table_number);
    m.paid_product_ids = replyElseCurrent(reply.paid_product_ids, current.paid_product_ids);
    m.logo_asset = replyElseCurrent(reply.logo_asset, current.logo_asset);
    m.logo_url = replyElseCurrent(reply.logo_url, current.logo_url);

    // Member pointers let one loop apply the same rule to every text field listed.
    for (auto field : {&Order::photo_ready_url, &Order::photo_delivery_url, &Order::platform_ready_at,
                       &Order::platform_estimation, &Order::created_at, &Order::rayon_display_mode,
                       &Order::article_display_mode,
                       // free choice: the reply unless it has none
                       &Order::uuid, &Order::platform_client, &Order::restaurant_uuid, &Order::restaurant_name,
                       &Order::platform_label, &Order::support_phone, &Order::support_pin_code,
                       &Order::delivery_phone, &Order::delivery_pin_code, &Order::driver_name,
                       &Order::driver_photo_url}) {
        m.*field = replyUnlessEmpty(reply.*field, current.*field);
    }
    m.vat_lines = replyUnlessEmpty(reply.vat_lines, current.vat_lines);
    m.payment_lines = replyUnlessEmpty(reply.payment_lines, current.payment_lines);
    m.catalog_rayons = replyUnlessEmpty(reply.catalog_rayons, current.catalog_rayons);
    m.catalog_products = replyUnlessEmpty(reply.catalog_products, current.catalog_products);
    // An integrator id below 1 counts as unknown and keeps the current one.
    if (m.integrator_id < 1)
        m.integrator_id = current.integrator_id;
    // A reply without the kitchen's priority does not clear it.
    if (m.prepare_priority == 0)
        m.prepare_priority = current.prepare_priority;

    // The line change does not touch these: they stay as shown.
    m.status = current.status;
    m.status_preparation = current.status_preparation;
    m.payment_status = current.payment_status;
    for (auto field : {&Order::note, &Order::delivery_instructions, &Order::url_tracking, &Order::phone,
                       &Order::pin_code, &Order::adresse, &Order::complement, &Order::zip, &Order::city,
                       &Order::pays, &Order::preparation_duration, &Order::date_envoi, &Order::date_preparation,
                       &Order::delivery_started_at}) {
        m.*field = current.*field;
    }
    m.preparation_state = current.preparation_state;
    return m;
}

Order qvtMergeOrderForRealtimeSync(const Order &current, const Order &fresh)
{
    // Same id with all four states unchanged: the fields are merged as after a line change, and
    // the verdict can be borrowed from the current copy.
    if (fresh.id > 0 && current.id > 0 && fresh.id == current.id && fresh.status == current.status
        && fresh.status_preparation == current.status_preparation && fresh.payment_status == current.payment_status
        && fresh.preparation_state == current.preparation_state) {
        return qvtEnsureFixedPreparationDuration(qvtMergeOrderAfterItemMutation(current, fresh), current);
    }
    // Same id but some state changed: the fresh copy wins. Only its absent optionals and empty
    // display modes are refilled from the current copy, because copyWith cannot clear them.
    if (fresh.id > 0 && fresh.id == current.id) {
        OrderChanges keep;
        if (!fresh.cover_count)
            keep.coverCount = current.cover_count;
        if (!fresh.table_number)
            keep.tableNumber = current.table_number;
        if (!fresh.paid_product_ids)
            keep.paidProductIds = current.paid_product_ids;
        if (fresh.rayon_display_mode.isEmpty())
            keep.rayonDisplayMode = current.rayon_display_mode;
        if (fresh.article_display_mode.isEmpty())
            keep.articleDisplayMode = current.article_display_mode;
        return qvtEnsureFixedPreparationDuration(fresh.copyWith(keep), current);
    }
    // A different or missing id: the fresh copy stands alone and is its own verdict source, so
    // only its message or its dates can give a verdict.
    return qvtEnsureFixedPreparationDuration(fresh, fresh);
}
