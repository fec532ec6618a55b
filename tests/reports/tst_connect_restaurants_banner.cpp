// The connect-restaurants banner: its tap, its close button and dismissal.

#include "api_exception.h"
#include "frame/theme.h"
#include "reports/connect_restaurants_banner.h"
#include "test_support.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestConnectRestaurantsBanner : public QObject
{
    Q_OBJECT

    static QVTConnectRestaurantsBanner::Props props()
    {
        // Base props every test starts from; each test copies them and adds only what it checks
        // (dismissible, onTap, onDismiss, onWhiteDialog).
        QVTConnectRestaurantsBanner::Props p;
        p.title = u"Connectez vos restaurants"_s;
        p.text = u"Intégrez vos commandes."_s;
        p.imageAsset = u"assets/images/uber-deliveroo-start.png"_s;
        p.accentColor = KitColor::green;
        return p;
    }

private Q_SLOTS:
    void tapRunsItsActionOnlyWhenGiven()
    {
        int taps = 0;
        auto p = props();
        p.onTap = [&taps] { ++taps; };
        QVTConnectRestaurantsBanner banner(p);
        banner.resize(600, 110);
        // The point (40, 40) lies inside the 600x110 banner, so one click runs onTap exactly once.
        QTest::mouseClick(&banner, Qt::LeftButton, {}, QPoint(40, 40));
        QCOMPARE(taps, 1);
        // Without dismissible set, the banner creates no close child at all.
        QVERIFY(!banner.findChild<QWidget *>(u"connectRestaurantsBannerClose"_s));

        // Built without onTap, the banner reports no tap action.
        QVTConnectRestaurantsBanner inert(props());
        QVERIFY(!inert.hasTapAction());
    }

    void closeHidesAtOnceEvenWhenTheDismissalFails()
    {
        int taps = 0;
        int dismissals = 0;
        auto p = props();
        p.dismissible = true;
        p.onTap = [&taps] { ++taps; };
        // Counts the call, then throws; the banner must still be hidden and marked dismissed
        // afterwards.
        p.onDismiss = [&dismissals]() -> QCoro::Task<> {
            ++dismissals;
            throw QVTApiException(u"Connexion API impossible."_s);
            co_return;
        };
        // A shown parent lets isVisible be true for the close button before the click and false
        // for the banner after it.
        QWidget parent;
        auto *banner = new QVTConnectRestaurantsBanner(p, &parent);
        parent.resize(600, 120);
        banner->resize(600, 110);
        parent.show();
        auto *close = banner->findChild<TapWidget *>(u"connectRestaurantsBannerClose"_s);
        QVERIFY(close && close->isVisible());
        QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(15, 15));
        QVERIFY(banner->dismissed());
        QVERIFY(!banner->isVisible());
        QCOMPARE(dismissals, 1);
        QCOMPARE(taps, 0); // the close button's press is not the banner's tap
        // A second dismiss() finishes without error and does not call onDismiss again.
        QVERIFY(await(banner->dismiss()).ok()); // once only
        QCOMPARE(dismissals, 1);
    }

    // The close button stands clear of the picture (each start picture).
    void closeButtonClearOfThePicture_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::newRow("connect") << u"assets/images/uber-deliveroo-start.png"_s;
        QTest::newRow("lock") << u"assets/images/pin-start.png"_s;
        QTest::newRow("inventory") << u"assets/images/inventaire-start.png"_s;
    }
    void closeButtonClearOfThePicture()
    {
        QFETCH(QString, asset);
        auto p = props();
        p.imageAsset = asset;
        p.dismissible = true;
        QVTConnectRestaurantsBanner banner(p);
        banner.resize(600, 110);
        banner.show();
        auto *close = banner.findChild<TapWidget *>(u"connectRestaurantsBannerClose"_s);
        QVERIFY(close && close->isVisible());
        const QRectF picture = banner.pictureRect();
        // The picture must be more than 40 pixels each way, so a collapsed picture cannot pass the
        // overlap check below.
        QVERIFY(picture.width() > 40 && picture.height() > 40);
        QVERIFY(qAbs(picture.right() - (banner.width() - 0.75)) < 1); // still against the right edge
        QVERIFY2(!picture.intersects(QRectF(close->geometry())), "the close button sits over the picture");
    }

    void whiteDialogStyleUsesTheDarkTitle()
    {
        auto p = props();
        p.onWhiteDialog = true;
        // onWhiteDialog switches the title to KitColor::ink; otherwise the title follows the
        // theme's text colour.
        QCOMPARE(QVTConnectRestaurantsBanner(p).titleColor(), KitColor::ink);
        QCOMPARE(QVTConnectRestaurantsBanner(props()).titleColor(), qvtTheme().text);
    }
};

QTEST_MAIN(TestConnectRestaurantsBanner)
#include "tst_connect_restaurants_banner.moc"
