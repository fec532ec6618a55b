// The delivery screen: which orders it shows, the time badge and its tone, the
// grid, the card's texts, the navigation and call links, and the status and
// line actions against the fake backend.

#include "frame/theme.h"
#include "kitchen/delivery_tab.h"
#include "kitchen/preparation_card.h"
#include "kitchen_fixture.h"
#include "platform/url_opener.h"

#include <QJsonArray>
#include <QLabel>

using namespace Qt::Literals::StringLiterals;

namespace {

// Records what was opened; refuses the navigation applications' own links
// when told to.
class DeliveryTestOpener final : public QVTUrlOpener
{
public:
    // Keeps a reference to the caller's list, so that list must outlive the opener. refuseApps
    // decides only whether links with a non-web scheme are turned away.
    explicit DeliveryTestOpener(QList<QUrl> &sink, bool refuseApps)
        : m_sink(sink)
        , m_refuseApps(refuseApps)
    {
    }
    bool open(const QUrl &url) override
    {
        const bool app = url.scheme() != "https"_L1 && url.scheme() != "http"_L1 && url.scheme() != "tel"_L1;
        if (app && m_refuseApps)
            return false;
        m_sink.append(url);
        return true;
    }

private:
    // Points at the fixture's opened list. init clears that list and installs a fresh opener on it
    // for every row.
    QList<QUrl> &m_sink;
    bool m_refuseApps;
};

// Builds a backend order of type caisse with the given status, mode and preparation state, plus a
// delivery start time. The defaults (mode del, preparation 2) make the order pass the tab's filter
// for status 4 or 6. Badge rows overwrite the start time relative to kKitchenNow.
QJsonObject deliveryJson(qint64 id, int status, const QString &mode = u"del"_s, int preparation = 2)
{
    QJsonObject o = KitchenBackend::order(id, u"caisse"_s, status);
    o.insert(u"mode"_s, mode);
    o.insert(u"status_preparation"_s, preparation);
    o.insert(u"delivery_started_at"_s, u"2026-01-05 12:00:00"_s);
    return o;
}

} // namespace

// Each slot runs against a fixture that init rebuilds. Updates that the tab reports land in
// f.updated, notices in f.notices and opened URLs in opened.
class TestDeliveryTab : public QObject
{
    Q_OBJECT

    KitchenFixture f;
    QList<QUrl> opened;

    // Reads f.kitchen->orders when called, so a slot must fill the backend list before it calls
    // config, state or builds a tab. The defaults give 400 s as the normal threshold and 500 s as
    // the late one. Every order update the tab reports is appended to f.updated for later checks.
    DeliveryTabConfig config(qint64 normal = 400, qint64 late = 500)
    {
        DeliveryTabConfig c;
        for (const QJsonObject &o : std::as_const(f.kitchen->orders))
            c.orders.append(Order::fromApiJson(o));
        c.apiClient = f.client;
        c.normalSeconds = normal;
        c.lateSeconds = late;
        c.onOrderUpdated = [this](const Order &o) { f.updated.append(o); };
        return c;
    }

    // Pins the state's clock to kKitchenNow so elapsed times and tones do not depend on when the
    // run happens.
    std::unique_ptr<DeliveryTabState> state(qint64 normal = 400, qint64 late = 500)
    {
        auto s = std::make_unique<DeliveryTabState>(config(normal, late));
        s->clock = [] { return kKitchenNow; };
        return s;
    }

    // Starts from order 1 on the road (status 6) and lets each key in extra replace or add a
    // field. The result is parsed without touching the backend, for the static helpers and the
    // link and call actions.
    Order withFields(const QJsonObject &extra)
    {
        QJsonObject o = deliveryJson(1, 6);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            o.insert(it.key(), it.value());
        return Order::fromApiJson(o);
    }

private Q_SLOTS:
    // Rebuilds the fixture and the recording opener for every data row, so requests, notices and
    // URLs never leak between rows.
    void init()
    {
        f.setUp();
        opened.clear();
        QVTUrlOpener::setShared(std::make_unique<DeliveryTestOpener>(opened, false));
    }
    // Removes the shared opener before tearing the fixture down, since the opener holds a
    // reference into this object's list.
    void cleanup()
    {
        QVTUrlOpener::setShared(nullptr);
        f.tearDown();
    }

