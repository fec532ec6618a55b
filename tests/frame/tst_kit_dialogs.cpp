// Dialog route, white frame, picker and the controls that open it, through
// clicks on a real window.

#include "client/notices.h"
#include "frame/modal_select.h"
#include "frame/notices_toast.h"
#include "frame/settings_controls.h"
#include "frame/site_buttons.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "kit_test_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A body column for the footer-lifting cases.
QWidget *column(const std::function<void(QVBoxLayout *)> &fill)
{
    // The layout is installed on body, so body->layout() returns it later; footerLifting counts
    // the items it has left.
    auto *body = new QWidget;
    auto *l = new QVBoxLayout(body);
    fill(l);
    return body;
}

// Built with designated initialisers; with the default empty tap the button has no action, as the
// inert cases below rely on.
SolidSiteBtn *solid(const QString &label, std::function<void()> tap = {})
{
    return new SolidSiteBtn({.label = label, .onTap = std::move(tap)});
}

// Matches by accessible name, not shown text: buttons and picker rows are looked up this way.
// Returns the first match, or nullptr when none exists.
template<typename T>
T *findByText(QWidget *root, const QString &text)
{
    for (T *w : root->findChildren<T *>()) {
        if (w->accessibleName() == text)
            return w;
    }
    return nullptr;
}

} // namespace

// Every test gets a fresh, shown 1280x800 window; dialogs open as routes over it, and
// DialogRoute::current() gives the one open.
class TestKitDialogs : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QWidget> window;

