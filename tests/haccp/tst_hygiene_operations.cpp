// The HACCP operations of the client: what each sends (method, path, query
// or form in order, JSON body), the checks made before any request, the log
// photo's strict Base64 and the hygiene fallback path.

#include "../printing/print_fixture.h"
#include "haccp/mobile_api_client_haccp.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Tests the client's HACCP calls against a fake backend by running each operation through one
// dispatcher by name and comparing what reaches the server with a data row. For gateway calls a
// row gives the method and the ordered query and form pairs sent to the admin AJAX path. For
// dashboard and label calls a row gives the JSON body posted to an API path. init registers
// replies under which every call succeeds, and single tests override a route to check strict
// Base64 decoding of the log photo, reply cleaning, input checks made before any request, and the
// shared-path retry on a 404 but not on a 403.
const QString ajaxPath = u"/admin/ajax.php"_s;

// Joins the pairs as key=value with '&' in their given order and without percent-encoding, so
// expected strings stay readable and the comparison also checks the order of pairs. An empty list
// gives an empty string, which matches the QString() in rows that send no form.
QString pairsText(const QList<QPair<QString, QString>> &pairs)
{
    QStringList out;
    for (const auto &p : pairs)
        out.append(p.first + u'=' + p.second);
    return out.join(u'&');
}

// Starts the task first, then awaits it (no temporaries in the awaited call).
#define HYGIENE_RUN(...)                                                                           \
    do {                                                                                           \
        auto pendingCall = __VA_ARGS__;                                                                 \
        co_await std::move(pendingCall);                                                           \
    } while (false)

// Awaits the task to completion and keeps only its API error, so a check can read the message
// whatever the task's value type is.
template<typename T>
std::optional<QVTApiException> hygieneErrorOf(QCoro::Task<T> task)
{
    return await(std::move(task)).error;
}

