// The reports' rows per sales platform and per preparation.

#include "reports/report_platform_rows.h"

#include "client/app_settings.h"
#include "client/date_time_text.h"
#include "client/json_coercion.h"
#include "reports/reports_tab_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The most preparation rows built. Keys beyond it in prepKeys order are dropped, and integrations
// come last in that order.
constexpr int kReportRowsMaxPrep = 40;

const QString &reportRowsDefaultAsset()
{
    // The fallback image for keys with no image of their own, including integrations without a
    // logo.
    static const QString asset = u"assets/images/logo-quorvante.png"_s;
    return asset;
}

bool reportRowsIsDeliveryMode(const QString &mode)
{
    return mode == "del"_L1 || mode == "dbr"_L1 || mode == "dbu"_L1 || mode == "dbd"_L1 || mode == "dbp"_L1
        || mode == "livraison"_L1;
}

// Halves away from zero.
qint64 reportRowsRounded(double value)
{
    // std::round rounds halves away from zero: 2.5 gives 3 and −2.5 gives −3.
    return qint64(std::round(value));
}

struct ReportRowsPrepSums
{
    // Total seconds and count for each row key. The counts are summed in the preparation lambda of
    // buildPlatformAndPrepRows.
    QHash<QString, ReportPrepAgg> byKey;

    double mean(const QString &key) const
    {
        const auto it = byKey.constFind(key);
        if (it == byKey.constEnd() || it->count < 1)
            return 0;
        // A key with no timed order gives 0, so its row shows 0 and its delta is taken against 0.
        return double(it->totalSeconds) / double(it->count);
    }
};

} // namespace

QString reportWebImageUrl(const QString &path)
{
    // The origin comes from the QVT_WEB_ORIGIN setting, with a default. Trailing slashes are
    // removed so that joining it with a path starting with "/" gives exactly one slash.
    QString origin = qvtSetting("QVT_WEB_ORIGIN", u"https://quorvante.fr"_s).trimmed();
    while (origin.endsWith(u'/'))
        origin.chop(1);
    return origin + path;
}

QString safeLower(const QString &text)
{
    // Used for both sides of every name lookup, so the brandsByName keys and the looked-up names
    // trim and lower-case in the same way.
    return text.trimmed().toLower();
}

QString basePlatformLabel(const QString &key)
{
    static const QHash<QString, QString> labels{
        {u"ae"_s, u"A emporter"_s}, {u"sp"_s, u"Sur place"_s},     {u"livraison"_s, u"Livraison"_s},
        {u"uber"_s, u"Uber Eats"_s}, {u"deliveroo"_s, u"Deliveroo"_s}, {u"web"_s, u"Site web"_s},
        {u"caisse"_s, u"Caisse"_s}};
    // An unknown key gives its upper-cased self, for example "caisse" without an entry would read
    // "CAISSE". Integration and brand keys get their labels from meta instead.
    return labels.value(key, key.toUpper());
}

QString basePlatformImageUrl(const QString &key)
{
    static const QHash<QString, QString> paths{
        {u"ae"_s, u"/shared_restaurants/images/ae.png"_s},
        {u"sp"_s, u"/shared_restaurants/images/sp.png"_s},
        {u"livraison"_s, u"/shared_restaurants/images/del.png"_s},
        {u"uber"_s, u"/shared_restaurants/images/logo-uber.png"_s},
        {u"deliveroo"_s, u"/shared_restaurants/images/logo-deliveroo.png"_s},
        {u"web"_s, u"/shared_restaurants/images/logo-web.png"_s}};
    const auto it = paths.constFind(key);
    // Only six keys have a path. Any other key, "caisse" included, gives an empty URL.
    return it == paths.constEnd() ? QString() : reportWebImageUrl(*it);
}

