// The reports' records and their pure rules.

#include "reports/report_data.h"

#include "client/date_time_text.h"
#include "client/json_coercion.h"
#include "client/service_day.h"
#include "reports/shell_reports.h"

#include <QHash>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Units from the shortest decimal text of the amount (the slow, exact path).
ReportUnits reportDataUnitsFromText(double euros)
{
    // QLocale::FloatingPointShortest with 'f' gives the fewest digits that read back as the same
    // double, so 0.1 becomes "0.1" and not its long binary expansion; the units are built from
    // these digits, not from the double's exact value.
    const QString text = QString::number(euros, 'f', QLocale::FloatingPointShortest);
    // The sign is taken off here and put back on the return line, so the digits are rounded by
    // magnitude and a negative amount also rounds away from zero.
    const bool negative = text.startsWith(u'-');
    const QStringView digits = negative ? QStringView(text).mid(1) : QStringView(text);
    const qsizetype dot = digits.indexOf(u'.');
    const QStringView whole = dot < 0 ? digits : digits.left(dot);
    const QStringView fraction = dot < 0 ? QStringView() : digits.mid(dot + 1);
    ReportUnits units = whole.toLongLong() * kReportUnitsPerEuro;
    ReportUnits scale = kReportUnitsPerEuro / 10;
    // The first four fraction digits fill the four decimals of a unit, with scale going 1000, 100,
    // 10, 1. For "12.34567": whole 12 gives 120000, the digits 3, 4, 5, 6 add 3456, and the fifth
    // digit 7 then adds 1, giving 123457.
    for (qsizetype i = 0; i < fraction.size() && i < 4; ++i, scale /= 10)
        units += fraction.at(i).digitValue() * scale;
    // Only the fifth digit is looked at: with the sign removed, a fifth digit of 5 or more means
    // the rest is at least half a unit, so the rounding goes away from zero. Any later digits are
    // ignored.
    if (fraction.size() > 4 && fraction.at(4).digitValue() >= 5)
        units += 1; // the rest is at least half a unit
    return negative ? -units : units;
}

// The bucket order of the product tables; "web" last, shown once used.
constexpr std::array<QLatin1StringView, 5> kReportDataBuckets{"caisse"_L1, "uber"_L1, "deliveroo"_L1,
                                                              "external"_L1, "web"_L1};

// Linear search over the five names. An unknown name falls back to index 0, "caisse".
int reportDataBucketIndex(const QString &bucket)
{
    for (int i = 0; i < int(kReportDataBuckets.size()); ++i) {
        if (bucket == kReportDataBuckets[i])
            return i;
    }
    return 0;
}

// The per-product accumulator used inside buildAggregate. Fixed arrays indexed by bucket position
// avoid a string lookup on each line. At the end of buildAggregate they are turned into the named
// pair lists of ReportProductAgg.
struct ReportDataProductBuild
{
    ReportProductAgg agg;
    std::array<qint64, 5> quantities{};
    std::array<ReportUnits, 5> amounts{};
    // Set once any line of the product falls in bucket 4 ("web"). It decides whether a fifth pair
    // is emitted for the product.
    bool web = false;
};

// The text without blanks at its ends: the text itself (not even a shared
// copy) when it has none, else the trimmed copy kept in storage.
const QString &reportDataTrimmed(const QString &text, QString &storage)
{
    // Looking only at the first and last characters is enough, because trimmed() only removes
    // blanks at the ends. The result may be a reference to storage, so the caller must keep
    // storage alive while the reference is used. buildAggregate does this by declaring each
    // storage string in the same scope as its reference.
    if (text.isEmpty() || (!text.front().isSpace() && !text.back().isSpace()))
        return text;
    storage = text.trimmed();
    return storage;
}

bool reportDataIsDeliveryMode(const QString &mode)
{
    // "livraison" is accepted as well, so a mode that was already turned into the row key still
    // matches.
    return mode == "del"_L1 || mode == "dbr"_L1 || mode == "dbu"_L1 || mode == "dbd"_L1 || mode == "dbp"_L1
        || mode == "livraison"_L1;
}

} // namespace

