// Pure rules of the kit: formatters, colours, names, addresses, sizes.

#include "frame/article_image.h"
#include "frame/badges.h"
#include "frame/company_badge.h"
#include "frame/input_formatters.h"
#include "frame/layout_helpers.h"
#include "frame/modal_select.h"
#include "frame/settings_controls.h"
#include "frame/site_buttons.h"

#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

// Table-driven checks of pure functions: each _data slot feeds rows to the slot of the same name,
// which calls the function under test once per row.
class TestKitText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void digitsOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mixed") << u"a1b2c3"_s << 10 << u"123"_s;
        QTest::newRow("cut") << u"123456"_s << 4 << u"1234"_s;
        // Only ASCII 0–9 count as digits; Arabic-Indic and fullwidth digits are dropped.
        QTest::newRow("arabic-indic digits are not digits") << QString::fromUtf8("١٢3") << 10 << u"3"_s;
        QTest::newRow("fullwidth digits are not digits") << QString::fromUtf8("１2") << 10 << u"2"_s;
        QTest::newRow("empty") << u""_s << 4 << u""_s;
    }
    // Filtering comes before cutting: "a1b2c3" with max 10 gives "123", and "123456" with max 4
    // gives "1234".
    void digitsOnly()
    {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, expected);
        QCOMPARE(qvtDigitsOnly(text, max), expected);
    }

    void frenchPhone_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Digits are grouped in pairs separated by single spaces, and an odd last digit stands
        // alone. "+33 6 12" keeps 33612 and becomes "33 61 2". Twelve digits are cut to the first
        // ten.
        QTest::newRow("odd") << u"12345"_s << u"12 34 5"_s;
        QTest::newRow("plus sign") << u"+33 6 12"_s << u"33 61 2"_s;
        QTest::newRow("empty") << u""_s << u""_s;
        QTest::newRow("pasted with dots, 12 digits") << u"12.34.56.78.90.12"_s << u"12 34 56 78 90"_s;
    }
    void frenchPhone()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(qvtFormatFrenchPhone(text), expected);
        // The formatter gets an empty old value and the text with the caret at 0, yet must return
        // the caret at the end of its result.
        const TextEditValue v = QVTPhoneSpacedFormatter::formatEditUpdate({}, {text, 0});
        QCOMPARE(v.text, expected);
        QCOMPARE(v.cursor, expected.size());
    }

    void hourFormatter_data()
    {
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1") << u"1"_s << u"1"_s;
        QTest::newRow("12") << u"12"_s << u"12"_s;
        // Only digits are kept, at most four, with a colon after the second. Nothing is padded or
        // range-checked, so "9h30" becomes 930 and then "93:0".
        QTest::newRow("123") << u"123"_s << u"12:3"_s;
        QTest::newRow("930") << u"930"_s << u"93:0"_s;
        QTest::newRow("0930") << u"0930"_s << u"09:30"_s;
        QTest::newRow("fifth digit dropped") << u"12:345"_s << u"12:34"_s;
        QTest::newRow("paste 9h30") << u"9h30"_s << u"93:0"_s;
        QTest::newRow("no range check") << u"9999"_s << u"99:99"_s;
    }
    void hourFormatter()
    {
        QFETCH(QString, proposed);
        QFETCH(QString, expected);
        // The caret passed in is 1; the result must still put it at the end.
        const TextEditValue v = QVTHourMinuteFormatter::formatEditUpdate({}, {proposed, 1});
        QCOMPARE(v.text, expected);
        QCOMPARE(v.cursor, expected.size());
    }

    // The rules run on real typing and pasting, with the caret at the end.
    void formattersOnALineEdit()
    {
        QLineEdit hour;
        qvtAttachFormatters(&hour, {QVTHourMinuteFormatter()});
        QStringList seen;
        QObject::connect(&hour, &QLineEdit::textEdited, &hour, [&] { seen << hour.text(); });
        // The fifth key yields "12:34" again, yet textEdited still fires, so seen has five
        // entries.
        QTest::keyClicks(&hour, QStringLiteral("12345"));
        QCOMPARE(seen, (QStringList{u"1"_s, u"12"_s, u"12:3"_s, u"12:34"_s, u"12:34"_s}));
        QCOMPARE(hour.cursorPosition(), 5);

        QLineEdit phone;
        qvtAttachFormatters(&phone, {QVTPhoneSpacedFormatter()});
        // A paste is a single edit, so its twelve digits are cut to ten. The 9 typed after End is
        // then dropped, as ten digits are already there.
        phone.insert(QStringLiteral("12.34.56.78.90.12")); // a paste is one edit
        QTest::keyClick(&phone, Qt::Key_End);
        QTest::keyClicks(&phone, QStringLiteral("9"));
        QCOMPARE(phone.text(), QStringLiteral("12 34 56 78 90"));
        // Typing in the middle moves the caret to the end.
        phone.setText(QStringLiteral("12 34"));
        // With the caret after "1", typing 5 gives "152 34". The digits 15234 are regrouped to "15
        // 23 4", and the caret lands at 7, the end.
        phone.setCursorPosition(1);
        QTest::keyClicks(&phone, QStringLiteral("5"));
        QCOMPARE(phone.text(), QStringLiteral("15 23 4"));
        QCOMPARE(phone.cursorPosition(), 7);
    }

    void parseColor_data()
    {
        QTest::addColumn<QString>("text");
        // Expected values carry alpha FF; 0 stands for the fallback.
        QTest::addColumn<uint>("expected"); // 0: the fallback
        QTest::newRow("hex with spaces") << u"  #1f304f  "_s << 0xFF1F304Fu;
        QTest::newRow("hex upper") << u"#ABCDEF"_s << 0xFFABCDEFu;
        // rgb components above 255 are clamped: 300 becomes FF. Four-digit components, signs,
        // decimals and rgba are refused, and so is anything after the closing bracket.
        QTest::newRow("rgb clamps") << u"rgb(300, 0, 12)"_s << 0xFFFF000Cu;
        QTest::newRow("rgb spaces") << u"rgb( 1 ,2,3 )"_s << 0xFF010203u;
        QTest::newRow("three digits") << u"#FFF"_s << 0u;
        QTest::newRow("eight digits") << u"#FF1F304F"_s << 0u;
        // Only lowercase "rgb(" and "#" followed by exactly six hex digits are accepted; names and
        // other digit counts fall back.
        QTest::newRow("upper RGB") << u"RGB(1,2,3)"_s << 0u;
        QTest::newRow("rgba") << u"rgba(1,2,3,0.5)"_s << 0u;
        QTest::newRow("sign") << u"rgb(-1,2,3)"_s << 0u;
        QTest::newRow("decimal") << u"rgb(1.5,2,3)"_s << 0u;
        QTest::newRow("four digits") << u"rgb(1000,2,3)"_s << 0u;
        QTest::newRow("named") << u"red"_s << 0u;
        QTest::newRow("empty") << u""_s << 0u;
        QTest::newRow("trailing text") << u"rgb(1,2,3);"_s << 0u;
    }
    void parseColor()
    {
        QFETCH(QString, text);
        QFETCH(uint, expected);
        // A distinctive fallback makes a fallback result unmistakable in the comparison.
        const QColor fallback(0x12, 0x34, 0x56);
        const QColor got = SettingsColorField::parseColor(text, fallback);
        QCOMPARE(got.rgba(), expected ? expected : fallback.rgba());
    }

    void companyNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("initials");
        // A blank name falls back to a default display name. The initials are the first three
        // non-space characters, uppercased: "3 Frères" gives "3FR". ß uppercases to SS, so "ßab"
        // gives four characters, and non-Latin characters are kept as they are.
        QTest::newRow("blank") << u"   "_s << u"QUORVANTE"_s << u"QUO"_s;
        QTest::newRow("trimmed") << u"  Chez Léa "_s << u"Chez Léa"_s << u"CHE"_s;
        QTest::newRow("lower") << u"chez léa"_s << u"chez léa"_s << u"CHE"_s;
        QTest::newRow("accent") << QString::fromUtf8("Él") << QString::fromUtf8("Él") << QString::fromUtf8("ÉL");
        QTest::newRow("digit and space") << QString::fromUtf8("3 Frères") << QString::fromUtf8("3 Frères") << u"3FR"_s;
        QTest::newRow("sharp s") << QString::fromUtf8("ßab") << QString::fromUtf8("ßab") << u"SSAB"_s;
        QTest::newRow("no latin letters") << QString::fromUtf8("日本 料理") << QString::fromUtf8("日本 料理") << QString::fromUtf8("日本料");
    }
    void companyNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, display);
        QFETCH(QString, initials);
        QCOMPARE(qvtCompanyDisplayName(name), display);
        QCOMPARE(qvtCompanyShortLabel(name), initials);
    }

    void normalizeImageUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        // Input is trimmed. http and https pass unchanged; "//" gets https; a single leading slash
        // is prefixed with the default origin. Relative paths, other schemes, capitalised schemes
        // and blanks give an empty string.
        QTest::newRow("https trimmed") << u"  https://cdn.example/a.png "_s << u"https://cdn.example/a.png"_s;
        QTest::newRow("http") << u"http://x/a.png"_s << u"http://x/a.png"_s;
        QTest::newRow("two slashes") << u"//cdn.example/a.png"_s << u"https://cdn.example/a.png"_s;
        QTest::newRow("one slash") << u"/img/a.png"_s << u"https://app.quorvante.fr/img/a.png"_s;
        QTest::newRow("relative") << u"img/a.png"_s << u""_s;
        QTest::newRow("ftp") << u"ftp://x/a.png"_s << u""_s;
        QTest::newRow("capitals") << u"HTTPS://x/a.png"_s << u""_s;
        QTest::newRow("blank") << u"   "_s << u""_s;
    }
    void normalizeImageUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        // With QVT_API_BASE_URL unset, the "one slash" row is checked against the default origin.
        qunsetenv("QVT_API_BASE_URL");
        QCOMPARE(qvtNormalizeImageUrl(url), expected);
    }

    void dashedLine()
    {
        // Dashes are 6 long with gaps of 4, a period of 10, drawn at half the height (y = 2). The
        // last dash is clipped at the width: 20 to 23.
        const QList<QLineF> d = QVTDashedLinePainter::dashes(QSizeF(23, 4));
        QCOMPARE(d.size(), 3);
        QCOMPARE(d[0], QLineF(0, 2, 6, 2));
        QCOMPARE(d[1], QLineF(10, 2, 16, 2));
        QCOMPARE(d[2], QLineF(20, 2, 23, 2));
        // A painter compared with itself needs no repaint.
        QVERIFY(!kQvtReferenceLine.shouldRepaint(kQvtReferenceLine));
        QCOMPARE(kQvtReferenceLine.color.rgba(), 0xFF58D141u);
        QCOMPARE(kQvtReferenceLine.strokeWidth, 1.5);
    }

    void sizes()
    {
        // With the flag set, the button font is capped at 16: 19 becomes 16 and 15 stays 15.
        QCOMPARE(qvtSiteButtonFontSize(19, true), 16.0);
        QCOMPARE(qvtSiteButtonFontSize(19, false), 19.0);
        QCOMPARE(qvtSiteButtonFontSize(15, true), 15.0);
        // Select heights have a floor of 36: 30 becomes 36 and 40 stays 40.
        QCOMPARE(qvtSelectHeight(30), 36.0);
        QCOMPARE(qvtSelectHeight(40), 40.0);
        // The phone test is strictly narrower than 600.
        QVERIFY(qvtIsPhoneSize(QSizeF(599.9, 900)));
        QVERIFY(!qvtIsPhoneSize(QSizeF(600, 900)));
        // Three columns from 1060 up; 1059 drops to two; 500 gives one.
        QCOMPARE(SettingsResponsiveGrid::columnsFor(QSizeF(1200, 800)), 3);
        QCOMPARE(SettingsResponsiveGrid::columnsFor(QSizeF(1060, 800)), 3);
        QCOMPARE(SettingsResponsiveGrid::columnsFor(QSizeF(1059, 800)), 2);
        QCOMPARE(SettingsResponsiveGrid::columnsFor(QSizeF(500, 800)), 1);
        // Unfitted, the limit is 500. Fitted, the rows match h − 144 held between 0 and 500: 560
        // gives 416, 100 gives 0, 2000 gives 500.
        QCOMPARE(WhiteSiteDialogLimit(false, 560), 500.0);
        QCOMPARE(WhiteSiteDialogLimit(true, 560), 416.0);
        QCOMPARE(WhiteSiteDialogLimit(true, 100), 0.0);
        QCOMPARE(WhiteSiteDialogLimit(true, 2000), 500.0);
    }

private:
    // A thin forwarder to WhiteSiteDialog::bodyHeightLimit, whose header is included only after
    // the class, just before this definition.
    static qreal WhiteSiteDialogLimit(bool fit, qreal h);
};

#include "frame/white_site_dialog.h"
qreal TestKitText::WhiteSiteDialogLimit(bool fit, qreal h)
{
    return WhiteSiteDialog::bodyHeightLimit(fit, h);
}

QTEST_MAIN(TestKitText)
#include "tst_kit_text.moc"
