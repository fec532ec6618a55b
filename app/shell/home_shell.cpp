/*
 * Builds the signed-in screen over a HomeShellState: a frame (a wide layout with a fixed sidebar,
 * or a narrow one with a sliding drawer and scrim), a menu, a page body, and overlays for the lock
 * screen and the startup cover. The constructor gives the state callbacks that reach back into the
 * widget through QPointer guards, so each callback does nothing once the shell is gone. Each
 * changed() of the state calls rebuild(), which runs rebuildFrame, rebuildMenus, rebuildBody and
 * placeOverlays in that order. Each of the first three rebuilds only when its own key (width class
 * and lock-loaded flag, menu signature, body key) has changed. An application-wide event filter
 * counts input as lock activity and closes windows opened while the screen is locked.
 */
#include "home_shell.h"

#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "frame/address_suggestions.h"
#include "frame/app_navigator.h"
#include "frame/badges.h"
#include "frame/company_badge.h"
#include "frame/desktop_update_card.h"
#include "frame/desktop_updates.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/pull_to_refresh.h"
#include "frame/scroll_place.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/sign_in_kit.h"
#include "frame/theme.h"
#include "frame/theme_changing.h"
#include "frame/theme_fade.h"
#include "frame/white_site_dialog.h"
#include "platform/task_launch.h"
#include "reports/shell_reports.h"
#include "shell/lock_screen.h"
#include "shell/navigation_menu.h"
#include "shell/page_table.h"
#include "shell/shell_call_board_page.h"
#include "shell/shell_lock.h"
#include "shell/shell_page.h"
#include "shell/top_bars.h"
#include "shell/support_card.h"

#include <QApplication>
#include <QFileDialog>
#include <QGraphicsBlurEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::Literals::StringLiterals;

