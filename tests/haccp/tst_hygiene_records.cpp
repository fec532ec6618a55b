// The HACCP log records: defaults, the status and tone rules, the photo flag,
// the label data and the lenient reading of the list replies.

#include "haccp/hygiene_records.h"
#include "test_support.h"

using namespace Qt::Literals::StringLiterals;

class TestHygieneRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a list reply, the checkpoints expected in order, and the start_ymd expected
    // after reading.
    void listReply_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QStringList>("checkpoints");
        QTest::addColumn<QString>("startYmd");
        QTest::newRow("no items, no period") << QJsonObject{} << QStringList{} << QString();
        // An "items" value that is an object gives no entries, even though its member holds a
        // checkpoint.
        QTest::newRow("items as an object") << qvtQuotedJson("{'items':{'a':{'checkpoint':'X'}}}") << QStringList{}
                                            << QString();
        QTest::newRow("items as a text") << qvtQuotedJson("{'items':'x'}") << QStringList{} << QString();
        // Only the two objects become entries, A then B; the number, the text and the null are
        // dropped. The spaced ' 2026-01-05 ' is expected back trimmed, and service_time is present
        // but not checked.
        QTest::newRow("non-objects skipped, order kept")
            << qvtQuotedJson("{'items':[{'checkpoint':'A'},3,'t',null,{'checkpoint':'B'}],"
                             "'period':{'start_ymd':' 2026-01-05 ','service_time':'04:00:00'}}")
            << QStringList{u"A"_s, u"B"_s} << u"2026-01-05"_s;
        // A "period" that is an array gives an empty start_ymd, and the empty items array gives no
        // entries.
        QTest::newRow("period not an object") << qvtQuotedJson("{'period':[1],'items':[]}") << QStringList{}
                                              << QString();
    }

    void listReply()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QStringList, checkpoints);
        QFETCH(QString, startYmd);
        const QVTTemperaturesResult r = QVTTemperaturesResult::fromApiJson(reply);
        QStringList got;
        for (const QVTTemperatureEntry &e : r.items)
            got.append(e.checkpoint);
        QCOMPARE(got, checkpoints);
        QCOMPARE(r.start_ymd, startYmd);
        // No reply here carries an end value, so end_sql is expected empty in every row.
        QVERIFY(r.end_sql.isEmpty());
        // Every result reads the same way.
        QCOMPARE(QVTCleaningResult::fromApiJson(reply).items.size(), checkpoints.size());
    }

    // Each row is read twice, as a traceability entry and as a temperature entry. Both types share
    // the tone, but their default labels differ: alert reads "Non conforme" against "Anomalie",
    // and warn reads "À vérifier" against "A surveiller".
    void statusRows_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("tracLabel");
        QTest::addColumn<QString>("tempLabel");
        QTest::addColumn<QString>("tone");
        // The status 'ALERT ' still counts as alert despite its trailing space and upper case, so
        // the tone is danger.
        QTest::newRow("ALERT with a space") << qvtQuotedJson("{'status':'ALERT '}") << u"Non conforme"_s
                                            << u"Anomalie"_s << u"danger"_s;
        QTest::newRow("warn") << qvtQuotedJson("{'status':'warn'}") << u"À vérifier"_s << u"A surveiller"_s
                              << u"warning"_s;
        // A non-blank status_label replaces the default label in both types, and the tone still
        // follows the status.
        QTest::newRow("warn with a label") << qvtQuotedJson("{'status':'warn','status_label':'Trop chaud'}")
                                           << u"Trop chaud"_s << u"Trop chaud"_s << u"warning"_s;
        // A status word outside the known ones falls back to OK and success, exactly like a
        // missing status.
        QTest::newRow("unknown word") << qvtQuotedJson("{'status':'bad'}") << u"OK"_s << u"OK"_s << u"success"_s;
        QTest::newRow("missing") << QJsonObject{} << u"OK"_s << u"OK"_s << u"success"_s;
        // A label of spaces counts as no label, so the per-type default for alert is used.
        QTest::newRow("blank label") << qvtQuotedJson("{'status':'alert','status_label':'  '}") << u"Non conforme"_s
                                     << u"Anomalie"_s << u"danger"_s;
        // An explicit status_tone wins over the status: with no status the label stays OK, but the
        // tone is the lower-cased "danger".
        QTest::newRow("tone Danger kept lower-cased") << qvtQuotedJson("{'status_tone':'Danger'}") << u"OK"_s
                                                      << u"OK"_s << u"danger"_s;
        // A tone word outside danger, warning and success is kept as given, only lower-cased,
        // rather than mapped to success.
        QTest::newRow("any tone word kept") << qvtQuotedJson("{'status':'alert','status_tone':'Neutral'}")
                                            << u"Non conforme"_s << u"Anomalie"_s << u"neutral"_s;
    }

    void statusRows()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, tracLabel);
        QFETCH(QString, tempLabel);
        QFETCH(QString, tone);
        const QVTTracabiliteEntry t = QVTTracabiliteEntry::fromApiJson(row);
        QCOMPARE(t.status_label, tracLabel);
        QCOMPARE(t.status_tone, tone);
        const QVTTemperatureEntry e = QVTTemperatureEntry::fromApiJson(row);
        QCOMPARE(e.status_label, tempLabel);
        QCOMPARE(e.status_tone, tone);
    }

    // Thermal entries read the tone differently from the rows above: "Alert" is not a tone word
    // and falls back to success. WARNING and a spaced danger are matched regardless of case and
    // spaces.
    void thermalTone_data()
    {
        QTest::addColumn<QJsonValue>("tone");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Alert") << QJsonValue(u"Alert"_s) << u"success"_s;
        QTest::newRow("WARNING") << QJsonValue(u"WARNING"_s) << u"warning"_s;
        QTest::newRow("danger spaced") << QJsonValue(u" danger "_s) << u"danger"_s;
        QTest::newRow("missing") << QJsonValue() << u"success"_s;
    }

    void thermalTone()
    {
        QFETCH(QJsonValue, tone);
        QFETCH(QString, expected);
        QJsonObject row;
        // A null QJsonValue means the key is left out of the row entirely, so "missing" tests
        // absence rather than a JSON null.
        if (!tone.isNull())
            row.insert(u"status_tone"_s, tone);
        const QVTThermalEntry e = QVTThermalEntry::fromApiJson(row);
        QCOMPARE(e.status_tone, expected);
        QCOMPARE(e.status_label, u"OK"_s);
    }

    // Only a real JSON true sets has_photo. The number 1 and the texts "1" and "true" all read as
    // false.
    void photoFlag_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("number 1") << QJsonValue(1) << false;
        QTest::newRow("text 1") << QJsonValue(u"1"_s) << false;
        QTest::newRow("text true") << QJsonValue(u"true"_s) << false;
    }

    void photoFlag()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, expected);
        // The same row goes through three entry types, so every type follows this photo rule; id 9
        // checks that the other fields are still read.
        const QJsonObject row{{u"id"_s, 9}, {u"has_photo"_s, value}};
        QCOMPARE(QVTTemperatureEntry::fromApiJson(row).has_photo, expected);
        QCOMPARE(QVTOilEntry::fromApiJson(row).has_photo, expected);
        QCOMPARE(QVTCleaningEntry::fromApiJson(row).has_photo, expected);
        QCOMPARE(QVTCleaningEntry::fromApiJson(row).id, 9);
    }

    // A checkpoint of spaces becomes "-" and the lot is trimmed. A missing operator gives an empty
    // raw value but "-" as the short form. The dlc 'x' does not parse, so dlc_display stays empty.
    void defaultsAndTexts()
    {
        const QVTTracabiliteEntry t = QVTTracabiliteEntry::fromApiJson(
            qvtQuotedJson("{'checkpoint':'   ','lot':' L-42 ','dlc':'x','id':4}"));
        QCOMPARE(t.checkpoint, u"-"_s);
        QCOMPARE(t.lot, u"L-42"_s);
        QCOMPARE(t.operator_raw, QString());
        QCOMPARE(t.operator_short, u"-"_s);
        QCOMPARE(t.dlc_display, QString());
        QCOMPARE(t.photo_url, QString());
        // An empty object still yields "-" for the display texts and an empty print_data.
        const QVTDlcEntry d = QVTDlcEntry::fromApiJson(QJsonObject{});
        QCOMPARE(d.lot_display, u"-"_s);
        QCOMPARE(d.type_label, u"-"_s);
        QVERIFY(d.print_data.isEmpty());
        // An id sent as the text "12" is read as the integer 12.
        const QVTOilEntry o = QVTOilEntry::fromApiJson(QJsonObject{{u"id"_s, u"12"_s}});
        QCOMPARE(o.id, 12);
        QCOMPARE(o.action_label, u"-"_s);
    }

    void printDataKeptAsSent()
    {
        // The spaces in ' Sauce ' and 'B2 ' are part of the data, so the comparisons below prove
        // that print_data is kept untouched for both entry types.
        const QJsonObject data = qvtQuotedJson("{'product_name':' Sauce ','lots':['A1','B2 '],'dlc':'12/03/2026'}");
        const QVTThermalEntry t = QVTThermalEntry::fromApiJson(QJsonObject{{u"print_data"_s, data}});
        QCOMPARE(t.print_data, data);
        const QVTDlcEntry d = QVTDlcEntry::fromApiJson(QJsonObject{{u"print_data"_s, data}});
        QCOMPARE(d.print_data, data);
        // A print_data that is an array is not kept, and the entry holds an empty object instead.
        const QVTDlcEntry asList = QVTDlcEntry::fromApiJson(QJsonObject{{u"print_data"_s, QJsonArray{1, 2}}});
        QVERIFY(asList.print_data.isEmpty());
    }
};

QTEST_MAIN(TestHygieneRecords)
#include "tst_hygiene_records.moc"
