// The role permissions page against a fake backend: the cell rule, who may
// edit, what a save sends and what its reply replaces.

#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "fake_backend.h"
#include "frame/settings_controls.h"
#include "frame/site_buttons.h"
#include "settings/settings_permissions_tab.h"
#include "test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// Each test gets a fresh fake backend, an API client with a token, a 1280x800 window that hosts
// the tab, and a notice presenter whose calls are collected; cleanup tears them down again.
class TestRolePermissions : public QObject
{
    Q_OBJECT
    std::unique_ptr<FakeBackend> backend;
    // Created in init and deleted in cleanup, after the window that holds the tab using it.
    QVTMobileApiClient *client = nullptr;
    std::unique_ptr<QWidget> window;
    // Filled by the presenter installed in init, so tests can check a notice's text and tone.
    QList<QPair<QString, QVTNoticeTone>> notices;
    // The body served for every GET; tests may change it before open(), because the GET handler
    // reads it at request time.
    QJsonObject record;
    // When set, the POST handler returns this reply as it is instead of echoing the record with
    // the sent matrix.
    std::optional<FakeReply> saveReply;
    // Incremented by the callback the tab receives in open(); a failed save leaves it unchanged.
    int saved = 0;

    QString path() const { return FakeBackend::api(u"/settings.php"_s); }
    // Returns the JSON bodies of the POST requests to the settings path, in the order the backend
    // recorded them.
    QList<QJsonObject> posts() const
    {
        QList<QJsonObject> out;
        for (const FakeRequest &r : backend->requestsTo(path()))
            if (r.method == "POST")
                out << r.json().toObject();
        return out;
    }
    SettingsPermissionsTab *open()
    {
        // The tab is parented to the window and put in its layout, so cleanup's window.reset()
        // also destroys it.
        auto *tab = new SettingsPermissionsTab(client, [this] { ++saved; }, window.get());
        window->layout()->addWidget(tab);
        window->show();
        // Waits up to ten seconds for the first load to finish; a timeout fails the current test.
        if (!QTest::qWaitFor([tab] { return !tab->state()->loading; }, 10000))
            QTest::qFail("the tab did not finish loading", __FILE__, __LINE__);
        return tab;
    }
    static QWidget *card(SettingsPermissionsTab *tab, const QString &name)
    {
        // Returns the first visible widget with that object name, or nullptr.
        for (QWidget *w : tab->findChildren<QWidget *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    static QCheckBox *cell(SettingsPermissionsTab *tab, const QString &cardName, const QString &role,
                           const QString &key)
    {
        QWidget *c = card(tab, cardName);
        if (!c)
            return nullptr;
        // A box is matched by its role and permission properties, not by its place in the grid.
        for (QCheckBox *box : c->findChildren<QCheckBox *>(u"permissionCheck"_s))
            if (box->isVisible() && box->property("role") == role && box->property("permission") == key)
                return box;
        return nullptr;
    }
    static int visibleCount(QWidget *root, const QString &name)
    {
        int n = 0;
        for (QWidget *w : root->findChildren<QWidget *>(name))
            n += w->isVisible() ? 1 : 0;
        return n;
    }
    static void press(SettingsPermissionsTab *tab, const QString &name)
    {
        SettingsSaveButton *button = nullptr;
        // Keeps the last visible button with that name; the QVERIFY fails the test when none is
        // found.
        for (SettingsSaveButton *b : tab->findChildren<SettingsSaveButton *>(name))
            if (b->isVisible())
                button = b;
        QVERIFY(button);
        button->button()->tap();
    }

private Q_SLOTS:
    void init()
    {
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->listen());
        notices.clear();
        saved = 0;
        saveReply.reset();
        // Two roles; only role 1 has a matrix entry, so role 3 shows every cell ticked.
        record = qvtQuotedJson("{'ok': true, 'can_edit': true,"
                               " 'pages': {'page_dashboard': 'Tableau de bord', 'page_users': 'Utilisateurs'},"
                               " 'modules': {'module_order_delete': 'Supprimer une commande'},"
                               " 'roles': {'1': 'Admin', '3': 'Employé'},"
                               " 'matrix': {'1': {'page_users': false}}}");
        backend->on("GET", path(), [this](const FakeRequest &) { return FakeReply::json(record); });
        // By default the save reply is the record with the posted matrix, as a backend that stored
        // it would answer.
        backend->on("POST", path(), [this](const FakeRequest &r) {
            if (saveReply)
                return *saveReply;
            QJsonObject stored = record;
            // Only the matrix is taken from the request; every other field of the reply comes from
            // the record.
            stored.insert(u"matrix"_s, r.json().toObject().value(u"matrix"_s));
            return FakeReply::json(stored);
        });
        client = new QVTMobileApiClient(backend->baseUrl());
        // Gives the client a token to send with its requests.
        client->restoreToken(u"tok"_s);
        window = std::make_unique<QWidget>();
        new QVBoxLayout(window.get());
        window->resize(1280, 800);
        qvtSetNoticePresenter(
            [this](QObject *, const QString &text, QVTNoticeTone tone) { notices << qMakePair(text, tone); });
    }
    void cleanup()
    {
        // Teardown runs in reverse: the presenter, then the window and its tab, the client, and
        // the backend last.
        qvtSetNoticePresenter({});
        window.reset();
        delete client;
        client = nullptr;
        backend.reset();
    }

    void cellRule_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("ticked");
        // Without an entry for the role, or with an entry that is not an object, the cell is
        // ticked.
        QTest::newRow("no role entry") << "{}" << true;
        QTest::newRow("role entry not an object") << "{'3': 'oui'}" << true;
        // Only "0", 0, "false" and false untick a cell; "yes", an unreadable word and an entry
        // naming another key all leave it ticked.
        QTest::newRow("text 0") << "{'3': {'k': '0'}}" << false;
        QTest::newRow("integer 0") << "{'3': {'k': 0}}" << false;
        QTest::newRow("text false") << "{'3': {'k': 'false'}}" << false;
        QTest::newRow("boolean false") << "{'3': {'k': false}}" << false;
        QTest::newRow("yes") << "{'3': {'k': 'yes'}}" << true;
        QTest::newRow("unreadable") << "{'3': {'k': 'peut-être'}}" << true;
        QTest::newRow("other key only") << "{'3': {'x': false}}" << true;
    }
    void cellRule()
    {
        QFETCH(QString, entry);
        // qvtQuotedJson reads JSON written with single quotes; the row's text is passed through
        // UTF-8 for it.
        QTEST(SettingsPermissionsTabState::cellValue(qvtQuotedJson(entry.toUtf8().constData()), u"3"_s, u"k"_s),
              "ticked");
    }