namespace {

// A function-local static, so the route set by qvtSetLoginPageRoute is shared by every shell;
// while it is empty, showLoginPage opens nothing and only emits signedOut.
QVTLoginPageRoute &loginRoute()
{
    static QVTLoginPageRoute route;
    return route;
}

// A progress ring of 26 × 26 with a stroke of 2.5.
ProgressRing *shellProgressRing(QWidget *parent = nullptr)
{
    auto *ring = new ProgressRing(26, 2.5, parent);
    ring->setInset(1.5);
    return ring;
}

// Stretches above and below and horizontal centring put the child in the middle of the box both
// ways; the box owns the child through its layout.
QWidget *centred(QWidget *child, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

// One row of the menu: a top-level entry, a sub-entry (compact, a dot
// instead of the icon) or a group header (with its chevron).
class MenuRowButton : public TapWidget
{
public:
    struct Props
    {
        QString label;
        QString icon;
        bool active = false;
        bool compact = false;
        bool header = false;
        bool expanded = false;
        bool phone = false;
    };

    // The ripple radius matches the box that paintEvent rounds (12 for headers, 10 otherwise), and
    // the height matches sizeHint: 36 for sub-entries, 44 otherwise.
    MenuRowButton(Props props, QWidget *parent)
        : TapWidget(parent)
        , m_props(std::move(props))
    {
        setRippleRadius(m_props.header ? 12 : 10);
        setAccessibleName(m_props.label);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(m_props.compact ? 36 : 44);
    }
    const Props &props() const { return m_props; }
    QSize sizeHint() const override { return QSize(200, m_props.compact ? 36 : 44); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ThemePalette &theme = qvtThemeAt(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Sub-entries are inset 21 px instead of 6, which indents them under their group header;
        // the box also loses 2 px top and bottom and 6 px on the right.
        const qreal left = m_props.compact ? 21 : 6;
        const QRectF box = QRectF(rect()).adjusted(left, 2, -6, -2);
        const qreal radius = m_props.header ? 12 : 10;
        const QColor fg = m_props.active ? theme.text : theme.textMuted;
        if (m_props.active) {
            QPainterPath path;
            path.addRoundedRect(box, radius, radius);
            // Some palettes leave surfaceHighest invalid, so the active row falls back to surface.
            p.fillPath(path, theme.surfaceHighest.isValid() ? theme.surfaceHighest : theme.surface);
        }
        // Worked example for a top-level row with an icon: box.left() is 6, so x is 18, the icon
        // spans 18 to 36, and the label starts at 44. For a sub-entry, box.left() is 21, x is 31,
        // the dot is centred at 33.5, and the label starts at 46.
        qreal x = box.left() + (m_props.compact ? 10 : 12);
        if (m_props.compact) {
            QColor dot = fg;
            dot.setAlphaF(m_props.active ? 0.62 : 0.42);
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            p.drawEllipse(QPointF(x + 2.5, box.center().y()), 2.5, 2.5);
            x += 5 + 10;
        } else if (!m_props.icon.isEmpty()) {
            qvtPaintIcon(p, QRectF(x, box.center().y() - 9, 18, 18), m_props.icon, fg);
            x += 18 + 8;
        }
        // Labels use weight 500 at 15 px on a phone, 16 for sub-entries and 17 otherwise.
        const qreal size = m_props.phone ? 15 : (m_props.compact ? 16 : 17);
        p.setFont(qvtFontIn(this, size, 500));
        p.setPen(fg);
        qreal right = box.right() - 10;
        // A header keeps 26 px on the right for its chevron (18 for the icon plus an 8 gap), so
        // the label is elided before reaching it.
        if (m_props.header) {
            qvtPaintIcon(p, QRectF(right - 18, box.center().y() - 9, 18, 18),
                         m_props.expanded ? u"chevron-up"_s : u"chevron-down"_s, fg);
            right -= 26;
        }
        const QRectF textRect(x, box.top(), right - x, box.height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(m_props.label, Qt::ElideRight, int(textRect.width())));
        paintRipple(p, box);
    }

private:
    Props m_props;
};

// One icon button of the session action bar.
class ActionIconButton : public TapWidget
{
public:
    ActionIconButton(const QString &icon, const QString &tip, const QString &name, QWidget *parent)
        : TapWidget(parent)
        , m_icon(icon)
    {
        setObjectName(name);
        setToolTip(tip);
        setAccessibleName(tip);
        setMinimumHeight(44);
        setCursor(Qt::PointingHandCursor);
        setRippleRadius(10);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor color = qvtThemeAt(this).text;
        // A disabled button, such as logout while a logout runs, is drawn at 35% opacity.
        if (!isEnabled())
            color.setAlphaF(0.35);
        // The 20 × 20 icon is centred in whatever width the action row gives the button.
        qvtPaintIcon(p, QRectF(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20), m_icon, color);
        paintRipple(p, QRectF(rect()));
    }

private:
    QString m_icon;
};

// Gives each guard its own body key, "guard:" followed by the enum's integer value, so a change
// between guards rebuilds the body.
QString guardKey(HomeShellState::PageGuard guard)
{
    return u"guard:"_s + QString::number(int(guard));
}

} // namespace

void qvtSetLoginPageRoute(QVTLoginPageRoute route)
{
    loginRoute() = std::move(route);
}

// ---- construction -------------------------------------------------------------------

HomeShell::HomeShell(HomeShellConfig config, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"homeShell"_s);
    // Reached by Tab but never by a click: a click on the shell's own parts
    // (the sidebar's buttons, a bar, the page's background) leaves the
    // keyboard where it was, in the field being typed in; the keys the
    // shell answers (Escape) come up to it from there.
    setFocusPolicy(Qt::TabFocus);
    // The state is a QObject child of the shell; dialogContext tells it where dialogs open.
    m_state = new HomeShellState(std::move(config), this);
    m_state->dialogContext = this;
    QPointer self(this);
    // Answers false when the shell is gone, when a popup is active, or when a modal widget other
    // than the shell's own window is active.
    m_state->isTopRoute = [self] {
        if (!self)
            return false;
        QWidget *modal = QApplication::activeModalWidget();
        QWidget *popup = QApplication::activePopupWidget();
        if ((modal && modal != self->window()) || popup)
            return false;
        // A page pushed over the shell in its navigator hides it.
        if (AppNavigator *navigator = AppNavigator::of(self)) {
            QWidget *top = navigator->top();
            if (top && top != self && !top->isAncestorOf(self))
                return false;
        }
        return true;
    };
    // Answers nullopt when there is no shell page (the shell is gone or a guard is shown);
    // otherwise it passes on the page's own answer.
    m_state->orderEditorCanRestart = [self]() -> std::optional<bool> {
        const QVTShellPage *page = self ? self->shellPage() : nullptr;
        return page ? page->canRestartForDesktopUpdate() : std::nullopt;
    };
    // Acts only on the Clients page, and answers true only when that page actually closed a
    // detail; an unknown answer counts as false.
    m_state->closeClientsDetail = [self] {
        if (!self || self->m_state->page != ShellPage::Clients)
            return false;
        QVTShellPage *page = self->shellPage();
        return page && page->closeDetail().value_or(false);
    };
    // The shell is checked once, before the await; the page's refresh itself carries on from
    // there.
    m_state->currentPageRefresh = [self]() -> QCoro::Task<> {
        if (QVTShellPage *page = self ? self->shellPage() : nullptr)
            co_await page->refreshFromPull();
    };
    m_state->currentPageSilentRefresh = [self]() -> QCoro::Task<> {
        if (QVTShellPage *page = self ? self->shellPage() : nullptr)
            co_await page->refreshSilently();
    };
    // The new shell is created without a parent; when qvtReplaceRoute refuses it, it is deleted
    // here so it does not leak.
    m_state->replaceShell = [self](HomeShellConfig config, bool allRoutes) {
        if (!self)
            return;
        // No picture of this shell stays over the one that replaces it.
        ThemeFade::endOver(self);
        auto *next = new HomeShell(std::move(config));
        if (!qvtReplaceRoute(self, next, allRoutes))
            delete next;
    };
    m_state->popRoute = [self] {
        AppNavigator *navigator = self ? AppNavigator::of(self) : nullptr;
        return navigator && navigator->pop();
    };
    m_state->showLoginPage = [self] {
        if (!self)
            return;
        // Nothing of the signed-in screens shows through a fade of the theme.
        ThemeFade::endOver(self);
        if (loginRoute())
            loginRoute()(self, self->m_state->config().onToggleTheme);
        // Checked again because the login route may have replaced and destroyed this shell;
        // signedOut is emitted only while it still exists.
        if (self)
            Q_EMIT self->signedOut();
    };
    // Inferred maps to no tone, and an empty optional is passed to qvtShowNotice.
    connect(m_state, &HomeShellState::notice, this, [this](const QString &message, ShellNoticeTone tone) {
        std::optional<QVTNoticeTone> t;
        switch (tone) {
        case ShellNoticeTone::Success: t = QVTNoticeTone::success; break;
        case ShellNoticeTone::Warning: t = QVTNoticeTone::warning; break;
        case ShellNoticeTone::Danger: t = QVTNoticeTone::danger; break;
        case ShellNoticeTone::Inferred: break;
        }
        qvtShowNotice(this, message, t);
    });
    connect(m_state, &HomeShellState::changed, this, &HomeShell::rebuild);
    // The client can be null, in which case no banner is connected and syncBackendBanner hides it.
    if (QVTMobileApiClient *client = m_state->client())
        connect(client, &QVTMobileApiClient::backendReachableChanged, this, &HomeShell::syncBackendBanner);
    qvtWhenThemeChanging(this, [this] {
        // The new style sheet lays the old menu out again (and may move it)
        // before the shell hears of the switch: its place is read now.
        if (const QAbstractScrollArea *scroll = menuScroll())
            m_menuPlace = scroll->verticalScrollBar()->value();
    });
    connect(ThemeHub::instance(), &ThemeHub::themeChanged, this, [this] {
        // Clearing the signature and the built flag makes rebuildFrame and rebuildMenus build anew
        // even though nothing else has changed. m_keptBody is set only for this one rebuild, so
        // that rebuildFrame moves the restyled body into the new frame.
        m_menuSignature.clear();
        m_frameBuilt = false;
        // A page that repaints itself goes on into the new frame with what it
        // holds unsaved; any other is built again.
        QVTShellPage *page = shellPage();
        if (m_body && page && page->restyle())
            m_keptBody = m_body;
        rebuild();
        m_keptBody = nullptr;
    });

    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    // Installed on the whole application so that input in dialogs, menus and popups over the shell
    // also reaches eventFilter; the destructor removes it.
    qApp->installEventFilter(this);

    // The first rebuild shows only the loading ring until the state has read the stored lock flag.
    m_state->start();
    rebuild();
    // Deferred by one event-loop pass because at construction the shell may not yet sit under the
    // DesktopUpdateScope it must follow.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->followUpdateScope();
    });
}

