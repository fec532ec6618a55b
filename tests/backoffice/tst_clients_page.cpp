// The customers page: tiles, titles, closing the detail, the address
// suggestions of the detail form and its save.

#include "backoffice/clients_crm_tab.h"
#include "backoffice/crm_blocks.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "frame/address_suggestions.h"
#include "frame/theme.h"
#include "paint_checks.h"
#include "test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Paths of the place autocomplete and details calls; with QVT_PLACES_HOST set to the fake
// backend's origin in init, these land on the same backend and are counted with its other
// requests.
const QString kClientsAutocomplete = u"/maps/api/place/autocomplete/json"_s;
const QString kClientsDetails = u"/maps/api/place/details/json"_s;

// Autocomplete reply with two predictions, p1 and p2, whose main text is the number then the
// input: for "rue B" the first reads "1 rue B".
QJsonObject clientsPageSuggestions(const QString &input)
{
    QJsonArray list;
    for (int i = 1; i <= 2; ++i)
        list.append(QJsonObject{{u"place_id"_s, u"p%1"_s.arg(i)},
                                {u"description"_s, u"%1 %2, Lyon, France"_s.arg(i).arg(input)},
                                {u"structured_formatting"_s,
                                 QJsonObject{{u"main_text"_s, u"%1 %2"_s.arg(i).arg(input)},
                                             {u"secondary_text"_s, u"Lyon, France"_s}}}});
    return {{u"status"_s, u"OK"_s}, {u"predictions"_s, list}};
}

} // namespace

