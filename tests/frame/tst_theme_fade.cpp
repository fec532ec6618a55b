// A change of theme mode fades the window from its old look to the new one:
// a picture of the window as it was stands over it and fades out, taking no
// input meanwhile; none where animations are to be disabled.

#include "frame/session_gate.h"
#include "frame/theme.h"
#include "frame/theme_fade.h"
#include "frame/theme_host.h"
#include "platform/preferences_store.h"
#include "platform/reduce_motion.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Keys typed on the window, as the window system sends them: to the widget
// that has the keyboard focus.
inline void typeOn(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}


// A window filled with the theme's page background, with a field and a button.
struct ThemedWindow
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit *field = nullptr;
    QPushButton *button = nullptr;
    int clicks = 0;

    ThemedWindow()
    {
        window->setObjectName(u"qvtPage"_s);
        window->setAttribute(Qt::WA_StyledBackground);
        auto *column = new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        button = new QPushButton(u"Valider"_s, window.get());
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        column->addWidget(field);
        column->addWidget(button);
        column->addStretch(1);
        window->resize(400, 300);
    }

    QColor shownAt(const QPoint &at) const { return window->grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0); }
};

void toggleMode()
{
    qvtApplyTheme(qvtThemeMode() == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark);
}

} // namespace

class TestThemeFade : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        qvtApplyTheme(ThemeMode::Dark);
        qvtSetAnimationsDisabled(false);
    }
    void cleanup()
    {
        ThemeFade::setDurationMs(200);
        qvtSetAnimationsDisabled(false);
        qvtApplyTheme(ThemeMode::Dark);
    }

    // The window shows its old look over the new one, then the new one alone
    // once 200 ms have passed; under reduced motion, the new one at once.
    void fadesUnlessMotionReduced_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("fade") << false;
        QTest::newRow("reduced motion") << true;
    }
    void fadesUnlessMotionReduced()
    {
        QFETCH(bool, reduced);
        qvtSetAnimationsDisabled(reduced);
        ThemedWindow w;
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        const QPoint blank(w.window->width() / 2, w.window->height() - 20);
        QCOMPARE(w.shownAt(blank), ThemePalette::dark().background);

        ThemeFade::crossFade(w.button, toggleMode);
        QCOMPARE(qvtThemeMode(), ThemeMode::Light);
        QPointer<ThemeFade> fade = ThemeFade::over(w.window.get());
        if (reduced) {
            QVERIFY(!fade);
            QVERIFY(w.window->findChildren<ThemeFade *>().isEmpty());
            QCOMPARE(w.shownAt(blank), ThemePalette::light().background);
            return;
        }
        QVERIFY(fade && fade->isVisible());
        QCOMPARE(fade->geometry(), w.window->rect());
        QCOMPARE(fade->duration(), 200);
        // At first the old look (the picture fully shown) stands over the new one.
        QCOMPARE(w.shownAt(blank), ThemePalette::dark().background);
        QTRY_VERIFY(!fade);
        QCOMPARE(w.shownAt(blank), ThemePalette::light().background);
    }

    // While the picture stands, clicks go to the button under it, keys to
    // the field that has the focus, and the picture never takes the focus.
    void takesNoInput()
    {
        ThemeFade::setDurationMs(60000);
        ThemedWindow w;
        w.window->show();
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        w.field->setFocus();
        ThemeFade::crossFade(w.field, toggleMode);
        ThemeFade *fade = ThemeFade::over(w.window.get());
        QVERIFY(fade && fade->isVisible());
        QCOMPARE(QApplication::focusWidget(), w.field);

        // Keys and the pointer as the window system sends them: to the
        // focused widget, and to whatever is at that point.
        typeOn(w.window->windowHandle(), u"abc"_s);
        QCOMPARE(w.field->text(), u"abc"_s);
        QTest::keyClick(w.window->windowHandle(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.button);
        QCOMPARE(w.window->childAt(w.button->geometry().center()), w.button);
        QTest::mouseClick(w.window->windowHandle(), Qt::LeftButton, {}, w.button->geometry().center());
        QCOMPARE(w.clicks, 1);
        QVERIFY(ThemeFade::over(w.window.get()));
    }

    // A switch during a fade starts again from what the window shows; a
    // window resized drops the picture (it is of the old size); a window
    // torn down takes its fade with it.
    void lifetimes()
    {
        ThemeFade::setDurationMs(60000);
        auto w = std::make_unique<ThemedWindow>();
        w->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->window.get()));
        ThemeFade::crossFade(w->window.get(), toggleMode);
        QPointer<ThemeFade> first = ThemeFade::over(w->window.get());
        QVERIFY(first);
        ThemeFade::crossFade(w->window.get(), toggleMode);
        QCOMPARE(qvtThemeMode(), ThemeMode::Dark);
        QPointer<ThemeFade> second = ThemeFade::over(w->window.get());
        QVERIFY(second && second != first);
        QTRY_VERIFY(!first);
        QCOMPARE(w->window->findChildren<ThemeFade *>().size(), 1);

        w->window->resize(500, 320);
        QTRY_VERIFY(!second);

        ThemeFade::crossFade(w->window.get(), toggleMode);
        QPointer<ThemeFade> third = ThemeFade::over(w->window.get());
        QVERIFY(third);
        ThemeFade::endOver(w->field);
        QVERIFY(!ThemeFade::over(w->window.get()));
        QTRY_VERIFY(!third);

        ThemeFade::crossFade(w->window.get(), toggleMode);
        QPointer<ThemeFade> fourth = ThemeFade::over(w->window.get());
        QVERIFY(fourth);
        w.reset();
        QVERIFY(!fourth);

        // A hidden window has nothing to fade: the mode changes all the same.
        ThemedWindow hidden;
        const ThemeMode before = qvtThemeMode();
        ThemeFade::crossFade(hidden.window.get(), toggleMode);
        QVERIFY(qvtThemeMode() != before);
        QVERIFY(hidden.window->findChildren<ThemeFade *>().isEmpty());
    }

    // The theme host's toggle, as the login screen and the home shell call
    // it, fades the window; the host torn down takes the fade with it.
    void themeHostToggleFades()
    {
        ThemeFade::setDurationMs(60000);
        QTemporaryDir dir;
        QVTPreferencesStore::useFile(dir.filePath(u"prefs.ini"_s));
        const SessionGateDestinations saved = SessionGateDestinations::installed();
        std::function<void()> toggle;
        SessionGateDestinations::installed().login = [&toggle](QWidget *parent, std::function<void()> onToggle, bool,
                                                              const QVTMobileAppConfig &) {
            toggle = std::move(onToggle);
            auto *page = new QWidget(parent);
            page->setObjectName(u"qvtPage"_s);
            return page;
        };
        const auto restore = qScopeGuard([&saved] {
            SessionGateDestinations::installed() = saved;
            QVTPreferencesStore::useFile({});
        });
        const std::function<void(bool)> applier = ThemeHostState::themeApplier();
        ThemeHostState::themeApplier() = [](bool dark) { qvtApplyTheme(dark ? ThemeMode::Dark : ThemeMode::Light); };
        const auto restoreApplier = qScopeGuard([&applier] { ThemeHostState::themeApplier() = applier; });

        auto window = std::make_unique<QWidget>();
        window->resize(600, 400);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *app = new QVTAdminApp(window.get());
        layout->addWidget(app);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(bool(toggle), 5000);

        toggle();
        QVERIFY(!app->themeHost()->state()->isDark());
        QCOMPARE(qvtThemeMode(), ThemeMode::Light);
        QPointer<ThemeFade> fade = ThemeFade::over(window.get());
        QVERIFY(fade && fade->isVisible());
        QCOMPARE(fade->parentWidget(), window.get());

        delete app;
        QVERIFY(!ThemeFade::over(window.get()));
        QTRY_VERIFY(!fade);
    }
};

QTEST_MAIN(TestThemeFade)
#include "tst_theme_fade.moc"
