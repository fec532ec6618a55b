#pragma once

// The ordering-site settings' data side: the page state that loads the site
// record, fills the form (texts, colours, order modes, payments, featured
// product, opening hours, reviews), validates and saves it, follows the
// custom domain flow (check, order, status polling) and picks the logo; and
// the pure rules the page draws with (slug, public address, key modes and
// their notices, stars, the featured product's choices).

#include "client/notices.h"
#include "frame/modal_select.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QVTMobileApiClient;

// ---- opening hours ------------------------------------------------------------------

// One opening slot of a day, times as typed ("HH:MM").
struct SiteCommandHourSlot
{
    QString start;
    QString end;
    // {"start": start trimmed, "end": end trimmed}.
    QJsonObject toJson() const;
    bool operator==(const SiteCommandHourSlot &) const = default;
};

struct SiteCommandDay
{
    QString key;   // "mon"
    QString label; // "Lundi"
};
// The seven days, Monday first: read, validated, sent and drawn in this order.
const QList<SiteCommandDay> &siteCommandDays();

// ---- rules of the page ------------------------------------------------------------------

enum class SiteKeyMode { Unrecognised, Test, Live };

struct SitePaymentNotice
{
    QString text;
    QVTNoticeTone tone = QVTNoticeTone::warning;
    bool operator==(const SitePaymentNotice &) const = default;
};

// The ordering-site domain after the slug (setting QVT_ORDER_SITE_DOMAIN).
QString qvtOrderSiteDomain();
// The QR image service's origin (setting QVT_QR_IMAGE_HOST: a host, or an
// origin with its scheme).
QString qvtQrImageOrigin();

// ---- the page state ----------------------------------------------------------------------

class SettingsSiteCommandTabState : public QObject
{
    Q_OBJECT
public:
    // client: shared, owned by the shell; onSaved runs after each successful save.
    SettingsSiteCommandTabState(QVTMobileApiClient *client, std::function<void()> onSaved,
                                QObject *parent = nullptr);
    ~SettingsSiteCommandTabState() override;

    // Statuses of an order still in progress (polled).
    static bool isDomainInProgress(const QString &status);

    bool loading = true;
    QString error;
    bool saving = false;
    bool savingReviews = false;
    QJsonObject site;
    QJsonObject domainOrder;
    QJsonObject domainCheck;
    QString domainPrice;
    QString domainConsent;
    QString domainConsentVersion;
    QString domainMessage;
    bool domainConsentAccepted = false;
    bool domainBusy = false;
    QString domainName; // the wanted ".fr" name as typed
    QList<QJsonObject> products;
    QList<QJsonObject> reviews;
    QHash<qint64, bool> reviewPublished;
    QMap<QString, QList<SiteCommandHourSlot>> hours;
    bool pickupEnabled = true;
    bool deliveryEnabled = false;
    bool dineinEnabled = false;
    bool paymentCounterEnabled = true;
    bool paymentStripeEnabled = false;
    bool paymentMollieEnabled = false;
    QString featuredProductId = QStringLiteral("0");
    QString logoBase64;
    std::optional<QByteArray> logoBytes;
    // The site record's texts, as typed.
    QString restaurantName, subdomain, primaryColor, secondaryColor, primaryTextColor, backgroundColor, topbarColor,
        topbarTextColor, heroEyebrow, heroTitle, heroText, menuTitle, stripePublishableKey, stripeSecretKey,
        mollieApiKey;
    // Where notices and the picker open.
    QPointer<QWidget> context;
    // Bumped each time a reply is applied (the form's fields are refilled).
    int applied = 0;
    // The pause before the next status poll of an order in progress (tests
    // shorten it).
    std::chrono::milliseconds domainPollInterval{20000};

    QVTMobileApiClient *client() const { return m_client; }
    const QTimer &domainPollTimer() const { return m_domainPollTimer; }

    // Starts the first load.
    void start();
    QCoro::Task<> load();
    void apply(const QJsonObject &reply);
    // The opening hours as sent: the seven days in order, every slot (blank too).
    QJsonObject hoursPayload() const;
    // "HH:MM" (00:00 … 23:59, two digits each) in minutes; none otherwise.
    static std::optional<int> siteTimeMinutes(const QString &text);
    // The first problem of the opening hours, day by day; none when valid.
    std::optional<QString> hoursValidationError() const;
    // The data of a site save, keys in the order they are sent.
    QList<std::pair<QString, QJsonValue>> siteSaveEntries() const;
    QJsonObject siteSaveData() const;
    // The reviews' publication as sent.
    QJsonArray reviewsPayload() const;
    QCoro::Task<> saveSite();
    QCoro::Task<> saveReviews();
    QCoro::Task<> checkOrOrderDomain();
    void scheduleDomainPoll();
    QCoro::Task<> pollDomain();
    QCoro::Task<> pickLogo();
    // The live custom domain: the active order's, else the site's "custom_domain".
    QString activeDomain() const;
    // "https://" + the active domain, else + the slug and the ordering-site domain.
    QString publicUrl() const;
    // The public address as a web address to open; invalid when it is not one.
    QUrl publicSiteUrl() const;

    // ---- edits of the form (each emits changed()) ----
    void addSlot(const QString &day);
    void removeSlot(const QString &day, int index);
    void togglePickup();
    void toggleDelivery();
    void toggleDinein();
    void togglePaymentCounter();
    // Ticking one provider unticks the other.
    void toggleStripe();
    void toggleMollie();
    void setFeaturedProduct(const QString &id);
    // The name typed in the domain card: the check, its message and the
    // consent are dropped.
    void setDomainName(const QString &name);
    void toggleDomainConsent();
    bool reviewShownPublished(qint64 id) const { return reviewPublished.value(id, true); }
    void toggleReviewPublished(qint64 id);

    // ---- the domain card ----
    // The message shown (busy texts first); empty: none.
    QString domainShownMessage() const;
    QVTNoticeTone domainTone() const;

    // ---- pure rules ----
    // The subdomain trimmed, lower case, a–z 0–9 "_" only; "restaurant" when empty.
    static QString slugPreview(const QString &subdomain);
    // The QR image service's address for a public address; invalid when the
    // address cannot be encoded there.
    static QUrl qrImageUrl(const QString &publicUrl);
    static SiteKeyMode stripeKeyMode(const QString &key, bool publishable);
    static SiteKeyMode mollieKeyMode(const QString &key);
    static std::optional<SitePaymentNotice> stripeModeNotice(const QString &publishableKey, const QString &secretKey);
    static std::optional<SitePaymentNotice> mollieModeNotice(const QString &key);
    // The filled stars of a rating: 1 … 5 (5 without a rating).
    static int reviewStars(const QJsonValue &rating);
    // "Aucun produit phare", the products, and the current id as
    // "Produit #N" when it is none of them.
    static QList<QVTModalSelectItem> featuredProductItems(const QList<QJsonObject> &products, const QString &current);

Q_SIGNALS:
    void changed();

private:
    // Turns busyFlag on, runs call, applies the reply and says done (the
    // server's message first), or shows why it failed.
    QCoro::Task<> runSave(bool SettingsSiteCommandTabState::*busyFlag,
                          std::function<QCoro::Task<QJsonObject>(QVTMobileApiClient &)> call, QString done);
    void onDomainPollTimeout();

    QVTMobileApiClient *m_client = nullptr;
    std::function<void()> m_onSaved;
    QTimer m_domainPollTimer;
    bool m_pollInFlight = false;
};
