// The editor's secondary actions: covers, history, merge, table and print.

#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "order_actions_fixture.h"
#include "frame/icons.h"
#include "frame/modal_select.h"
#include "frame/site_buttons.h"
#include "frame/white_field.h"
#include "pos/mobile_api_client_cash_register.h"
#include "pos/order_header_buttons.h"
#include "pos/order_layout_lab_page_state.h"
#include "pos/order_merge_dialog.h"
#include "pos/order_timeline_dialog.h"
#include "test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QScopeGuard>
#include <QLabel>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each endpoint path is built once through FakeBackend::api, so handler registrations and request
// lookups below match on the same string.
const QString kSecondaryCoversPath = FakeBackend::api(u"/order_covers.php"_s);
const QString kSecondaryMergePath = FakeBackend::api(u"/order_merge.php"_s);
const QString kSecondaryOrderPath = FakeBackend::api(u"/order.php"_s);

// Minimal order payload. Its reference is "R" followed by the id, so id 7 gives "R7". Its mode is
// "sp", the mode the table test uses before switching to "ae".
QJsonObject secondaryOrderJson(qint64 id)
{
    return QJsonObject{{u"id"_s, id}, {u"reference"_s, u"R%1"_s.arg(id)}, {u"mode"_s, u"sp"_s}};
}

// Save action that always fails. The co_return makes the function a coroutine, so the exception is
// stored in the returned task and surfaces when the covers dialog awaits it, not at the call.
QCoro::Task<> secondaryFailing(qint64)
{
    throw std::runtime_error("boom");
    co_return;
}

} // namespace

// Every test function and data row gets fresh fixture state through init and cleanup. The fixture
// supplies backend, client and the deleted, shown, updates and notices lists that the page-state
// tests read.
class TestOrderSecondaryActions : public QObject, public OrderActionsFixture
{
    Q_OBJECT

    std::unique_ptr<OrderLayoutLabPageState> stateWith(qint64 id)
    {
        // Builds page state for the given id with merging enabled. Id 0 is the demo order in the
        // timeline test, and 5 is the order the other state tests act on.
        OrderLayoutLabPageConfig config = configFor(Order::fromApiJson(secondaryOrderJson(id)));
        config.canMerge = true;
        auto state = std::make_unique<OrderLayoutLabPageState>(config);
        // The order and mode are also assigned on the state itself, so each test starts with the
        // state already holding this order in mode "sp".
        state->order = *config.order;
        state->orderMode = u"sp"_s;
        return state;
    }

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // With a current count of 8, only card 0 is marked selected and cards 1 to 6 are not. Tapping
    // card 3 starts a save of 3 for order 5.
    void coversCards()
    {
        backend->on("POST", kSecondaryCoversPath, FakeReply::json(QJsonObject{{u"ok"_s, true}}));
        QList<qint64> changed;
        OrderCoversDialog dialog(8, qvtOrderCoversSaveAction(client, 5, [&](qint64 n) { changed.append(n); }));
        QVERIFY(dialog.card(0)->props().selected);
        for (int n = 1; n <= 6; ++n)
            QVERIFY(!dialog.card(n)->props().selected);
        dialog.card(3)->tap();
        QVERIFY(dialog.saving());
        // While that save runs, card 4 has no tap action, so a second tap cannot start another
        // save.
        QVERIFY(!dialog.card(4)->hasTapAction());
        // The callback only fires once the asynchronous reply arrives, hence the retrying compare.
        QTRY_COMPARE(changed, QList<qint64>{3});
        QCOMPARE(backend->requestsTo(kSecondaryCoversPath).first().json().toObject(),
                 (QJsonObject{{u"order_id"_s, 5}, {u"cover_count"_s, 3}}));
        // The tooltip includes the count when one is known and drops the suffix for std::nullopt.
        QCOMPARE(qvtCoversTooltip(8), u"Nombre de couverts : 8"_s);
        QCOMPARE(qvtCoversTooltip(std::nullopt), u"Nombre de couverts"_s);
    }