HomeShell::~HomeShell()
{
    qApp->removeEventFilter(this);
    // Disposing the client ends its requests at once, which resumes their
    // waiters right here. The screen follows the state no more, and the pages
    // (with their states) go first: a load that the disposal ends finds its
    // page gone and rebuilds nothing in a window that may be going too.
    disconnect(m_state, nullptr, this, nullptr);
    if (QVTMobileApiClient *client = m_state->client())
        disconnect(client, nullptr, this, nullptr);
    // The children are held through QPointer so that one already destroyed by an earlier deletion
    // in the loop is null, and deleting null does nothing.
    const QList<QPointer<QWidget>> parts = [this] {
        QList<QPointer<QWidget>> list;
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            list.append(child);
        return list;
    }();
    for (const QPointer<QWidget> &part : parts)
        delete part.data();
    // The state is disposed last, after the pages and the connections are gone, so the requests it
    // ends resume into no screen.
    m_state->dispose();
}

// Decided from the current width; m_wide records which layout the frame was last built for.
bool HomeShell::usesDesktopShell() const
{
    return usesDesktopShellForWidth(width());
}

// ---- update controller in scope -------------------------------------------------------

void HomeShell::followUpdateScope()
{
    // The shell stays connected to at most one scope: on a change the old one is disconnected. The
    // current controller, or null without a scope, is pushed to the state on every call.
    DesktopUpdateScope *scope = DesktopUpdateScope::scopeOf(this);
    if (scope != m_updateScope) {
        if (m_updateScope)
            disconnect(m_updateScope, nullptr, this, nullptr);
        m_updateScope = scope;
        if (scope) {
            connect(scope, &DesktopUpdateScope::controllerChanged, this,
                    [this](DesktopUpdates *controller) { m_state->setDesktopUpdates(controller); });
        }
    }
    m_state->setDesktopUpdates(scope ? scope->controller() : nullptr);
}

bool HomeShell::event(QEvent *event)
{
    // New ancestors can mean a different update scope, which is read on the next pass once the
    // reparenting has finished.
    if (event->type() == QEvent::ParentChange)
        QTimer::singleShot(0, this, [self = QPointer(this)] {
            if (self)
                self->followUpdateScope();
        });
    return QWidget::event(event);
}

// ---- input ----------------------------------------------------------------------------------

bool HomeShell::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const ShellLock &lock = m_state->lock();
    // Input counts only while unlocked and after the lock state has loaded.
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::Wheel
         || type == QEvent::KeyPress)
        && !lock.locked && lock.lockStateLoaded) {
        // Input in the shell or in a dialog over it is activity (keys are
        // thinned as the pointer is: an event reaches the filter once per
        // widget it propagates through).
        const bool pressedMove =
            type != QEvent::MouseMove || static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton;
        auto *widget = pressedMove ? qobject_cast<QWidget *>(watched) : nullptr;
        // ownsInputOf keeps input in unrelated windows from counting as activity here.
        if (widget && ownsInputOf(widget))
            m_state->lock().onUserInteraction(false, true);
    } else if (type == QEvent::Show && lock.locked && watched->isWidgetType()
               && standsOverTheLock(static_cast<QWidget *>(watched))) {
        // A dialog, file dialog, menu or suggestion list opened while locked
        // (by a background task) goes at once.
        QTimer::singleShot(0, this, [self = QPointer(this)] {
            if (self && self->m_state->lock().locked)
                self->closeDialogsUnderLock();
        });
    }
    return QWidget::eventFilter(watched, event);
}

QVTShellPage *HomeShell::shellPage() const
{
    // m_page is always a widget this shell built (never one of a library's own).
    return dynamic_cast<QVTShellPage *>(m_page.data());
}

// Worked walk: a combo box's popup list has the combo as parent, the combo leads up to this shell,
// and the answer is true. A DialogRoute, or any separate window whose parent is this shell's
// window, also answers true; anything else answers false.
bool HomeShell::ownsInputOf(const QWidget *widget) const
{
    // Up through the parents, across windows: a menu or a combo box's list
    // belongs to the widget that opened it, a file dialog to our window.
    const QWidget *top = window();
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == this)
            return true;
        if (w->parentWidget() == top && (qobject_cast<const DialogRoute *>(w) || w->isWindow()))
            return true;
    }
    return false;
}

// DialogRoutes and address panels count only as direct children of this window, any popup-type
// window always counts, and file dialogs count when they have no owner or their owner sits in this
// window.
bool HomeShell::standsOverTheLock(const QWidget *widget) const
{
    if (qobject_cast<const DialogRoute *>(widget) || qobject_cast<const AddressSuggestionsPanel *>(widget))
        return widget->parentWidget() == window();
    if (widget->windowType() == Qt::Popup)
        return true;
    if (qobject_cast<const QFileDialog *>(widget)) {
        const QWidget *owner = widget->parentWidget();
        return !owner || owner->window() == window();
    }
    return false;
}

