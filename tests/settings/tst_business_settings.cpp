// Business settings, data side: the record read into the form with its
// defaults, the sections' bodies, the zones and their amounts, one save at a
// time, the device print settings seeded once, the support countdown, the
// time-clock device and the logo.

#include "../backoffice/assistance_test_support.h"
#include "backoffice/pointage_qr.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "platform/url_opener.h"
#include "picture_files.h"
#include "platform_twins.h"
#include "printing/device_print_settings.h"
#include "settings/business_settings.h"
#include "settings/settings_business_tab.h"
#include "frame/badges.h"
#include "frame/settings_controls.h"
#include "frame/tap_widget.h"
#include "test_support.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Every settings GET and POST in these tests goes to this path; init registers its handlers here,
// and bodiesWith filters the recorded requests by it.
const QString businessSettingsPath = FakeBackend::api(u"/settings.php"_s);

} // namespace

// Each test gets a fresh temporary preferences file, an in-memory secure store, a listening fake
// backend, a client holding a token and a parent window. init builds them all and cleanup takes
// them down again in reverse order.
class TestBusinessSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Not owning: the store itself is handed to QVTSecureStore::setShared. This pointer is kept so
    // a test can read what was written there, such as the time-clock device key.
    QVTMemorySecureStore *secrets = nullptr;
    std::unique_ptr<FakeBackend> backend;
    QVTMobileApiClient *client = nullptr;
    std::unique_ptr<QWidget> window;
    // Texts caught by the notice presenter that init installs; they are cleared before each test,
    // so a comparison sees only that test's notices.
    QStringList notices;
    // The record served under "business" by reply(). It is read when each request is answered, so
    // editing it before a later load changes what that load sees.
    QJsonObject business;
    bool admin = false;
    // Milliseconds that saves wait before answering. A delay of 200 keeps a save in flight long
    // enough to observe the saving state and to tap again.
    int saveDelayMs = 0;

    // Keeps only the POSTs whose JSON body has this "action", in the order they arrived. Tests can
    // then index the first, second or third save. Any GET and any other action is skipped.
    QList<FakeRequest> bodiesWith(const QString &action) const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : backend->requestsTo(businessSettingsPath)) {
            if (r.method == "POST" && r.json().toObject().value("action"_L1).toString() == action)
                out.append(r);
        }
        return out;
    }
    // Each call makes an independent state that the caller owns. Resetting the pointer disposes
    // the state, and supportCodeCountsDown relies on that to stop its countdown.
    std::unique_ptr<SettingsBusinessTabState> newState(std::function<QCoro::Task<>()> onSaved = {})
    {
        SettingsBusinessTabInputs inputs;
        inputs.client = client;
        inputs.onSaved = std::move(onSaved);
        auto state = std::make_unique<SettingsBusinessTabState>(inputs);
        state->context = window.get();
        return state;
    }
    // The shape of every default settings answer: ok true, the current business record and the
    // admin flag sent as "is_admin".
    QJsonObject reply() const
    {
        return QJsonObject{{u"ok"_s, true}, {u"business"_s, business}, {u"is_admin"_s, admin}};
    }

