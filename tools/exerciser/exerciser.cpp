// qvt_exerciser: starts the program against the demo backend, signs in, and
// for a given time visits every page of the menu in turn, sending random
// input drawn from a seed: wheel, clicks and double clicks, long presses and drags,
// typing, Escape and Enter, window resizes, theme switches, a lock and unlock,
// and a backend made slow or unreachable now and then. Meant for the
// sanitizer build (tools/exercise): the first crash or sanitizer report ends
// the run, and the seed, the page and the last gestures tell where.
// Every input is also written to the log as an action ("@ {...}"), which
// --replay sends again at the same moments: the same seed alone gives a
// similar run, not the same one, since the gestures pick among the controls
// on screen at that moment.
//
//   qvt_exerciser --seconds N [--seed S] [--log FILE] [--demo PATH]
//   qvt_exerciser --replay RUNLOG [--log FILE] [--demo PATH]

#include "backend_proxy.h"

#include "entry.h"
#include "frame/login_page.h"
#include "frame/theme_host.h"
#include "platform/image_picker.h"
#include "platform/preferences_store.h"
#include "platform/save_file_picker.h"
#include "platform/secure_store.h"
#include "platform/task_launch.h"
#include "platform/url_opener.h"
#include "shell/home_shell.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_lock.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>

#include <sys/prctl.h>

extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// The menu's pages, in the order the menu shows them.
const QList<int> kMenuPages = {0, 1, 5, 22, 23, 24, 6, 7, 8, 9, 10, 11, 12, 13, 26, 25,
                               14, 15, 16, 17, 19, 37, 18, 20, 21, 27, 28, 30, 31, 33, 36, 2, 3};

// Words of the controls the exerciser never touches: signing out ends the
// run, and a deletion could empty the demo's records for the rest of it.
const QStringList kBlockedWords = {QStringLiteral("déconnexion"), QStringLiteral("déconnecter"),
                                   QStringLiteral("se déconnecter"), QStringLiteral("logout"),
                                   QStringLiteral("supprimer"), QStringLiteral("suppression"),
                                   QStringLiteral("delete"), QStringLiteral("remove")};

// The last gestures, kept for the report when the run dies.
constexpr int kRingSize = 50;
// Never destroyed: the sanitizer's last report (leaks, at exit) comes after
// the program's static objects are gone.
QStringList &g_ring = *new QStringList;
QString &g_seedLine = *new QString;
QString &g_pageLine = *new QString;
FILE *g_log = nullptr;

void dumpRing()
{
    std::fprintf(stderr, "\n=== exerciser: the run stopped ===\n%s\n%s\nlast %d gestures:\n", qPrintable(g_seedLine),
                 qPrintable(g_pageLine), int(g_ring.size()));
    for (const QString &line : std::as_const(g_ring))
        std::fprintf(stderr, "  %s\n", qPrintable(line));
    std::fflush(stderr);
}

// Platform seams answered without a person: pictures and save paths come
// from a temporary folder, outside addresses are only recorded.
class ExerciserImagePicker : public ImagePicker
{
public:
    explicit ExerciserImagePicker(QString path) : m_path(std::move(path)) {}
    QCoro::Task<std::optional<PickedImage>> pickImage(QWidget *, ImagePickSource, std::optional<int>,
                                                      std::optional<int>, std::optional<int>) override
    {
        co_return PickedImage{m_path, nullptr};
    }

private:
    QString m_path;
};

class ExerciserSavePicker : public SaveFilePicker
{
public:
    explicit ExerciserSavePicker(QString folder) : m_folder(std::move(folder)) {}
    QCoro::Task<QString> pickSavePath(QWidget *, QString, QString suggestedName, QString) override
    {
        co_return QDir(m_folder).filePath(suggestedName.isEmpty() ? QStringLiteral("export.csv") : suggestedName);
    }

private:
    QString m_folder;
};

// What the exerciser and its replay share: the window they drive, the log,
// and the actions. Every input a run sends (a click, a key, a page, a resize,
// a lock, a troubled backend) is an action: a JSON object written to the log
// on a line of its own ("@ {...}", with its moment "t" in ms since the start)
// at the moment it is sent, then sent by perform(). The readable lines around
// them say what the run meant; the action lines are what --replay sends again.
class Driver : public QObject
{
public:
    Driver(QWidget *window, const QString &logPath)
        : m_window(window)
    {
        g_log = std::fopen(qPrintable(logPath), "w");
    }

    ~Driver() override
    {
        if (g_log)
            std::fclose(g_log);
        g_log = nullptr;
    }

    std::function<void(BackendProxy::Mode, int)> setBackendMode;
    std::function<void()> finished;

protected:
    void record(const QString &line)
    {
        const QString stamped = QStringLiteral("[%1s] %2").arg(m_clock.isValid() ? m_clock.elapsed() / 1000.0 : 0.0, 0, 'f', 1).arg(line);
        g_ring.append(stamped);
        while (g_ring.size() > kRingSize)
            g_ring.removeFirst();
        if (g_log) {
            std::fprintf(g_log, "%s\n", qPrintable(stamped));
            std::fflush(g_log);
        }
    }

    // Logs the action with its moment and what it reaches now (the page,
    // the widget under the point or with the focus), then sends it.
    void act(QJsonObject action)
    {
        action.insert(QStringLiteral("t"), m_clock.elapsed());
        if (QWidget *top = action.contains(QStringLiteral("w")) ? windowOfKind(action.value(QStringLiteral("w")).toString()) : nullptr) {
            action.insert(QStringLiteral("pg"), currentPage());
            if (action.contains(QStringLiteral("on")))
                action.insert(QStringLiteral("on"), identify(top->childAt(QPoint(action.value(QStringLiteral("x")).toInt(),
                                                                                   action.value(QStringLiteral("y")).toInt()))));
            if (action.contains(QStringLiteral("focus")))
                action.insert(QStringLiteral("focus"), identify(QApplication::focusWidget()));
        }
        if (g_log) {
            std::fprintf(g_log, "@ %s\n", QJsonDocument(action).toJson(QJsonDocument::Compact).constData());
            std::fflush(g_log);
        }
        perform(action);
    }

