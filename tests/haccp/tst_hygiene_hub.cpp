// The HACCP hub: the overview readers, the to-do ordering of the modules,
// the module and anomaly actions, the texts of the rows, the two-card rows
// (stacked up to 768, side by side above), the page on the shell following
// the dashboard, and renders at 700 and 1200 wide.

#include "../shell/shell_fixture.h"
#include "client/wait_latch.h"
#include "frame/badges.h"
#include "frame/icons.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "haccp/hygiene_overview_tab.h"
#include "reports/dashboard_record.h"
#include "shell/page_table.h"
#include "shell/shell_haccp_hub_page.h"
#include "shell/shell_page.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// Tests the HACCP hub: the JSON readers that build the overview, its modules and anomalies with
// their defaults, and the HygieneOverviewTab that lays them out as cards, orders the module rows,
// maps module and anomaly keys to actions and turns tones into colours. The tab is fed
// HygieneOverviewInputs from recording(), whose callbacks append their name, and an argument after
// a colon, to m_calls; a test taps a button and compares the names recorded. The helpers make
// modules and anomalies with fixed filler fields and a busy sample overview for the layout and
// render tests. The last test builds the page through the shell from a fake dashboard backend and
// follows it across a refresh.
QVTHygieneOverviewModule hubModule(const QString &key, const QString &label, const QString &button,
                                   const QString &tone = u"neutral"_s)
{
    QVTHygieneOverviewModule m;
    m.module_key = key;
    m.label = label;
    m.button_label = button;
    m.button_tone = tone;
    m.slot_key = u"slot-%1"_s.arg(key);
    return m;
}

QVTHygieneOverviewAnomaly hubAnomaly(const QString &key, const QString &checkpoint)
{
    // Every text is filled so a test overrides only the fields it checks; the observed '12:05' and
    // the 'danger' tone reach the rows and badge checked in anomalyTexts.
    QVTHygieneOverviewAnomaly a;
    a.module_key = key;
    a.module_label = u"Module"_s;
    a.checkpoint = checkpoint;
    a.error_text = u"Hors tolérance"_s;
    a.observed_display = u"12:05"_s;
    a.operator_short = u"Léa M."_s;
    a.status_label = u"Non conforme"_s;
    a.status_tone = u"danger"_s;
    return a;
}

// The busy overview of the renders: eight modules, two anomalies.
QJsonObject hubSampleOverview()
{
    // Eight modules covering every known key, some without a button label or with a count label,
    // and two anomalies; the second anomaly's operator holds '@', which the anomaly reader
    // empties.
    return qvtQuotedJson(
        "{'tasks_count':3,'tasks_display':'3 tâches','tasks_level':'warning',"
        "'traceability_hint':'2 réceptions photographiées ce matin.',"
        "'modules':["
        "{'module_key':'temperatures','label':'Températures','count_today':2,'button_label':'À faire',"
        "'button_tone':'warning','slot_key':'midi'},"
        "{'module_key':'tracabilite','label':'Traçabilité','count_today':5,'button_label':'Photographier'},"
        "{'module_key':'nettoyage','label':'Nettoyage','count_today':1,'count_label':'3 éléments restants',"
        "'button_label':'A faire','button_tone':'warning'},"
        "{'module_key':'huiles','label':'Huiles','count_today':0,'button_label':'Changer'},"
        "{'module_key':'congelation','label':'Étiquetage DLC','count_today':4,'button_label':'Étiqueter'},"
        "{'module_key':'rechauffement','label':'Réchauffement','count_today':1},"
        "{'module_key':'refroidissement','label':'Refroidissement','count_today':2},"
        "{'module_key':'decongelation','label':'Décongélation','count_today':0,'button_label':'Ajouter'}],"
        "'recent_anomalies':["
        "{'module_key':'temperatures','module_label':'Températures','checkpoint':'Vitrine desserts',"
        "'error_text':'6,4 °C au lieu de 0 à 4 °C','observed_display':'Ce matin 11:05',"
        "'operator_short':'Hugo B.','status_label':'Non conforme','status_tone':'danger'},"
        "{'module_key':'refroidissement','module_label':'Refroidissement','checkpoint':'Poulet rôti',"
        "'status_label':'À surveiller','status_tone':'warn','operator_short':'chef@exemple.fr'}]}");
}

QStringList hubLabelTexts(const QWidget *root, const QString &objectName)
{
    // Texts of all QLabel descendants with the given object name, in findChildren order; the
    // ordering tests compare this list against the order the rows were built.
    QStringList out;
    for (const QLabel *label : root->findChildren<QLabel *>(objectName))
        out << label->text();
    return out;
}

} // namespace

