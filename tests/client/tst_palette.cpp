/*
 * Checks how qvtColorFromKey turns a colour key into a QColor (palette words in French and
 * English, CSS variables, -border suffixes, rgb/rgba text and six-digit hex) and falls back to the
 * caller's colour for anything else, along with the badge and stock colours built from the same
 * palette. Colours are compared as #AARRGGBB strings so that a mismatch prints both values.
 */
#include "client/palette.h"

#include <QTest>

static QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// #AARRGGBB, so that a failure shows the colour.
static QString argb(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

using namespace Qt::StringLiterals;

class TestPalette : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colorFromKey_data()
    {
        using namespace QvtPalette;
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        // A colour that is in no palette, so any row that falls through to the fallback shows up
        // as 1, 2, 3.
        const QColor fallback(1, 2, 3);
        QTest::newRow("vert") << "vert" << green;
        QTest::newRow("upper case, blanks") << "  SUCCESS " << green;
        QTest::newRow("border suffix") << "danger-border" << red;
        QTest::newRow("css variable with border") << "var(--vert-border)" << green;
        QTest::newRow("css variable with blanks") << "var(-- rouge )" << red;
        QTest::newRow("border after variable") << "var(--orange)-border" << amber;
        QTest::newRow("defaut") << "defaut" << navy;
        QTest::newRow("dark") << "dark" << navy;
        QTest::newRow("rose") << "rose" << pink;
        QTest::newRow("bleu") << "bleu" << blue;
        QTest::newRow("jaune") << "jaune" << yellow;
        QTest::newRow("violet") << "violet" << purple;
        // "second" is navy at alpha 179.
        QTest::newRow("second") << "second" << withAlpha(navy, 179);
        QTest::newRow("img-bg") << "var(--img-bg)" << darkBackground;
        QTest::newRow("blanc") << "blanc" << white;
        QTest::newRow("noir") << "noir" << black;
        // Opacity is scaled to 255 and rounded: 0.5 gives 127.5, so 128, and .25 gives 63.75, so
        // 64.
        QTest::newRow("rgba half") << "rgba(255, 0, 0, 0.5)" << QColor(255, 0, 0, 128);
        // Channels above 255 and opacities above 1 are clamped, but a four-digit channel is
        // rejected and gives the fallback.
        QTest::newRow("rgb clamped") << "rgb(300,0,0)" << QColor(255, 0, 0);
        QTest::newRow("rgb with opacity") << "RGB( 10 , 20 , 30 , .25 )" << QColor(10, 20, 30, 64);
        QTest::newRow("opacity clamped") << "rgba(1,2,3,2)" << QColor(1, 2, 3, 255);
        QTest::newRow("rgba without opacity") << "rgba(1,2,3)" << QColor(1, 2, 3);
        QTest::newRow("two channels") << "rgba(1,2)" << fallback;
        QTest::newRow("four-digit channel") << "rgb(1000,0,0)" << fallback;
        QTest::newRow("hex") << "#1f304f" << navy;
        QTest::newRow("hex without #") << "1F304F" << navy;
        // Every # is dropped, wherever it stands, and exactly six hex digits must remain; three or
        // eight digits, a non-hex digit, 0x or a sign all give the fallback.
        QTest::newRow("hex with many #") << "##1F30#4F" << navy;
        QTest::newRow("three hex digits") << "#fff" << fallback;
        QTest::newRow("eight hex digits") << "#ff1f304f" << fallback;
        QTest::newRow("not hex") << "#1g304f" << fallback;
        QTest::newRow("0x prefix") << "0x1f30" << fallback;
        QTest::newRow("signed") << "+1f304" << fallback;
        QTest::newRow("unknown word") << "turquoise" << fallback;
        QTest::newRow("empty") << "" << fallback;
        QTest::newRow("blanks") << "   " << fallback;
    }
    void colorFromKey()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        QCOMPARE(argb(qvtColorFromKey(text, QColor(1, 2, 3))), argb(expected));
    }

    void badgeAndStock()
    {
        using namespace QvtPalette;
        // A badge keeps the colour's RGB at 10% opacity, and 0.1 × 255 = 25.5 is stored as 26.
        const QColor badge = qvtBadgeBackground(red);
        QCOMPARE(badge.rgb(), red.rgb());
        QVERIFY(qAbs(badge.alphaF() - 0.1f) < 0.001f);
        QCOMPARE(badge.alpha(), 26);

        // Stock keys are trimmed and case-insensitive: danger gives red, warning gives amber, and
        // anything else, even empty, gives green.
        QCOMPARE(argb(qvtStockColor(u" DANGER "_s)), argb(red));
        QCOMPARE(argb(qvtStockColor(u"warning"_s)), argb(amber));
        QCOMPARE(argb(qvtStockColor(u""_s)), argb(green));
        QCOMPARE(argb(qvtStockColor(u"ok"_s)), argb(green));
        QCOMPARE(argb(qvtStockBackground(u" Warning "_s)), argb(qvtBadgeBackground(amber)));
        QCOMPARE(argb(qvtStockBackground(u""_s)), argb(qvtBadgeBackground(green)));
    }
};

QTEST_GUILESS_MAIN(TestPalette)
#include "tst_palette.moc"