    void coversIconIsAForkAndKnife()
    {
        // Our own drawing: two pieces side by side, a clear gap between them.
        const QImage icon = qvtIconPixmap(u":/assets/images/fork-knife.svg"_s, Qt::black, 48).toImage();
        // Rendered at 48 px. Columns 0–23 and 30–47 must each have over 100 pixels with alpha
        // above 128. Columns 25–29 must have none. Column 24 is checked by neither range.
        QVERIFY(!icon.isNull());
        const auto inked = [&icon](int fromX, int toX) {
            int count = 0;
            for (int y = 0; y < icon.height(); ++y)
                for (int x = fromX; x < toX; ++x)
                    count += qAlpha(icon.pixel(x, y)) > 128;
            return count;
        };
        QVERIFY(inked(0, 24) > 100);  // the fork
        QVERIFY(inked(30, 48) > 100); // the knife
        QCOMPARE(inked(25, 30), 0);
        // The button shows it with the count, in either theme.
        const ThemeMode mode = qvtThemeMode();
        // Restores the theme that was active before the loop, even when a failing QCOMPARE returns
        // early.
        const auto restore = qScopeGuard([mode] { qvtApplyTheme(mode); });
        Order order = Order::fromApiJson(secondaryOrderJson(5));
        order.cover_count = 4;
        const QString shots = QCoreApplication::applicationDirPath() + u"/shots"_s;
        // Screenshots go to "shots" beside the test binary. mkpath creates the folder, since save
        // would fail without it.
        QDir().mkpath(shots);
        for (ThemeMode theme : {ThemeMode::Dark, ThemeMode::Light}) {
            qvtApplyTheme(theme);
            OrderCoversButton button(order, client, {});
            button.resize(button.sizeHint());
            QCOMPARE(button.toolTip(), u"Nombre de couverts : 4"_s);
            QVERIFY(button.grab().save(shots + (theme == ThemeMode::Dark ? u"/covers_dark.png"_s : u"/covers_light.png"_s)));
        }
    }

