// Print requests, the device print profile and its settings store, and the
// execution of print answers that need no network printer.

#include "client/notices.h"
#include "print_fixture.h"
#include "printing/print_dispatch.h"
#include "printing/raw_print_job.h"
#include "reports/mobile_api_client_dashboard.h"

#include <QRegularExpression>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

// kIpRecord is a stored settings record and kIpProfile is the device profile expected from it:
// impression_ip_host, impression_ip_port and impression_ip_paper_width become the host, port and
// paper_width of a single printer.
const char *const kIpRecord = "{'print_mode':'ip','impression_ip_host':'192.168.1.50','impression_ip_port':9100,"
                              "'impression_ip_paper_width':80}";
const char *const kIpProfile = "{'method':'ip','printers':[{'host':'192.168.1.50','port':9100,'paper_width':80}]}";

// Turns every single quote into a double quote, so JSON can be written inside C strings; a text
// that needs a literal apostrophe cannot be written this way.
QByteArray quoted(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

} // namespace

class TestPrintRequests : public QObject
{
    Q_OBJECT

    PrintFixture f;

private Q_SLOTS:
    // The fixture is set up again for each test function and torn down after it.
    void init() { QVERIFY(f.setUp(this)); }
    void cleanup() { f.tearDown(); }

    void orderPrintBody_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QByteArray>("record"); // empty: no settings
        QTest::addColumn<QByteArray>("expected");
        // These members appear in every order_print body, whatever the options.
        const QByteArray common = "'order_id':12,'supports_ip_print':true,'supports_printer_directory':true,"
                                  "'supports_partial_print':true";
        // "preparation_zone:7" gives preparation_zone_id 7 and context "preparation". Channel 2 is
        // kept, and the IP receipt record is sent as the profile for kitchen tickets too.
        QTest::newRow("zone context, ip profile reused for kitchen tickets")
            << u"preparation_zone:7"_s << 2 << quoted(kIpRecord)
            << "{" + common + ",'print_channel':2,'preparation_zone_id':7,'device_print_profile':" + kIpProfile
                   + ",'context':'preparation'}";
        // Blanks around the context are trimmed before it is sent.
        QTest::newRow("padded context trimmed") << u"  caisse  "_s << 3 << QByteArray()
                                                << "{" + common + ",'print_channel':3,'device_print_profile':null,"
                                                       "'context':'caisse'}";
        // Without digits after the colon, no zone id is sent and the context stays as written.
        QTest::newRow("no zone id without digits") << u"preparation_zone:x"_s << 1 << QByteArray()
                                                   << "{" + common + ",'print_channel':1,'device_print_profile':null,"
                                                          "'context':'preparation_zone:x'}";
        // An empty context is left out of the body, and channel 0 is sent as 1.
        QTest::newRow("empty context, channel 0, no record")
            << QString() << 0 << QByteArray() << "{" + common + ",'print_channel':1,'device_print_profile':null}";
        // Channel 4 is sent as 1 too. In agent mode the profile holds only the method, and the IP
        // host in the record is ignored.
        QTest::newRow("channel 4, agent without printers")
            << QString() << 4 << quoted("{'print_mode':'agent','impression_ip_host':'10.0.0.2'}")
            << "{" + common + ",'print_channel':1,'device_print_profile':{'method':'agent'}}";
        // In the preparation context, the impression_preparation_* keys build the profile. The
        // missing port and paper width become null, and the additional printers are appended as
        // given.
        QTest::newRow("kitchen printer of its own with additional printers")
            << u"preparation"_s << 1
            << quoted("{'print_mode':'default','impression_preparation_mode':'ip','impression_preparation_ip_host':"
                      "'10.0.0.9','impression_preparation_additional_printers':[{'host':'10.0.0.10'}]}")
            << "{" + common + ",'print_channel':1,'device_print_profile':{'method':'ip','printers':[{'host':"
                   "'10.0.0.9','port':null,'paper_width':null},{'host':'10.0.0.10'}]},'context':'preparation'}";
        // Print mode "same" gives a null profile.
        QTest::newRow("receipt mode same gives no profile")
            << QString() << 1 << quoted("{'print_mode':'same'}")
            << "{" + common + ",'print_channel':1,'device_print_profile':null}";
        // A record that cannot be parsed is treated as if there were no record.
        QTest::newRow("unreadable record is empty") << QString() << 1 << QByteArray("{not json")
                                                    << "{" + common + ",'print_channel':1,'device_print_profile':null}";
    }
    void orderPrintBody()
    {
        QFETCH(QString, context);
        QFETCH(int, channel);
        QFETCH(QByteArray, record);
        QFETCH(QByteArray, expected);
        // An empty record column means nothing is stored, so the profile comes out null.
        if (!record.isEmpty())
            PrintFixture::storeRecordText(record);
        f.client->setPrintChannel(channel);
        f.server->on("POST", FakeBackend::api(u"/order_print.php"_s), FakeReply::json(qvtJson(R"({"mode":"agent"})")));
        PrintOrderOptions options;
        options.context = context;
        const auto got = await(printOrder(*f.client, 12, options));
        QVERIFY2(got.ok(), qPrintable(got.error ? got.error->message : got.otherError));
        QCOMPARE(got.value->mode, u"agent"_s);
        // The whole body is compared, so any extra or missing member fails the row.
        QCOMPARE(f.lastBody(u"/order_print.php"_s), qvtQuotedJson(expected.constData()));
    }

    void orderPrintOptionalMembers()
    {
        // When set, the optional options each add their own member; an empty context adds none.
        f.server->on("POST", FakeBackend::api(u"/order_print.php"_s), FakeReply::json(QJsonObject{}));
        PrintOrderOptions options;
        options.paymentId = 5;
        options.preparationChangeId = 9;
        options.simplified = true;
        options.billing = qvtJson(R"({"company":"ACME"})");
        QVERIFY(await(printOrder(*f.client, 3, options)).ok());
        const QJsonObject body = f.lastBody(u"/order_print.php"_s);
        QCOMPARE(body.value("payment_id"_L1).toInteger(), 5);
        QCOMPARE(body.value("preparation_change_id"_L1).toInteger(), 9);
        QCOMPARE(body.value("simplified"_L1), QJsonValue(true));
        QCOMPARE(body.value("billing"_L1).toObject().value("company"_L1).toString(), u"ACME"_s);
        QVERIFY(!body.contains("context"_L1));
    }

    // Cloud-printing secrets: kept in the secure store, moved there once from
    // an old record, merged back into the profile, never left in the file.
    void printSecretsLiveInTheSecureStore()
    {
        // An old-style record holding every cloud-printing value in plain preferences text.
        PrintFixture::storeRecordText(quoted("{'print_mode':'expedy','impression_expedy_uid':'u1',"
                                             "'impression_expedy_sid':'s1','impression_expedy_token':'t1'}"));
        const auto profile = await(devicePrintProfile(u"receipt"_s));
        QVERIFY(profile.ok());
        // The uid, sid and token are merged into a single printer entry of the profile.
        QCOMPARE(profile.value->toObject(),
                 qvtQuotedJson("{'method':'expedy','printers':[{'uid':'u1','sid':'s1','token':'t1'}]}"));
        // Reading the profile moved sid and token out of the preferences text; the uid stays
        // there.
        const QString plain = *QVTPreferencesStore::shared().text(DevicePrintSettingsStore::recordKey);
        QVERIFY2(!plain.contains(u"t1"_s) && !plain.contains(u"s1"_s), qPrintable(plain));
        QVERIFY(plain.contains(u"u1"_s));
        // The token now sits in the fake secure store under secretsKey.
        QVERIFY(f.secrets->entries.value(DevicePrintSettingsStore::secretsKey).contains(u"t1"_s));

        // Read again: the same record, from both stores.
        const auto again = await(devicePrintSettings());
        // devicePrintSettings joins both stores back into one record, so the token reads as
        // before.
        QCOMPARE(again.value->value("impression_expedy_token"_L1).toString(), u"t1"_s);

        // Written through the store: the same split.
        QVERIFY(await(DevicePrintSettingsStore::save(
                          qvtQuotedJson("{'print_mode':'expedy','impression_expedy_token':'t2'}")))
                    .ok());
        QVERIFY(!QVTPreferencesStore::shared().text(DevicePrintSettingsStore::recordKey)->contains(u"t2"_s));
        QCOMPARE(await(devicePrintSettings()).value->value("impression_expedy_token"_L1).toString(), u"t2"_s);
    }

    void noRecordLeavesTheSecureStoreAlone()
    {
        // With the secure store set to fail and any "secure store" warning turned into a failure,
        // the test proves that the secure store is not called when no record exists.
        f.secrets->failing = true; // a call would fail and be logged
        QTest::failOnWarning(QRegularExpression(u"secure store"_s));
        const auto profile = await(devicePrintProfile(u"preparation"_s));
        QVERIFY(profile.ok());
        QVERIFY(profile.value->isNull());
    }

    void secretsStayWhenTheSecureStoreFails()
    {
        // The secure store fails here, but the token is still read from the preferences record.
        f.secrets->failing = true;
        PrintFixture::storeRecordText(quoted("{'print_mode':'expedy','impression_expedy_token':'t1'}"));
        const auto profile = await(devicePrintProfile(u"receipt"_s));
        QVERIFY(profile.ok());
        QCOMPARE(profile.value->toObject().value("printers"_L1)[0].toObject().value("token"_L1).toString(), u"t1"_s);
        // Nothing lost: still in the preferences until the secure store answers.
        QVERIFY(QVTPreferencesStore::shared().text(DevicePrintSettingsStore::recordKey)->contains(u"t1"_s));
    }

    void cashRegisterActionsSendTheReceiptProfile()
    {
        // A cash-register action sends the same receipt profile that the IP record gives for
        // orders.
        PrintFixture::storeRecordText(quoted(kIpRecord));
        f.server->on("POST", FakeBackend::api(u"/dashboard_caisse.php"_s), FakeReply::json(qvtJson(R"({"ok":true})")));
        QVERIFY(await(dashboardCaisseAction(*f.client, u"print_x"_s, u"04:00:00"_s)).ok());
        QCOMPARE(f.lastBody(u"/dashboard_caisse.php"_s).value("device_print_profile"_L1).toObject(),
                 qvtQuotedJson(kIpProfile));
    }

    void accountingPrint()
    {
        // A URL made only of blanks is rejected before any request is sent.
        const auto blank = await(comptabilitePrintDispatch(*f.client, u"   "_s));
        QCOMPARE(blank.error->message, u"URL d'impression manquante."_s);
        QCOMPARE(f.server->requests().size(), 0);

        f.server->on("POST", FakeBackend::api(u"/comptabilite_print_dispatch.php"_s),
                     FakeReply::json(qvtJson(R"({"mode":"expedy"})")));
        // The URL is trimmed, the channel defaults to 1 and the profile is null when there is no
        // record.
        QVERIFY(await(comptabilitePrintDispatch(*f.client, u" https://x.test/p "_s)).ok());
        QCOMPARE(f.lastBody(u"/comptabilite_print_dispatch.php"_s),
                 qvtQuotedJson("{'print_url':'https://x.test/p','print_channel':1,'supports_ip_print':true,"
                               "'supports_printer_directory':true,'device_print_profile':null}"));
    }

    // Payloads that need no network printer.
    void payloadExecution_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("openerWorks");
        // "-" stands for no warning because the result is compared through value_or("-").
        QTest::addColumn<QString>("warning"); // "-": none
        QTest::addColumn<QString>("error");   // empty: no error
        QTest::addColumn<int>("opened");
        // Only a boolean true counts as handled; handled 1 gives the message asking to start the
        // print again.
        QTest::newRow("directory handled 1")
            << quoted("{'mode':'directory','directory_job':{'handled':1}}") << true << u"-"_s
            << u"La liste des imprimantes a changé. Relancez l’impression."_s << 0;
        // Handled, but with nothing dispatched and no IP jobs, the result is an error.
        QTest::newRow("directory handled, nothing printed")
            << quoted("{'mode':'directory','directory_job':{'handled':true,'dispatched':0,'ip_jobs':[]}}") << true
            << u"-"_s << u"Aucune imprimante n’a reçu le ticket."_s << 0;
        // Jobs that are only queued give an error saying the print waits for the software to
        // reconnect.
        QTest::newRow("directory queued only")
            << quoted("{'mode':'directory','directory_job':{'handled':true,'queued':1}}") << true << u"-"_s
            << u"Impression en attente de reconnexion du logiciel QUORVANTE."_s << 0;
        // Dispatched to two printers, so this succeeds. The warning joins the backend errors with
        // the failed system-print line, and the opener was called once even though it failed.
        QTest::newRow("directory dispatched 2, errors and a failing browser job")
            << quoted("{'mode':'directory','print_url':'https://x.test/a/ticket_caisse_print_view.php?id=1',"
                      "'directory_job':{'handled':true,'dispatched':2,'errors':['Bar hors ligne'],'browser':true}}")
            << false << u"Bar hors ligne\nImpression système — Impossible d'ouvrir la fenêtre d'impression."_s
            << QString() << 1;
        // When nothing was dispatched, the errors are joined with newlines into a single error.
        QTest::newRow("directory all failed") << quoted("{'mode':'directory','directory_job':{'handled':true,"
                                                        "'errors':['A','B']}}")
                                              << true << u"-"_s << u"A\nB"_s << 0;
        // Warnings that are not strings, such as 3, are dropped. In agent mode the print URL is
        // not opened.
        QTest::newRow("agent with a warning")
            << quoted("{'mode':'agent','print_url':'https://x.test/v','print_warnings':['Cuisine absente',3]}") << true
            << u"Cuisine absente"_s << QString() << 0;
        QTest::newRow("expedy without warnings") << quoted("{'mode':'expedy'}") << true << u"-"_s << QString() << 0;
        // For an unknown mode, the backend message becomes the error.
        QTest::newRow("unknown mode without address")
            << quoted("{'mode':'bluetooth','message':'Imprimante non configurée.'}") << true << u"-"_s
            << u"Imprimante non configurée."_s << 0;
        // Without a message, an unknown mode gets a fixed error.
        QTest::newRow("unknown mode, no message") << quoted("{'mode':'x'}") << true << u"-"_s
                                                  << u"Configuration d'impression invalide."_s << 0;
        // IP mode with bytes but no printers in the payload fails before any network access.
        QTest::newRow("ip without printers") << quoted("{'mode':'ip','escpos_base64':'QQ=='}") << true << u"-"_s
                                             << u"Aucune imprimante réseau configurée."_s << 0;
        // Default mode opens print_url on the device.
        QTest::newRow("default opens the view") << quoted("{'mode':'default','print_url':'https://x.test/v?a=1'}")
                                                << true << u"-"_s << QString() << 1;
        QTest::newRow("default without address") << quoted("{'mode':'default'}") << true << u"-"_s
                                                 << u"URL d'impression manquante."_s << 0;
        // A URL that is not a web address is rejected, so the opener is never called.
        QTest::newRow("escpos with a non-web address")
            << quoted("{'mode':'escpos','print_url':'file:///etc/passwd'}") << true << u"-"_s
            << u"URL d'impression invalide."_s << 0;
    }
    void payloadExecution()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, openerWorks);
        QFETCH(QString, warning);
        QFETCH(QString, error);
        QFETCH(int, opened);
        // Sets whether the fake opener reports that the URL was opened.
        f.opener->result = openerWorks;
        const auto got = await(handleTicketPrint(*f.client, PrintPayload::fromApiJson(qvtJson(payload.constData()))));
        if (error.isEmpty()) {
            QVERIFY2(got.ok(), qPrintable(got.error ? got.error->message : got.otherError));
            // On success, the value is an optional warning.
            QCOMPARE(got.value->value_or(u"-"_s), warning);
        } else {
            QVERIFY(got.error);
            QCOMPARE(got.error->message, error);
            // These errors come from the client, not from HTTP, so they carry no status code.
            QVERIFY(!got.error->statusCode);
        }
        QCOMPARE(int(f.opener->opened.size()), opened);
    }

    // A directory payload without its job: the print view is fetched without
    // the token, handed to the printer dispatch, and its browser jobs opened.
    void directoryJobFetchedFromTheBackend()
    {
        const QString view = f.server->baseUrl() + u"/ticket_preparation_print_view.php"_s;
        f.server->on("GET", FakeBackend::api(u"/ticket_preparation_print_view.php"_s),
                     FakeReply::text("<html>ticket</html>", 200, "text/html"));
        f.server->on("POST", FakeBackend::api(u"/printer_dispatch.php"_s),
                     FakeReply::json(qvtQuotedJson("{'handled':true,'preparation_print_jobs':[{'browser':true,"
                                                   "'zone_id':4},{'browser':false,'zone_id':5}]}")));
        // There is no directory_job, so the client fetches print_url itself and dispatches what it
        // gets.
        const QJsonObject payload{{u"mode"_s, u"directory"_s},
                                  {u"print_url"_s, QString(view + u"?id=8&token=secret&autoprint=1&print_mode=escpos"_s)},
                                  {u"ticket_url"_s, u"t-1"_s}};
        const auto got = await(handleTicketPrint(*f.client, PrintPayload::fromApiJson(payload)));
        QVERIFY2(got.ok(), qPrintable(got.error ? got.error->message : got.otherError));
        // Success without a warning.
        QVERIFY(!got.value->has_value());

        const FakeRequest get = f.server->requestsTo(FakeBackend::api(u"/ticket_preparation_print_view.php"_s)).value(0);
        // The fetch keeps id, drops token and autoprint, and forces print_mode to "default", in
        // that order.
        QCOMPARE(get.query, (QList<QPair<QString, QString>>{{u"id"_s, u"8"_s}, {u"print_mode"_s, u"default"_s}}));
        // The dispatch body carries the ticket_url from the payload and the HTML that was fetched.
        QCOMPARE(f.lastBody(u"/printer_dispatch.php"_s),
                 qvtQuotedJson("{'ticket_url':'t-1','ticket':'<html>ticket</html>'}"));
        // Only the job with browser true, zone 4, is opened; zone 5 is not.
        QCOMPARE(f.opener->opened.size(), 1);
        const QUrlQuery opened(f.opener->opened.first());
        // The opened URL is set to print in the browser for zone 4: print_mode "default",
        // autoprint 1 and preparation_ticket 1.
        QCOMPARE(opened.queryItemValue(u"print_mode"_s), u"default"_s);
        QCOMPARE(opened.queryItemValue(u"autoprint"_s), u"1"_s);
        QCOMPARE(opened.queryItemValue(u"preparation_zone_id"_s), u"4"_s);
        QCOMPARE(opened.queryItemValue(u"preparation_ticket"_s), u"1"_s);
    }

    void directoryPrintUrlChecked_data()
    {
        QTest::addColumn<QString>("url"); // "{base}" stands for the base URL
        // Rejected cases: another origin, a path that is not a print view, a print view in another
        // directory, a non-web scheme, and an empty URL.
        QTest::newRow("other origin") << u"http://127.0.0.2:1/admin/mobile_api/ticket_z_print_view.php"_s;
        QTest::newRow("not a print view") << u"{base}/orders.php"_s;
        QTest::newRow("another path") << u"{base}/x/ticket_z_print_view.php"_s;
        QTest::newRow("no web origin") << u"file:///admin/mobile_api/ticket_z_print_view.php"_s;
        QTest::newRow("empty") << QString();
    }
    void directoryPrintUrlChecked()
    {
        QFETCH(QString, url);
        url.replace(u"{base}"_s, f.server->baseUrl());
        const QJsonObject payload{{u"mode"_s, u"directory"_s}, {u"print_url"_s, url}};
        const auto got = await(handleTicketPrint(*f.client, PrintPayload::fromApiJson(payload)));
        QVERIFY(got.error);
        QCOMPARE(got.error->message, u"URL de ticket invalide."_s);
        // Each bad URL is rejected before any request is sent.
        QCOMPARE(f.server->requests().size(), 0);
    }

    void kitchenPrintAfterALineChangeRunsInTheBackground()
    {
        // The 50 ms delay lets the test check that the call returns before the reply arrives.
        f.server->on("POST", FakeBackend::api(u"/order_print.php"_s),
                     FakeReply::json(qvtJson(R"({"ok":false,"message":"Imprimante cuisine absente."})"), 200)
                         .withDelay(50));
        QList<QPair<QString, QVTNoticeTone>> notices;
        auto notice = [&](const QString &message, QVTNoticeTone tone) { notices.append({message, tone}); };

        // Id 0 starts no print, while the string "31" is accepted, so exactly one request goes
        // out.
        handlePreparationChangePrint(*f.client, qvtJson(R"({"preparation_change_print":{"id":0}})"), 7, notice);
        handlePreparationChangePrint(*f.client, qvtJson(R"({"preparation_change_print":{"id":"31"}})"), 7, notice);
        // handlePreparationChangePrint returns before the print ends; its notice arrives later.
        QVERIFY(notices.isEmpty()); // returned before the print ended
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first, u"Imprimante cuisine absente."_s);
        // A reply with ok false is shown as a danger notice carrying the backend message.
        QCOMPARE(notices.first().second, QVTNoticeTone::danger);
        QCOMPARE(f.server->countTo(FakeBackend::api(u"/order_print.php"_s)), 1);
        const QJsonObject body = f.lastBody(u"/order_print.php"_s);
        QCOMPARE(body.value("preparation_change_id"_L1).toInteger(), 31);
        QCOMPARE(body.value("context"_L1).toString(), u"preparation"_s);
    }

    void kitchenPrintReportsWarningsOnly()
    {
        f.server->on("POST", FakeBackend::api(u"/order_print.php"_s),
                     FakeReply::json(qvtJson(R"({"mode":"agent","print_warnings":["Bar absent"]})")));
        QList<QPair<QString, QVTNoticeTone>> notices;
        auto notice = [&](const QString &message, QVTNoticeTone tone) { notices.append({message, tone}); };
        // waitFor runs the coroutine to the end, so the notices are already in place afterwards.
        QCoro::waitFor(printAfterPreparation(*f.client, 7, notice));
        // Each print warning becomes a notice with the warning tone.
        QCOMPARE(notices, (QList<QPair<QString, QVTNoticeTone>>{{u"Bar absent"_s, QVTNoticeTone::warning}}));

        notices.clear();
        f.server->on("POST", FakeBackend::api(u"/order_print.php"_s), FakeReply::json(qvtJson(R"({"mode":"agent"})")));
        QCoro::waitFor(printAfterPreparation(*f.client, 7, notice));
        // With no warnings there is no notice at all, not even one for success.
        QVERIFY(notices.isEmpty());
    }

    void rawPrintErrorMessages_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        const QString unreachable = u"Imprimante inaccessible sur le réseau local."_s;
        // The errno numbers for the same condition on macOS and on Linux map to one message.
        QTest::newRow("EPERM") << 1 << u"Accès au réseau local refusé."_s;
        QTest::newRow("EACCES") << 13 << u"Accès au réseau local refusé."_s;
        for (int n : {50, 51, 64, 65, 100, 101, 112, 113})
            QTest::addRow("unreachable %d", n) << n << unreachable;
        QTest::newRow("reset macOS") << 54 << u"Connexion interrompue par l’imprimante."_s;
        QTest::newRow("reset Linux") << 104 << u"Connexion interrompue par l’imprimante."_s;
        QTest::newRow("timed out macOS") << 60 << u"Délai de connexion dépassé."_s;
        QTest::newRow("timed out Linux") << 110 << u"Délai de connexion dépassé."_s;
        QTest::newRow("refused macOS") << 61 << u"Connexion refusée sur le port 9100."_s;
        QTest::newRow("refused Linux") << 111 << u"Connexion refusée sur le port 9100."_s;
        // Code 0, and any code with no mapping, falls back to a general message. The host is
        // inserted as given, blanks included.
        QTest::newRow("none") << 0 << u"Connexion impossible à l’adresse  10.0.0.1  sur le port 9100."_s;
        QTest::newRow("other") << 98 << u"Connexion impossible à l’adresse  10.0.0.1  sur le port 9100."_s;
    }
    void rawPrintErrorMessages()
    {
        QFETCH(int, error);
        QFETCH(QString, message);
        QCOMPARE(qvtRawPrintErrorMessage(error, u" 10.0.0.1 "_s, 9100), message);
    }

    void openPrintUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openerWorks");
        QTest::addColumn<QString>("error"); // empty: opened
        // The URL is trimmed, and its token is kept in what is opened.
        QTest::newRow("https") << u" https://x.test/v?token=t "_s << true << QString();
        QTest::newRow("blanks") << u"   "_s << true << u"URL d'impression manquante."_s;
        QTest::newRow("unparsable") << u"http://[::1"_s << true << u"URL d'impression invalide."_s;
        QTest::newRow("script") << u"javascript:print()"_s << true << u"URL d'impression invalide."_s;
        QTest::newRow("local file") << u"file:///tmp/t.html"_s << true << u"URL d'impression invalide."_s;
        // When the system refuses to open the URL, the opener was still called, so its list is
        // checked only when it works.
        QTest::newRow("system refuses") << u"http://x.test/v"_s << false
                                        << u"Impossible d'ouvrir la fenêtre d'impression."_s;
    }
    void openPrintUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, openerWorks);
        QFETCH(QString, error);
        f.opener->result = openerWorks;
        const auto got = await(qvtOpenPrintUrlOnDevice(url));
        if (error.isEmpty()) {
            QVERIFY(got.ok());
            // The opener receives the trimmed URL, once.
            QCOMPARE(f.opener->opened, QList<QUrl>{QUrl(url.trimmed())});
        } else {
            QVERIFY(got.error);
            QCOMPARE(got.error->message, error);
            if (openerWorks)
                QVERIFY(f.opener->opened.isEmpty());
        }
    }

    void ipPrinterTestTicket_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("haccp");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // bytes_base64 takes precedence; escpos_base64 is used only when it is empty. If both are
        // missing, the ticket is unavailable, and invalid Base64 gives an unreadable error. The
        // bytes column holds the decoded result.
        QTest::newRow("bytes") << QByteArray(R"({"bytes_base64":"QUJD","escpos_base64":"WFla"})") << false
                               << QByteArray("ABC") << QString();
        QTest::newRow("escpos when bytes empty, haccp")
            << QByteArray(R"({"bytes_base64":"","escpos_base64":"WFla"})") << true << QByteArray("XYZ") << QString();
        QTest::newRow("none") << QByteArray(R"({"ok":true})") << false << QByteArray()
                              << u"Ticket de test indisponible."_s;
        QTest::newRow("not Base64") << QByteArray(R"({"bytes_base64":"@@@"})") << false << QByteArray()
                                    << u"Ticket de test illisible."_s;
    }
    void ipPrinterTestTicket()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, haccp);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        f.server->on("GET", FakeBackend::api(u"/settings.php"_s), FakeReply::json(qvtJson(reply.constData())));
        const auto got = await(fetchIpPrinterTestTicket(
            *f.client, {{u"protocol"_s, u"escpos"_s}, {u"paper_width"_s, u"80"_s}}, haccp));
        if (error.isEmpty()) {
            QVERIFY(got.ok());
            QCOMPARE(*got.value, bytes);
        } else {
            QVERIFY(got.error);
            QCOMPARE(got.error->message, error);
        }
        // The query always starts with action, protocol and paper_width, and haccp=1 is appended
        // only when asked for.
        QList<QPair<QString, QString>> query{
            {u"action"_s, u"ip_print_test"_s}, {u"protocol"_s, u"escpos"_s}, {u"paper_width"_s, u"80"_s}};
        if (haccp)
            query.append({u"haccp"_s, u"1"_s});
        QCOMPARE(f.server->requestsTo(FakeBackend::api(u"/settings.php"_s)).value(0).query, query);
    }

    void printNotice()
    {
        QList<QPair<QString, QVTNoticeTone>> shown;
        // A capturing presenter replaces the default one and is cleared afterwards, so later tests
        // are not affected.
        qvtSetNoticePresenter([&](QObject *, const QString &text, QVTNoticeTone tone) { shown.append({text, tone}); });
        QObject screen;
        // No warning shows "Ticket imprimé" as a success. A warning shows a warning notice that
        // starts with a fixed line followed by the warning text.
        qvtShowTicketPrintNotice(&screen, std::nullopt);
        qvtShowTicketPrintNotice(&screen, u"Cuisine — Délai de connexion dépassé."_s);
        qvtSetNoticePresenter({});
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0], (QPair<QString, QVTNoticeTone>{u"Ticket imprimé"_s, QVTNoticeTone::success}));
        QCOMPARE(shown[1].second, QVTNoticeTone::warning);
        QVERIFY(shown[1].first.startsWith(u"Ticket envoyé aux imprimantes disponibles.\nCuisine"_s));
    }
};

QTEST_MAIN(TestPrintRequests)
#include "tst_print_requests.moc"