// Every operation by name, its result dropped.
QCoro::Task<> runHygieneOperation(QVTMobileApiClient &c, QString name)
{
    // Names match the row names in gatewayOperations_data and jsonOperations_data, except "label",
    // which the "label, no print settings" row reaches. An unknown name stops the whole run
    // through qFatal. The calls that take only the client are awaited in place. Inputs are padded
    // with spaces or mixed case on purpose so the rows can show what the client trims and
    // lowercases.
    if (name == "tracabilite"_L1)
        HYGIENE_RUN(fetchTracabilite(c, u"2026-01-05"_s, u"2026-01-06"_s));
    else if (name == "temperatures, end blank"_L1)
        HYGIENE_RUN(fetchTemperatures(c, u" 2026-01-05 "_s, u" "_s));
    else if (name == "thermal, end blank"_L1)
        HYGIENE_RUN(fetchHygieneThermal(c, u" Refroidissement"_s, u"2026-01-05"_s, QString()));
    else if (name == "dlc"_L1)
        HYGIENE_RUN(fetchHygieneDlc(c, u"2026-01-05"_s, u"2026-01-05"_s));
    else if (name == "oils"_L1)
        HYGIENE_RUN(fetchHygieneOils(c, u"2026-01-05"_s, u"2026-01-07"_s));
    else if (name == "cleaning"_L1)
        HYGIENE_RUN(fetchHygieneCleaning(c, u"2026-01-05"_s, u"2026-01-07"_s));
    else if (name == "cleaning plan"_L1)
        co_await fetchHygieneCleaningPlan(c);
    else if (name == "save cleaning plan"_L1)
        HYGIENE_RUN(hygieneSaveCleaningPlan(c, QMap<QString, qint64>{{u"Four"_s, 30}, {u"Hotte"_s, 1440}}));
    else if (name == "cleaning ids win"_L1)
        HYGIENE_RUN(hygieneSaveCleaningEntries(c, QStringList{u"Four"_s}, {}, QList<qint64>{5, 5, 0, 7}));
    else if (name == "cleaning names"_L1)
        HYGIENE_RUN(hygieneSaveCleaningEntries(c, QStringList{u"Four"_s, u" "_s, u"Four"_s},
                                            QMap<QString, QString>{{u"Four"_s, u"QUJD"_s}}, QList<qint64>{0, -2}));
    else if (name == "suppliers"_L1)
        co_await tracabiliteSuppliers(c);
    else if (name == "photo, blank MIME"_L1)
        HYGIENE_RUN(tracabiliteSavePhoto(c, QByteArray("abc"), u"  "_s));
    else if (name == "photo, png"_L1)
        HYGIENE_RUN(tracabiliteSavePhoto(c, QByteArray("abcd"), u" image/png "_s));
    else if (name == "extract"_L1)
        HYGIENE_RUN(tracabiliteExtractAi(c, u" /uploads/p.jpg "_s));
    else if (name == "entry"_L1)
        HYGIENE_RUN(tracabiliteSaveEntry(c, u"/uploads/p.jpg"_s, u" Saumon "_s, u"L1"_s, u"12/03/2026"_s,
                                      u" Frais "_s, u"3.50"_s, u"Alpha"_s, u"2026-01-05 10:00:00"_s));
    else if (name == "lot search"_L1)
        HYGIENE_RUN(hygieneSearchLots(c, u" al "_s));
    else if (name == "dlc homemade"_L1)
        HYGIENE_RUN(hygieneSaveDlcLabel(c, u"HomeMade"_s, u" Sauce "_s, u"12/03/2026"_s, u"x"_s,
                                     QStringList{u"A1"_s, u" "_s, u"B2 "_s}));
    else if (name == "dlc finished"_L1)
        HYGIENE_RUN(hygieneSaveDlcLabel(c, u"finished"_s, u"Pâte"_s, u"01/02/2026"_s, u" L7 "_s, QStringList{}));
    else if (name == "action with extra"_L1)
        HYGIENE_RUN(dashboardHygieneAction(c, u" Save_Thermal "_s, QJsonObject{{u"product"_s, u"x"_s}}));
    else if (name == "equipment list"_L1)
        co_await hygieneEquipmentList(c);
    else if (name == "save equipment"_L1)
        HYGIENE_RUN(hygieneSaveEquipment(c, u" Frigo 1 "_s, u"frigo"_s, u" 0"_s, u"4 "_s));
    else if (name == "delete equipment"_L1)
        HYGIENE_RUN(hygieneDeleteEquipment(c, 7));
    else if (name == "save thermal"_L1)
        HYGIENE_RUN(hygieneSaveThermal(c, u"Refroidissement"_s, u" Sauce "_s, u"10:00"_s, u"11:30"_s, u"63"_s,
                                    u" 9.5 "_s, u"Cellule"_s));
    else if (name == "log photo"_L1)
        HYGIENE_RUN(fetchHygieneLogPhoto(c, 12));
    else if (name == "label"_L1)
        HYGIENE_RUN(hygienePrintLabel(c, u"dlc"_s, u" Sauce "_s, QStringList{u"A1 "_s, u""_s, u"B2"_s},
                                   u"12/03/2026"_s, u"Léa"_s, u"05/01/2026 10:00"_s));
    else if (name == "thermal label"_L1)
        HYGIENE_RUN(hygienePrintThermalLabel(c, u"refroidissement"_s, u"Sauce"_s, u"10:00"_s, u"11:30"_s, u"OK"_s,
                                          u" Léa "_s, u"05/01/2026 11:31"_s));
    else
        qFatal("unknown operation");
}

} // namespace