QString basePlatformAsset(const QString &key)
{
    static const QHash<QString, QString> assets{{u"ae"_s, u"assets/images/ae.png"_s},
                                                {u"sp"_s, u"assets/images/sp.png"_s},
                                                {u"livraison"_s, u"assets/images/del.png"_s},
                                                {u"uber"_s, u"assets/images/logo-uber.png"_s},
                                                {u"deliveroo"_s, u"assets/images/logo-deliveroo.png"_s},
                                                {u"web"_s, u"assets/images/logo-web.png"_s}};
    return assets.value(key, reportRowsDefaultAsset());
}

QString extractPlatformClientName(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // platform_client is JSON text. Unreadable JSON, or JSON that is not an object, gives no name.
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8());
    if (!doc.isObject())
        return {};
    const QJsonObject object = doc.object();
    QString name = qvtString(object.value(u"name"_s)).trimmed();
    if (name.isEmpty())
        name = qvtString(object.value(u"display_name"_s)).trimmed();
    if (!name.isEmpty())
        return name;
    const QJsonValue customer = object.value(u"customer"_s);
    if (!customer.isObject())
        return {};
    const QJsonObject c = customer.toObject();
    for (const QString &key : {u"name"_s, u"full_name"_s, u"display_name"_s}) {
        if (const QString value = qvtString(c.value(key)).trimmed(); !value.isEmpty())
            return value;
    }
    return {};
}

std::optional<QString> resolveBrandKeyForOrder(const Order &order, const QHash<QString, QString> &brandsByUuid,
                                               const QHash<QString, QString> &brandsByName)
{
    // Lookups run in order: restaurant uuid, restaurant name, platform client name, customer. The
    // first key found wins. The uuid is lower-cased and the names pass through safeLower, matching
    // how the keys are stored.
    if (const QString uuid = order.restaurant_uuid.trimmed(); !uuid.isEmpty()) {
        if (const auto it = brandsByUuid.constFind(uuid.toLower()); it != brandsByUuid.constEnd())
            return *it;
    }
    const QString restaurant = order.restaurant_name.trimmed();
    if (!restaurant.isEmpty()) {
        if (const auto it = brandsByName.constFind(safeLower(restaurant)); it != brandsByName.constEnd())
            return *it;
    }
    if (const QString client = extractPlatformClientName(order.platform_client); !client.isEmpty()) {
        if (const auto it = brandsByName.constFind(safeLower(client)); it != brandsByName.constEnd())
            return *it;
    }
    if (const QString customer = order.customer.trimmed(); !customer.isEmpty()) {
        if (const auto it = brandsByName.constFind(safeLower(customer)); it != brandsByName.constEnd())
            return *it;
    }
    return std::nullopt;
}

std::optional<QString> rowKeyForOrder(const Order &order, const QHash<QString, QString> &brandsByUuid,
                                      const QHash<QString, QString> &brandsByName,
                                      const QHash<qint64, QString> &integrationKeys)
{
    if (order.integrator_id > 0) {
        // An integrator order has a row only if its integrator is in integrationKeys.
        // buildPlatformAndPrepRows fills that map from the current and previous orders before any
        // row is keyed.
        const auto it = integrationKeys.constFind(order.integrator_id);
        if (it == integrationKeys.constEnd())
            return std::nullopt;
        return *it;
    }
    const QString type = safeLower(order.type);
    // Only these two types resolve to brand rows, and an order that matches no brand has no row. A
    // "web" order is classed by its mode below.
    if (type == "uber"_L1 || type == "deliveroo"_L1)
        return resolveBrandKeyForOrder(order, brandsByUuid, brandsByName);
    // Here the mode is only trimmed and lower-cased, with no other normalisation.
    const QString mode = safeLower(order.mode);
    if (mode == "ae"_L1 || mode == "sp"_L1)
        return mode;
    if (reportRowsIsDeliveryMode(mode))
        return u"livraison"_s;
    // Every other order, counter sales included, belongs to no row.
    return std::nullopt;
}

