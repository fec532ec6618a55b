// The page table and the menu: the first page a user lands on, the
// permission rule of the special pages, cart actions, the menu's groups.

#include "client/mobile_session.h"
#include "shell/home_shell_state.h"
#include "shell/navigation_menu.h"
#include "shell/page_table.h"
#include "shell/shell_establishments.h"

#include "platform/preferences_store.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

using PermissionMap = QMap<QString, bool>;

namespace {

// Builds a session with a fixed token and entreprise, so the tests vary only the permission map
// and the role, which defaults to "2".
QVTMobileSession sessionWith(const QMap<QString, bool> &permissions, const QString &role = u"2"_s)
{
    QVTMobileSession s;
    s.token = u"t"_s;
    s.entreprise = 3;
    s.role = role;
    s.permissions = permissions;
    return s;
}

// Every keyed page refused but the ones given.
QMap<QString, bool> onlyAllow(const QStringList &keys)
{
    // All 21 page keys listed below are put in the map, each true only if it is in keys. A key
    // passed that is not in this list is dropped, and any key not listed stays absent, which the
    // page checks treat as allowed.
    QMap<QString, bool> map;
    for (const char *key : {"page_dashboard", "page_orders", "page_prepare", "page_livraison", "page_carte",
                            "page_plan_tables", "page_appel", "page_rapports", "page_perte", "page_articles",
                            "page_rayons", "page_options", "page_comptabilite", "page_pointage", "page_crm",
                            "page_hygiene", "page_business", "page_users", "page_permissions", "page_integrations",
                            "page_site_commande"})
        map.insert(QString::fromLatin1(key), keys.contains(QString::fromLatin1(key)));
    return map;
}

// Flattens the menu into one list of labels, with each child indented by two spaces, so one
// QStringList comparison checks both the order and the nesting.
QStringList menuLabels(const HomeShellState &state)
{
    QStringList out;
    for (const ShellMenuRow &row : qvtNavigationMenuItems(state)) {
        out << row.entry.label;
        for (const ShellMenuEntry &child : row.children)
            out << u"  "_s + child.label;
    }
    return out;
}

} // namespace

// Registers the session type with Qt's meta-type system so it can be held in a QVariant.
Q_DECLARE_METATYPE(QVTMobileSession)

