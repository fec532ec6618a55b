// The loyalty page: the product select, adding and deleting rewards (one
// write at a time) and the points-per-euro dialog.

#include "backoffice/crm_blocks.h"
#include "backoffice/loyalty_tab.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "frame/site_buttons.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "platform/task_launch.h"
#include "paint_checks.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// Fixture that plays the loyalty backend itself: GET answers with configJson and POST goes through
// answer, which changes the fields below, so a load after a write sees that write. init resets
// every field, so each test starts with articles 5 and 6 and rewards 1 and 2.
class TestLoyaltyPage : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeBackend> backend;
    // Deleted in cleanup; some tests delete it early and set it to null so that the next write
    // ends with the generic failure notice rather than a backend refusal.
    QVTMobileApiClient *client = nullptr;
    std::unique_ptr<QWidget> window;
    // Every notice raised during a test, with its text and tone, recorded by the presenter that
    // init installs.
    QList<QPair<QString, QVTNoticeTone>> notices;
    // The backend's loyalty programme, kept between requests.
    qint64 perEuro = 1;
    // Until a settings write arrives, the reply carries no "settings" object, so the tab uses its
    // own default (settingsDialog expects "1").
    bool withSettings = false;
    QJsonArray articles;
    QJsonArray rewards;
    // Ids for rewards created by answer start at 100, so they never clash with init's rewards 1
    // and 2.
    qint64 nextRewardId = 100;
    // Delay in ms applied only to POST replies; tests raise it to keep a write in flight while
    // they tap again.
    int writeDelay = 0;

    QString path() const { return FakeBackend::api(u"/loyalty.php"_s); }
    // The same body answers loads and writes, so after each write the tab gets the whole programme
    // back.
    QJsonObject configJson() const
    {
        QJsonObject o{{u"ok"_s, true}, {u"articles"_s, articles}, {u"rewards"_s, rewards}};
        if (withSettings)
            o.insert(u"settings"_s, QJsonObject{{u"points_per_euro"_s, perEuro}});
        return o;
    }
    // Dispatches on the "action" field. Any other action changes nothing but still returns the
    // current config.
    FakeReply answer(const FakeRequest &r)
    {
        const QJsonObject body = r.json().toObject();
        const QString action = body.value(u"action"_s).toString();
        if (action == u"reward") {
            const qint64 articleId = body.value(u"article_id"_s).toInteger();
            QJsonObject article;
            // If no article has that id the reward gets an empty article object; if several match,
            // the last one wins.
            for (const QJsonValue &a : std::as_const(articles))
                if (a.toObject().value(u"id"_s).toInteger() == articleId)
                    article = a.toObject();
            rewards.append(QJsonObject{{u"id"_s, nextRewardId++},
                                       {u"points_required"_s, body.value(u"points_required"_s)},
                                       {u"article"_s, article}});
        } else if (action == u"delete_reward") {
            // The i-- after removeAt re-checks the element that slid into slot i, so every reward
            // with that id is removed, duplicates included.
            for (qsizetype i = 0; i < rewards.size(); ++i)
                if (rewards.at(i).toObject().value(u"id"_s).toInteger() == body.value(u"id"_s).toInteger())
                    rewards.removeAt(i--);
        } else if (action == u"settings") {
            withSettings = true;
            perEuro = body.value(u"points_per_euro"_s).toInteger();
        }
        return FakeReply::json(configJson()).withDelay(writeDelay);
    }
    // POST bodies sent to the loyalty path, in the order the backend received them; loads (GET)
    // are left out.
    QList<QJsonObject> writes() const
    {
        QList<QJsonObject> out;
        for (const FakeRequest &r : backend->requestsTo(path()))
            if (r.method == "POST")
                out << r.json().toObject();
        return out;
    }
    // Adds the tab to the window, shows it and waits up to 10 s for the first load; on timeout the
    // test fails with a message instead of hanging.
    LoyaltyTab *open()
    {
        auto *tab = new LoyaltyTab(client, window.get());
        window->layout()->addWidget(tab);
        window->show();
        if (!QTest::qWaitFor([tab] { return !tab->state()->loading; }, 10000))
            QTest::qFail("the tab did not finish loading", __FILE__, __LINE__);
        return tab;
    }
    // findChildren also returns hidden rows, so only visible ones are kept, in child order.
    QList<LoyaltyRewardRow *> rows(LoyaltyTab *tab) const
    {
        QList<LoyaltyRewardRow *> out;
        for (LoyaltyRewardRow *row : tab->rewardsList()->findChildren<LoyaltyRewardRow *>())
            if (!row->isHidden())
                out << row;
        return out;
    }
    // selectAll first, so the typed keys replace the field's text instead of being appended to it.
    void typePoints(LoyaltyTab *tab, const QString &text)
    {
        tab->pointsField()->editor()->selectAll();
        QTest::keyClicks(tab->pointsField()->editor(), text);
    }
    // The open settings dialog's body, or null.
    WhiteField *settingsField() const
    {
        // Looks only in the topmost dialog route; null when no dialog is open or its content is
        // not built yet.
        DialogRoute *route = DialogRoute::current();
        return route && route->content() ? route->content()->findChild<WhiteField *>(u"loyaltyPointsPerEuro"_s)
                                          : nullptr;
    }
    SolidSiteBtn *settingsButton() const
    {
        // Same lookup as settingsField, for the dialog's save button.
        DialogRoute *route = DialogRoute::current();
        return route && route->content() ? route->content()->findChild<SolidSiteBtn *>(u"loyaltySettingsSave"_s)
                                          : nullptr;
    }

