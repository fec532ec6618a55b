// The dashboard's marketplace orders and start-up banners: which orders show
// at a moment, the expiry timer always set for the nearest future expiry
// (a real QTimer member), the columns and the
// blank tile, the logos and the photo button; the lock and inventory banners,
// their arrangement by width and their dismissal. The clock is injected and
// the pending timer fired by hand: no test waits for real time.

#include "api_exception.h"
#include "client/order_display.h"
#include "frame/article_image.h"
#include "frame/theme.h"
#include "reports/dashboard_marketplace.h"
#include "reports/dashboard_setup_banners.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Each slot builds its own widgets. Most slots inject a clock, so expiry is tested by moving a
// number and firing the timer by hand, not by waiting.
class TestDashboardMarketplace : public QObject
{
    Q_OBJECT

    static QVTDashboardMarketplaceOrder marketOrder(const QString &reference, qint64 expiresAtMs,
                                                    const QString &type = u"ubereats"_s)
    {
        // The id is the reference without its first character, read as a number: "#60" gives 60
        // and "A-102" gives -102. An expiry of 0 is what the tests use for an order that stays
        // however far the clock moves.
        QVTDashboardMarketplaceOrder o;
        o.order.id = reference.mid(1).toLongLong();
        o.order.reference = reference;
        o.order.customer = u"Camille"_s;
        o.order.type = type;
        o.type_label = u"Uber Eats · livraison"_s;
        o.expires_at_ms = expiresAtMs;
        return o;
    }

    // The tests pass the card area's width and the window's width separately. The columns tests
    // only ever pair them as 1000/1000, 748/768 and 1260/1280.
    static DashboardMarketplaceCards::Props marketProps(QList<QVTDashboardMarketplaceOrder> orders, double width = 1260,
                                                        double window = 1280)
    {
        DashboardMarketplaceCards::Props p;
        p.orders = std::move(orders);
        p.width = width;
        p.windowWidth = window;
        return p;
    }

    // Fires the pending expiry timer as if its time had come.
    static void fire(DashboardMarketplaceCards &cards)
    {
        // This finds the expiry timer as a child of the widget, so the test needs no accessor. If
        // the widget has no active timer, the check fails before anything fires.
        auto *timer = cards.findChild<QTimer *>();
        QVERIFY(timer && timer->isActive());
        // Invoking the signal runs the widget's expiry slot at once, which then reads the injected
        // clock as it stands.
        QMetaObject::invokeMethod(timer, "timeout");
    }

private Q_SLOTS:
    void expiriesFollowTheNearestOrder()
    {
        // The clock lambda captures now by reference, so each later "now +=" moves the widget's
        // time too.
        qint64 now = 1'700'000'000'000;
        // At the start, #5 is 5000 ms away and #60 is 60000 ms away. #0 never expires, so all
        // three show and the timer targets the nearest expiry, now + 5000.
        const QList<QVTDashboardMarketplaceOrder> orders{marketOrder(u"#5"_s, now + 5000), marketOrder(u"#60"_s, now + 60000),
                                                         marketOrder(u"#0"_s, 0)};
        DashboardMarketplaceCards cards(marketProps(orders), nullptr, [&now] { return now; });
        QCOMPARE(cards.cards().size(), 3);
        QVERIFY(cards.expiryPending());
        QCOMPARE(cards.expiryTargetMs(), now + 5000);
        QCOMPARE(cards.expiryIntervalMs(), 5000);

        // The clock lands exactly on #5's expiry, and an order expiring at now counts as gone. Two
        // cards stay, and the next target is the old now + 60000, which is 55000 ms from the new
        // now.
        now += 5000;
        fire(cards);
        QCOMPARE(cards.cards().size(), 2);
        QVERIFY(cards.expiryPending());
        QCOMPARE(cards.expiryTargetMs(), now + 55000);
        QCOMPARE(cards.expiryIntervalMs(), 55000);

        now += 55000;
        fire(cards);
        QCOMPARE(cards.cards().size(), 1);
        QCOMPARE(static_cast<DashboardMarketplaceCard *>(cards.cards().first())->order().order.reference, u"#0"_s);
        // Only the never-expiring order is left, so no timer is pending and the target reads 0.
        QVERIFY(!cards.expiryPending());
        QCOMPARE(cards.expiryTargetMs(), 0);
    }

