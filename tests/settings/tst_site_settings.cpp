// Ordering-site settings: the record read with its defaults, the opening
// hours and their validation, the bodies of the two saves, the custom domain
// flow with its status polling, the busy flags, the page's rules (slug, key
// modes, featured product, stars), its links and its QR code read back.

#include "../backoffice/assistance_test_support.h"
#include "backoffice/pointage_qr_badge.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "frame/badges.h"
#include "frame/pull_to_refresh.h"
#include "frame/settings_controls.h"
#include "platform/url_opener.h"
#include "picture_files.h"
#include "platform_twins.h"
#include "settings/mobile_api_client_site.h"
#include "settings/settings_site_command_tab.h"
#include "settings/site_command_settings.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

// Defined before the ZXing include so that the reader's result text comes back as a UTF-8
// std::string, which QString::fromStdString in the QR test reads as UTF-8.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Every fetch and save of the tab goes to this one endpoint, GET for the record and POST with an
// "action" field for the rest, so bodiesWith tells the requests apart by that field.
const QString sitePath = FakeBackend::api(u"/site_commande.php"_s);

// "mon=22:00-02:00,01:00-03:00;tue=9:00-12:00": the days' slots ("-" alone
// is a blank slot, "10:00-" a half-filled one).
QMap<QString, QList<SiteCommandHourSlot>> siteHours(const QString &written)
{
    // Each day from siteCommandDays is inserted empty first, so a day the text leaves out is
    // present and closed. "mon=10:00-12:00" gives seven keys, only mon holding one slot.
    QMap<QString, QList<SiteCommandHourSlot>> hours;
    for (const SiteCommandDay &day : siteCommandDays())
        hours.insert(day.key, {});
    // SkipEmptyParts drops a trailing ";" or ",", so "mon=10:00-12:00;" adds nothing more. A day
    // key outside siteCommandDays is still added, by operator[].
    for (const QString &entry : written.split(u';', Qt::SkipEmptyParts)) {
        // Only the text before the first "=" names the day, and everything after it is the slot
        // list. Each slot splits at its first "-": "-" gives two empty strings, "10:00-" an empty
        // end, and a slot with no "-" at all also gets an empty end.
        const QString day = entry.section(u'=', 0, 0);
        for (const QString &slot : entry.section(u'=', 1).split(u',', Qt::SkipEmptyParts))
            hours[day].append({slot.section(u'-', 0, 0), slot.section(u'-', 1)});
    }
    return hours;
}

// The child of that name on screen: a rebuilt card's old children wait for
// their deletion, hidden; new ones are shown by the next turn of the loop.
template<typename T>
T *siteShown(QWidget *in, const QString &name)
{
    // Children come back in findChildren order and the first one not under an explicitly hidden
    // widget wins. nullptr means none is on screen, which lets the tests check that a widget has
    // gone.
    for (T *child : in->findChildren<T *>(name)) {
        bool removed = false;
        // The walk starts at the child itself and stops below `in`, so only widgets inside the
        // searched body count. A widget that has not been shown yet is hidden too, but it lacks
        // WA_WState_ExplicitShowHide, so it is not taken as removed.
        for (QWidget *w = child; w && w != in; w = w->parentWidget())
            removed = removed || (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide));
        if (!removed)
            return child;
    }
    return nullptr;
}

} // namespace