void HomeShell::closeDialogsUnderLock()
{
    // Menus and lists first (a combo box's list, a menu of a dialog), then
    // file dialogs, each closed as a cancel: nothing is chosen.
    qvtCancelWindowsOver([this](const QFileDialog *dialog) { return standsOverTheLock(dialog); });
    // The address suggestions hang on the window, above the lock screen.
    const QList<AddressSuggestionsPanel *> panels =
        window()->findChildren<AddressSuggestionsPanel *>(Qt::FindDirectChildrenOnly);
    for (AddressSuggestionsPanel *panel : panels) {
        // Hidden at once and deleted after the current event, which may have been delivered to the
        // panel itself.
        panel->hide();
        panel->deleteLater();
    }
    // Closed from the top, so that each dialog's own wait ends in turn.
    QList<DialogRoute *> routes = window()->findChildren<DialogRoute *>(Qt::FindDirectChildrenOnly);
    for (qsizetype i = routes.size() - 1; i >= 0; --i) {
        // Routes already closing are skipped; disabling a route before pop stops any further input
        // into it while it goes.
        if (!routes.at(i)->isClosing()) {
            routes.at(i)->setEnabled(false);
            routes.at(i)->pop();
        }
    }
}

void HomeShell::keyPressEvent(QKeyEvent *event)
{
    // Escape and the Back key both take the back path; every other key goes to the base class.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        handleBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HomeShell::handleBack()
{
    // Back does nothing while locked. On a narrow screen an open menu closes first; otherwise only
    // the multi-restaurant page goes back a level, and other pages ignore Back.
    if (m_state->lock().locked)
        return;
    if (!m_wide && m_state->mobileMenuOpen)
        m_state->closeMobileMenu();
    else if (m_state->page == ShellPage::MultiRestaurant)
        m_state->handleDetailTopBarBack();
}

void HomeShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only a crossing between the wide and narrow layouts, after the first build, needs a new
    // frame; the overlays always follow the new size.
    if (m_frameBuilt && usesDesktopShell() != m_wide)
        rebuild();
    placeOverlays();
}

// ---- building --------------------------------------------------------------------------------

void HomeShell::rebuild()
{
    // After dispose (in the destructor), the state's signals must build nothing.
    if (!m_state || m_state->disposed())
        return;
    rebuildFrame();
    // Until the lock flag is read, the frame is only a ring, and there is neither a menu nor a
    // body to build.
    if (m_state->lock().lockStateLoaded) {
        rebuildMenus();
        // A menu built again in a new frame stays where it was scrolled.
        if (m_menuPlace >= 0 && m_sidebarMenu)
            qvtRestoreScrollPlace(menuScroll(), std::exchange(m_menuPlace, -1));
        rebuildBody();
    }
    placeOverlays();
}

