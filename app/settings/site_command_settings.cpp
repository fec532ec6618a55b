/*
 * Holds and edits the order-site settings behind a settings tab: load() fetches the settings, and
 * apply() copies a reply into the public editable fields (texts, colours, switches, opening hours,
 * review flags), which the edit methods change before emitting changed(). saveSite() and
 * saveReviews() both go through runSave(), which sets a busy flag, sends the request, applies the
 * reply and shows a notice. checkOrOrderDomain() checks a .fr name or orders it, and a single-shot
 * timer keeps polling the order while its status is in progress. The remaining static helpers
 * compute the public URL, the QR image URL, payment key modes, review stars and the
 * featured-product choices without touching any state.
 */
#include "settings/site_command_settings.h"

#include "client/api_exception.h"
#include "client/app_settings.h"
#include "client/json_coercion.h"
#include "client/notices.h"
#include "platform/task_launch.h"
#include "settings/business_settings.h"
#include "settings/mobile_api_client_site.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

// ---- opening hours ---------------------------------------------------------------------

QJsonObject SiteCommandHourSlot::toJson() const
{
    // Both ends are trimmed, so " 09:00 " is sent as "09:00"; blank slots are sent as well,
    // because nothing here filters them.
    return QJsonObject{{u"start"_s, start.trimmed()}, {u"end"_s, end.trimmed()}};
}

const QList<SiteCommandDay> &siteCommandDays()
{
    // Built once; its Monday-to-Sunday order sets the order of the loaded hours, the hours payload
    // and the validation, so the first invalid day in this order is the one reported.
    static const QList<SiteCommandDay> days{
        {u"mon"_s, u"Lundi"_s},    {u"tue"_s, u"Mardi"_s},  {u"wed"_s, u"Mercredi"_s}, {u"thu"_s, u"Jeudi"_s},
        {u"fri"_s, u"Vendredi"_s}, {u"sat"_s, u"Samedi"_s}, {u"sun"_s, u"Dimanche"_s},
    };
    return days;
}

// ---- settings ------------------------------------------------------------------------------

QString qvtOrderSiteDomain()
{
    // Leading dots are stripped so publicUrl() never produces "..": for example "..x.fr" becomes
    // "x.fr".
    QString domain = qvtSetting("QVT_ORDER_SITE_DOMAIN", u"commande.quorvante.fr"_s).trimmed();
    while (domain.startsWith(u'.'))
        domain.remove(0, 1);
    return domain;
}

QString qvtQrImageOrigin()
{
    QString origin = qvtSetting("QVT_QR_IMAGE_HOST", u"api.qrserver.com"_s).trimmed();
    if (!origin.contains("://"_L1))
        origin.prepend(u"https://"_s);
    while (origin.endsWith(u'/'))
        origin.chop(1);
    return origin;
}

// ---- state ---------------------------------------------------------------------------------

namespace {

// A span in minutes from midnight (0 to 1440); slot is the slot's number within its day, so both
// halves of a slot that runs past midnight share the same number.
struct SiteCommandInterval
{
    int start = 0;
    int end = 0;
    int slot = 0;
};

const QString siteCommandSaveFailure = u"Enregistrement impossible."_s;

// Only a JSON true counts; a string "true" or the number 1 compares unequal and gives false.
bool siteCommandIsTrue(const QJsonObject &record, QLatin1String key)
{
    return record.value(key) == QJsonValue(true);
}

QString siteCommandStatus(const QJsonObject &record)
{
    return qvtString(record.value("status"_L1));
}

// Accepts only http or https URLs that have a host; both URL builders return an empty QUrl
// otherwise.
bool siteCommandWebUrl(const QUrl &url)
{
    return url.isValid() && (url.scheme() == "https"_L1 || url.scheme() == "http"_L1) && !url.host().isEmpty();
}

} // namespace

