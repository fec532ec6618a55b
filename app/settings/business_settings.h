#pragma once

// The business settings' data side: the three backend operations, the
// delivery zone rules, and the page state that loads the business record,
// fills the form, saves one section at a time and runs the side loads
// (support code, printer directory, time-clock device, establishment code,
// logo).

#include "platform/image_picker.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QVTMobileApiClient;

// ---- operations ------------------------------------------------------------------

// GET "/settings.php?action=business_get". The first time on this device
// (no device print settings stored yet), the record's "print_mode",
// "impression_ip_*" and "impression_expedy_*" entries become this device's
// print settings (their secrets go to the secure store).
QCoro::Task<QJsonObject> fetchSettingsBusiness(QVTMobileApiClient &client);
// POST "/settings.php" {action: "business_save", section, data}: "print" adds
// "device_settings": true; "service" with a boolean "pointage_device_authorized"
// adds this device's time-clock id (created when authorising).
QCoro::Task<QJsonObject> saveSettingsBusinessSection(QVTMobileApiClient &client, QJsonObject data,
                                                     QString section);
// POST "/multi_restaurant.php" {action: "generate"}: "code" and "email".
QCoro::Task<QJsonObject> generateEstablishmentCode(QVTMobileApiClient &client);

// The device print settings a business record seeds: "print_mode" and the
// "impression_ip_" / "impression_expedy_" entries, values unchanged.
QJsonObject qvtBusinessDevicePrintSeed(const QJsonObject &business);

// ---- delivery zones ------------------------------------------------------------------

// An amount typed in a zone: commas as points, parsed (unreadable or empty:
// 0), clamped to 0..99, two decimals: "7,5" → "7.50", "150" → "99.00".
QString settingsMoneyText(const QString &typed);

// The data URL of a picked picture (logo, user photo): PNG by the file's
// name, else JPEG.
QString qvtSettingsPictureDataUrl(const QString &path, const QByteArray &bytes);

// A logo picked from the gallery: failed when the picture could not be read,
// no bytes when nothing was picked; dataUrl as qvtSettingsPictureDataUrl.
struct SettingsPickedLogo
{
    bool failed = false;
    std::optional<QByteArray> bytes;
    QString dataUrl;
};
QCoro::Task<SettingsPickedLogo> qvtSettingsPickLogo(QWidget *context);
// The logo button of a settings page: picks over context and, while owner
// lives, hands a picked logo to keep; a picture that cannot be read is told.
QCoro::Task<> qvtSettingsPickLogoFor(QObject *owner, QPointer<QWidget> context,
                                     std::function<void(const QByteArray &bytes, const QString &dataUrl)> keep);

// A settings backend call's reply, or why it failed: the server's message,
// else fallback (also without a client).
struct SettingsCallResult
{
    std::optional<QJsonObject> reply;
    QString failure;
};
QCoro::Task<SettingsCallResult> qvtSettingsCall(QVTMobileApiClient *client,
                                                std::function<QCoro::Task<QJsonObject>(QVTMobileApiClient &)> call,
                                                QString fallback);

struct BusinessDeliveryZone
{
    QString label;
    QString eta;
    QString km_from;
    QString km_to;
    QString fee;

    static BusinessDeliveryZone fromApiJson(const QJsonObject &json);
    // As sent: label and eta as typed, the three amounts by settingsMoneyText.
    QJsonObject toJson() const;
    static BusinessDeliveryZone defaultZone();
    bool operator==(const BusinessDeliveryZone &) const = default;
};

// "delivery_zones" read; the default zone when none is read.
QList<BusinessDeliveryZone> qvtBusinessZonesFrom(const QJsonValue &value);

// ---- the page state -------------------------------------------------------------------

struct SettingsBusinessTabInputs
{
    QVTMobileApiClient *client = nullptr;
    std::function<QCoro::Task<>()> onSaved;
    std::function<void(const QString &email)> onAddEstablishment; // empty: no establishment card
    QList<QJsonObject> establishments;
    std::function<void(qint64 id)> onResumeOnboarding;
};

class SettingsBusinessTabState : public QObject
{
    Q_OBJECT
public:
    explicit SettingsBusinessTabState(SettingsBusinessTabInputs inputs, QObject *parent = nullptr);
    ~SettingsBusinessTabState() override;

    bool loading = true;
    bool saving = false;
    QString error;
    QJsonObject lastReply;
    QJsonObject business;
    // Text fields.
    QString nom, denominationJuridique, contactEmail, contactPhone, siret, tva, adresse, zip, city, pays, dbtService,
        rentabilite;
    QList<QJsonObject> printers;
    QString printersError;
    bool printersLoaded = false;
    bool printersConfigured = false;
    QString printOnPreparation = QStringLiteral("0");
    QString deliveryAddress;
    QString haccpTempDebut, haccpTempMilieu, haccpTempFin;
    QString ouverture = QStringLiteral("0");
    QString cloture = QStringLiteral("0");
    QString dureePreparationNormal = QStringLiteral("400");
    QString dureePreparationRetard = QStringLiteral("500");
    QString referenceMode = QStringLiteral("reference");
    QString affichageRayonProduit = QStringLiteral("simple");
    QString affichageRayons = QStringLiteral("simple");
    bool referenceTablePriority = false;
    QString verouillage = QStringLiteral("24h");
    QString preparationTicketType = QStringLiteral("caisse");
    QString haccpHuileChangement = QStringLiteral("never");
    QString logoBase64;
    std::optional<QByteArray> logoBytes;
    QList<BusinessDeliveryZone> deliveryZones;
    QString supportCode;
    int supportSeconds = 0;
    bool supportLoading = false;
    bool generatingCode = false;
    QString establishmentCode;
    QString establishmentEmail;
    QString establishmentCodeError;
    bool pointageLoading = false;
    QString pointageError;
    std::optional<QString> savedPointageMode;
    std::optional<bool> savedPointageDeviceAuthorized;
    std::optional<QString> pointageMode;
    std::optional<bool> pointageDeviceAuthorized;
    // Where notices and the picker open.
    QPointer<QWidget> context;
    // Bumped each time a record is applied (the form's fields are refilled).
    int applied = 0;
    // The countdown's period: a second (tests shorten it).
    std::chrono::milliseconds supportTickPeriod{1000};

    const SettingsBusinessTabInputs &inputs() const { return m_inputs; }
    // Fresh inputs from the page's owner (new establishments, the add action
    // given or taken back): the page shows them; the form keeps its values.
    void takeInputs(SettingsBusinessTabInputs inputs);
    bool isAdmin() const;
    const QTimer &supportTimer() const { return m_supportTimer; }

    // Starts the record, the printer directory and the support code.
    void start();
    QCoro::Task<> load();
    void apply(const QJsonObject &reply);
    QCoro::Task<> save(QString section, QJsonObject data);
    // The data each card saves.
    QJsonObject infoData() const;
    QJsonObject serviceData() const;
    QJsonObject deliveryData() const;
    QJsonObject printData() const;
    QJsonObject haccpData() const;
    QCoro::Task<> loadSupportCode();
    void startSupportTimer();
    void stopSupportTimer();
    QCoro::Task<> loadCompanyPrinters();
    QCoro::Task<> loadPointageSettings();
    QCoro::Task<> generateEstablishmentCode();
    QCoro::Task<> pickLogo();

Q_SIGNALS:
    void changed();

private:
    void supportTick();

    SettingsBusinessTabInputs m_inputs;
    QTimer m_supportTimer;
};
