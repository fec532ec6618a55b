// Every page the shell keeps across a theme switch is repainted: the window
// is rendered before the switch and after it, and no area of the window
// after it is filled with a colour that only the old palette has (its page
// background, its filled buttons, its selection tints). Each page is checked
// in the state that makes the shell keep it, error views included; the
// settings card pages' error view is also brought up after the switch.

#include "backoffice/clients_crm_tab.h"
#include "backoffice/client_crm_detail_page.h"
#include "backoffice/crm_blocks.h"
#include "backoffice/help_center.h"
#include "backoffice/loyalty_tab.h"
#include "backoffice/pointages_tab.h"
#include "backoffice/tickets_tab.h"
#include "callscreens/settings_call_screen_tab.h"
#include "callscreens/table_plan_drawing.h"
#include "callscreens/table_plan_tab.h"
#include "catalogue/inventory_articles_tab.h"
#include "catalogue/inventory_options_tab.h"
#include "catalogue/inventory_rayons_tab.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "kitchen/delivery_map_tab.h"
#include "kitchen/preparation_tab.h"
#include "platform/save_file_picker.h"
#include "pos/order_layout_lab_page.h"
#include "pos/orders_tab.h"
#include "reports/comptabilite_tab.h"
#include "reports/reports_tab.h"
#include "settings/settings_business_tab.h"
#include "settings/settings_permissions_tab.h"
#include "settings/settings_site_command_tab.h"
#include "shell/home_shell.h"
#include "shell/home_shell_install.h"
#include "shell/multi_restaurant_tab.h"
#include "shell/page_table.h"
#include "catalogue_fixture.h"
#include "shell_fixture.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>