class TestPageTable : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Points the preferences store at a file inside the temporary directory, so no test reads
        // or writes the real preferences. QTemporaryDir removes the directory when the test object
        // is destroyed.
        QVTPreferencesStore::useFile(m_dir.filePath(u"prefs.ini"_s));
    }

    // Each row gives a permission map and the page id the user should land on. The id follows the
    // table's order, not the order of the keys: "delivery before the map" passes page_carte first
    // and still expects 22. With every listed key refused, the result is 2, which specialPages
    // shows has no key.
    void firstAllowedPage_data()
    {
        QTest::addColumn<PermissionMap>("permissions");
        QTest::addColumn<int>("first");
        QTest::newRow("missing key allows the dashboard") << PermissionMap{} << 0;
        QTest::newRow("dashboard refused, orders allowed")
            << PermissionMap{{u"page_dashboard"_s, false}, {u"page_orders"_s, true}} << 1;
        QTest::newRow("kitchen only") << onlyAllow({u"page_prepare"_s}) << 5;
        QTest::newRow("delivery before the map") << onlyAllow({u"page_carte"_s, u"page_livraison"_s}) << 22;
        QTest::newRow("call board before reports") << onlyAllow({u"page_rapports"_s, u"page_appel"_s}) << 6;
        QTest::newRow("customers before loyalty (same key)") << onlyAllow({u"page_crm"_s}) << 26;
        QTest::newRow("hygiene hub") << onlyAllow({u"page_hygiene"_s}) << 14;
        QTest::newRow("settings: site only") << onlyAllow({u"page_site_commande"_s}) << 33;
        QTest::newRow("everything refused: tickets") << onlyAllow({}) << 2;
    }

    void firstAllowedPage()
    {
        QFETCH(PermissionMap, permissions);
        QFETCH(int, first);
        const QVTMobileSession s = sessionWith(permissions);
        // Both sessions are the same and the flag is false, as in a plain sign-in.
        QCOMPARE(qvtFirstAllowedPage(s, s, false), first);

        // The shell starts there.
        HomeShellConfig config;
        config.session = s;
        HomeShellState state(config);
        // start() is what picks the landing page. Before it runs, state.page has not been chosen
        // yet.
        state.start();
        QCOMPARE(state.page, first);
    }

    void specialPages()
    {
        // The first session allows both keys and the second refuses both, so each check shows
        // which session a page reads.
        const QVTMobileSession signedIn = sessionWith({{u"page_business"_s, true}, {u"page_appel"_s, true}});
        const QVTMobileSession reread = sessionWith({{u"page_business"_s, false}, {u"page_appel"_s, false}});
        // 36 follows the signed-in session, even after a re-read refused both.
        QVERIFY(qvtCanOpenPage(36, signedIn, reread, false));
        // 27 follows the second session, so the re-read refusal wins here.
        QVERIFY(!qvtCanOpenPage(27, signedIn, reread, false));
        // Refusing page_appel in the first session closes 36, even though the second session
        // allows it.
        QVERIFY(!qvtCanOpenPage(36, sessionWith({{u"page_appel"_s, false}}), signedIn, false));
        // 34 stays closed with both keys allowed and the flag false.
        QVERIFY(!qvtCanOpenPage(34, signedIn, signedIn, false));
        // With the same sessions, only the last argument decides 35: true opens it and false
        // refuses it.
        QVERIFY(qvtCanOpenPage(35, signedIn, signedIn, true));
        QVERIFY(!qvtCanOpenPage(35, signedIn, signedIn, false));
        // Shared keys, and ids without one.
        const QVTMobileSession noOrders = sessionWith({{u"page_orders"_s, false}, {u"page_hygiene"_s, false}});
        // Each of these ids shares page_orders or page_hygiene, so refusing those two keys closes
        // all of them.
        for (int id : {1, 4, 14, 15, 17, 19, 20, 21, 37})
            QVERIFY2(!qvtCanOpenPage(id, noOrders, noOrders, false), qPrintable(QString::number(id)));
        const QVTMobileSession none = sessionWith(onlyAllow({}));
        // With every key refused, 2 and 3 still open because they have no key. Unknown ids such as
        // -1, 38 and 99 also open.
        for (int id : {2, 3, -1, 38, 99})
            QVERIFY2(qvtCanOpenPage(id, none, none, false), qPrintable(QString::number(id)));
    }

    void cartActions()
    {
        HomeShellConfig admin;
        admin.session = sessionWith({}, u"1"_s);
        HomeShellState adminState(admin);
        // Role "1" with an empty map may still use the delete action. No explicit key is needed
        // for this role.
        QVERIFY(adminState.canUseCartAction(u"module_order_delete"_s));
        HomeShellConfig staff;
        staff.session = sessionWith({{u"module_order_merge"_s, true}}, u"3"_s);
        HomeShellState staffState(staff);
        // For role "3", an absent cart key refuses the action, unlike page keys, where an absent
        // key allows. Only the key set to true, merge, passes.
        QVERIFY(!staffState.canUseCartAction(u"module_order_delete"_s));
        QVERIFY(staffState.canUseCartAction(u"module_order_merge"_s));
    }

    void establishmentsPage()
    {
        HomeShellConfig config;
        config.session = sessionWith({});
        HomeShellState state(config);
        const QJsonObject ready{{u"ready"_s, true}};
        // Page 35 needs more than one establishment: one entry refuses it and two allow it.
        state.establishments().establishments = {ready};
        QVERIFY(!state.canOpenPage(35));
        state.establishments().establishments = {ready, ready};
        QVERIFY(state.canOpenPage(35));
        // Clearing canViewEstablishments closes 35 even with two establishments.
        state.establishments().canViewEstablishments = false;
        QVERIFY(!state.canOpenPage(35));
    }

    void menuGroups()
    {
        HomeShellConfig config;
        config.session = sessionWith(onlyAllow({u"page_business"_s, u"page_appel"_s}));
        // Only the call-screen settings of "Paramètres": the group shows with
        // that single entry; "Assistance" is always there; no dashboard.
        {
            HomeShellConfig onlyCallScreen = config;
            QMap<QString, bool> map = onlyAllow({});
            onlyCallScreen.session = sessionWith(map);
            onlyCallScreen.session.permissions = map;
            // 36 reads the signed-in session: allow both keys there, but no
            // other settings page.
            onlyCallScreen.session.permissions[u"page_business"_s] = true;
            onlyCallScreen.session.permissions[u"page_appel"_s] = true;
            HomeShellState state(onlyCallScreen);
            state.permissionSession = sessionWith(onlyAllow({}));
            // Both groups are opened so that their children appear in the labels. "Tickets" and
            // "Centre d'aide" stay listed under "Assistance" even with every key refused.
            state.parametresMenuOpen = true;
            state.assistanceMenuOpen = true;
            QCOMPARE(menuLabels(state), (QStringList{u"Paramètres"_s, u"  Écran d’appel"_s, u"Assistance"_s,
                                                     u"  Tickets"_s, u"  Centre d'aide"_s}));
        }
        // Everything allowed, order editor shown: "Commandes" is the one active entry.
        HomeShellConfig all;
        all.session = sessionWith({});
        HomeShellState state(all);
        // Page 4 belongs to the "Commandes" group, so that group is the one active entry and no
        // child is marked active.
        state.page = 4;
        const QList<ShellMenuRow> rows = qvtNavigationMenuItems(state);
        QStringList active;
        QStringList top;
        for (const ShellMenuRow &row : rows) {
            top << row.entry.label;
            if (row.entry.active)
                active << row.entry.label;
            for (const ShellMenuEntry &child : row.children)
                QVERIFY(!child.active);
        }
        QCOMPARE(active, QStringList{u"Commandes"_s});
        // With the empty map allowing every page, all eleven top-level groups appear in this fixed
        // order.
        QCOMPARE(top, (QStringList{u"Dashboard"_s, u"Commandes"_s, u"Cuisine"_s, u"Analytics"_s, u"Inventaire"_s,
                                   u"Comptabilité"_s, u"Pointage"_s, u"CRM"_s, u"Hygiène"_s, u"Paramètres"_s,
                                   u"Assistance"_s}));
        // A collapsed group holding the current page is highlighted.
        state.page = 22;
        for (const ShellMenuRow &row : qvtNavigationMenuItems(state)) {
            if (row.entry.label == u"Cuisine"_s) {
                QVERIFY(row.entry.active);
                // Page 22 lies in the "Cuisine" group, which is highlighted while it stays
                // collapsed.
                QVERIFY(!row.expanded);
            }
        }
        // Opening the group only changes cuisineMenuOpen. The current page stays 22.
        state.toggleMenuGroup(u"cuisine"_s);
        QVERIFY(state.cuisineMenuOpen);
        QCOMPARE(state.page, 22);
    }
};

// Creates the application object and runs every private slot of the test class in order.
QTEST_MAIN(TestPageTable)
#include "tst_page_table.moc"
