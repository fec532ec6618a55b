// The Options page: the options list reader, the page's loads, reorders and
// deletions over a loopback backend, and its two editors (group and option,
// with the marketplace links).

#include "catalogue/inventory_option_editors.h"
#include "catalogue/inventory_options_state.h"
#include "catalogue/inventory_sheet.h"
#include "catalogue_fixture.h"
#include "client/mobile_api_client.h"
#include "fake_backend.h"
#include "frame/white_site_dialog.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds one row in the form the options list HTML uses. The option and group ids are data
// attributes, the cells hold name, price, "x" and the stock text inside a span, and each row has
// the option-row class.
QString optionsRow(int id, int group, const QString &name, const QString &price, const QString &stock)
{
    return u"<tr class=\"option-row\" data-option-id=\"%1\" data-group-id=\"%2\"><td>%3</td><td>%4</td><td>x</td><td><span>%5</span></td></tr>"_s
        .arg(id)
        .arg(group)
        .arg(name, price, stock);
}

// Lists option ids in order for comparing whole lists.
QList<qint64> optionsIds(const QList<InventoryOption> &list)
{
    QList<qint64> out;
    for (const InventoryOption &o : list)
        out << o.id;
    return out;
}

} // namespace

class TestOptions : public QObject
{
    Q_OBJECT

private:
    FakeBackend *m_server = nullptr;
    QVTMobileApiClient *m_client = nullptr;
    // A visible top-level window that the state uses as its context, so dialogs opened from it
    // appear during the tests.
    QWidget *m_window = nullptr;
    InventoryOptionsTabState *m_state = nullptr;
    // The groups served by ajax_option_groups_values.php. Tests replace this before calling load
    // to simulate groups being added or removed.
    QJsonArray m_groups;

    QList<FakeRequest> ajaxTo(const QString &endpoint) const
    {
        return qvtAjaxRequests(*m_server, endpoint);
    }

    // Serves four options, ids 1 to 4, for whatever group_id is requested. total_pages defaults to
    // 1, so a load reads a single page.
    void serveOptions(int total = 1)
    {
        m_server->onAjax("GET", u"ajax_options_list.php"_s, [total](const FakeRequest &req) {
            const int group = req.queryValue(u"group_id"_s).toInt();
            QString html;
            for (int i = 1; i <= 4; ++i)
                html += optionsRow(i, group, u"Option %1"_s.arg(i), u"1,50 €"_s, u"disponible"_s);
            return FakeReply::json(QJsonObject{{u"html"_s, html}, {u"total_pages"_s, total}});
        });
    }

private Q_SLOTS:
    // A transition time of 0 opens and closes dialogs immediately, which keeps the QTRY waits
    // short. The two groups are 5 "Sauces" and 6 "Cuissons", and the second has type 2.
    void init()
    {
        DialogRoute::transitionMs = 0;
        m_server = new FakeBackend(this);
        QVERIFY(m_server->listen());
        m_client = new QVTMobileApiClient(m_server->baseUrl(), this);
        m_client->restoreToken(u"tok"_s);
        m_client->setEntreprise(7);
        m_window = new QWidget;
        m_window->resize(1200, 800);
        m_window->show();
        m_state = new InventoryOptionsTabState(m_client, this);
        m_state->setContext(m_window);
        m_groups = QJsonArray{QJsonObject{{u"id"_s, 5}, {u"nom"_s, u"Sauces"_s}},
                              QJsonObject{{u"id"_s, 6}, {u"nom"_s, u"Cuissons"_s}, {u"type"_s, 2}}};
        m_server->onAjax("GET", u"ajax_option_groups_values.php"_s,
                         [this](const FakeRequest &) { return FakeReply::json(QJsonObject{{u"groups"_s, m_groups}}); });
        serveOptions();
    }

    // Deletes the state first, then the window, client and server it works with.
    void cleanup()
    {
        delete m_state;
        delete m_window;
        delete m_client;
        delete m_server;
    }