    HomeShell *shell() const { return m_window ? m_window->findChild<HomeShell *>() : nullptr; }

    // The window input goes to: a modal dialog or popup over the main one.
    QWidget *targetWindow() const
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            return popup;
        if (QWidget *modal = QApplication::activeModalWidget())
            return modal->window();
        return m_window;
    }

    // Which of them it is, as an action names it.
    QString windowKind(const QWidget *top) const
    {
        if (top && top == QApplication::activePopupWidget())
            return QStringLiteral("popup");
        if (top && QApplication::activeModalWidget() && top == QApplication::activeModalWidget()->window())
            return QStringLiteral("modal");
        return QStringLiteral("main");
    }

    // The window of that kind now, if there is one.
    QWidget *windowOfKind(const QString &kind) const
    {
        if (kind == u"popup")
            return QApplication::activePopupWidget();
        if (kind == u"modal")
            return QApplication::activeModalWidget() ? QApplication::activeModalWidget()->window() : nullptr;
        return m_window;
    }

    int currentPage() const
    {
        HomeShell *s = shell();
        return s ? s->state()->page : -1;
    }

    QString pageName() const
    {
        HomeShell *s = shell();
        if (!s)
            return QStringLiteral("connexion");
        const int page = s->state()->page;
        QString name = QStringLiteral("%1 \"%2\"").arg(page).arg(qvtPageLabel(page));
        if (QWidget *modal = QApplication::activeModalWidget())
            name += QStringLiteral(" + fenêtre \"%1\"").arg(modal->windowTitle());
        return name;
    }

    // What a replay compares: the widget's class and name, not its text,
    // which a clock or a figure changes from one run to the next.
    static QString identify(const QWidget *w)
    {
        if (!w)
            return QStringLiteral("rien");
        return QString::fromLatin1(w->metaObject()->className())
            + (w->objectName().isEmpty() ? QString() : u'#' + w->objectName());
    }

    static QString describe(const QWidget *w)
    {
        if (!w)
            return QStringLiteral("rien");
        QString text = w->property("text").toString();
        if (text.isEmpty())
            text = w->toolTip();
        text = text.left(40).replace(u'\n', u' ');
        return QStringLiteral("%1%2%3").arg(QString::fromLatin1(w->metaObject()->className()),
                                            w->objectName().isEmpty() ? QString() : u'#' + w->objectName(),
                                            text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(text));
    }

    // An action of the pointer or the keyboard on the window `top`: its kind,
    // the page, and the widget it reaches (under the point, or with the
    // focus), which a replay compares.
    QJsonObject windowAction(const char *kind, QWidget *top, std::optional<QPoint> point = std::nullopt) const
    {
        QJsonObject action{{QStringLiteral("a"), QLatin1StringView(kind)},
                           {QStringLiteral("w"), windowKind(top)},
                           {QStringLiteral("pg"), currentPage()}};
        if (point) {
            action.insert(QStringLiteral("x"), point->x());
            action.insert(QStringLiteral("y"), point->y());
            action.insert(QStringLiteral("on"), identify(top->childAt(*point)));
        } else {
            action.insert(QStringLiteral("focus"), identify(QApplication::focusWidget()));
        }
        return action;
    }

    static QJsonObject keyAction(QJsonObject action, Qt::Key key, const QString &text)
    {
        action.insert(QStringLiteral("a"), QStringLiteral("key"));
        action.insert(QStringLiteral("key"), int(key));
        action.insert(QStringLiteral("text"), text);
        action.remove(QStringLiteral("on"));
        return action;
    }

    static void typeText(QWindow *window, const QString &text)
    {
        for (QChar c : text) {
            if (!window)
                return;
            Qt::Key key = Qt::Key_unknown;
            if (c.isDigit() && c.unicode() < 128)
                key = Qt::Key(c.unicode());
            else if (c.isLetter() && c.unicode() < 128)
                key = Qt::Key(c.toUpper().unicode());
            else if (c == u' ')
                key = Qt::Key_Space;
            QTest::sendKeyEvent(QTest::Click, window, key, QString(c), Qt::NoModifier);
        }
    }

    // The demo's unlock code, typed as the lock screen's keys would.
    void unlock(HomeShell *s)
    {
        ShellLock &lock = s->state()->lock();
        lock.lockClearCode();
        for (QChar digit : QStringLiteral("123456"))
            lock.lockAddDigit(QString(digit));
        if (!lock.unlocking && lock.locked)
            qvtLaunch(lock.unlockSession(), "déverrouillage de l’exerciseur");
    }

    // Sends one action. A window action goes to the window of its kind, as
    // it is now; there is none when that window has closed meanwhile (the
    // popup of a drag that has gone), and the action is dropped.
    void perform(const QJsonObject &action)
    {
        const QString kind = action.value(QStringLiteral("a")).toString();
        if (action.contains(QStringLiteral("w"))) {
            QWidget *top = windowOfKind(action.value(QStringLiteral("w")).toString());
            QPointer<QWindow> window = top ? top->windowHandle() : nullptr;
            if (!window)
                return;
            const QPoint p(action.value(QStringLiteral("x")).toInt(), action.value(QStringLiteral("y")).toInt());
            if (kind == u"click") {
                QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, p);
            } else if (kind == u"dclick") {
                QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, p);
            } else if (kind == u"press") {
                QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, p);
            } else if (kind == u"release") {
                QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, p);
            } else if (kind == u"move") {
                QTest::mouseMove(window, p);
            } else if (kind == u"wheel") {
                const QPoint delta(0, action.value(QStringLiteral("dy")).toInt());
                QWheelEvent wheel(QPointF(p), QPointF(window->mapToGlobal(p)), QPoint(), delta, Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(window, &wheel);
            } else if (kind == u"type") {
                typeText(window, action.value(QStringLiteral("text")).toString());
            } else if (kind == u"key") {
                QTest::sendKeyEvent(QTest::Click, window, Qt::Key(action.value(QStringLiteral("key")).toInt()),
                                    action.value(QStringLiteral("text")).toString(), Qt::NoModifier);
            }
            return;
        }
        HomeShell *s = shell();
        if (kind == u"resize") {
            if (m_window)
                m_window->resize(action.value(QStringLiteral("width")).toInt(), action.value(QStringLiteral("height")).toInt());
        } else if (kind == u"theme") {
            if (auto *theme = m_window ? m_window->findChild<ThemeHostState *>() : nullptr)
                theme->toggleTheme();
        } else if (kind == u"lock") {
            if (s && !s->state()->lock().locked)
                qvtLaunch(s->state()->lock().lockSession(), "verrouillage de l’exerciseur");
        } else if (kind == u"unlock") {
            if (s)
                unlock(s);
        } else if (kind == u"backend") {
            const QString mode = action.value(QStringLiteral("mode")).toString();
            if (setBackendMode)
                setBackendMode(mode == u"down" ? BackendProxy::Mode::Down
                                   : mode == u"slow" ? BackendProxy::Mode::Slow
                                                     : BackendProxy::Mode::Normal,
                               action.value(QStringLiteral("delay")).toInt());
        } else if (kind == u"page") {
            const int page = action.value(QStringLiteral("page")).toInt();
            if (s && s->state()->canOpenPage(page))
                s->state()->selectPage(page);
        } else if (kind == u"signin") {
            if (LoginPage *login = m_window ? m_window->findChild<LoginPage *>() : nullptr) {
                login->state()->setEmail(QStringLiteral("demo@quorvante.fr"));
                login->state()->setPassword(qEnvironmentVariable("QVT_DEMO_PASSWORD", QStringLiteral("demo1234")));
                qvtLaunch(login->state()->login(), "connexion de l’exerciseur");
            }
        }
    }

    // Whether the login screen is ready for a sign-in.
    bool loginReady() const
    {
        LoginPage *login = m_window ? m_window->findChild<LoginPage *>() : nullptr;
        return login && login->isVisible() && !login->state()->busy() && !login->state()->restoring();
    }

    QPointer<QWidget> m_window;
    QElapsedTimer m_clock;
};