ReportUnits reportUnits(double euros)
{
    // NaN and the infinities give 0, as the header states, and never reach the text path.
    if (!std::isfinite(euros))
        return 0;
    // Fast path: an amount whose ten-thousandths lie clearly away from a
    // half rounds the same from the double as from its shortest decimal.
    if (std::fabs(euros) < 1e10) {
        // The bound above keeps the scaled value near 1e14, where a double still resolves well
        // below a quarter unit.
        const double scaled = euros * double(kReportUnitsPerEuro);
        const double nearest = std::round(scaled);
        // If the scaled value is within a quarter of an integer, it is far from any half-unit
        // boundary, so rounding the double gives the same result as the decimal path. For example,
        // 12.5 scales to exactly 125000. By contrast, 0.00005 scales to about 0.5, which is not
        // within 0.25 of an integer, so it goes to the text path and gives 1.
        if (std::fabs(scaled - nearest) < 0.25)
            return ReportUnits(nearest);
    }
    // Amounts near a half unit, and every magnitude of 1e10 or more, are read from their shortest
    // decimal text.
    return reportDataUnitsFromText(euros);
}

qint64 reportCents(ReportUnits units)
{
    const qint64 magnitude = units < 0 ? -units : units;
    // Adding 50 before the integer division rounds the magnitude half away from zero: 10050 gives
    // 10100 / 100 = 101, while 10049 gives 100. The sign is then put back.
    const qint64 cents = (magnitude + 50) / 100;
    return units < 0 ? -cents : cents;
}