SettingsSiteCommandTabState::SettingsSiteCommandTabState(QVTMobileApiClient *client, std::function<void()> onSaved,
                                                         QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_onSaved(std::move(onSaved))
{
    // Single-shot, so polling continues only when scheduleDomainPoll() restarts the timer after
    // each status change or poll.
    m_domainPollTimer.setSingleShot(true);
    connect(&m_domainPollTimer, &QTimer::timeout, this, &SettingsSiteCommandTabState::onDomainPollTimeout);
}

SettingsSiteCommandTabState::~SettingsSiteCommandTabState()
{
    m_domainPollTimer.stop();
}

// These statuses keep the domain poll running; "active", "review" and any other status stop it.
bool SettingsSiteCommandTabState::isDomainInProgress(const QString &status)
{
    return status == "preparing"_L1 || status == "submitted"_L1 || status == "verification"_L1
           || status == "configuring"_L1 || status == "publishing"_L1;
}

void SettingsSiteCommandTabState::start()
{
    // Starts the load without waiting; the label names the task for qvtLaunch.
    qvtLaunch(load(), "Site de commande");
}

QCoro::Task<> SettingsSiteCommandTabState::load()
{
    QPointer self(this);
    // A stale error is cleared and shown as gone before the request starts; loading is left as it
    // was until the answer arrives.
    error.clear();
    Q_EMIT changed();
    auto pending = qvtSettingsCall(
        m_client, [](QVTMobileApiClient &client) { return fetchSettingsSiteCommand(client); },
        u"Chargement impossible."_s);
    const SettingsCallResult result = co_await std::move(pending);
    // The page may have been destroyed during the wait; returning here avoids touching freed
    // members.
    if (!self)
        co_return;
    if (result.reply)
        apply(*result.reply);
    else
        error = result.failure;
    loading = false;
    Q_EMIT changed();
}

void SettingsSiteCommandTabState::apply(const QJsonObject &reply)
{
    // Counts every reply applied, whether it came from the load or from a save.
    ++applied;
    site = qvtMap(reply.value("site"_L1));
    const QJsonObject order = qvtMap(reply.value("domain_order"_L1));
    // An order already active is never replaced, and a reply without an order keeps the current
    // one.
    if (!order.isEmpty() && siteCommandStatus(domainOrder) != "active"_L1)
        domainOrder = order;
    domainPrice = qvtString(reply.value("domain_price"_L1));
    domainConsent = qvtString(reply.value("domain_consent"_L1));
    domainConsentVersion = qvtString(reply.value("domain_consent_version"_L1));
    // Scheduled right after domainOrder may have changed, so polling follows the new status.
    scheduleDomainPoll();
    products = qvtMapList(reply.value("products"_L1));
    reviews = qvtMapList(reply.value("reviews"_L1));

    // Reads one site string; the colour defaults below apply only when the value is missing.
    const auto text = [this](const char *key, const QString &fallback = {}) {
        return qvtString(site.value(QLatin1String(key)), fallback);
    };
    restaurantName = text("restaurant_name");
    subdomain = text("subdomain");
    primaryColor = text("primary_color", u"#ff6f00"_s);
    secondaryColor = text("secondary_color", u"#000000"_s);
    primaryTextColor = text("primary_text_color", u"#ffffff"_s);
    backgroundColor = text("background_color");
    topbarColor = text("topbar_color");
    topbarTextColor = text("topbar_text_color");
    heroEyebrow = text("hero_eyebrow");
    heroTitle = text("hero_title");
    heroText = text("hero_text");
    menuTitle = text("menu_title");
    stripePublishableKey = text("payment_stripe_publishable_key");
    stripeSecretKey = text("payment_stripe_secret_key");
    mollieApiKey = text("payment_mollie_api_key");
    pickupEnabled = qvtBool(site.value("pickup_enabled"_L1), true);
    deliveryEnabled = qvtBool(site.value("delivery_enabled"_L1), false);
    dineinEnabled = qvtBool(site.value("dinein_enabled"_L1), false);
    paymentCounterEnabled = qvtBool(site.value("payment_counter_enabled"_L1), true);
    paymentStripeEnabled = qvtBool(site.value("payment_stripe_enabled"_L1), false);
    paymentMollieEnabled = qvtBool(site.value("payment_mollie_enabled"_L1), false);
    // Kept as text so that it matches the item ids from featuredProductItems(), where "0" is the
    // "no product" entry.
    featuredProductId = QString::number(qvtInt(site.value("featured_product_id"_L1)));

    // A new reply drops any logo picked but not yet saved, so the next save sends only logo_url.
    logoBase64.clear();
    logoBytes.reset();

    // All seven days are rebuilt, each present even when empty; a day whose value is not an array
    // gets no slots.
    hours.clear();
    const QJsonObject opening = qvtMap(site.value("opening_hours"_L1));
    for (const SiteCommandDay &day : siteCommandDays()) {
        QList<SiteCommandHourSlot> slots;
        const QJsonValue value = opening.value(day.key);
        if (value.isArray()) {
            for (const QJsonValue &item : value.toArray()) {
                // A non-object item becomes a slot with both sides empty, which validation skips.
                const QJsonObject slot = item.isObject() ? item.toObject() : QJsonObject();
                slots.append({qvtString(slot.value("start"_L1)).trimmed(), qvtString(slot.value("end"_L1)).trimmed()});
            }
        }
        hours.insert(day.key, slots);
    }

    // Only ids above 0 are tracked; a review without is_published counts as published.
    reviewPublished.clear();
    for (const QJsonObject &review : std::as_const(reviews)) {
        const qint64 id = qvtInt(review.value("id"_L1));
        if (id > 0)
            reviewPublished.insert(id, qvtBool(review.value("is_published"_L1), true));
    }
}

// Every day appears, with an empty array when it has no slots, so a save also clears days that
// were emptied.
QJsonObject SettingsSiteCommandTabState::hoursPayload() const
{
    QJsonObject payload;
    for (const SiteCommandDay &day : siteCommandDays()) {
        QJsonArray slots;
        for (const SiteCommandHourSlot &slot : hours.value(day.key))
            slots.append(slot.toJson());
        payload.insert(day.key, slots);
    }
    return payload;
}

std::optional<int> SettingsSiteCommandTabState::siteTimeMinutes(const QString &text)
{
    // Anchored 24-hour HH:MM with two digits on each side: "9:00" and "24:00" are rejected, and
    // "23:59" is accepted.
    static const QRegularExpression time(QRegularExpression::anchoredPattern(u"([01][0-9]|2[0-3]):([0-5][0-9])"_s));
    const QRegularExpressionMatch match = time.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // For example, "08:30" gives 8 * 60 + 30 = 510 minutes.
    return match.captured(1).toInt() * 60 + match.captured(2).toInt();
}

// Days are checked in week order and the first problem found is returned, naming the day's label
// in lower case; nullopt means every day passed.
std::optional<QString> SettingsSiteCommandTabState::hoursValidationError() const
{
    for (const SiteCommandDay &day : siteCommandDays()) {
        const QString name = day.label.toLower();
        QList<SiteCommandInterval> intervals;
        int number = 0;
        for (const SiteCommandHourSlot &slot : hours.value(day.key)) {
            const QString start = slot.start.trimmed();
            const QString end = slot.end.trimmed();
            // A slot left wholly blank is ignored, but one with only one side filled is invalid.
            if (start.isEmpty() && end.isEmpty())
                continue;
            const std::optional<int> from = siteTimeMinutes(start);
            const std::optional<int> to = siteTimeMinutes(end);
            if (!from || !to || *from == *to)
                return QString(u"Créneau invalide le "_s + name + u'.');
            // Only slots that are not blank are numbered.
            const int slotNumber = number++;
            // For example, 22:00–02:00 becomes [1320, 1440] and [0, 120], both with the same slot
            // number.
            if (*to < *from) {
                // Over midnight: until the end of the day, then from its start.
                intervals.append({*from, 1440, slotNumber});
                intervals.append({0, *to, slotNumber});
            } else {
                intervals.append({*from, *to, slotNumber});
            }
        }
        // Once sorted by start, a sweep keeps the interval that reaches furthest; the next
        // interval overlaps it when it starts before that end. For example, 10:00–12:00 and
        // 11:00–13:00 give [600, 720] and [660, 780], and 660 < 720 is an overlap, while
        // 12:00–14:00 followed by 14:00–16:00 only touches and passes.
        std::stable_sort(intervals.begin(), intervals.end(),
                         [](const SiteCommandInterval &a, const SiteCommandInterval &b) { return a.start < b.start; });
        std::optional<SiteCommandInterval> furthest;
        for (const SiteCommandInterval &interval : std::as_const(intervals)) {
            // The two halves of one slot that runs past midnight are never reported against each
            // other.
            if (furthest && interval.start < furthest->end && interval.slot != furthest->slot)
                return QString(u"Deux créneaux se chevauchent le "_s + name + u'.');
            if (!furthest || interval.end > furthest->end)
                furthest = interval;
        }
    }
    return std::nullopt;
}

QString SettingsSiteCommandTabState::activeDomain() const
{
    // An active order's domain takes precedence over the site's stored custom_domain.
    if (siteCommandStatus(domainOrder) == "active"_L1)
        return qvtString(domainOrder.value("domain"_L1));
    return qvtString(site.value("custom_domain"_L1));
}

QString SettingsSiteCommandTabState::publicUrl() const
{
    const QString domain = activeDomain();
    if (!domain.isEmpty())
        return u"https://"_s + domain;
    return u"https://"_s + slugPreview(subdomain) + u'.' + qvtOrderSiteDomain();
}

QUrl SettingsSiteCommandTabState::publicSiteUrl() const
{
    // Strict parsing: a malformed address gives an empty QUrl rather than a half-parsed one.
    const QUrl url(publicUrl(), QUrl::StrictMode);
    return siteCommandWebUrl(url) ? url : QUrl();
}

QList<std::pair<QString, QJsonValue>> SettingsSiteCommandTabState::siteSaveEntries() const
{
    // A list keeps the keys in this fixed order.
    QList<std::pair<QString, QJsonValue>> entries;
    const auto add = [&entries](const char *key, const QJsonValue &value) {
        entries.append({QString::fromLatin1(key), value});
    };
    add("restaurant_name", restaurantName);
    // While a domain is active, the stored subdomain is sent back and the edited one is ignored.
    add("subdomain", activeDomain().isEmpty() ? subdomain : qvtString(site.value("subdomain"_L1)));
    add("logo_url", qvtString(site.value("logo_url"_L1)));
    // logo_base64 is sent only after a new logo has been picked since the last apply().
    if (!logoBase64.isEmpty())
        add("logo_base64", logoBase64);
    add("primary_color", primaryColor);
    add("secondary_color", secondaryColor);
    add("primary_text_color", primaryTextColor);
    add("background_color", backgroundColor);
    add("topbar_color", topbarColor);
    add("topbar_text_color", topbarTextColor);
    add("hero_eyebrow", heroEyebrow);
    add("hero_title", heroTitle);
    add("hero_text", heroText);
    add("menu_title", menuTitle);
    add("pickup_enabled", pickupEnabled);
    add("delivery_enabled", deliveryEnabled);
    add("dinein_enabled", dineinEnabled);
    add("payment_counter_enabled", paymentCounterEnabled);
    add("payment_stripe_enabled", paymentStripeEnabled);
    add("payment_stripe_publishable_key", stripePublishableKey);
    add("payment_stripe_secret_key", stripeSecretKey);
    add("payment_mollie_enabled", paymentMollieEnabled);
    add("payment_mollie_api_key", mollieApiKey);
    add("featured_product_id", featuredProductId);
    add("opening_hours", hoursPayload());
    return entries;
}

QJsonObject SettingsSiteCommandTabState::siteSaveData() const
{
    QJsonObject data;
    // QJsonObject stores its keys sorted, so the order of siteSaveEntries() is not kept in this
    // object.
    for (const auto &[key, value] : siteSaveEntries())
        data.insert(key, value);
    return data;
}

QJsonArray SettingsSiteCommandTabState::reviewsPayload() const
{
    QJsonArray list;
    // Every loaded review is sent with its id and the state reviewShownPublished() gives for it.
    for (const QJsonObject &review : reviews) {
        const qint64 id = qvtInt(review.value("id"_L1));
        list.append(QJsonObject{{u"id"_s, id}, {u"is_published"_s, reviewShownPublished(id)}});
    }
    return list;
}

// busyFlag points to a bool member, so saving and savingReviews share this routine, each with its
// own busy state. On success the reply is applied, a success notice uses the server's message or
// done, and m_onSaved runs last; on failure a danger notice is shown and nothing is applied.
QCoro::Task<> SettingsSiteCommandTabState::runSave(bool SettingsSiteCommandTabState::*busyFlag,
                                                   std::function<QCoro::Task<QJsonObject>(QVTMobileApiClient &)> call,
                                                   QString done)
{
    QPointer self(this);
    this->*busyFlag = true;
    Q_EMIT changed();
    // Whatever ends this save, the buttons come back.
    auto busy = qScopeGuard([self, busyFlag] {
        // The guard acts only if the flag is still set, so exits that already cleared it do not
        // emit changed() a second time; it covers exceptions and a destroyed coroutine.
        if (self && self.data()->*busyFlag) {
            self.data()->*busyFlag = false;
            Q_EMIT self->changed();
        }
    });
    auto pending = qvtSettingsCall(m_client, std::move(call), siteCommandSaveFailure);
    const SettingsCallResult result = co_await std::move(pending);
    if (!self)
        co_return;
    if (!result.reply) {
        // The flag is cleared before the notice so the buttons are back when it appears.
        this->*busyFlag = false;
        Q_EMIT changed();
        qvtShowNotice(context, result.failure, QVTNoticeTone::danger);
        co_return;
    }
    // The saved reply replaces all the fields, which also drops the logo picked for this save.
    apply(*result.reply);
    this->*busyFlag = false;
    Q_EMIT changed();
    qvtShowNotice(context, qvtString(result.reply->value("message"_L1), done), QVTNoticeTone::success);
    if (m_onSaved)
        m_onSaved();
}

QCoro::Task<> SettingsSiteCommandTabState::saveSite()
{
    // A second press during a save does nothing.
    if (saving)
        co_return;
    // Invalid hours only warn; no request is sent.
    if (const std::optional<QString> invalid = hoursValidationError()) {
        qvtShowNotice(context, *invalid, QVTNoticeTone::warning);
        co_return;
    }
    // The data is read once the save is under way, as the buttons turn busy.
    auto pending = runSave(
        &SettingsSiteCommandTabState::saving,
        [this](QVTMobileApiClient &client) { return saveSettingsSiteCommand(client, siteSaveData()); },
        u"Site de commande mis à jour."_s);
    co_await std::move(pending);
}

QCoro::Task<> SettingsSiteCommandTabState::saveReviews()
{
    // It uses its own flag, so a reviews save can run while a site save is under way.
    if (savingReviews)
        co_return;
    auto pending = runSave(
        &SettingsSiteCommandTabState::savingReviews,
        [this](QVTMobileApiClient &client) { return saveSettingsSiteCommandReviews(client, reviewsPayload()); },
        u"Avis mis à jour."_s);
    co_await std::move(pending);
}

QCoro::Task<> SettingsSiteCommandTabState::checkOrOrderDomain()
{
    if (domainBusy)
        co_return;
    // One action serves two steps: the previous check's "orderable" decides between sending a
    // check and sending an order.
    const QString name = domainName.trimmed();
    if (name.isEmpty()) {
        domainMessage = u"Saisissez un nom de domaine en .fr."_s;
        Q_EMIT changed();
        co_return;
    }
    const bool ordering = siteCommandIsTrue(domainCheck, "orderable"_L1);
    // An order needs the consent box; without it nothing is sent.
    if (ordering && !domainConsentAccepted) {
        qvtShowNotice(context, u"Cochez la case pour confirmer la commande."_s, QVTNoticeTone::warning);
        co_return;
    }
    // A name offered but not orderable shows the server's order_block text, and no request is
    // sent.
    if (!ordering && siteCommandIsTrue(domainCheck, "offer"_L1)) {
        domainMessage = qvtString(domainCheck.value("order_block"_L1));
        Q_EMIT changed();
        co_return;
    }
    QPointer self(this);
    domainBusy = true;
    domainMessage.clear();
    Q_EMIT changed();
    auto busy = qScopeGuard([self] {
        if (self && self->domainBusy) {
            self->domainBusy = false;
            Q_EMIT self->changed();
        }
    });
    // The quote from the last check goes with the consent version only when ordering.
    const QString quote = qvtString(domainCheck.value("quote"_L1));
    std::optional<QJsonObject> reply;
    QString failure;
    bool conflict = false;
    try {
        if (!m_client)
            throw std::runtime_error("no client");
        std::optional<QString> domainArg(name);
        std::optional<QString> quoteArg;
        std::optional<QString> consentArg;
        if (ordering) {
            quoteArg = quote;
            consentArg = domainConsentVersion;
        }
        auto pending = requestSettingsSiteDomain(*m_client, ordering ? u"order"_s : u"check"_s, domainArg, quoteArg,
                                                 consentArg);
        reply = co_await std::move(pending);
    } catch (const QVTApiException &e) {
        failure = e.message;
        conflict = e.statusCode == 409;
    } catch (...) {
        failure = ordering ? u"Commande du domaine impossible."_s : u"Vérification du domaine impossible."_s;
    }
    if (!self)
        co_return;
    if (reply) {
        const QString status = siteCommandStatus(*reply);
        // A reply carrying an order status becomes the order and clears the check; any other reply
        // is kept as the check result. Consent is reset either way.
        if (isDomainInProgress(status) || status == "active"_L1 || status == "review"_L1) {
            domainOrder = *reply;
            domainCheck = {};
        } else {
            domainCheck = *reply;
        }
        domainConsentAccepted = false;
        // For an offered name the field shows it without ".fr", whatever its case: "monresto.FR"
        // becomes "monresto".
        if (siteCommandIsTrue(*reply, "offer"_L1)) {
            QString shown = name;
            if (shown.endsWith(".fr"_L1, Qt::CaseInsensitive))
                shown.chop(3);
            domainName = shown;
        }
        Q_EMIT changed();
        scheduleDomainPoll();
    } else {
        domainMessage = failure;
        if (conflict) {
            domainCheck = {};
            domainConsentAccepted = false;
        }
        Q_EMIT changed();
    }
    // Cleared here so the guard finds nothing left to do when the coroutine ends.
    domainBusy = false;
    Q_EMIT changed();
}

void SettingsSiteCommandTabState::scheduleDomainPoll()
{
    // Restarted on every call; a status outside the in-progress set leaves the timer stopped,
    // which ends polling.
    m_domainPollTimer.stop();
    if (isDomainInProgress(siteCommandStatus(domainOrder)))
        m_domainPollTimer.start(domainPollInterval);
}

void SettingsSiteCommandTabState::onDomainPollTimeout()
{
    // A poll still waiting for its answer schedules the next one itself.
    if (m_pollInFlight)
        return;
    qvtLaunch(pollDomain(), "Nom de domaine");
}

// m_pollInFlight stays set during the request so that timeouts do not start a second poll. An
// active order is never overwritten, and a "none" status clears the order; the rescheduling at the
// end keeps polling only while the status is in progress.
QCoro::Task<> SettingsSiteCommandTabState::pollDomain()
{
    QPointer self(this);
    m_pollInFlight = true;
    std::optional<QJsonObject> reply;
    try {
        if (!m_client)
            throw std::runtime_error("no client");
        auto pending = requestSettingsSiteDomain(*m_client, u"status"_s);
        reply = co_await std::move(pending);
    } catch (...) {
        // A failed poll changes nothing; the next one is still scheduled.
    }
    if (!self)
        co_return;
    m_pollInFlight = false;
    if (reply && siteCommandStatus(domainOrder) != "active"_L1) {
        domainOrder = siteCommandStatus(*reply) == "none"_L1 ? QJsonObject() : *reply;
        Q_EMIT changed();
    }
    scheduleDomainPoll();
}

QCoro::Task<> SettingsSiteCommandTabState::pickLogo()
{
    // The callback keeps the raw bytes and the data URL; the data URL is then sent by the next
    // site save as logo_base64.
    auto pending = qvtSettingsPickLogoFor(this, context, [this](const QByteArray &bytes, const QString &dataUrl) {
        logoBytes = bytes;
        logoBase64 = dataUrl;
        Q_EMIT changed();
    });
    co_await std::move(pending);
}

// ---- edits ----------------------------------------------------------------------------------

void SettingsSiteCommandTabState::addSlot(const QString &day)
{
    // A missing day is created; the new blank slot passes validation, is skipped there, and is
    // still sent in the hours payload.
    hours[day].append(SiteCommandHourSlot{});
    Q_EMIT changed();
}

void SettingsSiteCommandTabState::removeSlot(const QString &day, int index)
{
    auto it = hours.find(day);
    // An unknown day or an index out of range is ignored silently, with no changed() signal.
    if (it == hours.end() || index < 0 || index >= it->size())
        return;
    it->removeAt(index);
    Q_EMIT changed();
}

void SettingsSiteCommandTabState::togglePickup()
{
    pickupEnabled = !pickupEnabled;
    Q_EMIT changed();
}

void SettingsSiteCommandTabState::toggleDelivery()
{
    deliveryEnabled = !deliveryEnabled;
    Q_EMIT changed();
}

void SettingsSiteCommandTabState::toggleDinein()
{
    dineinEnabled = !dineinEnabled;
    Q_EMIT changed();
}

void SettingsSiteCommandTabState::togglePaymentCounter()
{
    paymentCounterEnabled = !paymentCounterEnabled;
    Q_EMIT changed();
}

void SettingsSiteCommandTabState::toggleStripe()
{
    paymentStripeEnabled = !paymentStripeEnabled;
    // Stripe and Mollie exclude each other: enabling one turns the other off, while disabling one
    // leaves the other as it is.
    if (paymentStripeEnabled)
        paymentMollieEnabled = false;
    Q_EMIT changed();
}

void SettingsSiteCommandTabState::toggleMollie()
{
    paymentMollieEnabled = !paymentMollieEnabled;
    if (paymentMollieEnabled)
        paymentStripeEnabled = false;
    Q_EMIT changed();
}

void SettingsSiteCommandTabState::setFeaturedProduct(const QString &id)
{
    featuredProductId = id;
    Q_EMIT changed();
}

void SettingsSiteCommandTabState::setDomainName(const QString &name)
{
    domainName = name;
    // When there is nothing to clear, no signal is sent for plain typing.
    if (domainCheck.isEmpty() && domainMessage.isEmpty() && !domainConsentAccepted)
        return;
    // Typing a new name voids the last check, its message and the consent, so an "orderable"
    // result cannot be used for a different name.
    domainCheck = {};
    domainMessage.clear();
    domainConsentAccepted = false;
    Q_EMIT changed();
}

void SettingsSiteCommandTabState::toggleDomainConsent()
{
    // Consent cannot change while a check or order is being sent.
    if (domainBusy)
        return;
    domainConsentAccepted = !domainConsentAccepted;
    Q_EMIT changed();
}

void SettingsSiteCommandTabState::toggleReviewPublished(qint64 id)
{
    // Flips the state currently shown and stores it explicitly.
    reviewPublished.insert(id, !reviewShownPublished(id));
    Q_EMIT changed();
}

// ---- the domain card -----------------------------------------------------------------------

QString SettingsSiteCommandTabState::domainShownMessage() const
{
    // Priority order: the busy text, then a local error message, then the order's message, else
    // the check's message (empty when neither has one).
    if (domainBusy)
        return siteCommandIsTrue(domainCheck, "orderable"_L1) ? u"Envoi de votre commande…"_s
                                                               : u"Vérification en cours…"_s;
    if (!domainMessage.isEmpty())
        return domainMessage;
    const QJsonObject &record = domainOrder.isEmpty() ? domainCheck : domainOrder;
    return qvtString(record.value("message"_L1));
}

QVTNoticeTone SettingsSiteCommandTabState::domainTone() const
{
    // Busy shows as a warning; a local error or an "unavailable" or "error" status shows as
    // danger; "active" or "available" shows as success; other statuses, such as those in progress
    // or "review", show as a warning.
    if (domainBusy)
        return QVTNoticeTone::warning;
    const QString status = siteCommandStatus(domainOrder.isEmpty() ? domainCheck : domainOrder);
    if (!domainMessage.isEmpty() || status == "unavailable"_L1 || status == "error"_L1)
        return QVTNoticeTone::danger;
    if (status == "active"_L1 || status == "available"_L1)
        return QVTNoticeTone::success;
    return QVTNoticeTone::warning;
}

// ---- pure rules ------------------------------------------------------------------------------

QString SettingsSiteCommandTabState::slugPreview(const QString &subdomain)
{
    // After lower-casing, only ASCII letters, digits and underscores are kept: "le-bistro" becomes
    // "lebistro", and an empty result becomes "restaurant".
    QString slug;
    for (const QChar c : subdomain.trimmed().toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_')
            slug += c;
    }
    return slug.isEmpty() ? u"restaurant"_s : slug;
}

QUrl SettingsSiteCommandTabState::qrImageUrl(const QString &publicUrl)
{
    // The address as one URI component: only A–Z a–z 0–9 - _ . ! ~ * ' ( ) stay.
    const QByteArray data = QUrl::toPercentEncoding(publicUrl, "!*'()");
    const QUrl url = QUrl::fromEncoded(qvtQrImageOrigin().toUtf8() + "/v1/create-qr-code/?size=220x220&data=" + data,
                                       QUrl::StrictMode);
    return siteCommandWebUrl(url) ? url : QUrl();
}

SiteKeyMode SettingsSiteCommandTabState::stripeKeyMode(const QString &key, bool publishable)
{
    // The prefix test is case-sensitive: "pk_test_…" is Test for a publishable key, but a
    // secret-style key "sk_live_…" checked as publishable is Unrecognised.
    const QString k = key.trimmed();
    const QString kind = publishable ? u"pk_"_s : u"sk_"_s;
    if (k.startsWith(QString(kind + u"test_"_s)))
        return SiteKeyMode::Test;
    if (k.startsWith(QString(kind + u"live_"_s)))
        return SiteKeyMode::Live;
    return SiteKeyMode::Unrecognised;
}

SiteKeyMode SettingsSiteCommandTabState::mollieKeyMode(const QString &key)
{
    const QString k = key.trimmed();
    if (k.startsWith("test_"_L1))
        return SiteKeyMode::Test;
    if (k.startsWith("live_"_L1))
        return SiteKeyMode::Live;
    return SiteKeyMode::Unrecognised;
}

std::optional<SitePaymentNotice> SettingsSiteCommandTabState::stripeModeNotice(const QString &publishableKey,
                                                                               const QString &secretKey)
{
    // No notice when neither key is recognised, and danger when both are recognised but differ;
    // otherwise the publishable key's mode wins, else the secret key's. For example, "pk_test_…"
    // with an empty secret key gives the TEST warning.
    const SiteKeyMode publishable = stripeKeyMode(publishableKey, true);
    const SiteKeyMode secret = stripeKeyMode(secretKey, false);
    if (publishable == SiteKeyMode::Unrecognised && secret == SiteKeyMode::Unrecognised)
        return std::nullopt;
    if (publishable != SiteKeyMode::Unrecognised && secret != SiteKeyMode::Unrecognised && publishable != secret)
        return SitePaymentNotice{u"Vous avez saisi une clé de test et une clé de production."_s, QVTNoticeTone::danger};
    const SiteKeyMode mode = publishable != SiteKeyMode::Unrecognised ? publishable : secret;
    if (mode == SiteKeyMode::Live)
        return SitePaymentNotice{u"Vous utilisez Stripe en mode PRODUCTION."_s, QVTNoticeTone::success};
    return SitePaymentNotice{u"Vous utilisez Stripe en mode TEST."_s, QVTNoticeTone::warning};
}

std::optional<SitePaymentNotice> SettingsSiteCommandTabState::mollieModeNotice(const QString &key)
{
    // An unrecognised Mollie key gives no notice.
    switch (mollieKeyMode(key)) {
    case SiteKeyMode::Live:
        return SitePaymentNotice{u"Vous utilisez Mollie en mode PRODUCTION."_s, QVTNoticeTone::success};
    case SiteKeyMode::Test:
        return SitePaymentNotice{u"Vous utilisez Mollie en mode TEST."_s, QVTNoticeTone::warning};
    case SiteKeyMode::Unrecognised:
        break;
    }
    return std::nullopt;
}

int SettingsSiteCommandTabState::reviewStars(const QJsonValue &rating)
{
    // Clamped to 1–5: a rating of 0 or less shows one star, and 7 shows five.
    return int(std::clamp<qint64>(qvtInt(rating, 5), 1, 5));
}

QList<QVTModalSelectItem> SettingsSiteCommandTabState::featuredProductItems(const QList<QJsonObject> &products,
                                                                          const QString &current)
{
    // "0" is always the first item, the "no product" entry.
    QList<QVTModalSelectItem> items{{u"0"_s, u"Aucun produit phare"_s, QString()}};
    bool found = current == "0"_L1;
    for (const QJsonObject &product : products) {
        const QString id = QString::number(qvtInt(product.value("id"_L1)));
        found = found || id == current;
        items.append({id, qvtString(product.value("label"_L1)), QString()});
    }
    // A product that is no longer offered keeps showing what is stored.
    if (!found && !current.isEmpty())
        items.insert(1, {current, QString(u"Produit #"_s + current), QString()});
    return items;
}