// Each test sees a fresh fixture from init. Most checks count the server's requests, so any extra
// call, retry or request made before validation fails a test.
class TestHygieneOperations : public QObject
{
    Q_OBJECT

private:
    // Holds the fake server, the client under test and its stored settings, and is rebuilt for
    // each test function and data row.
    PrintFixture f;

private Q_SLOTS:
    void init()
    {
        QVERIFY(f.setUp(this));
        // The wildcard method lets both the GET and POST gateway calls get the same successful
        // reply with an empty item list.
        f.server->on("*", ajaxPath, FakeReply::json(qvtJson(R"({"ok":true,"items":[]})")));
        f.server->on("POST", FakeBackend::api(u"/dashboard_hygiene.php"_s), FakeReply::json(qvtJson(R"({"ok":true})")));
        // Both label print routes answer in directory mode, so label calls succeed without a
        // printer.
        f.server->on("POST", FakeBackend::api(u"/hygiene_label_print.php"_s),
                     FakeReply::json(qvtJson(R"({"ok":true,"mode":"directory"})")));
        f.server->on("POST", FakeBackend::api(u"/hygiene_thermal_label_print.php"_s),
                     FakeReply::json(qvtJson(R"({"ok":true,"mode":"directory"})")));
    }

    // Runs after every test function and every data row, so routes overridden in one test do not
    // leak into the next.
    void cleanup() { f.tearDown(); }