    // Tags are stripped from the name, so "<b>Ketchup</b>" gives "Ketchup". "1,50 €" becomes
    // "1,50". The stock text maps to modes: "Indisponible aujourd'hui" to today, "Indisponible" to
    // indefinite and "disponible" to available. Neither of the last two rows, both lacking the
    // option-row class, yields an option. An empty string yields an empty list.
    void parser()
    {
        const QString html =
            optionsRow(1, 5, u"<b>Ketchup</b>"_s, u"1,50 €"_s, u"Indisponible aujourd'hui"_s)
            + optionsRow(2, 5, u"Mayo"_s, u"0.00"_s, u"Indisponible"_s)
            + optionsRow(3, 5, u"Moutarde"_s, u""_s, u"disponible"_s)
            + u"<tr data-option-id=\"4\" data-group-id=\"5\"><td>A</td><td>1</td><td>x</td></tr>"_s
            + u"<tr data-group-id=\"5\" data-option-id=\"9\"><td>B</td><td>1</td><td>x</td><td>y</td></tr>"_s;
        const QList<InventoryOption> list = inventoryParseOptionsHtml(html);
        QCOMPARE(optionsIds(list), (QList<qint64>{1, 2, 3}));
        QCOMPARE(list[0].nom, u"Ketchup"_s);
        QCOMPARE(list[0].prix, u"1,50"_s);
        QCOMPARE(list[0].stock_mode, u"today"_s);
        QCOMPARE(list[1].stock_mode, u"indefinite"_s);
        QCOMPARE(list[2].stock_mode, u"available"_s);
        QCOMPARE(list[0].group_id, 5);
        // The "today" stock mode is shown in the colour FDA628.
        QCOMPARE(inventoryOptionStockColor(list[0]).rgb(), QColor(0xFDA628).rgb());
        QVERIFY(inventoryParseOptionsHtml(QString()).isEmpty());
    }

    // total_pages may arrive as text: "3" gives three reads. An absent total gives one read. The
    // value 500 is capped at 100 reads.
    void optionPages_data()
    {
        QTest::addColumn<QJsonValue>("total");
        QTest::addColumn<int>("reads");
        QTest::newRow("text 3") << QJsonValue(u"3"_s) << 3;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 1;
        QTest::newRow("500: a hundred at most") << QJsonValue(500) << 100;
    }

    // Every page repeats option 1 under the name "Page N" and adds a unique option 10+N. Option 1
    // keeps its first position but takes the last page's values. For example, with a total of 3
    // the result is 1, 11, 12, 13: four entries, the first named "Page 3".
    void optionPages()
    {
        QFETCH(QJsonValue, total);
        m_server->onAjax("GET", u"ajax_options_list.php"_s, [total](const FakeRequest &req) {
            const int page = req.queryValue(u"page"_s).toInt();
            // Option 1 again on every page, with that page's name.
            QString html = optionsRow(1, 5, u"Page %1"_s.arg(page), u"1"_s, u"disponible"_s)
                           + optionsRow(10 + page, 5, u"Extra"_s, u"1"_s, u"disponible"_s);
            QJsonObject reply{{u"html"_s, html}};
            if (!total.isUndefined())
                reply.insert(u"total_pages"_s, total);
            return FakeReply::json(reply);
        });
        const auto r = await(m_state->loadOptions(5));
        QVERIFY(r.ok());
        QFETCH(int, reads);
        const QList<FakeRequest> sent = ajaxTo(u"ajax_options_list.php"_s);
        QCOMPARE(sent.size(), reads);
        QCOMPARE(sent.first().queryValue(u"page_size"_s), u"32"_s);
        QCOMPARE(r.value->first().id, 1); // its first place
        QCOMPARE(r.value->first().nom, u"Page %1"_s.arg(reads)); // the last values
        QCOMPARE(r.value->size(), reads + 1);
    }