std::optional<QDateTime> parseDateOrTimeWithAnchor(const QString &text, const std::optional<QDateTime> &anchor)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (const auto full = qvtParseSqlDateTime(trimmed))
        return full;
    static const QRegularExpression bareTime(u"^\\d{1,2}:\\d{2}(:\\d{2})?$"_s);
    // A bare time needs an anchor. Text that is neither a full SQL date-time nor a bare time gives
    // none.
    if (!anchor || !bareTime.match(trimmed).hasMatch())
        return std::nullopt;
    const QStringList parts = trimmed.split(u':');
    const auto part = [&parts](qsizetype index) {
        // A missing seconds part reads as 0.
        if (index >= parts.size())
            return 0;
        bool ok = false;
        const int value = parts.at(index).toInt(&ok);
        return ok ? value : 0;
    };
    // Hours up to 99 are let through and carry over: "25:30" gives 91800 s, which is 01:30 on the
    // next day.
    const qint64 secondsOfDay = qint64(part(0)) * 3600 + part(1) * 60 + part(2);
    // Hours past 23 carry over onto the next days, as a calendar does.
    const QDateTime midnight(anchor->date(), QTime(0, 0));
    QDateTime candidate = midnight.addSecs(secondsOfDay);
    // A time before the anchor moves to the next day. With an anchor at 23:50, "00:10" would fall
    // before it, so it becomes 00:10 the next day, 20 minutes later.
    if (candidate < *anchor)
        candidate = candidate.addDays(1);
    return candidate;
}

namespace {

// A local wall-clock time read from "YYYY-MM-DD HH:MM:SS" (fields in range)
// or, with a day given, from a bare "H:MM[:SS]".
struct ReportRowsWallTime
{
    // Stores a Julian day number and the seconds into that day.
    qint64 julianDay = 0;
    qint64 secondOfDay = 0;
};

bool reportRowsDigits(QStringView text, qsizetype from, qsizetype count, int &out)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        // Reads digits only, with no sign, and leaves out untouched when it finds a non-digit.
        value = value * 10 + (c - u'0');
    }
    out = value;
    return true;
}

std::optional<ReportRowsWallTime> reportRowsFullTime(QStringView text)
{
    // Fixed separator positions; any other length or punctuation is left to the general reader.
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':'
        || text[16] != u':')
        return std::nullopt;
    int y, mo, d, h, mi, se;
    if (!reportRowsDigits(text, 0, 4, y) || !reportRowsDigits(text, 5, 2, mo) || !reportRowsDigits(text, 8, 2, d)
        || !reportRowsDigits(text, 11, 2, h) || !reportRowsDigits(text, 14, 2, mi)
        || !reportRowsDigits(text, 17, 2, se))
        return std::nullopt;
    // The month is checked before daysInMonth is called, so the QDate built there is always from a
    // valid month.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > QDate(y, mo, 1).daysInMonth() || h > 23 || mi > 59 || se > 59)
        return std::nullopt; // out-of-range fields: the general reader normalises them
    return ReportRowsWallTime{QDate(y, mo, d).toJulianDay(), qint64(h) * 3600 + mi * 60 + se};
}

// Any "YYYY-MM-DD HH:MM:SS" of digits, its fields carried over as the
// general reader does (month 13 → January next, day 0 → the day before,
// year 0 → 1 BC), as a wall time; none for another shape.
std::optional<ReportRowsWallTime> reportRowsCarriedTime(QStringView text)
{
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':'
        || text[16] != u':')
        return std::nullopt;
    int y, mo, d, h, mi, se;
    if (!reportRowsDigits(text, 0, 4, y) || !reportRowsDigits(text, 5, 2, mo) || !reportRowsDigits(text, 8, 2, d)
        || !reportRowsDigits(text, 11, 2, h) || !reportRowsDigits(text, 14, 2, mi)
        || !reportRowsDigits(text, 17, 2, se))
        return std::nullopt;
    const qint64 months = qint64(y) * 12 + (mo - 1);
    // Floor division, so negative month counts also land in the earlier year.
    const qint64 year = months >= 0 ? months / 12 : -((-months + 11) / 12);
    const int month = int(months - year * 12) + 1;
    const qint64 seconds = qint64(h) * 3600 + mi * 60 + se;
    // QDate has no year 0, so years 0 and below move down one. For "0000-00-00 00:00:00", months
    // is −1, giving year −1 and month 12, so QDate year −2, December. The day 0 then steps back
    // one day.
    const QDate first(int(year <= 0 ? year - 1 : year), month, 1);
    if (!first.isValid())
        return std::nullopt;
    // Seconds of a day or more carry into the day; the remainder stays as the time of day.
    return ReportRowsWallTime{first.toJulianDay() + (d - 1) + seconds / 86400, seconds % 86400};
}

