#pragma once

// The screen after sign-in. It owns the signed-in life (client, session,
// print agent, timers, realtime loop) through its HomeShellState and draws
// from it: the wide layout (sidebar, top bar, page) from 1200 logical pixels,
// the narrow one (top bar, page, drawer) below, the guards of a page's body,
// the lock and start-up overlays. It never calls the backend itself.

#include "home_shell_state.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QStackedLayout;
class QVTShellPage;
class QVBoxLayout;
class QVariantAnimation;

// Where a signed-out shell goes: the frame installs the route that replaces
// every screen by the login page (built with onToggleTheme, restorePersisted
// true and the default configuration). Without one the shell only emits
// HomeShell::signedOut().
using QVTLoginPageRoute = std::function<void(QWidget *shell, std::function<void()> onToggleTheme)>;
void qvtSetLoginPageRoute(QVTLoginPageRoute route);

class HomeShell : public QWidget
{
    Q_OBJECT
public:
    // Starts the shell (the state's start-up) at once.
    explicit HomeShell(HomeShellConfig config, QWidget *parent = nullptr);
    ~HomeShell() override;

    HomeShellState *state() const { return m_state; }
    // Whether the wide layout (sidebar) is in use.
    bool usesDesktopShell() const;
    static bool usesDesktopShellForWidth(int width) { return width >= 1200; }
    // The page body shown now (a page or a guard).
    QWidget *currentBody() const { return m_body; }
    QWidget *currentPage() const { return m_page; }
    // What the banner over the pages says while the backend cannot be reached.
    static QString backendUnreachableText();
    // Time from a state change to the page told to repaint (for the benchmark).
    void rebuildNow() { rebuild(); }

Q_SIGNALS:
    // The shell signed out; the login route (if any) has run.
    void signedOut();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    void rebuildFrame();
    void rebuildMenus();
    void rebuildBody();
    // The scroll area of the sidebar's or the drawer's menu, or none.
    QAbstractScrollArea *menuScroll() const;
    // The banner over the pages follows the backend's reachability.
    void syncBackendBanner();
    void placeOverlays();
    // The dialogs over this shell's window, closed while the lock stands.
    void closeDialogsUnderLock();
    // The page shown, when it is a shell page (not a guard's body).
    QVTShellPage *shellPage() const;
    // A widget of this shell, of a dialog or file dialog over its window, or
    // of a menu or list opened from one of them.
    bool ownsInputOf(const QWidget *widget) const;
    // A dialog, file dialog, menu or list that would stand over the lock.
    bool standsOverTheLock(const QWidget *widget) const;
    void followUpdateScope();
    QWidget *buildGuard(HomeShellState::PageGuard guard);
    QWidget *buildSidebarColumn(bool permanent);
    QWidget *buildTopBar();
    QWidget *wrapForPull(QWidget *page, int pageId);
    void handleBack();

    HomeShellState *m_state = nullptr;
    bool m_wide = false;
    bool m_frameBuilt = false;
    bool m_frameLoaded = false;
    QVBoxLayout *m_root = nullptr;
    QWidget *m_frame = nullptr;        // the layout of the moment
    QWidget *m_sidebarMenu = nullptr;  // the menu list of the sidebar or the drawer
    QVBoxLayout *m_bodyHost = nullptr; // where the page body goes
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_backendBanner;
    QPointer<QWidget> m_page;
    QString m_bodyKey;
    QString m_menuSignature;
    int m_menuPlace = -1; // the menu's scroll place, kept while the frame is built again
    QWidget *m_drawer = nullptr;
    QWidget *m_scrim = nullptr;
    QWidget *m_lockOverlay = nullptr;
    QWidget *m_startupOverlay = nullptr;
    QWidget *m_callReadyFlash = nullptr;
    QVariantAnimation *m_drawerSlide = nullptr;
    bool m_drawerShownOpen = false;
    QPointer<QObject> m_updateScope;
    bool m_correctionPending = false;
    // The page body that goes on into the next frame (a theme switch that
    // the page followed itself).
    QPointer<QWidget> m_keptBody;
};
