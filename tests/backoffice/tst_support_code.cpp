// The support code operation and its record.

#include "backoffice/mobile_api_client_support.h"
#include "backoffice/support_code.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "test_support.h"

using namespace Qt::Literals::StringLiterals;

class TestSupportCode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a JSON reply with the seconds, open flag, status label and phone the reader
    // should produce.
    void reader_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("phone");

        // Rows without a phone expect the default phone from qvtDefaultSupportPhone.
        const QString line = qvtDefaultSupportPhone();
        // An empty object reads as 0 seconds, open, label "ouvert", and the default phone.
        QTest::newRow("empty") << QJsonObject{} << qint64(0) << true << u"ouvert"_s << line;
        // A text "0", a JSON false and a text "no" are all read as closed.
        QTest::newRow("closed as text 0") << QJsonObject{{u"support_is_open"_s, u"0"_s}} << qint64(0) << false
                                          << u"ouvert"_s << line;
        QTest::newRow("closed as false") << QJsonObject{{u"support_is_open"_s, false}} << qint64(0) << false
                                         << u"ouvert"_s << line;
        QTest::newRow("closed as no") << QJsonObject{{u"support_is_open"_s, u"no"_s}} << qint64(0) << false
                                      << u"ouvert"_s << line;
        // Seconds given as text are parsed: "95" reads as 95.
        QTest::newRow("seconds as text") << QJsonObject{{u"remaining_seconds"_s, u"95"_s}} << qint64(95) << true
                                         << u"ouvert"_s << line;
        // A fraction is cut off, not rounded: 95.7 reads as 95.
        QTest::newRow("seconds with a fraction") << QJsonObject{{u"remaining_seconds"_s, 95.7}} << qint64(95) << true
                                                 << u"ouvert"_s << line;
        // A label of spaces counts as no label, so "ouvert" stays even while support is closed.
        QTest::newRow("blank label while closed")
            << QJsonObject{{u"support_is_open"_s, false}, {u"support_status_label"_s, u"  "_s}} << qint64(0) << false
            << u"ouvert"_s << line;
        // The label and phone are taken as sent. expires_at is present but not checked here.
        QTest::newRow("values as sent")
            << QJsonObject{{u"support_status_label"_s, u"fermé"_s}, {u"support_phone_tel"_s, u"+3312"_s},
                           {u"expires_at"_s, u"2026-01-01 10:00:00"_s}}
            << qint64(0) << true << u"fermé"_s << u"+3312"_s;
    }

    void reader()
    {
        QFETCH(QJsonObject, json);
        QFETCH(qint64, seconds);
        QFETCH(bool, open);
        QFETCH(QString, label);
        QFETCH(QString, phone);
        const QVTSupportCodePayload p = QVTSupportCodePayload::fromApiJson(json);
        QCOMPARE(p.remaining_seconds, seconds);
        QCOMPARE(p.support_is_open, open);
        QCOMPARE(p.support_status_label, label);
        QCOMPARE(p.support_phone_tel, phone);
        // support_status_label_sent is true only when the key is present and the label read
        // differs from "ouvert". The blank-label row therefore gives false.
        QCOMPARE(p.support_status_label_sent, json.contains(u"support_status_label"_s) && label != u"ouvert"_s);
        // No row supplies the code, identifier or image URL, so all three stay empty.
        QVERIFY(p.code.isEmpty());
        QVERIFY(p.identifier.isEmpty());
        QVERIFY(p.support_image_url.isEmpty());
    }

    void actionSent_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("sent");
        // With no action given, "generate" is sent. "  STATUS " is trimmed and lower-cased to
        // "status". Any other word falls back to "generate".
        QTest::newRow("default") << QString() << u"generate"_s;
        QTest::newRow("status in capitals") << u"  STATUS "_s << u"status"_s;
        QTest::newRow("another word") << u"renew"_s << u"generate"_s;
    }

    void actionSent()
    {
        QFETCH(QString, asked);
        QFETCH(QString, sent);
        FakeBackend backend;
        QVERIFY(backend.listen());
        backend.on("POST", FakeBackend::api(u"/support_code.php"_s),
                   FakeReply::json(QJsonObject{{u"ok"_s, true},
                                               {u"identifier"_s, u"QV7"_s},
                                               {u"code"_s, u"4821"_s},
                                               {u"remaining_seconds"_s, 120},
                                               {u"support_image_url"_s, u"https://example.test/s.png"_s}}));
        QVTMobileApiClient client(backend.baseUrl());
        client.restoreToken(u"tok"_s);
        // A null string calls the one-argument overload; every other row passes its text.
        const auto got = await(asked.isNull() ? fetchSupportCode(client) : fetchSupportCode(client, asked));
        QVERIFY(got.ok());
        QCOMPARE(got.value->code, u"4821"_s);
        QCOMPARE(got.value->identifier, u"QV7"_s);
        QCOMPARE(got.value->remaining_seconds, 120);
        QCOMPARE(got.value->support_image_url, u"https://example.test/s.png"_s);
        const auto requests = backend.requestsTo(FakeBackend::api(u"/support_code.php"_s));
        QCOMPARE(requests.size(), 1);
        // The body holds only the action key, and the stored token goes out as a Bearer header.
        QCOMPARE(requests.at(0).json().toObject(), (QJsonObject{{u"action"_s, sent}}));
        QCOMPARE(requests.at(0).header("authorization"), QByteArray("Bearer tok"));
    }

    void failureIsTheRequestsError()
    {
        FakeBackend backend;
        QVERIFY(backend.listen());
        // A 503 carrying a message must surface that message as the error.
        backend.on("POST", FakeBackend::api(u"/support_code.php"_s),
                   FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Support indisponible."_s}}, 503));
        QVTMobileApiClient client(backend.baseUrl());
        client.restoreToken(u"tok"_s);
        const auto got = await(fetchSupportCode(client));
        QVERIFY(!got.ok());
        QVERIFY(got.error.has_value());
        QCOMPARE(got.error->message, u"Support indisponible."_s);
        // A failure is not retried: exactly one request reaches the endpoint.
        QCOMPARE(backend.countTo(FakeBackend::api(u"/support_code.php"_s)), 1);
    }
};

QTEST_MAIN(TestSupportCode)
#include "tst_support_code.moc"