class Exerciser : public Driver
{
public:
    Exerciser(int seconds, quint64 seed, const QString &logPath, QWidget *window)
        : Driver(window, logPath)
        , m_seconds(seconds)
        , m_seed(seed)
        , m_rng(seed)
    {
        g_seedLine = QStringLiteral("seed %1 (the same seed gives a similar run; this run again: tools/exercise --replay %2)")
                         .arg(seed)
                         .arg(logPath);
        record(g_seedLine);
    }

    void start()
    {
        m_clock.start();
        schedule(200);
    }

    int gestures() const { return m_gestures; }
    int pagesVisited() const { return m_pagesVisited; }

private:
    // A later part of a gesture, due at a moment of the run.
    struct Step {
        qint64 dueMs;
        std::function<void()> run;
    };

    int rand(int low, int high) { return int(m_rng.bounded(low, high + 1)); }
    bool chance(int percent) { return rand(1, 100) <= percent; }

    // The next step on a timer of its own: a gesture that opens a nested
    // event loop (a modal dialog) does not stop the run, the next step fires
    // inside that loop.
    void schedule(int delayMs)
    {
        QTimer::singleShot(delayMs, this, [this] { step(); });
    }

    static QStringList wordsOf(const QWidget *w)
    {
        QStringList out{w->objectName(), w->toolTip(), w->accessibleName(), w->whatsThis()};
        if (!qobject_cast<const QLineEdit *>(w) && !qobject_cast<const QTextEdit *>(w)
            && !qobject_cast<const QPlainTextEdit *>(w))
            out.append(w->property("text").toString());
        return out;
    }

    static bool blocked(const QWidget *w)
    {
        auto hit = [](const QWidget *one) {
            for (const QString &word : wordsOf(one)) {
                const QString lower = word.toLower();
                for (const QString &bad : kBlockedWords) {
                    if (lower.contains(bad))
                        return true;
                }
            }
            return false;
        };
        // The control, the few widgets it is made of, and its close parents
        // (a tap area whose label says what it does).
        int depth = 0;
        for (const QWidget *up = w; up && depth < 3; up = up->parentWidget(), ++depth) {
            if (hit(up))
                return true;
        }
        const QList<QWidget *> inner = w->findChildren<QWidget *>();
        if (inner.size() <= 8) {
            for (const QWidget *child : inner) {
                if (hit(child))
                    return true;
            }
        }
        return false;
    }

    static bool interactive(const QWidget *w)
    {
        return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
            || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
            || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
            || qobject_cast<const QAbstractSlider *>(w) || w->cursor().shape() == Qt::PointingHandCursor
            || w->focusPolicy() != Qt::NoFocus;
    }

    // A visible control of the target window, unblocked, that the pointer can reach.
    QWidget *pickControl(QWidget *top)
    {
        QList<QWidget *> candidates;
        const QRect area = top->rect();
        for (QWidget *w : top->findChildren<QWidget *>()) {
            if (!w->isVisible() || !w->isEnabled() || w->width() < 4 || w->height() < 4 || !interactive(w))
                continue;
            const QPoint centre = w->mapTo(top, w->rect().center());
            if (!area.contains(centre) || top->childAt(centre) == nullptr)
                continue;
            candidates.append(w);
        }
        for (int tries = 0; tries < 6 && !candidates.isEmpty(); ++tries) {
            QWidget *w = candidates.at(rand(0, int(candidates.size()) - 1));
            if (!blocked(w))
                return w;
        }
        return nullptr;
    }

    // A point of the target window whose widget is not blocked.
    std::optional<QPoint> pickPoint(QWidget *top, const QPoint &preferred = {}, bool usePreferred = false)
    {
        for (int tries = 0; tries < 6; ++tries) {
            const QPoint p = usePreferred && tries == 0 ? preferred
                                                        : QPoint(rand(0, qMax(0, top->width() - 1)), rand(0, qMax(0, top->height() - 1)));
            QWidget *under = top->childAt(p);
            if (!under || !blocked(under))
                return p;
        }
        return std::nullopt;
    }