void HomeShell::rebuildFrame()
{
    const bool wide = usesDesktopShell();
    const bool loaded = m_state->lock().lockStateLoaded;
    // Most rebuild calls stop here: the frame changes only with the width class or the lock-loaded
    // flag, or after a theme change clears m_frameBuilt.
    if (m_frameBuilt && wide == m_wide && loaded == m_frameLoaded)
        return;
    m_frameBuilt = true;
    m_wide = wide;
    m_frameLoaded = loaded;
    // Old pieces go after the event that rebuilt them (it may come from one
    // of their own buttons); they are hidden and nameless until then, and no
    // longer follow the theme (a switch of theme rebuilds this frame from
    // within the same signal, before the old pages' own slots would run).
    const auto retire = [](QWidget *w) {
        if (!w)
            return;
        w->hide();
        w->setObjectName(QString());
        QObject::disconnect(ThemeHub::instance(), nullptr, w, nullptr);
        for (QWidget *child : w->findChildren<QWidget *>())
            child->setObjectName(QString());
        for (QObject *part : w->findChildren<QObject *>())
            QObject::disconnect(ThemeHub::instance(), nullptr, part, nullptr);
        w->deleteLater();
    };
    // Where the menu stood, for the menu of the new frame.
    if (const QAbstractScrollArea *scroll = menuScroll(); scroll && m_menuPlace < 0)
        m_menuPlace = scroll->verticalScrollBar()->value();
    // The kept body leaves the old frame first.
    const QPointer<QWidget> keptBody = m_keptBody;
    const QPointer<QWidget> keptPage = m_page;
    const QString keptKey = m_bodyKey;
    // Taken out of the old host and reparented to the shell, so retiring the old frame does not
    // delete it.
    if (keptBody) {
        if (m_bodyHost)
            m_bodyHost->removeWidget(keptBody);
        keptBody->setParent(this);
    }
    retire(m_frame);
    m_frame = nullptr;
    m_sidebarMenu = nullptr;
    m_bodyHost = nullptr;
    m_body = nullptr;
    m_page = nullptr;
    m_bodyKey.clear();
    // The menu widget is new, so its signature is cleared for rebuildMenus to fill it.
    m_menuSignature.clear();
    retire(m_drawer);
    m_drawer = nullptr;
    retire(m_scrim);
    m_scrim = nullptr;

    m_frame = new QWidget(this);
    m_frame->setObjectName(wide ? u"shellWideLayout"_s : u"shellNarrowLayout"_s);
    m_root->addWidget(m_frame);

    if (!loaded) {
        // A loading frame has no host for the kept body, so the body is discarded.
        if (keptBody)
            keptBody->deleteLater();
        // Until the stored lock flag is read: a plain screen and a ring.
        auto *layout = new QVBoxLayout(m_frame);
        layout->addWidget(centred(shellProgressRing(), m_frame));
        return;
    }

    auto *bodyColumn = new QWidget(m_frame);
    auto *column = new QVBoxLayout(bodyColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    // Said over every page while the backend cannot be reached: what the
    // pages show may be old meanwhile.
    m_backendBanner = new QWidget(bodyColumn);
    m_backendBanner->setObjectName(u"shellBackendUnreachable"_s);
    auto *bannerLayout = new QVBoxLayout(m_backendBanner);
    bannerLayout->setContentsMargins(12, 8, 12, 0);
    ModalAlertBanner::Props banner;
    banner.text = backendUnreachableText();
    banner.padding = QMargins(12, 8, 12, 8);
    banner.icon = u"wifi-off"_s;
    bannerLayout->addWidget(new ModalAlertBanner(banner, m_backendBanner));
    column->addWidget(m_backendBanner);
    // Set at once from the client's current reachability, since the change signal fires only on a
    // change.
    syncBackendBanner();
    auto *host = new QWidget(bodyColumn);
    host->setObjectName(u"shellPageHost"_s);
    m_bodyHost = new QVBoxLayout(host);
    m_bodyHost->setContentsMargins(0, 0, 0, 0);
    column->addWidget(host, 1);
    // The kept body goes back with its page pointer and key, so rebuildBody finds the same key and
    // keeps it.
    if (keptBody) {
        m_body = keptBody;
        m_page = keptPage;
        m_bodyKey = keptKey;
        m_bodyHost->addWidget(keptBody);
        keptBody->show();
    }

    // Wide: a fixed 278 px sidebar inside the frame, beside the body. Narrow: the scrim and drawer
    // are children of the shell rather than the frame, so they overlay everything, and
    // placeOverlays positions them.
    if (wide) {
        auto *row = new QHBoxLayout(m_frame);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(buildSidebarColumn(true));
        row->addWidget(bodyColumn, 1);
    } else {
        auto *layout = new QVBoxLayout(m_frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bodyColumn);

        m_scrim = new QWidget(this);
        m_scrim->setObjectName(u"shellDrawerScrim"_s);
        m_scrim->setAttribute(Qt::WA_StyledBackground);
        // An alpha of 89 out of 255 makes the dark scrim about 35% opaque.
        m_scrim->setStyleSheet(u"background: rgba(5, 10, 20, 89);"_s);
        m_scrim->hide();
        m_scrim->installEventFilter(this);
        auto *scrimTap = new TapWidget(m_scrim);
        scrimTap->setObjectName(u"shellDrawerScrimTap"_s);
        scrimTap->setTapAction([this] { m_state->closeMobileMenu(); });
        auto *scrimLayout = new QVBoxLayout(m_scrim);
        scrimLayout->setContentsMargins(0, 0, 0, 0);
        scrimLayout->addWidget(scrimTap);

        m_drawer = buildSidebarColumn(false);
        m_drawer->setParent(this);
        // Matched to the state so the first placeOverlays snaps the drawer into place instead of
        // sliding it.
        m_drawerShownOpen = m_state->mobileMenuOpen;
        m_drawer->setVisible(true);
        // Created once and reused across frames; its slot moves whichever drawer m_drawer holds at
        // the time.
        if (!m_drawerSlide) {
            m_drawerSlide = new QVariantAnimation(this);
            m_drawerSlide->setDuration(250);
            m_drawerSlide->setEasingCurve(QEasingCurve::OutCubic);
            connect(m_drawerSlide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
                if (m_drawer)
                    m_drawer->move(v.toInt(), 0);
            });
        }
    }
    m_frame->show();
}

QWidget *HomeShell::buildTopBar()
{
    // Linux has desktop controls: the home bar serves both layouts there,
    // beside the sidebar in the wide one.
    if (usesDesktopShell() && !qvtUsesDesktopControls())
        return new DesktopTopBar(m_state, m_frame);
    return new HomeTopBar(m_state, usesDesktopShell(), m_frame);
}

