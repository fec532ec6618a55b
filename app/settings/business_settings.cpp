/*
 * Backend calls and form state for the business tab of the settings. Free functions fetch the
 * business record, save one section at a time and generate an establishment code. On the first
 * fetch they copy the print fields into the device's print settings when none are stored there
 * yet. qvtSettingsCall wraps any call so that it yields either a reply or a failure text.
 * SettingsBusinessTabState copies a reply into flat string fields, builds a payload for each
 * section from them, and applies the backend's answer after each save. Alongside this it runs the
 * printer directory, the pointage settings and a support code with a countdown, and it emits
 * changed() after each change of state.
 */
#include "settings/business_settings.h"

#include "backoffice/mobile_api_client_pointage.h"
#include "backoffice/mobile_api_client_support.h"
#include "backoffice/pointage_qr.h"
#include "client/api_exception.h"
#include "client/http_text.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/money.h"
#include "client/notices.h"
#include "printing/device_print_settings.h"
#include "platform/task_launch.h"
#include "printing/mobile_api_client_printers.h"

#include <QFile>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

// ---- operations --------------------------------------------------------------------

QJsonObject qvtBusinessDevicePrintSeed(const QJsonObject &business)
{
    // Only print_mode and the keys with the impression_ip_ or impression_expedy_ prefixes are
    // copied. Every other business field is left out.
    QJsonObject seed;
    for (auto it = business.begin(); it != business.end(); ++it) {
        const QString &key = it.key();
        if (key == "print_mode"_L1 || key.startsWith("impression_ip_"_L1) || key.startsWith("impression_expedy_"_L1))
            seed.insert(key, it.value());
    }
    return seed;
}

QCoro::Task<QJsonObject> fetchSettingsBusiness(QVTMobileApiClient &client)
{
    auto pending = client.request(u"GET"_s, u"/settings.php?action=business_get"_s);
    const ApiCallResult result = co_await std::move(pending);
    const QJsonObject reply = asMap(result.data);
    // Errors from the GET or from loading the local settings reach the caller. Only the seeding
    // save is allowed to fail quietly, and it is tried only while the device has no stored
    // settings.
    auto stored = DevicePrintSettingsStore::load();
    const QJsonObject device = co_await std::move(stored);
    if (device.isEmpty()) {
        const QJsonObject seed = qvtBusinessDevicePrintSeed(qvtMap(reply.value("business"_L1)));
        if (!seed.isEmpty()) {
            try {
                auto saving = DevicePrintSettingsStore::save(seed);
                co_await std::move(saving);
            } catch (...) {
                // Not stored this time: the next load seeds again.
            }
        }
    }
    co_return reply;
}

QCoro::Task<QJsonObject> saveSettingsBusinessSection(QVTMobileApiClient &client, QJsonObject data, QString section)
{
    QJsonObject copy = data;
    // The print section is marked as device settings. For the service section, a boolean
    // pointage_device_authorized first resolves a device id, which is awaited before the request
    // and sent as pointage_device.
    if (section == "print"_L1)
        copy.insert(u"device_settings"_s, true);
    if (section == "service"_L1 && copy.value("pointage_device_authorized"_L1).isBool()) {
        auto device = pointageDevice(copy.value("pointage_device_authorized"_L1).toBool());
        const QString id = co_await std::move(device);
        copy.insert(u"pointage_device"_s, id);
    }
    RequestOptions options;
    // The section's fields travel nested under "data", next to the action and the section name.
    options.body = QJsonObject{{u"action"_s, u"business_save"_s}, {u"section"_s, section}, {u"data"_s, copy}};
    auto pending = client.request(u"POST"_s, u"/settings.php"_s, std::move(options));
    const ApiCallResult result = co_await std::move(pending);
    co_return asMap(result.data);
}

