// What the hygiene entry dialogs do with typed values: temperature clean-up
// and sign, conformity, use-by dates.

#include "haccp/hygiene_input.h"
#include "test_support.h"

using namespace Qt::Literals::StringLiterals;

class TestHygieneInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows for sanitizeTemperatureInput. A comma becomes a point, and a plus or a typographic
    // minus is dropped. One hyphen survives, and only when it leads. Only the first of several
    // points is kept, so "1.2.3" gives "1.23" and a unit suffix such as "°C" disappears.
    void sanitizeTemperature_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("decimal comma") << u"3,5"_s << u"3.5"_s;
        // The typographic minus is not turned into a hyphen: it is dropped like any other
        // character, so the cleaned value is positive.
        QTest::newRow("typographic minus") << u"\u22124"_s << u"4"_s;
        QTest::newRow("two hyphens") << u"--3"_s << u"-3"_s;
        QTest::newRow("two points") << u"1.2.3"_s << u"1.23"_s;
        QTest::newRow("unit") << u"4°C"_s << u"4"_s;
        QTest::newRow("plus") << u"+4"_s << u"4"_s;
        // A lone hyphen is kept so the user can go on typing a negative number.
        QTest::newRow("minus alone") << u"-"_s << u"-"_s;
        QTest::newRow("leading point") << u".5"_s << u".5"_s;
        QTest::newRow("trailing hyphen") << u"5-"_s << u"5"_s;
        // Other characters are removed before the position of the hyphen is judged: once "a" is
        // gone the hyphen leads and is kept.
        QTest::newRow("letter before the minus") << u"a-4"_s << u"-4"_s;
        // With no digit, point or leading hyphen left, the expected result is an empty string.
        QTest::newRow("nothing usable") << u"abc"_s << QString();
        // Digits are kept as typed, with no numeric round trip, so "4,50" keeps its trailing zero.
        QTest::newRow("trailing zero kept") << u"4,50"_s << u"4.50"_s;
    }

    void sanitizeTemperature()
    {
        QFETCH(QString, typed);
        QFETCH(QString, cleaned);
        QCOMPARE(sanitizeTemperatureInput(typed), cleaned);
    }

    // Rows for toggleTemperatureSign. Empty text becomes "-" to start a negative entry, and a lone
    // "-" toggles back to empty. Dirty text is cleaned before the sign flips: "4,5 °C" is cleaned
    // to "4.5" and then becomes "-4.5".
    void signToggle_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty") << QString() << u"-"_s;
        QTest::newRow("minus alone") << u"-"_s << QString();
        QTest::newRow("positive") << u"12"_s << u"-12"_s;
        QTest::newRow("negative") << u"-3.5"_s << u"3.5"_s;
        QTest::newRow("dirty") << u"4,5 °C"_s << u"-4.5"_s;
    }

    void signToggle()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QCOMPARE(toggleTemperatureSign(before), after);
    }

    // readTemperatureInput gives no value for a lone sign, a lone point or empty text. A dangling
    // point on either side of the digits still reads, as in "4." giving 4 and "-.5" giving −0.5. A
    // comma reads as a decimal point.
    void readTemperature_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("value");
        QTest::newRow("minus alone") << u"-"_s << false << 0.0;
        QTest::newRow("point alone") << u"."_s << false << 0.0;
        QTest::newRow("empty") << QString() << false << 0.0;
        QTest::newRow("comma") << u"-14,9"_s << true << -14.9;
        QTest::newRow("trailing point") << u"4."_s << true << 4.0;
        QTest::newRow("leading point") << u"-.5"_s << true << -0.5;
    }

    void readTemperature()
    {
        QFETCH(QString, typed);
        QFETCH(bool, reads);
        QFETCH(double, value);
        // Presence is compared first, and the optional is dereferenced only when the row expects a
        // value, since dereferencing an empty std::optional is undefined.
        const std::optional<double> got = readTemperatureInput(typed);
        QCOMPARE(got.has_value(), reads);
        if (reads)
            QCOMPARE(*got, value);
    }

    // Rows for isTempConforme at the edges of each rule. "frais" passes at 4 and fails at 4.1 and
    // at −0.1. "surgele" passes at −15 and fails at −14.9 and −25.1. "chaud" fails at exactly 63
    // and passes at 63.5. "sensible" passes at 2 and fails at 2.5.
    void conformity_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("celsius");
        QTest::addColumn<bool>("conform");
        QTest::newRow("frais 4") << u"frais"_s << 4.0 << true;
        QTest::newRow("frais 4.1") << u"frais"_s << 4.1 << false;
        QTest::newRow("frais -0.1") << u"frais"_s << -0.1 << false;
        QTest::newRow("surgele -15") << u"surgele"_s << -15.0 << true;
        QTest::newRow("surgele -14.9") << u"surgele"_s << -14.9 << false;
        QTest::newRow("surgele -25.1") << u"surgele"_s << -25.1 << false;
        QTest::newRow("chaud 63") << u"chaud"_s << 63.0 << false;
        QTest::newRow("chaud 63.5") << u"chaud"_s << 63.5 << true;
        QTest::newRow("sensible 2") << u"sensible"_s << 2.0 << true;
        // The type is matched after trimming and ignoring case, so " Sensible " falls under the
        // same rule as "sensible".
        QTest::newRow("sensible 2.5") << u" Sensible "_s << 2.5 << false;
        // Types with no temperature rule, such as "sec" or an unknown "cru", are expected to pass
        // at any value, shown here with 90 and −90.
        QTest::newRow("sec") << u"sec"_s << 90.0 << true;
        QTest::newRow("unknown type") << u"cru"_s << -90.0 << true;
    }

    void conformity()
    {
        QFETCH(QString, type);
        QFETCH(double, celsius);
        QFETCH(bool, conform);
        QCOMPARE(isTempConforme(type, celsius), conform);
    }

    // normalizeDlc trims the text and rewrites only the year-first form into day/month/year. Other
    // text comes back trimmed but unchanged, without padding, and a blank entry becomes empty.
    // isValidDlc checks only the shape: slash separators, a one- or two-digit day and month, and a
    // year. It does not check that the day or month exists, so 31/13/2026 passes.
    void dlcText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ymd") << u" 2026-04-15 "_s << u"15/04/2026"_s << true;
        QTest::newRow("short") << u"15/4/26"_s << u"15/4/26"_s << true;
        QTest::newRow("one digit day") << u"1/1/2026"_s << u"1/1/2026"_s << true;
        QTest::newRow("no range test") << u"31/13/2026"_s << u"31/13/2026"_s << true;
        QTest::newRow("hyphens") << u"15-04-2026"_s << u"15-04-2026"_s << false;
        QTest::newRow("no year") << u"15/04"_s << u"15/04"_s << false;
        QTest::newRow("text after") << u"15/04/2026 x"_s << u"15/04/2026 x"_s << false;
        QTest::newRow("empty") << u"  "_s << QString() << false;
    }

    void dlcText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, normalized);
        QFETCH(bool, valid);
        QCOMPARE(normalizeDlc(typed), normalized);
        // Validity is judged on the normalized text, so " 2026-04-15 " counts as valid once it has
        // become "15/04/2026".
        QCOMPARE(isValidDlc(normalizeDlc(typed)), valid);
    }

    // parseDlcDate is looser than isValidDlc. Slash, point and hyphen separators are accepted and
    // may be mixed, and the year-first form is read too. Two-digit years pivot between 69 and 70:
    // "69" gives 2069 and "70" gives 1970.
    void parseDlc_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("69 is 2069") << u"01/02/69"_s << QDate(2069, 2, 1);
        QTest::newRow("70 is 1970") << u"01/02/70"_s << QDate(1970, 2, 1);
        QTest::newRow("points") << u"15.04.2026"_s << QDate(2026, 4, 15);
        QTest::newRow("hyphens") << u"15-04-2026"_s << QDate(2026, 4, 15);
        QTest::newRow("mixed separators") << u"15/04.2026"_s << QDate(2026, 4, 15);
        QTest::newRow("ymd") << u"2026-04-15"_s << QDate(2026, 4, 15);
        // A day above 31 or a month above 12 gives no date.
        QTest::newRow("day 32") << u"32/01/2026"_s << QDate();
        QTest::newRow("month 13") << u"15/13/2026"_s << QDate();
        // A day that does not exist in its month is not refused but carried forward: February 2026
        // has 28 days, so 31/02 is 31 − 28 = 3 days into March.
        QTest::newRow("31 February rolls over") << u"31/02/2026"_s << QDate(2026, 3, 3);
        QTest::newRow("text") << u"demain"_s << QDate();
        QTest::newRow("empty") << QString() << QDate();
    }

    void parseDlc()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        const std::optional<QDate> got = parseDlcDate(text);
        // value_or(QDate()) lets rows that expect no result compare against an invalid QDate.
        QCOMPARE(got.value_or(QDate()), date);
    }
    // maskHmInput keeps digits only, inserts ":" after the second digit and stops at four digits,
    // so "12:345" shows "12:34". A colon with nothing after it is dropped, and letters leave
    // nothing.
    void maskHm_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1") << u"1"_s << u"1"_s;
        QTest::newRow("123") << u"123"_s << u"12:3"_s;
        QTest::newRow("1234") << u"1234"_s << u"12:34"_s;
        QTest::newRow("12:345") << u"12:345"_s << u"12:34"_s;
        QTest::newRow("12:") << u"12:"_s << u"12"_s;
        QTest::newRow("letters") << u"ab"_s << QString();
    }

    void maskHm()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QCOMPARE(maskHmInput(typed), shown);
    }

    // normalizeHmInput accepts ":", "h" or "." between hours and minutes, with spaces around, and
    // pads both parts to two digits, so "9h5" gives "09:05". A lone hour means on the hour. Bare
    // digits are split with the last two as minutes, so "930" gives "09:30". Hour 24, minute 60 or
    // blank input gives empty text.
    void normalizeHm_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("time");
        QTest::newRow("12:3") << u"12:3"_s << u"12:03"_s;
        QTest::newRow("9h5") << u"9h5"_s << u"09:05"_s;
        QTest::newRow("9 h 30") << u"9 h 30"_s << u"09:30"_s;
        QTest::newRow("12.30") << u"12.30"_s << u"12:30"_s;
        QTest::newRow("7") << u"7"_s << u"07:00"_s;
        QTest::newRow("930") << u"930"_s << u"09:30"_s;
        QTest::newRow("0930") << u"0930"_s << u"09:30"_s;
        QTest::newRow("24:00") << u"24:00"_s << QString();
        QTest::newRow("12:60") << u"12:60"_s << QString();
        QTest::newRow("blank") << u"  "_s << QString();
    }

    void normalizeHm()
    {
        QFETCH(QString, typed);
        QFETCH(QString, time);
        QCOMPARE(normalizeHmInput(typed), time);
    }

    // durationMinutesFromHm wraps past midnight: 23:30 to 00:15 is 30 + 15 = 45 minutes. Equal
    // times give 0 rather than a full day. An unreadable time gives no value, which value_or turns
    // into −1.
    void durations_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("minutes"); // -1: none
        QTest::newRow("10:00-11:30") << u"10:00"_s << u"11:30"_s << 90;
        QTest::newRow("past midnight") << u"23:30"_s << u"00:15"_s << 45;
        QTest::newRow("equal") << u"12:00"_s << u"12:00"_s << 0;
        QTest::newRow("invalid end") << u"12:00"_s << u"25:00"_s << -1;
    }

    void durations()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, minutes);
        QCOMPARE(durationMinutesFromHm(start, end).value_or(-1), minutes);
    }

    // addMinutesToHm wraps on a 24-hour clock, so 22:00 plus 120 minutes gives 00:00. Text that is
    // not a time gives empty text.
    void addMinutes_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("result");
        QTest::newRow("10:00 + 60") << u"10:00"_s << 60 << u"11:00"_s;
        QTest::newRow("23:30 + 60") << u"23:30"_s << 60 << u"00:30"_s;
        QTest::newRow("22:00 + 120") << u"22:00"_s << 120 << u"00:00"_s;
        QTest::newRow("invalid") << u"x"_s << 60 << QString();
    }

    void addMinutes()
    {
        QFETCH(QString, time);
        QFETCH(int, minutes);
        QFETCH(QString, result);
        QCOMPARE(addMinutesToHm(time, minutes), result);
    }

    // repairMojibake trims its input and re-decodes text that looks double encoded. Genuine
    // accented text such as "pâte" is left alone. Text holding a character above U+00FF is
    // returned unchanged, since a Latin-1 reading can only produce characters up to U+00FF.
    void mojibake_data()
    {
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("repaired");
        // fromLatin1 turns each byte into one character, which gives the double-encoded form the
        // repair has to undo.
        QTest::newRow("double encoded") << QString::fromLatin1(QByteArray("Cong\xC3\xA9lateur")) << u"Congélateur"_s;
        QTest::newRow("plain") << u" Frigo 1 "_s << u"Frigo 1"_s;
        QTest::newRow("genuine â") << u"pâte"_s << u"pâte"_s;
        QTest::newRow("above U+00FF") << u"Ã€ €"_s << u"Ã€ €"_s;
    }

    void mojibake()
    {
        QFETCH(QString, received);
        QFETCH(QString, repaired);
        QCOMPARE(repairMojibake(received), repaired);
    }

    // thermalConformityMessage returns empty text when the entry conforms. Otherwise it returns
    // one message naming every failed rule. Reheating fails when it ends at or below 63 °C, or
    // when it lasts more than an hour: 10:00 to 11:01 is 61 minutes, and the message gives the
    // latest allowed end, 11:00. Cooling fails when it ends at 10 °C or above.
    void thermalConformity_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("startTemp");
        QTest::addColumn<QString>("endTemp");
        QTest::addColumn<QString>("message");
        QTest::newRow("reheating 63, 61 min")
            << u"rechauffement"_s << u"10:00"_s << u"11:01"_s << u"12"_s << u"63"_s
            << u"Rechauffement non conforme: température finale <= 63°C ; durée > 1h (début 10:00, fin max 11:00)"_s;
        QTest::newRow("reheating 63.5, 60 min") << u"rechauffement"_s << u"10:00"_s << u"11:00"_s << u"12"_s
                                                << u"63.5"_s << QString();
        // The kind is trimmed and matched without case, so " Refroidissement " uses the cooling
        // rule.
        QTest::newRow("cooling 10") << u" Refroidissement "_s << u"10:00"_s << u"10:30"_s << u"60"_s << u"10"_s
                                    << u"Refroidissement non conforme: température finale >= 10°C"_s;
        QTest::newRow("cooling 9.9") << u"refroidissement"_s << u"10:00"_s << u"12:00"_s << u"60"_s << u"9.9"_s
                                     << QString();
        // An end temperature that does not read as a number, here a lone "-", produces no message
        // even four hours after the start.
        QTest::newRow("no end temperature") << u"refroidissement"_s << u"10:00"_s << u"14:00"_s << u"60"_s << u"-"_s
                                            << QString();
        // Thawing takes no times. This row fails with 4.1 and 5, and the message names both
        // temperatures. A start of −18 with an end of exactly 4 passes.
        QTest::newRow("thawing 4.1 both") << u"decongelation"_s << QString() << QString() << u"4.1"_s << u"5"_s
                                          << u"Décongélation non conforme · température initiale et température finale au-dessus de +4 °C."_s;
        QTest::newRow("thawing 4") << u"decongelation"_s << QString() << QString() << u"-18"_s << u"4"_s << QString();
    }

    void thermalConformity()
    {
        QFETCH(QString, kind);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, startTemp);
        QFETCH(QString, endTemp);
        QFETCH(QString, message);
        QCOMPARE(thermalConformityMessage(kind, start, end, startTemp, endTemp), message);
    }
};

// QTEST_MAIN builds the application object and runs the private slots in declaration order, and
// the .moc include supplies the meta-object that Q_OBJECT needs in a .cpp file.
QTEST_MAIN(TestHygieneInput)
#include "tst_hygiene_input.moc"