// Seconds since the epoch of a local wall time. The offset from UTC is
// looked up once per hour of the calendar (it only changes on the hour).
qint64 reportRowsEpochSeconds(const ReportRowsWallTime &t)
{
    // The cache is static, keyed by calendar hour, and grows with each distinct hour seen.
    static QHash<qint64, int> offsets;
    const qint64 hourKey = t.julianDay * 24 + t.secondOfDay / 3600;
    auto it = offsets.constFind(hourKey);
    if (it == offsets.constEnd()) {
        const QDateTime probe(QDate::fromJulianDay(t.julianDay), QTime(int(t.secondOfDay / 3600), 0));
        // The probe is taken at the whole hour. A local time that cannot exist, so the probe is
        // invalid, uses an offset of 0.
        it = offsets.insert(hourKey, probe.isValid() ? probe.offsetFromUtc() : 0);
    }
    // Subtracting the cached offset turns the local wall seconds into seconds since the epoch.
    return (t.julianDay - 2440588) * 86400 + t.secondOfDay - *it;
}

} // namespace

std::optional<qint64> prepSecondsFromOrderDates(const Order &order)
{
    // The start is date_envoi and the end is date_preparation. A blank bound gives none.
    const QStringView start = QStringView(order.date_envoi).trimmed();
    const QStringView end = QStringView(order.date_preparation).trimmed();
    if (start.isEmpty() || end.isEmpty())
        return std::nullopt;
    // The usual texts, read without building date-times.
    if (const auto t0 = reportRowsFullTime(start)) {
        std::optional<ReportRowsWallTime> t1 = reportRowsFullTime(end);
        const qint64 from = reportRowsEpochSeconds(*t0);
        // An end of 4 to 8 characters holding a colon could be "H:MM" through "HH:MM:SS".
        if (!t1 && end.size() >= 4 && end.size() <= 8 && end.count(u':') >= 1) {
            // A bare time of day: on the start's day, else the next one.
            const QList<QStringView> parts = end.split(u':');
            bool plain = parts.size() <= 3;
            for (const QStringView part : parts)
                plain = plain && !part.isEmpty() && part.size() <= 2;
            // The hour has one or two digits, the minutes two, and the seconds two if present.
            // Here hours above 23 are refused rather than carried over.
            if (plain && parts.at(0).size() >= 1 && parts.at(1).size() == 2 && (parts.size() < 3 || parts.at(2).size() == 2)) {
                int h = 0, m = 0, sec = 0;
                if (reportRowsDigits(parts.at(0), 0, parts.at(0).size(), h) && reportRowsDigits(parts.at(1), 0, 2, m)
                    && (parts.size() < 3 || reportRowsDigits(parts.at(2), 0, 2, sec)) && h <= 23) {
                    ReportRowsWallTime same{t0->julianDay, qint64(h) * 3600 + m * 60 + sec};
                    // The comparison is in epoch seconds: a start at 23:50 with the end "00:05"
                    // puts the end on the next day, 15 minutes later.
                    if (reportRowsEpochSeconds(same) < from)
                        same.julianDay += 1;
                    t1 = same;
                }
            }
        }
        if (t1) {
            const qint64 to = reportRowsEpochSeconds(*t1);
            // An end before the start gives none rather than a negative time.
            if (to < from)
                return std::nullopt;
            return to - from;
        }
        // An end days before the start (the backend's "0000-00-00 00:00:00"
        // for "not yet") runs backwards whatever the offsets from UTC.
        if (const auto carried = reportRowsCarriedTime(end)) {
            const qint64 endWall = carried->julianDay * 86400 + carried->secondOfDay;
            // The wall times are compared with a two-day margin, so an end this far back gives
            // none without the general reader running. Other unreadable ends fall through to it.
            if (endWall < t0->julianDay * 86400 + t0->secondOfDay - 2 * 86400)
                return std::nullopt;
        }
    }
    // On the general path the start gets no anchor, so a bare time as the start gives none.
    const auto t0 = parseDateOrTimeWithAnchor(order.date_envoi, std::nullopt);
    if (!t0)
        return std::nullopt;
    const auto t1 = parseDateOrTimeWithAnchor(order.date_preparation, t0);
    if (!t1 || *t1 < *t0)
        return std::nullopt;
    // Milliseconds are cut down to whole seconds. The value is never negative, because t1 is not
    // before t0.
    return t0->msecsTo(*t1) / 1000;
}

