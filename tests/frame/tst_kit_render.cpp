// Renders each kit component, light and dark, to PNG files under the build
// tree (kit-renders/) for a reviewer to look at. Each picture is checked to
// show something: more than one colour, the component's area not all page
// background, and where the test names it, the component's text colour.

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

// Each test slot builds real kit widgets under a theme, grabs them as images, checks the images
// and writes them into out. shoot handles a single component across both themes, while dialogs
// drives DialogRoute over whole windows.
class TestKitRender : public QObject
{
    Q_OBJECT
private:
    // Where the PNG files go: a kit-renders directory beside the directory holding the test
    // executable. initTestCase sets it before any slot writes to it.
    QDir out;

    // Whether the picture holds a pixel within a small distance of colour
    // (text is antialiased: its stems reach the colour itself).
    static bool holds(const QImage &image, const QColor &colour)
    {
        // Converting to RGB32 lets each scanline be read as a plain QRgb array whatever the source
        // format was, and drops alpha from the comparison.
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            for (int x = 0; x < rgb.width(); ++x) {
                // Closeness is the sum of the three channel differences. For example, a target of
                // (88, 209, 65) against a pixel (96, 200, 70) gives 8 + 9 + 5 = 22, which is at
                // most 24, so it counts.
                if (qAbs(qRed(line[x]) - colour.red()) + qAbs(qGreen(line[x]) - colour.green())
                        + qAbs(qBlue(line[x]) - colour.blue())
                    <= 24)
                    return true;
            }
        }
        return false;
    }

    // What a picture of a component must show: more than one colour, and the
    // inside of the page (within its margins) not only the page's background.
    static void checkNotBlank(const QImage &shot, int margin)
    {
        const QImage rgb = shot.convertToFormat(QImage::Format_RGB32);
        // The background is sampled at (1, 1). With shoot's margin of 16, that point lies in the
        // page's own padding, outside the component.
        const QRgb background = rgb.pixel(1, 1);
        bool other = false;
        // Both loops stop at the first pixel that differs from the background. With margin 16 on a
        // 360 × 60 page, rows 16 to 43 and columns 16 to 343 are scanned.
        for (int y = margin; y < rgb.height() - margin && !other; ++y) {
            for (int x = margin; x < rgb.width() - margin && !other; ++x)
                other = rgb.pixel(x, y) != background;
        }
        // A failed QVERIFY2 returns only from this helper, so callers must check
        // QTest::currentTestFailed themselves.
        QVERIFY2(other, "nothing painted over the page background");
    }

    // A page in the theme's background holding the component. ink, when
    // given, is the colour the component's text is drawn in (per theme).
    void shoot(const QString &name, QWidget *component, QSize size = {}, std::function<QColor()> ink = {})
    {
        // The same component instance serves both themes. Each pass reparents it into a fresh page
        // and detaches it at the end, so the page's destruction does not delete it.
        for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
            qvtApplyTheme(mode);
            QWidget page;
            page.setObjectName(u"qvtPage"_s);
            page.setAttribute(Qt::WA_StyledBackground);
            auto *l = new QVBoxLayout(&page);
            l->setContentsMargins(16, 16, 16, 16);
            component->setParent(&page);
            l->addWidget(component);
            // An explicit size wins. Otherwise the page takes its size hint, grown to at least 360
            // × 60 so the scan window inside the 16-pixel margins is never empty.
            page.resize(size.isValid() ? size : page.sizeHint().expandedTo(QSize(360, 60)));
            page.show();
            // One pass of the event loop lets the layout run and the theme's styling apply before
            // the grab.
            QCoreApplication::processEvents();
            const QImage shot = page.grab().toImage();
            QVERIFY(!shot.isNull());
            checkNotBlank(shot, 16);
            // Stops after a failed blank check. The component is still parented to page at this
            // point, so page's destruction deletes it and the later delete is never reached.
            if (QTest::currentTestFailed())
                return;
            // ink is called only now, after qvtApplyTheme, so themeText yields the text colour of
            // the theme being shot.
            if (ink)
                QVERIFY2(holds(shot, ink()), qPrintable(name + u": no text in "_s + ink().name()));
            // For example, "solid-button" yields solid-button-light.png, then
            // solid-button-dark.png.
            const QString file = out.filePath(name + (mode == ThemeMode::Light ? u"-light.png"_s : u"-dark.png"_s));
            QVERIFY(shot.save(file));
            // Detaching here keeps the component alive past page's scope for the next theme.
            component->setParent(nullptr);
        }
        // Ownership passes to shoot: every component handed in is deleted here once both themes
        // are written.
        delete component;
    }