// Test object whose only shared state is m_calls, cleared before each test.
class TestHygieneHub : public QObject
{
    Q_OBJECT

private:
    // Names of the actions run, in call order, as 'name' or 'name:argument'.
    QStringList m_calls;

    // Inputs whose every action records its name (and argument).
    HygieneOverviewInputs recording(QVTHygieneOverview overview = {})
    {
        HygieneOverviewInputs in;
        in.overview = std::move(overview);
        // plain makes a no-argument action that records its name and finishes at once; with makes
        // one that records 'name:argument'. Both return coroutine tasks, so the tab can wait on
        // them as it would on a real dialog.
        const auto plain = [this](const QString &name) {
            return [this, name]() -> QCoro::Task<> {
                m_calls << name;
                co_return;
            };
        };
        const auto with = [this](const QString &name) {
            return [this, name](QString argument) -> QCoro::Task<> {
                m_calls << name + u":"_s + argument;
                co_return;
            };
        };
        // Each callback gets its own name so a test can tell exactly which action a button
        // reached.
        in.onCaptureTraceability = plain(u"capture"_s);
        in.onOpenTraceabilityPage = plain(u"page15"_s);
        in.onOpenDlcPage = plain(u"page18"_s);
        in.onOpenTemperaturesPage = plain(u"page16"_s);
        in.onOpenCleaningPage = plain(u"page21"_s);
        in.onOpenOilsPage = plain(u"page20"_s);
        in.onOpenModulePage = with(u"modulePage"_s);
        in.onNewDlc = plain(u"dlc"_s);
        in.onNewTemperature = with(u"temperature"_s);
        in.onNewCleaning = plain(u"cleaning"_s);
        in.onNewOilChange = plain(u"oil"_s);
        in.onNewThermal = with(u"thermal"_s);
        in.onOpenEquipments = plain(u"equipments"_s);
        in.onRefresh = plain(u"refresh"_s);
        return in;
    }

private Q_SLOTS:
    void initTestCase()
    {
        DialogRoute::transitionMs = 0;
        // A fixed light theme for the KitColor comparisons below.
        qvtApplyTheme(ThemeMode::Light);
    }

    void init() { m_calls.clear(); }

    // ---- readers ------------------------------------------------------------------------------

    void overviewDefaults()
    {
        // An empty object gives zero tasks, the singular display '0 tâche', level 'success', no
        // hint and no rows.
        const QVTHygieneOverview o = QVTHygieneOverview::fromApiJson({});
        QCOMPARE(o.tasks_count, 0);
        QCOMPARE(o.tasks_display, u"0 tâche"_s);
        QCOMPARE(o.tasks_level, u"success"_s);
        QCOMPARE(o.traceability_hint, QString());
        QVERIFY(o.modules.isEmpty() && o.recent_anomalies.isEmpty());
        // The shell's record before the first load holds the same overview;
        // a "hygiene" whose "overview" is not an object reads as empty.
        QCOMPARE(QVTDashboardResult::empty().hygiene.overview, o);
        const QVTDashboardHygiene h = QVTDashboardHygiene::fromApiJson(qvtQuotedJson("{'overview':[1,2]}"));
        QCOMPARE(h.overview, o);
        QCOMPARE(h.todo_level, u"success"_s);
    }

    void moduleReader()
    {
        // The module list mixes a number, an object, a string and an empty object. Keys, tones and
        // slot keys are trimmed and key and tone lower-cased; the string count '3' reads as 3 and
        // the 13-digit millisecond value keeps all its digits in a 64-bit field.
        const QVTHygieneOverview o = QVTHygieneOverview::fromApiJson(qvtQuotedJson(
            "{'tasks_display':'  ','modules':[7,{'module_key':' TEMPERATURES ','button_tone':' Warning ',"
            "'count_today':'3','refresh_at_ms':1800000000000,'slot_key':' midi '},'x',{}],"
            "'recent_anomalies':{'module_key':'huiles'}}"));
        QCOMPARE(o.tasks_display, u"0 tâche"_s); // blank takes the default
        QCOMPARE(o.modules.size(), 2);           // only the objects of the list
        QVERIFY(o.recent_anomalies.isEmpty());   // not a list
        const QVTHygieneOverviewModule &m = o.modules.at(0);
        QCOMPARE(m.module_key, u"temperatures"_s);
        QCOMPARE(m.button_tone, u"warning"_s);
        QCOMPARE(m.count_today, 3);
        QCOMPARE(m.refresh_at_ms, 1800000000000LL);
        QCOMPARE(m.slot_key, u"midi"_s);
        // The empty object still becomes a module, with button label 'Ouvrir' and tone 'neutral'.
        QCOMPARE(o.modules.at(1).button_label, u"Ouvrir"_s);
        QCOMPARE(o.modules.at(1).button_tone, u"neutral"_s);
    }

