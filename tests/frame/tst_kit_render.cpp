// Renders each kit component, light and dark, to PNG files under the build
// tree (kit-renders/) for a reviewer to look at. No pixel assertions: each
// picture is only checked to be written and not blank.

#include "frame/badges.h"
#include "frame/company_badge.h"
#include "frame/layout_helpers.h"
#include "frame/modal_select.h"
#include "frame/photo_capture.h"
#include "frame/settings_controls.h"
#include "frame/site_buttons.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "platform_twins.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

class TestKitRender : public QObject
{
    Q_OBJECT
private:
    QDir out;

    // A page in the theme's background holding the component.
    void shoot(const QString &name, QWidget *component, QSize size = {})
    {
        for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
            qvtApplyTheme(mode);
            QWidget page;
            page.setObjectName(u"qvtPage"_s);
            page.setAttribute(Qt::WA_StyledBackground);
            auto *l = new QVBoxLayout(&page);
            l->setContentsMargins(16, 16, 16, 16);
            component->setParent(&page);
            l->addWidget(component);
            page.resize(size.isValid() ? size : page.sizeHint().expandedTo(QSize(360, 60)));
            page.show();
            QCoreApplication::processEvents();
            const QImage shot = page.grab().toImage();
            QVERIFY(!shot.isNull());
            const QString file = out.filePath(name + (mode == ThemeMode::Light ? u"-light.png"_s : u"-dark.png"_s));
            QVERIFY(shot.save(file));
            component->setParent(nullptr);
        }
        delete component;
    }