private Q_SLOTS:
    // CameraTwin must be installed before any photo dialog is opened in dialogs. DialogRoute's
    // transition time is set to zero, because each dialog is grabbed after a single processEvents
    // pass.
    void initTestCase()
    {
        CameraTwin::install();
        DialogRoute::transitionMs = 0;
        // Goes up one level from the executable's directory, creates kit-renders there if it is
        // absent, and enters it. A failed cd fails the whole test case.
        out = QDir(QCoreApplication::applicationDirPath());
        out.cdUp();
        out.mkpath(u"kit-renders"_s);
        QVERIFY(out.cd(u"kit-renders"_s));
    }
    // Leaves the application on the dark theme after the last slot.
    void cleanupTestCase() { qvtApplyTheme(ThemeMode::Dark); }

    void components()
    {
        // themeText reads the theme at call time. fixed wraps a constant colour in the same
        // callable shape, so both fit shoot's ink parameter.
        const auto themeText = [] { return qvtTheme().text; };
        const auto fixed = [](const QColor &c) { return [c] { return c; }; };
        shoot(u"page-title"_s, new PageTitle({.text = u"Connexion"_s, .style = {16, 600}, .textAlign = Qt::AlignHCenter}),
              {}, themeText);
        shoot(u"solid-button"_s, new SolidSiteBtn({.label = u"Enregistrer"_s, .icon = u"check"_s, .onTap = [] {}}), {},
              fixed(KitColor::onInk));
        // No ink is passed here, so only the not-blank check applies to this component.
        shoot(u"solid-button-loading"_s, new SolidSiteBtn({.label = u"Enregistrer"_s, .loading = true}));
        shoot(u"outline-button"_s, new OutlineSiteBtn({.label = u"Annuler"_s, .color = KitColor::red}), {},
              fixed(KitColor::red));
        shoot(u"card-action-button"_s, new QVTCardActionButton({.icon = u"plus"_s, .label = u"ajouter"_s}));
        shoot(u"alert-banner"_s, new ModalAlertBanner({.text = u"Impossible d’enregistrer la zone."_s, .icon = u"x"_s}),
              {}, fixed(KitColor::red));
        shoot(u"warning-banner"_s, new ModalAlertBanner({.text = u"Imprimante hors ligne."_s, .warning = true}));
        shoot(u"modal-badge"_s, new ModalBadge(u"Rendu 4,50 €"_s));
        shoot(u"status-badge"_s, new SmallStatusBadge({.text = u"actif"_s, .color = KitColor::green}), {},
              fixed(KitColor::green));
        shoot(u"dashed-line"_s, new DashedLine());
        shoot(u"white-field"_s, new WhiteField({.label = u"Téléphone"_s, .inputFormatters = {QVTPhoneSpacedFormatter()}, .hint = u"06 12 34 56 78"_s}));
        shoot(u"dropdown"_s, new QVTLabeledDropdown({.value = 1, .labelText = u"Rôle"_s, .items = {{1, u"Admin"_s, {}}, {2, u"Manager"_s, {}}}}),
              {}, fixed(KitColor::navy));
        // An immediately invoked lambda builds a composite row. Deleting the row in shoot also
        // deletes the child cards.
        shoot(u"select-cards"_s, [] {
            auto *row = new QWidget;
            auto *l = new QHBoxLayout(row);
            l->addWidget(new ModalSelectCard({.label = u"Sur place"_s, .selected = true}));
            l->addWidget(new ModalSelectCard({.label = u"À emporter"_s}));
            return row;
        }(), {}, fixed(KitColor::navy));
        shoot(u"settings-card"_s, new SettingsSectionCard({.title = u"Imprimantes"_s,
                                                           .child = new SettingsField({.label = u"Nom"_s}),
                                                           .trailing = new SettingsAddButton({.onTap = [] {}})}));
        shoot(u"settings-select"_s, new SettingsSelect({.label = u"Fréquence"_s, .value = u"7d"_s, .items = {{u"7d"_s, u"Chaque semaine"_s, {}}}}));
        shoot(u"settings-modal-select"_s, new SettingsModalSelect({.label = u"Rôle"_s, .value = u"1"_s, .items = {{u"1"_s, u"Admin"_s, {}}}}));
        shoot(u"settings-color"_s, [] {
            auto *f = new SettingsColorField({.label = u"Couleur"_s, .fallbackColor = KitColor::navy});
            // The field is given a six-digit hex colour, one of the forms parseColor accepts.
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
        // The photo card is shot at a fixed 260 × 260 instead of its size hint.
        shoot(u"photo-card"_s, new ArticlePhotoCardContent({.photo = new ArticleCardPhoto(QString(), 200),
                                                            .caption = u"Burger maison"_s,
                                                            .captionColor = KitColor::navy,
                                                            .badge = ArticlePhotoCardContent::Badge{u"12,50 €"_s, KitColor::navy, KitColor::green, KitColor::white, u"Nouveau"_s}}),
              QSize(260, 260));
    }

    // For each theme, this opens a WhiteSiteDialog over a page at two window sizes, then a photo
    // dialog over a bare window.
    void dialogs()
    {
        for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
            qvtApplyTheme(mode);
            const QString suffix = mode == ThemeMode::Light ? u"-light.png"_s : u"-dark.png"_s;
            // The name is chosen from the width below: 1280 is over 600 and gives dialog-wide,
            // while 420 gives dialog-sheet.
            for (const QSize &size : {QSize(1280, 800), QSize(420, 800)}) {
                QWidget window;
                window.setObjectName(u"qvtPage"_s);
                window.setAttribute(Qt::WA_StyledBackground);
                window.resize(size);
                auto *l = new QVBoxLayout(&window);
                l->addWidget(new SettingsSectionCard({.title = u"Arrière-plan"_s, .child = new QLabel(u"Contenu de la page"_s)}));
                window.show();
                // Waits until the window is really exposed before a dialog is opened over it.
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
                const QImage shot = window.grab().toImage();
                // A margin of 0 scans the whole window, and (1, 1) is its top-left corner.
                checkNotBlank(shot, 0);
                // Navy must appear in both themes, since it is the colour expected of the dialog's
                // text.
                QVERIFY2(holds(shot, KitColor::navy), qPrintable(name + u": no dialog text"_s));
                QVERIFY(shot.save(out.filePath(name + suffix)));
                // Popping the current route means the next size or theme starts with no dialog
                // open.
                DialogRoute::current()->pop();
                QCoreApplication::processEvents();
            }
            QWidget window;
            window.resize(900, 700);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            DialogRoute::open(&window, [](DialogRoute *) { return (new DesktopPhotoDialog(true))->buildFrame(); }, {});
            // Waits until the photo dialog has created a camera through the twin before grabbing.
            QTRY_VERIFY(CameraTwin::last);
            QCoreApplication::processEvents();
            QVERIFY(window.grab().toImage().save(out.filePath(u"photo-dialog"_s + suffix)));
            DialogRoute::current()->pop();
            QCoreApplication::processEvents();
        }
        // components writes 23 × 2 = 46 files and this slot writes 6 more, 52 when both have run.
        // Files left from earlier runs also count, since the directory is never emptied.
        QVERIFY(out.entryList({u"*.png"_s}).size() >= 50);
    }
};

QTEST_MAIN(TestKitRender)
#include "tst_kit_render.moc"