    QString randomText()
    {
        static const QString digits = QStringLiteral("0123456789");
        static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ");
        static const QString accents = QStringLiteral("éèêàâçùûôîïœÉÈÀÇ€«»’ ");
        static const QString marks = QStringLiteral(",.-'@/+:;%&()");
        const int kind = rand(0, 9);
        int length = rand(1, 14);
        if (kind == 9)
            length = rand(200, 600); // very long
        QString out;
        for (int i = 0; i < length; ++i) {
            const QString *set = kind <= 3 ? &digits : kind <= 6 ? &letters : kind == 7 ? &accents : &marks;
            if (kind >= 8)
                set = (i % 3 == 0) ? &accents : &letters;
            out.append(set->at(rand(0, int(set->size()) - 1)));
        }
        return out;
    }

    void step()
    {
        if (m_clock.elapsed() >= qint64(m_seconds) * 1000) {
            record(QStringLiteral("fin: %1 gestes, %2 pages visitées").arg(m_gestures).arg(m_pagesVisited));
            act({{QStringLiteral("a"), QStringLiteral("end")}});
            if (finished)
                finished();
            return;
        }
        if (!m_pending.empty()) {
            const qint64 now = m_clock.elapsed();
            if (m_pending.front().dueMs > now) {
                schedule(int(m_pending.front().dueMs - now));
                return;
            }
            Step next = std::move(m_pending.front());
            m_pending.pop_front();
            schedule(m_pending.empty() ? rand(30, 140) : int(qMax<qint64>(0, m_pending.front().dueMs - now)));
            next.run();
            return;
        }
        schedule(rand(30, 140));
        if (signInIfNeeded())
            return;
        periodic();
        gesture();
    }

    // Signs in (again) when the login screen is what shows.
    bool signInIfNeeded()
    {
        if (shell())
            return false;
        if (!loginReady())
            return true;
        if (m_clock.elapsed() - m_lastSignInMs < 3000)
            return true;
        m_lastSignInMs = m_clock.elapsed();
        record(QStringLiteral("connexion au compte de démonstration"));
        act({{QStringLiteral("a"), QStringLiteral("signin")}});
        return true;
    }

    void recordUnlock()
    {
        record(QStringLiteral("déverrouillage (code 123456)"));
        act({{QStringLiteral("a"), QStringLiteral("unlock")}});
        m_lockedSteps = 0;
    }

    // What happens now and then rather than every step: the next page, a
    // resize, a theme switch, a lock, a troubled backend.
    void periodic()
    {
        HomeShell *s = shell();
        if (!s)
            return;
        ++m_sincePage;
        if (m_sincePage >= m_gesturesPerPage) {
            m_sincePage = 0;
            nextPage(s);
            return;
        }
        const qint64 now = m_clock.elapsed();
        ShellLock &lock = s->state()->lock();
        // A lock that a gesture set off (the top bar's lock, the idle timer)
        // is lifted after a while, so the run goes on.
        m_lockedSteps = lock.locked ? m_lockedSteps + 1 : 0;
        if (m_lockedSteps > 25 && !lock.unlocking)
            recordUnlock();
        if (now >= m_nextResizeMs) {
            m_nextResizeMs = now + rand(8000, 30000);
            const QSize size(rand(1024, 1920), rand(700, 1080));
            record(QStringLiteral("fenêtre %1 × %2").arg(size.width()).arg(size.height()));
            act({{QStringLiteral("a"), QStringLiteral("resize")}, {QStringLiteral("width"), size.width()},
                 {QStringLiteral("height"), size.height()}});
        }
        if (now >= m_nextThemeMs) {
            m_nextThemeMs = now + rand(30000, 120000);
            if (m_window->findChild<ThemeHostState *>()) {
                record(QStringLiteral("changement de thème"));
                act({{QStringLiteral("a"), QStringLiteral("theme")}});
            }
        }
        if (now >= m_nextLockMs && !lock.locked) {
            m_nextLockMs = now + rand(60000, 180000);
            record(QStringLiteral("verrouillage"));
            QPointer<HomeShell> guard(s);
            act({{QStringLiteral("a"), QStringLiteral("lock")}});
            pushLater(rand(800, 2500), [this, guard] {
                if (guard && guard->state()->lock().locked)
                    recordUnlock();
            });
        }
        if (now >= m_nextBackendTroubleMs && setBackendMode) {
            m_nextBackendTroubleMs = now + rand(30000, 90000);
            const bool down = chance(50);
            const int forMs = rand(2000, 6000);
            record(down ? QStringLiteral("backend injoignable %1 ms").arg(forMs)
                        : QStringLiteral("backend lent %1 ms").arg(forMs));
            act({{QStringLiteral("a"), QStringLiteral("backend")},
                 {QStringLiteral("mode"), down ? QStringLiteral("down") : QStringLiteral("slow")},
                 {QStringLiteral("delay"), rand(800, 3000)}});
            QTimer::singleShot(forMs, this, [this] {
                record(QStringLiteral("backend rétabli"));
                act({{QStringLiteral("a"), QStringLiteral("backend")}, {QStringLiteral("mode"), QStringLiteral("normal")},
                     {QStringLiteral("delay"), 0}});
            });
        }
    }

    void nextPage(HomeShell *s)
    {
        // Leave what is open over the page first, as a user would.
        if (QWidget *top = targetWindow(); top && top->windowHandle()) {
            const QJsonObject escape = keyAction(windowAction("key", top), Qt::Key_Escape, QString());
            for (int i = 0; i < 2; ++i)
                act(escape);
        }
        if (!m_pending.empty())
            return;
        QPointer<HomeShell> guard(s);
        for (int tries = 0; tries < kMenuPages.size() && guard; ++tries) {
            const int page = kMenuPages.at(m_pageIndex++ % kMenuPages.size());
            if (!guard->state()->canOpenPage(page))
                continue;
            g_pageLine = QStringLiteral("page %1 \"%2\"").arg(page).arg(qvtPageLabel(page));
            record(QStringLiteral("=== ") + g_pageLine);
            ++m_pagesVisited;
            act({{QStringLiteral("a"), QStringLiteral("page")}, {QStringLiteral("page"), page}});
            return;
        }
    }