private Q_SLOTS:
    // With no transition time, dialog pushes and pops finish without waiting for an animation.
    void initTestCase() { DialogRoute::transitionMs = 0; }
    void init()
    {
        // A new backend per test, so the request logs and handlers of one test never reach the
        // next.
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        notices.clear();
        perEuro = 1;
        withSettings = false;
        writeDelay = 0;
        nextRewardId = 100;
        articles = QJsonArray{QJsonObject{{u"id"_s, 5}, {u"name"_s, u"Café"_s}, {u"price"_s, 2.5}},
                              QJsonObject{{u"id"_s, 6}, {u"name"_s, u"Thé"_s}, {u"price"_s, 8.5}}};
        rewards = QJsonArray{QJsonObject{{u"id"_s, 1}, {u"points_required"_s, 50}, {u"article"_s, articles.at(0)}},
                             QJsonObject{{u"id"_s, 2}, {u"points_required"_s, 90}, {u"article"_s, articles.at(1)}}};
        // The handlers read the fields when each request arrives, so a test that changes articles
        // or rewards between loads changes what the next load returns.
        backend->on("GET", path(), [this](const FakeRequest &) { return FakeReply::json(configJson()); });
        backend->on("POST", path(), [this](const FakeRequest &r) { return answer(r); });
        client = new QVTMobileApiClient(backend->baseUrl());
        client->restoreToken(u"tok"_s);
        window = std::make_unique<QWidget>();
        new QVBoxLayout(window.get());
        window->resize(1280, 800);
        // Notices are recorded instead of shown; cleanup removes the presenter.
        qvtSetNoticePresenter(
            [this](QObject *, const QString &text, QVTNoticeTone tone) { notices << qMakePair(text, tone); });
    }
    // Each dialog is popped and waited for before the next one, then the window (holding the tab
    // built with client) goes before the client, and the client before the backend.
    void cleanup()
    {
        qvtSetNoticePresenter({});
        while (DialogRoute *route = DialogRoute::current()) {
            route->pop();
            QTRY_VERIFY(DialogRoute::current() != route);
        }
        window.reset();
        delete client;
        client = nullptr;
        backend.reset();
    }

    // Each load picks the first article again: after selecting 6 and reloading, the selection is
    // 5. With no articles the id stays 5, but the select shows its placeholder and has value 0.
    void firstArticleAtEachLoad()
    {
        LoyaltyTab *tab = open();
        QCOMPARE(tab->state()->selectedArticleId, 5);
        auto *select = tab->findChild<CrmSelect *>();
        QCOMPARE(select->shownText(), u"Café"_s);
        QCOMPARE(rows(tab).size(), 2);
        // The price 8.5 is shown with two decimals and a euro sign, and the points with " pts".
        QCOMPARE(rows(tab).at(1)->findChild<QLabel *>(u"loyaltyRewardPrice"_s)->text(), u"8.50€"_s);
        QCOMPARE(rows(tab).at(1)->findChild<QLabel *>(u"loyaltyRewardPoints"_s)->text(), u"90 pts"_s);
        tab->state()->selectArticle(6);
        QTRY_COMPARE(tab->findChild<CrmSelect *>()->shownText(), u"Thé"_s);
        await(tab->state()->load());
        QCOMPARE(tab->state()->selectedArticleId, 5);
        // No articles: the select offers nothing and the add refuses.
        articles = {};
        await(tab->state()->load());
        QCOMPARE(tab->state()->selectedArticleId, 5); // unchanged, but no such article
        QTRY_COMPARE(tab->findChild<CrmSelect *>()->shownText(), u"Choisir un produit"_s);
        QCOMPARE(tab->findChild<CrmSelect *>()->currentValue(), 0);
    }

    // Its cards and reward rows are painted.
    void contentIsPainted()
    {
        LoyaltyTab *tab = open();
        QVERIFY(tab->cards());
        QTRY_VERIFY(tab->cards()->isVisible());
        QVERIFY(!tab->cards()->items().isEmpty());
        // Every card must repaint and show more than two colours, which rules out a card painted
        // in one flat colour.
        for (QWidget *card : tab->cards()->items()) {
            QVERIFY(qvtRepaints(card));
            QVERIFY2(qvtColoursShown(card) > 2, "a blank loyalty card");
        }
        QCOMPARE(rows(tab).size(), 2);
        QVERIFY(qvtRepaints(rows(tab).first()));
    }

    void addChecks_data()
    {
        // Each row gives the points typed and the value expected in "points_required"; 0 means the
        // add is refused and nothing is sent.
        QTest::addColumn<bool>("withArticles");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("sent"); // 0: refused, nothing sent
        QTest::newRow("no article ever loaded") << false << u"10"_s << qint64(0);
        QTest::newRow("empty points") << true << QString() << qint64(0);
        QTest::newRow("zero points") << true << u"0"_s << qint64(0);
        // 24 digits do not fit a number, so the add is refused rather than clamped.
        QTest::newRow("too long for a number") << true << u"123456789012345678901234"_s << qint64(0);
        // Letters are dropped while typing: "1a2" leaves "12", and 12 is sent.
        QTest::newRow("letters filtered out") << true << u"1a2"_s << qint64(12);
        // 5000000000 is above the bound and is sent as 999999999.
        QTest::newRow("above the bound") << true << u"5000000000"_s << qint64(999999999);
    }
    // A refused add must give exactly one notice, send no POST and never set saving; an accepted
    // one sends one write for the first article, 5.
    void addChecks()
    {
        QFETCH(bool, withArticles);
        QFETCH(QString, typed);
        QFETCH(qint64, sent);
        if (!withArticles)
            articles = {};
        LoyaltyTab *tab = open();
        typePoints(tab, typed);
        tab->addButton()->tap();
        if (sent == 0) {
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices.first().first, u"Produit et points obligatoires."_s);
            QVERIFY(writes().isEmpty());
            QVERIFY(!tab->state()->saving);
            return;
        }
        QTRY_VERIFY(!tab->state()->saving);
        QCOMPARE(writes().size(), 1);
        QCOMPARE(writes().first().value(u"points_required"_s).toInteger(), sent);
        QCOMPARE(writes().first().value(u"article_id"_s).toInteger(), 5);
    }

    // A 120 ms write delay keeps the first add in flight, so the second tap and the direct
    // saveReward both land while saving, and only one write may go out.
    void addTwiceAndPointsEmptied()
    {
        writeDelay = 120;
        LoyaltyTab *tab = open();
        tab->state()->selectArticle(6);
        typePoints(tab, u"40"_s);
        tab->addButton()->tap();
        QVERIFY(tab->addButton()->busy());
        tab->addButton()->tap();
        tab->state()->saveReward();
        QTRY_VERIFY(!tab->state()->saving);
        QCOMPARE(writes().size(), 1);
        QCOMPARE(writes().first().value(u"article_id"_s).toInteger(), 6);
        QCOMPARE(notices.last().first, u"Produit offert ajouté."_s);
        // After a successful add the points are emptied in the field and in the state, but the
        // selected article (6) is kept.
        QCOMPARE(tab->pointsField()->text(), QString());
        QCOMPARE(tab->state()->pointsText, QString());
        QCOMPARE(tab->state()->selectedArticleId, 6);
        // The reply now includes the new reward 100, so three rows are shown.
        QTRY_COMPARE(rows(tab).size(), 3);
        QVERIFY(!tab->addButton()->busy());
        // Refused: the backend's message and the form keeps its values.
        backend->on("POST", path(), FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Article inconnu'}")));
        typePoints(tab, u"7"_s);
        tab->addButton()->tap();
        QTRY_VERIFY(!tab->state()->saving);
        QCOMPARE(notices.last().first, u"Article inconnu"_s);
        QCOMPARE(tab->pointsField()->text(), u"7"_s);
        // Any other failure is said, never silent.
        delete client;
        client = nullptr;
        tab->addButton()->tap();
        QTRY_VERIFY(!tab->state()->saving);
        QCOMPARE(notices.last(), qMakePair(u"Ajout impossible."_s, QVTNoticeTone::danger));
    }

    // A reward with id 0 is listed like the others, but its delete must start no write and send
    // nothing.
    void deleteWithoutId()
    {
        rewards.append(QJsonObject{{u"id"_s, 0}, {u"points_required"_s, 5}, {u"article"_s, articles.at(0)}});
        LoyaltyTab *tab = open();
        QCOMPARE(rows(tab).size(), 3);
        rows(tab).last()->deleteButton()->tap();
        QCOMPARE(tab->state()->writesInFlight(), 0);
        QVERIFY(writes().isEmpty());
    }

    // Two deletes tapped back to back are both counted in flight but go out one after the other.
    // When the second POST arrives the state holds one reward, which shows the first reply was
    // applied before it.
    void quickDeletesInTurn()
    {
        writeDelay = 100;
        LoyaltyTab *tab = open();
        // When the second delete reaches the backend, the first reply is in.
        qsizetype rewardsAtSecond = -1;
        int posts = 0;
        // Runs once per request received; it counts POSTs and reads the state's reward count at
        // the second one.
        connect(backend.get(), &FakeBackend::requestReceived, this, [&](const FakeRequest &r) {
            if (r.method == "POST" && ++posts == 2)
                rewardsAtSecond = tab->state()->config.rewards.size();
        });
        const QList<LoyaltyRewardRow *> shown = rows(tab);
        shown.at(0)->deleteButton()->tap();
        shown.at(1)->deleteButton()->tap();
        QCOMPARE(tab->state()->writesInFlight(), 2);
        QTRY_COMPARE(tab->state()->writesInFlight(), 0);
        QCOMPARE(writes().size(), 2);
        QCOMPARE(writes().at(0).value(u"id"_s).toInteger(), 1);
        QCOMPARE(writes().at(1).value(u"id"_s).toInteger(), 2);
        QCOMPARE(rewardsAtSecond, 1);
        QVERIFY(tab->state()->config.rewards.isEmpty());
        // With every reward deleted, the list shows its empty text.
        QTRY_VERIFY(tab->findChild<CrmEmptyText *>());
        QCOMPARE(tab->findChild<CrmEmptyText *>()->text(), u"Aucun produit fidélité pour le moment."_s);
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices.last().first, u"Produit offert supprimé."_s);
    }

    // A refused delete shows the backend's message and leaves both rewards in the config; a
    // failure without a backend answer shows the generic danger notice.
    void deleteFailures()
    {
        LoyaltyTab *tab = open();
        backend->on("POST", path(), FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Récompense utilisée'}")));
        rows(tab).first()->deleteButton()->tap();
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.last().first, u"Récompense utilisée"_s);
        QCOMPARE(tab->state()->config.rewards.size(), 2);
        // Any other failure is said, never silent.
        delete client;
        client = nullptr;
        rows(tab).first()->deleteButton()->tap();
        QTRY_COMPARE(notices.size(), 2);
        QCOMPARE(notices.last(), qMakePair(u"Suppression impossible."_s, QVTNoticeTone::danger));
    }

    // Typed 1000000 is sent and stored as 999999, so points per euro are capped lower than reward
    // points (999999999). On success the dialog closes without a notice, and reopening it shows
    // the saved value.
    void settingsDialog()
    {
        LoyaltyTab *tab = open();
        qvtLaunch(tab->openSettings(), "test");
        QTRY_VERIFY(settingsField());
        QCOMPARE(settingsField()->text(), u"1"_s); // no "settings" in the reply
        settingsField()->setText(u"1000000"_s);
        settingsButton()->tap();
        QTRY_VERIFY(!DialogRoute::current());
        QCOMPARE(writes().first(), qvtQuotedJson("{'action': 'settings', 'points_per_euro': 999999}"));
        QCOMPARE(tab->state()->config.pointsPerEuro, 999999);
        QVERIFY(notices.isEmpty());
        qvtLaunch(tab->openSettings(), "test");
        QTRY_VERIFY(settingsField());
        QCOMPARE(settingsField()->text(), u"999999"_s);
        // Refused: the message, the dialog stays open with what was typed.
        backend->on("POST", path(), FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Valeur refusée'}")));
        settingsField()->setText(u"12"_s);
        settingsButton()->tap();
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.last().first, u"Valeur refusée"_s);
        QVERIFY(settingsField());
        QCOMPARE(settingsField()->text(), u"12"_s);
        // The label back to "Enregistrer" shows that saving has ended.
        QCOMPARE(settingsButton()->props().label, u"Enregistrer"_s);
        // Any other failure: saving cleared, said in danger.
        delete client;
        client = nullptr;
        settingsButton()->tap();
        QTRY_COMPARE(notices.size(), 2);
        QCOMPARE(notices.last(), qMakePair(u"Enregistrement impossible."_s, QVTNoticeTone::danger));
        QCOMPARE(settingsButton()->props().label, u"Enregistrer"_s);
    }

    // Closing the dialog with maybePop while the save is in flight (label "Enregistrement...")
    // does not cancel it: 7 still reaches the config and no write is left counted.
    void backdropCloseStillApplies()
    {
        writeDelay = 120;
        LoyaltyTab *tab = open();
        qvtLaunch(tab->openSettings(), "test");
        QTRY_VERIFY(settingsField());
        settingsField()->setText(u"7"_s);
        settingsButton()->tap();
        QCOMPARE(settingsButton()->props().label, u"Enregistrement..."_s);
        DialogRoute::current()->maybePop();
        QTRY_VERIFY(!DialogRoute::current());
        QTRY_COMPARE(tab->state()->config.pointsPerEuro, 7);
        QCOMPARE(tab->state()->writesInFlight(), 0);
    }

    // The backend's refusal message is shown in the error label. A tab built with a null client
    // still finishes loading, with the generic load error.
    void loadFailure()
    {
        backend->on("GET", path(), FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Fidélité fermée'}")));
        LoyaltyTab *tab = open();
        QCOMPARE(tab->findChild<QLabel *>(u"loyaltyError"_s)->text(), u"Fidélité fermée"_s);
        LoyaltyTab orphan(nullptr);
        QTRY_VERIFY(!orphan.state()->loading);
        QCOMPARE(orphan.state()->error, u"Chargement fidélité impossible."_s);
    }
};

// Builds the application and runs each private slot as a test, with init before it and cleanup
// after it.
QTEST_MAIN(TestLoyaltyPage)
#include "tst_loyalty_page.moc"