    void gridAndSaveFromTheOtherCard()
    {
        SettingsPermissionsTab *tab = open();
        // The first request to the settings path is the load, sent with action=permissions_get in
        // its query.
        QCOMPARE(backend->requestsTo(path()).first().rawQuery, u"action=permissions_get"_s);
        QWidget *pages = card(tab, u"permissionsPages"_s);
        QVERIFY(pages);
        // Two role headings and two page rows, from the record's roles and pages.
        QCOMPARE(visibleCount(pages, u"permissionsRole"_s), 2);
        QCOMPARE(visibleCount(pages, u"permissionsLabel"_s), 2);
        QCOMPARE(visibleCount(card(tab, u"permissionsModules"_s), u"permissionsLabel"_s), 1);
        QVERIFY(!cell(tab, u"permissionsPages"_s, u"1"_s, u"page_users"_s)->isChecked());
        // The role without an entry shows all ticked.
        QVERIFY(cell(tab, u"permissionsPages"_s, u"3"_s, u"page_dashboard"_s)->isChecked());
        QVERIFY(cell(tab, u"permissionsPages"_s, u"3"_s, u"page_users"_s)->isChecked());
        QVERIFY(cell(tab, u"permissionsModules"_s, u"3"_s, u"module_order_delete"_s)->isChecked());

        // Saved untouched: the role's column is not sent.
        press(tab, u"permissionsSavePages"_s);
        QTRY_COMPARE(saved, 1);
        QCOMPARE(posts().last(), qvtQuotedJson("{'action': 'permissions_save', 'section': 'pages',"
                                               " 'matrix': {'1': {'page_users': false}}}"));

        // Unticking a page for role 3 gives that role an entry holding only this key.
        cell(tab, u"permissionsPages"_s, u"3"_s, u"page_users"_s)->click();
        QVERIFY(!cell(tab, u"permissionsPages"_s, u"3"_s, u"page_users"_s)->isChecked());
        // Saved from the modules card, the post still carries the page change; only 'section'
        // tells which card was saved.
        press(tab, u"permissionsSaveModules"_s);
        QTRY_COMPARE(saved, 2);
        QCOMPARE(posts().last(), qvtQuotedJson("{'action': 'permissions_save', 'section': 'modules',"
                                               " 'matrix': {'1': {'page_users': false}, '3': {'page_users': false}}}"));
        QVERIFY(notices.contains(qMakePair(u"Permissions mises à jour."_s, QVTNoticeTone::success)));
        // The echoed reply stores the untick, so the box stays clear after the record is replaced.
        QVERIFY(!cell(tab, u"permissionsPages"_s, u"3"_s, u"page_users"_s)->isChecked());
    }