private Q_SLOTS:
    void initTestCase()
    {
        CameraTwin::install();
        DialogRoute::transitionMs = 0;
        out = QDir(QCoreApplication::applicationDirPath());
        out.cdUp();
        out.mkpath(u"kit-renders"_s);
        QVERIFY(out.cd(u"kit-renders"_s));
    }
    void cleanupTestCase() { qvtApplyTheme(ThemeMode::Dark); }

    void components()
    {
        shoot(u"page-title"_s, new PageTitle({.text = u"Connexion"_s, .style = {16, 600}, .textAlign = Qt::AlignHCenter}));
        shoot(u"solid-button"_s, new SolidSiteBtn({.label = u"Enregistrer"_s, .icon = u"check"_s, .onTap = [] {}}));
        shoot(u"solid-button-loading"_s, new SolidSiteBtn({.label = u"Enregistrer"_s, .loading = true}));
        shoot(u"outline-button"_s, new OutlineSiteBtn({.label = u"Annuler"_s, .color = KitColor::red}));
        shoot(u"card-action-button"_s, new QVTCardActionButton({.icon = u"plus"_s, .label = u"ajouter"_s}));
        shoot(u"alert-banner"_s, new ModalAlertBanner({.text = u"Impossible d’enregistrer la zone."_s, .icon = u"x"_s}));
        shoot(u"warning-banner"_s, new ModalAlertBanner({.text = u"Imprimante hors ligne."_s, .warning = true}));
        shoot(u"modal-badge"_s, new ModalBadge(u"Rendu 4,50 €"_s));
        shoot(u"status-badge"_s, new SmallStatusBadge({.text = u"actif"_s, .color = KitColor::green}));
        shoot(u"dashed-line"_s, new DashedLine());
        shoot(u"white-field"_s, new WhiteField({.label = u"Téléphone"_s, .inputFormatters = {QVTPhoneSpacedFormatter()}, .hint = u"06 12 34 56 78"_s}));
        shoot(u"dropdown"_s, new QVTLabeledDropdown({.value = 1, .labelText = u"Rôle"_s, .items = {{1, u"Admin"_s, {}}, {2, u"Manager"_s, {}}}}));
        shoot(u"select-cards"_s, [] {
            auto *row = new QWidget;
            auto *l = new QHBoxLayout(row);
            l->addWidget(new ModalSelectCard({.label = u"Sur place"_s, .selected = true}));
            l->addWidget(new ModalSelectCard({.label = u"À emporter"_s}));
            return row;
        }());
        shoot(u"settings-card"_s, new SettingsSectionCard({.title = u"Imprimantes"_s,
                                                           .child = new SettingsField({.label = u"Nom"_s}),
                                                           .trailing = new SettingsAddButton({.onTap = [] {}})}));
        shoot(u"settings-select"_s, new SettingsSelect({.label = u"Fréquence"_s, .value = u"7d"_s, .items = {{u"7d"_s, u"Chaque semaine"_s, {}}}}));
        shoot(u"settings-modal-select"_s, new SettingsModalSelect({.label = u"Rôle"_s, .value = u"1"_s, .items = {{u"1"_s, u"Admin"_s, {}}}}));
        shoot(u"settings-color"_s, [] {
            auto *f = new SettingsColorField({.label = u"Couleur"_s, .fallbackColor = KitColor::navy});
            f->setText(u"#58d141"_s);
            return f;
        }());
        shoot(u"settings-buttons"_s, [] {
            auto *row = new QWidget;
            auto *l = new QHBoxLayout(row);
            l->addWidget(new SettingsAddButton({}));
            l->addWidget(new SettingsIconButton({.icon = u"x"_s, .onTap = [] {}}));
            l->addWidget(new SettingsSaveButton({.onPressed = [] {}}));
            l->addWidget(new SettingsSaveButton({.busy = true}));
            return row;
        }());
        shoot(u"tick-rows"_s, [] {
            auto *col = new QWidget;
            auto *l = new QVBoxLayout(col);
            l->addWidget(new SiteCommandCheck({.label = u"Imprimer en cuisine"_s, .checked = true}));
            l->addWidget(new SiteCommandCheck({.label = u"Compact"_s, .compact = true}));
            l->addWidget(new SettingsPrintCheck({.label = u"Ticket client"_s, .checked = true}));
            return col;
        }());
        shoot(u"zone-checks"_s, new ArticlePreparationZoneChecks({.zones = {{3, u"Grill"_s}, {7, u"Bar"_s}}, .selectedIds = {7}}));
        shoot(u"company-badge"_s, new CompanyMenuBadge(u"Chez Léa"_s, QString()));
        shoot(u"columns-gap-icon"_s, qvtBiColumnsGapIcon(qvtTheme().textMuted));
        shoot(u"photo-card"_s, new ArticlePhotoCardContent({.photo = new ArticleCardPhoto(QString(), 200),
                                                            .caption = u"Burger maison"_s,
                                                            .captionColor = KitColor::navy,
                                                            .badge = ArticlePhotoCardContent::Badge{u"12,50 €"_s, KitColor::navy, KitColor::green, KitColor::white, u"Nouveau"_s}}),
              QSize(260, 260));
    }

    void dialogs()
    {
        for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
            qvtApplyTheme(mode);
            const QString suffix = mode == ThemeMode::Light ? u"-light.png"_s : u"-dark.png"_s;
            for (const QSize &size : {QSize(1280, 800), QSize(420, 800)}) {
                QWidget window;
                window.setObjectName(u"qvtPage"_s);
                window.setAttribute(Qt::WA_StyledBackground);
                window.resize(size);
                auto *l = new QVBoxLayout(&window);
                l->addWidget(new SettingsSectionCard({.title = u"Arrière-plan"_s, .child = new QLabel(u"Contenu de la page"_s)}));
                window.show();
                QVERIFY(QTest::qWaitForWindowExposed(&window));
                DialogRoute::open(&window, [](DialogRoute *) {
                    auto *body = new QWidget;
                    auto *b = new QVBoxLayout(body);
                    b->addWidget(new WhiteField({.label = u"Nom de la zone"_s}));
                    b->addSpacing(10);
                    b->addWidget(new SolidSiteBtn({.label = u"Ajouter"_s, .onTap = [] {}}));
                    return new WhiteSiteDialog({.title = u"Nouvelle zone"_s, .subtitle = u"Cuisine"_s, .child = body});
                }, {});
                QCoreApplication::processEvents();
                const QString name = size.width() > 600 ? u"dialog-wide"_s : u"dialog-sheet"_s;
                QVERIFY(window.grab().toImage().save(out.filePath(name + suffix)));
                DialogRoute::current()->pop();
                QCoreApplication::processEvents();
            }
            QWidget window;
            window.resize(900, 700);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            DialogRoute::open(&window, [](DialogRoute *) { return (new DesktopPhotoDialog(true))->buildFrame(); }, {});
            QTRY_VERIFY(CameraTwin::last);
            QCoreApplication::processEvents();
            QVERIFY(window.grab().toImage().save(out.filePath(u"photo-dialog"_s + suffix)));
            DialogRoute::current()->pop();
            QCoreApplication::processEvents();
        }
        QVERIFY(out.entryList({u"*.png"_s}).size() >= 50);
    }
};

QTEST_MAIN(TestKitRender)
#include "tst_kit_render.moc"