QCoro::Task<QJsonObject> generateEstablishmentCode(QVTMobileApiClient &client)
{
    RequestOptions options;
    options.body = QJsonObject{{u"action"_s, u"generate"_s}};
    auto pending = client.request(u"POST"_s, u"/multi_restaurant.php"_s, std::move(options));
    const ApiCallResult result = co_await std::move(pending);
    co_return asMap(result.data);
}

// ---- zones ----------------------------------------------------------------------------

QString qvtSettingsPictureDataUrl(const QString &path, const QByteArray &bytes)
{
    // Built as "data:", then the MIME type found from the path, then ";base64,", then the bytes in
    // Base64.
    return u"data:"_s + qvtPictureMimeType(path) + u";base64,"_s + QString::fromLatin1(bytes.toBase64());
}

QString settingsMoneyText(const QString &typed)
{
    QString text = typed.trimmed();
    // A decimal comma is accepted: " 3,5 " becomes "3.5", which reads as 3.5. Text that does not
    // parse, and infinities, become 0. "150" is clamped down to 99.
    text.replace(u',', u'.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Clamped before it is read as money, so no typed length goes out of range.
    const double clamped = ok && std::isfinite(value) ? std::clamp(value, 0.0, 99.0) : 0.0;
    return qvtAmountText(qvtMoney(clamped));
}

BusinessDeliveryZone BusinessDeliveryZone::fromApiJson(const QJsonObject &json)
{
    BusinessDeliveryZone z;
    z.label = qvtString(json.value("label"_L1));
    // eta is kept as a whole number in text. The distances and the fee are read as numbers and
    // formatted as amounts for editing.
    z.eta = QString::number(qvtInt(json.value("eta"_L1)));
    z.km_from = qvtAmountText(qvtMoney(qvtDouble(json.value("km_from"_L1))));
    z.km_to = qvtAmountText(qvtMoney(qvtDouble(json.value("km_to"_L1))));
    z.fee = qvtAmountText(qvtMoney(qvtDouble(json.value("fee"_L1))));
    return z;
}

QJsonObject BusinessDeliveryZone::toJson() const
{
    // The typed distances and fee go through settingsMoneyText, so they are sent normalised and
    // clamped to 0–99. eta is sent as it was typed.
    return QJsonObject{{u"label"_s, label},
                       {u"eta"_s, eta},
                       {u"km_from"_s, settingsMoneyText(km_from)},
                       {u"km_to"_s, settingsMoneyText(km_to)},
                       {u"fee"_s, settingsMoneyText(fee)}};
}

BusinessDeliveryZone BusinessDeliveryZone::defaultZone()
{
    return {u"Zone proche"_s, u"12"_s, u"0.00"_s, u"3.00"_s, u"2.90"_s};
}

QList<BusinessDeliveryZone> qvtBusinessZonesFrom(const QJsonValue &value)
{
    QList<BusinessDeliveryZone> zones;
    for (const QJsonObject &map : qvtMapList(value))
        zones.append(BusinessDeliveryZone::fromApiJson(map));
    // When the value holds no objects, or is not a list, the form gets one default zone, so it
    // always has at least one row.
    if (zones.isEmpty())
        zones.append(BusinessDeliveryZone::defaultZone());
    return zones;
}

// ---- state -------------------------------------------------------------------------------

QCoro::Task<SettingsPickedLogo> qvtSettingsPickLogo(QWidget *context)
{
    SettingsPickedLogo out;
    try {
        auto pending = qvtImagePicker()->pickImage(context, ImagePickSource::Gallery, std::nullopt, std::nullopt, 88);
        const std::optional<PickedImage> picked = co_await std::move(pending);
        // A cancelled pick leaves the result empty: no bytes and not failed. Only an exception
        // marks it as failed.
        if (picked) {
            const PickedImage sent = qvtPngOrJpegPicture(*picked, 88);
            out.bytes = sent.bytes;
            out.dataUrl = qvtSettingsPictureDataUrl(sent.path, sent.bytes);
        }
    } catch (...) {
        out = SettingsPickedLogo{.failed = true};
    }
    co_return out;
}

QCoro::Task<> qvtSettingsPickLogoFor(QObject *owner, QPointer<QWidget> context,
                                     std::function<void(const QByteArray &bytes, const QString &dataUrl)> keep)
{
    QPointer guard(owner);
    auto pending = qvtSettingsPickLogo(context);
    const SettingsPickedLogo picked = co_await std::move(pending);
    // If the owner was destroyed during the pick, nothing happens. A failure shows a danger
    // notice; a cancel does nothing.
    if (!guard)
        co_return;
    if (picked.failed)
        qvtShowNotice(context, u"Impossible de charger l'image."_s, QVTNoticeTone::danger);
    else if (picked.bytes)
        keep(*picked.bytes, picked.dataUrl);
}

QCoro::Task<SettingsCallResult> qvtSettingsCall(QVTMobileApiClient *client,
                                                std::function<QCoro::Task<QJsonObject>(QVTMobileApiClient &)> call,
                                                QString fallback)
{
    SettingsCallResult out;
    try {
        // A missing client is thrown so that it ends in the catch-all and yields the fallback
        // text. API errors give their own message. reply is set only on success, so callers test
        // reply rather than failure.
        if (!client)
            throw std::runtime_error("no client");
        auto pending = call(*client);
        out.reply = co_await std::move(pending);
    } catch (const QVTApiException &e) {
        out.failure = e.message;
    } catch (...) {
        out.failure = fallback;
    }
    co_return out;
}

SettingsBusinessTabState::SettingsBusinessTabState(SettingsBusinessTabInputs inputs, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
{
    connect(&m_supportTimer, &QTimer::timeout, this, &SettingsBusinessTabState::supportTick);
}

SettingsBusinessTabState::~SettingsBusinessTabState()
{
    m_supportTimer.stop();
}

void SettingsBusinessTabState::takeInputs(SettingsBusinessTabInputs inputs)
{
    m_inputs = std::move(inputs);
    // Replaces the client and the save callback that later calls will use, then refreshes the
    // views.
    Q_EMIT changed();
}

bool SettingsBusinessTabState::isAdmin() const
{
    return qvtBool(lastReply.value("is_admin"_L1));
}

void SettingsBusinessTabState::start()
{
    // The three loads run independently of one another. load itself starts the pointage settings
    // afterwards, for admins only.
    qvtLaunch(load(), "Paramètres entreprise");
    qvtLaunch(loadCompanyPrinters(), "Imprimantes");
    qvtLaunch(loadSupportCode(), "Code support");
}

QCoro::Task<> SettingsBusinessTabState::load()
{
    QPointer self(this);
    // The previous error is cleared, but loading stays set until the first answer, whether it
    // succeeds or fails.
    error.clear();
    Q_EMIT changed();
    auto pending = qvtSettingsCall(
        m_inputs.client, [](QVTMobileApiClient &client) { return fetchSettingsBusiness(client); },
        u"Chargement impossible."_s);
    const SettingsCallResult result = co_await std::move(pending);
    const std::optional<QJsonObject> &reply = result.reply;
    if (!self)
        co_return;
    loading = false;
    if (!reply) {
        error = result.failure;
        Q_EMIT changed();
        co_return;
    }
    apply(*reply);
    // isAdmin reads lastReply, so it has to be assigned before the admin check below.
    lastReply = *reply;
    Q_EMIT changed();
    if (isAdmin())
        qvtLaunch(loadPointageSettings(), "Pointage");
}

void SettingsBusinessTabState::apply(const QJsonObject &reply)
{
    // Counts every reply applied, from a load or from a save.
    ++applied;
    business = qvtMap(reply.value("business"_L1));
    const auto text = [this](const char *key, const QString &fallback = {}) {
        return qvtString(business.value(QLatin1String(key)), fallback);
    };
    nom = text("nom");
    denominationJuridique = text("denomination_juridique");
    contactEmail = text("contact_email");
    contactPhone = text("contact_phone");
    siret = text("siret");
    tva = text("tva");
    adresse = text("adresse");
    zip = text("zip");
    city = text("city");
    pays = text("pays", u"France"_s);
    dbtService = text("dbt_service", u"04:00"_s);
    // Read as a number, 500 when absent, then truncated to an integer: 12.7 becomes "12".
    rentabilite = QString::number(qint64(qvtDouble(business.value("rentabilite"_L1), 500)));
    // Only the integer value 1 gives "1". Any other value or a missing one gives "0".
    printOnPreparation = qvtInt(business.value("print_on_preparation"_L1)) == 1 ? u"1"_s : u"0"_s;
    haccpTempDebut = text("haccp_temp_debut_service");
    haccpTempMilieu = text("haccp_temp_milieu_service");
    haccpTempFin = text("haccp_temp_fin_service");
    ouverture = qvtInt(business.value("ouverture"_L1)) == 1 ? u"1"_s : u"0"_s;
    cloture = qvtInt(business.value("cloture"_L1)) == 1 ? u"1"_s : u"0"_s;
    dureePreparationNormal = QString::number(qvtInt(business.value("duree_preparation_normal"_L1), 400));
    dureePreparationRetard = QString::number(qvtInt(business.value("duree_preparation_retard"_L1), 500));
    referenceMode = text("reference_mode", u"reference"_s);
    affichageRayonProduit = text("affichage_rayon_produit", u"simple"_s);
    // When affichage_rayons is absent, it takes the value just read for affichage_rayon_produit.
    affichageRayons = text("affichage_rayons", affichageRayonProduit);
    referenceTablePriority = qvtBool(business.value("reference_table_priority"_L1));
    verouillage = text("verouillage", u"24h"_s);
    preparationTicketType = text("preparation_ticket_type", u"caisse"_s);
    haccpHuileChangement = text("haccp_huile_changement", u"never"_s);
    deliveryAddress = text("delivery_address");
    deliveryZones = qvtBusinessZonesFrom(business.value("delivery_zones"_L1));
}

QJsonObject SettingsBusinessTabState::infoData() const
{
    QJsonObject data{{u"nom"_s, nom},         {u"denomination_juridique"_s, denominationJuridique},
                     {u"contact_email"_s, contactEmail}, {u"contact_phone"_s, contactPhone},
                     {u"siret"_s, siret},     {u"tva"_s, tva},
                     {u"adresse"_s, adresse}, {u"zip"_s, zip},
                     {u"city"_s, city},       {u"pays"_s, pays}};
    // The logo is sent only when one was picked after the last successful info save.
    if (!logoBase64.isEmpty())
        data.insert(u"logo_base64"_s, logoBase64);
    return data;
}

QJsonObject SettingsBusinessTabState::serviceData() const
{
    QJsonObject data;
    // The pointage fields are sent only when they are set and differ from the last loaded or saved
    // values. All the other service fields are always sent.
    if (pointageMode != savedPointageMode && pointageMode)
        data.insert(u"pointage_mode"_s, *pointageMode);
    if (pointageDeviceAuthorized != savedPointageDeviceAuthorized && pointageDeviceAuthorized)
        data.insert(u"pointage_device_authorized"_s, *pointageDeviceAuthorized);
    data.insert(u"dbt_service"_s, dbtService);
    data.insert(u"duree_preparation_normal"_s, dureePreparationNormal);
    data.insert(u"duree_preparation_retard"_s, dureePreparationRetard);
    data.insert(u"reference_mode"_s, referenceMode);
    data.insert(u"reference_table_priority"_s, referenceTablePriority);
    data.insert(u"affichage_rayon_produit"_s, affichageRayonProduit);
    data.insert(u"affichage_rayons"_s, affichageRayons);
    data.insert(u"rentabilite"_s, rentabilite);
    data.insert(u"verouillage"_s, verouillage);
    data.insert(u"ouverture"_s, ouverture);
    data.insert(u"cloture"_s, cloture);
    return data;
}

QJsonObject SettingsBusinessTabState::deliveryData() const
{
    QJsonArray zones;
    for (const BusinessDeliveryZone &zone : deliveryZones)
        zones.append(zone.toJson());
    return QJsonObject{{u"delivery_address"_s, deliveryAddress}, {u"zones"_s, zones}};
}

QJsonObject SettingsBusinessTabState::printData() const
{
    return QJsonObject{{u"preparation_ticket_type"_s, preparationTicketType},
                       {u"print_on_preparation"_s, printOnPreparation}};
}

QJsonObject SettingsBusinessTabState::haccpData() const
{
    return QJsonObject{{u"haccp_temp_debut_service"_s, haccpTempDebut},
                       {u"haccp_temp_milieu_service"_s, haccpTempMilieu},
                       {u"haccp_temp_fin_service"_s, haccpTempFin},
                       {u"haccp_huile_changement"_s, haccpHuileChangement}};
}

QCoro::Task<> SettingsBusinessTabState::save(QString section, QJsonObject data)
{
    // A save asked for while another one is running is ignored; it is not queued.
    if (saving)
        co_return;
    QPointer self(this);
    saving = true;
    Q_EMIT changed();
    auto pending = qvtSettingsCall(
        m_inputs.client,
        [data, section](QVTMobileApiClient &client) { return saveSettingsBusinessSection(client, data, section); },
        u"Enregistrement impossible."_s);
    const SettingsCallResult result = co_await std::move(pending);
    const std::optional<QJsonObject> &reply = result.reply;
    if (!self)
        co_return;
    saving = false;
    if (!reply) {
        Q_EMIT changed();
        qvtShowNotice(context, result.failure, QVTNoticeTone::danger);
        co_return;
    }
    apply(*reply);
    lastReply = *reply;
    // The baseline moves only after a successful service save, so the next serviceData leaves out
    // the pointage values that were just sent.
    if (section == "service"_L1) {
        savedPointageMode = pointageMode;
        savedPointageDeviceAuthorized = pointageDeviceAuthorized;
    }
    // The picked logo is cleared after an info save so that it is not sent again.
    if (section == "info"_L1) {
        logoBase64.clear();
        logoBytes.reset();
    }
    Q_EMIT changed();
    qvtShowNotice(context, qvtString(reply->value("message"_L1), u"Paramètres entreprise mis à jour."_s),
                  QVTNoticeTone::success);
    // Runs after the success notice and is awaited, so this task ends only when the callback has
    // finished.
    if (m_inputs.onSaved) {
        auto after = m_inputs.onSaved();
        co_await std::move(after);
    }
}

QCoro::Task<> SettingsBusinessTabState::loadSupportCode()
{
    // While a fetch is running, further calls, including those from the timer, return at once.
    if (supportLoading)
        co_return;
    QPointer self(this);
    supportLoading = true;
    std::optional<QVTSupportCodePayload> payload;
    try {
        if (!m_inputs.client)
            throw std::runtime_error("no client");
        auto pending = fetchSupportCode(*m_inputs.client);
        payload = co_await std::move(pending);
    } catch (...) {
    }
    if (!self)
        co_return;
    supportLoading = false;
    if (payload) {
        supportCode = payload->code.trimmed();
        // The remaining time is clamped to 0–120 seconds: 300 becomes 120 and -5 becomes 0. A
        // failure clears both the code and the time.
        supportSeconds = int(std::clamp<qint64>(payload->remaining_seconds, 0, 120));
    } else {
        supportCode.clear();
        supportSeconds = 0;
    }
    Q_EMIT changed();
    // The countdown starts only for a non-empty code that still has time left. Otherwise nothing
    // fetches again on its own.
    if (!supportCode.isEmpty() && supportSeconds > 0)
        startSupportTimer();
}

void SettingsBusinessTabState::startSupportTimer()
{
    m_supportTimer.stop();
    m_supportTimer.start(supportTickPeriod);
}

void SettingsBusinessTabState::stopSupportTimer()
{
    m_supportTimer.stop();
}

void SettingsBusinessTabState::supportTick()
{
    // Each tick takes off one second. The tick after the count reaches zero stops the timer and
    // fetches a new code. With 2 seconds: 1, then 0, then a reload.
    if (supportSeconds > 0) {
        supportSeconds = std::max(0, supportSeconds - 1);
        Q_EMIT changed();
        return;
    }
    m_supportTimer.stop();
    qvtLaunch(loadSupportCode(), "Code support");
}

QCoro::Task<> SettingsBusinessTabState::loadCompanyPrinters()
{
    QPointer self(this);
    auto pending = qvtSettingsCall(
        m_inputs.client, [](QVTMobileApiClient &client) { return companyPrinters(client); },
        u"Chargement impossible."_s);
    const SettingsCallResult result = co_await std::move(pending);
    const std::optional<QJsonObject> &reply = result.reply;
    if (!self)
        co_return;
    if (reply) {
        printers = qvtMapList(reply->value("printers"_L1));
        // Only a JSON true counts. A number or a string does not.
        printersConfigured = reply->value("configured"_L1) == QJsonValue(true);
        printersLoaded = true;
        printersError.clear();
    } else {
        // On failure the previous list and printersLoaded are kept, and only the error is set.
        printersError = result.failure;
    }
    Q_EMIT changed();
}

QCoro::Task<> SettingsBusinessTabState::loadPointageSettings()
{
    if (pointageLoading)
        co_return;
    QPointer self(this);
    pointageLoading = true;
    pointageError.clear();
    Q_EMIT changed();
    auto pending = qvtSettingsCall(
        m_inputs.client, [](QVTMobileApiClient &client) { return pointageQr(client, u"state"_s); },
        u"Réglage du pointage indisponible."_s);
    const SettingsCallResult result = co_await std::move(pending);
    if (!self)
        co_return;
    std::optional<PointageQrState> state;
    if (result.reply)
        state = PointageQrState::fromApiJson(*result.reply);
    // A state without management rights changes no field and sets no error. The loaded values also
    // become the saved baseline, so serviceData leaves them out until the user changes them.
    if (state && state->canManageDevice) {
        pointageMode = state->manualMode ? u"classic"_s : u"qr"_s;
        savedPointageMode = pointageMode;
        pointageDeviceAuthorized = state->deviceAuthorized;
        savedPointageDeviceAuthorized = pointageDeviceAuthorized;
    } else if (!state) {
        pointageError = result.failure;
    }
    pointageLoading = false;
    Q_EMIT changed();
}

QCoro::Task<> SettingsBusinessTabState::generateEstablishmentCode()
{
    if (generatingCode)
        co_return;
    QPointer self(this);
    generatingCode = true;
    establishmentCodeError.clear();
    Q_EMIT changed();
    auto pending = qvtSettingsCall(
        m_inputs.client, [](QVTMobileApiClient &client) { return ::generateEstablishmentCode(client); },
        u"Génération du code impossible."_s);
    const SettingsCallResult result = co_await std::move(pending);
    const std::optional<QJsonObject> &reply = result.reply;
    if (!self)
        co_return;
    if (reply) {
        establishmentCode = qvtString(reply->value("code"_L1));
        establishmentEmail = qvtString(reply->value("email"_L1));
    } else {
        // On failure the previous code and email stay shown next to the error.
        establishmentCodeError = result.failure;
    }
    generatingCode = false;
    Q_EMIT changed();
}

QCoro::Task<> SettingsBusinessTabState::pickLogo()
{
    auto pending = qvtSettingsPickLogoFor(this, context, [this](const QByteArray &bytes, const QString &dataUrl) {
        logoBytes = bytes;
        // logoBase64 stores the whole data URL, prefix included, and infoData sends it as it is.
        logoBase64 = dataUrl;
        Q_EMIT changed();
    });
    co_await std::move(pending);
}