    // Rows and role columns come in the order the backend wrote its
    // objects, not sorted by key; the grid's cells and a save follow them.
    void rowsAndRolesInTheBackendsOrder()
    {
        // The body is kept as raw bytes so the key order reaches the client as written; the key "
        // page_caisse " carries spaces that the grid trims.
        const QByteArray body =
            "{\"ok\": true, \"can_edit\": true,"
            " \"pages\": {\"page_users\": \"Utilisateurs\", \"page_dashboard\": \"Tableau de bord\","
            " \" page_caisse \": \"Caisse\"},"
            " \"modules\": {\"module_z\": \"Ticket Z\", \"module_a\": \"Avoirs\"},"
            " \"roles\": {\"3\": \"Employé\", \"1\": \"Admin\", \"20\": \"Cuisine\"},"
            " \"matrix\": {\"20\": {\"page_caisse\": false}}}";
        // GET and POST answer with the same body, so the reply to a save has the same order as the
        // load.
        backend->on("GET", path(), FakeReply::text(body, 200, "application/json"));
        backend->on("POST", path(), FakeReply::text(body, 200, "application/json"));
        SettingsPermissionsTab *tab = open();
        // Sorts the visible labels by their position in root, by x across the role headings or by
        // y down the rows, and returns their texts.
        const auto inOrder = [](QWidget *root, const QString &name, bool across) {
            QList<QLabel *> labels;
            for (QLabel *l : root->findChildren<QLabel *>(name))
                if (l->isVisible())
                    labels << l;
            std::sort(labels.begin(), labels.end(), [root, across](QLabel *a, QLabel *b) {
                const QPoint pa = a->mapTo(root, QPoint()), pb = b->mapTo(root, QPoint());
                return across ? pa.x() < pb.x() : pa.y() < pb.y();
            });
            QStringList texts;
            for (QLabel *l : labels)
                texts << l->text();
            return texts;
        };
        QWidget *pages = card(tab, u"permissionsPages"_s);
        QCOMPARE(inOrder(pages, u"permissionsLabel"_s, false),
                 (QStringList{u"Utilisateurs"_s, u"Tableau de bord"_s, u"Caisse"_s}));
        QCOMPARE(inOrder(pages, u"permissionsRole"_s, true), (QStringList{u"Employé"_s, u"Admin"_s, u"Cuisine"_s}));
        QCOMPARE(inOrder(card(tab, u"permissionsModules"_s), u"permissionsLabel"_s, false),
                 (QStringList{u"Ticket Z"_s, u"Avoirs"_s}));
        // Each column's boxes belong to its role, each line's to its key (trimmed).
        QCheckBox *caisseCuisine = cell(tab, u"permissionsPages"_s, u"20"_s, u"page_caisse"_s);
        QVERIFY(caisseCuisine);
        QVERIFY(!caisseCuisine->isChecked());
        // Role 20 (Cuisine) comes last, so its box lies to the right of role 1's on the same row.
        QVERIFY(caisseCuisine->mapTo(pages, QPoint()).x()
                > cell(tab, u"permissionsPages"_s, u"1"_s, u"page_caisse"_s)->mapTo(pages, QPoint()).x());
        // The order holds after a save's reply too.
        press(tab, u"permissionsSavePages"_s);
        QTRY_COMPARE(saved, 1);
        QCOMPARE(inOrder(card(tab, u"permissionsPages"_s), u"permissionsRole"_s, true),
                 (QStringList{u"Employé"_s, u"Admin"_s, u"Cuisine"_s}));
    }

