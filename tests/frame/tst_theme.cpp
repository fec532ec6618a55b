/*
 * Checks the theme module: the fixed colours of the light and dark palettes, how desktop text
 * reductions marked on widgets shrink drawn text, how TextScaler values compare and hash, and that
 * applying a mode swaps both the palette and the application style sheet. Several tests change the
 * process-wide target platform or theme mode, so cleanup puts the platform back to Linux after
 * each one.
 */
#include "frame/theme.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

class TestTheme : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Several rows and scalerValue switch the process-wide target platform, so every test ends
    // back on Linux.
    void cleanup() { qvtSetTargetPlatform(TargetPlatform::Linux); }

    void palettes()
    {
        const ThemePalette light = ThemePalette::light();
        const ThemePalette dark = ThemePalette::dark();
        QCOMPARE(light.background.rgba(), 0xFFF2F9FFu);
        QCOMPARE(dark.background.rgba(), 0xFF0A111Eu);
        QCOMPARE(light.surface.rgba(), 0xFFFFFFFFu);
        QCOMPARE(dark.surface.rgba(), 0xFF111929u);
        QCOMPARE(light.text.rgba(), 0xFF1F304Fu);
        QCOMPARE(dark.text.rgba(), 0xFFFFFFFFu);
        QCOMPARE(light.onPrimary.rgba(), 0xFFF8FAFCu);
        QCOMPARE(dark.onPrimary.rgba(), 0xFF1F304Fu);
        QCOMPARE(light.textMuted.alpha(), 179);
        QCOMPARE(dark.border.alpha(), 20);
        QCOMPARE(light.surfaceHighest.alpha(), 26);
        QCOMPARE(light.danger.rgba(), 0xFFFF6961u);
        QCOMPARE(dark.accent.rgba(), 0xFF58D141u);
        QCOMPARE(dark.hover.alpha(), 0);
    }

    // Drawn size of a text of nominal size 'nominal' under nested reduction marks.
    void scaling_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<qreal>("outer");    // -1: no mark
        QTest::addColumn<qreal>("inner");    // -1: no mark
        QTest::addColumn<qreal>("asked");    // desktopTextScaler reduction at the innermost widget
        QTest::addColumn<qreal>("nominal");
        QTest::addColumn<qreal>("drawn");
        const int linux = int(TargetPlatform::Linux), ios = int(TargetPlatform::IOS);
        // On Linux the drawn size is nominal × 0.9 minus the asked reduction: 14 × 0.9 = 12.6,
        // then 11.6 with 1 taken off, then 10.6 with 2.
        QTest::newRow("plain 14") << linux << -1.0 << -1.0 << 0.0 << 14.0 << 12.6;
        QTest::newRow("reduction 1") << linux << -1.0 << -1.0 << 1.0 << 14.0 << 11.6;
        QTest::newRow("reduction 2") << linux << -1.0 << -1.0 << 2.0 << 14.0 << 10.6;
        // With a mark of 2 on the parent and 1 asked at the leaf, 20 × 0.9 = 18 less 1 gives 17:
        // only the asked value is taken off.
        QTest::newRow("nested never stacks") << linux << 2.0 << -1.0 << 1.0 << 20.0 << 17.0;
        QTest::newRow("inner mark replaces outer") << linux << 2.0 << 1.0 << 1.0 << 20.0 << 17.0;
        QTest::newRow("zero removes reduction") << linux << 2.0 << -1.0 << 0.0 << 20.0 << 18.0;
        // 1 × 0.9 − 2 is −1.1, and the drawn size stops at 0.
        QTest::newRow("1pt with reduction 2 is 0") << linux << -1.0 << -1.0 << 2.0 << 1.0 << 0.0;
        // On iOS the reduction is ignored, so 20 is drawn at 20 × 0.9 = 18.
        QTest::newRow("touch platform ignores") << ios << 2.0 << -1.0 << 1.0 << 20.0 << 18.0;
    }
    void scaling()
    {
        QFETCH(int, platform);
        QFETCH(qreal, outer);
        QFETCH(qreal, inner);
        QFETCH(qreal, asked);
        QFETCH(qreal, nominal);
        QFETCH(qreal, drawn);
        qvtSetTargetPlatform(TargetPlatform(platform));
        QWidget root;
        auto *middle = new QWidget(&root);
        auto *leaf = new QWidget(middle);
        if (outer >= 0)
            QCOMPARE(desktopTextReduction(middle, outer), middle);
        if (inner >= 0)
            desktopTextReduction(leaf, inner);
        const TextScaler scaler = desktopTextScaler(leaf, asked);
        // Sizes are compared within 1e-9 because they are products of reals.
        QVERIFY(qAbs(scaler.scale(nominal) - drawn) < 1e-9);
    }

    void scalerValue()
    {
        const TextScaler base = TextScaler::linear(0.9);
        const TextScaler two = TextScaler::desktop(base, 2);
        // The factor of a linear 0.9 scaler reduced by 2 equals its drawn size at 14 divided by
        // 14, that is 10.6 / 14.
        QVERIFY(qAbs(two.textScaleFactor() - 10.6 / 14) < 1e-9);
        // Equality and hash go by value. Two scalers built separately compare equal, while a
        // different reduction or the bare base does not.
        QVERIFY(two == TextScaler::desktop(TextScaler::linear(0.9), 2));
        QVERIFY(!(two == TextScaler::desktop(base, 1)));
        QVERIFY(!(two == base));
        QCOMPARE(qHash(two), qHash(TextScaler::desktop(base, 2)));
        // NaN in gives NaN out.
        QVERIFY(std::isnan(two.scale(qQNaN())));
        qvtSetTargetPlatform(TargetPlatform::Android);
        QVERIFY(!qvtUsesDesktopControls());
        QWidget w;
        // On a touch platform no desktop controls are used, and the mark sets no qvtTextReduction
        // property.
        desktopTextReduction(&w, 2);
        QVERIFY(!w.property("qvtTextReduction").isValid());
    }

    void switchingSwapsPalette()
    {
        qvtApplyTheme(ThemeMode::Light);
        QCOMPARE(qvtThemeMode(), ThemeMode::Light);
        QCOMPARE(qvtTheme().background.rgba(), 0xFFF2F9FFu);
        // The style sheet carries the palette background written as a lowercase hex colour.
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#f2f9ff")));
        qvtApplyTheme(ThemeMode::Dark);
        QCOMPARE(qvtTheme().surface.rgba(), 0xFF111929u);
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#0a111e")));
        // A focused theme field draws no line.
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border: none; }")));
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