    // The rows show that an order is listed only with preparation 2, status 4 or 6, and mode del
    // or dbr. The dbu mode, on-site sp, status 5 and preparation 1 each drop it.
    void filter_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("preparation");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("shown");
        QTest::newRow("del ready") << u"del"_s << 2 << 4 << true;
        QTest::newRow("dbr on the road") << u"dbr"_s << 2 << 6 << true;
        QTest::newRow("uber on the road") << u"dbu"_s << 2 << 6 << false;
        QTest::newRow("delivered") << u"del"_s << 2 << 5 << false;
        QTest::newRow("still cooking") << u"del"_s << 1 << 4 << false;
        QTest::newRow("on site") << u"sp"_s << 2 << 4 << false;
    }
    void filter()
    {
        QFETCH(QString, mode);
        QFETCH(int, preparation);
        QFETCH(int, status);
        QFETCH(bool, shown);
        // Order 8 always qualifies and serves as the control, so each row checks whether 7 is kept
        // ahead of it.
        f.kitchen->orders = {deliveryJson(7, status, mode, preparation), deliveryJson(8, 4)};
        auto s = state();
        QList<qint64> ids;
        for (const Order &o : s->filteredOrders())
            ids.append(o.id);
        // The braced lists are wrapped in parentheses because their commas would otherwise split
        // the QCOMPARE macro arguments.
        QCOMPARE(ids, shown ? (QList<qint64>{7, 8}) : (QList<qint64>{8}));
    }

    // The label is the time elapsed since delivery_started_at, written mm:ss, or hh:mm:ss from one
    // hour: 450 s gives 07:30 and 3725 s gives 01:02:05. A ready order (status 4) shows 00:00 in
    // green even 900 s after its start. On the road, 450 s lies between 400 and 500 and is orange,
    // and reaching 500 s is red. With both thresholds at zero, 400 s is still orange and 401 s
    // red. A start in the future reads 00:00 in green.
    void badge_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<int>("normal");
        QTest::addColumn<int>("late");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("tone");
        // Tones are compared as exact RGB values against the badge's tone property, not against
        // its style sheet.
        const QColor green(0x58, 0xD1, 0x41), orange(0xFD, 0xA6, 0x28), red(0xFF, 0x69, 0x61);
        QTest::newRow("ready") << 4 << 900 << 400 << 500 << u"00:00"_s << green;
        QTest::newRow("orange") << 6 << 450 << 400 << 500 << u"07:30"_s << orange;
        QTest::newRow("red") << 6 << 500 << 400 << 500 << u"08:20"_s << red;
        QTest::newRow("0/0 normal") << 6 << 400 << 0 << 0 << u"06:40"_s << orange;
        QTest::newRow("0/0 late") << 6 << 401 << 0 << 0 << u"06:41"_s << red;
        QTest::newRow("hours") << 6 << 3725 << 400 << 500 << u"01:02:05"_s << red;
        QTest::newRow("in the future") << 6 << -30 << 400 << 500 << u"00:00"_s << green;
    }
    void badge()
    {
        QFETCH(int, status);
        QFETCH(int, secondsAgo);
        QFETCH(int, normal);
        QFETCH(int, late);
        QFETCH(QString, label);
        QFETCH(QColor, tone);
        QJsonObject o = deliveryJson(1, status);
        // Writes the start time in the same text format as the backend, secondsAgo before the
        // pinned now.
        o.insert(u"delivery_started_at"_s, kKitchenNow.addSecs(-secondsAgo).toString(u"yyyy-MM-dd HH:mm:ss"_s));
        f.kitchen->orders = {o};
        DeliveryTab tab(config(normal, late), nullptr, false);
        // The clock is replaced after construction, so render is called again for the card to use
        // the pinned time.
        tab.state()->clock = [] { return kKitchenNow; };
        tab.render();
        QCOMPARE(tab.cards().size(), 1);
        auto *badge = tab.cards().first()->findChild<QLabel *>(u"deliveryBadge"_s);
        QVERIFY(badge);
        QCOMPARE(badge->text(), label);
        QCOMPARE(badge->property("tone").value<QColor>(), tone);
        // The badge must use the Outfit family; a changed font breaks this row.
        QCOMPARE(badge->font().family(), u"Outfit"_s);
    }

    // The badge follows the clock at every tick, also across a new list from
    // the shell: an order on the road counts up from its start.
    void badgeRunsWithTheClock()
    {
        QJsonObject o = deliveryJson(1, 6);
        o.insert(u"delivery_started_at"_s, kKitchenNow.addSecs(-450).toString(u"yyyy-MM-dd HH:mm:ss"_s));
        f.kitchen->orders = {o};
        // Shared pointer so the clock lambda reads the value the test keeps advancing.
        auto now = std::make_shared<QDateTime>(kKitchenNow);
        DeliveryTab tab(config(), nullptr, false);
        tab.state()->clock = [now] { return *now; };
        // A 10 ms tick lets the QTRY waits see each new second quickly.
        tab.state()->tickPeriod = std::chrono::milliseconds(10);
        tab.resize(1000, 700);
        tab.show();
        tab.state()->start();
        // Looks the badge up on every call, so a card rebuilt by a tick or by setConfig is still
        // found. It returns an empty string while no badge exists.
        const auto badgeText = [&tab]() -> QString {
            auto *badge = tab.findChild<QLabel *>(u"deliveryBadge"_s);
            return badge ? badge->text() : QString();
        };
        // 450 s before the pinned now reads 07:30.
        QTRY_COMPARE(badgeText(), u"07:30"_s);
        *now = now->addSecs(5);
        QTRY_COMPARE(badgeText(), u"07:35"_s);
        // A fresh config from the shell must not restart the count or stop the ticker: 450 + 5 +
        // 60 = 515 s, shown as 08:35.
        tab.setConfig(config());
        *now = now->addSecs(60);
        QTRY_COMPARE(badgeText(), u"08:35"_s);
    }

    // At 768 px wide the grid has one column, and from 769 px it has three. Cells are padded to
    // whole rows: 4 orders in 3 columns take 2 rows, so 6 cells, while 3 orders fill exactly 3
    // cells.
    void grid_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("orders");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("cells");
        QTest::newRow("768") << 768 << 4 << 1 << 4;
        QTest::newRow("769") << 769 << 4 << 3 << 6;
        QTest::newRow("769, three") << 769 << 3 << 3 << 3;
    }
    void grid()
    {
        QFETCH(int, width);
        QFETCH(int, orders);
        QFETCH(int, columns);
        QFETCH(int, cells);
        for (int i = 1; i <= orders; ++i)
            f.kitchen->orders.append(deliveryJson(i, i % 2 ? 4 : 6));
        DeliveryTab tab(config(), nullptr, false);
        tab.state()->clock = [] { return kKitchenNow; };
        tab.resize(width, 700);
        tab.render();
        QCOMPARE(tab.columns(), columns);
        QCOMPARE(tab.cards().size(), orders);
        QCOMPARE(tab.cellCount(), cells);
        QVERIFY(!tab.showsEmpty());
    }

    // A title longer than its card is cut with an ellipsis, never mid-letter.
    void longTitleEndsWithAnEllipsis()
    {
        for (int i = 1; i <= 3; ++i) {
            QJsonObject o = deliveryJson(i, 6);
            // The same long name on three cards makes each card narrow enough that the title must
            // be elided.
            o.insert(u"customer"_s, u"Camille Martin-Delacroix de Saint-Exupéry"_s);
            f.kitchen->orders.append(o);
        }
        DeliveryTab tab(config(), nullptr, false);
        tab.state()->clock = [] { return kKitchenNow; };
        tab.resize(1024, 700);
        tab.show();
        tab.render();
        auto *title = tab.cards().value(0)->findChild<QLabel *>(u"deliveryTitle"_s);
        QVERIFY(title);
        // Elision needs a real width, so this waits until layout has shown and sized the label.
        QTRY_VERIFY(title->isVisible() && title->width() > 0);
        QTRY_VERIFY2(title->text().endsWith(u'…'), qPrintable(title->text()));
        // The accessible name keeps the full customer name even though the text is cut.
        QVERIFY(title->accessibleName().endsWith(u"Camille Martin-Delacroix de Saint-Exupéry"_s));
        // The elided text must fit inside the label's contents rectangle.
        QVERIFY(title->fontMetrics().horizontalAdvance(title->text()) <= title->contentsRect().width());
    }

    // The dbu order is excluded by mode and order 2 by its delivered status, so nothing is listed.
    // The tab then shows its empty message and no badge.
    void emptyList()
    {
        f.kitchen->orders = {deliveryJson(1, 6, u"dbu"_s), deliveryJson(2, 5)};
        DeliveryTab tab(config(), nullptr, false);
        QVERIFY(tab.showsEmpty());
        QVERIFY(tab.findChild<QLabel *>(u"deliveryBadge"_s) == nullptr);
        bool found = false;
        for (QLabel *label : tab.findChildren<QLabel *>())
            found = found || label->text() == u"Aucune commande en livraison."_s;
        QVERIFY(found);
    }

    // Notes come from delivery_instructions and note, trimmed and with duplicates dropped: "
    // Sonner 2 fois " and "Sonner 2 fois" give one note. The address is the trimmed street joined
    // to zip and city by spaces; the street is read from adresse or address. The second total is 3
    // × (4.10 + 0.20) = 12.90€.
    void cardTexts_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("total");
        QTest::newRow("same note twice")
            << qvtQuotedJson("{'delivery_instructions':' Sonner 2 fois ','note':'Sonner 2 fois','adresse':' 3 rue Haute ',"
                             "'zip':'75001','city':'Paris'}")
            << QStringList{u"Sonner 2 fois"_s} << u"3 rue Haute 75001 Paris"_s << u"0.00€"_s;
        QTest::newRow("two notes, one line address")
            << qvtQuotedJson("{'delivery_instructions':'Code portail','note':'Sans oignon','address':'1 place X',"
                             "'items':[{'product_id':3,'name':'Menu','quantity':3,'unit_price':4.1,"
                             "'options':[{'base':'Sauce','value':'Algérienne','price':0.2}]}]}")
            << QStringList{u"Code portail"_s, u"Sans oignon"_s} << u"1 place X"_s << u"12.90€"_s;
        // With no lines, there are no notes, no address and no total label.
        QTest::newRow("no lines, nothing") << qvtQuotedJson("{'items':[]}") << QStringList{} << QString() << QString();
    }
    void cardTexts()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QStringList, notes);
        QFETCH(QString, address);
        QFETCH(QString, total);
        // The helpers are checked on the parsed order first. Then the same fields are merged into
        // the backend order so a real card can be rendered.
        const Order order = withFields(extra);
        QCOMPARE(DeliveryTabState::deliveryNotes(order), notes);
        QCOMPARE(DeliveryTabState::deliveryAddress(order), address);
        f.kitchen->orders = {deliveryJson(1, 6)};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            f.kitchen->orders[0].insert(it.key(), it.value());
        DeliveryTab tab(config(), nullptr, false);
        tab.state()->clock = [] { return kKitchenNow; };
        tab.render();
        QWidget *card = tab.cards().value(0);
        QVERIFY(card);
        auto *amount = card->findChild<QLabel *>(u"deliveryTotal"_s);
        // A missing total label compares as an empty string, which matches the row with no lines.
        QCOMPARE(amount ? amount->text() : QString(), total);
        // One deliveryLine widget per item of the order.
        QCOMPARE(card->findChildren<QWidget *>(u"deliveryLine"_s).size(), order.items.size());
        const QString addressText = card->findChild<QLabel *>(u"deliveryAddress"_s)->text();
        // The address label is rich text: the bold caption, then the address, or "-" when there is
        // none.
        QVERIFY2(addressText.contains(u"Adresse : </b>"_s + (address.isEmpty() ? u"-"_s : address)), qPrintable(addressText));
    }

    // A ready order offers only "Prendre en charge". On the road, it offers "Livrée" and
    // "Téléphoner" plus the two navigation minis. The photo mini appears for every type in these
    // rows except caisse. The tracking mini appears only in the web row with a non-blank tracking
    // URL, so a blank value and the type with a trailing space both omit it.
    void actionsByStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("tracking");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("minis");
        QTest::newRow("ready") << 4 << u"web"_s << u"https://t.example/1"_s << QStringList{u"Prendre en charge"_s}
                               << QStringList{};
        QTest::newRow("road, web") << 6 << u"web"_s << u"https://t.example/1"_s
                                   << QStringList{u"Livrée"_s, u"Téléphoner"_s}
                                   << QStringList{u"deliveryWaze"_s, u"deliveryMaps"_s, u"deliveryPhoto"_s, u"deliveryTracking"_s};
        QTest::newRow("road, caisse") << 6 << u"caisse"_s << u"https://t.example/1"_s
                                      << QStringList{u"Livrée"_s, u"Téléphoner"_s}
                                      << QStringList{u"deliveryWaze"_s, u"deliveryMaps"_s};
        QTest::newRow("road, deliveroo") << 6 << u"Deliveroo "_s << u"https://t.example/1"_s
                                         << QStringList{u"Livrée"_s, u"Téléphoner"_s}
                                         << QStringList{u"deliveryWaze"_s, u"deliveryMaps"_s, u"deliveryPhoto"_s};
        QTest::newRow("road, no tracking") << 6 << u"web"_s << u"  "_s << QStringList{u"Livrée"_s, u"Téléphoner"_s}
                                           << QStringList{u"deliveryWaze"_s, u"deliveryMaps"_s, u"deliveryPhoto"_s};
    }
    void actionsByStatus()
    {
        QFETCH(int, status);
        QFETCH(QString, type);
        QFETCH(QString, tracking);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, minis);
        QJsonObject o = deliveryJson(1, status);
        o.insert(u"type"_s, type);
        o.insert(u"url_tracking"_s, tracking);
        f.kitchen->orders = {o};
        DeliveryTab tab(config(), nullptr, false);
        QStringList gotLabels, gotMinis;
        // findChildren returns buttons in creation order, and the lists are compared in order, so
        // reordering the buttons breaks these rows.
        for (auto *b : tab.cards().value(0)->findChildren<PrepActionButton *>())
            gotLabels.append(b->label());
        for (auto *b : tab.cards().value(0)->findChildren<PrepMiniActionButton *>())
            gotMinis.append(b->objectName());
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotMinis, minis);
    }

    // The address is joined to zip and city and percent-encoded, with the apostrophe left as is.
    // When the opener accepts the application link, that link is opened; when it refuses, the web
    // link is opened instead. The tracking URL is trimmed before opening, and a file URL opens
    // nothing.
    void links_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("refuseApps");
        QTest::addColumn<QString>("expected");
        QTest::newRow("waze app") << u"waze"_s << false << u"waze://?q=3%20rue%20d'Ulm%2075005%20Paris&navigate=yes"_s;
        QTest::newRow("waze web") << u"waze"_s << true
                                  << u"https://www.waze.com/ul?q=3%20rue%20d'Ulm%2075005%20Paris&navigate=yes"_s;
        QTest::newRow("maps app") << u"maps"_s << false
                                  << u"comgooglemaps://?daddr=3%20rue%20d'Ulm%2075005%20Paris&directionsmode=driving"_s;
        QTest::newRow("maps web") << u"maps"_s << true
                                  << u"https://www.google.com/maps/dir/?api=1&destination=3%20rue%20d'Ulm%2075005%20Paris"
                                     u"&travelmode=driving"_s;
        QTest::newRow("tracking") << u"tracking"_s << false << u"https://suivi.example/abc"_s;
        QTest::newRow("tracking not web") << u"tracking-file"_s << false << QString();
    }
    void links()
    {
        QFETCH(QString, which);
        QFETCH(bool, refuseApps);
        QFETCH(QString, expected);
        QVTUrlOpener::setShared(std::make_unique<DeliveryTestOpener>(opened, refuseApps));
        // The apostrophe in the street is given as a JSON escape; the expected URLs show it
        // arriving as d'Ulm.
        const Order order = withFields(qvtQuotedJson(
            "{'adresse':'3 rue d\\u0027Ulm','zip':'75005','city':'Paris','url_tracking':' https://suivi.example/abc '}"));
        auto s = state();
        if (which == "waze"_L1)
            s->openWaze(order);
        else if (which == "maps"_L1)
            s->openGoogleMaps(order);
        else if (which == "tracking"_L1)
            s->openTrackingLink(order);
        else
            s->openTrackingLink(withFields(qvtQuotedJson("{'url_tracking':'file:///etc/passwd'}")));
        // At most one URL is expected, and it is compared in its encoded form, which also pins the
        // percent-encoding.
        QCOMPARE(opened.size(), expected.isEmpty() ? 0 : 1);
        if (!expected.isEmpty())
            QCOMPARE(QString::fromLatin1(opened.first().toEncoded()), expected);
    }

    // The phone keeps only its leading plus and digits, so "+33 6.12-34 56 78" becomes
    // tel:+33612345678. A code is appended after two commas, with spaces dropped and # encoded as
    // %23. A number without digits opens nothing, even when a code is given.
    void call_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("formatted phone") << u"+33 6.12-34 56 78"_s << QString() << u"tel:+33612345678"_s;
        QTest::newRow("code") << u"0612345678"_s << u" 12 3#"_s << u"tel:0612345678,,123%23"_s;
        QTest::newRow("no digits") << u"n/a"_s << u"12"_s << QString();
    }
    void call()
    {
        QFETCH(QString, phone);
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QJsonObject extra{{u"phone"_s, phone}, {u"pin_code"_s, code}};
        state()->callCustomer(withFields(extra));
        QCOMPARE(opened.size(), expected.isEmpty() ? 0 : 1);
        if (!expected.isEmpty())
            QCOMPARE(QString::fromLatin1(opened.first().toEncoded()), expected);
    }

    // Moving order 5 from 4 to 6 posts status 6 and reports the update once. It also stores the
    // new status in detailsById and fetches the order's details once. Both busy sets must be empty
    // afterwards.
    void takeInChargeThenDelivered()
    {
        f.kitchen->orders = {deliveryJson(5, 4)};
        auto s = state();
        QVERIFY(await(s->setStatus(Order::fromApiJson(f.kitchen->orders.first()), 6)).ok());
        QCOMPARE(f.kitchen->lastBody(u"/order_status.php"_s).value(u"status"_s).toInteger(), 6);
        QCOMPARE(f.updated.size(), 1);
        QCOMPARE(f.updated.last().status, 6);
        QCOMPARE(s->detailsById.value(5).status, 6);
        QCOMPARE(f.count(u"/order.php"_s), 1);
        QVERIFY(s->statusBusyIds.isEmpty());
        QVERIFY(s->loadingDetailIds.isEmpty());

        // Two taps on "Livrée": one request.
        bool first = false;
        // The first call is left running and not awaited, so order 5 stays in statusBusyIds while
        // it is in flight.
        QCoro::connect(s->setStatus(s->detailsById.value(5), 5), s.get(), [&first] { first = true; });
        QVERIFY(s->statusBusyIds.contains(5));
        // A second tap while order 5 is busy still completes ok but sends nothing. Only two status
        // requests exist in total: the one above and the first tap.
        QVERIFY(await(s->setStatus(s->detailsById.value(5), 5)).ok());
        // Waits for the first task to finish before counting requests.
        QTRY_VERIFY(first);
        QCOMPARE(f.count(u"/order_status.php"_s), 2);
        QCOMPARE(f.updated.last().status, 5);
    }

    // A refusal shows the backend's message when there is one. Without an API client, it shows the
    // generic "Mise à jour impossible.". A code of 0 marks the row that has no client.
    void refusals_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("notice");
        QTest::newRow("status, backend message")
            << u"/order_status.php"_s
            << QByteArray(R"({"ok":false,"message":"Commande verrouillée."})") << 409
            << u"Commande verrouillée."_s;
        QTest::newRow("status, no backend") << u"/order_status.php"_s << QByteArray() << 0
                                            << u"Mise à jour impossible."_s;
        QTest::newRow("line, backend message")
            << u"/order_item_prepare.php"_s << QByteArray(R"({"ok":false,"message":"Refusé."})") << 400
            << u"Refusé."_s;
    }
    void refusals()
    {
        QFETCH(QString, endpoint);
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(QString, notice);
        f.kitchen->orders = {deliveryJson(5, 6)};
        // The scripted reply replaces the fake backend's normal answer for this endpoint only.
        if (code)
            f.kitchen->scripted.insert(endpoint, FakeReply::text(body, code));
        DeliveryTabConfig c = config();
        if (!code)
            c.apiClient = nullptr;
        DeliveryTab tab(c, nullptr, false);
        auto *s = tab.state();
        const Order order = Order::fromApiJson(f.kitchen->orders.first());
        if (endpoint == "/order_status.php"_L1)
            QVERIFY(await(s->setStatus(order, 5)).ok());
        else
            QVERIFY(await(s->togglePreparedItem(order, order.items.first())).ok());
        // Exactly one notice, no reported update, both busy sets emptied and no button left
        // spinning.
        QCOMPARE(f.notices, QStringList{notice});
        QVERIFY(f.updated.isEmpty());
        QVERIFY(s->statusBusyIds.isEmpty());
        QVERIFY(s->itemBusyKeys.isEmpty());
        for (auto *b : tab.cards().value(0)->findChildren<PrepActionButton *>())
            QVERIFY(!b->busy());
    }

    // Toggling an unprepared first line posts its product id with prepared set to 1. It then marks
    // the line prepared in detailsById without refetching the order. The key joins the two numbers
    // with a colon: 125 and 7 give "125:7".
    void toggleLine()
    {
        f.kitchen->orders = {deliveryJson(5, 6)};
        auto s = state();
        const Order order = Order::fromApiJson(f.kitchen->orders.first());
        QVERIFY(await(s->togglePreparedItem(order, order.items.first())).ok());
        const QJsonObject body = f.kitchen->lastBody(u"/order_item_prepare.php"_s);
        QCOMPARE(body.value(u"product_id"_s).toInteger(), order.items.first().id);
        QCOMPARE(body.value(u"prepared"_s).toInt(), 1);
        QVERIFY(s->detailsById.value(5).items.first().isPrepared);
        QCOMPARE(f.count(u"/order.php"_s), 0);
        QCOMPARE(DeliveryTabState::itemToggleKey(125, 7), u"125:7"_s);
    }

    void quantitySpinsWhileTheToggleRuns()
    {
        f.kitchen->orders = {deliveryJson(5, 6)};
        DeliveryTab tab(config(), nullptr, false);
        tab.resize(1200, 800);
        tab.show();
        const Order order = Order::fromApiJson(f.kitchen->orders.first());
        const auto boxes = [&tab] { return tab.cards().value(0)->findChildren<QLabel *>(u"deliveryQuantity"_s); };
        const auto spinners = [&tab] {
            return tab.cards().value(0)->findChildren<QWidget *>(u"deliveryQuantitySpinner"_s);
        };
        const QString number = QString::number(order.items.first().quantity);
        QCOMPARE(boxes().value(0)->text(), number);
        QVERIFY(spinners().isEmpty());

        // The toggled line's box: a spinner, no number, until the answer.
        QCoro::Task<> running = tab.state()->togglePreparedItem(order, order.items.first());
        QCOMPARE(spinners().size(), 1);
        QVERIFY(spinners().first()->isVisible());
        // The spinner sits inside the quantity label, whose number is cleared while it spins.
        QCOMPARE(spinners().first()->parentWidget(), boxes().value(0));
        QVERIFY(boxes().value(0)->text().isEmpty());
        // For a reviewer: the card with its spinning box, in both themes.
        const ThemeMode mode = qvtThemeMode();
        for (ThemeMode theme : {ThemeMode::Dark, ThemeMode::Light}) {
            qvtApplyTheme(theme);
            // Saves a picture of the card in each theme into the build directory.
            QVERIFY(tab.cards().value(0)->grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR)
                                                      + (theme == ThemeMode::Dark ? u"/delivery_spinner_dark.png"_s
                                                                                  : u"/delivery_spinner_light.png"_s)));
        }
        qvtApplyTheme(mode);
        // Once the answer arrives, the spinner is removed and the quantity number is shown again.
        QVERIFY(await(std::move(running)).ok());
        QVERIFY(spinners().isEmpty());
        QCOMPARE(boxes().value(0)->text(), number);
    }

    // Start runs the ticker and fetches details for listed orders only. Order 7 is delivered
    // (status 5), so exactly two order.php requests are made, for 5 and 6.
    void syncKeepsDetails()
    {
        f.kitchen->orders = {deliveryJson(5, 6), deliveryJson(6, 4), deliveryJson(7, 5)};
        f.kitchen->orders[0].insert(u"url_tracking"_s, u"https://t.example/5"_s);
        DeliveryTabConfig c = config();
        auto s = std::make_unique<DeliveryTabState>(c);
        s->clock = [] { return kKitchenNow; };
        s->start();
        QVERIFY(s->tickerRunning());
        QTRY_COMPARE(f.count(u"/order.php"_s), 2);
        QTRY_COMPARE(s->detailsById.keys(), (QList<qint64>{5, 6}));
        // A thinner list copy keeps what the detail knew.
        c.orders = {Order::fromApiJson(deliveryJson(5, 6))};
        s->setConfig(c);
        // setConfig removes details for orders no longer listed, but keeps the fetched
        // url_tracking for order 5.
        QCOMPARE(s->detailsById.keys(), QList<qint64>{5});
        QCOMPARE(s->detailsById.value(5).url_tracking, u"https://t.example/5"_s);
        // dispose stops the ticker; no tick runs after it.
        s->dispose();
        QVERIFY(!s->tickerRunning());
    }
};

// The class is declared in this file with Q_OBJECT, so its moc output is included at the end.
QTEST_MAIN(TestDeliveryTab)
#include "tst_delivery_tab.moc"