    // load selects the first group, and switchGroup changes the selection. A reload keeps the
    // selected group while it still exists and falls back to the first group once it is gone. With
    // no groups the selection becomes 0 and no options list is requested, yet the initial and
    // loading markers are still cleared.
    void selectionAfterReload()
    {
        QVERIFY(await(m_state->load()).ok());
        QCOMPARE(m_state->selectedGroupId, 5);
        QVERIFY(await(m_state->switchGroup(6)).ok());
        QCOMPARE(m_state->selectedGroupId, 6);
        QVERIFY(await(m_state->load()).ok());
        QCOMPARE(m_state->selectedGroupId, 6); // kept
        m_groups = QJsonArray{QJsonObject{{u"id"_s, 5}, {u"nom"_s, u"Sauces"_s}}};
        QVERIFY(await(m_state->load()).ok());
        QCOMPARE(m_state->selectedGroupId, 5); // deleted elsewhere: the first
        m_groups = QJsonArray{};
        m_server->clearRequests();
        QVERIFY(await(m_state->load()).ok());
        QCOMPARE(m_state->selectedGroupId, 0);
        QVERIFY(ajaxTo(u"ajax_options_list.php"_s).isEmpty());
        QVERIFY(!m_state->initial && !m_state->loading);
    }

    // With options 1 to 4 in order, the dragged option takes the target's place. Dragging 1 onto 3
    // gives [2,3,1,4], and dragging 4 onto 2 gives [1,4,2,3].
    void reorder_data()
    {
        QTest::addColumn<qint64>("dragged");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<QString>("sent");
        QTest::newRow("1 on 3") << qint64(1) << qint64(3) << "[2,3,1,4]";
        QTest::newRow("4 on 2") << qint64(4) << qint64(2) << "[1,4,2,3]";
    }

    // The false argument selects the options list. The form's first key must be group_id, set to
    // the selected group 5, followed by the new order as JSON.
    void reorder()
    {
        QFETCH(qint64, dragged);
        QFETCH(qint64, target);
        m_server->onAjax("POST", u"ajax_option_reorder.php"_s, FakeReply::json(qvtQuotedJson("{'success':true}")));
        QVERIFY(await(m_state->load()).ok());
        QVERIFY(await(m_state->saveOrder(dragged, false, target)).ok());
        const QList<FakeRequest> sent = ajaxTo(u"ajax_option_reorder.php"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().form().first().first, u"group_id"_s);
        QCOMPARE(sent.first().formValue(u"group_id"_s), u"5"_s);
        QTEST(sent.first().formValue(u"order_json"_s), "sent");
        QVERIFY(!m_state->savingOrder);
    }