    // The later parts of a gesture, each `delayMs` after the one before it
    // (or after now): a long press held that long, a drag's moves, a wheel's
    // notches. They go to the window of the kind the gesture began on.
    void pushLater(int delayMs, std::function<void()> run)
    {
        const qint64 after = m_pending.empty() ? m_clock.elapsed() : m_pending.back().dueMs;
        m_pending.push_back({after + delayMs, std::move(run)});
    }
    void later(int delayMs, QJsonObject action)
    {
        pushLater(delayMs, [this, action] { act(action); });
    }

    void gesture()
    {
        QWidget *top = targetWindow();
        if (!top || !top->windowHandle() || !top->isVisible())
            return;
        ++m_gestures;
        const QString where = pageName();
        const int roll = rand(1, 100);
        if (roll <= 32) {
            QWidget *w = pickControl(top);
            if (!w)
                return;
            const QPoint p = w->mapTo(top, QPoint(rand(w->width() / 4, w->width() * 3 / 4), rand(w->height() / 4, w->height() * 3 / 4)));
            record(QStringLiteral("%1 | clic (%2,%3) sur %4").arg(where).arg(p.x()).arg(p.y()).arg(describe(w)));
            act(windowAction("click", top, p));
        } else if (roll <= 42) {
            const auto p = pickPoint(top);
            if (!p)
                return;
            record(QStringLiteral("%1 | clic libre (%2,%3) sur %4").arg(where).arg(p->x()).arg(p->y()).arg(describe(top->childAt(*p))));
            act(windowAction("click", top, *p));
        } else if (roll <= 46) {
            QWidget *w = pickControl(top);
            if (!w)
                return;
            const QPoint p = w->mapTo(top, w->rect().center());
            record(QStringLiteral("%1 | double clic (%2,%3) sur %4").arg(where).arg(p.x()).arg(p.y()).arg(describe(w)));
            act(windowAction("dclick", top, p));
        } else if (roll <= 62) {
            const auto p = pickPoint(top);
            if (!p)
                return;
            const int notches = rand(1, 4) * (chance(55) ? 1 : -1);
            record(QStringLiteral("%1 | molette %2 en (%3,%4) sur %5").arg(where).arg(notches).arg(p->x()).arg(p->y()).arg(describe(top->childAt(*p))));
            QJsonObject notch = windowAction("wheel", top, *p);
            notch.insert(QStringLiteral("dy"), notches > 0 ? 120 : -120);
            for (int i = 0; i < std::abs(notches); ++i)
                later(rand(10, 60), notch);
        } else if (roll <= 67) {
            QWidget *w = pickControl(top);
            if (!w)
                return;
            const QPoint p = w->mapTo(top, w->rect().center());
            record(QStringLiteral("%1 | appui long (%2,%3) sur %4").arg(where).arg(p.x()).arg(p.y()).arg(describe(w)));
            act(windowAction("press", top, p));
            QJsonObject release = windowAction("release", top, p);
            release.remove(QStringLiteral("on"));
            later(rand(600, 1100), release);
        } else if (roll <= 75) {
            const auto from = pickPoint(top);
            if (!from)
                return;
            const QPoint to(rand(0, top->width() - 1), rand(0, top->height() - 1));
            const bool longPress = chance(50);
            record(QStringLiteral("%1 | glisser%2 (%3,%4) → (%5,%6) depuis %7")
                       .arg(where, longPress ? QStringLiteral(" après appui long") : QString())
                       .arg(from->x()).arg(from->y()).arg(to.x()).arg(to.y()).arg(describe(top->childAt(*from))));
            act(windowAction("press", top, *from));
            const int steps = rand(4, 12);
            for (int i = 1; i <= steps; ++i) {
                QJsonObject move = windowAction("move", top, *from + (to - *from) * i / steps);
                move.remove(QStringLiteral("on"));
                later(i == 1 && longPress ? 700 : rand(10, 40), move);
            }
            QJsonObject release = windowAction("release", top, to);
            release.remove(QStringLiteral("on"));
            later(rand(10, 60), release);
        } else if (roll <= 88) {
            QWidget *focus = QApplication::focusWidget();
            if (!focus || focus->window() != top) {
                // Put the focus in a field of the window first.
                QList<QWidget *> fields;
                for (QWidget *w : top->findChildren<QWidget *>()) {
                    if ((qobject_cast<QLineEdit *>(w) || qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)
                         || qobject_cast<QAbstractSpinBox *>(w))
                        && w->isVisible() && w->isEnabled())
                        fields.append(w);
                }
                if (fields.isEmpty())
                    return;
                focus = fields.at(rand(0, int(fields.size()) - 1));
                const QPoint p = focus->mapTo(top, focus->rect().center());
                record(QStringLiteral("%1 | clic dans le champ %2").arg(where, describe(focus)));
                act(windowAction("click", top, p));
            }
            const QString text = randomText();
            record(QStringLiteral("%1 | saisie de %2 caractères \"%3\" dans %4").arg(where).arg(text.size()).arg(text.left(30), describe(QApplication::focusWidget())));
            QJsonObject typing = windowAction("type", top);
            typing.insert(QStringLiteral("text"), text);
            act(typing);
            if (chance(20))
                act(keyAction(windowAction("key", top), Qt::Key_Backspace, QString()));
        } else if (roll <= 94) {
            record(QStringLiteral("%1 | Échap").arg(where));
            act(keyAction(windowAction("key", top), Qt::Key_Escape, QString()));
        } else if (roll <= 98) {
            QWidget *focus = QApplication::focusWidget();
            if (focus && blocked(focus))
                return;
            record(QStringLiteral("%1 | Entrée sur %2").arg(where, describe(focus)));
            act(keyAction(windowAction("key", top), Qt::Key_Return, QStringLiteral("\r")));
        } else {
            record(QStringLiteral("%1 | Tab").arg(where));
            act(keyAction(windowAction("key", top), Qt::Key_Tab, QStringLiteral("\t")));
        }
    }

    int m_seconds = 0;
    quint64 m_seed = 0;
    QRandomGenerator64 m_rng;
    std::deque<Step> m_pending;
    int m_gestures = 0;
    int m_pagesVisited = 0;
    int m_pageIndex = 0;
    int m_sincePage = 0;
    int m_gesturesPerPage = 60;
    qint64 m_lastSignInMs = -100000;
    int m_lockedSteps = 0;
    qint64 m_nextResizeMs = 5000;
    qint64 m_nextThemeMs = 20000;
    qint64 m_nextLockMs = 40000;
    qint64 m_nextBackendTroubleMs = 25000;
};