QString reportMoney(ReportUnits units)
{
    // The amount is rounded to cents before formatting, so amounts that round to 0 cents print
    // without a minus sign.
    const qint64 cents = reportCents(units);
    const qint64 magnitude = cents < 0 ? -cents : cents;
    // Only the magnitude is printed, with the sign as its own argument, and the cents are padded
    // to two digits. So 10100 units give 101 cents, "1.01€", and -30000 units give "-3.00€".
    return u"%1%2.%3€"_s.arg(cents < 0 ? u"-"_s : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

qint64 reportRoundedPercent(qint64 a, qint64 b)
{
    // A zero divisor gives 0 rather than dividing.
    if (b == 0)
        return 0;
    const bool negative = (a < 0) != (b < 0);
    const qint64 num = (a < 0 ? -a : a) * 100;
    const qint64 den = b < 0 ? -b : b;
    // (2·num + den) / (2·den) is floor(num/den + ½) on magnitudes, which rounds halves away from
    // zero once the sign is put back. For a = 1 and b = 8: num = 100, den = 8, and 208 / 16 = 13
    // (12.5 rounds to 13). For a = 1 and b = 3: 203 / 6 = 33.
    const qint64 rounded = (2 * num + den) / (2 * den);
    return negative ? -rounded : rounded;
}

// ---- records -------------------------------------------------------------------------------

qint64 ReportProductAgg::bucketQuantity(const QString &bucket) const
{
    // A linear scan over at most five pairs. A bucket the product never had, such as "web", gives
    // 0.
    for (const auto &[key, value] : quantityByBucket) {
        if (key == bucket)
            return value;
    }
    return 0;
}

ReportUnits ReportProductAgg::bucketAmount(const QString &bucket) const
{
    for (const auto &[key, value] : amountByBucket) {
        if (key == bucket)
            return value;
    }
    return 0;
}

// The first entry with that exact name wins. The pointer points into products and is only valid
// while that list is left unchanged.
const ReportProductAgg *ReportAggregate::product(const QString &name) const
{
    for (const auto &entry : products) {
        if (entry.first == name)
            return &entry.second;
    }
    return nullptr;
}

const QList<std::pair<QString, ReportOptionAgg>> *ReportAggregate::optionGroup(const QString &name) const
{
    for (const auto &entry : optionGroups) {
        if (entry.first == name)
            return &entry.second;
    }
    return nullptr;
}

std::optional<ReportBreakdowns> ReportBreakdowns::fromJson(const QJsonObject &json)
{
    // Strict reading: a missing value, a non-array, or a single non-string element rejects the
    // whole list, and so the whole payload.
    const auto textList = [](const QJsonValue &value) -> std::optional<QStringList> {
        if (!value.isArray())
            return std::nullopt;
        QStringList out;
        for (const QJsonValue &item : value.toArray()) {
            if (!item.isString())
                return std::nullopt;
            out.append(item.toString());
        }
        return out;
    };
    ReportBreakdowns r;
    const auto columns = textList(json.value(u"columns"_s));
    if (!columns)
        return std::nullopt;
    r.columns = *columns;
    // The "rayons" value must be an array, but its items are not checked: an item that is not an
    // object is stored as an empty object.
    const QJsonValue rayons = json.value(u"rayons"_s);
    if (!rayons.isArray())
        return std::nullopt;
    for (const QJsonValue &item : rayons.toArray())
        r.rayons.append(item.toObject());
    // A missing "activity" reads as an empty object. Its "days" list is then missing, so in effect
    // the payload is rejected.
    const QJsonObject activity = json.value(u"activity"_s).toObject();
    const auto days = textList(activity.value(u"days"_s));
    if (!days)
        return std::nullopt;
    for (const QString &text : *days) {
        // Each day is trimmed and read as an ISO date. One unreadable day rejects the payload.
        const QDate day = QDate::fromString(text.trimmed(), Qt::ISODate);
        if (!day.isValid())
            return std::nullopt;
        r.days.append(day);
    }
    const auto slots = textList(activity.value(u"slots"_s));
    if (!slots)
        return std::nullopt;
    r.slots = *slots;
    const QJsonValue counts = activity.value(u"counts"_s);
    if (!counts.isArray())
        return std::nullopt;
    // Each row must be an array of whole numbers. Row lengths are not checked here against the
    // number of days or slots.
    for (const QJsonValue &row : counts.toArray()) {
        if (!row.isArray())
            return std::nullopt;
        QList<qint64> values;
        for (const QJsonValue &count : row.toArray()) {
            // JSON numbers arrive as doubles: 3.0 is accepted and 3.5 is rejected, and so is a
            // numeric string.
            if (!count.isDouble() || count.toDouble() != std::trunc(count.toDouble()))
                return std::nullopt;
            values.append(count.toInteger(qint64(count.toDouble())));
        }
        r.counts.append(values);
    }
    r.grid_start = qvtInt(activity.value(u"grid_start"_s));
    // "max" is read only when the "grid_max" key is absent altogether. A "grid_max" that is
    // present but null is still the value that gets read.
    r.grid_max = activity.contains(u"grid_max"_s) ? qvtInt(activity.value(u"grid_max"_s))
                                                   : qvtInt(activity.value(u"max"_s));
    const QJsonValue losses = activity.value(u"losses"_s);
    // An absent or null "losses" leaves the optional unset, while an empty array gives an empty
    // list. A non-array rejects the payload. The items themselves are coerced, not checked.
    if (!losses.isUndefined() && !losses.isNull()) {
        if (!losses.isArray())
            return std::nullopt;
        QList<double> values;
        for (const QJsonValue &value : losses.toArray())
            values.append(qvtDouble(value));
        r.losses = values;
    }
    return r;
}

// ---- business days -------------------------------------------------------------------------

ReportRangeSql reportDefaultTodayRange(const QString &startSql, const QString &serviceTime, const QDateTime &now)
{
    QDate day;
    // This takes the calendar date of startSql, not its business day. Only when startSql does not
    // parse is the business day of now used.
    if (const auto start = qvtParseSqlDateTime(startSql))
        day = start->date();
    else
        day = qvtServiceBusinessDay(now, serviceTime);
    const QDateTime from = qvtServiceStartForDay(day, serviceTime);
    // The end is the next business day's start minus one second, so the range includes its end and
    // does not reach into the following day.
    const QDateTime to = qvtServiceStartForDay(day.addDays(1), serviceTime).addSecs(-1);
    return {qvtToSqlDateTime(from), qvtToSqlDateTime(to)};
}

ReportRangeSql reportEffectiveCurrentRange(const QString &startSql, const QString &endSql,
                                           const QString &serviceTime, const QDateTime &now)
{
    const auto start = qvtParseSqlDateTime(startSql);
    const auto end = qvtParseSqlDateTime(endSql);
    // Equal bounds are accepted. In the fallback, endSql is not used at all.
    if (start && end && !(*end < *start))
        return {startSql.trimmed(), endSql.trimmed()};
    return reportDefaultTodayRange(startSql, serviceTime, now);
}

ReportRangeSql reportPreviousRangeFor(const ReportRangeSql &range, const QString &serviceTime)
{
    const auto start = qvtParseSqlDateTime(range.startSql);
    const auto end = qvtParseSqlDateTime(range.endSql);
    // Returns an empty range, which isEmpty() reports as no range.
    if (!start || !end || *end < *start)
        return {};
    const QDate first = qvtServiceBusinessDay(*start, serviceTime);
    const QDate last = qvtServiceBusinessDay(*end, serviceTime);
    // Both bounds are counted in business days, so an end that falls after midnight but before the
    // service time still belongs to the first day's count. With first on day D and last on D+2, n
    // is 2: the previous range runs from the start of D−3 to one second before the start of D,
    // which is three days like the current one.
    const qint64 n = first.daysTo(last);
    if (n < 0)
        return {};
    const QDateTime from = qvtServiceStartForDay(first.addDays(-(n + 1)), serviceTime);
    const QDateTime to = qvtServiceStartForDay(first, serviceTime).addSecs(-1);
    return {qvtToSqlDateTime(from), qvtToSqlDateTime(to)};
}

// ---- aggregation ---------------------------------------------------------------------------

QString platformKey(const Order &order)
{
    // Any order from an integrator is "external", whatever its type or mode.
    if (order.integrator_id > 0)
        return u"external"_s;
    const QString type = order.type.trimmed().toLower();
    if (type == "uber"_L1 || type == "deliveroo"_L1 || type == "web"_L1)
        return type;
    // The mode is normalised by qvtNormalizeModeKey before it is compared.
    const QString mode = qvtNormalizeModeKey(order.mode);
    if (mode == "ae"_L1 || mode == "sp"_L1)
        return mode;
    if (reportDataIsDeliveryMode(mode))
        return u"livraison"_s;
    return u"caisse"_s;
}

QString tableBucketFromPlatform(const QString &key)
{
    if (key == "uber"_L1 || key == "deliveroo"_L1 || key == "web"_L1)
        return key;
    // This also accepts the "external_N" row keys built for the platform rows.
    if (key == "external"_L1 || key.startsWith("external_"_L1))
        return u"external"_s;
    // Everything else, including "ae", "sp" and "livraison", is counted under "caisse".
    return u"caisse"_s;
}

namespace {

// The prefix and the text trimmed and lower-cased, built at once;
// empty when the text is blank.
QString reportDataPrefixedKey(QLatin1StringView prefix, const QString &text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    // A blank text gives an empty key, which optionStableKey takes as "try the next field".
    if (trimmed.isEmpty())
        return {};
    QString key;
    key.reserve(prefix.size() + trimmed.size());
    key.append(prefix);
    bool ascii = true;
    // If every character is ASCII, only A–Z are lowered, by adding 32, and no temporary copy is
    // made. Any other text goes through a full Unicode toLower.
    for (const QChar c : trimmed)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        for (const QChar c : trimmed) {
            const char16_t u = c.unicode();
            key.append(QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u));
        }
    } else {
        key.append(trimmed.toString().toLower());
    }
    return key;
}

} // namespace