    void gatewayOperations_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("form");
        // Every gateway query ends with this pair after the operation's own pairs, so a date range
        // must come before it.
        const QString e = u"&entreprise=42"_s;
        QTest::newRow("tracabilite") << u"tracabilite"_s << QByteArray("GET")
                                     << u"f=ajax_tracabilite_list.php&start=2026-01-05&end=2026-01-06"_s + e << QString();
        // The start date is not blank after trimming, yet neither date is sent because the end is
        // blank.
        QTest::newRow("temperatures, end blank") << u"temperatures, end blank"_s << QByteArray("GET")
                                                 << u"f=ajax_hygiene_temperatures_list.php"_s + e << QString();
        // The kind is trimmed and lowercased. A null end drops the date range in the same way as a
        // blank one.
        QTest::newRow("thermal, end blank") << u"thermal, end blank"_s << QByteArray("GET")
                                            << u"f=ajax_hygiene_thermal_list.php&kind=refroidissement"_s + e << QString();
        // A range whose start equals its end is still sent.
        QTest::newRow("dlc") << u"dlc"_s << QByteArray("GET")
                             << u"f=ajax_hygiene_congelation_list.php&start=2026-01-05&end=2026-01-05"_s + e << QString();
        QTest::newRow("oils") << u"oils"_s << QByteArray("GET")
                              << u"f=ajax_hygiene_huiles_list.php&start=2026-01-05&end=2026-01-07"_s + e << QString();
        QTest::newRow("cleaning") << u"cleaning"_s << QByteArray("GET")
                                  << u"f=ajax_hygiene_cleaning_list.php&start=2026-01-05&end=2026-01-07"_s + e
                                  << QString();
        QTest::newRow("cleaning plan") << u"cleaning plan"_s << QByteArray("GET")
                                       << u"f=ajax_hygiene_cleaning_plan.php"_s + e << QString();
        // The plan is sent as compact JSON. QMap iterates its keys in sorted order, so the key
        // order in the expected text is fixed.
        QTest::newRow("save cleaning plan") << u"save cleaning plan"_s << QByteArray("POST")
                                            << u"f=ajax_hygiene_cleaning_plan.php"_s + e
                                            << uR"(plan_minutes_json={"Four":30,"Hotte":1440})"_s;
        // When ids are given, only they are sent and the names are ignored. From {5, 5, 0, 7} the
        // duplicate and the zero are dropped, leaving [5,7].
        QTest::newRow("cleaning ids win") << u"cleaning ids win"_s << QByteArray("POST")
                                          << u"f=ajax_hygiene_cleaning_save.php"_s + e << u"cleaning_ids_json=[5,7]"_s;
        // Ids {0, -2} are all non-positive, so none remain and the names are used instead. The
        // blank name is dropped, the second "Four" is merged, and the photo map goes with the
        // names.
        QTest::newRow("cleaning names") << u"cleaning names"_s << QByteArray("POST")
                                        << u"f=ajax_hygiene_cleaning_save.php"_s + e
                                        << uR"(items_json=["Four"]&photos_json={"Four":"QUJD"})"_s;
        QTest::newRow("suppliers") << u"suppliers"_s << QByteArray("GET")
                                   << u"f=ajax_tracabilite_suppliers.php"_s + e << QString();
        // A blank MIME type falls back to image/jpeg, and the raw bytes are sent Base64-encoded
        // inside a data URL.
        QTest::newRow("photo, blank MIME") << u"photo, blank MIME"_s << QByteArray("POST")
                                           << u"f=ajax_tracabilite_save.php"_s + e
                                           << u"photo_camera_data=data:image/jpeg;base64,YWJj"_s;
        // The MIME type is trimmed. Four bytes do not fill a whole Base64 group, so the encoding
        // ends with "==" padding.
        QTest::newRow("photo, png") << u"photo, png"_s << QByteArray("POST") << u"f=ajax_tracabilite_save.php"_s + e
                                    << u"photo_camera_data=data:image/png;base64,YWJjZA=="_s;
        QTest::newRow("extract") << u"extract"_s << QByteArray("POST") << u"f=ajax_tracabilite_ai_extract.php"_s + e
                                 << u"photo=/uploads/p.jpg"_s;
        // Fields go in this fixed order. The product name is trimmed, the type " Frais " becomes
        // frais, and the other values pass through unchanged.
        QTest::newRow("entry") << u"entry"_s << QByteArray("POST") << u"f=ajax_tracabilite_entry_save.php"_s + e
                               << u"photo=/uploads/p.jpg&nom_produit=Saumon&numero_lot=L1&dlc=12/03/2026"
                                  "&product_type=frais&temperature=3.50&fournisseur=Alpha"
                                  "&observed_at=2026-01-05 10:00:00"_s;
        // The search term is trimmed, and two letters are enough to send it.
        QTest::newRow("lot search") << u"lot search"_s << QByteArray("GET")
                                    << u"f=ajax_hygiene_lot_search.php&q=al"_s + e << QString();
        // "HomeMade" is lowercased and sent both as kind and as congelation_kind. lots_json keeps
        // only the non-blank lots, trimmed, while congelation_lots_multi carries the joined lots
        // exactly as shown.
        QTest::newRow("dlc homemade") << u"dlc homemade"_s << QByteArray("POST")
                                      << u"f=ajax_hygiene_congelation_save.php"_s + e
                                      << uR"(kind=homemade&product=Sauce&dlc=12/03/2026&congelation_kind=homemade)"
                                         uR"(&congelation_lot_selected=x&congelation_lots_multi=A1||B2)"
                                         uR"(&lots_json=["A1","B2"])"_s;
        // The selected lot is trimmed. An empty lot list still sends both lot fields, empty and as
        // [].
        QTest::newRow("dlc finished") << u"dlc finished"_s << QByteArray("POST")
                                      << u"f=ajax_hygiene_congelation_save.php"_s + e
                                      << uR"(kind=finished&product=Pâte&dlc=01/02/2026&congelation_kind=finished)"
                                         uR"(&congelation_lot_selected=L7&congelation_lots_multi=&lots_json=[])"_s;
    }

    void gatewayOperations()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, method);
        QFETCH(QString, query);
        QFETCH(QString, form);
        // The result carries ok(), an API error, otherError for non-API failures, and the value.
        const auto got = await(runHygieneOperation(*f.client, name));
        // On failure this shows the backend message when there is one, otherwise the other error.
        QVERIFY2(got.ok(), qPrintable(got.error ? got.error->message : got.otherError));
        // Only requests to the gateway path are counted. Exactly one shows there was no retry and
        // no second call.
        const QList<FakeRequest> sent = f.server->requestsTo(ajaxPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).method, method);
        QCOMPARE(pairsText(sent.at(0).query), query);
        QCOMPARE(pairsText(sent.at(0).form()), form);
        // Every gateway call must carry the client's bearer token from the fixture.
        QCOMPARE(sent.at(0).header("authorization"), QByteArray("Bearer tok"));
    }

    void jsonOperations_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        // All dashboard actions post to one path and pick the operation with the action key of the
        // body.
        const QString action = u"/dashboard_hygiene.php"_s;
        // The action is trimmed and lowercased, and the extra object's keys are merged into the
        // same body.
        QTest::newRow("action with extra") << u"action with extra"_s << action
                                           << qvtQuotedJson("{'action':'save_thermal','product':'x'}");
        QTest::newRow("equipment list") << u"equipment list"_s << action << qvtQuotedJson("{'action':'equipment_list'}");
        // Name and targets are trimmed, and the targets stay strings rather than numbers.
        QTest::newRow("save equipment")
            << u"save equipment"_s << action
            << qvtQuotedJson("{'action':'save_equipment','nom_appareil':'Frigo 1','type_appareil':'frigo',"
                             "'target_min':'0','target_max':'4'}");
        // The equipment id is sent as a JSON number.
        QTest::newRow("delete equipment") << u"delete equipment"_s << action
                                          << qvtQuotedJson("{'action':'delete_equipment','id':7}");
        // The kind is lowercased, the product and end temperature are trimmed, and times and
        // temperatures stay strings.
        QTest::newRow("save thermal")
            << u"save thermal"_s << action
            << qvtQuotedJson("{'action':'save_thermal','thermal_kind':'refroidissement','product':'Sauce',"
                             "'start_time':'10:00','end_time':'11:30','start_temp':'63','end_temp':'9.5',"
                             "'equipment':'Cellule'}");
        QTest::newRow("log photo") << u"log photo"_s << action << qvtQuotedJson("{'action':'log_photo','log_id':12}");
        // With no stored print settings the profile is null, and both capability flags are still
        // true. The empty lot is dropped and "A1 " is trimmed.
        QTest::newRow("label, no print settings")
            << u"label"_s << u"/hygiene_label_print.php"_s
            << qvtQuotedJson("{'supports_ip_print':true,'supports_printer_directory':true,'device_print_profile':null,"
                             "'type':'dlc','product_name':'Sauce','lots':['A1','B2'],'dlc':'12/03/2026',"
                             "'operator':'Léa','printed_at':'05/01/2026 10:00'}");
        // The operator is trimmed and the remaining values pass through unchanged.
        QTest::newRow("thermal label")
            << u"thermal label"_s << u"/hygiene_thermal_label_print.php"_s
            << qvtQuotedJson("{'supports_ip_print':true,'supports_printer_directory':true,'device_print_profile':null,"
                             "'type':'refroidissement','product_name':'Sauce','started_at':'10:00',"
                             "'ended_at':'11:30','status':'OK','operator':'Léa','printed_at':'05/01/2026 11:31'}");
    }

    void jsonOperations()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        const auto got = await(runHygieneOperation(*f.client, name));
        QVERIFY2(got.ok(), qPrintable(got.error ? got.error->message : got.otherError));
        // The whole request list is checked here, not one path, so a stray request anywhere fails
        // the row.
        QCOMPARE(f.server->requests().size(), 1);
        const FakeRequest &r = f.server->requests().at(0);
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, FakeBackend::api(path));
        // QJsonObject equality ignores key order but not extra keys, so the body must hold exactly
        // these keys.
        QCOMPARE(r.json().toObject(), body);
    }

    void labelCarriesTheHaccpProfile()
    {
        // Stores the settings before the call, so the label body's profile is built from them: the
        // ip mode becomes method "ip" and the stored host becomes the first printer's host.
        PrintFixture::storeRecordText(
            R"({"impression_haccp_mode":"ip","impression_haccp_ip_host":"192.168.1.50","impression_haccp_ip_port":"9100"})");
        const auto got = await(runHygieneOperation(*f.client, u"label"_s));
        QVERIFY(got.ok());
        const QJsonObject profile = f.lastBody(u"/hygiene_label_print.php"_s).value("device_print_profile"_L1).toObject();
        QCOMPARE(profile.value("method"_L1).toString(), u"ip"_s);
        QCOMPARE(profile.value("printers"_L1).toArray().first().toObject().value("host"_L1).toString(),
                 u"192.168.1.50"_s);
    }

    void checksBeforeAnyRequest_data()
    {
        // The number selects which invalid call the switch below makes.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("message");
        // "purge" is not among the actions the client accepts.
        QTest::newRow("action outside the table") << 0 << u"Action hygiène invalide."_s;
        QTest::newRow("thermal kind") << 1 << u"Type thermique invalide."_s;
        QTest::newRow("nothing cleaned") << 2 << u"Sélectionnez au moins un élément nettoyé."_s;
        QTest::newRow("blank photo path") << 3 << u"Photo manquante."_s;
        QTest::newRow("product type") << 4 << u"Type de produit invalide."_s;
        // An invalid label kind reports the same message as an invalid product type.
        QTest::newRow("label kind") << 5 << u"Type de produit invalide."_s;
    }

    void checksBeforeAnyRequest()
    {
        QFETCH(int, which);
        QFETCH(QString, message);
        QVTMobileApiClient &c = *f.client;
        std::optional<QVTApiException> error;
        switch (which) {
        case 0:
            error = hygieneErrorOf(dashboardHygieneAction(c, u"purge"_s));
            break;
        case 1:
            // "cuisson" is rejected, while "refroidissement" in the "save thermal" row is
            // accepted.
            error = hygieneErrorOf(hygieneSaveThermal(c, u"cuisson"_s, u"p"_s, {}, {}, {}, {}, {}));
            break;
        case 2:
            // A blank name and only non-positive ids leave nothing to save.
            error = hygieneErrorOf(hygieneSaveCleaningEntries(c, QStringList{u" "_s}, {}, QList<qint64>{0, -1}));
            break;
        case 3:
            error = hygieneErrorOf(tracabiliteExtractAi(c, u"  "_s));
            break;
        case 4:
            // "cru" is rejected, while " Frais " is accepted in the "entry" row.
            error = hygieneErrorOf(tracabiliteSaveEntry(c, {}, u"p"_s, {}, {}, u"cru"_s, {}, {}, {}));
            break;
        default:
            // "frozen" is rejected, while "homemade" and "finished" are accepted in the "dlc
            // homemade" and "dlc finished" rows.
            error = hygieneErrorOf(hygieneSaveDlcLabel(c, u"frozen"_s, u"p"_s, {}, {}, {}));
            break;
        }
        QVERIFY(error);
        QCOMPARE(error->message, message);
        // No status code marks the error as made locally and not read from a reply.
        QVERIFY(!error->statusCode);
        // Zero requests proves each check runs before anything is sent.
        QCOMPARE(f.server->requests().size(), 0);
    }

    void lotSearchOneLetterAsksNothing()
    {
        // " a " trims to a single letter, which returns an empty list successfully without asking
        // the server.
        const auto got = await(hygieneSearchLots(*f.client, u" a "_s));
        QVERIFY(got.ok());
        QVERIFY(got.value->isEmpty());
        QCOMPARE(f.server->requests().size(), 0);
    }

    void logPhotoDecoding_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("fails");
        // Valid Base64 must decode to exactly the bytes given in the row.
        QTest::newRow("valid") << qvtQuotedJson("{'ok':true,'photo_base64':'UE5H'}") << QByteArray("PNG") << false;
        // A missing or blank photo field is a success with empty bytes, not an error.
        QTest::newRow("missing") << qvtQuotedJson("{'ok':true}") << QByteArray() << false;
        QTest::newRow("blank") << qvtQuotedJson("{'ok':true,'photo_base64':'  '}") << QByteArray() << false;
        // Characters outside the alphabet, or a length that is not a multiple of four, must fail
        // instead of decoding partially.
        QTest::newRow("not Base64") << qvtQuotedJson("{'ok':true,'photo_base64':'@@@@'}") << QByteArray() << true;
        QTest::newRow("cut short") << qvtQuotedJson("{'ok':true,'photo_base64':'UE5'}") << QByteArray() << true;
    }

    void logPhotoDecoding()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fails);
        // Overrides the dashboard route that init registered, for this row only.
        f.server->on("POST", FakeBackend::api(u"/dashboard_hygiene.php"_s), FakeReply::json(reply));
        const auto got = await(fetchHygieneLogPhoto(*f.client, 3));
        if (fails) {
            QVERIFY(!got.ok());
            // A decode failure must not be reported as an API error, so that a caller can tell it
            // apart from a backend refusal.
            QVERIFY(!got.error); // a format error, not a backend refusal
            QVERIFY(!got.otherError.isEmpty());
        } else {
            QVERIFY(got.ok());
            QCOMPARE(*got.value, bytes);
        }
    }

    void equipmentListOfAnArrayReplyIsEmpty()
    {
        // A top-level JSON array, not an object, must give an empty list instead of an error.
        f.server->on("POST", FakeBackend::api(u"/dashboard_hygiene.php"_s), FakeReply::text("[1,2]", 200, "application/json"));
        const auto got = await(hygieneEquipmentList(*f.client));
        QVERIFY(got.ok());
        QVERIFY(got.value->isEmpty());
    }

    void suppliersAreCleaned()
    {
        // In the cleaned list, names are trimmed, null and empty entries are dropped, and the
        // number 3 becomes the text "3". The duplicate "Alpha" is kept.
        f.server->on("*", ajaxPath, FakeReply::json(qvtQuotedJson("{'ok':true,'items':[' Alpha ',null,'',3,'Alpha']}")));
        const auto got = await(tracabiliteSuppliers(*f.client));
        QVERIFY(got.ok());
        QCOMPARE(*got.value, (QStringList{u"Alpha"_s, u"3"_s, u"Alpha"_s}));
    }

    void fallbackPathOn404()
    {
        // The gateway answers every method with a 404 that also carries ok false.
        f.server->on("*", ajaxPath, FakeReply::json(qvtQuotedJson("{'ok':false,'message':'x'}"), 404));
        const QString shared = FakeBackend::api(u"/shared_hygiene/ajax/ajax_hygiene_cleaning_save.php"_s);
        f.server->on("POST", shared, FakeReply::json(qvtQuotedJson("{'ok':true,'message':'Enregistré'}")));
        // With no ids the names are used, so the retried form carries items_json.
        const auto got = await(hygieneSaveCleaningEntries(*f.client, QStringList{u"Four"_s}, {}, {}));
        QVERIFY(got.ok());
        QCOMPARE(got.value->value("message"_L1).toString(), u"Enregistré"_s);
        const QList<FakeRequest> second = f.server->requestsTo(shared);
        QCOMPARE(second.size(), 1);
        // On the shared path the company pair moves from the query to the end of the form.
        QCOMPARE(pairsText(second.at(0).form()), uR"(items_json=["Four"]&entreprise=42)"_s);
    }

    void noFallbackOnA403()
    {
        // A 403 is a refusal, and its message must reach the caller as the API error.
        f.server->on("*", ajaxPath, FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Accès refusé'}"), 403));
        const auto got = await(fetchTracabilite(*f.client, {}, {}));
        QVERIFY(got.error);
        QCOMPARE(got.error->message, u"Accès refusé"_s);
        // No request may reach the shared path for a 403.
        QCOMPARE(f.server->countTo(FakeBackend::api(u"/shared_hygiene/ajax/ajax_tracabilite_list.php"_s)), 0);
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestHygieneOperations)
#include "tst_hygiene_operations.moc"