QWidget *HomeShell::buildSidebarColumn(bool permanent)
{
    const ThemePalette &theme = qvtThemeAt(this);
    // The permanent sidebar is a child of the frame; the drawer is a child of the shell, and
    // placeOverlays sets its size.
    auto *column = new QWidget(permanent ? m_frame : this);
    // Its style sheet names it: the name stays.
    column->setObjectName(permanent ? u"shellSidebar"_s : u"shellDrawer"_s);
    column->setAttribute(Qt::WA_StyledBackground);
    // The selector names the column itself, so the background and border do not cascade to its
    // children.
    column->setStyleSheet(u"#%1 { background: %2; border-right: 1px solid %3; }"_s.arg(
        column->objectName(), theme.surface.name(QColor::HexArgb), theme.border.name(QColor::HexArgb)));
    if (permanent)
        column->setFixedWidth(278);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header: the company badge and name.
    const QVTMobileSession &session = m_state->session();
    const QString name = qvtCompanyDisplayName(session.companyName);
    auto *header = new TapWidget(column);
    header->setObjectName(u"shellSidebarHeader"_s);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 10, 14, 10);
    headerRow->setSpacing(10);
    headerRow->addWidget(qvtCompanyMenuBadge(session.companyName, header, session.companyLogoUrl, 38));
    auto *label = new QLabel(header);
    label->setObjectName(u"shellCompanyName"_s);
    label->setFont(qvtFontIn(this, 19, 700));
    label->setText(name);
    label->setMinimumWidth(10);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(label, 1);
    // Only with desktop controls does the header open the dashboard, closing the drawer when the
    // column is not the permanent sidebar.
    if (qvtUsesDesktopControls()) {
        header->setTapAction([this, permanent] { m_state->selectPage(ShellPage::Dashboard, !permanent); });
        if (permanent) {
            header->setFixedHeight(60);
            header->setAttribute(Qt::WA_StyledBackground);
            header->setStyleSheet(
                u"#shellSidebarHeader { border-bottom: 1px solid %1; }"_s.arg(theme.border.name(QColor::HexArgb)));
        }
    }
    layout->addWidget(header);
    // The permanent sidebar with desktop controls already has the header's bottom border, so only
    // the other cases get a divider.
    if (!permanent || !qvtUsesDesktopControls()) {
        auto *divider = new QWidget(column);
        divider->setFixedHeight(1);
        divider->setAttribute(Qt::WA_StyledBackground);
        divider->setStyleSheet(u"background: %1;"_s.arg(theme.border.name(QColor::HexArgb)));
        layout->addWidget(divider);
    }

    // The menu, scrolling in the remaining height.
    auto *scroll = new QScrollArea(column);
    scroll->setObjectName(u"shellMenuScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    scroll->viewport()->setAutoFillBackground(false);
    auto *menu = new QWidget(scroll);
    menu->setObjectName(u"shellMenu"_s);
    menu->setAutoFillBackground(false);
    scroll->setWidget(menu);
    layout->addWidget(scroll, 1);
    m_sidebarMenu = menu;
    // rebuildMenus reads this property, so entries in the drawer close it when they select a page.
    menu->setProperty("closesDrawer", !permanent);

    // The session action bar: theme, lock, logout.
    auto *actions = new QWidget(column);
    actions->setObjectName(u"sidebar-session-actions"_s);
    actions->setAttribute(Qt::WA_StyledBackground);
    actions->setStyleSheet(u"#sidebar-session-actions { background: %1; border: 1px solid %2; border-radius: 12px; }"_s
                               .arg(theme.background.name(QColor::HexArgb), theme.border.name(QColor::HexArgb)));
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(4, 2, 4, 2);
    actionRow->setSpacing(0);
    const bool dark = qvtThemeMode() == ThemeMode::Dark;
    auto *themeBtn = new ActionIconButton(dark ? u"sun"_s : u"moon"_s, dark ? u"Mode clair"_s : u"Mode sombre"_s,
                                          u"shellThemeButton"_s, actions);
    // A press on it leaves the field being typed in focused: the switch
    // gives that field the keyboard again in the new look.
    themeBtn->setProperty("qvtKeepsTextFocus", true);
    themeBtn->setTapAction([this] {
        if (m_state->config().onToggleTheme)
            m_state->config().onToggleTheme();
    });
    auto *lockBtn = new ActionIconButton(u"lock"_s, u"Verrouiller"_s, u"shellLockButton"_s, actions);
    lockBtn->setTapAction([this] {
        qvtLaunch(m_state->lock().lockSession(true), "Verrouillage");
    });
    auto *logoutBtn = new ActionIconButton(u"log-out"_s, u"Déconnexion"_s, u"shellLogoutButton"_s, actions);
    logoutBtn->setTapAction([this] {
        // A second logout is not started while one runs; rebuildMenus also disables the button
        // meanwhile.
        if (!m_state->loggingOut)
            qvtLaunch(m_state->logout(), "Déconnexion");
    });
    const auto separator = [&] {
        auto *line = new QWidget(actions);
        line->setFixedSize(1, 30);
        line->setAttribute(Qt::WA_StyledBackground);
        line->setStyleSheet(u"background: %1;"_s.arg(theme.border.name(QColor::HexArgb)));
        return line;
    };
    // With stretch 1 each, the three buttons share the row's width equally between the 1 px
    // separators.
    actionRow->addWidget(themeBtn, 1);
    actionRow->addWidget(separator());
    actionRow->addWidget(lockBtn, 1);
    actionRow->addWidget(separator());
    actionRow->addWidget(logoutBtn, 1);
    auto *supportBox = new QWidget(column);
    auto *supportBoxLayout = new QVBoxLayout(supportBox);
    supportBoxLayout->setContentsMargins(10, 8, 10, 0);
    supportBoxLayout->addWidget(new SupportCard(m_state, supportBox));
    // From top to bottom the column holds the header, the scrolling menu (which takes the spare
    // height), the support card and the action bar.
    layout->addWidget(supportBox);
    auto *actionBox = new QWidget(column);
    auto *actionBoxLayout = new QVBoxLayout(actionBox);
    actionBoxLayout->setContentsMargins(10, 8, 10, 10);
    actionBoxLayout->addWidget(actions);
    layout->addWidget(actionBox);
    return column;
}

// Walks up from the menu widget to the nearest scroll area; there is none when no menu has been
// built.
QAbstractScrollArea *HomeShell::menuScroll() const
{
    for (QWidget *w = m_sidebarMenu; w; w = w->parentWidget()) {
        if (auto *scroll = qobject_cast<QAbstractScrollArea *>(w))
            return scroll;
    }
    return nullptr;
}