private Q_SLOTS:
    // The preferences file and the secure store are set up before the backend and the client
    // exist, so anything stored during a test lands in the temporary dir or in memory.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVTPreferencesStore::useFile(dir->filePath(u"prefs.ini"_s));
        auto store = std::make_unique<QVTMemorySecureStore>();
        secrets = store.get();
        QVTSecureStore::setShared(std::move(store));
        backend = std::make_unique<FakeBackend>();
        // If the fake backend cannot listen, the test stops here before any request is made.
        QVERIFY(backend->listen());
        business = {};
        admin = false;
        saveDelayMs = 0;
        backend->on("GET", businessSettingsPath, [this](const FakeRequest &) { return FakeReply::json(reply()); });
        // Two kinds of POST answer. "printer_directory" gets a fixed directory in which
        // "configured" is the number 1 and the printer list mixes an object with a bare number.
        // Every other action gets reply() after saveDelayMs.
        backend->on("POST", businessSettingsPath, [this](const FakeRequest &r) {
            const QJsonObject body = r.json().toObject();
            if (body.value("action"_L1).toString() == u"printer_directory"_s)
                return FakeReply::json(qvtQuotedJson("{'ok': true, 'configured': 1, 'printers': [{'id': 1}, 2]}"));
            return FakeReply::json(reply()).withDelay(saveDelayMs);
        });
        client = new QVTMobileApiClient(backend->baseUrl());
        client->restoreToken(u"tok"_s);
        window = std::make_unique<QWidget>();
        // The ticket editor is replaced by a plain label, so any page can be built without the
        // real editor.
        SettingsBusinessTab::ticketEditorFactory() = [](QVTMobileApiClient *, QWidget *parent) -> QWidget * {
            return new QLabel(u"éditeur"_s, parent);
        };
        notices.clear();
        // The presenter records only the text; it ignores the owner and the tone.
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone) { notices << text; });
    }
    // Teardown order: presenters and the picker are unset first, then the window goes before the
    // client is deleted, and the backend follows. The preferences file is detached before its
    // temporary dir is removed.
    void cleanup()
    {
        qvtSetNoticePresenter({});
        qvtSetImagePicker(nullptr);
        window.reset();
        delete client;
        client = nullptr;
        backend.reset();
        QVTSecureStore::setShared(nullptr);
        QVTPreferencesStore::useFile({});
        dir.reset();
    }

    // Reading an empty object gives the listed defaults and one default zone. A partial record
    // then overrides only the fields it carries.
    void recordReadWithItsDefaults()
    {
        auto state = newState();
        state->apply(QJsonObject{});
        QCOMPARE(state->pays, u"France"_s);
        QCOMPARE(state->dbtService, u"04:00"_s);
        QCOMPARE(state->verouillage, u"24h"_s);
        QCOMPARE(state->rentabilite, u"500"_s);
        QCOMPARE(state->dureePreparationNormal, u"400"_s);
        QCOMPARE(state->dureePreparationRetard, u"500"_s);
        QCOMPARE(state->haccpHuileChangement, u"never"_s);
        QCOMPARE(state->deliveryZones, QList<BusinessDeliveryZone>{BusinessDeliveryZone::defaultZone()});
        state->apply(qvtQuotedJson("{'business': {'rentabilite': 1234.9, 'dbt_service': '04:00:00',"
                                   " 'affichage_rayon_produit': 'image'}}"));
        // The number 1234.9 reads as "1234": the fraction is dropped, not rounded up to 1235.
        QCOMPARE(state->rentabilite, u"1234"_s);
        QCOMPARE(state->affichageRayons, u"image"_s);
        // The default shown is "04:00", but a record's "04:00:00" is kept as given and sent back
        // unchanged by serviceData.
        QCOMPARE(state->serviceData().value("dbt_service"_L1).toString(), u"04:00:00"_s);
    }

    // Only the number 1 or the text "1" reads as "1". Other truthy values, namely 2, JSON true and
    // "oui", all read as "0".
    void flagsReadOneOnly_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("flag");
        QTest::newRow("number 1") << QJsonValue(1) << u"1"_s;
        QTest::newRow("text 1") << QJsonValue(u"1"_s) << u"1"_s;
        QTest::newRow("2") << QJsonValue(2) << u"0"_s;
        QTest::newRow("true") << QJsonValue(true) << u"0"_s;
        QTest::newRow("oui") << QJsonValue(u"oui"_s) << u"0"_s;
    }
    void flagsReadOneOnly()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, flag);
        auto state = newState();
        // The same value goes into all three flag fields, showing that they share one reading
        // rule.
        state->apply(QJsonObject{{u"business"_s, QJsonObject{{u"print_on_preparation"_s, value},
                                                             {u"ouverture"_s, value},
                                                             {u"cloture"_s, value}}}});
        QCOMPARE(state->printOnPreparation, flag);
        QCOMPARE(state->ouverture, flag);
        QCOMPARE(state->cloture, flag);
    }

    // Any zones value that yields no usable object falls back to exactly one default zone. This
    // covers an absent value, an empty list, a non-list, and a list of numbers and strings.
    void zonesRead_data()
    {
        QTest::addColumn<QJsonValue>("zones");
        QTest::addColumn<BusinessDeliveryZone>("first");
        QTest::addColumn<int>("count");
        const BusinessDeliveryZone def = BusinessDeliveryZone::defaultZone();
        QTest::newRow("absent") << QJsonValue() << def << 1;
        QTest::newRow("empty") << QJsonValue(QJsonArray{}) << def << 1;
        QTest::newRow("not a list") << QJsonValue(u"x"_s) << def << 1;
        QTest::newRow("no object") << QJsonValue(QJsonArray{1, u"a"_s}) << def << 1;
        // Worked case: the label " Centre " is trimmed to "Centre". A missing eta reads "0" and a
        // missing km_from reads "0.00". km_to 3 becomes "3.00" and fee 2.9 becomes "2.90". The
        // field order is label, eta, km_from, km_to, fee.
        QTest::newRow("km_to 3, no eta")
            << QJsonValue(QJsonArray{QJsonObject{{u"label"_s, u" Centre "_s}, {u"km_to"_s, 3}, {u"fee"_s, 2.9}}})
            << BusinessDeliveryZone{u"Centre"_s, u"0"_s, u"0.00"_s, u"3.00"_s, u"2.90"_s} << 1;
    }
    void zonesRead()
    {
        QFETCH(QJsonValue, zones);
        QFETCH(BusinessDeliveryZone, first);
        QFETCH(int, count);
        // got.first() is only reached after the size check, and every row expects one zone.
        const QList<BusinessDeliveryZone> got = qvtBusinessZonesFrom(zones);
        QCOMPARE(got.size(), count);
        QCOMPARE(got.first(), first);
    }

    // Money text rules: a comma is taken as the decimal mark and amounts above 99 are capped at
    // "99.00". Empty, unreadable and negative input all become "0.00". "2.675" rounds up to
    // "2.68".
    void moneyText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("comma") << u"7,5"_s << u"7.50"_s;
        QTest::newRow("above 99") << u"150"_s << u"99.00"_s;
        QTest::newRow("empty") << QString() << u"0.00"_s;
        QTest::newRow("exact half") << u"2.675"_s << u"2.68"_s;
        QTest::newRow("unreadable") << u"abc"_s << u"0.00"_s;
        QTest::newRow("negative") << u"-3"_s << u"0.00"_s;
    }
    void moneyText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(settingsMoneyText(typed), sent);
    }

    // The exact JSON body each section save sends: the action, the section name and a data object
    // built by that section's *Data method.
    void sectionBodies()
    {
        auto state = newState();
        // Applying an empty record first puts the defaults in place, so the print body below
        // carries default values.
        state->apply(QJsonObject{});
        // Worked case: km_from "5,5" and fee "7,5" are sent as "5.50" and "7.50". The empty eta is
        // sent as "" and the empty km_to as "0.00".
        state->deliveryZones = {{u"Loin"_s, QString(), u"5,5"_s, QString(), u"7,5"_s}};
        QVERIFY(await(state->save(u"delivery"_s, state->deliveryData())).ok());
        QVERIFY(await(state->save(u"print"_s, state->printData())).ok());
        state->deliveryZones.clear();
        // After clearing, the delivery save sends an empty "zones" array, not the default zone.
        QVERIFY(await(state->save(u"delivery"_s, state->deliveryData())).ok());
        const QList<FakeRequest> saves = bodiesWith(u"business_save"_s);
        QCOMPARE(saves.size(), 3);
        QCOMPARE(saves.at(0).json().toObject(),
                 qvtQuotedJson("{'action': 'business_save', 'section': 'delivery', 'data': {'delivery_address': '',"
                               " 'zones': [{'label': 'Loin', 'eta': '', 'km_from': '5.50', 'km_to': '0.00',"
                               " 'fee': '7.50'}]}}"));
        // With default print settings the body holds the ticket type "caisse", the flag "0" and
        // device_settings true.
        QCOMPARE(saves.at(1).json().toObject(),
                 qvtQuotedJson("{'action': 'business_save', 'section': 'print', 'data': {'preparation_ticket_type':"
                               " 'caisse', 'print_on_preparation': '0', 'device_settings': true}}"));
        QCOMPARE(saves.at(2).json().toObject().value("data"_L1).toObject().value("zones"_L1), QJsonValue(QJsonArray{}));
        // The reply's record had no zone: the form shows the default one again.
        QCOMPARE(state->deliveryZones, QList<BusinessDeliveryZone>{BusinessDeliveryZone::defaultZone()});
    }

    // With a 200 ms save delay the first save is still in flight when the second one starts. The
    // second returns at once, without a request, a notice or an onSaved call.
    void oneSaveAtATime()
    {
        saveDelayMs = 200;
        int saved = 0;
        auto state = newState([&saved]() -> QCoro::Task<> {
            ++saved;
            co_return;
        });
        // assistStart runs the task without waiting on it; first->done becomes true once that task
        // finishes.
        auto first = assistStart(state->save(u"haccp"_s, state->haccpData()));
        QVERIFY(state->saving);
        QVERIFY(await(state->save(u"haccp"_s, state->haccpData())).ok()); // a tap while saving
        QTRY_VERIFY(first->done);
        // Only the first save reached the backend, and only it showed the success notice and ran
        // onSaved, counted as exactly one.
        QCOMPARE(bodiesWith(u"business_save"_s).size(), 1);
        QVERIFY(!state->saving);
        QCOMPARE(notices, QStringList{u"Paramètres entreprise mis à jour."_s});
        QCOMPARE(saved, 1);
    }

    // A 422 answer carrying a message: the message is shown as the notice, the edited SIRET stays
    // in the form, and saving is cleared again.
    void failedSaveKeepsTheEdits()
    {
        // This replaces init's POST handler for the whole test, so every save fails.
        backend->on("POST", businessSettingsPath,
                    FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'SIRET invalide.'}"), 422));
        auto state = newState();
        state->siret = u"123"_s;
        QVERIFY(await(state->save(u"info"_s, state->infoData())).ok());
        QCOMPARE(notices, QStringList{u"SIRET invalide."_s});
        QCOMPARE(state->siret, u"123"_s);
        QVERIFY(!state->saving);
    }

    // For an admin, load also fetches the time-clock mode. serviceData leaves out both time-clock
    // keys until the authorized flag is changed.
    void timeClockKeysOnlyWhenChanged()
    {
        admin = true;
        backend->on("POST", FakeBackend::api(u"/pointage_qr.php"_s),
                    FakeReply::json(qvtQuotedJson("{'ok': true, 'mode': 'qr', 'can_manage_device': true,"
                                                  " 'device_authorized': false}")));
        auto state = newState();
        QVERIFY(await(state->load()).ok());
        // The time-clock answer lands after load has returned, so the test waits for the mode to
        // be set and loading to end.
        QTRY_VERIFY(state->pointageMode.has_value() && !state->pointageLoading);
        QCOMPARE(*state->pointageMode, u"qr"_s);
        QJsonObject data = state->serviceData();
        // With nothing changed, neither pointage key is in the data, and the sent body has no
        // device key either.
        QVERIFY(!data.contains("pointage_mode"_L1) && !data.contains("pointage_device_authorized"_L1));
        QVERIFY(await(state->save(u"service"_s, data)).ok());
        QVERIFY(!bodiesWith(u"business_save"_s).at(0).json().toObject().value("data"_L1).toObject().contains(
            "pointage_device"_L1));

        state->pointageDeviceAuthorized = true;
        QVERIFY(await(state->save(u"service"_s, state->serviceData())).ok());
        const QJsonObject sent = bodiesWith(u"business_save"_s).at(1).json().toObject().value("data"_L1).toObject();
        QCOMPARE(sent.value("pointage_device_authorized"_L1), QJsonValue(true));
        // The first change creates a device key in the secure store under kPointageDeviceKey. That
        // same key is what the save sends.
        const QString created = secrets->entries.value(QString::fromLatin1(kPointageDeviceKey));
        QVERIFY(!created.isEmpty());
        QCOMPARE(sent.value("pointage_device"_L1).toString(), created);
        // Saved: the next service save sends nothing of the time clock.
        QVERIFY(!state->serviceData().contains("pointage_device_authorized"_L1));
        // Turning the flag off is also a change. It sends the stored key again rather than
        // creating a new one.
        state->pointageDeviceAuthorized = false;
        QVERIFY(await(state->save(u"service"_s, state->serviceData())).ok());
        const QJsonObject off = bodiesWith(u"business_save"_s).at(2).json().toObject().value("data"_L1).toObject();
        QCOMPARE(off.value("pointage_device"_L1).toString(), created);
    }

    // For a non-admin, load makes no request at all to the time-clock endpoint, and the mode stays
    // unset.
    void nonAdminNeverAsksTheTimeClock()
    {
        auto state = newState();
        QVERIFY(await(state->load()).ok());
        QVERIFY(!state->isAdmin());
        QCOMPARE(backend->countTo(FakeBackend::api(u"/pointage_qr.php"_s)), 0);
        QVERIFY(!state->pointageMode);
    }

    // The first load copies print_mode and the three impression fields into the device print
    // settings, leaving out "nom".
    void devicePrintSettingsSeededOnce()
    {
        business = qvtQuotedJson("{'nom': 'Bistrot', 'print_mode': 'expedy', 'impression_ip_cuisine': '10.0.0.9',"
                                 " 'impression_expedy_token': 'secret-t', 'impression_expedy_sid': 'secret-s'}");
        auto state = newState();
        QVERIFY(await(state->load()).ok());
        const QJsonObject stored = *await(devicePrintSettings()).value;
        QCOMPARE(stored, qvtQuotedJson("{'print_mode': 'expedy', 'impression_ip_cuisine': '10.0.0.9',"
                                       " 'impression_expedy_token': 'secret-t', 'impression_expedy_sid': 'secret-s'}"));
        // The raw preferences file is read to show that neither token is written there in plain
        // text.
        QFile prefs(dir->filePath(u"prefs.ini"_s));
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        const QByteArray file = prefs.readAll();
        QVERIFY(!file.contains("secret-t") && !file.contains("secret-s"));
        // The server now says "ip", but the stored mode stays "expedy": the device settings are
        // seeded only once.
        business.insert(u"print_mode"_s, u"ip"_s);
        QVERIFY(await(state->load()).ok());
        QCOMPARE(await(devicePrintSettings()).value->value("print_mode"_L1).toString(), u"expedy"_s);
    }

    // The support code comes back trimmed, and a 5 ms tick makes the countdown visibly move within
    // the test.
    void supportCodeCountsDown()
    {
        backend->on("POST", FakeBackend::api(u"/support_code.php"_s),
                    FakeReply::json(qvtQuotedJson("{'ok': true, 'code': ' 4821 ', 'remaining_seconds': 300}")));
        auto state = newState();
        state->supportTickPeriod = 5ms;
        QVERIFY(await(state->loadSupportCode()).ok());
        QCOMPARE(state->supportCode, u"4821"_s);
        // The answer says 300 seconds, yet the countdown starts at 120. This matches the "Code
        // valable 2 minutes" line the support card shows.
        QCOMPARE(state->supportSeconds, 120);
        QVERIFY(state->supportTimer().isActive());
        QTRY_VERIFY(state->supportSeconds < 118);
        state.reset(); // disposal stops the countdown with the state
        // A 500 answer leaves a new state with no code and a stopped timer.
        backend->on("POST", FakeBackend::api(u"/support_code.php"_s), FakeReply::json(QJsonObject{}, 500));
        auto other = newState();
        QVERIFY(await(other->loadSupportCode()).ok());
        QVERIFY(other->supportCode.isEmpty());
        QVERIFY(!other->supportTimer().isActive());
    }

    // Printers come from init's directory answer. The establishment code comes from a POST whose
    // body is exactly {"action": "generate"}.
    void printersAndEstablishmentCode()
    {
        backend->on("POST", FakeBackend::api(u"/multi_restaurant.php"_s),
                    FakeReply::json(qvtQuotedJson("{'ok': true, 'code': 'ETAB-77', 'email': 'a@b.fr'}")));
        auto state = newState();
        QVERIFY(await(state->loadCompanyPrinters()).ok());
        QVERIFY(state->printersLoaded);
        QVERIFY(!state->printersConfigured); // "configured": 1 is not the JSON true
        // Of [{"id": 1}, 2] only the object counts, so exactly one printer is listed.
        QCOMPARE(state->printers.size(), 1);
        QVERIFY(await(state->generateEstablishmentCode()).ok());
        QCOMPARE(state->establishmentCode, u"ETAB-77"_s);
        QCOMPARE(state->establishmentEmail, u"a@b.fr"_s);
        QCOMPARE(backend->requestsTo(FakeBackend::api(u"/multi_restaurant.php"_s)).at(0).json().toObject(),
                 qvtQuotedJson("{'action': 'generate'}"));
    }

    // The data URL prefix follows the file extension regardless of case: "LOGO.PNG" gives png and
    // "logo.jpg" gives jpeg.
    void logoPicked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("LOGO.PNG") << u"LOGO.PNG"_s << u"data:image/png;base64,"_s;
        QTest::newRow("jpg") << u"logo.jpg"_s << u"data:image/jpeg;base64,"_s;
    }
    void logoPicked()
    {
        QFETCH(QString, name);
        QFETCH(QString, prefix);
        ImagePickerTwin picker;
        picker.answer = assistPictureFile(name);
        qvtSetImagePicker(&picker);
        auto state = newState();
        QVERIFY(await(state->pickLogo()).ok());
        // The picker is asked for quality 88.
        QCOMPARE(picker.calls.at(0).quality, 88);
        QVERIFY(state->logoBase64.startsWith(prefix));
        const QImage decoded =
            QImage::fromData(QByteArray::fromBase64(state->logoBase64.mid(prefix.size()).toLatin1()));
        // Decoding the base64 after the prefix gives back the 24 by 16 picture that
        // assistPictureFile supplies.
        QCOMPARE(decoded.size(), QSize(24, 16));
        QCOMPARE(state->infoData().value("logo_base64"_L1).toString(), state->logoBase64);
        QVERIFY(await(state->save(u"info"_s, state->infoData())).ok());
        // Once an info save succeeds, both the base64 text and the picked bytes are cleared, so
        // the next save does not send the logo again.
        QVERIFY(state->logoBase64.isEmpty() && !state->logoBytes);
    }

    // ---- the page ----

    // Each pick shows at once on the tile: the picture a save would send.
    void everyLogoPickShows()
    {
        // The third argument is false, and load is awaited here by hand before any pick.
        SettingsBusinessTab page(SettingsBusinessTabInputs{client, {}, {}, {}, {}}, window.get(), false);
        window->resize(1200, 900);
        page.resize(window->size());
        window->show();
        QVERIFY(await(page.state()->load()).ok());
        ImagePickerTwin picker;
        qvtSetImagePicker(&picker);
        // The tile shown (a card built again leaves the old one hidden until it goes).
        const auto tile = [&page] {
            QWidget *body = page.cardBody(u"Informations"_s);
            for (QPushButton *t : body->findChildren<QPushButton *>(u"businessLogo"_s)) {
                bool removed = false;
                // A logo button counts as removed if it or any ancestor up to the card body was
                // explicitly hidden.
                for (QWidget *w = t; w && w != body; w = w->parentWidget())
                    removed = removed || (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide));
                if (!removed)
                    return t;
            }
            return static_cast<QPushButton *>(nullptr);
        };
        // Two picks in a row, so the second colour must replace the first on the tile, not just
        // appear once.
        for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
            picker.answer = qvtPickedColourLogo(colour);
            QVERIFY(await(page.state()->pickLogo()).ok());
            // The tile is rebuilt after the pick, so the test waits until a visible one exists.
            QTRY_VERIFY(tile());
            QCOMPARE(qvtTileColour(tile()), colour);
        }
    }

    void pageRules()
    {
        // For "90" the list has 39 choices, from 1m00 to 20m00, and nothing extra is added.
        const QList<QVTModalSelectItem> grid = settingsDelayOptions(u"90"_s);
        QCOMPARE(grid.size(), 39);
        QCOMPARE(grid.first().label, u"1m00"_s);
        QCOMPARE(grid.last().label, u"20m00"_s);
        // An off-list value such as "400" is put first as "6m40" carrying "400", which makes 40
        // choices.
        const QList<QVTModalSelectItem> off = settingsDelayOptions(u"400"_s);
        QCOMPARE(off.size(), 40);
        QCOMPARE(off.first().label, u"6m40"_s);
        QCOMPARE(off.first().value, QVariant(u"400"_s));
        // The timer label shows minutes and seconds: 120 gives 02:00 and 65 gives 01:05. Negative
        // values clamp to 00:00.
        QCOMPARE(settingsSupportTimerLabel(120), u"Temps restant : 02:00"_s);
        QCOMPARE(settingsSupportTimerLabel(65), u"Temps restant : 01:05"_s);
        QCOMPARE(settingsSupportTimerLabel(-3), u"Temps restant : 00:00"_s);
        // Only "+" and digits are kept. Text with no digit gives an empty number.
        QCOMPARE(settingsSupportTel(u"+33 1.23-45 67"_s), u"+331234567"_s);
        QCOMPARE(settingsSupportTel(u"appelez"_s), QString());
        // A known method has a line of text; an unknown one like "fax" gives an empty string.
        QCOMPARE(settingsPrinterMethodLine(u"agent"_s), u"Impression via le logiciel QUORVANTE"_s);
        QCOMPARE(settingsPrinterMethodLine(u"fax"_s), QString());
    }

    void addPrinterFollowsTheDirectory_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("enabled");
        // With 9 printers the add action is still available; with 10 it is not.
        QTest::newRow("9 printers") << 9 << true;
        QTest::newRow("10 printers") << 10 << false;
    }
    void addPrinterFollowsTheDirectory()
    {
        QFETCH(int, count);
        QFETCH(bool, enabled);
        QJsonArray printers;
        for (int i = 0; i < count; ++i)
            printers.append(QJsonObject{{u"id"_s, i}, {u"name"_s, QString(u"P"_s + QString::number(i))}, {u"method"_s, u"ip"_s},
                                        {u"types"_s, QJsonArray{u"haccp"_s, u"autre"_s}}});
        // This overrides every settings POST, saves included, with a configured directory.
        backend->on("POST", businessSettingsPath, [printers](const FakeRequest &) {
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"configured"_s, true}, {u"printers"_s, printers}});
        });
        SettingsBusinessTab page(SettingsBusinessTabInputs{client, {}, {}, {}, {}}, window.get());
        // Before loading ends, the print card either has no action yet or one that does nothing on
        // tap.
        QVERIFY(page.cardAction(u"Impression"_s) == nullptr || !static_cast<TapWidget *>(page.cardAction(u"Impression"_s))->hasTapAction());
        QTRY_VERIFY(page.state()->printersLoaded && !page.state()->loading);
        auto *add = static_cast<TapWidget *>(page.cardAction(u"Impression"_s));
        QVERIFY(add);
        QCOMPARE(add->hasTapAction(), enabled);
        // There is one badge per printer even though each lists two types. The first badge shows
        // the haccp label.
        const QList<SmallStatusBadge *> badges =
            page.cardBody(u"Impression"_s)->findChildren<SmallStatusBadge *>(u"businessPrinterBadge"_s);
        QCOMPARE(badges.size(), count);
        QCOMPARE(badges.first()->props().text, u"Étiquette HACCP"_s);
        QCOMPARE(badges.first()->props().color, QColor::fromRgba(0xFF28CBFC));
    }

    // While any save runs, none of the five visible save buttons responds to a tap. Afterwards all
    // five come back, and only one request was sent.
    void everySaveButtonBusyWhileOneSaves()
    {
        saveDelayMs = 200;
        SettingsBusinessTab page(SettingsBusinessTabInputs{client, {}, {}, {}, {}}, window.get());
        QTRY_VERIFY(!page.state()->loading);
        const auto saveButtons = [&page] {
            QList<SettingsSaveButton *> shown;
            for (SettingsSaveButton *b : page.findChildren<SettingsSaveButton *>()) {
                if (!b->isHidden() && b->objectName().startsWith(u"businessSave_"_s))
                    shown.append(b);
            }
            return shown;
        };
        QCOMPARE(saveButtons().size(), 5);
        saveButtons().first()->button()->tap();
        // With the 200 ms delay the tapped save is still running here.
        QVERIFY(page.state()->saving);
        for (SettingsSaveButton *b : saveButtons())
            QVERIFY(!b->button()->hasTapAction());
        QTRY_VERIFY(!page.state()->saving);
        QCOMPARE(saveButtons().size(), 5);
        for (SettingsSaveButton *b : saveButtons())
            QVERIFY(b->button()->hasTapAction());
        QCOMPARE(bodiesWith(u"business_save"_s).size(), 1);
    }

    // A new zone starts where the last one ends. Its km_from is the previous km_to normalised, so
    // "5,5" becomes "5.50", and its fee is left empty.
    void zonesAddedAfterTheLast()
    {
        SettingsBusinessTab page(SettingsBusinessTabInputs{client, {}, {}, {}, {}}, window.get());
        QTRY_VERIFY(!page.state()->loading);
        // After load the list holds only the default zone, because the record has no zones.
        page.state()->deliveryZones.last().km_to = u"5,5"_s;
        page.addZone();
        QCOMPARE(page.state()->deliveryZones.size(), 2);
        QCOMPARE(page.state()->deliveryZones.last().km_from, u"5.50"_s);
        QVERIFY(page.state()->deliveryZones.last().fee.isEmpty());
        // With no zones at all, the new zone starts at "0.00".
        page.state()->deliveryZones.clear();
        page.addZone();
        QCOMPARE(page.state()->deliveryZones.last().km_from, u"0.00"_s);
    }

    void cardsFollowTheViewer_data()
    {
        QTest::addColumn<bool>("isAdmin");
        QTest::addColumn<bool>("canAdd");
        QTest::newRow("non-admin, no establishment") << false << false;
        QTest::newRow("admin, may add") << true << true;
    }
    // The tickets card appears only for an admin, and the add-establishment card only when
    // onAddEstablishment is given. Both rows move the two together.
    void cardsFollowTheViewer()
    {
        QFETCH(bool, isAdmin);
        QFETCH(bool, canAdd);
        admin = isAdmin;
        QList<qint64> resumed;
        SettingsBusinessTabInputs inputs{client, {}, {}, {}, {}};
        if (canAdd) {
            inputs.onAddEstablishment = [](const QString &) {};
            // Only establishment 7 is not ready, so it is the only one offered a resume button.
            inputs.establishments = {qvtQuotedJson("{'id': 7, 'name': 'Annexe', 'ready': false}"),
                                     qvtQuotedJson("{'id': 8, 'name': 'Siège', 'ready': true}")};
            inputs.onResumeOnboarding = [&resumed](qint64 id) { resumed << id; };
        }
        SettingsBusinessTab page(inputs, window.get());
        QTRY_VERIFY(!page.state()->loading);
        QCOMPARE(page.cardTitles().contains(u"Personnaliser les tickets"_s), isAdmin);
        QCOMPARE(page.cardTitles().contains(u"Ajouter un établissement"_s), canAdd);
        if (canAdd) {
            const auto resume = page.cardBody(u"Ajouter un établissement"_s)->findChildren<QPushButton *>(u"businessResumeOnboarding"_s);
            QCOMPARE(resume.size(), 1);
            // Clicking it reports id 7 to onResumeOnboarding.
            resume.first()->click();
            QCOMPARE(resumed, QList<qint64>{7});
        }
    }

    // "Ajouter" on the establishment card builds the card grid again (its
    // button is disabled while the code is generated, then enabled): the
    // page stays where it was scrolled to, and the button keeps the focus.
    void addingAnEstablishmentKeepsThePlace()
    {
        // The 50 ms delay keeps generatingCode true for a moment, so the action button goes
        // through its disabled state.
        backend->on("POST", FakeBackend::api(u"/multi_restaurant.php"_s),
                    FakeReply::json(qvtQuotedJson("{'ok': true, 'code': 'ETAB-77', 'email': 'a@b.fr'}")).withDelay(50));
        // The preparation zones card loads again with the grid, late: the
        // page is shorter for a while.
        QJsonArray zones;
        for (int i = 1; i <= 20; ++i)
            zones.append(QJsonObject{{u"id"_s, i}, {u"name"_s, u"Zone %1"_s.arg(i)}});
        // The "preparation_zones" query answers 100 ms late with 20 zones, so after the rebuild
        // that card refills late and the page is shorter for a while.
        backend->on("GET", businessSettingsPath, [this, zones](const FakeRequest &r) {
            if (r.queryValue(u"action"_s) == "preparation_zones"_L1)
                return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"zones"_s, zones}}).withDelay(100);
            return FakeReply::json(reply());
        });
        SettingsBusinessTabInputs inputs{client, {}, {}, {}, {}};
        inputs.onAddEstablishment = [](const QString &) {};
        SettingsBusinessTab page(inputs, window.get());
        window->resize(900, 500);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        page.resize(window->size());
        page.show();
        QTRY_VERIFY(!page.state()->loading && page.state()->printersLoaded);
        const QString title = u"Ajouter un établissement"_s;
        QWidget *add = page.cardAction(title);
        QVERIFY(add);
        QScrollArea *scroll = nullptr;
        // The scroll area is found by walking up from the action button.
        for (QWidget *w = add->parentWidget(); w && !scroll; w = w->parentWidget())
            scroll = qobject_cast<QScrollArea *>(w);
        QVERIFY(scroll);
        const auto zonesShown = [&page] {
            for (const QLabel *label : page.findChildren<QLabel *>()) {
                if (label->text() == "Zone 20"_L1 && label->isVisible())
                    return true;
            }
            return false;
        };
        // The test waits until the last zone shows, so the page is at full height before scrolling
        // to its end.
        QTRY_VERIFY(zonesShown());
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        const int scrolled = scroll->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        // The button's height in the viewport is recorded, to be compared after the rebuild.
        const int shownAt = add->mapTo(scroll->viewport(), QPoint(0, 0)).y();
        add->setFocus(Qt::TabFocusReason);
        // Space on the focused button sets off the action from the keyboard.
        QTest::keyClick(add, Qt::Key_Space);
        QTRY_COMPARE(page.state()->establishmentCode, u"ETAB-77"_s);
        QTRY_VERIFY(!page.state()->generatingCode);
        // The rebuilt grid yields a new action widget, so the one the test holds is swapped for
        // it.
        QTRY_VERIFY(page.cardAction(title) && page.cardAction(title) != add);
        add = page.cardAction(title);
        QTRY_VERIFY(zonesShown());
        // The old scroll position comes back once the late zones card has refilled, and the button
        // sits at the same place with focus.
        QTRY_COMPARE(scroll->verticalScrollBar()->value(), scrolled);
        QCOMPARE(add->mapTo(scroll->viewport(), QPoint(0, 0)).y(), shownAt);
        QTRY_VERIFY(add->hasFocus());
    }

    // The code to register a further establishment: the administrator's
    // address semi-bold in its sentence, the registration page behind an
    // underlined text button.
    void establishmentCode()
    {
        // An email containing "<" checks that the rich-text sentence escapes it and shows it
        // literally.
        backend->on("POST", FakeBackend::api(u"/multi_restaurant.php"_s),
                    FakeReply::json(qvtQuotedJson("{'ok': true, 'code': 'ETAB-77', 'email': 'a<b@c.fr'}")));
        SettingsBusinessTabInputs inputs{client, {}, {}, {}, {}};
        QStringList opened;
        inputs.onAddEstablishment = [&opened](const QString &email) { opened << email; };
        SettingsBusinessTab page(inputs, window.get(), false);
        window->resize(1440, 900);
        page.resize(window->size());
        window->show();
        QVERIFY(await(page.state()->load()).ok());
        QVERIFY(await(page.state()->generateEstablishmentCode()).ok());
        QWidget *body = page.cardBody(u"Ajouter un établissement"_s);
        auto *sentence = body->findChild<QLabel *>(u"businessEstablishmentSentence"_s);
        QVERIFY(sentence);
        // Parsing the label's HTML gives its plain text and the weight of each run.
        QTextDocument document;
        document.setHtml(sentence->text());
        QCOMPARE(document.toPlainText(), u"Utilisez l’adresse email du compte administrateur a<b@c.fr sur la page "
                                         u"d’inscription. Le code est valable 10 minutes."_s);
        const QTextCursor email = document.find(u"a<b@c.fr"_s);
        QVERIFY(!email.isNull());
        QCOMPARE(email.charFormat().fontWeight(), int(QFont::DemiBold));
        QCOMPARE(document.find(u"Utilisez"_s).charFormat().fontWeight(), int(QFont::Normal));
        auto *open = body->findChild<QPushButton *>(u"businessOpenRegistration"_s);
        QVERIFY(open->font().underline());
        // Clicking the underlined button passes the administrator's email to onAddEstablishment.
        open->click();
        QCOMPARE(opened, QStringList{u"a<b@c.fr"_s});
    }

    void supportCard_data()
    {
        QTest::addColumn<QJsonObject>("support");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QColor>("color");
        // An open flag with no label shows "ouvert" in this colour; a missing flag shows "fermé".
        QTest::newRow("open without a label") << qvtQuotedJson("{'is_open': true}") << u"ouvert"_s << QColor(0x58, 0xD1, 0x41);
        QTest::newRow("open missing") << QJsonObject{} << u"fermé"_s << QColor(0xFF, 0x69, 0x61);
    }
    void supportCard()
    {
        QFETCH(QJsonObject, support);
        QFETCH(QString, pill);
        QFETCH(QColor, color);
        QVTRecordingUrlOpener *opener = nullptr;
        auto recording = std::make_unique<QVTRecordingUrlOpener>();
        opener = recording.get();
        // URL opening is swapped for a recorder so the tap can be checked; it is unset at the end.
        QVTUrlOpener::setShared(std::move(recording));
        support.insert(u"phone_tel"_s, u"+33 (0)1.23"_s);
        // A wide picture, 4 to 1.
        QImage wide(400, 100, QImage::Format_RGB32);
        wide.fill(QColor(0, 120, 200));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        wide.save(&buffer, "PNG");
        backend->on("GET", u"/img/support.png"_s, FakeReply::text(png, 200, "image/png"));
        support.insert(u"image_url"_s, QString(backend->origin() + u"/img/support.png"_s));
        backend->on("GET", businessSettingsPath, [support](const FakeRequest &) {
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"business"_s, QJsonObject{{u"identifiant_support"_s, u"QV-482"_s}}},
                                               {u"support"_s, support}});
        });
        SettingsBusinessTab page(SettingsBusinessTabInputs{client, {}, {}, {}, {}}, window.get(), false);
        window->resize(1440, 900);
        page.resize(window->size());
        window->show();
        QVERIFY(await(page.state()->load()).ok());
        QWidget *body = page.cardBody(u"Support"_s);
        auto *badge = body->findChild<SmallStatusBadge *>(u"businessSupportPill"_s);
        QVERIFY(badge);
        QCOMPARE(badge->props().text, pill);
        QCOMPARE(badge->props().color, color);
        // No code has been loaded yet, so the code label shows "----".
        QCOMPARE(body->findChild<QLabel *>(u"businessSupportCode"_s)->text(), u"----"_s);
        // The identifier and the code read out over the telephone: each in a
        // box, semi-bold with spaced letters; the pill at the identifier's right.
        auto *identifier = body->findChild<QLabel *>(u"businessSupportIdentifier"_s);
        QCOMPARE(identifier->parentWidget()->objectName(), u"businessSupportIdentifierBox"_s);
        QCOMPARE(badge->parentWidget(), identifier->parentWidget());
        // The pill shares the identifier's box and sits to its right once laid out.
        QTRY_VERIFY(badge->geometry().left() > identifier->geometry().left());
        auto *code = body->findChild<QLabel *>(u"businessSupportCode"_s);
        QCOMPARE(code->parentWidget()->objectName(), u"businessSupportCodeBox"_s);
        QCOMPARE(body->findChild<QLabel *>(u"businessSupportTimer"_s)->parentWidget(), code->parentWidget());
        QStringList inCodeBox;
        for (const QLabel *label : code->parentWidget()->findChildren<QLabel *>())
            inCodeBox << label->text();
        QVERIFY(inCodeBox.contains(u"Code valable 2 minutes"_s));
        for (const QLabel *label : {identifier, code}) {
            QCOMPARE(label->font().weight(), QFont::DemiBold);
            QVERIFY(label->font().letterSpacing() > 0);
        }
        // The picture at the card's full width, its height following it.
        auto *picture = body->findChild<TapWidget *>(u"businessSupportPicture"_s);
        QVERIFY(picture);
        QTRY_VERIFY(picture->isVisible());
        // The card's inner width is the body's contents rectangle minus its layout margins; the
        // picture must fill it.
        const QRect inside = body->contentsRect() - body->layout()->contentsMargins();
        QTRY_COMPARE(picture->width(), inside.width());
        QVERIFY(picture->width() > 280);
        // The 4 to 1 picture keeps its ratio, so its height is a quarter of its width.
        QCOMPARE(picture->height(), picture->width() / 4);
        picture->tap();
        // Worked case: "+33 (0)1.23" keeps "+" and digits, and with the brackets stripped the
        // expected URL is "tel:+330123".
        QCOMPARE(opener->opened, QList<QUrl>{QUrl(u"tel:+33(0)123"_s.remove(u'(').remove(u')'))});
        QVTUrlOpener::setShared(nullptr);
    }
};

// QTEST_MAIN creates the application and runs each private slot, with init before and cleanup
// after each one. A slot with a _data partner runs once per row.
QTEST_MAIN(TestBusinessSettings)
#include "tst_business_settings.moc"