// Sends again the actions of a run's log, each at the moment of the run it
// was sent at (counted from the start), so the program gets the same input
// in the same order and rhythm. A sign-in waits for the login screen, and the
// actions after it for the shell, however long the backend takes; the rest
// of the run shifts by that wait. What the program does with the input still
// depends on when the backend's replies come: where the window, the page or
// the widget under the point or with the focus is not the one the run
// recorded, the replay waits for it a little, then notes a difference
// ("écart") in its log, drops that action (and the rest of its gesture, for a
// press) and goes on.
class Replayer : public Driver
{
public:
    Replayer(QList<QJsonObject> actions, const QString &sourcePath, const QString &logPath, QWidget *window)
        : Driver(window, logPath)
        , m_actions(std::move(actions))
    {
        g_seedLine = QStringLiteral("replay of %1 (%2 actions)").arg(sourcePath).arg(m_actions.size());
        record(g_seedLine);
    }

    void start()
    {
        m_clock.start();
        next();
    }

    int actionsSent() const { return m_sent; }
    int differences() const { return m_differences; }
    QString firstDifference() const { return m_firstDifference; }

private:
    static constexpr int kLoginWaitMs = 60000;
    static constexpr int kCatchUpMs = 1500;

    qint64 momentOf(int index) const { return m_actions.at(index).value(QStringLiteral("t")).toInteger() + m_offsetMs; }

    void schedule(int delayMs)
    {
        QTimer::singleShot(qMax(0, delayMs), Qt::PreciseTimer, this, [this] { next(); });
    }

    void difference(const QString &what)
    {
        ++m_differences;
        if (m_firstDifference.isEmpty())
            m_firstDifference = what;
        record(QStringLiteral("écart: ") + what);
    }

    void finish()
    {
        record(QStringLiteral("fin du rejeu: %1 actions envoyées, %2 écarts").arg(m_sent).arg(m_differences));
        if (finished)
            finished();
    }

    void next()
    {
        if (m_index >= m_actions.size()) {
            finish();
            return;
        }
        const QJsonObject action = m_actions.at(m_index);
        const qint64 now = m_clock.elapsed();
        if (momentOf(m_index) > now) {
            schedule(int(momentOf(m_index) - now));
            return;
        }
        const QString kind = action.value(QStringLiteral("a")).toString();
        // After a sign-in, the run's next actions came once the shell showed.
        if (m_awaitingShell) {
            if (!shell() && now - m_waitStartMs < kLoginWaitMs) {
                schedule(100);
                return;
            }
            m_awaitingShell = false;
            m_waitStartMs = -1;
            if (!shell())
                difference(QStringLiteral("pas d’accueil %1 s après la connexion").arg(kLoginWaitMs / 1000));
            m_offsetMs = qMax(m_offsetMs, now + 100 - action.value(QStringLiteral("t")).toInteger());
            schedule(int(momentOf(m_index) - now));
            return;
        }
        if (kind == u"signin") {
            if (shell()) {
                difference(QStringLiteral("déjà connecté au moment de la connexion enregistrée"));
                ++m_index;
                schedule(0);
                return;
            }
            if (!loginReady()) {
                if (m_waitStartMs < 0)
                    m_waitStartMs = now;
                if (now - m_waitStartMs < kLoginWaitMs) {
                    schedule(100);
                    return;
                }
                difference(QStringLiteral("écran de connexion pas prêt en %1 s").arg(kLoginWaitMs / 1000));
            }
            m_waitStartMs = now;
            m_awaitingShell = true;
        } else if (kind == u"end") {
            ++m_index;
            finish();
            return;
        }
        m_waitStartMs = kind == u"signin" ? m_waitStartMs : -1;
        // While the replay keeps up with the run, an action whose widget is
        // not there yet (a dialog still loading) waits for it a little; the
        // rest of the run shifts by that wait. An action that would reach
        // another widget than in the run is not sent (it would do what the
        // run never did). The moves and the release after a press follow
        // the press: dropped with it, sent with it (no button stays down).
        bool send = true;
        const bool pointerFollowUp = kind == u"move" || kind == u"release";
        if (pointerFollowUp) {
            send = !m_pressDropped;
            if (kind == u"release")
                m_pressDropped = false;
        } else if (const QString differs = mismatch(action); !differs.isEmpty()) {
            if (m_inStep) {
                if (m_catchUpStartMs < 0)
                    m_catchUpStartMs = now;
                if (now - m_catchUpStartMs < kCatchUpMs) {
                    schedule(25);
                    return;
                }
            }
            if (m_catchUpStartMs >= 0)
                m_offsetMs += now - m_catchUpStartMs;
            m_catchUpStartMs = -1;
            m_inStep = false;
            send = false;
            m_pressDropped = kind == u"press";
            difference(QStringLiteral("action %1 (%2 s) : %3%4").arg(m_index + 1)
                           .arg(action.value(QStringLiteral("t")).toInteger() / 1000.0, 0, 'f', 1)
                           .arg(differs, send ? QString() : QStringLiteral(" ; non envoyée")));
        } else {
            if (m_catchUpStartMs >= 0)
                m_offsetMs += now - m_catchUpStartMs;
            m_catchUpStartMs = -1;
            m_inStep = true;
            if (kind == u"press")
                m_pressDropped = false;
        }
        if (send)
            record(QStringLiteral("%1 | %2").arg(pageName(), QString::fromUtf8(QJsonDocument(action).toJson(QJsonDocument::Compact))));
        if (kind == u"page")
            g_pageLine = QStringLiteral("page %1 \"%2\"").arg(action.value(QStringLiteral("page")).toInt())
                             .arg(qvtPageLabel(action.value(QStringLiteral("page")).toInt()));
        ++m_index;
        if (send) {
            ++m_sent;
            QJsonObject sent = action;
            sent.remove(QStringLiteral("t"));
            act(sent);
        }
        // One action per turn of the event loop, as the run sent them, even
        // where the replay runs late and several are due.
        schedule(m_index < m_actions.size() ? int(momentOf(m_index) - m_clock.elapsed()) : 0);
    }

