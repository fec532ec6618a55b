// The dashboard page: module gates and steps, the money, tone and icon
// rules, the narrow and wide arrangements (rendered to PNG files in the
// build tree), alert lines, the time-clock rows with their QR header, and
// the cash-register card.

#include "backoffice/pointage_history.h"
#include "dashboard_replies.h"
#include "fake_backend.h"
#include "frame/card_kit.h"

#include "backoffice/pointage_qr_surface.h"
#include "client/figure_text.h"
#include "client/mobile_api_client.h"
#include "frame/article_image.h"
#include "frame/theme.h"
#include "platform/secure_store.h"
#include "reports/dashboard_cards.h"
#include "reports/dashboard_indicators.h"
#include "reports/dashboard_kit.h"
#include "reports/dashboard_tab.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::Literals::StringLiterals;

namespace {

// The builder's JSON goes through QVTDashboardResult::fromApiJson, so each test sees the result as
// parsed, not as built.
QVTDashboardResult record(const DashboardReplyBuilder &builder)
{
    return QVTDashboardResult::fromApiJson(builder.build());
}

// This is an 8×8 PNG encoded in memory, served by the fake backend as the only avatar picture that
// exists.
QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestDashboardPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    // The client is created in init and deleted in cleanup before the backend it points at is
    // reset.
    QVTMobileApiClient *client = nullptr;
    // The QR handler reads this on every request, so a test can switch the reported mode between
    // requests.
    QString qrMode = u"manual"_s;

    // A page on the fake backend, shown at a width.
    std::unique_ptr<DashboardTab> page(DashboardTabInputs inputs, int width)
    {
        // Every page uses the test's client whatever the inputs say. It is shown at the given
        // width and 1400 high, and processEvents lets the first layout and requests run.
        inputs.apiClient = client;
        auto tab = std::make_unique<DashboardTab>(std::move(inputs));
        tab->resize(width, 1400);
        tab->show();
        QCoreApplication::processEvents();
        return tab;
    }

    template<typename T = QWidget>
    static T *find(const QWidget *root, const QString &name)
    {
        // This returns the first match by name, which after a rebuild may be an old, hidden
        // widget; shown() filters those out.
        return root->findChild<T *>(name);
    }

    // The widgets of a type shown now (a rebuild leaves the old ones hidden
    // until they are deleted).
    template<typename T>
    static QList<T *> shown(const QWidget *root, const QString &name = {})
    {
        QList<T *> out;
        for (T *w : root->findChildren<T *>(name)) {
            // isVisibleTo(root) judges visibility relative to root, so rebuilt-away widgets that
            // are hidden but not yet deleted are skipped.
            if (w->isVisibleTo(root))
                out << w;
        }
        return out;
    }

    // A widget's rectangle in the page's coordinates.
    static QRect placed(const QWidget *widget, const QWidget *page)
    {
        // mapTo converts the widget's origin through its parents into the page's coordinates.
        return QRect(widget->mapTo(page, QPoint(0, 0)), widget->size());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The dark theme is applied once for the whole run.
        qvtApplyTheme(ThemeMode::Dark);
    }