    // Every role heading reads whole and its boxes stand under it, at 1024
    // as beside the sidebar at 1440.
    void roleHeadingsReadWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1024") << 1024;
        // 1440 less 278 is the width the test gives the tab when it sits beside the sidebar.
        QTest::newRow("1440 beside the sidebar") << 1440 - 278;
    }
    void roleHeadingsReadWhole()
    {
        QFETCH(int, width);
        // Four roles, so the headings have less room each.
        record.insert(u"roles"_s, qvtQuotedJson("{'1': 'Admin', '2': 'Manager', '3': 'Employé', '4': 'Comptable'}"));
        window->resize(width, 800);
        SettingsPermissionsTab *tab = open();
        QWidget *pages = card(tab, u"permissionsPages"_s);
        QVERIFY(pages);
        // Lets pending layout events run so the label widths are final before they are measured.
        QApplication::processEvents();
        QList<QLabel *> headings;
        for (QLabel *label : pages->findChildren<QLabel *>(u"permissionsRole"_s))
            if (label->isVisible())
                headings << label;
        QCOMPARE(headings.size(), 4);
        for (QLabel *heading : headings) {
            // The width the label's text needs in its own font; a narrower label would cut it.
            const qreal needed = QFontMetricsF(heading->font()).horizontalAdvance(heading->text());
            QVERIFY2(heading->width() >= needed, qPrintable(heading->text()));
        }
        QLabel *comptable = headings.last();
        QCOMPARE(comptable->text(), u"Comptable"_s);
        QCheckBox *box = cell(tab, u"permissionsPages"_s, u"4"_s, u"page_users"_s);
        QVERIFY(box);
        // The last heading in the list is Comptable, whose centre is compared with its box's
        // centre.
        const int headingCentre = comptable->mapTo(pages, comptable->rect().center()).x();
        // The box's centre lies at most one pixel from its heading's centre.
        QVERIFY(qAbs(box->mapTo(pages, box->rect().center()).x() - headingCentre) <= 1);
    }

    // An unchecked box shows its outline on the dark theme's surface; a
    // checked one is filled.
    void boxesShowInBothStates()
    {
        // The current mode is saved so the scope guard can put it back afterwards.
        const ThemeMode mode = qvtThemeMode();
        qvtApplyTheme(ThemeMode::Dark);
        const auto restore = qScopeGuard([mode] { qvtApplyTheme(mode); });
        const QColor surface = qvtTheme().surface;
        for (const bool checked : {false, true}) {
            PermissionCheckBox box;
            box.setChecked(checked);
            box.resize(box.sizeHint());
            QImage drawn(box.size(), QImage::Format_ARGB32);
            // The image is filled with the dark surface first, so only the box's own drawing
            // changes pixels.
            drawn.fill(surface);
            box.render(&drawn);
            int marked = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    marked += qAbs(drawn.pixelColor(x, y).lightness() - surface.lightness()) > 60 ? 1 : 0;
            // A checked box must change more than 150 pixels, an unchecked one more than 40; the
            // count is the failure message.
            QVERIFY2(marked > (checked ? 150 : 40), qPrintable(QString::number(marked)));
        }
    }

    void editableRule_data()
    {
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<bool>("isAdmin");
        QTest::addColumn<bool>("editable");
        // Either can_edit or is_admin makes the grid editable; with neither, the boxes are
        // disabled and both save buttons hidden.
        QTest::newRow("editor") << true << false << true;
        QTest::newRow("administrator") << false << true << true;
        QTest::newRow("neither") << false << false << false;
    }
    void editableRule()
    {
        QFETCH(bool, canEdit);
        QFETCH(bool, isAdmin);
        QFETCH(bool, editable);
        record.insert(u"can_edit"_s, canEdit);
        record.insert(u"is_admin"_s, isAdmin);
        SettingsPermissionsTab *tab = open();
        QCheckBox *box = cell(tab, u"permissionsPages"_s, u"3"_s, u"page_dashboard"_s);
        QVERIFY(box);
        QCOMPARE(box->isEnabled(), editable);
        QCOMPARE(visibleCount(tab, u"permissionsSavePages"_s), editable ? 1 : 0);
        QCOMPARE(visibleCount(tab, u"permissionsSaveModules"_s), editable ? 1 : 0);
    }

    void withoutRolesOnlyLabels()
    {
        record.remove(u"roles"_s);
        SettingsPermissionsTab *tab = open();
        // With no roles, only the three labels remain: two pages and one module, with no boxes and
        // no headings.
        QCOMPARE(visibleCount(tab, u"permissionsLabel"_s), 3);
        QCOMPARE(visibleCount(tab, u"permissionCheck"_s), 0);
        QCOMPARE(visibleCount(tab, u"permissionsRole"_s), 0);
    }

    void saveReplyReplacesTheRecord()
    {
        QJsonObject reply = record;
        reply.remove(u"pages"_s);
        // The reply to the save lacks pages, so once it replaces the record the pages card lists
        // no rows.
        saveReply = FakeReply::json(reply);
        SettingsPermissionsTab *tab = open();
        press(tab, u"permissionsSaveModules"_s);
        QTRY_COMPARE(saved, 1);
        QTRY_COMPARE(visibleCount(card(tab, u"permissionsPages"_s), u"permissionsLabel"_s), 0);
        QCOMPARE(visibleCount(card(tab, u"permissionsModules"_s), u"permissionsLabel"_s), 1);
    }

    void failedSaveKeepsTheTicks()
    {
        // A 403 reply with ok false and a message; the message should come back as a danger
        // notice.
        saveReply = FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Action réservée aux administrateurs.'}"),
                                    403);
        SettingsPermissionsTab *tab = open();
        // The module box is unticked before the pages card is saved, so the check below shows a
        // local change survives a failed save.
        cell(tab, u"permissionsModules"_s, u"1"_s, u"module_order_delete"_s)->click();
        press(tab, u"permissionsSavePages"_s);
        QTRY_VERIFY(notices.contains(qMakePair(u"Action réservée aux administrateurs."_s, QVTNoticeTone::danger)));
        // The save has ended and the saved callback was not called.
        QVERIFY(!tab->state()->saving);
        QCOMPARE(saved, 0);
        QVERIFY(!cell(tab, u"permissionsModules"_s, u"1"_s, u"module_order_delete"_s)->isChecked());
        QVERIFY(!cell(tab, u"permissionsPages"_s, u"1"_s, u"page_users"_s)->isChecked());
    }

    void loadFailureShowsTheTextAlone()
    {
        // A load that fails with a message.
        record = qvtQuotedJson("{'ok': false, 'message': 'Accès refusé.'}");
        SettingsPermissionsTab *tab = open();
        QLabel *error = tab->findChild<QLabel *>(u"permissionsError"_s);
        QVERIFY(error && error->isVisible());
        QCOMPARE(error->text(), u"Accès refusé."_s);
        QCOMPARE(visibleCount(tab, u"permissionsPages"_s), 0);
        int buttons = 0;
        // Counts every visible TapWidget in the tab; a failed load must show none, only the error
        // text.
        for (QWidget *w : tab->findChildren<TapWidget *>())
            buttons += w->isVisible() ? 1 : 0;
        QCOMPARE(buttons, 0);
    }
};

QTEST_MAIN(TestRolePermissions)
#include "tst_role_permissions.moc"