    // Where the program is not where the run was when it sent the action:
    // another window in front, another page, another widget under the point
    // or with the focus. Empty when it is.
    QString mismatch(const QJsonObject &action) const
    {
        if (!action.contains(QStringLiteral("w")))
            return {};
        const QString kind = action.value(QStringLiteral("w")).toString();
        const QString nowKind = windowKind(targetWindow());
        if (nowKind != kind)
            return QStringLiteral("saisie pour la fenêtre %1, la fenêtre %2 est devant").arg(kind, nowKind);
        const int page = action.value(QStringLiteral("pg")).toInt();
        if (page != currentPage())
            return QStringLiteral("page %1 enregistrée, page %2 maintenant").arg(page).arg(currentPage());
        if (action.contains(QStringLiteral("on"))) {
            QWidget *top = windowOfKind(kind);
            const QPoint p(action.value(QStringLiteral("x")).toInt(), action.value(QStringLiteral("y")).toInt());
            const QString under = identify(top ? top->childAt(p) : nullptr);
            if (under != action.value(QStringLiteral("on")).toString())
                return QStringLiteral("%1 sous (%2,%3) enregistré, %4 maintenant")
                    .arg(action.value(QStringLiteral("on")).toString())
                    .arg(p.x()).arg(p.y()).arg(under);
        }
        if (action.contains(QStringLiteral("focus"))) {
            const QString focus = identify(QApplication::focusWidget());
            if (focus != action.value(QStringLiteral("focus")).toString())
                return QStringLiteral("focus sur %1 enregistré, sur %2 maintenant")
                    .arg(action.value(QStringLiteral("focus")).toString(), focus);
        }
        return {};
    }

    QList<QJsonObject> m_actions;
    int m_index = 0;
    int m_sent = 0;
    qint64 m_offsetMs = 0;
    qint64 m_waitStartMs = -1;
    bool m_awaitingShell = false;
    bool m_inStep = true;
    bool m_pressDropped = false;
    qint64 m_catchUpStartMs = -1;
    int m_differences = 0;
    QString m_firstDifference;
};

// The actions of a run's log, in order; nothing when it holds none.
QList<QJsonObject> readActions(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return {};
    }
    QList<QJsonObject> actions;
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        ++lineNumber;
        if (!line.startsWith("@ "))
            continue;
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(line.mid(2), &parseError);
        if (!document.isObject() || !document.object().value(QStringLiteral("t")).isDouble()) {
            *error = QStringLiteral("%1:%2: not an action").arg(path).arg(lineNumber);
            return {};
        }
        actions.append(document.object());
    }
    if (actions.isEmpty())
        *error = QStringLiteral("%1 holds no action (a log of this exerciser?)").arg(path);
    return actions;
}

// The tour: every page of the menu at two window sizes in both themes,
// each grabbed to a PNG once it has had time to load (a look at every
// screen without driving it).
class Tour : public QObject
{
public:
    Tour(QWidget *window, QString folder) : m_window(window), m_folder(std::move(folder)) {}
    std::function<void()> finished;

    void start() { QTimer::singleShot(500, this, [this] { next(); }); }

private:
    HomeShell *shell() const { return m_window->findChild<HomeShell *>(); }

    void next()
    {
        HomeShell *s = shell();
        if (!s) {
            if (auto *login = m_window->findChild<LoginPage *>(); login && login->isVisible() && !login->state()->busy()
                && !login->state()->restoring() && !m_signingIn) {
                m_signingIn = true;
                login->state()->setEmail(QStringLiteral("demo@quorvante.fr"));
                login->state()->setPassword(qEnvironmentVariable("QVT_DEMO_PASSWORD", QStringLiteral("demo1234")));
                qvtLaunch(login->state()->login(), "connexion de la visite");
            }
            QTimer::singleShot(300, this, [this] { next(); });
            return;
        }
        static const QList<QSize> sizes = {QSize(1440, 900), QSize(1024, 700)};
        const int perPass = int(kMenuPages.size());
        const int pass = m_index / perPass;
        if (pass >= 4) {
            if (finished)
                finished();
            return;
        }
        const QSize size = sizes.at(pass / 2);
        const bool light = pass % 2 == 1;
        if (m_window->size() != size)
            m_window->resize(size);
        if (auto *theme = m_window->findChild<ThemeHostState *>(); theme && m_lightNow != light) {
            theme->toggleTheme();
            m_lightNow = light;
        }
        const int page = kMenuPages.at(m_index % perPass);
        ++m_index;
        if (!s->state()->canOpenPage(page)) {
            QTimer::singleShot(0, this, [this] { next(); });
            return;
        }
        s->state()->selectPage(page);
        QTimer::singleShot(2500, this, [this, page, size, light] {
            const QString name = QStringLiteral("%1/%2x%3-%4-page%5.png")
                                     .arg(m_folder).arg(size.width()).arg(size.height())
                                     .arg(light ? QStringLiteral("light") : QStringLiteral("dark"))
                                     .arg(page, 2, 10, QLatin1Char('0'));
            m_window->grab().save(name);
            std::fprintf(stdout, "tour: %s\n", qPrintable(name));
            std::fflush(stdout);
            next();
        });
    }