    void init()
    {
        // Each test gets a fresh in-memory secure store, cleared again in cleanup, so a token
        // cannot carry over between tests.
        QVTSecureStore::setShared(std::make_unique<QVTMemorySecureStore>());
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        qrMode = u"manual"_s;
        // The QR endpoint always answers ok and can_issue, with whatever mode the test set.
        backend->on("POST", FakeBackend::api(u"/pointage_qr.php"_s), [this](const FakeRequest &) {
            return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"mode"_s, qrMode}, {u"can_issue"_s, true}});
        });
        // Only julie.png is served. Requests for other image paths get no registered reply, which
        // pointageRows relies on.
        backend->on("GET", u"/img/julie.png"_s, FakeReply(FakeReply::text(pngBytes(), 200, "image/png")));
        client = new QVTMobileApiClient(backend->baseUrl());
        client->restoreToken(u"tok"_s);
        // The image cache is emptied so each test's avatars are fetched from its own backend.
        NetworkImageLoader::instance()->clearCache();
    }

    void cleanup()
    {
        delete client;
        client = nullptr;
        backend.reset();
        QVTSecureStore::setShared(nullptr);
    }

    void gates_data()
    {
        // These are strings, not bools, so an empty value can stand for the key being absent.
        QTest::addColumn<QString>("recordValue");  // "" absent, else true/false
        QTest::addColumn<QString>("sessionValue"); // "" absent, else true/false
        QTest::addColumn<bool>("open");
        QTest::newRow("record false beats session true") << u"false"_s << u"true"_s << false;
        QTest::newRow("record true beats session false") << u"true"_s << u"false"_s << true;
        QTest::newRow("session false") << QString() << u"false"_s << false;
        QTest::newRow("absent from both") << QString() << QString() << true;
    }

    void gates()
    {
        QFETCH(QString, recordValue);
        QFETCH(QString, sessionValue);
        QFETCH(bool, open);
        DashboardReplyBuilder builder;
        if (!recordValue.isEmpty())
            builder.permission(u"module_pointage"_s, recordValue == "true"_L1);
        QMap<QString, bool> session;
        if (!sessionValue.isEmpty())
            session.insert(u"module_pointage"_s, sessionValue == "true"_L1);
        // The rows fix the rule: a value in the record wins over the session. The session counts
        // only when the record lacks the key, and absent from both means open.
        QCOMPARE(dashboardModuleGate(record(builder), session, u"module_pointage"_s), open);
    }

    void statsBlocks_data()
    {
        QTest::addColumn<bool>("stats");
        QTest::addColumn<bool>("lossGate");
        QTest::addColumn<QList<DashboardStep>>("shown");
        using S = DashboardStep;
        QTest::newRow("stats") << true << false << QList<S>{S::Indicators, S::ChartAndLosses, S::MiniCards};
        QTest::newRow("losses only") << false << true << QList<S>{S::ChartAndLosses};
        QTest::newRow("neither") << false << false << QList<S>{};
    }

    void statsBlocks()
    {
        QFETCH(bool, stats);
        QFETCH(bool, lossGate);
        QFETCH(QList<DashboardStep>, shown);
        DashboardTabInputs in;
        in.result = record(DashboardReplyBuilder().permission(u"module_home_loss_messages"_s, lossGate));
        in.canSeeStats = stats;
        QList<DashboardStep> steps = dashboardSteps(in, false);
        // Only the three stats steps are kept, so the other steps don't take part in the
        // comparison.
        steps.removeIf([](DashboardStep s) {
            return s != DashboardStep::Indicators && s != DashboardStep::ChartAndLosses && s != DashboardStep::MiniCards;
        });
        QCOMPARE(steps, shown);
        // The last block stays while its gates are open; the alerts step comes first.
        in.result = record(DashboardReplyBuilder().alert(u"warning"_s, u"x"_s, u"A"_s));
        // With true the steps open on UpdateCard, with false on Alerts. In both cases
        // PointageAndCaisse stays last.
        QCOMPARE(dashboardSteps(in, true).first(), DashboardStep::UpdateCard);
        QCOMPARE(dashboardSteps(in, false).first(), DashboardStep::Alerts);
        QCOMPARE(dashboardSteps(in, false).last(), DashboardStep::PointageAndCaisse);
    }

    void money_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        // Amounts get two decimals and a euro sign with no space.
        QTest::newRow("12.5") << 12.5 << u"12.50€"_s;
        QTest::newRow("-3") << -3.0 << u"-3.00€"_s;
        QTest::newRow("1234.567") << 1234.567 << u"1234.57€"_s;
        // A double holds 1.005 and 2.675 just below their decimal values, so plain binary rounding
        // would give 1.00 and 2.67. The expected texts require rounding the written decimal value.
        QTest::newRow("1.005 exact") << 1.005 << u"1.01€"_s;
        QTest::newRow("2.675 exact") << 2.675 << u"2.68€"_s;
        QTest::newRow("0.999") << 0.999 << u"1.00€"_s;
        // -0.004 rounds to zero but keeps its minus sign.
        QTest::newRow("-0.004 keeps its sign") << -0.004 << u"-0.00€"_s;
    }

    void money()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(::qvtFigureMoneyText(amount), text);
    }

    void toneColor_data()
    {
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QColor>("color");
        // Tones are trimmed and matched without regard to case. success and up give green, danger
        // and down give red, and anything else, empty included, gives amber.
        QTest::newRow("success") << u" Success "_s << KitColor::green;
        QTest::newRow("up") << u"up"_s << KitColor::green;
        QTest::newRow("danger") << u"DANGER"_s << KitColor::red;
        QTest::newRow("down") << u"down"_s << KitColor::red;
        QTest::newRow("warning") << u"warning"_s << KitColor::amber;
        QTest::newRow("empty") << QString() << KitColor::amber;
    }

    void toneColor()
    {
        QFETCH(QString, tone);
        QFETCH(QColor, color);
        QCOMPARE(::toneColor(tone), color);
    }

    void featherIcon_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        // Names are trimmed and lower-cased before the lookup. Unknown and empty names fall back
        // to alert-circle.
        QTest::newRow("known, any case") << u" Thermometer "_s << u"thermometer"_s;
        QTest::newRow("check-square") << u"check-square"_s << u"check-square"_s;
        QTest::newRow("unknown") << u"rocket"_s << u"alert-circle"_s;
        QTest::newRow("empty") << QString() << u"alert-circle"_s;
    }

    void featherIcon()
    {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QCOMPARE(::featherIcon(name), icon);
    }

    // W, the width the cards fill (the page less its two 10-pixel margins):
    // 768 is narrow, 769 wide, and every step follows the same W (top
    // cards, chart and loss card, HACCP grid, last block); each width is
    // rendered to a PNG file in the build tree.
    void arrangementByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("sideBySide");
        // W is the page width less 20. 788 gives W 768, which is narrow with two HACCP columns;
        // 789 gives W 769, which is wide with four.
        QTest::newRow("W 768") << 788 << 2 << false;
        QTest::newRow("W 769") << 789 << 4 << true;
        // At 779, W is 759, so the page is laid out narrow even though the page itself is wider
        // than 768.
        QTest::newRow("page 779") << 779 << 2 << false; // the page wide, W narrow: narrow throughout
    }

    void arrangementByWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(bool, sideBySide);
        DashboardReplyBuilder builder;
        builder.alert(u"warning"_s, u"thermometer"_s, u"Il faut relever la température et nettoyer 3 éléments depuis hier"_s,
                      u"temperature_due"_s, u"midi"_s)
            .alert(u"danger"_s, u"x-circle"_s, u"2 anomalies HACCP aujourd'hui"_s, u"haccp_incidents"_s)
            .startPrompt(u"settings"_s)
            .employee(1, u"Julie Caron"_s, true, u"09:12"_s)
            .employee(2, u"Marc Petit"_s, false)
            .caisse(1, u"Fermer la caisse"_s, u"danger"_s, u"Fermeture automatique à 23:00"_s);
        // Five modules make five grid items, and the last one has index 4. With two columns it
        // sits at row 2, column 0; with four columns at row 1, column 0.
        for (const QString &key : {u"temperatures"_s, u"tracabilite"_s, u"nettoyage"_s, u"congelation"_s, u"huiles"_s})
            builder.haccpModule(key, key, u"2 aujourd'hui"_s, key == "temperatures"_L1 ? u"warning"_s : u"neutral"_s);
        DashboardTabInputs in;
        builder.monthOfBars(30, 12).lossAlert(u"danger"_s, u"x-circle"_s, u"Pertes"_s, 12, u"-"_s);
        in.result = record(builder);
        auto tab = page(in, width);
        QCOMPARE(tab->layoutWidth(), double(width - 20));
        QCOMPARE(tab->narrow(), !sideBySide);
        // The top cards: narrow "à encaisser" over the two scores; wide one row.
        const QRect unpaid = placed(find(tab.get(), u"dashboardKpiUnpaid"_s), tab.get());
        const QRect rent = placed(find(tab.get(), u"dashboardKpiRent"_s), tab.get());
        QCOMPARE(unpaid.top() == rent.top(), sideBySide);
        // The chart and the loss card: side by side only when wide.
        const QRect chart = placed(tab->chartCard(), tab.get());
        // The loss card is looked up through shown(), so a hidden leftover from the first layout
        // pass is not picked.
        const QRect loss = placed(shown<QWidget>(tab.get(), u"dashboardLossCard"_s).value(0), tab.get());
        QCOMPARE(chart.right() < loss.left() && chart.top() == loss.top(), sideBySide);

        auto *grid = find(tab.get(), u"dashboardHaccpGrid"_s);
        QVERIFY(grid);
        auto *layout = qobject_cast<QGridLayout *>(grid->layout());
        QCOMPARE(layout->count(), 5);
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        layout->getItemPosition(4, &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(row, 4 / columns);
        QCOMPARE(column, 4 % columns);
        // Every card takes one slot of the columns, the last one included.
        const QList<QWidget *> cards = grid->findChildren<QWidget *>(u"dashboardHaccpCard"_s);
        QCOMPARE(cards.size(), 5);
        // One slot is the grid width less its 10-pixel gaps, divided by the columns. For example,
        // 748 wide with 2 columns gives (748 − 10) / 2 = 369. A 2-pixel tolerance absorbs
        // rounding.
        const int slot = (grid->width() - 10 * (columns - 1)) / columns;
        QVERIFY2(qAbs(cards.last()->width() - slot) <= 2, qPrintable(QString::number(cards.last()->width())));

        // The time-clock card depends on the QR state fetched from the fake backend. QTRY keeps
        // the event loop running for up to 5 s until that state arrives.
        QTRY_VERIFY_WITH_TIMEOUT(tab->pointageSurface()->state()->state().has_value(), 5000);
        QCoreApplication::processEvents();
        const QRect clock = placed(shown<QWidget>(tab.get(), u"dashboardPointageCard"_s).value(0), tab.get());
        const QRect caisse = placed(find(tab.get(), u"dashboardCaisseCard"_s), tab.get());
        if (sideBySide)
            QVERIFY(clock.right() < caisse.left() && qAbs(clock.top() - caisse.top()) <= 1);
        else
            QVERIFY(clock.bottom() < caisse.top());

        // The renders directory sits beside the executable, and each width's image is named after
        // the page width.
        const QDir renders(QCoreApplication::applicationDirPath() + u"/renders"_s);
        QVERIFY(renders.mkpath(u"."_s));
        const QString file = renders.filePath(u"dashboard-%1.png"_s.arg(width));
        QVERIFY(tab->grab().save(file));
        QVERIFY(QFileInfo(file).size() > 0);
    }

    // The chart stays across the page's layouts: a new record moves its bars
    // over 240 ms; the same record again (a busy flag) moves nothing.
    void chartBarsAnimateThroughThePage()
    {
        DashboardTabInputs in;
        in.result = record(DashboardReplyBuilder().monthOfBars(30, 12, 1200));
        auto tab = page(in, 1000);
        // The QPointer turns null if the chart is destroyed, so the equality checks that follow
        // show the same chart object survives each rebuild.
        QPointer<DashboardIndicators::ChartCard> chart = tab->chartCard();
        QVERIFY(chart);
        QCOMPARE(chart->animationMs, 240);
        QVERIFY(!chart->animating());
        const qreal before = chart->barRect(0).height();
        // caisseBusy changes the inputs but not the record, so the chart must not animate.
        in.caisseBusy = true; // a rebuild with the same record
        tab->setInputs(in);
        QCOMPARE(tab->chartCard(), chart.data());
        QVERIFY(!chart->animating());
        // A new record with the same days starts an animation. QTRY_VERIFY waits for it to end,
        // after which bar 0 must be taller than before.
        in.result = record(DashboardReplyBuilder().monthOfBars(30, 12, 300)); // the same days, taller bars
        tab->setInputs(in);
        QCOMPARE(tab->chartCard(), chart.data());
        QVERIFY(chart->isVisibleTo(tab.get()));
        QVERIFY(chart->animating());
        QTRY_VERIFY(!chart->animating());
        QVERIFY(chart->barRect(0).height() > before);
        // A narrow page keeps the same chart too.
        tab->resize(700, 1400);
        QCOMPARE(tab->chartCard(), chart.data());
        QVERIFY(tab->narrow());
    }

    // Without the time clock the cash register takes the whole width.
    void cashRegisterAlone()
    {
        DashboardTabInputs in;
        // With the time-clock module off, no time-clock card exists. The cash-register card's
        // parent then spans the whole width of the combined block.
        in.result = record(DashboardReplyBuilder().permission(u"module_pointage"_s, false));
        auto tab = page(in, 1000);
        QVERIFY(!find(tab.get(), u"dashboardPointageCard"_s));
        auto *block = find(tab.get(), u"dashboardPointageCaisse"_s);
        QCOMPARE(find(tab.get(), u"dashboardCaisseCard"_s)->parentWidget()->width(), block->width());
    }

    // The combined form: five pieces, each highlight tapping a copy with its action.
    void combinedAlert()
    {
        QVTDashboardAlert alert;
        alert.tone = u"warning"_s;
        alert.text = u"Il faut relever la température et nettoyer 3 éléments depuis hier"_s;
        alert.action = u"temperature_due"_s;
        alert.slot_key = u"midi"_s;
        // The combined text splits into five pieces: plain words alternate with the two tappable
        // phrases, and the last piece ends with a full stop.
        QCOMPARE(DashboardAlertLine::combinedPieces(alert.text),
                 (QStringList{u"Il faut"_s, u"relever la température"_s, u"et"_s, u"nettoyer 3 éléments"_s,
                              u"depuis hier."_s}));
        QList<QVTDashboardAlert> tapped;
        DashboardAlertLine line(alert, true, [&](const QVTDashboardAlert &a) { tapped << a; });
        QVERIFY(line.combined());
        // A combined line has no whole-line tap; each highlighted phrase is its own link.
        QVERIFY(!line.hasTapAction());
        // The link text is the action. The copy passed to the callback keeps slot_key only when
        // the link matches the alert's own action, so "cleaning_due" arrives with an empty
        // slot_key.
        Q_EMIT line.label()->linkActivated(u"temperature_due"_s);
        Q_EMIT line.label()->linkActivated(u"cleaning_due"_s);
        QCOMPARE(tapped.size(), 2);
        QCOMPARE(tapped.at(0).action, u"temperature_due"_s);
        QCOMPARE(tapped.at(0).slot_key, u"midi"_s);
        QCOMPARE(tapped.at(1).action, u"cleaning_due"_s);
        QVERIFY(tapped.at(1).slot_key.isEmpty());
        // Text without "depuis hier" still gets a closing piece, "aujourd'hui.".
        QCOMPARE(DashboardAlertLine::combinedPieces(u"Il faut relever la température et nettoyer"_s).last(),
                 u"aujourd'hui."_s);
    }

    // The plain form: key phrases and amounts in bold, the whole line taps
    // through; an empty action is inert; an unknown icon is alert-circle.
    void plainAlert()
    {
        QVTDashboardAlert alert;
        alert.icon = u"rocket"_s;
        alert.text = u"Il faut relever la température et nettoyer 3 éléments depuis hier"_s;
        alert.action = u"cleaning_due"_s;
        QList<QVTDashboardAlert> tapped;
        DashboardAlertLine line(alert, true, [&](const QVTDashboardAlert &a) { tapped << a; });
        QVERIFY(!line.combined());
        // The unknown icon "rocket" falls back to alert-circle.
        QCOMPARE(line.iconName(), u"alert-circle"_s);
        QStringList bold;
        for (const auto &[text, isBold] : DashboardAlertLine::plainSpans(alert.text)) {
            if (isBold)
                bold << text;
        }
        QCOMPARE(bold, (QStringList{u"relever la température"_s, u"nettoyer 3 éléments"_s}));
        // Amounts ending in € become bold spans, with the plain text around them kept in separate
        // spans in order.
        QCOMPARE(DashboardAlertLine::plainSpans(u"Pertes : 12,50€ et 3€"_s),
                 (QList<QPair<QString, bool>>{{u"Pertes : "_s, false}, {u"12,50€"_s, true}, {u" et "_s, false},
                                              {u"3€"_s, true}}));
        line.resize(400, 60);
        line.show();
        // With no position given, the click lands at the line's centre and triggers the whole-line
        // tap.
        QTest::mouseClick(&line, Qt::LeftButton);
        QCOMPARE(tapped.size(), 1);
        QCOMPARE(tapped.first().action, u"cleaning_due"_s);

        alert.action.clear();
        DashboardAlertLine inert(alert, true, [&](const QVTDashboardAlert &a) { tapped << a; });
        inert.resize(400, 60);
        inert.show();
        // An empty action makes the line inert, so the count stays at 1.
        QTest::mouseClick(&inert, Qt::LeftButton);
        QCOMPARE(tapped.size(), 1);
    }

    void pointageStatus_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("noWork");
        QTest::addColumn<QString>("startHm");
        QTest::addColumn<QString>("endHm");
        QTest::addColumn<QString>("status");
        // A running user shows the start time, a user who did not work shows a fixed phrase, and
        // otherwise the last end time is shown. A missing time prints as --h--.
        QTest::newRow("running") << true << false << u"09:12"_s << QString() << u"a commencé à 09:12"_s;
        QTest::newRow("running, no start") << true << false << QString() << QString() << u"a commencé à --h--"_s;
        QTest::newRow("no work") << false << true << QString() << QString() << u"n'a pas travaillé aujourd'hui"_s;
        QTest::newRow("ended") << false << false << QString() << u"17:30"_s << u"a terminé à 17:30"_s;
        QTest::newRow("ended, no end") << false << false << QString() << QString() << u"a terminé à --h--"_s;
    }

    void pointageStatus()
    {
        QFETCH(bool, running);
        QFETCH(bool, noWork);
        QFETCH(QString, startHm);
        QFETCH(QString, endHm);
        QFETCH(QString, status);
        QVTPointageUser user;
        user.running = running;
        user.no_work_today = noWork;
        user.start_hm = startHm;
        user.last_end_hm = endHm;
        QCOMPARE(qvtPointageStatusText(user), status);
    }

    // The rows: toggles only once the QR state says manual mode; busy rings;
    // avatars fetched from the backend, with the fallback square on a 404;
    // rebuilds keep the header and its state.
    void pointageRows()
    {
        // Julie's picture is served by the backend; Marc's path is not.
        const QString picture = backend->origin() + u"/img/julie.png"_s;
        const QString missing = backend->origin() + u"/img/none.png"_s;
        DashboardReplyBuilder builder;
        builder.employee(1, u"Julie"_s, true, {}, {}, false, picture).employee(2, u"Marc"_s, false, {}, {}, true, missing);
        QList<qint64> toggled;
        DashboardTabInputs in;
        in.result = record(builder);
        in.onTogglePointage = [&](const QVTPointageUser &u) { toggled << u.id; };
        // User 2 is marked busy, so its toggle shows a ring and ignores taps.
        in.busyPointageUserIds = {2};
        // The QR endpoint first reports "qr" mode, in which no toggles appear.
        qrMode = u"qr"_s;
        auto tab = page(in, 1000);
        PointageQrSurface *surface = tab->pointageSurface();
        QVERIFY(surface);
        // Before the state is known, and in QR mode: no toggle, the pills stay.
        QVERIFY(tab->findChildren<DashboardPointageToggle *>().isEmpty());
        QCOMPARE(tab->findChildren<QWidget *>(u"dashboardPointagePill"_s).size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(surface->state()->state().has_value(), 5000);
        QVERIFY(shown<DashboardPointageToggle>(tab.get()).isEmpty());
        // Julie's start time is empty, so her status shows --h--.
        QCOMPARE(shown<QLabel>(tab.get(), u"dashboardPointageStatus"_s).value(0)->text(), u"a commencé à --h--"_s);

        // Manual mode: a rebuild keeps the same header, which asks again only on its timer.
        qrMode = u"manual"_s;
        // The refresh is awaited so the state is "manual" before the request count is taken.
        QVERIFY(await(surface->state()->refresh()).ok());
        const int asked = backend->countTo(FakeBackend::api(u"/pointage_qr.php"_s));
        in.apiClient = client;
        // Two rebuilds must reuse the same header object and send no new QR request, with its
        // refresh timer still running.
        tab->setInputs(in);
        tab->setInputs(in);
        QCoreApplication::processEvents();
        QCOMPARE(tab->pointageSurface(), surface);
        QCOMPARE(backend->countTo(FakeBackend::api(u"/pointage_qr.php"_s)), asked);
        QVERIFY(surface->state()->timer().isActive());
        const QList<DashboardPointageToggle *> toggles = shown<DashboardPointageToggle>(tab.get());
        QCOMPARE(toggles.size(), 2);
        QVERIFY(toggles.at(0)->running() && !toggles.at(0)->busy());
        QVERIFY(toggles.at(1)->busy());
        // The tap on the busy row is ignored, so only user 1 is recorded.
        toggles.at(1)->tap();
        toggles.at(0)->tap();
        QCOMPARE(toggled, QList<qint64>{1});

        const QList<PersonAvatar *> avatars = shown<PersonAvatar>(tab.get());
        QCOMPARE(avatars.size(), 2);
        // The first avatar ends up showing the served PNG. The second one's request reaches the
        // backend but finds no picture, so that avatar shows no picture.
        QTRY_VERIFY_WITH_TIMEOUT(avatars.at(0)->showsPicture(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(backend->countTo(u"/img/none.png"_s) >= 1, 5000);
        QVERIFY(!avatars.at(1)->showsPicture());

        // No employees: the header and the empty line only.
        in.result = record(DashboardReplyBuilder());
        tab->setInputs(in);
        QCoreApplication::processEvents();
        QCOMPARE(shown<QWidget>(tab.get(), u"dashboardPointageEmpty"_s).size(), 1);
        QVERIFY(shown<QWidget>(tab.get(), u"dashboardPointageRow"_s).isEmpty());
    }

    // A refresh builds again only the cards whose figures changed, in place
    // in the same column; the others stay, their taps reaching the actions
    // handed last.
    void refreshBuildsOnlyWhatChanged()
    {
        DashboardTabInputs in;
        in.result = record(DashboardReplyBuilder::busyDay(0));
        in.apiClient = client;
        QStringList tapped;
        in.onAlertTap = [&tapped](const QVTDashboardAlert &) { tapped << u"avant"_s; };
        auto tab = page(in, 1280);
        // QPointers record which blocks survive a rebuild: a deleted block reads null.
        const QPointer<QWidget> column = find(tab.get(), u"dashboardColumn"_s);
        const QPointer<QWidget> alerts = find(tab.get(), u"dashboardAlerts"_s);
        const QPointer<QWidget> cashAndClock = find(tab.get(), u"dashboardPointageCaisse"_s);
        const QPointer<QWidget> topCards = find(tab.get(), u"dashboardTopCards"_s);
        QVERIFY(column && alerts && cashAndClock && topCards);

        // A new order moves the unpaid figure; the actions are handed anew.
        in.result.kpis.unpaid_amount += 10;
        in.onAlertTap = [&tapped](const QVTDashboardAlert &) { tapped << u"après"_s; };
        tab->setInputs(in);
        // Posted DeferredDelete events are delivered so widgets replaced through deleteLater are
        // actually destroyed and their QPointers clear.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(column);
        QCOMPARE(find(tab.get(), u"dashboardColumn"_s), column.data());
        // Only the top cards are rebuilt. The column, the alerts and the cash/clock block stay the
        // same objects.
        QVERIFY(!topCards);
        QCOMPARE(shown<DashboardIndicators::FigureCard>(tab.get(), u"dashboardKpiUnpaid"_s).value(0)->props().value,
                 qvtFigureMoneyText(96.4));
        QVERIFY(alerts && alerts->isVisibleTo(tab.get()));
        QVERIFY(cashAndClock && cashAndClock->isVisibleTo(tab.get()));
        for (DashboardAlertLine *line : alerts->findChildren<DashboardAlertLine *>()) {
            if (!line->combined()) {
                // The first non-combined line is kept from the earlier build, yet its tap reaches
                // the newest onAlertTap.
                line->tap(); // "Il faut nettoyer…"
                break;
            }
        }
        QCOMPARE(tapped, QStringList{u"après"_s});

        // A busy flag: the cash register's card alone, beside the same time clock.
        const QPointer<QWidget> newTopCards = find(tab.get(), u"dashboardTopCards"_s);
        const QPointer<QWidget> caisse = find(tab.get(), u"dashboardCaisseCard"_s);
        const QPointer<QWidget> clockRow = find(tab.get(), u"dashboardPointageRow"_s);
        QVERIFY(caisse && clockRow);
        // Only the busy flag changes, so only the cash-register card is replaced; the time-clock
        // row and the other blocks stay.
        in.ticketXBusy = true;
        tab->setInputs(in);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!caisse);
        QVERIFY(cashAndClock && clockRow && newTopCards && alerts);
        QVERIFY(shown<DashboardOutlineButton>(tab.get(), u"dashboardTicketX"_s).value(0)->busy());
        QVERIFY(shown<QWidget>(tab.get(), u"dashboardCaisseCard"_s).value(0)->isVisibleTo(tab.get()));

        // A loss line moves: the loss card alone, beside the same chart.
        const QPointer<QWidget> block = find(tab.get(), u"dashboardChartAndLoss"_s);
        const QPointer<QWidget> lossCard = find(tab.get(), u"dashboardLossCard"_s);
        QVERIFY(block && lossCard && tab->chartCard());
        const QSize lossSize = lossCard->size();
        in.result.loss_alerts[1].amount = 99;
        tab->setInputs(in);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(block && !lossCard && newTopCards);
        QCOMPARE(tab->chartCard()->parentWidget(), block.data());
        const QList<QWidget *> losses = shown<QWidget>(tab.get(), u"dashboardLossCard"_s);
        QCOMPARE(losses.size(), 1);
        QCOMPARE(losses.first()->size(), lossSize);
    }

    // New inputs keep the place the user scrolled to.
    void rebuildKeepsTheScroll()
    {
        DashboardTabInputs in;
        in.result = QVTDashboardResult::fromApiJson(DashboardReplyBuilder::busyDay(0).build());
        auto tab = page(in, 1000);
        // At 400 high the content overflows, so the scroll bar has a range greater than 300.
        tab->resize(1000, 400);
        QCoreApplication::processEvents();
        auto *bar = find<QScrollArea>(tab.get(), u"dashboardScroll"_s)->verticalScrollBar();
        QVERIFY(bar->maximum() > 300);
        bar->setValue(300);
        tab->setInputs(in);
        // Restoring the scroll position may come after a deferred layout, hence the polling for up
        // to 2 s.
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 300, 2000);
    }

    // The cash register: print buttons only when open ("is_open" 2 is
    // closed); X busy rings X, leaves Z usable and disables the main button.
    void cashRegisterCard()
    {
        int actions = 0;
        int zPrints = 0;
        DashboardTabInputs in;
        // is_open 1 shows the print buttons. The danger tone makes the main button red.
        in.result = record(DashboardReplyBuilder().caisse(1, u"Fermer la caisse"_s, u"danger"_s));
        in.ticketXBusy = true;
        in.onCaisseAction = [&] { ++actions; };
        in.onPrintTicketZ = [&] { ++zPrints; };
        auto tab = page(in, 1000);
        auto *x = find<DashboardOutlineButton>(tab.get(), u"dashboardTicketX"_s);
        auto *z = find<DashboardOutlineButton>(tab.get(), u"dashboardTicketZ"_s);
        auto *main = find<DashboardOutlineButton>(tab.get(), u"dashboardCaisseMain"_s);
        QVERIFY(x && z && main);
        // A busy X shows a ring and is disabled, and it disables the main button too, while Z
        // stays usable.
        QVERIFY(x->busy() && !x->isEnabled());
        QVERIFY(!z->busy() && z->isEnabled());
        QVERIFY(!main->isEnabled());
        QCOMPARE(main->props().color, KitColor::red);
        QTest::mouseClick(z, Qt::LeftButton);
        QCOMPARE(zPrints, 1);

        in.ticketXBusy = false;
        // is_open 2 is closed: both print buttons are gone, and the main button is enabled and
        // green.
        in.result = record(DashboardReplyBuilder().caisse(2, u"Ouvrir la caisse"_s, u"success"_s));
        tab->setInputs(in);
        QCoreApplication::processEvents();
        QVERIFY(shown<QWidget>(tab.get(), u"dashboardTicketX"_s).isEmpty());
        QVERIFY(shown<QWidget>(tab.get(), u"dashboardTicketZ"_s).isEmpty());
        main = shown<DashboardOutlineButton>(tab.get(), u"dashboardCaisseMain"_s).value(0);
        QVERIFY(main->isEnabled());
        QCOMPARE(main->props().color, KitColor::green);
        QTest::mouseClick(main, Qt::LeftButton);
        QCOMPARE(actions, 1);
    }
};

QTEST_MAIN(TestDashboardPage)
#include "tst_dashboard_page.moc"