    // Rejected rows cover zero, negative, non-numeric, whitespace-only and 2147483648, one past
    // the 32-bit signed maximum. " 12 " is accepted despite its surrounding spaces.
    void customCovers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sent");
        QTest::newRow("zero") << u"0"_s << false;
        QTest::newRow("negative") << u"-2"_s << false;
        QTest::newRow("letters") << u"abc"_s << false;
        QTest::newRow("empty") << u" "_s << false;
        QTest::newRow("too large") << u"2147483648"_s << false;
        QTest::newRow("twelve") << u" 12 "_s << true;
    }
    void customCovers()
    {
        QFETCH(QString, text);
        QFETCH(bool, sent);
        backend->on("POST", kSecondaryCoversPath, FakeReply::json(QJsonObject{{u"ok"_s, true}}));
        // There is no current count here. Tapping card 0 switches the dialog into custom entry, as
        // customMode() confirms.
        OrderCoversDialog dialog(std::nullopt, qvtOrderCoversSaveAction(client, 5, {}));
        dialog.card(0)->tap();
        QVERIFY(dialog.customMode());
        dialog.customField()->setText(text);
        dialog.saveCustom();
        // Each rejected input shows the same message, leaves saving false and sends no request.
        if (!sent) {
            QCOMPARE(dialog.error(), u"Saisissez un nombre entier de couverts supérieur à zéro."_s);
            QVERIFY(!dialog.saving());
            QCOMPARE(backend->countTo(kSecondaryCoversPath), 0);
            return;
        }
        QTRY_COMPARE(backend->countTo(kSecondaryCoversPath), 1);
        // The padded text " 12 " arrives as the integer 12 in cover_count.
        QCOMPARE(backend->requestsTo(kSecondaryCoversPath).first().json().toObject().value(u"cover_count"_s).toInteger(), 12);
    }

    void coversFailures()
    {
        // A 400 reply carrying a message. The save task still completes without throwing, and the
        // dialog reports the server's text through error().
        backend->on("POST", kSecondaryCoversPath, FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Refusé."_s}}, 400));
        OrderCoversDialog refused(2, qvtOrderCoversSaveAction(client, 5, {}));
        QVERIFY(await(refused.save(4)).ok());
        QCOMPARE(refused.error(), u"Refusé."_s);
        QVERIFY(!refused.saving());
        // When the action throws, the dialog shows its own generic message and clears saving.
        // Cards become tappable again so the user can retry.
        OrderCoversDialog broken(2, &secondaryFailing);
        QVERIFY(await(broken.save(4)).ok());
        QCOMPARE(broken.error(), u"Impossible d’enregistrer les couverts."_s);
        QVERIFY(!broken.saving() && broken.card(4)->hasTapAction());
        // The demo order sends nothing but takes the count.
        QList<qint64> changed;
        // Order id 0 takes the count locally. The request count stays at the 1 left by the refused
        // save above.
        OrderCoversDialog demo(std::nullopt, qvtOrderCoversSaveAction(client, 0, [&](qint64 n) { changed.append(n); }));
        QVERIFY(await(demo.save(2)).ok());
        QCOMPARE(changed, QList<qint64>{2});
        QCOMPARE(backend->countTo(kSecondaryCoversPath), 1);
    }

    void timelineFetch()
    {
        const QString path = FakeBackend::api(u"/order_timeline.php"_s);
        // The events list mixes two objects with a bare string. Only the two objects become
        // events.
        backend->on("GET", path, FakeReply::json(qvtQuotedJson(
                                     "{'events': [{'action_label': 'Paiement', 'details': ' 10€ ', 'tone': 'success'},"
                                     " 'texte', {'action_label': 'Créée', 'source': 'mobile_app'}]}")));
        const auto events = await(fetchOrderTimeline(*client, 5));
        QCOMPARE(events.value->size(), 2);
        // The fetch asks for order 5 with a limit of 300.
        QCOMPARE(backend->requestsTo(path).first().rawQuery, u"order_id=5&limit=300"_s);
        // The title joins the label and the trimmed details: "Paiement" plus " 10€ " gives
        // "Paiement 10€".
        QCOMPARE(qvtTimelineTitle(events.value->at(0)), u"Paiement 10€"_s);
        // The same source, mobile_app, is labelled differently by context: "Cuisine" for prepare,
        // "Caisse" for order.
        QCOMPARE(qvtTimelineMeta(events.value->at(1), u"prepare"_s), u"Cuisine"_s);
        QCOMPARE(qvtTimelineMeta(events.value->at(1), u"order"_s), u"Caisse"_s);
        // When events is an object instead of an array, the fetch yields an empty list rather than
        // failing.
        backend->on("GET", path, FakeReply::json(qvtQuotedJson("{'events': {'a': 1}}")));
        QVERIFY(await(fetchOrderTimeline(*client, 5)).value->isEmpty());
        // A body built with no events shows the empty-state message label.
        std::unique_ptr<QWidget> body(qvtBuildOrderTimelineBody({}, {}, u"order"_s));
        QCOMPARE(body->findChild<QLabel *>(u"timelineMessage"_s)->text(),
                 u"Aucune action enregistrée pour le moment."_s);
    }

    void timelineLooks_data()
    {
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QColor>("color");
        // Tone matching ignores surrounding spaces and case, so " Success " gets the success
        // colour. The unrecognised tone "info" gets the same colour as warning.
        QTest::newRow("success") << u" Success "_s << QColor(0xFF58D141);
        QTest::newRow("danger") << u"danger"_s << QColor(0xFFFF6961);
        QTest::newRow("warning") << u"warning"_s << QColor(0xFFFDA628);
        QTest::newRow("other") << u"info"_s << QColor(0xFFFDA628);
    }
    void timelineLooks()
    {
        QFETCH(QString, tone);
        QFETCH(QColor, color);
        QCOMPARE(qvtTimelineToneColor(tone).rgba(), color.rgba());
        // Icon names are trimmed and lowercased. A name outside the known set, such as "bell",
        // becomes "clock".
        QCOMPARE(qvtTimelineIconName(u" Shuffle"_s), u"shuffle"_s);
        QCOMPARE(qvtTimelineIconName(u"bell"_s), u"clock"_s);
        QCOMPARE(qvtTimelineSourceText(u" Borne "_s, u"prepare"_s), u"Borne"_s);
    }

    void timelineOfTheDemoOrder()
    {
        // Its notice is one the notice rules never show: nothing is fetched.
        auto state = stateWith(0);
        // For the demo order the modal call completes with no notice and no request of any kind.
        QVERIFY(await(state->openTimelineModal()).ok());
        QVERIFY(notices.isEmpty());
        QCOMPARE(backend->requests().size(), 0);
    }

    void mergeDialog()
    {
        // One handler serves both steps. A body with action "merge" is answered with that
        // destination id. Any other body gets the destination list with id 8 blocked.
        backend->on("POST", kSecondaryMergePath, [](const FakeRequest &request) {
            const QJsonObject body = request.json().toObject();
            if (body.value(u"action"_s).toString() == u"merge")
                return FakeReply::json(QJsonObject{{u"ok"_s, true}, {u"id"_s, body.value(u"destination_id"_s)}});
            return FakeReply::json(qvtQuotedJson(
                "{'destinations': [{'id': 7, 'reference': 'R7', 'table_number': ' 4 ', 'date': '2026-04-10 12:00:00'},"
                " {'id': 8, 'reference': 'R8', 'merge_block_reason': 'Note déjà payée.'}],"
                " 'source_block_reason': ''}"));
        });
        OrderMergeDialog dialog(client, 5);
        QCOMPARE(dialog.messageText(), u"Chargement des notes…"_s);
        QVERIFY(await(dialog.load()).ok());
        QCOMPARE(dialog.destinations()->size(), 2);
        // The padded table number " 4 " is trimmed in the destination text.
        QVERIFY(OrderMergeDialog::destinationText(dialog.destinations()->at(0)).startsWith(u"Commande R7 · Table 4 · "_s));
        QCOMPARE(dialog.messageText(), u"La note choisie gardera sa référence et son mode."_s);
        // Submitting is disabled until a destination is chosen. It stays disabled for a
        // destination that carries a block reason.
        QVERIFY(!dialog.canSubmit());
        dialog.select(8);
        QCOMPARE(dialog.blockReason(), u"Note déjà payée."_s);
        QVERIFY(!dialog.canSubmit());
        QVERIFY(await(dialog.submit()).ok());
        // Submitting blocked destination 8 sent nothing. The single request is the initial load.
        QCOMPARE(backend->countTo(kSecondaryMergePath), 1);
        dialog.select(7);
        QVERIFY(dialog.canSubmit());
        QSignalSpy merged(&dialog, &OrderMergeDialog::merged);
        QVERIFY(await(dialog.submit()).ok());
        QCOMPARE(merged.size(), 1);
        // The merged signal carries the destination id, and the request names source 5 and
        // destination 7.
        QCOMPARE(merged.first().first().toLongLong(), 7);
        const QJsonObject body = backend->requestsTo(kSecondaryMergePath).last().json().toObject();
        QCOMPARE(body, (QJsonObject{{u"action"_s, u"merge"_s}, {u"source_id"_s, 5}, {u"destination_id"_s, 7}}));
    }

    void mergeOpensTheKeptOrder_data()
    {
        QTest::addColumn<bool>("fetched");
        QTest::newRow("kept order fetched") << true;
        QTest::newRow("kept order missing") << false;
    }
    void mergeOpensTheKeptOrder()
    {
        QFETCH(bool, fetched);
        if (fetched)
            backend->on("GET", kSecondaryOrderPath, FakeReply::json(QJsonObject{{u"order"_s, secondaryOrderJson(7)}}));
        else
            backend->on("GET", kSecondaryOrderPath, FakeReply::json(QJsonObject{{u"message"_s, u"Introuvable"_s}}, 404));
        auto state = stateWith(5);
        // The opener stub returns source + 2, so merging order 5 keeps order 7.
        state->mergeDialogOpener = [](QWidget *, QVTMobileApiClient *, qint64 source) -> QCoro::Task<std::optional<qint64>> {
            co_return source + 2;
        };
        QVERIFY(await(state->mergeActiveOrder()).ok());
        // The source order is reported deleted in both rows. Only the handling of the kept order
        // differs.
        QCOMPARE(deleted, QList<qint64>{5});
        if (fetched) {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.first().id, qint64(7));
            QVERIFY(notices.isEmpty());
        } else {
            QVERIFY(shown.isEmpty());
            // When order 7 cannot be fetched (404), a notice tells the user where to find it
            // instead of opening it.
            QCOMPARE(notices, QStringList{u"Notes fusionnées. Retrouvez la note dans les commandes."_s});
        }
    }

    void tableAssignment()
    {
        QJsonObject fresh = secondaryOrderJson(5);
        fresh.insert(u"table_number"_s, u"12"_s);
        backend->on("GET", kSecondaryOrderPath, FakeReply::json(QJsonObject{{u"order"_s, fresh}}));
        auto state = stateWith(5);
        QList<qint64> asked;
        // The plan opener records which order it was asked for and returns table "12".
        state->tablePlanOpener = [&asked](QWidget *, QVTMobileApiClient *, qint64 id,
                                          QString) -> QCoro::Task<std::optional<QString>> {
            asked.append(id);
            co_return u"12"_s;
        };
        QVERIFY(await(state->openTableModal()).ok());
        QCOMPARE(asked, QList<qint64>{5});
        QCOMPARE(state->order.table_number, std::optional<QString>(u"12"_s));
        // After the plan returns, the order is refetched once. Both the state and the emitted
        // update carry table "12".
        QVERIFY(!updates.isEmpty());
        QCOMPARE(updates.first().table_number, std::optional<QString>(u"12"_s));
        QCOMPARE(backend->countTo(kSecondaryOrderPath), 1);
        QCOMPARE(notices, QStringList{u"Table assignée."_s});
        // In mode "ae" the table action returns without calling the opener, so asked keeps its
        // single entry.
        state->orderMode = u"ae"_s;
        QVERIFY(await(state->openTableModal()).ok());
        QCOMPARE(asked.size(), 1);
    }

    void printRunsOnce()
    {
        const QString printPath = FakeBackend::api(u"/order_print.php"_s);
        // The 100 ms reply delay keeps the first print in flight while the second is requested.
        backend->on("POST", printPath,
                    FakeReply::json(qvtQuotedJson("{'ok': true, 'mode': 'directory', 'directory_job': {'handled': true}}"))
                        .withDelay(100));
        auto state = stateWith(5);
        auto first = state->printActiveOrderFor(31);
        QVERIFY(state->printBusy);
        // A print started while printBusy is set completes without sending anything.
        QVERIFY(await(state->printActiveOrder()).ok());
        QVERIFY(await(std::move(first)).ok());
        QCOMPARE(backend->countTo(printPath), 1);
        // Only the first call's payment id, 31, reaches the backend, and printBusy is cleared once
        // that call finishes.
        QCOMPARE(backend->requestsTo(printPath).first().json().toObject().value(u"payment_id"_s).toInteger(), 31);
        QVERIFY(!state->printBusy);
    }
};

// Generates main, which runs every private slot with its data rows. The moc include is required
// because this .cpp file defines a Q_OBJECT class.
QTEST_MAIN(TestOrderSecondaryActions)
#include "tst_order_secondary_actions.moc"