void HomeShell::rebuildMenus()
{
    if (!m_sidebarMenu)
        return;
    const bool closesDrawer = m_sidebarMenu->property("closesDrawer").toBool();
    const QList<ShellMenuRow> rows = qvtNavigationMenuItems(*m_state);
    // The signature starts with the dark flag, then for each row "|" with its label, active and
    // expanded flags, and ",label" plus the active flag for each child. For example,
    // "0|Commandes10,En cours1" rebuilds only when any of these change.
    QString signature = QString::number(qvtThemeMode() == ThemeMode::Dark);
    for (const ShellMenuRow &row : rows) {
        signature += u'|' + row.entry.label + QString::number(row.entry.active) + QString::number(row.expanded);
        for (const ShellMenuEntry &child : row.children)
            signature += u',' + child.label + QString::number(child.active);
    }
    // The logout button's enabled state is refreshed on every call, before the early return.
    if (auto *logout = findChild<QWidget *>(u"shellLogoutButton"_s))
        logout->setEnabled(!m_state->loggingOut);
    if (signature == m_menuSignature)
        return;
    m_menuSignature = signature;

    // The old layout must be deleted before a new one can be installed on the widget, and the old
    // row buttons are deleted with it.
    delete m_sidebarMenu->layout();
    qDeleteAll(m_sidebarMenu->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    auto *layout = new QVBoxLayout(m_sidebarMenu);
    layout->setContentsMargins(6, 8, 6, 8);
    layout->setSpacing(2);
    // The smaller phone font applies only in the narrow layout on a phone.
    const bool phone = !usesDesktopShell() && qvtIsPhone(this);
    for (const ShellMenuRow &row : rows) {
        MenuRowButton::Props props;
        props.label = row.entry.label;
        props.icon = row.entry.icon;
        props.active = row.entry.active;
        props.phone = phone;
        if (row.kind == ShellMenuRow::Kind::Entry) {
            auto *button = new MenuRowButton(props, m_sidebarMenu);
            button->setObjectName(u"menuEntry:"_s + row.entry.label);
            const int page = row.entry.page;
            button->setTapAction([this, page, closesDrawer] { m_state->selectPage(page, closesDrawer); });
            layout->addWidget(button);
            continue;
        }
        props.header = true;
        props.expanded = row.expanded;
        auto *header = new MenuRowButton(props, m_sidebarMenu);
        header->setObjectName(u"menuGroup:"_s + row.entry.label);
        const QString key = row.groupKey;
        header->setTapAction([this, key] { m_state->toggleMenuGroup(key); });
        layout->addWidget(header);
        // A collapsed group shows only its header.
        if (!row.expanded)
            continue;
        for (const ShellMenuEntry &child : row.children) {
            MenuRowButton::Props sub;
            sub.label = child.label;
            sub.active = child.active;
            sub.compact = true;
            sub.phone = phone;
            auto *button = new MenuRowButton(sub, m_sidebarMenu);
            button->setObjectName(u"menuEntry:"_s + child.label);
            const int page = child.page;
            button->setTapAction([this, page, closesDrawer] { m_state->selectPage(page, closesDrawer); });
            layout->addWidget(button);
        }
    }
    layout->addStretch(1);
}

QWidget *HomeShell::buildGuard(HomeShellState::PageGuard guard)
{
    using Guard = HomeShellState::PageGuard;
    // Built without a parent; rebuildBody adds it to the host.
    auto *box = new QWidget;
    box->setObjectName(u"shellPageGuard"_s);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addStretch(1);
    const auto text = [&](const QString &message) {
        auto *label = new QLabel(message, box);
        label->setObjectName(u"shellGuardText"_s);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setFont(qvtFontIn(this, 16, 500));
        layout->addWidget(label);
    };
    // The retry button holds the shell through a QPointer and launches the state's refresh only
    // while the shell still exists.
    const auto retry = [&](std::function<QCoro::Task<>()> run) {
        layout->addSpacing(10);
        SolidSiteBtn::Props props;
        props.label = u"Réessayer"_s;
        props.fontSize = 16;
        props.background = qvtThemeAt(this).primary;
        props.textColor = qvtThemeAt(this).onPrimary;
        QPointer self(this);
        props.onTap = [self, run] {
            if (self)
                qvtLaunch(run(), "Nouvel essai");
        };
        auto *button = new SolidSiteBtn(props, box);
        button->setObjectName(u"shellRetryButton"_s);
        layout->addWidget(button, 0, Qt::AlignHCenter);
    };
    HomeShellState *state = m_state;
    switch (guard) {
    case Guard::Refused:
        text(u"Accès non autorisé."_s);
        break;
    case Guard::DeliveryError:
        text(state->deliveryError);
        retry([state] { return state->refreshDeliveryOrders(false); });
        break;
    case Guard::OrdersError:
        text(state->ordersError);
        retry([state] { return state->refreshOrders(false); });
        break;
    case Guard::DashboardError:
        text(state->reports().dashboardError);
        retry([state] { return state->reports().refreshDashboard(false); });
        break;
    // The loading guards show only a ring, with no text.
    case Guard::OrdersLoading:
    case Guard::DashboardLoading:
        layout->addWidget(shellProgressRing(box), 0, Qt::AlignHCenter);
        break;
    case Guard::Page:
        break;
    }
    layout->addStretch(1);
    return box;
}

QString HomeShell::backendUnreachableText()
{
    return u"Connexion API impossible : le serveur ne répond pas. Les informations affichées peuvent ne plus être "
           u"à jour ; nouvel essai automatique."_s;
}

void HomeShell::syncBackendBanner()
{
    if (!m_backendBanner)
        return;
    const QVTMobileApiClient *client = m_state ? m_state->client() : nullptr;
    // The banner is hidden when there is no client or the backend is reachable.
    m_backendBanner->setVisible(client && !client->backendReachable());
}

QWidget *HomeShell::wrapForPull(QWidget *page, int pageId)
{
    // Pages that handle their own refresh are returned unwrapped. Any other page gets a pull that
    // calls the state's refreshActiveTabFromPull, held through a QPointer so a pull after the
    // state is gone does nothing.
    if (qvtPageKeepsOwnRefresh(pageId))
        return page;
    QPointer<HomeShellState> state(m_state);
    auto *wrapped = new PullToRefresh(page, [state]() -> QCoro::Task<> {
        if (state)
            co_await state->refreshActiveTabFromPull();
    });
    wrapped->setObjectName(u"shellPullToRefresh"_s);
    return wrapped;
}

void HomeShell::rebuildBody()
{
    if (!m_bodyHost)
        return;
    using Guard = HomeShellState::PageGuard;
    const int pageId = m_state->page;
    const Guard guard = m_state->pageGuard();
    if (guard == Guard::Page && pageId == ShellPage::OrderEditor)
        m_state->renewOrderEditorKey();
    // For a page, the key is the state's build key. For a guard, it is the guard key, the page id
    // and the three error texts, so a new page or a new error message rebuilds the guard.
    const QString key = guard == Guard::Page ? m_state->pageBuildKey(pageId)
                                             : guardKey(guard) + u":"_s + QString::number(pageId) + u":"_s
                                                   + m_state->ordersError + m_state->reports().dashboardError
                                                   + m_state->deliveryError;
    // With the same key, the body is kept and its page only hears that the shell changed.
    if (key == m_bodyKey && m_body) {
        if (QVTShellPage *page = shellPage())
            page->shellChanged();
        return;
    }
    m_bodyKey = key;
    // Hidden now and deleted later, since this rebuild may come from one of the body's own
    // buttons.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_page = nullptr;
    QWidget *body = nullptr;
    if (guard == Guard::Page) {
        QWidget *page = qvtBuildShellPage(*m_state, pageId, nullptr);
        m_page = page;
        if (pageId == ShellPage::OrderEditor)
            desktopTextReduction(page, 1);
        // The multi-restaurant page is never wrapped in a pull.
        body = pageId == ShellPage::MultiRestaurant ? page : wrapForPull(page, pageId);
    } else {
        body = buildGuard(guard);
        // The dashboard's loading and error guards are wrapped, so a pull can retry them.
        if (guard == Guard::DashboardLoading || guard == Guard::DashboardError)
            body = wrapForPull(body, pageId);
        // The flag lets repeated rebuilds while refused schedule only one correction; the first
        // allowed page is read now, and the state moves to it on the next pass.
        if (guard == Guard::Refused && !m_correctionPending) {
            // After this frame, move to the first allowed page.
            m_correctionPending = true;
            const int first = m_state->firstAllowedPage();
            QTimer::singleShot(0, this, [self = QPointer(this), first] {
                if (!self)
                    return;
                self->m_correctionPending = false;
                self->m_state->correctRefusedPage(first);
            });
        }
    }
    m_body = body;
    m_bodyHost->addWidget(body);
    body->show();
}

void HomeShell::placeOverlays()
{
    const QRect all = rect();
    if (m_scrim && m_drawer) {
        // The drawer is 82% of the width, clamped to 250–280: 320 gives 262, 400 gives 280, and
        // 280 gives 250.
        const int drawerWidth = std::clamp(int(width() * 0.82), 250, 280);
        m_drawer->setFixedSize(drawerWidth, height());
        const bool open = m_state->mobileMenuOpen;
        const int target = open ? 0 : -drawerWidth;
        m_scrim->setGeometry(all);
        m_scrim->setVisible(open);
        if (m_frame) {
            // The frame is blurred while the drawer is open; setting a null effect removes and
            // deletes the blur.
            if (open && !m_frame->graphicsEffect()) {
                auto *blur = new QGraphicsBlurEffect(m_frame);
                blur->setBlurRadius(16);
                m_frame->setGraphicsEffect(blur);
            } else if (!open && m_frame->graphicsEffect()) {
                m_frame->setGraphicsEffect(nullptr);
            }
        }
        // The drawer slides only when its open state has changed; otherwise it snaps to its target
        // unless a slide is still running.
        if (open != m_drawerShownOpen && m_drawerSlide) {
            m_drawerShownOpen = open;
            m_drawerSlide->stop();
            m_drawerSlide->setStartValue(m_drawer->x());
            m_drawerSlide->setEndValue(target);
            m_drawerSlide->start();
        } else if (!m_drawerSlide || m_drawerSlide->state() != QAbstractAnimation::Running) {
            m_drawer->move(target, 0);
        }
        // The scrim is raised before the drawer, so the drawer stays above it.
        m_scrim->raise();
        m_drawer->raise();
    }

    // The ready call-out of the call board, over the whole shell.
    m_callReadyFlash = qvtPlaceCallReadyFlash(*m_state, this, m_callReadyFlash);

    // The lock screen; the shell under it takes no input meanwhile.
    const bool locked = m_state->lock().lockStateLoaded && m_state->lock().locked;
    // The frame, drawer and scrim are disabled while locked, so input reaches only the lock
    // screen.
    for (QWidget *part : {m_frame, m_drawer, m_scrim}) {
        if (part)
            part->setEnabled(!locked);
    }
    if (locked) {
        // No dialog stays usable under the lock (they stand over the whole
        // window, above the lock screen), and no picture of the screens
        // under it fades over it.
        ThemeFade::endOver(this);
        closeDialogsUnderLock();
        if (!m_lockOverlay) {
            m_lockOverlay = new LockScreen(m_state, this);
            // Focus is given only when the lock screen is created, not on every placement.
            m_lockOverlay->setFocus();
        }
        m_lockOverlay->setGeometry(all);
        m_lockOverlay->show();
        m_lockOverlay->raise();
    } else if (m_lockOverlay) {
        m_lockOverlay->deleteLater();
        m_lockOverlay = nullptr;
    }

    if (m_state->showStartupOverlay) {
        if (!m_startupOverlay) {
            m_startupOverlay = new QWidget(this);
            m_startupOverlay->setObjectName(u"shellStartupOverlay"_s);
            // The startup cover ignores the mouse, and because it is raised last it lies above
            // even the lock screen.
            m_startupOverlay->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_startupOverlay->setAttribute(Qt::WA_StyledBackground);
            m_startupOverlay->setStyleSheet(
                u"#shellStartupOverlay { background: %1; }"_s.arg(qvtThemeAt(this).background.name(QColor::HexArgb)));
            auto *layout = new QVBoxLayout(m_startupOverlay);
            layout->addWidget(centred(shellProgressRing(), m_startupOverlay));
        }
        m_startupOverlay->setGeometry(all);
        m_startupOverlay->show();
        m_startupOverlay->raise();
    } else if (m_startupOverlay) {
        m_startupOverlay->deleteLater();
        m_startupOverlay = nullptr;
    }
}