// Each test gets a fresh backend, client and window from init. The record served by the fake
// backend is built from the site, domainOrder and domainPrice fields at the moment of each
// request, so a test sets them before the state fetches or applies a reply.
class TestSiteSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    // Owned by the fixture and deleted in cleanup, after the window and before the backend that
    // serves it.
    QVTMobileApiClient *client = nullptr;
    std::unique_ptr<QWidget> window;
    // Filled together by the notice presenter that init installs, so notices[i] was shown with
    // tones[i].
    QStringList notices;
    QList<QVTNoticeTone> tones;
    // Served under "site" in every GET reply and in every reply to a non-domain POST.
    QJsonObject site;
    QJsonObject domainOrder;
    QString domainPrice;
    QList<FakeReply> domainReplies; // served in turn to the domain actions
    // Counts calls of the on-saved callback that newState hands to each state. It moves only after
    // a save the backend accepted.
    int saved = 0;

    // Keeps request order and POSTs only, so the GET fetches that share the path never appear. For
    // example, after an order and two polls, bodiesWith("domain_status") holds two bodies.
    QList<QJsonObject> bodiesWith(const QString &action) const
    {
        QList<QJsonObject> out;
        for (const FakeRequest &r : backend->requestsTo(sitePath)) {
            const QJsonObject body = r.json().toObject();
            if (r.method == "POST" && body.value("action"_L1).toString() == action)
                out.append(body);
        }
        return out;
    }
    QJsonObject reply() const
    {
        // The consent version "v1" is what an order later sends as "consent". The single review,
        // rated 0 with a blank comment, is what the page test reads back as one star and "Aucun
        // commentaire.".
        return QJsonObject{{u"ok"_s, true},
                           {u"site"_s, site},
                           {u"domain_order"_s, domainOrder},
                           {u"domain_price"_s, domainPrice},
                           {u"domain_consent"_s, u"J’accepte la commande."_s},
                           {u"domain_consent_version"_s, u"v1"_s},
                           {u"products"_s, QJsonArray{QJsonObject{{u"id"_s, 4}, {u"label"_s, u"Burger"_s}}}},
                           {u"reviews"_s, QJsonArray{QJsonObject{{u"id"_s, 9}, {u"rating"_s, 0}, {u"comment"_s, u" "_s}}}}};
    }
    // `with` may be nullptr, as in busyFlagsClearedAfterAnyFailure. The window is set as the
    // state's context before any action runs.
    std::unique_ptr<SettingsSiteCommandTabState> newState(QVTMobileApiClient *with)
    {
        auto state = std::make_unique<SettingsSiteCommandTabState>(with, [this] { ++saved; });
        state->context = window.get();
        return state;
    }
    std::unique_ptr<SettingsSiteCommandTabState> newState() { return newState(client); }
    // A state whose check of " Mon-Resto.FR " offered the name, orderable.
    std::unique_ptr<SettingsSiteCommandTabState> checkedState()
    {
        // One queued reply answers the check. The check sends the name trimmed, and the state then
        // keeps it without the ".FR" part, as checkThenOrderThenPollUntilActive verifies.
        domainReplies = {FakeReply::json(qvtQuotedJson("{'ok': true, 'status': 'available', 'offer': true,"
                                                       " 'orderable': true, 'quote': 'q-1', 'message': 'Disponible.'}"))};
        auto state = newState();
        state->apply(reply());
        state->setDomainName(u" Mon-Resto.FR "_s);
        // QVERIFY returns from the function it sits in, and it cannot do that from one that
        // returns a unique_ptr, so it runs inside a lambda called on the spot. A failure is still
        // recorded, and the state is returned either way.
        [&] { QVERIFY(await(state->checkOrOrderDomain()).ok()); }();
        return state;
    }

    // Both widgets get the same size so the page fills the window. The window must be active for
    // setFocus and QTest key clicks to reach the edits.
    void showWindow(QWidget &page)
    {
        window->resize(1200, 900);
        page.resize(1200, 900);
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

private Q_SLOTS:
    // Runs before each test. The record fields and the domain reply queue are emptied so nothing
    // served by one test leaks into the next.
    void init()
    {
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        site = {};
        domainOrder = {};
        domainPrice.clear();
        domainReplies.clear();
        saved = 0;
        // reply() is evaluated on each request, so a change to `site` after the page has loaded is
        // seen by the next fetch, which is what the pull test relies on.
        backend->on("GET", sitePath, [this](const FakeRequest &) { return FakeReply::json(reply()); });
        // "domain_" actions take the queued replies one at a time. An empty queue answers {'ok':
        // true, 'status': 'none'}. Any other action, "save" or "save_reviews", gets the whole
        // record back, as a real save would.
        backend->on("POST", sitePath, [this](const FakeRequest &r) {
            const QString action = r.json().toObject().value("action"_L1).toString();
            if (action.startsWith("domain_"_L1))
                return domainReplies.isEmpty() ? FakeReply::json(qvtQuotedJson("{'ok': true, 'status': 'none'}"))
                                               : domainReplies.takeFirst();
            return FakeReply::json(reply());
        });
        client = new QVTMobileApiClient(backend->baseUrl());
        // The client carries a token, as a signed-in client does.
        client->restoreToken(u"tok"_s);
        window = std::make_unique<QWidget>();
        notices.clear();
        tones.clear();
        // Replaces the on-screen notice with a recorder, so tests compare texts and tones instead
        // of looking for a popup.
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone tone) {
            notices << text;
            tones << tone;
        });
    }
    // Undoes every shared setting a test may have changed: the presenter, the image picker, the
    // URL opener and the QR host variable. The window is then dropped before the client, and the
    // client before the backend.
    void cleanup()
    {
        qvtSetNoticePresenter({});
        qvtSetImagePicker(nullptr);
        QVTUrlOpener::setShared(nullptr);
        qunsetenv("QVT_QR_IMAGE_HOST");
        window.reset();
        delete client;
        client = nullptr;
        backend.reset();
    }

    // ---- record ----

    void replyWithoutSiteGivesTheDefaults()
    {
        // The hours, logo data and logo bytes are set first so that the defaults applied next can
        // be seen to overwrite them.
        auto state = newState();
        state->hours = siteHours(u"mon=10:00-12:00"_s);
        state->logoBase64 = u"data:image/png;base64,AA=="_s;
        state->logoBytes = QByteArray("x");
        // An empty reply still resets every field: pickup and counter payment on, the other modes
        // off, the default colours, featured product "0", seven closed days and no picked logo.
        state->apply(QJsonObject{});
        QVERIFY(state->restaurantName.isEmpty() && state->subdomain.isEmpty() && state->backgroundColor.isEmpty());
        QCOMPARE(state->primaryColor, u"#ff6f00"_s);
        QCOMPARE(state->secondaryColor, u"#000000"_s);
        QCOMPARE(state->primaryTextColor, u"#ffffff"_s);
        QVERIFY(state->pickupEnabled && state->paymentCounterEnabled);
        QVERIFY(!state->deliveryEnabled && !state->dineinEnabled && !state->paymentStripeEnabled
                && !state->paymentMollieEnabled);
        QCOMPARE(state->featuredProductId, u"0"_s);
        QCOMPARE(state->hours.size(), 7); // every day present, closed
        for (const auto &slots : std::as_const(state->hours))
            QVERIFY(slots.isEmpty());
        QVERIFY(state->logoBase64.isEmpty() && !state->logoBytes); // a picked logo is dropped
        QVERIFY(state->domainOrder.isEmpty());
        // Slots read trimmed, a non-object item as a blank slot, a non-list day closed.
        state->apply(qvtQuotedJson("{'site': {'featured_product_id': '12', 'opening_hours': {'mon': [{'start': ' 09:00 ',"
                                   " 'end': '12:00'}, 3], 'tue': 'x'}}, 'reviews': [{'id': 4, 'is_published': false},"
                                   " {'id': 0}, {'id': 5}]}"));
        QCOMPARE(state->featuredProductId, u"12"_s);
        QCOMPARE(state->hours.value(u"mon"_s),
                 (QList<SiteCommandHourSlot>{{u"09:00"_s, u"12:00"_s}, {QString(), QString()}}));
        QVERIFY(state->hours.value(u"tue"_s).isEmpty());
        QCOMPARE(state->reviewPublished, (QHash<qint64, bool>{{4, false}, {5, true}}));
    }

    // ---- opening hours ----

    void hoursValidation_data()
    {
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("message"); // empty: valid
        // A slot whose end comes before its start runs past midnight. "22:00-02:00" is valid and
        // covers 00:00-02:00 of the same day's check, so "01:00-03:00" overlaps it, while
        // "02:00-05:00" only touches it.
        const QString overlapMonday = u"Deux créneaux se chevauchent le lundi."_s;
        const QString invalidMonday = u"Créneau invalide le lundi."_s;
        QTest::newRow("over midnight") << u"mon=22:00-02:00"_s << QString();
        QTest::newRow("after midnight overlaps") << u"mon=22:00-02:00,01:00-03:00"_s << overlapMonday;
        QTest::newRow("touching after midnight") << u"mon=22:00-02:00,02:00-05:00"_s << QString();
        // Touching ends are allowed (14:00 end, 14:00 start). A slot of zero length, a one-digit
        // hour, "24:00" and a missing end are each invalid, and a blank "-" slot is skipped.
        QTest::newRow("touching") << u"mon=10:00-14:00,14:00-18:00"_s << QString();
        QTest::newRow("inside another") << u"mon=10:00-18:00,12:00-13:00"_s << overlapMonday;
        QTest::newRow("same times") << u"mon=10:00-10:00"_s << invalidMonday;
        QTest::newRow("one-digit hour") << u"mon=9:00-12:00"_s << invalidMonday;
        QTest::newRow("24:00") << u"mon=24:00-02:00"_s << invalidMonday;
        QTest::newRow("half filled") << u"mon=10:00-"_s << invalidMonday;
        QTest::newRow("blank slot ignored") << u"mon=-,10:00-12:00"_s << QString();
        // Only the first error in week order is reported. Tuesday's bad hour wins over Wednesday's
        // overlap, and Monday's overlap wins over Tuesday's half-filled slot.
        QTest::newRow("Tuesday before Wednesday")
            << u"tue=9:00-12:00;wed=10:00-14:00,11:00-12:00"_s << u"Créneau invalide le mardi."_s;
        QTest::newRow("Monday before Tuesday") << u"mon=10:00-14:00,13:00-15:00;tue=10:00-"_s << overlapMonday;
        QTest::newRow("Sunday") << u"sun=20:00-23:00,22:00-23:30"_s << u"Deux créneaux se chevauchent le dimanche."_s;
    }
    void hoursValidation()
    {
        QFETCH(QString, hours);
        QFETCH(QString, message);
        auto state = newState();
        state->hours = siteHours(hours);
        // value_or(QString()) turns "no error" into an empty string, which is how the data rows
        // mark a valid week.
        QCOMPARE(state->hoursValidationError().value_or(QString()), message);
    }

    void siteTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minutes"); // -1: none
        // Minutes since midnight, hour times 60 plus minutes: 23:59 gives 23*60+59 = 1439. The
        // format is two ASCII digits, a colon and two ASCII digits with nothing after, so "9:30",
        // "12:60", a trailing newline and non-Latin digits all give none (-1 here).
        QTest::newRow("midnight") << u"00:00"_s << 0;
        QTest::newRow("last minute") << u"23:59"_s << 1439;
        QTest::newRow("one digit") << u"9:30"_s << -1;
        QTest::newRow("minutes 60") << u"12:60"_s << -1;
        QTest::newRow("final new line") << u"12:30\n"_s << -1;
        QTest::newRow("other digits") << u"١٢:٣٠"_s << -1;
    }
    void siteTime()
    {
        QFETCH(QString, text);
        QFETCH(int, minutes);
        QCOMPARE(SettingsSiteCommandTabState::siteTimeMinutes(text).value_or(-1), minutes);
    }

    // ---- saves ----

    void siteSaveSendsTheFormInOrder()
    {
        // The stored logo_url and subdomain are what the save body and the applied reply must
        // carry back.
        site = qvtQuotedJson("{'subdomain': 'stored', 'logo_url': 'logos/7.png', 'restaurant_name': 'Chez Lou'}");
        auto state = newState();
        state->apply(reply());
        // The trailing space stays: the save sends the subdomain and the hero text exactly as
        // typed, newline and outer spaces included.
        state->subdomain = u"Typed "_s;
        state->heroText = u" deux\nlignes "_s;
        state->featuredProductId = u"88"_s;
        state->logoBase64 = u"data:image/png;base64,AA=="_s;
        // A blank slot passes validation and goes out as {'start': '', 'end': ''}, while the
        // Monday slot typed with spaces goes out trimmed.
        state->addSlot(u"wed"_s); // blank: sent as it is
        state->hours[u"mon"_s].append({u" 10:00"_s, u"14:00 "_s});
        QStringList keys;
        for (const auto &entry : state->siteSaveEntries())
            keys << entry.first;
        // The order of siteSaveEntries is part of what is checked. logo_base64 is among the keys
        // only because a logo was set just above.
        QCOMPARE(keys, (QStringList{u"restaurant_name"_s, u"subdomain"_s, u"logo_url"_s, u"logo_base64"_s,
                                    u"primary_color"_s, u"secondary_color"_s, u"primary_text_color"_s,
                                    u"background_color"_s, u"topbar_color"_s, u"topbar_text_color"_s,
                                    u"hero_eyebrow"_s, u"hero_title"_s, u"hero_text"_s, u"menu_title"_s,
                                    u"pickup_enabled"_s, u"delivery_enabled"_s, u"dinein_enabled"_s,
                                    u"payment_counter_enabled"_s, u"payment_stripe_enabled"_s,
                                    u"payment_stripe_publishable_key"_s, u"payment_stripe_secret_key"_s,
                                    u"payment_mollie_enabled"_s, u"payment_mollie_api_key"_s,
                                    u"featured_product_id"_s, u"opening_hours"_s}));
        QVERIFY(await(state->saveSite()).ok());
        const QList<QJsonObject> saves = bodiesWith(u"save"_s);
        QCOMPARE(saves.size(), 1);
        const QJsonObject data = saves.first().value("data"_L1).toObject();
        QCOMPARE(data.value("subdomain"_L1).toString(), u"Typed "_s);
        QCOMPARE(data.value("logo_url"_L1).toString(), u"logos/7.png"_s);
        QCOMPARE(data.value("hero_text"_L1).toString(), u" deux\nlignes "_s);
        // The featured product id goes out as the string "88", not as a number.
        QCOMPARE(data.value("featured_product_id"_L1), QJsonValue(u"88"_s));
        QCOMPARE(data.value("pickup_enabled"_L1), QJsonValue(true));
        const QJsonObject hours = data.value("opening_hours"_L1).toObject();
        // Closed days are sent too, as empty lists, so the object always has the seven day keys.
        QCOMPARE(hours.keys().size(), 7);
        QCOMPARE(hours.value("mon"_L1), QJsonValue(QJsonArray{qvtQuotedJson("{'start': '10:00', 'end': '14:00'}")}));
        QCOMPARE(hours.value("wed"_L1), QJsonValue(QJsonArray{qvtQuotedJson("{'start': '', 'end': ''}")}));
        QCOMPARE(hours.value("sun"_L1), QJsonValue(QJsonArray{}));
        QCOMPARE(notices, QStringList{u"Site de commande mis à jour."_s});
        QCOMPARE(saved, 1);
        QVERIFY(!state->saving);
        // The save reply is applied at once: the picked logo is dropped and the subdomain goes
        // back to the stored "stored".
        QVERIFY(state->logoBase64.isEmpty()); // the reply was applied
        QCOMPARE(state->subdomain, u"stored"_s);

        // With an active domain the stored sub-domain goes back whatever was typed.
        site.insert(u"custom_domain"_s, u"chez-lou.fr"_s);
        state->apply(reply());
        state->subdomain = u"autre"_s;
        QCOMPARE(state->siteSaveData().value("subdomain"_L1).toString(), u"stored"_s);
        // The logo was dropped by the last reply, so the key is left out altogether rather than
        // sent empty.
        QVERIFY(!state->siteSaveData().contains("logo_base64"_L1));
    }

    void invalidHoursSendNothing()
    {
        auto state = newState();
        state->apply(reply());
        state->hours = siteHours(u"fri=18:00-"_s);
        // ok() only says the action's future finished. Failed validation still completes it, with
        // a warning notice instead of a request.
        QVERIFY(await(state->saveSite()).ok());
        QCOMPARE(notices, QStringList{u"Créneau invalide le vendredi."_s});
        QCOMPARE(tones, QList<QVTNoticeTone>{QVTNoticeTone::warning});
        QVERIFY(bodiesWith(u"save"_s).isEmpty());
        QVERIFY(!state->saving);
    }

    void failedSaveKeepsTheEdits()
    {
        // This handler answers every POST with a refusal, so the save fails on the backend's side
        // with its own message.
        backend->on("POST", sitePath, FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Couleur invalide.'}")));
        auto state = newState();
        state->apply(reply());
        state->primaryColor = u"#zz"_s;
        QVERIFY(await(state->saveSite()).ok());
        QCOMPARE(notices, QStringList{u"Couleur invalide."_s});
        QCOMPARE(tones, QList<QVTNoticeTone>{QVTNoticeTone::danger});
        // The refused edit is kept for the user to correct, and the on-saved callback does not
        // run.
        QCOMPARE(state->primaryColor, u"#zz"_s);
        QVERIFY(!state->saving);
        QCOMPARE(saved, 0);
    }

    void reviewsBody()
    {
        auto state = newState();
        // The item with no id is sent as id 0, the string id '7' as the number 7, and is_published
        // 0 as false. Review 5 starts unpublished and the toggle flips it before the save.
        state->apply(qvtQuotedJson("{'reviews': [{'id': 5, 'is_published': false}, {'comment': 'sans id'},"
                                   " {'id': '7', 'is_published': 0}]}"));
        QVERIFY(!state->reviewShownPublished(5));
        state->toggleReviewPublished(5);
        QVERIFY(await(state->saveReviews()).ok());
        QCOMPARE(bodiesWith(u"save_reviews"_s),
                 QList<QJsonObject>{qvtQuotedJson("{'action': 'save_reviews', 'reviews': [{'id': 5, 'is_published': true},"
                                                  " {'id': 0, 'is_published': true}, {'id': 7, 'is_published': false}]}")});
        QCOMPARE(notices, QStringList{u"Avis mis à jour."_s});
        QCOMPARE(saved, 1);
        // The save reply replaces the whole review list, here with the single review reply()
        // serves.
        QCOMPARE(state->reviews.size(), 1); // the reply's whole record
    }

    void busyFlagsClearedAfterAnyFailure()
    {
        // With no client each action fails before any request, which checks that the busy flags
        // are cleared on a local failure as well as on a backend refusal.
        auto state = newState(nullptr); // no client: a failure that is not the backend's
        state->apply(reply());
        state->domainName = u"mon-resto"_s;
        QVERIFY(await(state->saveSite()).ok());
        QVERIFY(await(state->saveReviews()).ok());
        QVERIFY(await(state->checkOrOrderDomain()).ok());
        QVERIFY(!state->saving && !state->savingReviews && !state->domainBusy);
        // The two saves report through notices, while the domain check writes its own message and
        // tone instead.
        QCOMPARE(notices, (QStringList{u"Enregistrement impossible."_s, u"Enregistrement impossible."_s}));
        QCOMPARE(state->domainMessage, u"Vérification du domaine impossible."_s);
        QCOMPARE(state->domainTone(), QVTNoticeTone::danger);
        QCOMPARE(saved, 0);
    }

    // ---- domain ----

    void emptyNameAsksForOne()
    {
        auto state = newState();
        // A name that is blank after trimming is refused locally, and the backend sees no request
        // at all, not even a fetch.
        state->setDomainName(u"   "_s);
        QVERIFY(await(state->checkOrOrderDomain()).ok());
        QCOMPARE(state->domainMessage, u"Saisissez un nom de domaine en .fr."_s);
        QCOMPARE(state->domainTone(), QVTNoticeTone::danger);
        QVERIFY(backend->requestsTo(sitePath).isEmpty());
    }

    void checkThenOrderThenPollUntilActive()
    {
        auto state = checkedState();
        QCOMPARE(bodiesWith(u"domain_check"_s),
                 QList<QJsonObject>{qvtQuotedJson("{'action': 'domain_check', 'domain': 'Mon-Resto.FR'}")});
        // The check sent "Mon-Resto.FR" as typed, trimmed, and the field then holds the name
        // without its suffix, which is what the order sends.
        QCOMPARE(state->domainName, u"Mon-Resto"_s);
        QCOMPARE(state->domainShownMessage(), u"Disponible."_s);
        QCOMPARE(state->domainTone(), QVTNoticeTone::success);
        QVERIFY(!state->domainBusy);

        // Ordering needs the consent.
        QVERIFY(await(state->checkOrOrderDomain()).ok());
        QCOMPARE(notices, QStringList{u"Cochez la case pour confirmer la commande."_s});
        QVERIFY(bodiesWith(u"domain_order"_s).isEmpty());

        state->toggleDomainConsent();
        state->domainPollInterval = 5ms;
        // The delay on the order reply keeps the action pending long enough to see the busy
        // message. The two status replies then answer the polls in turn.
        domainReplies = {
            FakeReply::json(qvtQuotedJson("{'ok': true, 'status': 'submitted', 'domain': 'mon-resto.fr'}")).withDelay(100),
            FakeReply::json(qvtQuotedJson("{'ok': true, 'status': 'verification', 'domain': 'mon-resto.fr'}")),
            FakeReply::json(qvtQuotedJson("{'ok': true, 'status': 'active', 'domain': 'mon-resto.fr'}")),
        };
        // assistStart returns while the order is still pending; done turns true once the reply has
        // been handled.
        auto order = assistStart(state->checkOrOrderDomain());
        QVERIFY(state->domainBusy);
        QCOMPARE(state->domainShownMessage(), u"Envoi de votre commande…"_s);
        QCOMPARE(state->domainTone(), QVTNoticeTone::warning);
        QTRY_VERIFY(order->done);
        // The order carries the quote from the check and the consent version from the record, not
        // its text.
        QCOMPARE(bodiesWith(u"domain_order"_s),
                 QList<QJsonObject>{qvtQuotedJson("{'action': 'domain_order', 'domain': 'Mon-Resto', 'quote': 'q-1',"
                                                  " 'consent': 'v1'}")});
        QVERIFY(state->domainCheck.isEmpty() && !state->domainConsentAccepted);
        // The polls keep going every 5 ms until a reply says "active". That took two status
        // requests here, verification then active, after which the timer stops.
        QTRY_COMPARE(state->activeDomain(), u"mon-resto.fr"_s);
        QVERIFY(!state->domainPollTimer().isActive());
        QCOMPARE(bodiesWith(u"domain_status"_s),
                 (QList<QJsonObject>{qvtQuotedJson("{'action': 'domain_status'}"),
                                     qvtQuotedJson("{'action': 'domain_status'}")}));
        QCOMPARE(state->publicUrl(), u"https://mon-resto.fr"_s);

        // An active order is never replaced, by a reply or by a poll.
        state->apply(QJsonObject{{u"domain_order"_s, QJsonObject{{u"status"_s, u"submitted"_s}}}});
        QCOMPARE(state->activeDomain(), u"mon-resto.fr"_s);
        domainReplies = {FakeReply::json(qvtQuotedJson("{'ok': true, 'status': 'none'}"))};
        QVERIFY(await(state->pollDomain()).ok());
        QCOMPARE(state->activeDomain(), u"mon-resto.fr"_s);
    }

    void pollAnsweringNoneRemovesTheOrder()
    {
        // A "configuring" order counts as pending, so applying the record starts the poll timer by
        // itself.
        domainOrder = qvtQuotedJson("{'status': 'configuring', 'domain': 'x.fr'}");
        // The first poll gets a 503, which is ignored. The second answers "none", which empties
        // the order and stops the timer, so exactly two status requests go out.
        domainReplies = {FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Indisponible.'}"), 503),
                         FakeReply::json(qvtQuotedJson("{'ok': true, 'status': 'none'}"))};
        auto state = newState();
        state->domainPollInterval = 5ms;
        state->apply(reply());
        QVERIFY(state->domainPollTimer().isActive());
        // A failed poll is ignored and the next one still comes.
        QTRY_VERIFY(state->domainOrder.isEmpty());
        QCOMPARE(bodiesWith(u"domain_status"_s).size(), 2);
        QVERIFY(!state->domainPollTimer().isActive());
        // "review" is kept and not polled; an empty order in a reply keeps it.
        domainOrder = qvtQuotedJson("{'status': 'review', 'domain': 'x.fr'}");
        state->apply(reply());
        domainOrder = {};
        state->apply(reply());
        QCOMPARE(state->domainOrder.value("status"_L1).toString(), u"review"_s);
        QVERIFY(!state->domainPollTimer().isActive());
    }

    void disposalCancelsThePoll()
    {
        domainOrder = qvtQuotedJson("{'status': 'submitted'}");
        // The 100 ms delay keeps the first state's poll in flight when that state is destroyed.
        domainReplies = {FakeReply::json(qvtQuotedJson("{'ok': true, 'status': 'verification'}")).withDelay(100)};
        auto polling = newState();
        polling->domainPollInterval = 5ms;
        polling->apply(reply());
        QTRY_COMPARE(bodiesWith(u"domain_status"_s).size(), 1);
        polling.reset(); // its poll in flight finds the page gone
        auto pending = newState();
        pending->domainPollInterval = 5ms;
        pending->apply(reply());
        QVERIFY(pending->domainPollTimer().isActive());
        // This state's timer had started but not fired, so destroying it must stop the poll from
        // ever being sent.
        pending.reset(); // its poll never goes out
        // A slower request keeps the event loop turning past both.
        backend->on("GET", sitePath, FakeReply::json(reply()).withDelay(250));
        QVERIFY(await(fetchSettingsSiteCommand(*client)).ok());
        QCOMPARE(bodiesWith(u"domain_status"_s).size(), 1);
    }

    void refusedOrderDropsTheCheck()
    {
        auto state = checkedState();
        state->toggleDomainConsent();
        // A 409 refusal means the quote can no longer be used, so the check and the consent are
        // both cleared and the name must be checked again.
        domainReplies = {FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Devis expiré.'}"), 409)};
        QVERIFY(await(state->checkOrOrderDomain()).ok());
        QCOMPARE(state->domainMessage, u"Devis expiré."_s);
        QVERIFY(state->domainCheck.isEmpty() && !state->domainConsentAccepted && !state->domainBusy);
        // Another refusal keeps the check.
        state = checkedState();
        state->toggleDomainConsent();
        // A 502 refusal leaves the check and the consent in place, so the same order can be sent
        // again.
        domainReplies = {FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Erreur registre.'}"), 502)};
        QVERIFY(await(state->checkOrOrderDomain()).ok());
        QCOMPARE(state->domainMessage, u"Erreur registre."_s);
        QVERIFY(!state->domainCheck.isEmpty() && state->domainConsentAccepted);
    }

    void offerNotOrderableShowsItsBlock()
    {
        // An offer without "orderable" carries an order_block text. Pressing the action again
        // shows that text, and it neither orders nor checks a second time.
        domainReplies = {FakeReply::json(qvtQuotedJson("{'ok': true, 'status': 'available', 'offer': true,"
                                                       " 'order_block': 'Abonnement requis.'}"))};
        auto state = newState();
        state->setDomainName(u"bistrot.fr"_s);
        QVERIFY(await(state->checkOrOrderDomain()).ok());
        QCOMPARE(state->domainName, u"bistrot"_s);
        QVERIFY(await(state->checkOrOrderDomain()).ok());
        QCOMPARE(state->domainMessage, u"Abonnement requis."_s);
        QCOMPARE(bodiesWith(u"domain_check"_s).size(), 1);
        // Typing drops the check and its message.
        state->setDomainName(u"bistro"_s);
        QVERIFY(state->domainCheck.isEmpty() && state->domainMessage.isEmpty());
    }

    // ---- rules of the page ----

    void slugPreview_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("slug");
        // Lower-cased, keeping only ASCII letters, digits and "_". Spaces, hyphens and "é" are
        // dropped, and an empty result falls back to "restaurant".
        QTest::newRow("spaces and hyphen") << u"Mon Resto-1"_s << u"monresto1"_s;
        QTest::newRow("underscore kept") << u" le_Bistrot "_s << u"le_bistrot"_s;
        QTest::newRow("empty") << QString() << u"restaurant"_s;
        QTest::newRow("symbols only") << u"-- é !"_s << u"restaurant"_s;
    }
    void slugPreview()
    {
        QFETCH(QString, typed);
        QFETCH(QString, slug);
        QCOMPARE(SettingsSiteCommandTabState::slugPreview(typed), slug);
    }

    void keyModeNotices_data()
    {
        QTest::addColumn<QString>("publishable");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tone");
        // The keys are read trimmed by their prefixes. A test publishable key alone warns, a live
        // secret alone is production, a mix of test and live is danger, and no recognised prefix
        // gives no notice. tone -1 marks no notice.
        QTest::newRow("none") << u"abc"_s << QString() << QString() << -1;
        QTest::newRow("test, no secret") << u" pk_test_1"_s << QString() << u"Vous utilisez Stripe en mode TEST."_s
                                         << int(QVTNoticeTone::warning);
        QTest::newRow("live secret only") << QString() << u"sk_live_1"_s << u"Vous utilisez Stripe en mode PRODUCTION."_s
                                          << int(QVTNoticeTone::success);
        QTest::newRow("test and live") << u"pk_test_1"_s << u"sk_live_1"_s
                                       << u"Vous avez saisi une clé de test et une clé de production."_s
                                       << int(QVTNoticeTone::danger);
        // The publishable field is only read for publishable prefixes, so a secret key typed there
        // gives no notice.
        QTest::newRow("secret prefix in the publishable field") << u"sk_live_1"_s << QString() << QString() << -1;
    }
    void keyModeNotices()
    {
        QFETCH(QString, publishable);
        QFETCH(QString, secret);
        QFETCH(QString, text);
        QFETCH(int, tone);
        const auto notice = SettingsSiteCommandTabState::stripeModeNotice(publishable, secret);
        QCOMPARE(notice.has_value(), tone >= 0);
        if (notice) {
            QCOMPARE(notice->text, text);
            QCOMPARE(int(notice->tone), tone);
        }
    }

    void mollieNotices()
    {
        // Mollie keys are read trimmed: "live_" is production, "test_" is test, and any other
        // prefix gives no notice.
        QCOMPARE(SettingsSiteCommandTabState::mollieModeNotice(u" live_abc"_s),
                 (SitePaymentNotice{u"Vous utilisez Mollie en mode PRODUCTION."_s, QVTNoticeTone::success}));
        QCOMPARE(SettingsSiteCommandTabState::mollieModeNotice(u"test_abc"_s),
                 (SitePaymentNotice{u"Vous utilisez Mollie en mode TEST."_s, QVTNoticeTone::warning}));
        QVERIFY(!SettingsSiteCommandTabState::mollieModeNotice(u"pk_test_1"_s));
    }

    void providersNeverBothTicked()
    {
        auto state = newState();
        // Ticking one card provider unticks the other, while unticking one ticks nothing. Counter
        // payment is left alone throughout.
        state->toggleMollie();
        state->toggleStripe();
        QVERIFY(state->paymentStripeEnabled && !state->paymentMollieEnabled);
        state->toggleMollie();
        QVERIFY(state->paymentMollieEnabled && !state->paymentStripeEnabled);
        state->toggleMollie(); // unticking leaves the other alone
        QVERIFY(!state->paymentMollieEnabled && !state->paymentStripeEnabled);
        QVERIFY(state->paymentCounterEnabled);
    }

    void reviewStars_data()
    {
        QTest::addColumn<QJsonValue>("rating");
        QTest::addColumn<int>("stars");
        // A missing rating shows 5 stars, numbers are clamped to 1..5 (0 gives 1, 9 gives 5), and
        // a numeric string is read as its number.
        QTest::newRow("0") << QJsonValue(0) << 1;
        QTest::newRow("none") << QJsonValue() << 5;
        QTest::newRow("9") << QJsonValue(9) << 5;
        QTest::newRow("text 3") << QJsonValue(u"3"_s) << 3;
    }
    void reviewStars()
    {
        QFETCH(QJsonValue, rating);
        QFETCH(int, stars);
        QCOMPARE(SettingsSiteCommandTabState::reviewStars(rating), stars);
    }

    void featuredProductOffTheList()
    {
        const QList<QJsonObject> products{qvtQuotedJson("{'id': 4, 'label': 'Burger'}"), qvtQuotedJson("{'id': 5}")};
        // The list starts with the "no featured product" item, followed by the products in order.
        // A product with no label gets an empty label.
        QList<QVTModalSelectItem> items = SettingsSiteCommandTabState::featuredProductItems(products, u"4"_s);
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0).label, u"Aucun produit phare"_s);
        QCOMPARE(items.at(2).label, QString());
        // An id missing from the product list gets its own item, "Produit #<id>", just after the
        // first item, so the select can still show the stored choice.
        items = SettingsSiteCommandTabState::featuredProductItems(products, u"88"_s);
        QCOMPARE(items.size(), 4);
        QCOMPARE(items.at(1).value.toString(), u"88"_s);
        QCOMPARE(items.at(1).label, u"Produit #88"_s);
    }

    // ---- the page ----

    void pageShowsTheCards()
    {
        // The numeric featured id 88 is not among the served products and the Tuesday slot has no
        // end, so the page has to show both as they are.
        site = qvtQuotedJson("{'subdomain': 'Mon Resto-1', 'featured_product_id': 88,"
                             " 'payment_stripe_publishable_key': 'pk_test_1', 'payment_stripe_secret_key': 'sk_test_2',"
                             " 'payment_mollie_api_key': 'live_3', 'opening_hours': {'tue': [{'start': '10:00'}]}}");
        SettingsSiteCommandTab page(client, {}, window.get());
        showWindow(page);
        QTRY_VERIFY(!page.state()->loading);
        QCOMPARE(page.cardTitles(), (QStringList{u"Site de commande"_s, u"Horaires du restaurant"_s, u"QR Code"_s,
                                                 u"Avis clients"_s})); // no price: no domain card
        QWidget *siteBody = page.cardBody(u"Site de commande"_s);
        // Looked up again through siteShown each time, since a card may have been rebuilt and its
        // old widgets wait hidden for deletion. "Mon Resto-1" becomes the slug "monresto1".
        QCOMPARE(siteShown<QLabel>(siteBody, u"siteUrlText"_s)->text(),
                 QString(u"https://monresto1."_s + qvtOrderSiteDomain()));
        QCOMPARE(siteShown<SmallStatusBadge>(siteBody, u"siteUrlBadge"_s)->props().text, u"disponible"_s);
        // Secret keys masked; the publishable one readable.
        QCOMPARE(siteShown<SettingsField>(siteBody, u"siteStripeSecret"_s)->editor()->echoMode(), QLineEdit::Password);
        QCOMPARE(siteShown<SettingsField>(siteBody, u"siteMollieKey"_s)->editor()->echoMode(), QLineEdit::Password);
        QCOMPARE(siteShown<SettingsField>(siteBody, u"siteStripePublishable"_s)->editor()->echoMode(), QLineEdit::Normal);
        QCOMPARE(siteShown<QLabel>(siteBody, u"siteStripeNotice"_s)->text(), u"Vous utilisez Stripe en mode TEST."_s);
        QCOMPARE(siteShown<QLabel>(siteBody, u"siteMollieNotice"_s)->text(), u"Vous utilisez Mollie en mode PRODUCTION."_s);
        QCOMPARE(siteShown<SettingsSelect>(siteBody, u"siteFeaturedProduct"_s)->shownText(), u"Produit #88"_s);

        // The slug follows the typing, the QR code with it.
        QLineEdit *sub = siteShown<QLineEdit>(siteBody, u"siteSubdomainEdit"_s);
        // selectAll makes the typing replace the whole stored subdomain, so the slug becomes
        // "le_zinc" from "Le_Zinc".
        sub->setFocus();
        sub->selectAll();
        QTest::keyClicks(sub, u"Le_Zinc"_s);
        const QString address = QString(u"https://le_zinc."_s + qvtOrderSiteDomain());
        QCOMPARE(siteShown<QLabel>(siteBody, u"siteUrlText"_s)->text(), address);
        QCOMPARE(siteShown<QrCodeView>(page.cardBody(u"QR Code"_s), u"siteQr"_s)->text(), address);

        // Hours: a closed day, a slot typed as digits, then removed.
        QWidget *hours = page.cardBody(u"Horaires du restaurant"_s);
        QVERIFY(siteShown<QLabel>(siteShown<QWidget>(hours, u"siteDay_mon"_s), u"siteClosed"_s));
        QVERIFY(!siteShown<QLabel>(siteShown<QWidget>(hours, u"siteDay_tue"_s), u"siteClosed"_s));
        // Adding a slot to a closed day removes its "closed" label.
        siteShown<SettingsAddButton>(siteShown<QWidget>(hours, u"siteDay_mon"_s), u"siteAddSlot"_s)->tap();
        QCOMPARE(page.state()->hours.value(u"mon"_s).size(), 1);
        QVERIFY(!siteShown<QLabel>(siteShown<QWidget>(hours, u"siteDay_mon"_s), u"siteClosed"_s));
        QLineEdit *start = siteShown<QLineEdit>(hours, u"siteHour_mon_0_start"_s);
        QVERIFY(start);
        // Only digits are typed, and the edit puts in the colon itself: "0930" is stored as
        // "09:30".
        QTest::keyClicks(start, u"0930"_s);
        QCOMPARE(start->text(), u"09:30"_s);
        QCOMPARE(page.state()->hours.value(u"mon"_s).first().start, u"09:30"_s);
        // Removing Monday's only slot closes Monday again and leaves Tuesday's slot untouched.
        siteShown<TapWidget>(siteShown<QWidget>(hours, u"siteDay_mon"_s), u"siteRemoveSlot"_s)->tap();
        QVERIFY(page.state()->hours.value(u"mon"_s).isEmpty());
        QCOMPARE(page.state()->hours.value(u"tue"_s).size(), 1);

        // Reviews: rating 0 shows one star; a blank comment, no name.
        QWidget *reviews = page.cardBody(u"Avis clients"_s);
        QCOMPARE(siteShown<QWidget>(reviews, u"siteReviewStars"_s)->accessibleName(), u"1 sur 5"_s);
        QCOMPARE(siteShown<QLabel>(reviews, u"siteReviewComment"_s)->text(), u"Aucun commentaire."_s);
        QCOMPARE(siteShown<QLabel>(reviews, u"siteReviewCustomer"_s)->text(), u"Client"_s);
    }

    void domainCardAndLinks_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("opened"); // empty: nothing
        QTest::addColumn<QString>("download");
        // The page address goes into the QR image service's URL as a single query value, so "/",
        // "?", "=", "&", ":" and the space are percent-encoded while the parentheses stay as they
        // are.
        const QString service = u"https://api.qrserver.com/v1/create-qr-code/?size=220x220&data="_s;
        QTest::newRow("active domain") << u"mon-resto.fr"_s << u"https://mon-resto.fr"_s
                                       << QString(service + u"https%3A%2F%2Fmon-resto.fr"_s);
        // For this domain and the next, the open button opens nothing, while the download still
        // builds its encoded link.
        QTest::newRow("not an address") << u"javascript:alert(1)"_s << QString()
                                        << QString(service + u"https%3A%2F%2Fjavascript%3Aalert(1)"_s);
        QTest::newRow("query and spaces") << u"a.fr/?x=1&y=2 3"_s << QString()
                                          << QString(service + u"https%3A%2F%2Fa.fr%2F%3Fx%3D1%26y%3D2%203"_s);
    }
    void domainCardAndLinks()
    {
        QFETCH(QString, domain);
        QFETCH(QString, opened);
        QFETCH(QString, download);
        auto recording = std::make_unique<QVTRecordingUrlOpener>();
        QVTRecordingUrlOpener *opener = recording.get();
        // The shared opener records the URLs instead of launching them, and cleanup removes it.
        QVTUrlOpener::setShared(std::move(recording));
        site = QJsonObject{{u"custom_domain"_s, domain}};
        // A domain price makes the page show the domain card.
        domainPrice = u"24 € par an"_s;
        SettingsSiteCommandTab page(client, {}, window.get());
        showWindow(page);
        QTRY_VERIFY(!page.state()->loading);
        QVERIFY(page.cardTitles().contains(u"Nom de domaine"_s));
        QWidget *card = page.cardBody(u"Nom de domaine"_s);
        // With an active domain the subdomain edit gives way to the domain, and the address badge
        // reads "actif".
        QVERIFY(siteShown<QWidget>(page.cardBody(u"Site de commande"_s), u"siteActiveDomain"_s));
        QVERIFY(!siteShown<QLineEdit>(page.cardBody(u"Site de commande"_s), u"siteSubdomainEdit"_s));
        QCOMPARE(siteShown<SmallStatusBadge>(page.cardBody(u"Site de commande"_s), u"siteUrlBadge"_s)->props().text,
                 u"actif"_s);
        siteShown<SettingsSaveButton>(card, u"siteDomainOpen"_s)->button()->tap();
        QCOMPARE(opener->opened.size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty())
            QCOMPARE(opener->opened.first().toString(), opened);

        // "Télécharger": the QR image service with the address as one component.
        opener->opened.clear();
        siteShown<SettingsSaveButton>(page.cardBody(u"QR Code"_s), u"siteQrDownload"_s)->button()->tap();
        QCOMPARE(opener->opened.size(), 1);
        // FullyEncoded is used so the comparison sees the percent-encoding that the request would
        // carry.
        QCOMPARE(opener->opened.first().toString(QUrl::FullyEncoded), download);
        // A service address that is not a web address opens nothing.
        qputenv("QVT_QR_IMAGE_HOST", "file:///etc");
        opener->opened.clear();
        page.downloadQr();
        QVERIFY(opener->opened.isEmpty());
    }

    void domainCardFollowsTheFlow()
    {
        domainPrice = u"24 € par an"_s;
        SettingsSiteCommandTab page(client, {}, window.get());
        showWindow(page);
        QTRY_VERIFY(!page.state()->loading);
        QWidget *card = page.cardBody(u"Nom de domaine"_s);
        QCOMPARE(siteShown<SettingsSaveButton>(card, u"siteDomainAction"_s)->accessibleName(),
                 u"Vérifier la disponibilité"_s);
        // The delay keeps the check pending long enough to see the busy message and the read-only
        // field.
        domainReplies = {FakeReply::json(qvtQuotedJson("{'ok': true, 'status': 'available', 'offer': true,"
                                                       " 'orderable': true, 'quote': 'q', 'message': 'Libre.'}"))
                             .withDelay(100)};
        QLineEdit *name = siteShown<QLineEdit>(card, u"siteDomainNameEdit"_s);
        QVERIFY(name);
        name->setFocus();
        QTest::keyClicks(name, u"mon-resto"_s);
        // Return in the name field starts the check, as the action button would.
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(page.state()->domainBusy);
        QVERIFY(siteShown<QLabel>(card, u"siteDomainMessage"_s));
        QCOMPARE(siteShown<QLabel>(card, u"siteDomainMessage"_s)->text(), u"Vérification en cours…"_s);
        QVERIFY(siteShown<QLineEdit>(card, u"siteDomainNameEdit"_s));
        QVERIFY(siteShown<QLineEdit>(card, u"siteDomainNameEdit"_s)->isReadOnly());
        QTRY_VERIFY(!page.state()->domainBusy);
        // A successful, orderable check brings in the consent box and the price, and turns the
        // button into "Commander".
        QVERIFY(siteShown<SiteCommandCheck>(card, u"siteDomainConsent"_s));
        QVERIFY(siteShown<QLabel>(card, u"siteDomainPrice"_s));
        QCOMPARE(siteShown<QLabel>(card, u"siteDomainPrice"_s)->text(), u"24 € par an"_s);
        QCOMPARE(siteShown<QLabel>(card, u"siteDomainMessage"_s)->text(), u"Libre."_s);
        QCOMPARE(siteShown<SettingsSaveButton>(card, u"siteDomainAction"_s)->accessibleName(), u"Commander"_s);
        // Typing again brings the check button back; the field keeps the keyboard.
        name = siteShown<QLineEdit>(card, u"siteDomainNameEdit"_s);
        QVERIFY(name);
        name->setFocus();
        // end(false) moves the cursor to the end without selecting, so the typed "s" is appended
        // to the name.
        name->end(false);
        QTest::keyClicks(name, u"s"_s);
        QVERIFY(!siteShown<SiteCommandCheck>(card, u"siteDomainConsent"_s));
        QCOMPARE(page.state()->domainName, u"mon-restos"_s);
        QCOMPARE(siteShown<SettingsSaveButton>(card, u"siteDomainAction"_s)->accessibleName(),
                 u"Vérifier la disponibilité"_s);
        // The field still has focus after typing, even though the check was dropped by it.
        QVERIFY(siteShown<QLineEdit>(card, u"siteDomainNameEdit"_s)->hasFocus());
    }

    void qrCodeReadsBackAtLevelH()
    {
        site = qvtQuotedJson("{'subdomain': 'bistrot'}");
        SettingsSiteCommandTab page(client, {}, window.get());
        showWindow(page);
        QTRY_VERIFY(!page.state()->loading);
        auto *view = siteShown<QrCodeView>(page.cardBody(u"QR Code"_s), u"siteQr"_s);
        const QString address = page.state()->publicUrl();
        // The matrix is compared both with a level-H encoding of the address and with the default
        // level, which proves level H was really chosen.
        QCOMPARE(view->errorCorrection(), QrErrorCorrection::High);
        QCOMPARE(view->matrix().dark, qvtQrMatrix(address.toUtf8(), QrErrorCorrection::High).dark);
        QVERIFY(view->matrix().dark != qvtQrMatrix(address.toUtf8()).dark);
        QWidget *box = siteShown<QWidget>(page.cardBody(u"QR Code"_s), u"siteQrBox"_s);
        // The box is rendered onto white and turned to one byte per pixel for ZXing's Lum format.
        // bytesPerLine is passed as the row stride because QImage rows may carry padding.
        QImage drawn(box->size(), QImage::Format_RGB32);
        drawn.fill(Qt::white);
        box->render(&drawn);
        const QImage shot = drawn.convertToFormat(QImage::Format_Grayscale8);
        const ZXing::ImageView image(shot.constBits(), shot.width(), shot.height(), ZXing::ImageFormat::Lum,
                                     int(shot.bytesPerLine()));
        const ZXing::Result result = ZXing::ReadBarcode(image, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
        QVERIFY(result.isValid());
        QCOMPARE(QString::fromStdString(result.text()), address);
        QCOMPARE(QString::fromStdString(result.ecLevel()), u"H"_s);
    }

    // A pull reloads the record: a name typed and not saved gives way to the
    // backend's.
    void pullReplacesAnUnsavedEdit()
    {
        site = qvtQuotedJson("{'restaurant_name': 'Le Zinc'}");
        SettingsSiteCommandTab page(client, {}, window.get());
        showWindow(page);
        QTRY_VERIFY(!page.state()->loading);
        // The edit is looked up anew on each call, since the reload rebuilds the card.
        const auto nameEdit = [&page] {
            SettingsField *field = siteShown<SettingsField>(page.cardBody(u"Site de commande"_s), u"siteRestaurantName"_s);
            return field ? field->editor() : nullptr;
        };
        QCOMPARE(nameEdit()->text(), u"Le Zinc"_s);
        nameEdit()->setFocus();
        nameEdit()->selectAll();
        QTest::keyClicks(nameEdit(), u"Chez Paul"_s);
        QCOMPARE(page.state()->restaurantName, u"Chez Paul"_s);
        // The backend's name changes before the pull, so the reload brings in a new value that
        // replaces the unsaved typing.
        site = qvtQuotedJson("{'restaurant_name': 'Le Comptoir'}");
        auto *pull = page.findChild<PullToRefresh *>();
        QVERIFY(pull);
        pull->pull();
        QTRY_COMPARE(page.state()->restaurantName, u"Le Comptoir"_s);
        QTRY_VERIFY(nameEdit() && nameEdit()->text() == u"Le Comptoir"_s);
        // The unsaved edit is dropped, not sent: no save request goes out.
        QCOMPARE(bodiesWith(u"save"_s).size(), 0);
    }

    // Each pick shows at once on the tile: the picture a save would send.
    void everyLogoPickShows()
    {
        SettingsSiteCommandTab page(client, {}, window.get());
        showWindow(page);
        QTRY_VERIFY(!page.state()->loading);
        ImagePickerTwin picker;
        qvtSetImagePicker(&picker);
        // Two picks in turn, so the second colour must replace the first on the tile without a
        // save.
        for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
            picker.answer = qvtPickedColourLogo(colour);
            QVERIFY(await(page.state()->pickLogo()).ok());
            QTRY_VERIFY(siteShown<QPushButton>(page.cardBody(u"Site de commande"_s), u"siteLogo"_s));
            QCOMPARE(qvtTileColour(siteShown<QPushButton>(page.cardBody(u"Site de commande"_s), u"siteLogo"_s)),
                     colour);
        }
    }

    void logoPickedThenDroppedByAReply()
    {
        ImagePickerTwin picker;
        picker.answer = assistPictureFile(u"LOGO.PNG"_s);
        qvtSetImagePicker(&picker);
        auto state = newState();
        QVERIFY(await(state->pickLogo()).ok());
        // The state asks the picker for quality 88.
        QCOMPARE(picker.calls.at(0).quality, 88);
        QVERIFY(state->logoBase64.startsWith(u"data:image/png;base64,"_s));
        // The picked logo goes into the save body as the same data URL.
        QCOMPARE(state->siteSaveData().value("logo_base64"_L1).toString(), state->logoBase64);
        AssistFailingPicker broken;
        qvtSetImagePicker(&broken);
        // The failing picker only shows a notice, and the logo picked before stays.
        QVERIFY(await(state->pickLogo()).ok());
        QCOMPARE(notices, QStringList{u"Impossible de charger l'image."_s});
        QVERIFY(state->logoBytes); // the previous logo stays
    }
};

// Runs every private slot of the fixture as a test, with init before and cleanup after each one.
QTEST_MAIN(TestSiteSettings)
#include "tst_site_settings.moc"