    void anomalyReader_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("operatorShort");
        QTest::addColumn<QString>("tone");
        // Key and operator are trimmed, the key lower-cased. An operator containing '@' is
        // emptied, even a lone '@'. The tone is lower-cased ('DANGER' gives 'danger') and is
        // 'success' when missing.
        QTest::newRow("trimmed") << qvtQuotedJson("{'module_key':' Huiles ','operator_short':' Léa M. '}")
                                 << u"huiles"_s << u"Léa M."_s << u"success"_s;
        QTest::newRow("e-mail hidden") << qvtQuotedJson("{'operator_short':'chef@resto.fr','status_tone':'DANGER'}")
                                       << QString() << QString() << u"danger"_s;
        QTest::newRow("lone at sign") << qvtQuotedJson("{'operator_short':'@'}") << QString() << QString()
                                      << u"success"_s;
    }

    void anomalyReader()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QString, key);
        QFETCH(QString, operatorShort);
        QFETCH(QString, tone);
        const QVTHygieneOverviewAnomaly a = QVTHygieneOverviewAnomaly::fromApiJson(json);
        QCOMPARE(a.module_key, key);
        QCOMPARE(a.operator_short, operatorShort);
        QCOMPARE(a.status_tone, tone);
    }

    // ---- rules --------------------------------------------------------------------------------

    void todoLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("todo");
        // A to-do label starts, after leading blanks, with 'a' or 'à' in any case, then whitespace
        // of any kind and length, then 'faire'; trailing text such as a count is allowed. 'Rien à
        // faire' fails because it does not start there, 'afaire' because nothing separates the
        // words.
        QTest::newRow("À faire") << u"À faire"_s << true;
        QTest::newRow("spaces and count") << u"  a   faire (2)"_s << true;
        QTest::newRow("capitals") << u"A FAIRE"_s << true;
        QTest::newRow("tab") << u"à\tfaire"_s << true;
        QTest::newRow("Ouvrir") << u"Ouvrir"_s << false;
        QTest::newRow("not at the start") << u"Rien à faire"_s << false;
        QTest::newRow("glued") << u"afaire"_s << false;
    }

    void todoLabel()
    {
        QFETCH(QString, label);
        QFETCH(bool, todo);
        QCOMPARE(HygieneOverviewTab::isTodoButtonLabel(label), todo);
    }

    void tones_data()
    {
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QColor>("color");
        // Tones are trimmed and lower-cased: danger and alert give red, warning and warn give
        // amber, success and anything else green. The background is the same colour at 10% alpha.
        QTest::newRow("danger") << u" Danger "_s << KitColor::red;
        QTest::newRow("alert") << u"alert"_s << KitColor::red;
        QTest::newRow("warning") << u"WARNING"_s << KitColor::amber;
        QTest::newRow("warn") << u"warn"_s << KitColor::amber;
        QTest::newRow("success") << u"success"_s << KitColor::green;
        QTest::newRow("other") << u"neutral"_s << KitColor::green;
    }

    void tones()
    {
        QFETCH(QString, tone);
        QFETCH(QColor, color);
        QCOMPARE(HygieneOverviewTab::toneColor(tone), color);
        QCOMPARE(HygieneOverviewTab::toneBg(tone), qvtAlpha(color, 0.10));
    }

    // Work to do first, each group in the overview's order; a reply without a
    // button label shows "Ouvrir" among the others; the count falls back.
    void moduleRows()
    {
        QVTHygieneOverview o;
        // Nettoyage and Températures have to-do labels, so they come first in overview order;
        // Huiles, Traçabilité and the DLC module follow in theirs.
        o.modules = {hubModule(u"huiles"_s, u"Huiles"_s, u"Ouvrir"_s),
                     hubModule(u"nettoyage"_s, u"Nettoyage"_s, u"À faire"_s, u"warning"_s),
                     hubModule(u"tracabilite"_s, u"Traçabilité"_s, u"Voir"_s),
                     hubModule(u"temperatures"_s, u"Températures"_s, u"a   faire (2)"_s)};
        // Read through fromApiJson, so the module has no button label and takes 'Ouvrir'; its
        // blank count label falls back to a text built from count_today, 3 here.
        o.modules.append(QVTHygieneOverviewModule::fromApiJson(
            qvtQuotedJson("{'module_key':'congelation','label':'DLC','count_today':3,'count_label':'  '}")));
        // Huiles is third after reordering, so its count label is checked at index 2 below; DLC is
        // last, at index 4.
        o.modules[0].count_label = u"Changée hier"_s;
        HygieneOverviewTab tab(recording(o));
        QCOMPARE(hubLabelTexts(&tab, u"hygieneModuleLabel"_s),
                 (QStringList{u"Nettoyage"_s, u"Températures"_s, u"Huiles"_s, u"Traçabilité"_s, u"DLC"_s}));
        QStringList buttons;
        for (const QVTCardActionButton *b : tab.findChildren<QVTCardActionButton *>(u"hygieneModuleButton"_s))
            buttons << b->props().label;
        QCOMPARE(buttons, (QStringList{u"À faire"_s, u"a   faire (2)"_s, u"Ouvrir"_s, u"Voir"_s, u"Ouvrir"_s}));
        QCOMPARE(hubLabelTexts(&tab, u"hygieneModuleCount"_s).at(2), u"Changée hier"_s);
        QCOMPARE(hubLabelTexts(&tab, u"hygieneModuleCount"_s).at(4), u"3 contrôle(s) aujourd'hui"_s);
        // Only "warning" colours a button.
        const auto *warning = tab.findChildren<QVTCardActionButton *>(u"hygieneModuleButton"_s).at(0);
        QCOMPARE(warning->props().style.foreground, KitColor::amber);
        // The second button is the Températures to-do with tone 'neutral', so a to-do label alone
        // does not make it amber.
        const auto *plain = tab.findChildren<QVTCardActionButton *>(u"hygieneModuleButton"_s).at(1);
        QVERIFY(plain->props().style.foreground != KitColor::amber);
    }

    void moduleAction_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("call"); // empty: none
        // The key is trimmed and lower-cased before matching. Temperatures passes the slot key
        // untouched: hubModule built 'slot- TEMPERATURES ' from the raw key, spaces and capitals
        // kept. The three thermal modules pass their lower-cased key, and an unknown key calls
        // nothing.
        QTest::newRow("temperatures, any case") << u" TEMPERATURES "_s << u"temperature:slot- TEMPERATURES "_s;
        QTest::newRow("cleaning") << u"nettoyage"_s << u"cleaning"_s;
        QTest::newRow("oil") << u"huiles"_s << u"oil"_s;
        QTest::newRow("traceability") << u"tracabilite"_s << u"capture"_s;
        QTest::newRow("expiry labels") << u"congelation"_s << u"dlc"_s;
        QTest::newRow("reheating") << u"rechauffement"_s << u"thermal:rechauffement"_s;
        QTest::newRow("cooling") << u"Refroidissement"_s << u"thermal:refroidissement"_s;
        QTest::newRow("thawing") << u"decongelation"_s << u"thermal:decongelation"_s;
        QTest::newRow("unknown") << u"inventaire"_s << QString();
    }

    // Through the row's button: the action runs with the module's slot key
    // or its key as the kind.
    void moduleAction()
    {
        QFETCH(QString, key);
        QFETCH(QString, call);
        QVTHygieneOverview o;
        o.modules = {hubModule(key, u"Module"_s, u"Ouvrir"_s)};
        HygieneOverviewTab tab(recording(o));
        auto *button = tab.findChild<QVTCardActionButton *>(u"hygieneModuleButton"_s);
        QVERIFY(button); // shown even for an unknown key
        // The action runs asynchronously; QTRY waits for the call, then one more event pass checks
        // that no second call follows.
        button->tap();
        QTRY_COMPARE(m_calls, call.isEmpty() ? QStringList() : QStringList{call});
        QCoreApplication::processEvents();
        QCOMPARE(m_calls.size(), call.isEmpty() ? 0 : 1);
    }

    // The module action completes when the dialog it opened has.
    void moduleActionWaits()
    {
        HygieneOverviewInputs in = recording();
        auto gate = std::make_shared<QVTLatch>();
        // The oil action waits on a latch, so the task from openModule cannot finish until the
        // latch is released.
        in.onNewOilChange = [gate]() -> QCoro::Task<> { co_await qvtWaitFor(*gate); };
        HygieneOverviewTab tab(in);
        bool done = false;
        QCoro::connect(tab.openModule(hubModule(u"huiles"_s, u"Huiles"_s, u"Ouvrir"_s)), this, [&] { done = true; });
        // One event pass lets the action start and block; done must still be false.
        QCoreApplication::processEvents();
        QVERIFY(!done);
        gate->release();
        QTRY_VERIFY(done);
    }

    void anomalyAction_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("call");
        // Anomalies open pages rather than new entries: five keys have their own page callback,
        // and the three thermal kinds go to onOpenModulePage with the lower-cased key. An unknown
        // key calls nothing.
        QTest::newRow("traceability") << u"tracabilite"_s << u"page15"_s;
        QTest::newRow("expiry labels") << u"congelation"_s << u"page18"_s;
        QTest::newRow("temperatures") << u"temperatures"_s << u"page16"_s;
        QTest::newRow("cleaning") << u"nettoyage"_s << u"page21"_s;
        QTest::newRow("oils") << u"huiles"_s << u"page20"_s;
        QTest::newRow("reheating") << u"rechauffement"_s << u"modulePage:rechauffement"_s;
        QTest::newRow("cooling, any case") << u" REFROIDISSEMENT"_s << u"modulePage:refroidissement"_s;
        QTest::newRow("thawing") << u"decongelation"_s << u"modulePage:decongelation"_s;
        QTest::newRow("unknown") << u"autre"_s << QString();
    }

    void anomalyAction()
    {
        QFETCH(QString, key);
        QFETCH(QString, call);
        QVTHygieneOverview o;
        o.recent_anomalies = {hubAnomaly(key, u"Frigo"_s)};
        HygieneOverviewTab tab(recording(o));
        auto *open = tab.findChild<QToolButton *>(u"hygieneAnomalyOpen"_s);
        QVERIFY(open);
        // The open button has a fixed 32x28 size.
        QCOMPARE(open->size(), QSize(32, 28));
        open->click();
        QTRY_COMPARE(m_calls, call.isEmpty() ? QStringList() : QStringList{call});
        QCoreApplication::processEvents();
        QCOMPARE(m_calls.size(), call.isEmpty() ? 0 : 1);
    }

    void anomalyTexts_data()
    {
        QTest::addColumn<QString>("checkpoint");
        QTest::addColumn<QString>("moduleLabel");
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<QString>("operatorShort");
        QTest::addColumn<QString>("statusLabel");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("badge");
        // Rows read checkpoint, 'module label : detail' and 'observed • operator'. A blank
        // checkpoint or operator shows '-', a missing module label falls back to the key 'huiles',
        // and a missing error text to the status label. The badge shows the status label, or
        // 'Anomalie' when it is empty.
        QTest::newRow("whole") << u"Frigo"_s << u"Températures"_s << u"8 °C"_s << u"Léa M."_s << u"Non conforme"_s
                               << QStringList{u"Frigo"_s, u"Températures : 8 °C"_s, u"12:05 • Léa M."_s}
                               << u"Non conforme"_s;
        // The reader empties an operator holding "@": the row shows "-".
        QTest::newRow("blanks") << u"  "_s << QString() << QString() << QString() << u"Non conforme"_s
                                << QStringList{u"-"_s, u"huiles : Non conforme"_s, u"12:05 • -"_s}
                                << u"Non conforme"_s;
        QTest::newRow("no status") << u"Friteuse"_s << u"Huiles"_s << u"Trop noire"_s << u"Hugo B."_s << QString()
                                   << QStringList{u"Friteuse"_s, u"Huiles : Trop noire"_s, u"12:05 • Hugo B."_s}
                                   << u"Anomalie"_s;
    }

    void anomalyTexts()
    {
        QFETCH(QString, checkpoint);
        QFETCH(QString, moduleLabel);
        QFETCH(QString, errorText);
        QFETCH(QString, operatorShort);
        QFETCH(QString, statusLabel);
        QFETCH(QStringList, lines);
        QFETCH(QString, badge);
        QVTHygieneOverviewAnomaly a = hubAnomaly(u"huiles"_s, checkpoint);
        a.module_label = moduleLabel;
        a.error_text = errorText;
        a.operator_short = operatorShort;
        a.status_label = statusLabel;
        QVTHygieneOverview o;
        o.recent_anomalies = {a};
        HygieneOverviewTab tab(recording(o));
        QCOMPARE(hubLabelTexts(&tab, u"hygieneAnomalyLine"_s), lines);
        auto *shown = tab.findChild<SmallStatusBadge *>(u"hygieneAnomalyBadge"_s);
        QVERIFY(shown);
        QCOMPARE(shown->props().text, badge);
        // Red in every row, since hubAnomaly sets the tone to 'danger'.
        QCOMPARE(shown->props().color, KitColor::red);
    }

    // Before the first dashboard load: the default texts, and the header
    // actions reach their callbacks.
    void emptyOverview()
    {
        HygieneOverviewTab tab(recording());
        QCOMPARE(hubLabelTexts(&tab, u"hygieneTasksDisplay"_s), QStringList{u"0 tâche"_s});
        QLabel *tasks = tab.findChild<QLabel *>(u"hygieneTasksDisplay"_s);
        // Polishing applies the style, so the palette holds the level's colour: green for the
        // default 'success'.
        tasks->ensurePolished();
        QCOMPARE(tasks->palette().color(QPalette::WindowText), KitColor::green);
        QCOMPARE(hubLabelTexts(&tab, u"hygieneTraceabilityHint"_s),
                 QStringList{u"Prenez en photo l'étiquette du produit et laissez notre IA récupérer les données."_s});
        QCOMPARE(hubLabelTexts(&tab, u"hygieneModulesEmpty"_s),
                 QStringList{u"Aucun module d'hygiène disponible pour le moment."_s});
        QCOMPARE(hubLabelTexts(&tab, u"hygieneAnomaliesEmpty"_s), QStringList{u"Aucune anomalie pour le moment."_s});
        QCOMPARE(hubLabelTexts(&tab, u"hygieneOverviewCardTitle"_s),
                 (QStringList{u"Tâches à faire"_s, u"Traçabilité"_s, u"Modules d'hygiène"_s, u"Dernières anomalies"_s}));
        // The header buttons are tapped in turn, and their actions record in tap order.
        for (const QString &name : {u"hygieneCaptureTraceability"_s, u"hygieneOpenEquipments"_s, u"hygieneRefresh"_s})
            tab.findChild<QVTCardActionButton *>(name)->tap();
        QTRY_COMPARE(m_calls, (QStringList{u"capture"_s, u"equipments"_s, u"refresh"_s}));
        auto *equipments = tab.findChild<QVTCardActionButton *>(u"hygieneOpenEquipments"_s);
        // The long label and icon of the equipment button are checked next, for its fit and its
        // drawing.
        QCOMPARE(equipments->props().label, u"Température à relever"_s);
        QCOMPARE(equipments->props().icon, u":/assets/images/tool.svg"_s);
        // Scaled down to fit 158, not cut.
        QVERIFY(equipments->sizeHint().width() <= 158);
        QVERIFY(equipments->props().style.fontSize < 13);
        // Refresh keeps the full size 13, so only the long equipment label is shrunk.
        QCOMPARE(tab.findChild<QVTCardActionButton *>(u"hygieneRefresh"_s)->props().style.fontSize, 13);
        // Our own spanner, tinted with the text colour.
        const QImage tool = qvtIconPixmap(equipments->props().icon, KitColor::navy, 24)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!tool.isNull());
        // Counts pixels with any alpha and keeps the most opaque one, to check that the icon is a
        // thin drawing painted in the tint.
        int inked = 0;
        QColor strongest(Qt::transparent);
        for (int y = 0; y < tool.height(); ++y) {
            for (int x = 0; x < tool.width(); ++x) {
                const QColor c = tool.pixelColor(x, y);
                inked += c.alpha() > 0 ? 1 : 0;
                if (c.alpha() > strongest.alpha())
                    strongest = c;
            }
        }
        QVERIFY2(inked > 40 && inked < 300, qPrintable(QString::number(inked))); // a line drawing
        QVERIFY(strongest.alpha() > 200);
        // Red and blue of the most opaque pixel must each lie within 4 of navy.
        QVERIFY(qAbs(strongest.red() - KitColor::navy.red()) <= 4 && qAbs(strongest.blue() - KitColor::navy.blue()) <= 4);
        QCOMPARE(tool.pixelColor(1, 1).alpha(), 0);     // the empty upper left
        QVERIFY(tool.pixelColor(5, 19).alpha() > 0);    // the handle's end
    }

    // A new record rebuilds the cards and keeps the reader's place; the
    // same record leaves the page as it is.
    void newRecordKeepsThePlace()
    {
        // On a 300-high tab the sample overview scrolls past 120. An equal overview must keep the
        // same content widget; a changed tasks display replaces it, and QTRY waits for the scroll
        // bar to come back to 120 once the new content is laid out.
        HygieneOverviewTab tab(recording(QVTHygieneOverview::fromApiJson(hubSampleOverview())));
        tab.resize(700, 300);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QScrollBar *bar = tab.scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 120);
        bar->setValue(120);
        QWidget *before = tab.scrollArea()->widget();
        tab.setInputs(recording(QVTHygieneOverview::fromApiJson(hubSampleOverview())));
        QCOMPARE(tab.scrollArea()->widget(), before);
        QVTHygieneOverview changed = QVTHygieneOverview::fromApiJson(hubSampleOverview());
        changed.tasks_display = u"Tout est fait"_s;
        tab.setInputs(recording(changed));
        QVERIFY(tab.scrollArea()->widget() != before);
        QCOMPARE(hubLabelTexts(&tab, u"hygieneTasksDisplay"_s), QStringList{u"Tout est fait"_s});
        QTRY_COMPARE(bar->value(), 120);
    }

    void pairLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        // 768 is the widest stacked width; from 769 the pair sits side by side.
        QTest::newRow("768 stacked") << 768 << false;
        QTest::newRow("769 side by side") << 769 << true;
    }

    void pairLayout()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        QWidget row;
        auto *layout = new HygieneOverviewPairLayout(&row);
        auto *first = new QWidget;
        first->setMinimumHeight(40);
        auto *second = new QWidget;
        second->setMinimumHeight(60);
        layout->addWidget(first);
        layout->addWidget(second);
        layout->setGeometry(QRect(0, 0, width, 300));
        // Side by side with a 10 gap: at 769 each gets (769 - 10) / 2 = 379 and the second starts
        // at 389, both 60 high. Stacked: the first is 40 high, then a 10 gap, so the second starts
        // at y 50 and the total is 110.
        if (sideBySide) {
            // Equal widths, the height of the taller one.
            QCOMPARE(first->geometry(), QRect(0, 0, (width - 10) / 2, 60));
            QCOMPARE(second->geometry(), QRect((width - 10) / 2 + 10, 0, (width - 10) / 2, 60));
            QCOMPARE(layout->heightForWidth(width), 60);
        } else {
            QCOMPARE(first->geometry(), QRect(0, 0, width, 40));
            QCOMPARE(second->geometry(), QRect(0, 50, width, 60));
            QCOMPARE(layout->heightForWidth(width), 110);
        }
    }

    void render_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("700") << 700;
        QTest::newRow("1200") << 1200;
    }

    // The whole page with eight modules and two anomalies, saved for review.
    void render()
    {
        QFETCH(int, width);
        HygieneOverviewTab tab(recording(QVTHygieneOverview::fromApiJson(hubSampleOverview())));
        tab.resize(width, 1000);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QCoreApplication::processEvents();
        // Rect of a named widget in the tab's coordinates, so cards under different parents can be
        // compared.
        const auto placed = [&](const QString &name) {
            const QWidget *w = tab.findChild<QWidget *>(name);
            return QRect(w->mapTo(&tab, QPoint(0, 0)), w->size());
        };
        const QRect tasks = placed(u"hygieneTasksCard"_s);
        const QRect trace = placed(u"hygieneTraceabilityCard"_s);
        const QRect modules = placed(u"hygieneModulesCard"_s);
        const QRect anomalies = placed(u"hygieneAnomaliesCard"_s);
        // Above 768 each pair shares top and height. At 700 the cards stack with a 10 gap:
        // bottom() is the last row inside a card, so bottom() + 1 is the first row below it.
        if (width > 768) {
            QVERIFY(tasks.right() < trace.left());
            QCOMPARE(tasks.top(), trace.top());
            QCOMPARE(tasks.height(), trace.height());
            QCOMPARE(modules.width(), anomalies.width());
            QCOMPARE(modules.height(), anomalies.height());
        } else {
            QCOMPARE(trace.top(), tasks.bottom() + 1 + 10);
            QCOMPARE(anomalies.top(), modules.bottom() + 1 + 10);
            QCOMPARE(modules.width(), tasks.width());
        }
        // In both layouts the modules card starts below both upper cards.
        QVERIFY(modules.top() > qMax(tasks.bottom(), trace.bottom()));
        QCOMPARE(tab.findChildren<QWidget *>(u"hygieneModuleRow"_s).size(), 8);
        QCOMPARE(tab.findChildren<QWidget *>(u"hygieneAnomalyRow"_s).size(), 2);
        // Taken from the whole content, so that nothing is cut.
        QWidget *content = tab.scrollArea()->widget();
        const QString file = QCoreApplication::applicationDirPath() + u"/../haccp_hub_%1.png"_s.arg(width);
        QVERIFY(content->grab().save(file));
        QVERIFY(QFileInfo(file).size() > 0);
    }

    // On the shell: the last record's overview (the default before the
    // first load), a fresh record after a refresh, and a module's button
    // opening the shell's dialog.
    void shellPageFollowsTheDashboard()
    {
        ShellFixture f;
        f.setUp();
        QJsonObject overview = hubSampleOverview();
        // The reply is rebuilt from overview on each request, captured by reference, so editing
        // overview later changes what the next load returns.
        f.backend->on("GET", FakeBackend::api(u"/dashboard.php"_s), [&overview](const FakeRequest &) {
            return FakeReply::json(QJsonObject{{u"ok"_s, true},
                                               {u"hygiene"_s, QJsonObject{{u"enabled"_s, true}, {u"overview"_s, overview}}}});
        });
        // The hygiene action endpoint refuses, so the temperatures module ends in a notice with
        // the refusal message.
        f.backend->on("POST", FakeBackend::api(u"/dashboard_hygiene.php"_s),
                      FakeReply::json(qvtQuotedJson("{'ok':false,'message':'Aucun équipement.'}")));
        HomeShellConfig config = f.shellConfig();
        f.state = new HomeShellState(config);
        HomeShellState *state = f.state;
        QWidget window;
        window.resize(1000, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Dialogs opened by the shell use this window as their context.
        state->dialogContext = &window;
        // The hub page is installed before the shell builds the HygieneOverview page.
        qvtInstallHaccpHubPage();
        std::unique_ptr<QWidget> page(qvtBuildShellPage(*state, ShellPage::HygieneOverview, nullptr));
        auto *tab = dynamic_cast<HygieneOverviewTab *>(page.get());
        QVERIFY(tab);
        // Before any dashboard load the page shows the default overview.
        QCOMPARE(hubLabelTexts(tab, u"hygieneTasksDisplay"_s), QStringList{u"0 tâche"_s});

        // Loading the dashboard changes the state only; the page takes the new record when
        // shellChanged is called.
        QVERIFY(await(state->reports().refreshDashboard(true)).ok());
        dynamic_cast<QVTShellPage *>(page.get())->shellChanged();
        QCOMPARE(hubLabelTexts(tab, u"hygieneTasksDisplay"_s), QStringList{u"3 tâches"_s});
        QCOMPARE(tab->findChildren<QWidget *>(u"hygieneModuleRow"_s).size(), 8);

        // "Actualiser" reloads the record; the page takes the new one.
        overview.insert(u"tasks_display"_s, u"Tout est fait"_s);
        // Number of loads so far, so the refresh is checked as exactly one more.
        const int loads = f.backend->countTo(FakeBackend::api(u"/dashboard.php"_s));
        tab->findChild<QVTCardActionButton *>(u"hygieneRefresh"_s)->tap();
        QTRY_COMPARE(f.backend->countTo(FakeBackend::api(u"/dashboard.php"_s)), loads + 1);
        // Waits until the state holds the new record before telling the page, which otherwise
        // would still show the old one.
        QTRY_VERIFY(state->reports().dashboard->hygiene.overview.tasks_display == u"Tout est fait"_s);
        dynamic_cast<QVTShellPage *>(page.get())->shellChanged();
        QCOMPARE(hubLabelTexts(tab, u"hygieneTasksDisplay"_s), QStringList{u"Tout est fait"_s});

        // The temperatures module asks the shell's readings dialog for its data.
        QStringList notices;
        connect(state, &HomeShellState::notice, this, [&notices](const QString &m) { notices << m; });
        QVTCardActionButton *temperatures = nullptr;
        // Rows are reordered, so the temperatures button is found by its moduleKey property rather
        // than by position.
        for (QVTCardActionButton *b : tab->findChildren<QVTCardActionButton *>(u"hygieneModuleButton"_s)) {
            if (b->property("moduleKey").toString() == "temperatures"_L1)
                temperatures = b;
        }
        QVERIFY(temperatures);
        temperatures->tap();
        QTRY_COMPARE(notices, QStringList{u"Aucun équipement."_s});
        // The module asks the backend once, with action 'due_temperature' and nothing else in the
        // body.
        const QList<FakeRequest> asked = f.backend->requestsTo(FakeBackend::api(u"/dashboard_hygiene.php"_s));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).json().toObject(), qvtQuotedJson("{'action':'due_temperature'}"));
        // The page is destroyed before the fixture is torn down.
        page.reset();
        f.tearDown();
    }
};

QTEST_MAIN(TestHygieneHub)
#include "tst_hygiene_hub.moc"