QString optionStableKey(const OrderLineOption &option)
{
    // The key is tried from uuid, then value, then base. The prefix keeps, for example, an
    // option's value from matching another option's uuid.
    if (QString key = reportDataPrefixedKey("uuid:"_L1, option.uuid); !key.isEmpty())
        return key;
    if (QString key = reportDataPrefixedKey("val:"_L1, option.value); !key.isEmpty())
        return key;
    if (QString key = reportDataPrefixedKey("base:"_L1, option.base); !key.isEmpty())
        return key;
    // All options with blank uuid, value and base share this key within their group, so they are
    // summed into one entry.
    return u"option"_s;
}

ReportAggregate buildAggregate(const QList<Order> &orders)
{
    ReportAggregate agg;
    // A vector plus a hash of positions keeps first-sale order while still looking names up by
    // hash. optionIndex runs in step with agg.optionGroups: it holds one hash per group, at the
    // same index g.
    std::vector<std::pair<QString, ReportDataProductBuild>> products;
    QHash<QString, qsizetype> productIndex;
    QHash<QString, qsizetype> groupIndex;
    std::vector<QHash<QString, qsizetype>> optionIndex;
    const QString article = u"Article"_s;
    const QString otherOptions = u"Autres options"_s;
    const QString optionLabel = u"Option"_s;

    for (const Order &order : orders) {
        // Only status 1 is aggregated. unpaidAmount takes status 0, so orders with any other
        // status are in neither figure.
        if (order.payment_status != 1)
            continue;
        ++agg.orderCount;
        // salesTotal sums the orders' own amounts. itemsAmount is built separately from the lines
        // and options, so the two can differ.
        agg.salesTotal += reportUnits(order.amount);
        // The bucket is worked out once per order, and every line of the order falls into it.
        const int bucket = reportDataBucketIndex(tableBucketFromPlatform(platformKey(order)));
        for (const OrderLineItem &line : order.items) {
            QString nameStorage;
            const QString &trimmedName = reportDataTrimmed(line.name, nameStorage);
            const QString &name = trimmedName.isEmpty() ? article : trimmedName;
            // A quantity below 1 counts as 1.
            const qint64 q = line.quantity < 1 ? 1 : line.quantity;
            // The unit price is converted to units before multiplying, so the line stays exact:
            // 2.5 € × 3 gives 25000 × 3 = 75000.
            const ReportUnits lineAmount = reportUnits(line.unitPrice) * q;
            agg.itemCount += q;
            agg.itemsAmount += lineAmount;
            auto found = productIndex.constFind(name);
            qsizetype at;
            if (found == productIndex.constEnd()) {
                at = qsizetype(products.size());
                productIndex.insert(name, at);
                products.emplace_back(name, ReportDataProductBuild{});
            } else {
                at = *found;
            }
            // The reference is taken only after any emplace_back, because growing the vector can
            // move its elements.
            ReportDataProductBuild &product = products[size_t(at)].second;
            product.agg.quantity += q;
            product.agg.amount += lineAmount;
            // The first non-blank image seen for the product is the one kept.
            if (product.agg.imageUrl.isEmpty()) {
                QString imageStorage;
                if (const QString &image = reportDataTrimmed(line.imageUrl, imageStorage); !image.isEmpty())
                    product.agg.imageUrl = image;
            }
            product.quantities[size_t(bucket)] += q;
            product.amounts[size_t(bucket)] += lineAmount;
            // Index 4 is "web" in kReportDataBuckets.
            if (bucket == 4)
                product.web = true;

            for (const OrderLineOption &option : line.options) {
                QString groupStorage;
                const QString &trimmedGroup = reportDataTrimmed(option.base, groupStorage);
                // An option's base names its group. A blank base is grouped under "Autres
                // options".
                const QString &group = trimmedGroup.isEmpty() ? otherOptions : trimmedGroup;
                auto groupFound = groupIndex.constFind(group);
                qsizetype g;
                if (groupFound == groupIndex.constEnd()) {
                    g = agg.optionGroups.size();
                    groupIndex.insert(group, g);
                    agg.optionGroups.append({group, {}});
                    // A new hash is added for each new group, so optionIndex[g] stays aligned with
                    // optionGroups[g].
                    optionIndex.emplace_back();
                } else {
                    g = *groupFound;
                }
                auto &entries = agg.optionGroups[g].second;
                const QString okey = optionStableKey(option);
                auto &keys = optionIndex[size_t(g)];
                auto keyFound = keys.constFind(okey);
                qsizetype o;
                if (keyFound == keys.constEnd()) {
                    o = entries.size();
                    keys.insert(okey, o);
                    // The first value seen names the option.
                    QString valueStorage;
                    const QString &value = reportDataTrimmed(option.value, valueStorage);
                    // The label is fixed at the option's first sighting. Later options with the
                    // same key but a different value text keep this label.
                    entries.append({okey, ReportOptionAgg{value.isEmpty() ? optionLabel : value, 0, 0}});
                } else {
                    o = *keyFound;
                }
                ReportOptionAgg &entry = entries[o].second;
                // The option price is multiplied by the line's quantity. The amount goes into
                // itemsAmount but not into the product's own amount.
                const ReportUnits optionAmount = reportUnits(option.price) * q;
                entry.quantity += q;
                entry.amount += optionAmount;
                agg.itemsAmount += optionAmount;
            }
        }
    }

    agg.products.reserve(qsizetype(products.size()));
    for (auto &[name, build] : products) {
        // Products never sold on the web get four pairs, with no "web" pair. bucketQuantity and
        // bucketAmount read the missing pair as 0.
        const int count = build.web ? 5 : 4;
        build.agg.quantityByBucket.reserve(count);
        build.agg.amountByBucket.reserve(count);
        for (int i = 0; i < count; ++i) {
            const QString key = kReportDataBuckets[size_t(i)];
            build.agg.quantityByBucket.append({key, build.quantities[size_t(i)]});
            build.agg.amountByBucket.append({key, build.amounts[size_t(i)]});
        }
        // Moving out of the build vector is fine because it is not read afterwards.
        agg.products.append({std::move(name), std::move(build.agg)});
    }
    return agg;
}

