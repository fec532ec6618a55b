// The print button of a payment line.

#include "printing/payment_print_button.h"

#include "frame/theme.h"
#include "paint_checks.h"

#include <QImage>
#include <QScopeGuard>

class TestPaymentPrintButton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tapPrintsAndShowsItsTooltip()
    {
        int taps = 0;
        // The lambda captures taps by reference, so each call the button makes to its callback
        // shows up in this counter.
        PaymentPrintButton button([&] { ++taps; });
        button.show();
        QCOMPARE(button.toolTip(), QStringLiteral("Imprimer ce paiement"));
        // The size hint is the square icon box of side kSide plus an 8-pixel gap on its right, so
        // the width is kSide + 8 and the height is kSide.
        QCOMPARE(button.sizeHint(), QSize(PaymentPrintButton::kSide + 8, PaymentPrintButton::kSide));
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(taps, 1);
        // Pressing Space runs the same callback as a mouse click, so keyboard activation raises
        // the count from 1 to 2.
        QTest::keyClick(&button, Qt::Key_Space);
        QCOMPARE(taps, 2);
    }

    // The icon is drawn inside the box; the gap on its right stays empty.
    void drawsTheIconInItsBoxOnly()
    {
        PaymentPrintButton button([] {});
        button.resize(button.sizeHint());
        QImage image(button.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Only children are drawn, with no window background, so any pixel whose alpha is above
        // zero was painted by the button itself.
        button.render(&image, {}, {}, QWidget::DrawChildren); // no window background
        int inkInBox = 0;
        // Samples the 16 by 16 square from 8 to 24 on each axis, which is 256 pixels; more than 20
        // of them with ink counts as an icon.
        for (int y = 8; y < 24; ++y)
            for (int x = 8; x < 24; ++x)
                inkInBox += qAlpha(image.pixel(x, y)) > 0;
        QVERIFY2(inkInBox > 20, "no icon drawn");
        // Every column from kSide to the right edge, which is the trailing gap, must stay fully
        // transparent in every row.
        for (int y = 0; y < image.height(); ++y)
            for (int x = PaymentPrintButton::kSide; x < image.width(); ++x)
                QCOMPARE(qAlpha(image.pixel(x, y)), 0);
    }

    // On the order's card, the button reads as an outlined one in both themes.
    void showsOnTheCardInBothThemes_data()
    {
        // The theme is stored as an int and cast back to ThemeMode when the row runs.
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ThemeMode::Light);
        QTest::newRow("dark") << int(ThemeMode::Dark);
    }
    void showsOnTheCardInBothThemes()
    {
        QFETCH(int, mode);
        qvtApplyTheme(ThemeMode(mode));
        // The guard puts the dark theme back when the function returns, including after a failed
        // check, so later tests do not run in the light theme.
        const auto restore = qScopeGuard([] { qvtApplyTheme(ThemeMode::Dark); });
        QWidget card;
        // The card is filled with the theme's own surface, so the outline check compares the
        // button against the real card colour.
        qvtFillWithThemeSurface(card);
        card.resize(120, 60);
        auto *button = new PaymentPrintButton([] {}, &card);
        button->setGeometry(QRect(QPoint(20, 14), button->sizeHint()));
        card.show();
        // Waiting for exposure makes sure the card has been painted before its pixels are
        // inspected.
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QString why;
        QVERIFY2(qvtOutlinedButtonShows(button, &why), qPrintable(QStringLiteral("Imprimer ce paiement: ") + why));
    }
};

QTEST_MAIN(TestPaymentPrintButton)
#include "tst_payment_print_button.moc"