    void orderExpiringNowIsHidden()
    {
        const qint64 now = 1'700'000'000'000;
        // The boundary is strict: an expiry equal to now is hidden, and one 1 ms later is shown.
        QCOMPARE(DashboardMarketplaceCards::visibleOrders({marketOrder(u"#1"_s, now)}, now).size(), 0);
        QCOMPARE(DashboardMarketplaceCards::visibleOrders({marketOrder(u"#1"_s, now + 1)}, now).size(), 1);
        // One order expires at now and the other 10 ms earlier. Nothing is visible, so there are
        // no cards, no blank tile and no timer, and the widget takes no height.
        DashboardMarketplaceCards cards(marketProps({marketOrder(u"#1"_s, now), marketOrder(u"#2"_s, now - 10)}), nullptr,
                                        [now] { return now; });
        QVERIFY(cards.cards().isEmpty());
        QVERIFY(!cards.blankTile());
        QVERIFY(!cards.expiryPending());
        QCOMPARE(cards.maximumHeight(), 0); // nothing drawn
    }

    void farExpiryCapsTheTimer()
    {
        const qint64 now = 1'700'000'000'000;
        // The expiry is 400 days ahead, but the interval is capped at one day (86,400,000 ms) and
        // the card still shows.
        DashboardMarketplaceCards cards(marketProps({marketOrder(u"#1"_s, now + 400LL * 24 * 3600 * 1000)}), nullptr,
                                        [now] { return now; });
        QVERIFY(cards.expiryPending());
        QCOMPARE(cards.expiryIntervalMs(), 24 * 3600 * 1000);
        QCOMPARE(cards.cards().size(), 1);
    }

    void newInputsReschedule()
    {
        qint64 now = 1'700'000'000'000;
        DashboardMarketplaceCards cards(marketProps({marketOrder(u"#1"_s, now + 9000)}), nullptr, [&now] { return now; });
        QCOMPARE(cards.expiryIntervalMs(), 9000);
        // setProps recomputes the visible orders and reschedules. The new order at +2000 is nearer
        // than +9000, so the interval drops to 2000.
        cards.setProps(marketProps({marketOrder(u"#1"_s, now + 9000), marketOrder(u"#2"_s, now + 2000)}));
        QCOMPARE(cards.expiryIntervalMs(), 2000);
        QCOMPARE(cards.cards().size(), 2);
        // With no orders left, nothing remains to expire, so the timer stops.
        cards.setProps(marketProps({}));
        QVERIFY(!cards.expiryPending());
    }

    void columnsAndBlankTile()
    {
        // The boundaries fix the column rule: up to 768 gives one column, 769 to 1150 gives three,
        // and 1151 upward gives four.
        QCOMPARE(DashboardMarketplaceCards::columnsFor(768), 1);
        QCOMPARE(DashboardMarketplaceCards::columnsFor(769), 3);
        QCOMPARE(DashboardMarketplaceCards::columnsFor(1150), 3);
        QCOMPARE(DashboardMarketplaceCards::columnsFor(1151), 4);

        // All four orders never expire, so the timer plays no part in the layout checks.
        const QList<QVTDashboardMarketplaceOrder> four{marketOrder(u"#1"_s, 0), marketOrder(u"#2"_s, 0),
                                                       marketOrder(u"#3"_s, 0), marketOrder(u"#4"_s, 0)};
        // 1000 wide: three columns; the second row holds one card and a tile
        // two slots and one gap wide.
        DashboardMarketplaceCards three(marketProps(four, 1000, 1000));
        QCOMPARE(three.columns(), 3);
        // Cards take the width of one grid slot, truncated to int. The tile covers the two free
        // slots plus the 10-pixel gap between them.
        const double slot = qvtGridSlotWidth(1000, 100.0 / 3);
        QCOMPARE(three.cards().first()->width(), int(slot));
        QVERIFY(three.blankTile());
        QCOMPARE(three.blankTile()->width(), int(2 * slot + 10));
        QCOMPARE(three.blankTile()->height(), 62);
        // The widget is sized to its hint and shown so the layout places its children.
        // processEvents delivers the pending layout before positions are read.
        three.resize(1000, three.sizeHint().height());
        three.show();
        QCoreApplication::processEvents();
        // The tile shares the fourth card's row and starts where the second column starts.
        QCOMPARE(three.blankTile()->y(), three.cards().at(3)->y());
        QCOMPARE(three.blankTile()->x(), three.cards().at(1)->x());
        // The first row is 62 high and the gap is 10, so the second row starts at y 72.
        QCOMPARE(three.cards().at(3)->y(), 62 + 10);

        // 768: one column, never a blank tile.
        DashboardMarketplaceCards one(marketProps(four, 748, 768));
        QCOMPARE(one.columns(), 1);
        QVERIFY(!one.blankTile());
        // In a single column each card fills the whole 748-pixel area.
        QCOMPARE(one.cards().first()->width(), 748);
        // Four columns and four orders: a full row, no tile.
        DashboardMarketplaceCards full(marketProps(four, 1260, 1280));
        // Four orders fill four columns exactly, so no slot is left for a tile.
        QCOMPARE(full.columns(), 4);
        QVERIFY(!full.blankTile());
    }

