// The kitchen screen on screen: the grid, the cards' buttons and the contact
// dialog; and the zones settings card with its dialog.

#include "frame/white_site_dialog.h"
#include "frame/settings_controls.h"
#include "frame/site_buttons.h"
#include "frame/white_field.h"
#include "kitchen/preparation_card.h"
#include "kitchen/preparation_zones_settings.h"
#include "kitchen_fixture.h"
#include "frame/theme.h"
#include "paint_checks.h"

#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::Literals::StringLiterals;

// Shows the real preparation tab and zone settings widgets on top of the fixture's fake backend.
// tab() builds a PreparationTab from the fixture's config, pins its clock to kKitchenNow and uses
// an hour-long tick so only the first sync runs. It then sizes and shows the tab, starts the state
// and renders once. Dialog tests go through DialogRoute, whose transition time is set to zero for
// the whole run so dialogs open and close at once. Zone tests build PreparationZonesSettings from
// the fixture client, an edit flag and a callback, then call its state's load and assign, or a
// zone dialog state, directly.
class TestPreparationScreen : public QObject
{
    Q_OBJECT

    KitchenFixture f;

    std::unique_ptr<PreparationTab> tab(int width)
    {
        auto screen = std::make_unique<PreparationTab>(f.config(), nullptr, false);
        screen->state()->clock = [] { return kKitchenNow; };
        screen->state()->tickPeriod = std::chrono::hours(1);
        screen->resize(width, 900);
        screen->show();
        screen->state()->start();
        // Cards are drawn once here so grid can read them straight away, without waiting.
        screen->render();
        return screen;
    }

private Q_SLOTS:
    void initTestCase() { DialogRoute::transitionMs = 0; }
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    // At 700 px 2 columns hold the 4 cards in 2 rows; at 900 px 3 columns still need 2 rows (3 +
    // 1).
    void grid_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::newRow("700") << 700 << 2 << 2;
        QTest::newRow("900") << 900 << 3 << 2;
    }
    void grid()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, rows);
        for (qint64 id = 1; id <= 4; ++id)
            f.kitchen->orders.append(KitchenBackend::order(id));
        const auto screen = tab(width);
        QCOMPARE(screen->columns(), columns);
        const QList<PrepCard *> cards = screen->cards();
        QCOMPARE(cards.size(), 4);
        QSet<int> tops;
        for (PrepCard *card : cards)
            tops.insert(card->y());
        QCOMPARE(tops.size(), rows);
        const int cell = cards.first()->width();
        for (PrepCard *card : cards)
            QCOMPARE(card->width(), cell);
        // The step between neighbouring cards is one cell plus 10 px of gap.
        QCOMPARE(cards.at(1)->x() - cards.at(0)->x(), cell + 10);
        QCOMPARE(cards.at(0)->height(), cards.at(1)->height());
        // Against the pinned clock the first order shows 10:00 elapsed.
        QCOMPARE(cards.first()->elapsedText(), u"10:00"_s);
    }

    // An order that grows on screen keeps every piece of its card in place:
    // the card is measured with its new lines, not before they are shown.
    void growingCardKeepsItsPieces()
    {
        // The tab starts with two orders. Order 1 then gets four extra items and the config is fed
        // again, so its card must reach 6 line rows with a height equal to heightForWidth and its
        // pieces stacked without overlap.
        f.kitchen->orders.append(KitchenBackend::order(1));
        f.kitchen->orders.append(KitchenBackend::order(2));
        const auto screen = tab(1100);
        QTRY_COMPARE(screen->cards().size(), 2);
        QTRY_VERIFY(screen->cards().first()->isVisible());
        QJsonObject grown = f.kitchen->orders.first();
        QJsonArray items = grown.value(u"items"_s).toArray();
        for (int i = 0; i < 4; ++i)
            items.append(QJsonObject{{u"product_id"_s, 20 + i}, {u"name"_s, u"Supplément frites"_s},
                                     {u"quantity"_s, 1}});
        grown.insert(u"items"_s, items);
        f.kitchen->orders.replace(0, grown);
        screen->setConfig(f.config());
        QTRY_COMPARE(screen->cards().first()->lineRows().size(), 6);
        QApplication::processEvents();
        PrepCard *card = screen->cards().first();
        QCOMPARE(card->height(), card->heightForWidth(card->width()));
        // Header, lines, total and actions one under the other, none over another.
        auto *lines = card->findChild<QScrollArea *>(u"prepLinesScroll"_s);
        QWidget *total = card->findChild<QWidget *>(u"prepAmount"_s);
        QWidget *title = card->findChild<QWidget *>(u"prepTitle"_s);
        QVERIFY(lines && total && title);
        // At this width the grown lines fit their viewport without scrolling.
        QVERIFY(lines->widget()->height() <= lines->viewport()->height());
        const auto top = [card](QWidget *w) { return w->mapTo(card, QPoint(0, 0)).y(); };
        QVERIFY(top(title) + title->height() <= top(lines));
        QVERIFY(top(lines) + lines->height() <= top(total));
        QVERIFY(top(card->actionButtons().first()) + card->actionButtons().first()->height() <= card->height());
        // The other card of the row takes the same height.
        QCOMPARE(screen->cards().at(1)->height(), card->height());
    }

    // A card taller than the window scrolls its lines: its total and actions
    // stay in view.
    void tallCardStaysInTheWindow()
    {
        // Thirty items in a 640 px high window: each card stays within the window height, its
        // total stays fully visible and the first card's lines scroll instead.
        QJsonObject order = KitchenBackend::order(1);
        QJsonArray items;
        for (int i = 0; i < 30; ++i)
            items.append(QJsonObject{{u"product_id"_s, 100 + i}, {u"name"_s, QString(u"Article "_s + QString::number(i))},
                                     {u"quantity"_s, 1}});
        order.insert(u"items"_s, items);
        f.kitchen->orders.append(order);
        f.kitchen->orders.append(KitchenBackend::order(2));
        // Built by hand rather than with tab(), which always uses a 900 px height.
        auto screen = std::make_unique<PreparationTab>(f.config(), nullptr, false);
        screen->state()->clock = [] { return kKitchenNow; };
        screen->state()->tickPeriod = std::chrono::hours(1);
        screen->resize(1024, 640);
        screen->show();
        screen->state()->start();
        QTRY_COMPARE(screen->cards().size(), 2);
        QTRY_VERIFY(screen->cards().first()->isVisible());
        QApplication::processEvents();
        for (PrepCard *card : screen->cards()) {
            QVERIFY(card->height() <= screen->height());
            QWidget *total = card->findChild<QWidget *>(u"prepAmount"_s);
            QVERIFY(screen->rect().contains(QRect(total->mapTo(screen.get(), QPoint(0, 0)), total->size())));
        }
        auto *lines = screen->cards().first()->findChild<QScrollArea *>(u"prepLinesScroll"_s);
        QVERIFY(lines->verticalScrollBar()->maximum() > 0);
    }

    // "Accepter" and "Rejeter" read whole in a third of a card; in a box too
    // narrow for the icon the label stands alone.
    void labelledButtonsReadWhole_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("icon");
        QTest::newRow("Accepter, a third at 1440") << u"Accepter"_s << 111 << true;
        QTest::newRow("Rejeter, a third at 1440") << u"Rejeter"_s << 111 << true;
        QTest::newRow("Accepter, a third at 1024") << u"Accepter"_s << 96 << false;
        QTest::newRow("Rejeter, a third at 1024") << u"Rejeter"_s << 96 << true;
    }
    // At 111 px both labels fit beside the icon. At 96 px "Accepter" drops the icon but "Rejeter"
    // keeps it. At 40 px the label is cut with an ellipsis. A busy button, the fourth argument, at
    // 60 px shows only the spinner.
    void labelledButtonsReadWhole()
    {
        QFETCH(QString, label);
        QFETCH(int, width);
        QFETCH(bool, icon);
        PrepActionButton button(u"check"_s, label, QColor(0xFF58D141), false, [] {});
        button.resize(width, 44);
        QCOMPARE(button.shownLabel(), label);
        QCOMPARE(button.showsIcon(), icon);
        // Far too narrow: cut, never over the edge.
        button.resize(40, 44);
        QVERIFY(button.shownLabel().endsWith(u'…'));
        // Busy without room: the spinner alone.
        PrepActionButton busy(u"check"_s, label, QColor(0xFF58D141), true, [] {});
        busy.resize(60, 44);
        QVERIFY(busy.showsIcon());
        QVERIFY(busy.shownLabel().isEmpty());
    }

    // With no orders the tab shows its empty widget, whose accessible name carries the message.
    void emptyScreen()
    {
        const auto screen = tab(800);
        QVERIFY(screen->showsEmpty());
        QWidget *empty = screen->findChild<QWidget *>(u"prepEmpty"_s);
        QVERIFY(empty && empty->isVisible());
        QCOMPARE(empty->accessibleName(), u"Aucune commande en préparation."_s);
    }

    void buttonsAct()
    {
        f.kitchen->orders.append(KitchenBackend::order(1));
        const auto screen = tab(800);
        PrepCard *card = screen->cards().value(0);
        QVERIFY(card);
        // A counter order in preparation gets three actions, as in the rules tests; the first,
        // with the check icon, sends status 4.
        QCOMPARE(card->actionButtons().size(), 3);
        auto *done = qobject_cast<PrepMiniActionButton *>(card->actionButtons().at(0));
        QVERIFY(done && done->icon() == u"check"_s);
        done->tap();
        QTRY_COMPARE(f.kitchen->lastBody(u"/order_status.php"_s).value(u"status"_s).toInteger(), 4);
        QTRY_VERIFY(screen->state()->statusBusyIds.isEmpty());
        // A tap on a line toggles it, once the card is drawn again without
        // its busy status (the screen redraws on the next turn of the loop).
        const auto firstLine = [&screen]() -> TapWidget * {
            PrepCard *first = screen->cards().value(0);
            return first ? qobject_cast<TapWidget *>(first->lineRows().value(0)) : nullptr;
        };
        QTRY_VERIFY(firstLine() && firstLine()->hasTapAction());
        firstLine()->tap();
        QTRY_COMPARE(f.count(u"/order_item_prepare.php"_s), 1);
    }

    // The cancellation reply fails after 100 ms. A double tap sends one request, the submit button
    // shows no loading look in the meantime and the failure message appears once the reply lands.
    // All six reason tiles are still there.
    void cancellationSentOnce()
    {
        f.kitchen->orders.append(KitchenBackend::order(2, u"uber"_s, 2));
        f.kitchen->scripted.insert(u"/order_uber_cancel.php"_s,
                                   FakeReply::json(QJsonObject{{u"ok"_s, false}}, 500).withDelay(100));
        const auto screen = tab(800);
        screen->openCancelModal(Order::fromApiJson(f.kitchen->orders.first()));
        QTRY_VERIFY(DialogRoute::current());
        QWidget *content = DialogRoute::current()->content();
        auto *submit = content->findChild<TapWidget *>(u"prepCancelSubmit"_s);
        QVERIFY(submit);
        submit->tap();
        submit->tap();
        // No busy look while the cancellation runs: the button stays as it was.
        QCoreApplication::processEvents();
        QVERIFY(!content->findChild<QLabel *>(u"prepCancelMessage"_s));
        for (SolidSiteBtn *button : content->findChildren<SolidSiteBtn *>(u"prepCancelSubmit"_s))
            QVERIFY(!button->props().loading);
        QTRY_VERIFY(content->findChild<QLabel *>(u"prepCancelMessage"_s));
        QCOMPARE(content->findChild<QLabel *>(u"prepCancelMessage"_s)->text(), u"Impossible d’annuler la commande."_s);
        QCOMPARE(f.count(u"/order_uber_cancel.php"_s), 1);
        QCOMPARE(content->findChildren<QWidget *>(u"prepReason"_s).size(), 6);
        DialogRoute::current()->pop();
        QTRY_VERIFY(!DialogRoute::current());
    }

    // Six reason tiles start with the first one chosen, shade 1. Choosing the second fades the
    // shades instead of switching them at once. After the refused submit the same tile widgets
    // remain, and the choice stays highlighted.
    void reasonTilesSwitchAnimated()
    {
        f.kitchen->orders.append(KitchenBackend::order(2, u"uber"_s, 2));
        // Refused: the dialog stays open.
        f.kitchen->scripted.insert(u"/order_uber_cancel.php"_s, FakeReply::json(QJsonObject{{u"ok"_s, false}}, 500));
        const auto screen = tab(800);
        screen->openCancelModal(Order::fromApiJson(f.kitchen->orders.first()));
        QTRY_VERIFY(DialogRoute::current());
        QWidget *content = DialogRoute::current()->content();
        const QList<TapWidget *> tiles = content->findChildren<TapWidget *>(u"prepReason"_s);
        QCOMPARE(tiles.size(), 6);
        QCOMPARE(tiles[0]->property("shade").toReal(), 1.0); // "OUT_OF_ITEMS" at first
        QCOMPARE(tiles[1]->property("shade").toReal(), 0.0);
        QPointer<TapWidget> chosen = tiles[1];
        chosen->tap();
        // The same tiles fade from one look to the other, not at once.
        QVERIFY(chosen && chosen->property("shade").toReal() < 1.0);
        QTRY_COMPARE(chosen->property("shade").toReal(), 1.0);
        QTRY_COMPARE(tiles[0]->property("shade").toReal(), 0.0);
        // A picture of the dialog is saved in the build directory.
        QVERIFY(content->grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR) + u"/cancel_reasons.png"_s));
        // The very same tile widgets are still there, not new ones.
        QCOMPARE(content->findChildren<TapWidget *>(u"prepReason"_s), tiles);
        const QString reason = chosen->property("reason").toString();
        QCOMPARE(reason, u"KITCHEN_CLOSED"_s);
        content->findChild<TapWidget *>(u"prepCancelSubmit"_s)->tap();
        QTRY_COMPARE(f.count(u"/order_uber_cancel.php"_s), 1);
        QCOMPARE(f.kitchen->lastBody(u"/order_uber_cancel.php"_s).value(u"reason"_s).toString(), reason);
        // Drawn again with the message: the choice is kept.
        QTRY_VERIFY(content->findChild<QLabel *>(u"prepCancelMessage"_s));
        for (TapWidget *tile : content->findChildren<TapWidget *>(u"prepReason"_s))
            QCOMPARE(tile->property("shade").toReal(), tile->property("reason").toString() == reason ? 1.0 : 0.0);
        DialogRoute::current()->pop();
        QTRY_VERIFY(!DialogRoute::current());
    }

    // With 30 minutes stored, "+" leaves the dialog at 30 min. "Retarder" then sends 30, closes
    // the dialog, shows the notice and keeps 30 as the order's stored delay.
    void delayDialog()
    {
        f.kitchen->orders.append(KitchenBackend::order(2, u"uber"_s, 2));
        const auto screen = tab(800);
        screen->state()->delayMinutesByOrder.insert(2, 30);
        screen->openDelayModal(Order::fromApiJson(f.kitchen->orders.first()));
        QTRY_VERIFY(DialogRoute::current());
        QWidget *content = DialogRoute::current()->content();
        const auto button = [content](const QString &name) -> TapWidget * {
            for (TapWidget *w : content->findChildren<TapWidget *>()) {
                if (w->accessibleName() == name)
                    return w;
            }
            return nullptr;
        };
        QVERIFY(button(u"+"_s) && button(u"Retarder"_s));
        button(u"+"_s)->tap();
        QCOMPARE(content->findChild<QLabel *>(u"prepDelayValue"_s)->text(), u"30 min"_s);
        button(u"Retarder"_s)->tap();
        QTRY_VERIFY(!DialogRoute::current());
        QTRY_COMPARE(f.notices, QStringList{u"Retard de 30 min enregistré."_s});
        QCOMPARE(f.kitchen->lastBody(u"/order_delay.php"_s).value(u"delay_minutes"_s).toInteger(), 30);
        QCOMPARE(screen->state()->delayMinutesByOrder.value(2), 30);
    }

    // ---- zones ----

    void zonesAddLimit_data()
    {
        QTest::addColumn<int>("zones");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<bool>("canAdd");
        QTest::newRow("9 zones") << 9 << true << true;
        QTest::newRow("10 zones") << 10 << true << false;
        QTest::newRow("no edit right") << 2 << false << false;
    }
    // Nine zones still allow adding, ten do not, and without the edit right there is neither
    // adding nor an add button. The device zone select is present in every row, since there are
    // always zones.
    void zonesAddLimit()
    {
        QFETCH(int, zones);
        QFETCH(bool, canEdit);
        QFETCH(bool, canAdd);
        for (int i = 1; i <= zones; ++i)
            f.kitchen->zones.append(QJsonObject{{u"id"_s, i}, {u"name"_s, u"Zone %1"_s.arg(i)}});
        PreparationZonesSettings card({f.client, canEdit, {}}, nullptr, false);
        QVERIFY(await(card.state()->load()).ok());
        QCOMPARE(card.state()->canAdd(), canAdd);
        QTRY_COMPARE(card.findChildren<QLabel *>(u"zoneName"_s).size(), zones);
        QCOMPARE(card.findChild<QWidget *>(u"zonesAdd"_s) != nullptr, canEdit);
        QVERIFY(card.findChild<QWidget *>(u"deviceZoneSelect"_s));
    }

    // The card's "Réessayer" after a failed load reads as an outlined button
    // in both themes.
    void zonesRetryShowsInBothThemes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ThemeMode::Light);
        QTest::newRow("dark") << int(ThemeMode::Dark);
    }
    // The theme is set for each row, and the scope guard puts dark back when the test ends, even
    // after a failed check.
    void zonesRetryShowsInBothThemes()
    {
        QFETCH(int, mode);
        qvtApplyTheme(ThemeMode(mode));
        const auto restore = qScopeGuard([] { qvtApplyTheme(ThemeMode::Dark); });
        f.kitchen->scripted.insert(u"/settings.php"_s,
                                   FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Indisponible"_s}}, 500));
        PreparationZonesSettings card({f.client, true, {}}, nullptr, false);
        card.resize(600, 400);
        card.show();
        // load() ends ok even though /settings.php failed; the failure shows on the card.
        QVERIFY(await(card.state()->load()).ok());
        const auto retryButton = [&card]() -> QWidget * {
            for (QWidget *w : card.findChildren<QWidget *>())
                if (w->accessibleName() == u"Réessayer"_s && w->isVisible())
                    return w;
            return nullptr;
        };
        QTRY_VERIFY(retryButton());
        QWidget *retry = retryButton();
        QString why;
        QVERIFY2(qvtOutlinedButtonShows(retry, &why), qPrintable(u"Réessayer: "_s + why));
    }

    // With no zones the card shows "Aucune zone créée." and no device select. With zones 4 and 6
    // the first, 4, is shown and the callback gets both. Assigning "6" stores it. Deleting zone 6
    // through the dialog sends one delete, emits finished once with the remaining zones, falls
    // back to showing 4 and leaves 6 stored.
    void zonesEmptyAndDeviceZone()
    {
        QList<PreparationZone> told;
        PreparationZonesSettings card({f.client, true, [&told](const QList<PreparationZone> &z) { told = z; }}, nullptr,
                                      false);
        QVERIFY(await(card.state()->load()).ok());
        QTRY_VERIFY(card.findChild<QLabel *>(u"zonesEmpty"_s));
        QCOMPARE(card.findChild<QLabel *>(u"zonesEmpty"_s)->text(), u"Aucune zone créée."_s);
        QVERIFY(!card.findChild<QWidget *>(u"deviceZoneSelect"_s));

        f.kitchen->zones = {QJsonObject{{u"id"_s, 4}, {u"name"_s, u"Grill"_s}}, QJsonObject{{u"id"_s, 6}, {u"name"_s, u"Bar"_s}}};
        QVERIFY(await(card.state()->load()).ok());
        QCOMPARE(card.state()->deviceZoneId, 4); // nothing stored: the first zone is shown
        QCOMPARE(told.size(), 2);
        QVERIFY(await(card.state()->assign(u"6"_s)).ok());
        QCOMPARE(f.notices, QStringList{u"Zone de cet appareil enregistrée."_s});
        QCOMPARE(QVTPreferencesStore::shared().integer(u"qvt_preparation_zone_42"_s), std::optional<qint64>(6));

        // Deleting this device's zone: the first remaining one is shown, the stored one stays.
        PreparationZoneDialogState dialog(f.client, PreparationZone{6, u"Bar"_s}, true);
        QSignalSpy finished(&dialog, &PreparationZoneDialogState::finished);
        QVERIFY(await(dialog.submit()).ok());
        QCOMPARE(finished.size(), 1);
        card.state()->adoptDialogResult(finished.at(0).at(0).value<QList<PreparationZone>>(), PreparationZone{6, u"Bar"_s},
                                        true);
        QCOMPARE(card.state()->deviceZoneId, 4);
        QCOMPARE(f.notices.last(), u"Zone supprimée."_s);
        QCOMPARE(QVTPreferencesStore::shared().integer(u"qvt_preparation_zone_42"_s), std::optional<qint64>(6));
        QCOMPARE(f.kitchen->lastBody(u"/settings.php"_s), (QJsonObject{{u"action"_s, u"delete"_s}, {u"id"_s, 6}}));
    }

    // A failed load shows its error with "Réessayer", which loads again; a
    // device zone the preferences refuse keeps the zone shown.
    void zonesFailures_data()
    {
        // A failed load shows its error, hides adding and the select, and its "Réessayer" loads
        // both zones once the scripted failure is removed. A refused preference write shows its
        // notice and leaves zone 4 shown and selected.
        QTest::addColumn<bool>("loadFails"); // else storing this device's zone fails
        QTest::addColumn<QString>("message");
        QTest::newRow("zones not loaded") << true << u"Impossible de charger les zones."_s;
        QTest::newRow("device zone not stored") << false << u"Impossible d’enregistrer la zone de cet appareil."_s;
    }
    void zonesFailures()
    {
        QFETCH(bool, loadFails);
        QFETCH(QString, message);
        f.kitchen->zones = {QJsonObject{{u"id"_s, 4}, {u"name"_s, u"Grill"_s}}, QJsonObject{{u"id"_s, 6}, {u"name"_s, u"Bar"_s}}};
        if (loadFails)
            f.kitchen->scripted.insert(u"/settings.php"_s, FakeReply::json(QJsonObject{{u"ok"_s, false}}, 500));
        PreparationZonesSettings card({f.client, true, {}}, nullptr, false);
        QVERIFY(await(card.state()->load()).ok());
        if (loadFails) {
            QTRY_VERIFY(card.findChild<QLabel *>(u"zonesError"_s));
            QCOMPARE(card.findChild<QLabel *>(u"zonesError"_s)->text(), message);
            QVERIFY(!card.state()->canAdd());
            QVERIFY(!card.findChild<QWidget *>(u"deviceZoneSelect"_s));
            QVTCardActionButton *retry = nullptr;
            // Keeps the last card button labelled "Réessayer".
            for (QVTCardActionButton *b : card.findChildren<QVTCardActionButton *>())
                retry = b->props().label == u"Réessayer"_s ? b : retry;
            QVERIFY(retry);
            f.kitchen->scripted.remove(u"/settings.php"_s);
            retry->tap();
            QTRY_COMPARE(card.findChildren<QLabel *>(u"zoneName"_s).size(), 2);
            QVERIFY(!card.findChild<QLabel *>(u"zonesError"_s));
            QVERIFY(card.state()->canAdd());
        } else {
            QCOMPARE(card.state()->deviceZoneId, 4);
            // The preferences' folder is a file: the write is refused.
            QFile blocker(f.dir->filePath(u"blocker"_s));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            // The preferences file lies under "blocker", which is a regular file, so no folder can
            // be made there.
            QVTPreferencesStore::useFile(f.dir->filePath(u"blocker/prefs.ini"_s));
            QVERIFY(await(card.state()->assign(u"6"_s)).ok());
            QCOMPARE(f.notices, QStringList{message});
            QCOMPARE(card.state()->deviceZoneId, 4);
            QTRY_VERIFY(card.findChild<SettingsSelect *>(u"deviceZoneSelect"_s));
            QCOMPARE(card.findChild<SettingsSelect *>(u"deviceZoneSelect"_s)->effectiveValue(), u"4"_s);
        }
    }

    // A name of blanks only sends nothing. A rename is trimmed, " Bar " to "Bar", before it is
    // sent; a 409 puts the server's message into dialogError and clears busy. The add dialog is
    // titled "Ajouter une zone" and its name field keeps 60 of 61 characters.
    void zoneDialogNames()
    {
        PreparationZoneDialogState blank(f.client, std::nullopt, false);
        blank.name = u"   "_s;
        QVERIFY(await(blank.submit()).ok());
        QCOMPARE(f.count(u"/settings.php"_s), 0);

        f.kitchen->scripted.insert(u"/settings.php"_s,
                                   FakeReply::json(QJsonObject{{u"ok"_s, false}, {u"message"_s, u"Nom déjà utilisé."_s}}, 409));
        PreparationZoneDialogState rename(f.client, PreparationZone{2, u"Grill"_s}, false);
        rename.name = u" Bar "_s;
        QVERIFY(await(rename.submit()).ok());
        QCOMPARE(rename.dialogError, u"Nom déjà utilisé."_s);
        QVERIFY(!rename.busy);
        QCOMPARE(f.kitchen->lastBody(u"/settings.php"_s).value(u"name"_s).toString(), u"Bar"_s);

        PreparationZoneDialog view(f.client, std::nullopt, false);
        QCOMPARE(view.title(), u"Ajouter une zone"_s);
        view.nameField()->editor()->setText(QString(61, u'a'));
        QCOMPARE(view.nameField()->text().size(), 60);
    }
};

QTEST_MAIN(TestPreparationScreen)
#include "tst_preparation_screen.moc"
