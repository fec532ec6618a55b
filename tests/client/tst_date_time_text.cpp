/*
 * Checks the date-time text helpers with the process running in the Paris zone: strict SQL parsing
 * into local time, writing a date-time's fields as text, order-date labels measured against a
 * given "now", and the elapsed-time label. initTestCase must run before any row, because it sets
 * TZ, calls tzset and asserts the summer and winter offsets. A host without that zone's data
 * therefore fails at once instead of giving misleading row failures. The rows set out each
 * helper's rules: which texts are refused, how out-of-range fields roll over, and where
 * "yesterday" begins.
 */
#include "client/date_time_text.h"

#include <QTest>
#include <QTimeZone>

#include <ctime>

// Local times below are those of Paris, whose summer time makes some days
// 23 or 25 hours long.
static QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    // Builds the date-time in the process's local zone, so every row depends on the zone that
    // initTestCase installs.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

using namespace Qt::StringLiterals;

class TestDateTimeText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Setting TZ alone does not reach the C library's cached zone; tzset makes the following
        // local conversions use it.
        qputenv("TZ", "Europe/Paris");
        tzset();
        // 7200 s (UTC+2) in summer and 3600 s (UTC+1) in winter prove that the zone really took
        // effect before any row relies on it.
        QCOMPARE(local(2024, 5, 10, 12).offsetFromUtc(), 7200);
        QCOMPARE(local(2024, 1, 10, 12).offsetFromUtc(), 3600);
    }

    void parseSql_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // written back as SQL text; empty: nothing
        // After trimming, only the exact form of four-digit year, two-digit fields and a single
        // space is accepted; a T separator, fractions, zones, missing seconds, one-digit fields
        // and a doubled space are all refused.
        QTest::newRow("plain") << "2024-05-01 12:30:05" << "2024-05-01 12:30:05";
        QTest::newRow("surrounding blanks") << "  2024-05-01 12:30:05 \n" << "2024-05-01 12:30:05";
        QTest::newRow("T separator") << "2024-05-01T12:30:05" << QString();
        QTest::newRow("no seconds") << "2024-05-01 12:30" << QString();
        QTest::newRow("fraction") << "2024-05-01 12:30:05.250" << QString();
        QTest::newRow("zone") << "2024-05-01 12:30:05Z" << QString();
        QTest::newRow("one-digit month") << "2024-5-01 12:30:05" << QString();
        QTest::newRow("two spaces") << "2024-05-01  12:30:05" << QString();
        QTest::newRow("date only") << "2024-05-01" << QString();
        QTest::newRow("empty") << "" << QString();
        // Fields out of range are not refused but carried: month 13 becomes January of the next
        // year, and day 0 becomes the last day of the previous month, here a leap-year 29
        // February.
        QTest::newRow("month 13") << "2024-13-01 00:00:00" << "2025-01-01 00:00:00";
        QTest::newRow("day 0") << "2024-03-00 10:00:00" << "2024-02-29 10:00:00";
        QTest::newRow("day 31 of April") << "2023-04-31 08:00:00" << "2023-05-01 08:00:00";
        QTest::newRow("hour 24") << "2023-12-31 24:00:00" << "2024-01-01 00:00:00";
        // Each 60 carries upward: 60 seconds add a minute, so 00:60:60 reads as 01:00 plus 1:00,
        // that is 01:01:00.
        QTest::newRow("minute and second 60") << "2024-01-01 00:60:60" << "2024-01-01 01:01:00";
        QTest::newRow("all nines") << "2024-99-99 99:99:99" << "2032-06-11 04:40:39";
        // A wall-clock time that the spring change skips is moved forward by the hour lost, so
        // 02:30 comes out as 03:30.
        QTest::newRow("hour skipped by summer time") << "2024-03-31 02:30:00" << "2024-03-31 03:30:00";
        // A time that occurs twice in autumn is accepted and written back unchanged.
        QTest::newRow("hour repeated by winter time") << "2024-10-27 02:30:00" << "2024-10-27 02:30:00";
        // The all-zero text is still read: month 0 steps back to December of the year before year
        // 1, which is year -1 because there is no year 0, and day 0 steps back again to the last
        // day of November.
        QTest::newRow("no-date text") << "0000-00-00 00:00:00" << "-0001-11-30 00:00:00";
    }
    void parseSql()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const std::optional<QDateTime> got = qvtParseSqlDateTime(text);
        // An empty expected text marks a refusal, so the optional must be empty exactly on those
        // rows.
        QCOMPARE(got.has_value(), !expected.isEmpty());
        if (!got)
            return;
        QVERIFY(got->isValid());
        // A parsed value must carry local time, not UTC or a fixed offset, so that later
        // conversions follow the zone rules.
        QCOMPARE(got->timeSpec(), Qt::LocalTime);
        QCOMPARE(qvtToSqlDateTime(*got), expected);
    }

    void parseSqlIsLocal()
    {
        // 12:30:05 in Paris summer time minus the 7200 s offset is 10:30:05 UTC.
        QCOMPARE(qvtParseSqlDateTime(u"2024-05-01 12:30:05"_s)->toUTC(),
                 QDateTime(QDate(2024, 5, 1), QTime(10, 30, 5), QTimeZone::utc()));
    }

    void fieldTexts_data()
    {
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("ymd");
        QTest::addColumn<QString>("day");
        // Year 5 is zero-padded to four digits in all three forms.
        QTest::newRow("padded") << local(5, 1, 2, 3, 4, 5) << "0005-01-02 03:04:05" << "0005-01-02" << "02/01/0005";
        QTest::newRow("ordinary") << local(2024, 12, 31, 23, 59, 58) << "2024-12-31 23:59:58" << "2024-12-31"
                                  << "31/12/2024";
        // The date-time's own fields, never converted to local time.
        QTest::newRow("UTC fields") << QDateTime(QDate(2024, 5, 1), QTime(23, 30), QTimeZone::utc())
                                    << "2024-05-01 23:30:00" << "2024-05-01" << "01/05/2024";
    }
    void fieldTexts()
    {
        QFETCH(QDateTime, dateTime);
        QFETCH(QString, sql);
        QFETCH(QString, ymd);
        QFETCH(QString, day);
        QCOMPARE(qvtToSqlDateTime(dateTime), sql);
        QCOMPARE(qvtPerteToYmd(dateTime), ymd);
        QCOMPARE(qvtDisplayDay(dateTime), day);
    }

    void displayOrderDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        // A fixed "now" at 15:00 local makes the today and yesterday cases independent of when the
        // test runs.
        const QDateTime now = local(2024, 5, 10, 15);
        QTest::newRow("empty") << "" << now << "";
        // Blank or unreadable text is returned exactly as given, not trimmed.
        QTest::newRow("blanks unchanged") << "   " << now << "   ";
        QTest::newRow("unreadable unchanged") << " bientôt " << now << " bientôt ";
        // Times on the current day, and on any later day, show only hours and minutes.
        QTest::newRow("early today") << "2024-05-10 00:10:00" << now << "00:10";
        QTest::newRow("trimmed") << "  2024-05-10 14:05:00 " << now << "14:05";
        QTest::newRow("later day") << "2024-05-12 09:00:00" << now << "09:00";
        // The previous day gives "hier à" plus the time; older days, including those of another
        // year, get day/month with no year.
        QTest::newRow("late yesterday") << "2024-05-09 23:50:00" << now << "hier à 23:50";
        QTest::newRow("start of yesterday") << "2024-05-09 00:00:00" << now << "hier à 00:00";
        QTest::newRow("two days ago") << "2024-05-08 23:59:59" << now << "08/05 à 23:59";
        // Unlike qvtParseSqlDateTime, this reader accepts a T separator.
        QTest::newRow("another year") << "2023-12-25T12:00:00" << now << "25/12 à 12:00";
        // Zoned text is converted to local time: 22:10 UTC plus 2 hours is 00:10 the next day,
        // which is "today" for this now.
        QTest::newRow("UTC zone") << "2024-05-09T22:10:00Z" << now << "00:10";
        // 10:00 at +05:30 is 04:30 UTC, shown as 06:30 local.
        QTest::newRow("offset zone") << "2024-05-10T10:00:00+05:30" << now << "06:30";
        // An offset written without a colon is read too: 20:00 at -03:00 is 23:00 UTC, 01:00 local
        // on the next day.
        QTest::newRow("negative offset") << "2024-05-09 20:00:00-0300" << now << "01:00";
        // Fractions are dropped rather than rounded, so 12:34:59.999999 still shows 12:34.
        QTest::newRow("fraction") << "2024-05-10 12:34:59.999999" << now << "12:34";
        // A missing time part counts as midnight and missing minutes as zero; the compact form
        // without separators is also accepted.
        QTest::newRow("date only") << "2024-05-10" << now << "00:00";
        QTest::newRow("hours only") << "2024-05-10 12" << now << "12:00";
        QTest::newRow("basic form") << "20240510T1205" << now << "12:05";
        // A one-digit day makes the whole text unreadable, so it comes back unchanged.
        QTest::newRow("one-digit day") << "2024-05-1 12:00" << now << "2024-05-1 12:00";
        // Yesterday starts exactly 24 hours before midnight, even after the
        // 23-hour day that starts summer time.
        const QDateTime afterSpringForward = local(2024, 4, 1, 10);
        // With now on the day after the 23-hour day, midnight minus 24 hours falls at 23:00 two
        // calendar days back, so 23:30 on that day still counts as yesterday while 22:30 gets a
        // date.
        QTest::newRow("24 h before midnight") << "2024-03-30 23:30:00" << afterSpringForward << "hier à 23:30";
        QTest::newRow("25 h before midnight") << "2024-03-30 22:30:00" << afterSpringForward << "30/03 à 22:30";
    }
    void displayOrderDate()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        QCOMPARE(qvtDisplayOrderDate(text, now), expected);
    }

    void displayOrderDateFull_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The full form always gives day, month and four-digit year, converted to local time like
        // the short form.
        QTest::newRow("local") << "2024-05-09 23:50:00" << "09/05/2024 à 23:50";
        QTest::newRow("zone to local") << "2024-05-09T22:10:00Z" << "10/05/2024 à 00:10";
        // Year 999 is padded to four digits, and a text without seconds is accepted.
        QTest::newRow("small year") << "0999-01-02 03:04" << "02/01/0999 à 03:04";
        QTest::newRow("unreadable") << "x" << "x";
        QTest::newRow("empty") << "" << "";
    }
    void displayOrderDateFull()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(qvtDisplayOrderDateFull(text), expected);
    }

    void elapsedLabel_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        // Negative durations are clamped to zero rather than shown with a sign.
        QTest::newRow("negative") << qint64(-5) << "00:00";
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("59 s") << qint64(59) << "00:59";
        QTest::newRow("7 min 5 s") << qint64(425) << "07:05";
        QTest::newRow("just under an hour") << qint64(3599) << "59:59";
        // An hours field appears only from 3600 s on; below that the label is minutes:seconds.
        QTest::newRow("one hour") << qint64(3600) << "01:00:00";
        QTest::newRow("1 h 2 min 3 s") << qint64(3723) << "01:02:03";
        // Hours are neither capped nor wrapped at 24, and they grow past two digits.
        QTest::newRow("100 hours") << qint64(360000) << "100:00:00";
    }
    void elapsedLabel()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(qvtFormatElapsedLabel(seconds), expected);
    }
};

QTEST_GUILESS_MAIN(TestDateTimeText)
#include "tst_date_time_text.moc"