    void cardsLogosTitlesAndPhoto()
    {
        // The match is case-sensitive: only the exact "deliveroo" gets its own logo. "web",
        // "Deliveroo" and other types fall back to the Uber logo.
        QCOMPARE(DashboardMarketplaceCards::logoAsset(u"ubereats"_s), u"assets/images/logo-uber.png"_s);
        QCOMPARE(DashboardMarketplaceCards::logoAsset(u"web"_s), u"assets/images/logo-uber.png"_s);
        QCOMPARE(DashboardMarketplaceCards::logoAsset(u"deliveroo"_s), u"assets/images/logo-deliveroo.png"_s);
        QCOMPARE(DashboardMarketplaceCards::logoAsset(u"Deliveroo"_s), u"assets/images/logo-uber.png"_s);

        QVTDashboardMarketplaceOrder order = marketOrder(u"A-102"_s, 0, u"deliveroo"_s);
        order.order.reference_display = u"#102"_s;
        // A set reference_display is joined to the customer with " · ". A customer of "client"
        // leaves the title as the reference alone, here "A-103", because no display reference is
        // set.
        QCOMPARE(DashboardMarketplaceCards::titleText(order.order), u"#102 · Camille"_s);
        QVTDashboardMarketplaceOrder anonymous = marketOrder(u"A-103"_s, 0);
        anonymous.order.customer = u"client"_s;
        QCOMPARE(DashboardMarketplaceCards::titleText(anonymous.order), u"A-103"_s);

        QList<Order> photographed;
        auto props = marketProps({order, anonymous}, 1000, 1000);
        // The tooltip shows the display reference "#102". The callback still receives the whole
        // order, whose reference is "A-102".
        props.onPhoto = [&photographed](const Order &o) { photographed.append(o); };
        DashboardMarketplaceCards cards(props);
        cards.resize(1000, cards.sizeHint().height());
        cards.show();
        QCoreApplication::processEvents();
        auto *card = static_cast<DashboardMarketplaceCard *>(cards.cards().first());
        QCOMPARE(card->photoButton()->toolTip(), u"Photo de la commande #102"_s);
        QCOMPARE(card->photoButton()->size(), QSize(42, 42));
        // The click lands at the centre of the 42×42 button.
        QTest::mouseClick(card->photoButton(), Qt::LeftButton, {}, QPoint(21, 21));
        QCOMPARE(photographed.size(), 1);
        QCOMPARE(photographed.first().reference, u"A-102"_s);

        // The render goes to a dashboard-renders directory one level above the executable's
        // directory. A failed save fails the test.
        QDir out(QCoreApplication::applicationDirPath());
        out.cdUp();
        out.mkpath(u"dashboard-renders"_s);
        QVERIFY(cards.grab().toImage().save(out.filePath(u"dashboard-renders/marketplace-1000.png"_s)));
    }

    void timerDiesWithItsWidget()
    {
        // No clock is injected here, so the widget uses real time. An expiry 100 ms ahead keeps
        // the timer active while it is inspected.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        auto *cards = new DashboardMarketplaceCards(marketProps({marketOrder(u"#1"_s, now + 100)}));
        // A QPointer turns null when the timer is destroyed. Its nulling after delete shows the
        // timer is owned by the widget.
        QPointer<QTimer> timer = cards->findChild<QTimer *>();
        QVERIFY(timer && timer->isActive());
        delete cards;
        QVERIFY(!timer); // gone with its widget: nothing fires into it
    }