#include <functional>
#include <vector>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A colour painted over another at its opacity, as the raster engine blends it.
QColor over(const QColor &top, const QColor &under)
{
    // Each channel is top × alpha + under × (1 − alpha), rounded: red 200 at alpha 0.5 over red
    // 100 gives 150; the result is opaque.
    const qreal a = top.alphaF();
    const auto mix = [a](int t, int u) { return int(std::lround(t * a + u * (1 - a))); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

// The colours that fill areas in a palette: the page background, the
// surfaces of cards and bars, the filled buttons, and the tints of the
// selected item and the dividers over the background and the surface.
QList<QColor> areaColours(const ThemePalette &p)
{
    // Seven fills, the translucent tints taken as they appear over background and over surface;
    // duplicates are possible and harmless.
    return {p.background,
            p.surface,
            p.primary,
            over(p.surfaceHighest, p.background),
            over(p.surfaceHighest, p.surface),
            over(p.border, p.background),
            over(p.border, p.surface)};
}

// Within 2 on each of red, green and blue; alpha is not compared.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

// What fills areas in the old palette and nowhere in the new one. The dialog
// kit's fills (its solid buttons, white boxes, pale fields, tones) are the
// same in both themes and are left out.
QList<QColor> oldOnlyFills(const ThemePalette &old, const ThemePalette &now)
{
    // Fills the check does not count: the dialog kit's fixed colours and the new palette's accent,
    // danger and success.
    const QList<QColor> kit{KitColor::ink, KitColor::white, KitColor::paleFill, KitColor::red,
                            KitColor::amber, KitColor::green, now.accent, now.danger, now.success};
    const QList<QColor> nowFills = areaColours(now);
    QList<QColor> out;
    // An old fill is kept only when it is not near any new fill, any kit colour or any fill
    // already kept, e.g. an old surface within 2 of the new background is dropped.
    for (const QColor &c : areaColours(old)) {
        const auto matches = [&c](const QColor &o) { return near(c, o); };
        if (std::none_of(nowFills.begin(), nowFills.end(), matches) && std::none_of(kit.begin(), kit.end(), matches)
            && std::none_of(out.begin(), out.end(), matches))
            out.append(c);
    }
    // May be empty; the test fails at once on an empty list, since there would be nothing to look
    // for.
    return out;
}

// Where the window shows a square of at least side × side pixels of one of
// the colours, and what is drawn there; empty when nowhere.
QString findArea(QWidget *window, const QList<QColor> &colours, int side = 6)
{
    // The grab includes every child widget; RGB32 gives one 32-bit pixel per column with an opaque
    // alpha byte.
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    QList<QRgb> wanted;
    for (const QColor &c : colours)
        wanted.append(c.rgb());
    // Index of the first wanted colour within 2 on each channel, or -1.
    const auto indexOf = [&wanted](QRgb p) {
        for (int i = 0; i < wanted.size(); ++i) {
            const QRgb c = wanted.at(i);
            if (std::abs(qRed(p) - qRed(c)) <= 2 && std::abs(qGreen(p) - qGreen(c)) <= 2
                && std::abs(qBlue(p) - qBlue(c)) <= 2)
                return i;
        }
        return -1;
    };
    // Largest square of one colour ending at each pixel, row by row.
    std::vector<int> previous(w, 0), current(w, 0), previousIndex(w, -1), currentIndex(w, -1);
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QRgb last = 0;
        int lastIndex = -1;
        for (int x = 0; x < w; ++x) {
            // Runs of one colour are the rule: look a colour up once per run.
            const QRgb p = line[x] & 0xFFFFFF;
            // A pixel equal to its left neighbour reuses that neighbour's lookup.
            const int index = (x > 0 && p == last) ? lastIndex : indexOf(p);
            last = p;
            lastIndex = index;
            currentIndex[x] = index;
            if (index < 0) {
                current[x] = 0;
                continue;
            }
            // A square grows only where left, above and above-left share the same colour index;
            // e.g. a 3×3 block of one fill gives 3 at its bottom-right pixel, while two different
            // fills side by side restart at 1.
            if (x > 0 && y > 0 && currentIndex[x - 1] == index && previousIndex[x] == index
                && previousIndex[x - 1] == index)
                current[x] = 1 + std::min({current[x - 1], previous[x], previous[x - 1]});
            else
                current[x] = 1;
            // Stops at the first square that reaches side pixels.
            if (current[x] >= side) {
                const qreal ratio = image.devicePixelRatio();
                // Back from the square's corner by side/2 and into logical coordinates: pixel
                // (100, 50) with side 6 at ratio 2 gives (48, 23).
                const QPoint at(int((x - side / 2) / ratio), int((y - side / 2) / ratio));
                QStringList chain;
                // Deepest widget at that point and up to three of its parents, stopping at the
                // window, named by object name or class.
                for (QWidget *widget = window->childAt(at); widget && widget != window; widget = widget->parentWidget()) {
                    chain << (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                             : widget->objectName());
                    if (chain.size() == 4)
                        break;
                }
                // The colour's hex name, the logical point and the chain of widgets from deepest
                // outwards, joined by " < ".
                return u"%1 at (%2, %3) in %4"_s.arg(QColor(p).name()).arg(at.x()).arg(at.y()).arg(chain.join(u" < "_s));
            }
        }
        // The row just filled becomes the row above; the next row overwrites every entry before
        // reading it.
        std::swap(previous, current);
        std::swap(previousIndex, currentIndex);
    }
    // No square of side × side pixels in any of the colours.
    return {};
}

// One page of the shell in the state that makes the shell keep it.
struct PaletteRow
{
    // The shell page the row selects.
    int page;
    // Serves what the page loads (before the shell opens).
    std::function<void(ShellFixture &)> serve;
    // The page shown as the row wants it, once settled.
    std::function<bool(HomeShell &)> ready;
    // Brought up after the switch (an error view), before the check.
    std::function<void(ShellFixture &, HomeShell &)> afterSwitch;
    // The theme the row starts in; rows marked Light go from light to dark.
    ThemeMode from = ThemeMode::Dark;
    // What the row started has ended (nothing left on its way at teardown).
    std::function<bool(HomeShell &)> settled;
};

// Null when the current page is of another type.
template<typename Page>
Page *pageOf(HomeShell &shell)
{
    return qobject_cast<Page *>(shell.currentPage());
}

// The visible widget of that name under the shell's page.
QWidget *shownPart(HomeShell &shell, const QString &name)
{
    // Only the first visible match counts; hidden widgets of the same name are skipped.
    if (!shell.currentPage())
        return nullptr;
    for (QWidget *w : shell.currentPage()->findChildren<QWidget *>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

FakeReply failure()
{
    // A 500 whose body reports failure with a message.
    return FakeReply::json(qvtQuotedJson("{'ok': false, 'message': 'Serveur indisponible.'}"), 500);
}

void serveSiteCommand(ShellFixture &f)
{
    f.backend->on("GET", FakeBackend::api(u"/site_commande.php"_s),
                  FakeReply::json(qvtQuotedJson("{'ok': true, 'site': {'hero_text': 'Bienvenue'}}")));
}

void serveBusiness(ShellFixture &f)
{
    f.backend->on("GET", FakeBackend::api(u"/settings.php"_s),
                  FakeReply::json(qvtQuotedJson("{'ok': true, 'settings': {'nom': 'Chez Léa'}}")));
}

// The settings card page's load fails after the switch: its error view shows.
template<typename Page>
void failSettingsLoad(ShellFixture &f, HomeShell &shell, const QString &path)
{
    // Registered after the success reply served before opening; the reload below is expected to
    // get this failure.
    f.backend->on("GET", FakeBackend::api(path), failure());
    Page *page = pageOf<Page>(shell);
    QVERIFY(page);
    // Blocks until the reload ends; the error check then waits for the page's error text.
    QCoro::waitFor(page->state()->load());
    QTRY_VERIFY(!page->state()->error.isEmpty());
}

// Rebuilt on each call in the same order, so the index a data row stores picks the same row in the
// test.
QList<std::pair<const char *, PaletteRow>> paletteRows()
{
    QList<std::pair<const char *, PaletteRow>> rows;
    // Nothing served: ready waits for the fixture's orders to fill two rows.
    rows.append({"orders", {ShellPage::Orders, {}, [](HomeShell &s) {
                                auto *p = pageOf<OrdersTab>(s);
                                return p && p->model()->rowCount() == 2;
                            }}});
    // The first order is a catalogue order given a uuid and a creation time; the test opens it in
    // the order editor.
    rows.append({"order editor", {ShellPage::OrderEditor, [](ShellFixture &f) {
                                      QJsonObject order = qvtCatalogueOrderJson(1);
                                      order.insert(u"uuid"_s, u"u-1"_s);
                                      order.insert(u"created_at"_s, u"2026-01-05 12:00:00"_s);
                                      f.orders = {order, shellSampleOrder(2)};
                                  },
                                  [](HomeShell &s) {
                                      auto *p = pageOf<OrderLayoutLabPage>(s);
                                      return p && !p->state()->cartItems.isEmpty();
                                  }}});
    rows.append({"preparation", {ShellPage::Preparation, [](ShellFixture &f) {
                                     QJsonObject order = shellSampleOrder(3);
                                     order.insert(u"status"_s, 8);
                                     order.insert(u"type"_s, u"uber"_s);
                                     f.kitchen = {order};
                                     f.orders = {order};
                                 },
                                 [](HomeShell &s) { return shownPart(s, u"prepDelayControl"_s) != nullptr; }}});
    // Nothing served for the map here; ready waits for the retry button, so the row checks the
    // error view.
    rows.append({"delivery map, error", {ShellPage::DeliveryMap, {}, [](HomeShell &s) {
                                             auto *p = pageOf<DeliveryMapTab>(s);
                                             return p && !p->state()->loading && shownPart(s, u"deliveryMapRetry"_s);
                                         }}});
    // One zone with one table, so the board shows a single tile.
    rows.append({"table plan", {ShellPage::TablePlan, [](ShellFixture &f) {
                                    f.backend->onAjax("GET", u"ajax_table_plan_get.php"_s,
                                                      FakeReply::json(qvtQuotedJson(
                                                          "{'ok':true,'revision':2,'zones':[{'id':1,'name':'Salle'}],"
                                                          "'tables':[{'id':5,'zone_id':1,'table_number':'5',"
                                                          "'pos_x':20,'pos_y':20}]}")));
                                },
                                [](HomeShell &s) {
                                    auto *p = pageOf<TablePlanTab>(s);
                                    return p && p->board() && p->board()->tiles().size() == 1;
                                }}});
    // Nothing served for the table plan here; ready waits for the page to report its error view.
    rows.append({"table plan, error", {ShellPage::TablePlan, {}, [](HomeShell &s) {
                                           auto *p = pageOf<TablePlanTab>(s);
                                           return p && p->shows() == TablePlanTab::Shows::Error;
                                       }}});
    rows.append({"reports", {ShellPage::Reports, {}, [](HomeShell &s) {
                                 auto *p = pageOf<ReportsTab>(s);
                                 return p && !p->state()->loading();
                             }}});
    // The export reply is held for 6 s so it is still running through both switches; the cancelled
    // save picker then ends it without a file.
    rows.append({"accounting, exporting", {ShellPage::Comptabilite, [](ShellFixture &f) {
                                               const QString link = f.backend->baseUrl() + u"/comptabilite_export.php"_s;
                                               f.backend->on("GET", FakeBackend::api(u"/comptabilite.php"_s),
                                                             FakeReply::json(QJsonObject{
                                                                 {u"ok"_s, true},
                                                                 {u"actions"_s, QJsonArray{QJsonObject{
                                                                                    {u"label"_s, u"CSV"_s},
                                                                                    {u"download_url"_s, link}}}}}));
                                               f.backend->on("GET", FakeBackend::api(u"/comptabilite_export.php"_s),
                                                             FakeReply::text("date;total\n", 200, "text/csv")
                                                                 .withDelay(6000));
                                           },
                                           [](HomeShell &s) {
                                               auto *p = pageOf<ComptabiliteTab>(s);
                                               if (!p)
                                                   return false;
                                               // Polled until it holds: the download is tapped
                                               // again on each poll until the state reports an
                                               // export.
                                               if (!p->state()->exporting) {
                                                   if (auto *d = qobject_cast<TapWidget *>(shownPart(s, u"comptaDownload"_s)))
                                                       d->tap();
                                               }
                                               return p->state()->exporting;
                                           },
                                           {},
                                           ThemeMode::Dark,
                                           [](HomeShell &s) {
                                               auto *p = pageOf<ComptabiliteTab>(s);
                                               return p && !p->state()->exporting;
                                           }}});
    // Two employees, so ready waits for both history buttons; no employee is opened.
    rows.append({"time clock", {ShellPage::Pointage, [](ShellFixture &f) {
                                    f.backend->on("GET", FakeBackend::api(u"/dashboard.php"_s),
                                                  FakeReply::json(qvtQuotedJson(
                                                      "{'ok': true, 'service_time': '05:00:00', 'pointage_users': ["
                                                      "{'id': 3, 'name': 'Alice'}, {'id': 5, 'name': 'Bruno'}]}")));
                                    f.backend->on("POST", FakeBackend::api(u"/pointage_page.php"_s),
                                                  FakeReply::json(qvtQuotedJson("{'success': true, 'state': {'running': false}}")));
                                },
                                [](HomeShell &s) {
                                    auto *p = pageOf<PointagesTab>(s);
                                    return p && p->findChildren<QWidget *>(u"pointagesHistoryButton"_s).size() == 2;
                                }}});
    // One rayon listed and none opened.
    rows.append({"articles", {ShellPage::Articles, [](ShellFixture &f) { qvtServeOneLargeRayon(*f.backend, 3); },
                              [](HomeShell &s) {
                                  auto *p = pageOf<InventoryArticlesSiteTab>(s);
                                  return p && !p->state()->loading && p->state()->rayons.size() == 1;
                              }}});
    // First page of two.
    rows.append({"rayons", {ShellPage::Rayons, [](ShellFixture &f) {
                                f.backend->onAjax("GET", u"ajax_rayons_list.php"_s,
                                                  FakeReply::json(qvtQuotedJson(
                                                      "{'success': true, 'current_page': 1, 'total_pages': 2,"
                                                      " 'rayons': [{'id': 11, 'nom': 'Rayon 1'}]}")));
                            },
                            [](HomeShell &s) {
                                auto *p = pageOf<InventoryRayonsTab>(s);
                                return p && !p->state()->loading && p->state()->totalPages == 2;
                            }}});
    // One group with one option.
    rows.append({"options", {ShellPage::Options, [](ShellFixture &f) {
                                 f.backend->onAjax("GET", u"ajax_option_groups_values.php"_s,
                                                   FakeReply::json(qvtQuotedJson("{'groups':[{'id':5,'nom':'Sauces'}]}")));
                                 f.backend->onAjax("GET", u"ajax_options_list.php"_s,
                                                   FakeReply::json(QJsonObject{
                                                       {u"html"_s, u"<tr data-option-id=\"1\" data-group-id=\"5\">"
                                                                   "<td>Mayonnaise</td><td>1,00 €</td><td></td>"
                                                                   "<td>disponible</td></tr>"_s}}));
                             },
                             [](HomeShell &s) {
                                 auto *p = pageOf<InventoryOptionsTab>(s);
                                 return p && !p->state()->loading && p->state()->options.size() == 1;
                             }}});
    // Ready drives the page a step per poll: it opens the first customer, then types "Lyon" over
    // "Nantes" in the city field, and holds once the detail reports unsaved changes.
    rows.append({"customer being edited", {ShellPage::Clients, [](ShellFixture &f) {
                                               f.backend->on("GET", FakeBackend::api(u"/customers.php"_s),
                                                             FakeReply::json(qvtQuotedJson(
                                                                 "{'ok': true, 'max_spent': 90, 'customers': ["
                                                                 "{'id': 8, 'first_name': 'Léa', 'last_name': 'Roux',"
                                                                 " 'orders': 1, 'spent': 90}]}")));
                                               f.backend->on("GET", FakeBackend::api(u"/customer_detail.php"_s),
                                                             FakeReply::json(qvtQuotedJson(
                                                                 "{'ok': true, 'customer': {'id': 8, 'first_name': 'Léa',"
                                                                 " 'last_name': 'Roux', 'city': 'Nantes'}, 'points': 20,"
                                                                 " 'history': []}")));
                                           },
                                           [](HomeShell &s) {
                                               auto *p = pageOf<ClientsCrmTab>(s);
                                               if (!p)
                                                   return false;
                                               if (!p->detailPage()) {
                                                   if (p->tileGrid() && !p->tileGrid()->items().isEmpty())
                                                       static_cast<ClientCrmTile *>(p->tileGrid()->items().first())->tap();
                                                   return false;
                                               }
                                               CrmTextField *city = p->detailPage()->fieldWidget(CrmField::City);
                                               if (!city || !city->isVisible())
                                                   return false;
                                               // Skipped once the field reads "Lyon", so later
                                               // polls do not type it again.
                                               if (city->text() != u"Lyon"_s) {
                                                   city->editor()->selectAll();
                                                   QTest::keyClicks(city->editor(), u"Lyon"_s);
                                               }
                                               return p->detailPage()->state()->holdsUnsaved();
                                           }}});
    // Nothing served for loyalty here; ready only waits for loading to end.
    rows.append({"loyalty, error", {ShellPage::Loyalty, {}, [](HomeShell &s) {
                                        auto *p = pageOf<LoyaltyTab>(s);
                                        return p && !p->state()->loading;
                                    }}});
    rows.append({"business settings", {ShellPage::Business, serveBusiness, [](HomeShell &s) {
                                           auto *p = pageOf<SettingsBusinessTab>(s);
                                           // Loaded without error and showing at least one card.
                                           return p && !p->state()->loading && p->state()->error.isEmpty()
                                                  && !p->cardTitles().isEmpty();
                                       }}});
    // Starts light; after the one switch to dark the settings load fails, so the error view is
    // checked in the new palette.
    rows.append({"business settings, error after", {ShellPage::Business, serveBusiness,
                                                    [](HomeShell &s) {
                                                        auto *p = pageOf<SettingsBusinessTab>(s);
                                                        return p && !p->cardTitles().isEmpty();
                                                    },
                                                    [](ShellFixture &f, HomeShell &s) {
                                                        failSettingsLoad<SettingsBusinessTab>(f, s, u"/settings.php"_s);
                                                    },
                                                    ThemeMode::Light}});
    rows.append({"ordering site", {ShellPage::SiteCommande, serveSiteCommand, [](HomeShell &s) {
                                       return shownPart(s, u"siteHeroText"_s) != nullptr;
                                   }}});
    // As the business row: starts light, and the ordering-site load fails after the switch.
    rows.append({"ordering site, error after", {ShellPage::SiteCommande, serveSiteCommand,
                                                [](HomeShell &s) { return shownPart(s, u"siteHeroText"_s) != nullptr; },
                                                [](ShellFixture &f, HomeShell &s) {
                                                    failSettingsLoad<SettingsSiteCommandTab>(f, s, u"/site_commande.php"_s);
                                                },
                                                ThemeMode::Light}});
    // One page, one module and two roles, with an empty matrix.
    rows.append({"permissions", {ShellPage::Permissions, [](ShellFixture &f) {
                                     f.backend->on("GET", FakeBackend::api(u"/settings.php"_s),
                                                   FakeReply::json(qvtQuotedJson(
                                                       "{'ok': true, 'can_edit': true, 'pages': {'page_orders': 'Commandes'},"
                                                       " 'modules': {'module_order_delete': 'Supprimer une commande'},"
                                                       " 'roles': {'1': 'Admin', '3': 'Employé'}, 'matrix': {}}")));
                                 },
                                 [](HomeShell &s) {
                                     auto *p = pageOf<SettingsPermissionsTab>(s);
                                     return p && !p->state()->loading && p->state()->error.isEmpty();
                                 }}});
    // A call screen with one category shown; ready waits for the logo tile.
    rows.append({"call screen settings", {ShellPage::CallScreenSettings, [](ShellFixture &f) {
                                              f.backend->on("GET", FakeBackend::api(u"/call_screen.php"_s),
                                                            FakeReply::json(qvtQuotedJson(
                                                                "{'ok': true, 'background_color': '#101010',"
                                                                " 'categories': {'sp': 'Sur place'},"
                                                                " 'display_categories': ['sp']}")));
                                          },
                                          [](HomeShell &s) { return shownPart(s, u"callScreenLogoTile"_s) != nullptr; }}});
    rows.append({"tickets", {ShellPage::Tickets, [](ShellFixture &f) {
                                 f.backend->on("GET", FakeBackend::api(u"/support_tickets.php"_s),
                                               FakeReply::json(qvtQuotedJson(
                                                   "{'ok': true, 'tickets': [{'code': 'TCK-7', 'subject': 'Imprimante'}]}")));
                             },
                             [](HomeShell &s) {
                                 auto *p = pageOf<TicketsTab>(s);
                                 return p && !p->state()->loading && p->state()->tickets.size() == 1;
                             }}});
    // Nothing served for tickets here; ready waits for the error text.
    rows.append({"tickets, error", {ShellPage::Tickets, {}, [](HomeShell &s) {
                                        auto *p = pageOf<TicketsTab>(s);
                                        return p && !p->state()->loading && !p->state()->error.isEmpty();
                                    }}});
    rows.append({"help centre", {ShellPage::HelpCenter, [](ShellFixture &f) {
                                     f.backend->on("GET", FakeBackend::api(u"/help_center.php"_s),
                                                   FakeReply::json(qvtQuotedJson(
                                                       "{'ok': true, 'topics': [{'title': 'Caisse', 'items': ["
                                                       "{'question': 'Ouvrir la caisse ?', 'answer_html': '<p>Oui</p>'}]}]}")));
                                 },
                                 [](HomeShell &s) {
                                     auto *p = pageOf<HelpCenterTab>(s);
                                     if (!p || p->items().size() != 1)
                                         return false;
                                     // The single item is opened so its expanded look is on screen
                                     // during the check.
                                     p->items().first()->setExpanded(true);
                                     return true;
                                 }}});
    rows.append({"help centre, error", {ShellPage::HelpCenter, [](ShellFixture &f) {
                                            f.backend->on("GET", FakeBackend::api(u"/help_center.php"_s), failure());
                                        },
                                        [](HomeShell &s) {
                                            auto *p = pageOf<HelpCenterTab>(s);
                                            return p && !p->state()->loading && p->state()->failed;
                                        }}});
    // The summary view fails while every other view answers an empty list of establishments, so
    // the page lands on its load error.
    rows.append({"multi-restaurant, error", {ShellPage::MultiRestaurant, [](ShellFixture &f) {
                                                 f.backend->on("GET", FakeBackend::api(u"/multi_restaurant.php"_s),
                                                               [](const FakeRequest &r) {
                                                                   if (r.queryValue(u"view"_s) == u"summary")
                                                                       return failure();
                                                                   return FakeReply::json(QJsonObject{
                                                                       {u"ok"_s, true},
                                                                       {u"can_view"_s, true},
                                                                       {u"establishments"_s, QJsonArray()}});
                                                               });
                                             },
                                             [](HomeShell &s) {
                                                 // The page is selected here, not by the test, and
                                                 // only once the shell allows it to open.
                                                 if (!s.state()->canOpenPage(ShellPage::MultiRestaurant))
                                                     return false;
                                                 if (s.state()->page != ShellPage::MultiRestaurant)
                                                     s.state()->selectPage(ShellPage::MultiRestaurant);
                                                 auto *p = pageOf<MultiRestaurantTab>(s);
                                                 return p && !p->state()->loadError().isEmpty();
                                             }}});
    return rows;
}

} // namespace

// The save dialog of the accounting export, closed without a file.
class CancelledSave : public SaveFilePicker
{
public:
    // An empty path stands for a save closed without a file.
    QCoro::Task<QString> pickSavePath(QWidget *, QString, QString, QString) override { co_return QString(); }
};

class TestThemePaletteCheck : public QObject
{
    Q_OBJECT
    ShellFixture f;
    // Installed in init for every row, so the accounting row's export can end without writing a
    // file.
    CancelledSave m_save;

private Q_SLOTS:
    void initTestCase()
    {
        qvtInstallHomeShell();
        // TablePlanDrawing::fadeMs is set to 0 for the whole run, before any shell is built.
        TablePlanDrawing::fadeMs = 0;
    }
    void init()
    {
        f.setUp();
        qvtSetSaveFilePicker(&m_save);
    }
    void cleanup()
    {
        // Unhooked before the fixture is torn down; the theme goes back to dark for the next row.
        qvtSetSaveFilePicker(nullptr);
        qvtApplyTheme(ThemeMode::Dark);
        f.tearDown();
    }

    void pagesKeptAreRepainted_data()
    {
        QTest::addColumn<int>("row");
        const auto rows = paletteRows();
        // One data row per palette row, named by its label and carrying its index.
        for (int i = 0; i < rows.size(); ++i)
            QTest::newRow(rows.at(i).first) << i;
    }
    void pagesKeptAreRepainted()
    {
        QFETCH(int, row);
        // A copy of the row; its lambdas do not depend on the list it came from.
        const PaletteRow r = paletteRows().at(row).second;
        // Set before anything is served and before the shell is built, so the page is first built
        // in the row's starting theme.
        qvtApplyTheme(r.from);
        if (r.serve)
            r.serve(f);
        auto shell = std::make_unique<HomeShell>(f.shellConfig());
        shell->resize(1440, 900);
        shell->show();
        QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
        // The shell's lock state and its orders must have loaded before a page is chosen.
        QTRY_VERIFY_WITH_TIMEOUT(shell->state()->lock().lockStateLoaded && !shell->state()->ordersLoading, 5000);
        // The order editor is reached by opening the first order; the multi-restaurant row selects
        // its page in ready.
        if (r.page == ShellPage::OrderEditor)
            QCoro::waitFor(shell->state()->openOrderInTestApp(shell->state()->orders.at(0), u"order"_s));
        else if (r.page != ShellPage::MultiRestaurant)
            shell->state()->selectPage(r.page);
        // Up to 10 s, as some rows' ready functions act on the page between polls.
        QTRY_VERIFY_WITH_TIMEOUT(shell->currentPage() && shell->currentPage()->isVisible() && r.ready(*shell), 10000);

        // There and back: each switch checked against the palette it left.
        const ThemeMode back = r.from;
        const ThemeMode to = back == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark;
        // Rows with an afterSwitch do one switch; others go there and back, e.g. Dark → Light →
        // Dark, each leg checked against the palette it left.
        const QList<ThemeMode> legs = r.afterSwitch ? QList<ThemeMode>{to} : QList<ThemeMode>{to, back};
        for (const ThemeMode mode : legs) {
            const ThemePalette old = qvtTheme();
            // The old palette must fill a 6 × 6 square somewhere before the switch, or a clean
            // result after it would prove nothing.
            QVERIFY(!findArea(shell.get(), areaColours(old)).isEmpty()); // the check sees the old palette
            QPointer<QWidget> before = shell->currentPage();
            qvtApplyTheme(mode);
            // The same page object is still current after the switch.
            QVERIFY2(shell->currentPage() == before.data(), "the shell kept the page");
            QTRY_VERIFY(before && before->isVisible());
            if (r.afterSwitch)
                r.afterSwitch(f, *shell);
            // Computed after afterSwitch has run, against the palette now applied.
            const QList<QColor> leftovers = oldOnlyFills(old, qvtTheme());
            QVERIFY(!leftovers.isEmpty());
            // Repainting may take a few events: up to 3 s of them.
            QString found;
            // Grabs again until no leftover fill is found or 3 s pass; found keeps the last
            // result.
            QTest::qWaitFor([&] { return (found = findArea(shell.get(), leftovers)).isEmpty(); }, 3000);
            QVERIFY2(found.isEmpty(), qPrintable(found));
        }
        // Only the accounting row sets this: it waits for the export to finish before teardown.
        if (r.settled)
            QTRY_VERIFY_WITH_TIMEOUT(r.settled(*shell), 15000);
    }
};

QTEST_MAIN(TestThemePaletteCheck)
#include "tst_theme_palette_check.moc"