class TestClientsPage : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeBackend> backend;
    // Made in init and deleted in cleanup; saveOnceAndNotices deletes it early and nulls it for
    // its last save, so cleanup's delete then sees null.
    QVTMobileApiClient *client = nullptr;
    std::unique_ptr<QWidget> window;
    // Titles the tab reports, in order; closing the detail reports an empty optional.
    QList<std::optional<QString>> titles;
    // Notices captured by the presenter set in init, as text and tone.
    QList<QPair<QString, QVTNoticeTone>> notices;
    // Body of the detail GET, read at each request, so a test can change it and reload.
    QJsonObject detailReply;
    // Hold on the save reply in milliseconds; 150 keeps a save in flight while the button is
    // tapped again.
    int saveDelay = 0;

    QString directoryPath() const { return FakeBackend::api(u"/customers.php"_s); }
    QString detailPath() const { return FakeBackend::api(u"/customer_detail.php"_s); }

    // Puts a new tab in the window's layout, shows it and waits up to 10 seconds for its first
    // load.
    ClientsCrmTab *open()
    {
        auto *tab = new ClientsCrmTab(client, [this](std::optional<QString> t) { titles << t; }, window.get());
        window->layout()->addWidget(tab);
        window->show();
        if (!QTest::qWaitFor([tab] { return !tab->state()->loading; }, 10000))
            QTest::qFail("the tab did not finish loading", __FILE__, __LINE__);
        return tab;
    }
    // Tapping the first tile opens its detail; the wait covers the detail's own load and is
    // skipped when no detail opened.
    ClientCrmDetailPage *openFirst(ClientsCrmTab *tab)
    {
        static_cast<ClientCrmTile *>(tab->tileGrid()->items().first())->tap();
        ClientCrmDetailPage *detail = tab->detailPage();
        if (detail && !QTest::qWaitFor([detail] { return !detail->state()->loading; }, 10000))
            QTest::qFail("the detail did not finish loading", __FILE__, __LINE__);
        return detail;
    }
    void typeAddress(ClientCrmDetailPage *detail, const QString &text)
    {
        QLineEdit *edit = detail->fieldWidget(CrmField::Address)->editor();
        // Selecting first makes the keystrokes replace the field, like retyping the whole address.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

private Q_SLOTS:
    void init()
    {
        // A fresh backend per test, so routes, counts and recorded requests start empty.
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        qputenv("QVT_PLACES_HOST", backend->origin().toUtf8());
        qputenv("QVT_PLACES_API_KEY", "k");
        titles.clear();
        notices.clear();
        saveDelay = 0;
        // Customer with 120 points and two history lines, the first without a label; some tests
        // reassign this before the load they check.
        detailReply = qvtQuotedJson("{'ok': true, 'customer': {'id': 7, 'first_name': 'Ana', 'last_name': 'Lopez',"
                                    " 'phone': '06 12', 'pays': 'France'}, 'points': 120,"
                                    " 'history': [{'points': -40}, {'points': 25, 'label': 'Commande'}]}");
        // The first customer has blank names, so its tile reads "Client #7"; max_spent 90 is the
        // scale of the tiles' ratio.
        backend->on("GET", directoryPath(),
                    FakeReply::json(qvtQuotedJson("{'ok': true, 'max_spent': 90, 'customers': ["
                                                  "{'id': 7, 'first_name': '', 'nom': '', 'orders': 3, 'spent': 45.2},"
                                                  "{'id': 8, 'first_name': 'Léa', 'orders': 1, 'spent': 90}]}")));
        backend->on("GET", detailPath(), [this](const FakeRequest &) { return FakeReply::json(detailReply); });
        // The save reply carries a different first name and 130 points, so the tests can tell what
        // is taken from it.
        backend->on("POST", detailPath(), [this](const FakeRequest &) {
            return FakeReply::json(qvtQuotedJson("{'ok': true, 'customer': {'id': 7, 'first_name': 'Serveur'},"
                                                 " 'points': 130}"))
                .withDelay(saveDelay);
        });
        client = new QVTMobileApiClient(backend->baseUrl());
        client->restoreToken(u"tok"_s);
        window = std::make_unique<QWidget>();
        new QVBoxLayout(window.get());
        window->resize(1280, 800);
        // Notices are recorded here instead of shown; cleanup clears the presenter first, since
        // this lambda captures the test object.
        qvtSetNoticePresenter([this](QObject *, const QString &text, QVTNoticeTone tone) { notices << qMakePair(text, tone); });
    }
    void cleanup()
    {
        qvtSetNoticePresenter({});
        // The window, and the tab in it, go before the client the tab was given, and the client
        // before the backend.
        window.reset();
        delete client;
        client = nullptr;
        backend.reset();
        qunsetenv("QVT_PLACES_HOST");
        qunsetenv("QVT_PLACES_API_KEY");
    }

    // Tile line: orders then spend with two decimals; the ratio is spend over the largest spend,
    // held to 0..1, and 0 when that largest is 0.
    void tileText_data()
    {
        QTest::addColumn<qint64>("orders");
        QTest::addColumn<double>("spent");
        QTest::addColumn<double>("maxSpent");
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("ratio");
        QTest::newRow("share of the largest") << qint64(3) << 45.2 << 90.4 << u"3 commandes • 45.20€"_s << 0.5;
        QTest::newRow("max spent 0") << qint64(1) << 12.0 << 0.0 << u"1 commandes • 12.00€"_s << 0.0;
        QTest::newRow("above max") << qint64(2) << 120.0 << 80.0 << u"2 commandes • 120.00€"_s << 1.0;
        QTest::newRow("nothing spent") << qint64(0) << 0.0 << 80.0 << u"0 commandes • 0.00€"_s << 0.0;
        // 1.005 shows as 1.01 while the ratio keeps the unrounded 1.005 / 10.
        QTest::newRow("exact cents") << qint64(4) << 1.005 << 10.0 << u"4 commandes • 1.01€"_s << 0.1005;
    }
    void tileText()
    {
        QFETCH(qint64, orders);
        QFETCH(double, spent);
        QFETCH(double, maxSpent);
        QFETCH(QString, line);
        QFETCH(double, ratio);
        QVTCustomerSummary c;
        c.id = 1;
        c.orders = orders;
        c.spent = spent;
        QCOMPARE(crmTileLine(c), line);
        ClientCrmTile tile(c, maxSpent);
        QVERIFY(qAbs(tile.ratio() - ratio) < 1e-9);
    }

    // Gains and zero get a plus sign and the points colour, losses the negative colour; a line
    // with no label is called "Points fidélité".
    void historyText_data()
    {
        QTest::addColumn<qint64>("points");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("green");
        QTest::newRow("gain") << qint64(25) << u"+25 pts"_s << true;
        QTest::newRow("zero") << qint64(0) << u"+0 pts"_s << true;
        QTest::newRow("spent") << qint64(-40) << u"-40 pts"_s << false;
    }
    void historyText()
    {
        QFETCH(qint64, points);
        QFETCH(QString, text);
        QFETCH(bool, green);
        QVTLoyaltyHistoryLine line;
        line.points = points;
        LoyaltyHistoryRow row(line);
        QCOMPARE(row.pointsText(), text);
        QCOMPARE(row.pointsColor(), green ? crmPointsColor() : crmNegativeColor());
        QCOMPARE(crmHistoryLabel(line), u"Points fidélité"_s);
    }

    // Tiles step from two to three columns at 620 and to four at 1024.
    void columns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("619") << 619 << 2;
        QTest::newRow("620") << 620 << 3;
        QTest::newRow("1023") << 1023 << 3;
        QTest::newRow("1024") << 1024 << 4;
    }
    void columns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(crmTileColumns(width), columns);
        CrmWrap grid([](qreal w) { return crmTileColumns(w); });
        // Five tiles make a second row at every count tested.
        for (int i = 0; i < 5; ++i)
            grid.addItem(new ClientCrmTile(QVTCustomerSummary{}, 0));
        grid.resize(width, grid.heightForWidth(width));
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // Gaps of 10 between columns come off first: at 1024, (1024 - 30) / 4 = 248.5, hence the
        // one-pixel allowance.
        const qreal tileWidth = (width - (columns - 1) * 10.0) / columns;
        QVERIFY(qAbs(grid.items().at(0)->width() - tileWidth) <= 1);
        // The first tile of the second row sits under the first, 10 px lower.
        QCOMPARE(grid.items().at(columns)->x(), 0);
        QCOMPARE(grid.items().at(columns)->y(), ClientCrmTile::tileHeight + 10);
        const int rows = (5 + columns - 1) / columns;
        // Rows round up: five tiles in four columns make two rows, so the height is two tiles plus
        // one gap.
        QCOMPARE(grid.heightForWidth(width), rows * ClientCrmTile::tileHeight + (rows - 1) * 10);
    }

    void listAndTitles()
    {
        ClientsCrmTab *tab = open();
        QCOMPARE(tab->tileGrid()->items().size(), 2);
        auto *first = static_cast<ClientCrmTile *>(tab->tileGrid()->items().first());
        // Both names are blank, so the name falls back to the id.
        QCOMPARE(first->customer().displayName(), u"Client #7"_s);
        QVERIFY(qAbs(first->ratio() - 45.2 / 90) < 1e-9);
        first->tap();
        // The title is reported on the tap, from the tile's record, before the detail has loaded.
        QCOMPARE(titles, (QList<std::optional<QString>>{u"Client #7"_s}));
        ClientCrmDetailPage *detail = tab->detailPage();
        QVERIFY(detail);
        QTRY_COMPARE(backend->countTo(detailPath()), 1);
        // The detail asks for the tapped customer by id.
        QCOMPARE(backend->requestsTo(detailPath()).first().queryValue(u"id"_s), u"7"_s);
        // Loaded: the customer's own name, then "Client" for a blank one.
        QTRY_COMPARE(titles.last(), std::optional<QString>(u"Ana Lopez"_s));
        QCOMPARE(detail->fieldWidget(CrmField::FirstName)->text(), u"Ana"_s);
        QCOMPARE(detail->fieldWidget(CrmField::Phone)->text(), u"06 12"_s);
        auto *badge = detail->findChild<QLabel *>(u"crmHeaderBadge"_s);
        QVERIFY(badge);
        QCOMPARE(badge->text(), u"120 pts"_s);
        QCOMPARE(detail->findChildren<LoyaltyHistoryRow *>().size(), 2);
        // The next reply has an id only, and a field is edited before reloading.
        detailReply = qvtQuotedJson("{'ok': true, 'customer': {'id': 7}}");
        detail->fieldWidget(CrmField::FirstName)->setText(u"typed"_s);
        await(detail->state()->load());
        // With no names the detail's title is "Client", not the tile's "Client #7".
        QCOMPARE(titles.last(), std::optional<QString>(u"Client"_s));
        QCOMPARE(detail->fieldWidget(CrmField::FirstName)->text(), QString()); // reload overwrites edits
        // No country in the reply still shows "France", the default the record parsing gives.
        QCOMPARE(detail->fieldWidget(CrmField::Country)->text(), u"France"_s);
    }

    // The tiles and the detail's cards are painted, their names on them.
    void recordsArePainted()
    {
        ClientsCrmTab *tab = open();
        CrmWrap *grid = tab->tileGrid();
        QVERIFY(grid);
        QTRY_VERIFY(grid->isVisible());
        for (QWidget *tile : grid->items()) {
            QVERIFY(qvtRepaints(tile));
            QVERIFY2(qvtColoursShown(tile) > 2, "a blank customer tile");
        }
        ClientCrmDetailPage *detail = openFirst(tab);
        QVERIFY(detail);
        QTRY_VERIFY(detail->cards()->isVisible());
        QVERIFY(!detail->cards()->items().isEmpty());
        for (QWidget *card : detail->cards()->items()) {
            QVERIFY(qvtRepaints(card));
            QVERIFY2(qvtColoursShown(card) > 2, "a blank card of the detail");
        }
        // Back to the list: shown again, still painted.
        QVERIFY(tab->state()->closeDetail());
        // The grid is asked for again after closing, since closing starts a new directory load.
        QTRY_VERIFY(tab->tileGrid() && tab->tileGrid()->isVisible());
        for (QWidget *tile : tab->tileGrid()->items())
            QVERIFY(qvtRepaints(tile));
    }

    // The detail's "Enregistrer" reads as a filled button in both themes; a
    // picture of the detail for a reviewer (renders/).
    void saveButtonShowsInBothThemes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ThemeMode::Light);
        QTest::newRow("dark") << int(ThemeMode::Dark);
    }
    void saveButtonShowsInBothThemes()
    {
        QFETCH(int, mode);
        qvtApplyTheme(ThemeMode(mode));
        // The theme is global; the guard puts dark back after either row, even when a check fails
        // and returns early.
        const auto restore = qScopeGuard([] { qvtApplyTheme(ThemeMode::Dark); });
        ClientsCrmTab *tab = open();
        ClientCrmDetailPage *detail = openFirst(tab);
        QVERIFY(detail);
        CrmSaveButton *save = detail->saveButton();
        QVERIFY(save);
        QTRY_VERIFY(save->isVisible());
        QString why;
        QVERIFY2(qvtFilledButtonShows(save, &why), qPrintable(u"Enregistrer: "_s + why));
        // Pictures go to renders/ beside the test binary, one file per theme.
        const QDir renders(QCoreApplication::applicationDirPath() + u"/renders"_s);
        QVERIFY(renders.mkpath(u"."_s));
        QVERIFY(window->grab().save(
            renders.filePath(u"client-detail-%1.png"_s.arg(mode == int(ThemeMode::Dark) ? u"dark"_s : u"light"_s))));
    }

    void closeDetail()
    {
        ClientsCrmTab *tab = open();
        // With no detail open, closing returns false and reports no title.
        QVERIFY(!tab->state()->closeDetail());
        QVERIFY(titles.isEmpty());
        QCOMPARE(backend->countTo(directoryPath()), 1);
        openFirst(tab);
        QVERIFY(tab->state()->closeDetail());
        // Closing reports an empty title, clears the selection and reloads the directory once
        // more.
        QCOMPARE(titles.last(), std::optional<QString>());
        QVERIFY(!tab->state()->selectedId);
        QTRY_VERIFY(!tab->detailPage());
        QTRY_COMPARE(backend->countTo(directoryPath()), 2);
        // A second close finds nothing open.
        QVERIFY(!tab->state()->closeDetail());
    }

    void loadFailures()
    {
        // The refusal replaces the directory route before the tab opens, so its first load shows
        // the backend's message.
        backend->on("GET", directoryPath(), FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Accès CRM refusé'}")));
        ClientsCrmTab *tab = open();
        QCOMPARE(tab->findChild<QLabel *>(u"clientsCrmError"_s)->text(), u"Accès CRM refusé"_s);
        // Without a client the load still ends, with the generic error.
        ClientsCrmTab orphan(nullptr, {});
        QTRY_VERIFY(!orphan.state()->loading);
        QCOMPARE(orphan.state()->error, u"Chargement clients impossible."_s);
    }

    void addressSearch()
    {
        // "rue A" answers after "rue B" was typed; "rue B" answers later still.
        backend->on("GET", kClientsAutocomplete, [](const FakeRequest &r) {
            const QString input = r.queryValue(u"input"_s);
            // "rue A" answers after 150 ms and anything else after 400, so the reply for A arrives
            // while the one for B is pending.
            return FakeReply::json(clientsPageSuggestions(input)).withDelay(input.endsWith(u'A') ? 150 : 400);
        });
        ClientsCrmTab *tab = open();
        ClientCrmDetailPage *detail = openFirst(tab);
        ClientCrmDetailPageState *state = detail->state();
        bool staleShown = false;
        // Every change is checked, so a suggestion from "rue A" shown even for one update is
        // caught.
        connect(state, &ClientCrmDetailPageState::changed, this, [state, &staleShown] {
            for (const QVTGooglePlaceSuggestion &s : state->suggestions)
                staleShown = staleShown || s.mainText.endsWith(u'A');
        });
        // A 30 ms pause before searching; keystrokes within it send no request of their own.
        state->addressSearchDelay = std::chrono::milliseconds(30);
        typeAddress(detail, u"ru"_s);
        // Two characters schedule no search and open no panel.
        QVERIFY(!state->addressSearchPending());
        QVERIFY(!detail->addressPanel());
        typeAddress(detail, u"rue A"_s);
        // A longer text marks the state as searching at once, before the pause ends.
        QVERIFY(state->searching);
        QTRY_VERIFY(detail->addressPanel() && detail->addressPanel()->message() == u"Recherche..."_s);
        QTRY_COMPARE(backend->countTo(kClientsAutocomplete), 1);
        QCOMPARE(backend->requestsTo(kClientsAutocomplete).first().queryValue(u"input"_s), u"rue A"_s);
        // Typed while the "rue A" request is still out.
        typeAddress(detail, u"rue B"_s);
        QTRY_COMPARE(detail->addressPanel() ? detail->addressPanel()->rows().size() : 0, 2);
        // One request per typed text: "rue A" and "rue B".
        QCOMPARE(backend->countTo(kClientsAutocomplete), 2);
        QCOMPARE(state->suggestions.first().mainText, u"1 rue B"_s);
        QVERIFY(!staleShown); // the older reply came first and was dropped
        // The panel is held to 180 pixels.
        QCOMPARE(detail->addressPanel()->heightLimit(), 180);
        // Two characters again: nothing sent, the panel goes.
        typeAddress(detail, u"ru"_s);
        QVERIFY(!detail->addressPanel());
        QVERIFY(state->suggestions.isEmpty());
        // No request is sent for the two characters.
        QCOMPARE(backend->countTo(kClientsAutocomplete), 2);
    }

    void pick_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("zip");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("country");
        // An empty result keeps the suggestion's description as the address, clears zip and city
        // and leaves the default country.
        QTest::newRow("blank address: the description, zip and city emptied")
            << QByteArray("{}") << u"1 rue, Lyon, France"_s << QString() << QString() << u"France"_s;
        // Street number and route join into the address; postal code, locality and country fill
        // their fields.
        QTest::newRow("full details")
            << QByteArray(R"({"address_components":[{"long_name":"3","types":["street_number"]},)"
                          R"({"long_name":"Rue B","types":["route"]},{"long_name":"69002","types":["postal_code"]},)"
                          R"({"long_name":"Lyon","types":["locality"]},{"long_name":"Belgique","types":["country"]}]})")
            << u"3 Rue B"_s << u"69002"_s << u"Lyon"_s << u"Belgique"_s;
    }
    void pick()
    {
        QFETCH(QByteArray, result);
        QFETCH(QString, address);
        QFETCH(QString, zip);
        QFETCH(QString, city);
        QFETCH(QString, country);
        backend->on("GET", kClientsAutocomplete,
                    [](const FakeRequest &r) { return FakeReply::json(clientsPageSuggestions(r.queryValue(u"input"_s))); });
        // Details reply: the row's result in an OK envelope, built as text.
        backend->on("GET", kClientsDetails, FakeReply::text(R"({"status":"OK","result":)" + result + "}", 200));
        // Zip and city start filled, so the first row shows them emptied.
        detailReply = qvtQuotedJson("{'ok': true, 'customer': {'id': 7, 'zip': '75001', 'city': 'Paris'}}");
        ClientsCrmTab *tab = open();
        ClientCrmDetailPage *detail = openFirst(tab);
        detail->state()->addressSearchDelay = std::chrono::milliseconds(0);
        typeAddress(detail, u"rue"_s);
        QTRY_COMPARE(detail->addressPanel() ? detail->addressPanel()->rows().size() : 0, 2);
        // Searches made before the tap, so the pick can be shown to add none.
        const int searches = backend->countTo(kClientsAutocomplete);
        // The first row is place p1.
        static_cast<TapWidget *>(detail->addressPanel()->rows().first())->tap();
        // Searching stays set while the details call runs.
        QTRY_VERIFY(!detail->state()->searching);
        QCOMPARE(backend->requestsTo(kClientsDetails).first().queryValue(u"place_id"_s), u"p1"_s);
        QCOMPARE(detail->fieldWidget(CrmField::Address)->text(), address);
        QCOMPARE(detail->fieldWidget(CrmField::Zip)->text(), zip);
        QCOMPARE(detail->fieldWidget(CrmField::City)->text(), city);
        QCOMPARE(detail->fieldWidget(CrmField::Country)->text(), country);
        QTRY_VERIFY(!detail->addressPanel());
        QCOMPARE(backend->countTo(kClientsAutocomplete), searches); // the pick starts no search
    }

    void saveOnceAndNotices()
    {
        // The 150 ms hold keeps the first save in flight for the second tap.
        saveDelay = 150;
        ClientsCrmTab *tab = open();
        ClientCrmDetailPage *detail = openFirst(tab);
        QTest::keyClicks(detail->fieldWidget(CrmField::FirstName)->editor(), u" Jo"_s);
        detail->saveButton()->tap();
        QCOMPARE(detail->saveButton()->label(), u"Enregistrement..."_s);
        // A tap while saving sends nothing more.
        detail->saveButton()->tap();
        QTRY_VERIFY(!detail->state()->saving);
        QCOMPARE(backend->requestsTo(detailPath()).size(), 2); // one GET, one POST
        // The POST is the last request, after the detail GET.
        const FakeRequest post = backend->requests().last();
        QCOMPARE(post.method, QByteArray("POST"));
        // The typed text went after the loaded first name.
        QCOMPARE(post.formValue(u"first_name"_s), u"Ana Jo"_s);
        QCOMPARE(post.formValue(u"phone"_s), u"06 12"_s);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first, u"Client enregistré."_s);
        // The reply is not written back into the fields; its points are shown,
        // and the top bar's title is the name just saved.
        QCOMPARE(detail->fieldWidget(CrmField::FirstName)->text(), u"Ana Jo"_s);
        // The title comes from the saved fields, not the reply's "Serveur".
        QCOMPARE(titles.last(), std::optional<QString>(u"Ana Jo Lopez"_s));
        QCOMPARE(detail->findChild<QLabel *>(u"crmHeaderBadge"_s)->text(), u"130 pts"_s);
        QCOMPARE(detail->saveButton()->label(), u"Enregistrer"_s);

        // Refused: the backend's message, what was typed stays.
        backend->on("POST", detailPath(), FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Email invalide'}")));
        detail->saveButton()->tap();
        QTRY_COMPARE(notices.size(), 2);
        QCOMPARE(notices.last().first, u"Email invalide"_s);
        QCOMPARE(detail->fieldWidget(CrmField::FirstName)->text(), u"Ana Jo"_s);
        // Any other failure is said too, never left silent.
        delete client;
        client = nullptr;
        detail->saveButton()->tap();
        QTRY_COMPARE(notices.size(), 3);
        QCOMPARE(notices.last(), qMakePair(u"Enregistrement impossible."_s, QVTNoticeTone::danger));
        QVERIFY(!detail->state()->saving);
    }
};

QTEST_MAIN(TestClientsPage)
#include "tst_clients_page.moc"