    void setupBannersByPromptAndWidth()
    {
        QVTDashboardSetupBanners::Props props;
        props.prompts.inventory = true;
        props.width = 1260;
        // With only the inventory prompt there is a single banner, stacked rather than side by
        // side, and it spans the full width.
        QVTDashboardSetupBanners only(props);
        QCOMPARE(only.banners().size(), 1);
        QVERIFY(!only.sideBySide());
        QCOMPARE(only.banners().first()->props().title, u"Ajoutez votre inventaire"_s);
        QCOMPARE(only.banners().first()->props().imageAsset, u"assets/images/inventaire-start.png"_s);
        QCOMPARE(only.banners().first()->props().accentColor, KitColor::red);
        only.resize(1260, only.sizeHint().height());
        only.show();
        QCoreApplication::processEvents();
        QCOMPARE(only.banners().first()->width(), 1260); // full width

        // Both prompts at width 769 put the lock banner first and the two side by side. Width 768
        // below stacks them.
        props.prompts.lock = true;
        props.width = 769;
        QVTDashboardSetupBanners both(props);
        QCOMPARE(both.banners().size(), 2);
        QVERIFY(both.sideBySide());
        QCOMPARE(both.banners().first()->props().title, u"Créez un code de vérouillage"_s);
        QCOMPARE(both.banners().first()->props().imageAsset, u"assets/images/pin-start.png"_s);
        QCOMPARE(both.banners().first()->props().accentColor, KitColor::amber);
        both.resize(769, both.sizeHint().height());
        both.show();
        QCoreApplication::processEvents();
        auto *lock = both.banners().at(0);
        auto *inventory = both.banners().at(1);
        QCOMPARE(lock->y(), inventory->y());
        // The 769 pixels less the 10-pixel gap leave 759, an odd number, so the halves are 379 and
        // 380.
        QVERIFY(qAbs(lock->width() - inventory->width()) <= 1);
        QCOMPARE(lock->height(), inventory->height()); // stretched to the same height
        QCOMPARE(inventory->x(), lock->width() + 10);

        props.width = 768;
        QVTDashboardSetupBanners stacked(props);
        QVERIFY(!stacked.sideBySide());

        // Clearing every prompt leaves no banners.
        props.prompts = {};
        QVTDashboardSetupBanners none(props);
        QVERIFY(none.banners().isEmpty());
    }

    void setupBannersTapAndDismissForGood()
    {
        QStringList dismissed;
        int locks = 0;
        int inventories = 0;
        QVTDashboardSetupBanners::Props props;
        props.prompts.lock = true;
        props.prompts.inventory = true;
        props.width = 1260;
        props.onLock = [&locks] { ++locks; };
        props.onInventory = [&inventories] { ++inventories; };
        // onDismiss is a coroutine returning a QCoro::Task. The co_return below is what makes the
        // lambda a coroutine at all, even though the throw always comes first.
        props.onDismiss = [&dismissed](QString key) -> QCoro::Task<> {
            dismissed.append(key);
            // The dismissal request fails: the banner stays hidden all the same.
            throw QVTApiException(u"Connexion API impossible."_s);
            co_return;
        };
        // The banners get a page parent so their isVisible tracks a shown top-level widget.
        QWidget page;
        auto *banners = new QVTDashboardSetupBanners(props, &page);
        page.resize(1260, 200);
        banners->resize(1260, banners->sizeHint().height());
        page.show();
        QCoreApplication::processEvents();
        auto *lock = banners->banners().at(0);
        auto *inventory = banners->banners().at(1);
        // A click on a banner's body runs that banner's own callback once.
        QTest::mouseClick(lock, Qt::LeftButton, {}, QPoint(40, 30));
        QTest::mouseClick(inventory, Qt::LeftButton, {}, QPoint(40, 30));
        QCOMPARE(locks, 1);
        QCOMPARE(inventories, 1);

        for (auto *banner : {lock, inventory}) {
            // The close button is found by object name. Clicking it must mark the banner dismissed
            // and hide it even though onDismiss throws.
            auto *close = banner->findChild<TapWidget *>(u"connectRestaurantsBannerClose"_s);
            QVERIFY(close && close->isVisible());
            QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(15, 15));
            QVERIFY(banner->dismissed());
            QVERIFY(!banner->isVisible());
        }
        // The keys arrive in click order, one for each banner.
        QCOMPARE(dismissed, (QStringList{u"dashboard-lock-code"_s, u"dashboard-inventory"_s}));
        QCOMPARE(locks, 1); // the close button is not the banner's tap
    }

    void bannerPicturesLoad()
    {
        // Each banner picture must load through qvtAssetImage and be at least 128 pixels on each
        // side.
        for (const QString &asset : {u"assets/images/pin-start.png"_s, u"assets/images/inventaire-start.png"_s}) {
            const QImage image = qvtAssetImage(asset);
            QVERIFY2(!image.isNull(), qPrintable(asset));
            QVERIFY(image.width() >= 128 && image.height() >= 128);
        }
    }
};

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestDashboardMarketplace)
#include "tst_dashboard_marketplace.moc"