private Q_SLOTS:
    void init()
    {
        // Zero-length transitions make routes open and close at once;
        // dismissAfterOpeningIgnoresEarlyTaps sets 150 itself, and this line resets it for the
        // next test.
        DialogRoute::transitionMs = 0;
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        window->show();
        // Waiting for exposure makes the backdrop grabs and the mouse clicks land on a painted
        // window.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { window.reset(); }

    void blurDialogReturnsTheTappedValue()
    {
        auto pending = startTask(qvtShowBlurDialog(window.get(), [](DialogRoute *) {
            auto *body = column([](QVBoxLayout *l) {
                l->addWidget(new QLabel(u"Supprimer ?"_s));
                l->addSpacing(10);
                auto *btn = solid(u"Ajouter"_s);
                // The button pops its own dialog with 42, which becomes the value of the pending
                // task.
                btn->setTapAction([btn] { qvtPopDialog(btn, 42); });
                l->addWidget(btn);
            });
            return new WhiteSiteDialog({.title = u"Zone"_s, .child = body});
        }));
        DialogRoute *route = DialogRoute::current();
        QVERIFY(route);
        QVERIFY(!route->backdrop().isNull()); // a blurred grab of the window
        auto *frame = qobject_cast<WhiteSiteDialog *>(route->content());
        // The body ends with a gap and then a solid button, so the frame lifts that button into
        // its footer, as in the first footerLifting row.
        QVERIFY(frame && frame->footerLifted());
        auto *btn = findByText<SolidSiteBtn>(route, u"Ajouter"_s);
        QVERIFY(btn);
        QVERIFY(frame->footerWidget() == btn);
        QTest::mouseClick(btn, Qt::LeftButton);
        QTRY_VERIFY(pending->done);
        // The value is an optional: closing without a choice gives an empty one, as the close and
        // backdrop tests check.
        QCOMPARE(pending->value, std::optional<QVariant>(42));
        QTRY_VERIFY(!DialogRoute::current());
    }

    // A notice shown before a dialog opens stays above it and sharp: above
    // the dialog's backdrop, and out of its blurred picture of the window.
    void noticeStaysAboveADialog()
    {
        qvtInstallNoticeToast();
        // A white window makes the backdrop almost pure white wherever nothing else was drawn.
        QPalette white = window->palette();
        white.setColor(QPalette::Window, Qt::white);
        window->setPalette(white);
        window->setAutoFillBackground(true);
        qvtShowNotice(window.get(), u"Remboursement enregistré"_s, QVTNoticeTone::success);
        QPointer<QWidget> notice = qvtCurrentNotice();
        QVERIFY(notice);
        // Waits until the notice lies fully inside the window, so its slide-in has ended before
        // the dialog grabs the window.
        QTRY_VERIFY(window->rect().contains(notice->geometry())); // slid in

        DialogRoute *route =
            DialogRoute::open(window.get(), [](DialogRoute *) { return new QLabel(u"Commande"_s); }, {});
        QVERIFY(route);
        QVERIFY(notice && notice->isVisible());
        QVERIFY(!route->isAncestorOf(notice));
        const QObjectList layers = window->children();
        // Siblings later in the children list are stacked above earlier ones, so the notice is
        // raised over the route.
        QVERIFY(layers.indexOf(notice.data()) > layers.indexOf(route));
        const QImage backdrop = route->backdrop();
        QVERIFY(!backdrop.isNull());
        // Largest green minus red across the backdrop; white gives 0 there, so 8 or more means
        // coloured pixels reached the blurred grab.
        int greenest = 0;
        for (int y = 0; y < backdrop.height(); ++y) {
            for (int x = 0; x < backdrop.width(); ++x) {
                const QColor c = backdrop.pixelColor(x, y);
                greenest = std::max(greenest, c.green() - c.red());
            }
        }
        QVERIFY2(greenest < 8, qPrintable(QString::number(greenest)));
        // Dismissed so no notice is left showing when the test ends.
        qvtDismissNotice();
    }

    // A body filled after opening (a list loaded late) makes the frame grow.
    void frameFollowsABodyThatGrows()
    {
        // QPointer reads null instead of dangling if the layout is destroyed; it is captured by
        // reference so the builder can hand the layout back.
        QPointer<QVBoxLayout> bodyLayout;
        auto pending = startTask(qvtShowBlurDialog(window.get(), [&bodyLayout](DialogRoute *) {
            auto *body = column([&bodyLayout](QVBoxLayout *l) {
                l->addWidget(new QLabel(u"Chargement"_s));
                bodyLayout = l;
            });
            return new WhiteSiteDialog({.title = u"Liste"_s, .child = body});
        }));
        DialogRoute *route = DialogRoute::current();
        QVERIFY(route && bodyLayout);
        auto *frame = qobject_cast<WhiteSiteDialog *>(route->content());
        QVERIFY(frame);
        // Waits for a laid-out frame before taking its starting height.
        QTRY_VERIFY(frame->height() > 0);
        const int before = frame->height();
        for (int i = 0; i < 4; ++i) {
            auto *row = new QWidget;
            row->setFixedHeight(60);
            bodyLayout->addWidget(row);
        }
        // Four rows of 60 must add at least 240; QTRY gives the frame time to relayout.
        QTRY_VERIFY(frame->height() >= before + 4 * 60);
        route->pop();
        QTRY_VERIFY(pending->done);
    }

    void closeButtonAndBackdropGiveNothing_data()
    {
        QTest::addColumn<bool>("barrierDismissible");
        QTest::addColumn<bool>("useClose");
        QTest::addColumn<bool>("closes");
        // The close button closes in every case; a backdrop tap closes only when
        // barrierDismissible is true. Either way the task ends with no value.
        QTest::newRow("close button") << true << true << true;
        QTest::newRow("backdrop tap") << true << false << true;
        QTest::newRow("backdrop not dismissible") << false << false << false;
        QTest::newRow("close button when not dismissible") << false << true << true;
    }
    void closeButtonAndBackdropGiveNothing()
    {
        QFETCH(bool, barrierDismissible);
        QFETCH(bool, useClose);
        QFETCH(bool, closes);
        BlurDialogOptions options;
        options.barrierDismissible = barrierDismissible;
        auto pending = startTask(qvtShowBlurDialog(
            window.get(), [](DialogRoute *) { return new WhiteSiteDialog({.title = u"T"_s, .child = new QLabel(u"x"_s)}); },
            options));
        DialogRoute *route = DialogRoute::current();
        QVERIFY(route);
        if (useClose)
            QTest::mouseClick(route->findChild<QWidget *>(u"qvtDialogClose"_s), Qt::LeftButton);
        else
            QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
        if (closes) {
            QTRY_VERIFY(pending->done);
            QVERIFY(!pending->value.has_value());
        } else {
            // Lets any queued close run before checking that none happened.
            QCoreApplication::processEvents();
            QVERIFY(!pending->done);
            QTest::keyClick(route, Qt::Key_Escape); // same rule as the backdrop
            QVERIFY(!pending->done);
            // Popping with a value is the only way out in this case, and it still completes the
            // task.
            route->pop(u"done"_s);
            QTRY_VERIFY(pending->done);
        }
    }

    void dismissAfterOpeningIgnoresEarlyTaps()
    {
        // With 150 ms of opening, the first tap below lands while the route is still opening.
        DialogRoute::transitionMs = 150;
        BlurDialogOptions options;
        options.dismissAfterOpening = true;
        auto pending = startTask(qvtShowBlurDialog(
            window.get(), [](DialogRoute *) { return new WhiteSiteDialog({.title = u"T"_s, .child = new QLabel(u"x"_s)}); },
            options));
        DialogRoute *route = DialogRoute::current();
        QVERIFY(route && !route->isOpened());
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
        // The early tap was ignored: the route did not start closing.
        QVERIFY(!route->isClosing());
        QTRY_VERIFY(route->isOpened());
        // Once opened, the route carries the accessible name "Dismiss", and the next backdrop tap
        // closes it with no value.
        QCOMPARE(route->accessibleName(), u"Dismiss"_s);
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(pending->done);
        QVERIFY(!pending->value.has_value());
    }

    void footerLifting_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("lifted");
        QTest::addColumn<int>("bodyItems"); // items left in the body column
        // Row 0: label, gap, button (3 items) leave 1, so the gap goes with the lifted button. Row
        // 2: label, row, two gaps (4 items) leave 1. A spaced row, a plain QPushButton, a given
        // footer or liftFooter false lift nothing.
        QTest::newRow("gap then solid button") << 0 << true << 1;
        QTest::newRow("row with horizontal gap") << 1 << false << 2;
        QTest::newRow("row without gaps, two trailing gaps") << 2 << true << 1;
        QTest::newRow("single text body") << 3 << false << -1;
        QTest::newRow("lone toolkit button") << 4 << false << 2;
        QTest::newRow("footer given") << 5 << false << 2;
        QTest::newRow("lifting off") << 6 << false << 2;
    }
    void footerLifting()
    {
        QFETCH(int, kind);
        QFETCH(bool, lifted);
        QFETCH(int, bodyItems);
        WhiteSiteDialog::Props props{.title = u"T"_s};
        QWidget *body = nullptr;
        switch (kind) {
        case 0:
            body = column([](QVBoxLayout *l) { l->addWidget(new QLabel(u"a"_s)); l->addSpacing(10); l->addWidget(solid(u"Ajouter"_s)); });
            break;
        case 1:
            body = column([](QVBoxLayout *l) {
                l->addWidget(new QLabel(u"a"_s));
                auto *row = new QHBoxLayout;
                row->addWidget(solid(u"A"_s), 1);
                row->addSpacing(8);
                row->addWidget(solid(u"B"_s), 1);
                l->addLayout(row);
            });
            break;
        case 2:
            body = column([](QVBoxLayout *l) {
                l->addWidget(new QLabel(u"a"_s));
                auto *row = new QHBoxLayout;
                row->addWidget(solid(u"A"_s));
                row->addWidget(new OutlineSiteBtn({.label = u"B"_s}));
                l->addLayout(row);
                l->addSpacing(10);
                l->addSpacing(6);
            });
            break;
        case 3:
            body = new QLabel(u"texte"_s);
            break;
        case 4:
            body = column([](QVBoxLayout *l) { l->addWidget(new QLabel(u"a"_s)); l->addWidget(new QPushButton(u"ok"_s)); });
            break;
        case 5:
            body = column([](QVBoxLayout *l) { l->addWidget(new QLabel(u"a"_s)); l->addWidget(solid(u"x"_s)); });
            props.footer = solid(u"given"_s);
            break;
        case 6:
            body = column([](QVBoxLayout *l) { l->addWidget(new QLabel(u"a"_s)); l->addWidget(solid(u"x"_s)); });
            props.liftFooter = false;
            break;
        }
        props.child = body;
        WhiteSiteDialog frame(props);
        QCOMPARE(frame.footerLifted(), lifted);
        // -1 skips the count for row 3, whose body is a QLabel with no layout.
        if (bodyItems >= 0)
            QCOMPARE(body->layout()->count(), bodyItems);
        // Without a footer the frame ends with the bottom gap only.
        QCOMPARE(frame.footerWidget() != nullptr, lifted || kind == 5);
    }

    void placement_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<int>("width");
        // Wide windows get a 680-wide frame centred: at 1280, left is (1280 - 680) / 2 = 300.
        // Width 599 turns it into a full-width sheet; 600 does not.
        QTest::newRow("wide") << QSize(1280, 800) << false << 680;
        QTest::newRow("599 is compact") << QSize(599, 900) << true << 599;
        QTest::newRow("600 is not") << QSize(600, 900) << false << 568;
    }
    void placement()
    {
        QFETCH(QSize, window);
        QFETCH(bool, sheet);
        QFETCH(int, width);
        // A minimum height of 1200 exceeds every cap: the frame stays at or below 640, and the
        // body scroll area at 500.
        auto *tall = new QWidget;
        tall->setMinimumHeight(1200);
        tall->setLayout(new QVBoxLayout);
        tall->layout()->addWidget(new QLabel(u"long"_s));
        WhiteSiteDialog frame({.title = u"T"_s, .child = tall});
        frame.applyWindowSize(window);
        QCOMPARE(frame.isSheet(window), sheet);
        const QRect r = frame.placement(window);
        QCOMPARE(r.width(), width);
        if (sheet) {
            // QRect::bottom() is inclusive, so a 900-high window gives 899.
            QCOMPARE(r.bottom(), window.height() - 1);
            QCOMPARE(r.left(), 0);
        } else {
            QVERIFY(r.height() <= 640);
            QCOMPARE(r.left(), (window.width() - width) / 2);
        }
        // The body scrolls past 500.
        QCOMPARE(frame.bodyScroll()->maximumHeight(), 500);
    }

    void pickerReturnsTappedValue()
    {
        const QList<QVTModalSelectItem> items{{u"1"_s, u"Admin"_s, {}}, {u"2"_s, u"Manager"_s, u"Équipe"_s}};
        auto pending = startTask(qvtOpenModalSelectPicker(window.get(), u"1"_s, items));
        DialogRoute *route = DialogRoute::current();
        QVERIFY(route);
        QCOMPARE(route->findChildren<QWidget *>(u"qvtPickerRow"_s).size(), 2);
        // A row with a group is named "group › label", here from the second item's third field.
        QWidget *manager = findByText<QWidget>(route, u"Équipe › Manager"_s);
        QVERIFY(manager);
        QTest::mouseClick(manager, Qt::LeftButton);
        QTRY_VERIFY(pending->done);
        QCOMPARE(pending->value, std::optional<QVariant>(u"2"_s));
    }

    void pickerEdges()
    {
        // Empty list: none at once, no dialog.
        auto empty = startTask(qvtOpenModalSelectPicker(window.get(), 1, {}));
        QVERIFY(empty->done && !empty->value);
        QVERIFY(!DialogRoute::current());
        // A current value no item carries: nothing marked; the backdrop gives none.
        auto pending = startTask(qvtOpenModalSelectPicker(window.get(), 9, {{1, u"Un"_s, {}}, {2, u"Deux"_s, {}}}));
        DialogRoute *route = DialogRoute::current();
        QVERIFY(route);
        QVERIFY(!route->backdrop().isNull() == false); // the picker dims, no blur
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(pending->done);
        QVERIFY(!pending->value);
    }

    void dropdownField()
    {
        QList<QVariant> changes;
        // "zz" matches no item, and the requested height 30 still gives a 36-high field. The items
        // cover a plain label, a label only in the third field with markup, and neither.
        ModalDropdownField field({.value = QVariant(u"zz"_s),
                                  .items = {{u"a"_s, u"Alpha"_s, {}}, {u"b"_s, {}, u"<b>Bêta</b>"_s}, {u"c"_s, {}, {}}},
                                  .onChanged = [&](const QVariant &v) { changes << v; },
                                  .height = 30},
                                 window.get());
        field.show();
        QCOMPARE(field.height(), 36);
        QCOMPARE(field.shownText(), u"Alpha"_s); // unknown value shows the first entry
        // labelFor falls back from the label to the third field with its tags removed, then to the
        // value itself as text.
        QCOMPARE(ModalDropdownField::labelFor({u"b"_s, {}, u"<b>Bêta</b>"_s}), u"Bêta"_s);
        QCOMPARE(ModalDropdownField::labelFor({u"c"_s, {}, {}}), u"c"_s);
        QTest::mouseClick(&field, Qt::LeftButton);
        DialogRoute *route = DialogRoute::current();
        QVERIFY(route);
        // The first entry is offered as current.
        const auto rows = route->findChildren<QWidget *>(u"qvtPickerRow"_s);
        QCOMPARE(rows.size(), 3);
        QTest::mouseClick(findByText<QWidget>(route, u"Alpha"_s), Qt::LeftButton); // already current: still reported
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes.first(), QVariant(u"a"_s));

        // Boolean entries.
        QVariant got;
        // Boolean values behave like strings: false matches the first item.
        ModalDropdownField flags({.value = false,
                                  .items = {{false, u"Détaillé"_s, {}}, {true, u"Simplifié"_s, {}}},
                                  .onChanged = [&](const QVariant &v) { got = v; }},
                                 window.get());
        flags.show();
        QCOMPARE(flags.shownText(), u"Détaillé"_s);
        QTest::mouseClick(&flags, Qt::LeftButton);
        QTest::mouseClick(findByText<QWidget>(DialogRoute::current(), u"Simplifié"_s), Qt::LeftButton);
        QTRY_COMPARE(got, QVariant(true));

        // Without onChanged: inert.
        ModalDropdownField inert({.value = 1, .items = {{1, u"Un"_s, {}}}}, window.get());
        inert.show();
        QTest::mouseClick(&inert, Qt::LeftButton);
        QVERIFY(!DialogRoute::current());

        QVTLabeledDropdown bare({.value = 1, .items = {{1, u"Un"_s, {}}}}, window.get());
        bare.show();
        // With only a value and items, the labelled dropdown's size hint is 36 high.
        QCOMPARE(bare.sizeHint().height(), 36);
    }

    void settingsSelects()
    {
        QStringList changes;
        // An unknown value shows the first item's label; a matching item with an empty label shows
        // the raw value, "1d" in emptyLabel.
        SettingsSelect select({.label = u"Fréquence"_s,
                               .value = u"zz"_s,
                               .items = {{u"7d"_s, u"Chaque semaine"_s, {}}, {u"1d"_s, QString(), {}}},
                               .onChanged = [&](const QString &v) { changes << v; }},
                              window.get());
        select.show();
        QCOMPARE(select.shownText(), u"Chaque semaine"_s);
        SettingsSelect emptyLabel({.label = u"F"_s, .value = u"1d"_s, .items = {{u"7d"_s, u"S"_s, {}}, {u"1d"_s, QString(), {}}}},
                                  window.get());
        QCOMPARE(emptyLabel.shownText(), u"1d"_s);
        // With no items, the value is shown as it is, and a click opens nothing even though
        // onChanged is set.
        SettingsSelect none({.label = u"F"_s, .value = u"libre"_s, .onChanged = [&](const QString &v) { changes << v; }},
                            window.get());
        none.show();
        QCOMPARE(none.shownText(), u"libre"_s);
        QTest::mouseClick(none.box(), Qt::LeftButton);
        QVERIFY(!DialogRoute::current());

        QTest::mouseClick(select.box(), Qt::LeftButton);
        QVERIFY(DialogRoute::current());
        // A backdrop tap closes the picker without calling onChanged.
        QTest::mouseClick(DialogRoute::current(), Qt::LeftButton, {}, QPoint(2, 2)); // closed without choice
        QTRY_VERIFY(!DialogRoute::current());
        QVERIFY(changes.isEmpty());

        // Disabled: the unknown value "9" still shows the first label, and a click opens nothing.
        SettingsModalSelect role({.label = u"Rôle"_s,
                                  .value = u"9"_s,
                                  .enabled = false,
                                  .items = {{u"1"_s, u"Admin"_s, {}}, {u"2"_s, u"Manager"_s, {}}},
                                  .onChanged = [&](const QString &v) { changes << v; }},
                                 window.get());
        role.show();
        QCOMPARE(role.shownText(), u"Admin"_s);
        QTest::mouseClick(role.box(), Qt::LeftButton);
        QVERIFY(!DialogRoute::current());
    }

    void settingsButtonsAndChecks()
    {
        int saves = 0;
        // busy blocks presses, unlike the loading flag on SolidSiteBtn checked at the end.
        SettingsSaveButton busy({.busy = true, .onPressed = [&] { ++saves; }}, window.get());
        busy.show();
        QTest::mouseClick(busy.button(), Qt::LeftButton);
        QCOMPARE(saves, 0);
        SettingsSaveButton idle({.onPressed = [&] { ++saves; }}, window.get());
        idle.show();
        QTest::mouseClick(idle.button(), Qt::LeftButton);
        QCOMPARE(saves, 1);

        // With no onTap the content takes the muted text colour; with one, the normal text colour.
        SettingsAddButton inert({}, window.get());
        QCOMPARE(inert.contentColor(), qvtTheme().textMuted);
        SettingsAddButton active({.onTap = [] {}}, window.get());
        QCOMPARE(active.contentColor(), qvtTheme().text);

        QList<qint64> toggled;
        ArticlePreparationZoneChecks zones({.zones = {{3, u"Grill"_s}, {7, u"Bar"_s}},
                                            .selectedIds = {7},
                                            .onToggle = [&](qint64 id) { toggled << id; }},
                                           window.get());
        zones.show();
        const auto rows = zones.findChildren<SettingsPrintCheck *>();
        QCOMPARE(rows.size(), 2);
        QVERIFY(!rows[0]->isChecked());
        QVERIFY(rows[1]->isChecked());
        QCOMPARE(qvtThemeAt(rows[0]).text.rgba(), 0xFF111929u); // the same look in both themes
        // Tapping the unchecked first row reports its id, 3.
        QTest::mouseClick(rows[0], Qt::LeftButton);
        QCOMPARE(toggled, QList<qint64>{3});
    }

    void colourFieldSwatchFollowsText()
    {
        SettingsColorField field({.label = u"Couleur"_s, .fallbackColor = QColor(1, 2, 3)}, window.get());
        field.show();
        QCOMPARE(field.swatchColor(), QColor(1, 2, 3));
        // A full six-digit hex value sets the swatch; after Backspace, the shorter remainder
        // brings back the fallback colour.
        QTest::keyClicks(field.editor(), u"#1f304f"_s);
        QCOMPARE(field.swatchColor(), QColor(0x1F, 0x30, 0x4F));
        QTest::keyClick(field.editor(), Qt::Key_Backspace);
        QCOMPARE(field.swatchColor(), QColor(1, 2, 3));
        // The rgb() form is taken as well.
        field.setText(u"rgb(0,0,255)"_s);
        QCOMPARE(field.swatchColor(), QColor(0, 0, 255));
    }

    // A value wider than a narrow field reads from its start ("#c0392…"),
    // not from its end (":0392b"), whether set by the page or left after typing.
    void colourFieldShowsTheStartOfItsValue()
    {
        SettingsColorField field({.label = u"Couleur"_s, .fallbackColor = QColor(1, 2, 3)}, window.get());
        field.resize(96, 60);
        field.show();
        // A value set by the page leaves the cursor at 0, so the start of the text shows.
        field.setText(u"rgb(192, 57, 43)"_s);
        QCOMPARE(field.editor()->cursorPosition(), 0);
        field.editor()->setFocus();
        // The cursor is moved to the end and a key typed there; Return must end editing, drop
        // focus and put the cursor back at 0.
        field.editor()->end(false);
        QTest::keyClicks(field.editor(), u" "_s);
        QTest::keyClick(field.editor(), Qt::Key_Return);
        QVERIFY(!field.editor()->hasFocus());
        QCOMPARE(field.editor()->cursorPosition(), 0);
    }

    void gridColumns_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QList<int>>("rowCounts");
        // The grid gets the window width minus 20: four cards fit 3 per row at 1200, 2 at 1059 and
        // 1 at 500.
        QTest::newRow("1200: 3 + 1") << 1200 << QList<int>{3, 1};
        QTest::newRow("1059: 2 + 2") << 1059 << QList<int>{2, 2};
        QTest::newRow("compact: 1 each") << 500 << QList<int>{1, 1, 1, 1};
    }
    void gridColumns()
    {
        QFETCH(int, windowWidth);
        QFETCH(QList<int>, rowCounts);
        window->resize(windowWidth, 800);
        QList<QWidget *> cards;
        for (int i = 0; i < 4; ++i) {
            auto *c = new QLabel(u"carte"_s);
            c->setMinimumHeight(40 + 10 * i);
            cards << c;
        }
        auto *grid = new SettingsResponsiveGrid(cards, window.get());
        grid->setGeometry(0, 0, windowWidth - 20, 600);
        grid->show();
        QCoreApplication::processEvents();
        // Cards grouped by their y; QMap orders the rows top to bottom, so values() lists the card
        // count per row.
        QMap<int, int> perRow;
        for (QWidget *c : cards)
            perRow[c->y()]++;
        QCOMPARE(perRow.values(), rowCounts);
        // Equal widths, a short last row included; rows as tall as their tallest card.
        for (QWidget *c : cards)
            QCOMPARE(c->width(), cards.first()->width());
        if (rowCounts.first() > 1)
            QCOMPARE(cards[0]->height(), cards[1]->height());
    }

    void whiteFieldHeights_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<qreal>("height"); // -1: none
        QTest::addColumn<int>("box");
        // The box is never below 36: height 30 gives 36, height 40 gives 40. The label shows only
        // when it is not blank after trimming.
        QTest::newRow("no label") << QString() << -1.0 << 36;
        QTest::newRow("label of spaces") << u"   "_s << -1.0 << 36;
        QTest::newRow("height 30") << QString() << 30.0 << 36;
        QTest::newRow("height 40") << u"Nom"_s << 40.0 << 40;
    }
    void whiteFieldHeights()
    {
        QFETCH(QString, label);
        QFETCH(qreal, height);
        QFETCH(int, box);
        WhiteField::Props props{.label = label};
        // -1 leaves props.height at its default.
        if (height >= 0)
            props.height = height;
        WhiteField field(props);
        QCOMPARE(field.boxHeight(), box);
        QCOMPARE(field.showsLabel(), !label.trimmed().isEmpty());
    }

    void solidButtonRules()
    {
        int taps = 0;
        SolidSiteBtn busy({.label = u"Enregistrer"_s, .loading = true, .onTap = [&] { ++taps; }}, window.get());
        busy.show();
        QTest::mouseClick(&busy, Qt::LeftButton);
        QCOMPARE(taps, 1); // loading alone does not disable
        // Without onTap the click does nothing, so the count stays at 1.
        SolidSiteBtn inert({.label = u"x"_s, .loading = true}, window.get());
        inert.show();
        QTest::mouseClick(&inert, Qt::LeftButton);
        QCOMPARE(taps, 1);
        // 19 in the 1280-wide window, 16 once it is 500 wide; an explicit fontSize of 15 overrides
        // both. verticalPadding 5 gives a 50-high button.
        QCOMPARE(busy.effectiveFontSize(), 19.0);
        window->resize(500, 800);
        QCOMPARE(busy.effectiveFontSize(), 16.0);
        SolidSiteBtn small({.label = u"x"_s, .fontSize = 15}, window.get());
        QCOMPARE(small.effectiveFontSize(), 15.0);
        QCOMPARE(SolidSiteBtn({.label = u"x"_s, .verticalPadding = 5}).sizeHint().height(), 50);
    }
};

QTEST_MAIN(TestKitDialogs)
#include "tst_kit_dialogs.moc"