    QWidget *m_window;
    QString m_folder;
    int m_index = 0;
    bool m_lightNow = false;
    bool m_signingIn = false;
};

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("How long to run."),
                                           QStringLiteral("seconds"), QStringLiteral("60"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed of the gestures (random by default)."),
                                        QStringLiteral("seed"));
    const QCommandLineOption logOption(QStringLiteral("log"), QStringLiteral("File of every gesture."),
                                       QStringLiteral("file"), QStringLiteral("exerciser.log"));
    const QCommandLineOption demoOption(QStringLiteral("demo"), QStringLiteral("The demo backend program."),
                                        QStringLiteral("path"),
                                        QCoreApplication::applicationDirPath() + QStringLiteral("/qvt_demo_backend"));
    const QCommandLineOption tourOption(QStringLiteral("tour"),
                                        QStringLiteral("Grab every page at 1440×900 and 1024×700 in both themes into this folder, then stop."),
                                        QStringLiteral("folder"));
    const QCommandLineOption replayOption(QStringLiteral("replay"),
                                          QStringLiteral("Send again the actions of this run's log, at the same moments."),
                                          QStringLiteral("log"));
    parser.addOptions({secondsOption, seedOption, logOption, demoOption, tourOption, replayOption});
    parser.process(app);

    // The log to replay is read whole first: the new log may be the same file.
    QList<QJsonObject> replayActions;
    if (parser.isSet(replayOption)) {
        QString error;
        replayActions = readActions(parser.value(replayOption), &error);
        if (replayActions.isEmpty()) {
            std::fprintf(stderr, "exerciser: %s\n", qPrintable(error));
            return 2;
        }
    }

    const int seconds = parser.value(secondsOption).toInt();
    const quint64 seed = parser.isSet(seedOption) ? parser.value(seedOption).toULongLong()
                                                  : QRandomGenerator::system()->generate64() % 1000000000ULL;
    if (replayActions.isEmpty())
        std::fprintf(stdout, "exerciser: seed %llu, %d s\n", static_cast<unsigned long long>(seed), seconds);
    else
        std::fprintf(stdout, "exerciser: replay of %s, %d actions\n", qPrintable(parser.value(replayOption)),
                     int(replayActions.size()));
    std::fflush(stdout);

    // The demo backend, behind a relay the run can trouble.
    const quint16 demoPort = freePort();
    QProcess demo;
    demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    demo.setStandardOutputFile(QProcess::nullDevice());
    // The demo ends with the run, however the run ends (a sanitizer report
    // aborts it).
    demo.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    demo.start(parser.value(demoOption), {QStringLiteral("--port"), QString::number(demoPort)});
    if (!demo.waitForStarted(10000)) {
        std::fprintf(stderr, "exerciser: the demo backend did not start (%s)\n", qPrintable(parser.value(demoOption)));
        return 2;
    }
    for (int i = 0; i < 100; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, demoPort);
        if (probe.waitForConnected(100))
            break;
        QTest::qWait(100);
    }
    BackendProxy proxy(demoPort);
    if (!proxy.listen()) {
        std::fprintf(stderr, "exerciser: no port for the relay\n");
        return 2;
    }
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(proxy.port());
    qputenv("QVT_API_BASE_URL", origin + "/admin/mobile_api");
    qputenv("QVT_PLACES_HOST", origin);
    qputenv("QVT_MAP_HOST", origin);
    qputenv("QVT_MAP_TOKEN", "demo-map-token");
    qputenv("QVT_WEB_ORIGIN", origin);
    qputenv("QVT_NMEA_LOG", QByteArray(QVT_SOURCE_DIR "/tools/demo/sample_drive.nmea"));

    // Stores and seams of a machine without a person.
    QTemporaryDir scratch;
    QVTPreferencesStore::useFile(scratch.filePath(QStringLiteral("preferences.ini")));
    QVTSecureStore::setShared(std::make_unique<QVTMemorySecureStore>());
    QVTUrlOpener::setShared(std::make_unique<QVTRecordingUrlOpener>());
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(0xE0, 0x7A, 0x3C));
    const QString picturePath = scratch.filePath(QStringLiteral("photo.png"));
    picture.save(picturePath);
    ExerciserImagePicker imagePicker(picturePath);
    qvtSetImagePicker(&imagePicker);
    ExerciserSavePicker savePicker(scratch.path());
    qvtSetSaveFilePicker(&savePicker);

    QWidget window;
    window.setWindowTitle(QStringLiteral("QUORVANTE"));
    window.resize(1440, 900);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget(&window);
    layout->addWidget(content);
    if (qvtAppMain(content, nullptr) != 0)
        return 2;
    window.show();

    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(dumpRing);

    if (parser.isSet(tourOption)) {
        QDir().mkpath(parser.value(tourOption));
        Tour tour(&window, parser.value(tourOption));
        tour.finished = [] { QCoreApplication::exit(0); };
        tour.start();
        const int code = app.exec();
        demo.terminate();
        demo.waitForFinished(5000);
        return code;
    }

    if (!replayActions.isEmpty()) {
        Replayer replayer(replayActions, parser.value(replayOption), parser.value(logOption), &window);
        replayer.setBackendMode = [&proxy](BackendProxy::Mode mode, int delayMs) { proxy.setMode(mode, delayMs); };
        replayer.finished = [&replayer] {
            std::fprintf(stdout, "exerciser: sent %d actions again, %d differences, no crash\n", replayer.actionsSent(),
                         replayer.differences());
            if (replayer.differences() > 0)
                std::fprintf(stdout, "exerciser: first difference: %s\n", qPrintable(replayer.firstDifference()));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        };
        replayer.start();
        const int code = app.exec();
        qvtSetImagePicker(nullptr);
        qvtSetSaveFilePicker(nullptr);
        demo.terminate();
        demo.waitForFinished(5000);
        return code;
    }

    Exerciser exerciser(seconds, seed, parser.value(logOption), &window);
    exerciser.setBackendMode = [&proxy](BackendProxy::Mode mode, int delayMs) { proxy.setMode(mode, delayMs); };
    int result = 0;
    exerciser.finished = [&] {
        std::fprintf(stdout, "exerciser: %d gestures, %d pages, no crash (seed %llu)\n", exerciser.gestures(),
                     exerciser.pagesVisited(), static_cast<unsigned long long>(seed));
        std::fflush(stdout);
        QCoreApplication::exit(result);
    };
    exerciser.start();
    const int code = app.exec();
    qvtSetImagePicker(nullptr);
    qvtSetSaveFilePicker(nullptr);
    demo.terminate();
    demo.waitForFinished(5000);
    return code;
}