    void reorderRefusedRestores_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::newRow("no success") << QJsonObject{};
        QTest::newRow("success false") << qvtQuotedJson("{'success':false,'message':'Non'}");
    }

    // Dragging group 6 onto 5 sends [6,5]. Here a reply without success true also counts as a
    // refusal, even though the general success rule accepts a missing key. The groups go back to
    // 5, 6, and the saving marker is reset.
    void reorderRefusedRestores()
    {
        QFETCH(QJsonObject, reply);
        m_server->onAjax("POST", u"ajax_option_group_reorder.php"_s, FakeReply::json(reply));
        QVERIFY(await(m_state->load()).ok());
        QVERIFY(await(m_state->saveOrder(6, true, 5)).ok());
        QCOMPARE(ajaxTo(u"ajax_option_group_reorder.php"_s).first().formValue(u"order_json"_s), u"[6,5]"_s);
        QCOMPARE(m_state->groups.first().id, 5); // put back
        QVERIFY(!m_state->savingOrder);
    }

    // Nothing is posted when an item is dropped on itself, or when the dragged or target id does
    // not belong to the list chosen by the second argument.
    void reorderIgnoredWithoutAMove()
    {
        QVERIFY(await(m_state->load()).ok());
        QVERIFY(await(m_state->saveOrder(2, false, 2)).ok());   // on itself
        QVERIFY(await(m_state->saveOrder(5, false, 2)).ok());   // a group id among the options
        QVERIFY(await(m_state->saveOrder(1, true, 5)).ok());    // an option id among the groups
        QVERIFY(ajaxTo(u"ajax_option_reorder.php"_s).isEmpty());
        QVERIFY(ajaxTo(u"ajax_option_group_reorder.php"_s).isEmpty());
    }

    // "button" is the confirmation dialog's button to click. Cancelling sends nothing. A confirmed
    // delete posts once and reloads the list once. A refusal posts once but does not reload.
    void deleteAnswers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("deletes");
        QTest::addColumn<int>("reloads");
        QTest::newRow("cancelled") << "Annuler" << QJsonObject{} << 0 << 0;
        QTest::newRow("confirmed") << "Supprimer" << qvtQuotedJson("{'success':true}") << 1 << 1;
        QTest::newRow("refused") << "Supprimer" << qvtQuotedJson("{'success':false,'message':'Option utilisée.'}") << 1 << 0;
    }

    // The option at index 1 has id 2. Requests are cleared after load so the counts cover only the
    // deletion.
    void deleteAnswers()
    {
        QFETCH(QString, button);
        QFETCH(QJsonObject, reply);
        m_server->onAjax("POST", u"ajax_option_delete.php"_s, FakeReply::json(reply));
        QVERIFY(await(m_state->load()).ok());
        m_server->clearRequests();
        // The deletion waits on the confirmation dialog. The task is started first, the button is
        // clicked, and only then is the task awaited.
        auto running = m_state->deleteOption(m_state->options.at(1));
        QTRY_VERIFY(DialogRoute::current() && DialogRoute::current()->isOpened());
        for (QPushButton *b : DialogRoute::current()->findChildren<QPushButton *>()) {
            if (b->text() == button)
                QTest::mouseClick(b, Qt::LeftButton);
        }
        QVERIFY(await(std::move(running)).ok());
        QFETCH(int, deletes);
        QFETCH(int, reloads);
        QCOMPARE(ajaxTo(u"ajax_option_delete.php"_s).size(), deletes);
        if (deletes)
            QCOMPARE(ajaxTo(u"ajax_option_delete.php"_s).first().formValue(u"id"_s), u"2"_s);
        QCOMPARE(ajaxTo(u"ajax_options_list.php"_s).size(), reloads);
    }

    // With type 1 the maximum is ignored, even "abc", and no max_choices key is sent. For type 2,
    // "0012" is sent as "12". Both 0 and 2147483648 (one more than the largest 32-bit int) are
    // refused before any request, with the validation message.
    void groupEditorSave_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("sentMax"); // "-": no key
        QTest::newRow("type 1 ignores the maximum") << qint64(1) << "abc" << "" << "-";
        QTest::newRow("leading zeros") << qint64(2) << "0012" << "" << "12";
        QTest::newRow("zero") << qint64(2) << "0" << "Saisis un nombre maximum de choix valide." << "";
        QTest::newRow("too large") << qint64(2) << "2147483648" << "Saisis un nombre maximum de choix valide." << "";
    }

    // A new group (std::nullopt) sends an empty id. The name is trimmed to "Sauces". A single
    // toggle sets obligatoire to "1", and the form keys must come in the fixed order built below.
    void groupEditorSave()
    {
        QFETCH(qint64, type);
        QFETCH(QString, maximum);
        QFETCH(QString, error);
        QFETCH(QString, sentMax);
        m_server->onAjax("POST", u"ajax_option_group_save.php"_s, FakeReply::json(qvtQuotedJson("{'success':true}")));
        QVERIFY(await(m_state->load()).ok());
        InventoryGroupEditor editor(m_state, std::nullopt);
        editor.nameField()->setText(u"  Sauces  "_s);
        editor.setType(type);
        editor.maximumField()->setText(maximum);
        editor.toggleRequired();
        QVERIFY(await(editor.save()).ok());
        QCOMPARE(editor.error(), error);
        const QList<FakeRequest> sent = ajaxTo(u"ajax_option_group_save.php"_s);
        QCOMPARE(sent.size(), error.isEmpty() ? 1 : 0);
        if (sent.isEmpty())
            return;
        QStringList keys;
        for (const auto &item : sent.first().form())
            keys << item.first;
        QStringList expected{u"id"_s, u"nom"_s, u"nom_interne"_s, u"type"_s};
        if (sentMax != u"-")
            expected << u"max_choices"_s;
        expected << u"obligatoire"_s << u"edit_only"_s;
        QCOMPARE(keys, expected);
        QCOMPARE(sent.first().formValue(u"id"_s), QString());
        QCOMPARE(sent.first().formValue(u"nom"_s), u"Sauces"_s);
        QCOMPARE(sent.first().formValue(u"obligatoire"_s), u"1"_s);
        if (sentMax != u"-")
            QCOMPARE(sent.first().formValue(u"max_choices"_s), sentMax);
    }

    // Hiding the maximum for type 3 keeps its text, so "7" returns with type 2. An empty name is
    // refused locally before anything is sent. After that, a refusal with no message shows "Erreur
    // serveur".
    void groupEditorKeepsTheMaximumAndShowsRefusals()
    {
        m_server->onAjax("POST", u"ajax_option_group_save.php"_s, FakeReply::json(qvtQuotedJson("{'success':false}")));
        InventoryGroupEditor editor(m_state, std::nullopt);
        editor.setType(2);
        editor.maximumField()->setText(u"7"_s);
        editor.setType(3);
        QVERIFY(!editor.maximumShown());
        editor.setType(2);
        QVERIFY(editor.maximumShown());
        QCOMPARE(editor.maximumField()->text(), u"7"_s);
        QVERIFY(await(editor.save()).ok());
        QCOMPARE(editor.error(), u"Le nom du groupe est obligatoire."_s);
        editor.nameField()->setText(u"Cuissons"_s);
        QVERIFY(await(editor.save()).ok());
        QCOMPARE(editor.error(), u"Erreur serveur"_s);
    }

    // A comma becomes a dot and letters are dropped, so "1a2€" gives "12". A seventh character is
    // cut, so "1234567" gives "123456". A second separator is refused. In "abc12,5é99" the letters
    // drop out and leave "12,599", whose third decimal makes the edit refused rather than cut.
    void priceFilter_data()
    {
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("result"); // "refused": none
        QTest::newRow("comma") << "12,5" << "12.5";
        QTest::newRow("second separator") << "12.5," << "refused";
        QTest::newRow("seventh character") << "1234567" << "123456";
        QTest::newRow("letters dropped") << "1a2€" << "12";
        QTest::newRow("third decimal") << "abc12,5é99" << "refused";
    }

    void priceFilter()
    {
        QFETCH(QString, edited);
        QFETCH(QString, result);
        const std::optional<QString> got = inventoryPriceFilter(edited);
        QCOMPARE(got.value_or(u"refused"_s), result);
    }

    // Only brands of kind "uber" with a non-blank uuid get a link row, which leaves u-1 and u-2.
    // The options request for u-2 is refused, yet its stored link "old-9" is still offered under
    // its stored name. Choosing the empty value for u-1 drops that link, so only u-2's link is
    // saved. The save reply is an empty object, and it is accepted.
    void optionEditorLinks()
    {
        QVERIFY(await(m_state->load()).ok());
        m_state->brandsProvider = []() -> QCoro::Task<QList<InventoryBrand>> {
            co_return QList<InventoryBrand>{{u"u-1"_s, u"Burger Club"_s, u"uber"_s},
                                            {u"d-1"_s, u"Livraison D"_s, u"deliveroo"_s},
                                            {u"  "_s, u"Sans uuid"_s, u"uber"_s},
                                            {u"u-2"_s, u"Pizza Club"_s, u"uber"_s}};
        };
        m_server->onAjax("GET", u"ajax_uber_brand_options.php"_s, [](const FakeRequest &req) {
            if (req.queryValue(u"brand_uuid"_s) == u"u-2")
                return FakeReply::json(qvtQuotedJson("{'success':false}"));
            return FakeReply::json(qvtQuotedJson("{'options':[{'id':'o-1','nom':'Ketchup Uber'},{'id':' ','nom':'x'}]}"));
        });
        m_server->onAjax("GET", u"ajax_option_get.php"_s,
                         FakeReply::json(qvtQuotedJson(
                             "{'option':{'id':2,'uuid':'opt-uuid','nom':' ','prix':'0.80','gr_options':6},"
                             "'links':[{'brand_uuid':'u-2','option_id':'old-9','option_nom':'Ancienne'},"
                             "{'brand_uuid':'u-1','option_id':'o-1','option_nom':'Ketchup Uber'}]}")));
        m_server->onAjax("POST", u"ajax_option_save.php"_s, FakeReply::json(QJsonObject{}));
        InventoryOption row{2, 5, u"Mayo"_s, u"0.50"_s, u"disponible"_s, u"available"_s};
        InventoryOptionEditor editor(m_state, row);
        // A successful read gives an empty message. The read's blank name leaves the row's "Mayo"
        // in place, while its gr_options 6 replaces the row's group 5.
        QCOMPARE(await(editor.read()).value.value_or(u"?"_s), QString());
        QCOMPARE(editor.nameField()->text(), u"Mayo"_s); // a blank name keeps the row's
        QCOMPARE(editor.groupId(), 6);
        QCOMPARE(editor.uuid(), u"opt-uuid"_s);
        QVERIFY(!editor.canSave()); // the links are loading
        editor.show();
        QTRY_VERIFY(!editor.links()->loading);
        QCOMPARE(editor.links()->brands.size(), 2); // no row for Deliveroo nor a brand without uuid
        const auto choices = editor.links()->choicesFor(u"u-2"_s, u"Aucune option"_s);
        QCOMPARE(choices.size(), 2);
        // The two choices are the "Aucune option" entry and the stale link.
        QCOMPARE(choices.last().second, u"Ancienne"_s); // the stale link stays offered
        editor.links()->choose(u"u-1"_s, QString());  // "Aucune option"
        QVERIFY(await(editor.save()).ok());
        const QList<FakeRequest> sent = ajaxTo(u"ajax_option_save.php"_s);
        QCOMPARE(sent.size(), 1);
        QStringList keys;
        for (const auto &item : sent.first().form())
            keys << item.first;
        QCOMPARE(keys, (QStringList{u"id"_s, u"uuid"_s, u"nom"_s, u"prix"_s, u"gr_options"_s, u"option_dispo_mode"_s,
                                    u"virtual_links_json"_s}));
        QCOMPARE(sent.first().formValue(u"uuid"_s), u"opt-uuid"_s);
        QCOMPARE(sent.first().formValue(u"gr_options"_s), u"6"_s);
        QCOMPARE(QJsonDocument::fromJson(sent.first().formValue(u"virtual_links_json"_s).toUtf8()).array(),
                 (QJsonArray{QJsonObject{{u"brand_uuid"_s, u"u-2"_s}, {u"option_id"_s, u"old-9"_s},
                                         {u"option_nom"_s, u"Ancienne"_s}}}));
    }

    // The editors' select fields open the kit's picker; the entry tapped
    // becomes the editor's value and shows in its field.
    void editorPickers_data()
    {
        QTest::addColumn<bool>("option"); // the option editor, else the group editor
        QTest::addColumn<int>("field");   // the editor's select fields, in order
        QTest::addColumn<QString>("entry");
        QTest::newRow("group type") << false << 0 << u"Choix multiples avec quantités"_s;
        QTest::newRow("option group") << true << 0 << u"Cuissons"_s;
        QTest::newRow("option availability") << true << 1 << u"Indisponible aujourd'hui"_s;
        QTest::newRow("option link") << true << 2 << u"Ketchup Uber"_s;
    }

    void editorPickers()
    {
        QFETCH(bool, option);
        QFETCH(int, field);
        QFETCH(QString, entry);
        QVERIFY(await(m_state->load()).ok());
        m_state->brandsProvider = []() -> QCoro::Task<QList<InventoryBrand>> {
            co_return QList<InventoryBrand>{{u"u-1"_s, u"Burger Uber"_s, u"uber"_s}};
        };
        m_server->onAjax("GET", u"ajax_uber_brand_options.php"_s,
                         FakeReply::json(qvtQuotedJson("{'options':[{'id':'o-1','nom':'Ketchup Uber'}]}")));
        // The editor is parented to m_window and owned by the unique_ptr, which deletes it at the
        // end of the test.
        std::unique_ptr<QWidget> editor(option ? static_cast<QWidget *>(new InventoryOptionEditor(m_state, std::nullopt, m_window))
                                               : new InventoryGroupEditor(m_state, std::nullopt, m_window));
        editor->show();
        const auto fields = [&editor] { return editor->findChildren<InventoryModalSelectField *>(); };
        QTRY_VERIFY(fields().size() > field);
        // Saves the dialog that was current before the tap, so the wait below only passes once a
        // new picker has opened.
        DialogRoute *before = DialogRoute::current();
        fields()[field]->tap();
        QTRY_VERIFY(DialogRoute::current() && DialogRoute::current() != before);
        TapWidget *row = nullptr;
        // Picker rows are found by their object name and matched on their accessible name, which
        // holds the entry's text.
        for (TapWidget *w : DialogRoute::current()->findChildren<TapWidget *>(u"qvtPickerRow"_s)) {
            if (w->accessibleName() == entry)
                row = w;
        }
        QVERIFY(row);
        row->tap();
        QTRY_COMPARE(fields().value(field)->shownText(), entry);
    }

    // When the brand list fails, its message becomes the links' error. The link from the read is
    // still saved unchanged: one entry.
    void optionEditorFailedBrandListKeepsLinks()
    {
        QVERIFY(await(m_state->load()).ok());
        // The throw comes before co_return, so the task fails when awaited. The co_return is what
        // makes the lambda a coroutine.
        m_state->brandsProvider = []() -> QCoro::Task<QList<InventoryBrand>> {
            throw QVTApiException(u"Marques indisponibles"_s);
            co_return {};
        };
        m_server->onAjax("GET", u"ajax_option_get.php"_s,
                         FakeReply::json(qvtQuotedJson("{'option':{'id':2},'links':[{'brand_uuid':'u-1','option_id':'o-1'}]}")));
        m_server->onAjax("POST", u"ajax_option_save.php"_s, FakeReply::json(QJsonObject{}));
        InventoryOptionEditor editor(m_state, InventoryOption{2, 5, u"Mayo"_s, u"0.50"_s, {}, u"available"_s});
        QVERIFY(await(editor.read()).ok());
        editor.show();
        QTRY_VERIFY(!editor.links()->loading);
        QCOMPARE(editor.links()->error, u"Marques indisponibles"_s);
        QVERIFY(await(editor.save()).ok());
        QCOMPARE(QJsonDocument::fromJson(ajaxTo(u"ajax_option_save.php"_s).first().formValue(u"virtual_links_json"_s).toUtf8())
                     .array()
                     .size(),
                 1);
    }

    // A read answer of ok false yields a false result. No dialog opens.
    void optionEditorFailedReadDoesNotOpen()
    {
        QVERIFY(await(m_state->load()).ok());
        m_server->onAjax("GET", u"ajax_option_get.php"_s,
                         FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Option introuvable.'}")));
        std::optional<qint64> group;
        const auto r = await(runInventoryOptionEditor(m_state, m_state->options.first(), &group));
        QVERIFY(r.ok());
        QVERIFY(!*r.value);
        QVERIFY(!DialogRoute::current());
    }

    // With no groups loaded, opening the option editor returns without a dialog and without any
    // request.
    void optionEditorNeedsAGroup()
    {
        m_groups = QJsonArray{};
        QVERIFY(await(m_state->load()).ok());
        m_server->clearRequests();
        QVERIFY(await(m_state->openOptionEditor()).ok());
        QVERIFY(!DialogRoute::current());
        QVERIFY(m_server->requests().isEmpty());
    }
};

// Runs every private slot of TestOptions under a test application. The moc include is needed
// because the class is declared in this file.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"