ReportPlatformAndPrepRows buildPlatformAndPrepRows(const ReportsData &data)
{
    QHash<QString, ReportPlatformVisualMeta> meta;
    // The three base rows start with their fixed labels and images.
    for (const QString &key : {u"ae"_s, u"sp"_s, u"livraison"_s})
        meta.insert(key, {basePlatformLabel(key), basePlatformImageUrl(key), basePlatformAsset(key)});

    QStringList brandKeys;
    QHash<QString, QString> brandsByUuid;
    QHash<QString, QString> brandsByName;
    for (const ReportVirtualRestaurant &restaurant : data.virtualRestaurants) {
        const QString uuid = restaurant.uuid.trimmed();
        // The identifier is the id when it is 1 or more, else the uuid, else the name. Restaurants
        // with none of these are skipped. Two restaurants with the same identifier share one key,
        // and the later one's meta wins.
        QString identifier = restaurant.id >= 1 ? QString::number(restaurant.id) : uuid;
        if (identifier.isEmpty())
            identifier = restaurant.name.trimmed();
        if (identifier.isEmpty())
            continue;
        const QString key = u"brand_"_s + identifier;
        const QString name = restaurant.name.trimmed();
        const QString display = name.isEmpty() ? identifier : name;
        // The label quotes the display name after the platform's name.
        meta.insert(key, {u"Uber Eats \""_s + display + u'"', reportWebImageUrl(u"/shared_restaurants/images/logo-uber.png"_s),
                          u"assets/images/logo-uber.png"_s});
        brandKeys.append(key);
        if (!uuid.isEmpty())
            brandsByUuid.insert(uuid.toLower(), key);
        // Name lookups use the display name, which is the identifier when the name is blank.
        brandsByName.insert(safeLower(display), key);
    }

    QStringList integrationKeyList;
    QHash<qint64, QString> integrationKeys;
    // Integrations are collected from all current and previous orders, paid or not. So an
    // integration seen only in the previous period still gets a row, labelled from the first order
    // seen.
    for (const QList<Order> *orders : {&data.currentOrders, &data.previousOrders}) {
        for (const Order &order : *orders) {
            if (order.integrator_id <= 0 || integrationKeys.contains(order.integrator_id))
                continue;
            const QString key = u"external_"_s + QString::number(order.integrator_id);
            integrationKeys.insert(order.integrator_id, key);
            QString label = order.platform_label.trimmed();
            if (label.isEmpty())
                label = u"Intégration #"_s + QString::number(order.integrator_id);
            QString asset = order.logo_asset.value_or(QString()).trimmed();
            if (asset.isEmpty())
                asset = reportRowsDefaultAsset();
            meta.insert(key, {label, order.logo_url.value_or(QString()).trimmed(), asset});
            integrationKeyList.append(key);
        }
    }

    // Sales count only paid orders from the paid lists, and only those with a non-blank row key.
    const auto sales = [&](const QList<Order> &orders) {
        QHash<QString, ReportUnits> sums;
        for (const Order &order : orders) {
            if (order.payment_status != 1)
                continue;
            const auto key = rowKeyForOrder(order, brandsByUuid, brandsByName, integrationKeys);
            if (key && !key->trimmed().isEmpty())
                sums[*key] += reportUnits(order.amount);
        }
        return sums;
    };
    const QHash<QString, ReportUnits> currentSales = sales(data.currentPaidOrders);
    const QHash<QString, ReportUnits> previousSales = sales(data.previousPaidOrders);

    // Preparation times come from all orders of each period, not only the paid ones.
    const auto preparation = [&](const QList<Order> &orders) {
        ReportRowsPrepSums sums;
        for (const Order &order : orders) {
            const auto key = rowKeyForOrder(order, brandsByUuid, brandsByName, integrationKeys);
            if (!key || key->trimmed().isEmpty())
                continue;
            const auto seconds = prepSecondsFromOrderDates(order);
            if (!seconds || *seconds < 0)
                continue;
            ReportPrepAgg &agg = sums.byKey[*key];
            agg.totalSeconds += *seconds;
            agg.count += 1;
        }
        return sums;
    };
    const ReportRowsPrepSums currentPrep = preparation(data.currentOrders);
    const ReportRowsPrepSums previousPrep = preparation(data.previousOrders);

    // Drops blank keys and duplicates; each key keeps its first position.
    const auto uniqueKeys = [](const QStringList &keys) {
        QStringList out;
        for (const QString &key : keys) {
            if (!key.trimmed().isEmpty() && !out.contains(key))
                out.append(key);
        }
        return out;
    };
    const QStringList base{u"ae"_s, u"sp"_s, u"livraison"_s};
    // Platform rows list the base modes first and preparation rows list the brands first, both
    // ending with integrations. The platform order is re-sorted below; the preparation order is
    // kept.
    const QStringList platformKeys = uniqueKeys(base + brandKeys + integrationKeyList);
    const QStringList prepKeys = uniqueKeys(brandKeys + base + integrationKeyList);
    // Keys with no meta fall back to the base label and images.
    const auto metaOf = [&meta](const QString &key) -> ReportPlatformVisualMeta {
        const auto it = meta.constFind(key);
        if (it != meta.constEnd())
            return *it;
        return {basePlatformLabel(key), basePlatformImageUrl(key), basePlatformAsset(key)};
    };

    ReportPlatformAndPrepRows rows;
    const ReportUnits total = data.currentAgg.salesTotal;
    for (const QString &key : platformKeys) {
        ReportPlatformCardRow row;
        row.meta = metaOf(key);
        row.sales = currentSales.value(key, 0);
        // The share is against the whole paid total, counter sales included, and those have no row
        // here, so the shares need not add up to 100. For example, 25 € out of 200 € gives 250000
        // × 100 / 2000000 = 12.5, which rounds to 13. A total of 0 or less gives 0.
        row.sharePercent = total > 0 ? reportRoundedPercent(row.sales, total) : 0;
        // A key with no previous sales is compared with 0, so any current sales show as up 100.
        row.trend = trend(row.sales, previousSales.value(key, 0));
        rows.platforms.append(row);
    }
    // Sorted by share descending, then exact sales descending, then label ignoring case. Being
    // stable, it keeps key order among rows that tie on all three.
    std::stable_sort(rows.platforms.begin(), rows.platforms.end(),
                     [](const ReportPlatformCardRow &a, const ReportPlatformCardRow &b) {
                         if (a.sharePercent != b.sharePercent)
                             return a.sharePercent > b.sharePercent;
                         if (a.sales != b.sales)
                             return a.sales > b.sales;
                         return safeLower(a.meta.label) < safeLower(b.meta.label);
                     });

    for (const QString &key : prepKeys) {
        if (rows.preparations.size() >= kReportRowsMaxPrep)
            break;
        const double current = currentPrep.mean(key);
        const double previous = previousPrep.mean(key);
        ReportPrepCardRow row;
        row.meta = metaOf(key);
        row.averageSeconds = reportRowsRounded(current);
        // The delta is the rounded difference of the unrounded means. With means of 10.4 and 9.6,
        // the row shows 10 with a delta of 1, not 10 − 10 = 0.
        row.deltaSeconds = reportRowsRounded(current - previous);
        rows.preparations.append(row);
    }
    return rows;
}