ReportUnits unpaidAmount(const QList<Order> &orders)
{
    ReportUnits sum = 0;
    for (const Order &order : orders) {
        if (order.payment_status == 0)
            sum += reportUnits(order.amount);
    }
    return sum;
}

QStringList reportOptionGroupNames(const ReportAggregate &current, const ReportAggregate &previous)
{
    QStringList names;
    for (const auto &group : current.optionGroups)
        names.append(group.first);
    for (const auto &group : previous.optionGroups) {
        if (!names.contains(group.first))
            names.append(group.first);
    }
    // The sort compares lower-cased names, but contains() above compares exactly, so "Sauce" and
    // "sauce" are both kept. stable_sort keeps such names in their insertion order, current before
    // previous.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    return names;
}

QString reportKeptOptionGroup(const QString &selected, const QStringList &names)
{
    // An empty or vanished selection falls back to the first sorted name, or to "" when there are
    // none.
    if (!selected.isEmpty() && names.contains(selected))
        return selected;
    return names.isEmpty() ? QString() : names.first();
}

// ---- trends --------------------------------------------------------------------------------

ReportTrend trendFromServer(const QString &trendClass, const QString &trendPct)
{
    const QString cls = trendClass.trimmed().toLower();
    static const QRegularExpression digits(u"\\d+"_s);
    const QRegularExpressionMatch match = digits.match(trendPct.trimmed());
    qint64 n = 0;
    if (match.hasMatch()) {
        bool ok = false;
        // If the digit run overflows, toLongLong fails and n is reset to 0, which means no trend.
        // A minus sign in the text is never matched; only the class sets the direction. For
        // example, ("danger", "-12 %") gives down 12.
        n = match.captured(0).toLongLong(&ok);
        if (!ok)
            n = 0;
    }
    if (n <= 0 || cls == "flat"_L1 || cls == "vide"_L1 || cls == "none"_L1)
        return {};
    if (cls == "down"_L1 || cls == "danger"_L1)
        return {u"down"_s, n};
    return {u"up"_s, n};
}

ReportTrend trend(qint64 current, qint64 previous)
{
    const qint64 d = current - previous;
    if (d == 0)
        return {};
    // A previous value of 0 always gives 100, however large the change.
    const qint64 p = previous != 0 ? reportRoundedPercent(d, previous) : 100;
    // The sign of the unrounded ratio decides the direction.
    const bool rising = previous != 0 ? ((d < 0) == (previous < 0)) : true;
    // The percentage is stored as a magnitude; only the direction carries the sign.
    return rising ? ReportTrend{u"up"_s, p < 0 ? -p : p} : ReportTrend{u"down"_s, p < 0 ? -p : p};
}
