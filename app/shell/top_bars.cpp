/*
 * Builds the shell's top bars from a comparable TopBarModel. qvtHomeTopBarModel and
 * qvtDesktopTopBarModel turn the shell state into a title, a filtered list of shortcuts, a
 * new-order flag and a user slot, and the HomeTopBar and DesktopTopBar subclasses lay that model
 * out in one row. ShellTopBar::refresh recomputes the model on state changes, show, resize and
 * window resize, and rebuilds the row only when the model differs, replacing the previous content
 * widget. Shortcut taps go through runShortcut to the shell state. On desktop controls, the avatar
 * toggles fullscreen through the host channel after three quick taps.
 */
#include "shell/top_bars.h"

#include "client/order_display.h"
#include "frame/article_image.h"
#include "frame/card_kit.h"
#include "frame/company_badge.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "platform/host_channel.h"
#include "platform/task_launch.h"
#include "reports/shell_reports.h"
#include "shell/shell_establishments.h"
#include "shell/shell_lock.h"
#include "shell/shell_virtual_restaurants.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// The icon name and tooltip of one shortcut. The tooltip also becomes part of the button's object
// name.
struct ShortcutLook
{
    QString icon; // Feather name; empty: the table plan drawing
    QString tooltip;
};

// Theme depends on dark: a sun offering light mode when dark, a moon offering dark mode otherwise.
// TablePlan gets an empty icon, which TopBarActionButton replaces with its own two-column drawing.
ShortcutLook shortcutLook(TopBarShortcut shortcut, bool dark)
{
    switch (shortcut) {
    case TopBarShortcut::PublicCallScreen: return {u"pen-tool"_s, u"Ouvrir l’écran d’appel public"_s};
    case TopBarShortcut::Orders: return {u"server"_s, u"Commandes"_s};
    case TopBarShortcut::MultiRestaurant: return {u"repeat"_s, u"Multi-restaurant"_s};
    case TopBarShortcut::VirtualRestaurants: return {u"power"_s, u"Restaurants"_s};
    case TopBarShortcut::TablePlan: return {QString(), u"Plan de tables"_s};
    case TopBarShortcut::PointageQr: return {u"clock"_s, u"QR de pointage"_s};
    case TopBarShortcut::Period: return {u"calendar"_s, u"Calendrier"_s};
    case TopBarShortcut::Theme: return dark ? ShortcutLook{u"sun"_s, u"Mode clair"_s} : ShortcutLook{u"moon"_s, u"Mode sombre"_s};
    case TopBarShortcut::Lock: return {u"lock"_s, u"Vérouillage"_s};
    case TopBarShortcut::Notifications: return {u"bell"_s, u"Notifications"_s};
    }
    // Reached only for a value outside the listed cases, and returns an empty look.
    return {};
}

// Falls back to the main text colour when the theme leaves textMuted invalid.
QColor onSurfaceVariant(const ThemePalette &theme)
{
    return theme.textMuted.isValid() ? theme.textMuted : theme.text;
}

// A square shortcut: the page background, corners of 12, the icon (19) centred.
class TopBarActionButton : public TapWidget
{
public:
    TopBarActionButton(const ShortcutLook &look, int side, QWidget *parent)
        : TapWidget(parent)
        , m_icon(look.icon)
    {
        // The object name is the prefix plus the tooltip, for example topBarAction:Commandes.
        setObjectName(u"topBarAction:"_s + look.tooltip);
        setToolTip(look.tooltip);
        setAccessibleName(look.tooltip);
        setCursor(Qt::PointingHandCursor);
        setRippleRadius(12);
        setFixedSize(side, side);
        // An empty icon means the table-plan drawing. It is added as a child that ignores the
        // mouse, so taps still reach the button.
        if (m_icon.isEmpty()) {
            auto *layout = new QHBoxLayout(this);
            layout->setContentsMargins(0, 0, 0, 0);
            QWidget *drawing = qvtBiColumnsGapIcon(onSurfaceVariant(qvtThemeAt(parent)), this);
            drawing->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(drawing, 0, Qt::AlignCenter);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ThemePalette &theme = qvtThemeAt(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QPainterPath path;
        // The corner radius of 12 matches the ripple radius set in the constructor.
        path.addRoundedRect(box, 12, 12);
        p.fillPath(path, theme.background);
        if (!m_icon.isEmpty())
            qvtPaintIcon(p, QRectF(box.center().x() - 9.5, box.center().y() - 9.5, 19, 19), m_icon,
                         onSurfaceVariant(theme));
        // The ripple is painted last, so it lies over the fill and the icon.
        paintRipple(p, box);
    }

private:
    QString m_icon;
};

// The user's name over the role label, each on one line, at most 138 wide.
class UserChipText : public QWidget
{
public:
    UserChipText(const QString &name, const QString &role, QWidget *parent)
        : QWidget(parent)
        , m_name(name)
        , m_role(role)
    {
        setObjectName(u"topBarUserText"_s);
        // Ignores the mouse, so presses go to the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The width is the wider of the two texts, rounded up, plus 1, and capped at 138. For
        // example, a 90.3-wide name over a 60-wide role gives ceil(90.3)+1 = 92.
        const qreal width = std::max(QFontMetricsF(nameFont()).horizontalAdvance(name),
                                     QFontMetricsF(roleFont()).horizontalAdvance(role));
        setFixedWidth(std::min(138, int(std::ceil(width)) + 1));
        setMinimumHeight(32);
    }
    QString name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ThemePalette &theme = qvtThemeAt(this);
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFontMetricsF nameMetrics(nameFont());
        const QFontMetricsF roleMetrics(roleFont());
        const qreal total = nameMetrics.height() + roleMetrics.height();
        // The two lines are stacked and centred together. For example, in a 40-high widget with
        // line heights 16 and 13, the name starts at (40-29)/2 = 5.5.
        qreal y = (height() - total) / 2;
        p.setFont(nameFont());
        p.setPen(theme.text);
        p.drawText(QRectF(0, y, width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(m_name, Qt::ElideRight, width()));
        y += nameMetrics.height();
        p.setFont(roleFont());
        p.setPen(onSurfaceVariant(theme));
        p.drawText(QRectF(0, y, width(), roleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   roleMetrics.elidedText(m_role, Qt::ElideRight, width()));
    }

private:
    QFont nameFont() const { return qvtFontIn(this, 12, 600); }
    QFont roleFont() const { return qvtFontIn(this, 10, 400); }
    QString m_name;
    QString m_role;
};

// The shortcuts both bars show under the same conditions.
bool shows(const HomeShellState &state, TopBarShortcut shortcut, bool phone)
{
    // Period, Theme, Lock and Notifications always pass. Whether a bar shows them depends only on
    // the order list its caller passes.
    switch (shortcut) {
    case TopBarShortcut::PublicCallScreen:
        // The public call screen shortcut appears only while the call board is the current page
        // and may be opened.
        return state.page == ShellPage::CallBoard && state.canOpenPage(ShellPage::CallBoard);
    case TopBarShortcut::Orders:
        // Orders is hidden on a phone.
        return !phone && state.canOpenPage(ShellPage::Orders);
    case TopBarShortcut::MultiRestaurant:
        return state.hasMultipleReadyEstablishments();
    case TopBarShortcut::VirtualRestaurants:
        return state.virtualRestaurants().canOpenVirtualRestaurants();
    case TopBarShortcut::TablePlan:
        return state.canOpenPage(ShellPage::TablePlan);
    case TopBarShortcut::PointageQr:
        // Needs a loaded dashboard; without one, the QR shortcut is hidden.
        return state.reports().dashboard && state.reports().dashboard->pointage_qr_available;
    case TopBarShortcut::Period:
    case TopBarShortcut::Theme:
    case TopBarShortcut::Lock:
    case TopBarShortcut::Notifications:
        return true;
    }
    return false;
}

// Keeps the caller's order and drops each shortcut that shows rejects, so each bar's list decides
// both which shortcuts it can show and their order.
QList<TopBarShortcut> shortcutsOf(const HomeShellState &state, bool phone, std::initializer_list<TopBarShortcut> order)
{
    QList<TopBarShortcut> out;
    for (TopBarShortcut shortcut : order) {
        if (shows(state, shortcut, phone))
            out.append(shortcut);
    }
    return out;
}

} // namespace

int qvtTopBarActionSize(const QWidget *context)
{
    // Desktop controls give 38 before the platform is checked, an iOS tablet gives 44, and
    // everything else gives 36.
    if (qvtUsesDesktopControls())
        return 38;
    if (qvtTargetPlatform() == TargetPlatform::IOS && !qvtIsPhone(context))
        return 44;
    return 36;
}

QString qvtTopBarDefaultPictureUrl()
{
    return qvtDefaultPersonPictureUrl();
}

// ---- models ---------------------------------------------------------------------------------

TopBarModel qvtHomeTopBarModel(const HomeShellState &state, bool withSidebar, bool phone, bool desktopControls)
{
    TopBarModel model;
    const std::optional<QString> detailTitle = state.detailTopBarTitle();
    // Detail mode also holds on the multi-restaurant page, even without a detail title.
    model.detailMode = detailTitle.has_value() || state.page == ShellPage::MultiRestaurant;
    // A leading button shows in detail mode, or whenever there is no sidebar.
    model.leading = model.detailMode || !withSidebar;
    // The title is set only without a sidebar or in a detail view, falling back to the company
    // name. Otherwise it stays empty, and the home bar's build puts a stretch in its place.
    if (!withSidebar || detailTitle)
        model.title = detailTitle.value_or(qvtCompanyDisplayName(state.session().companyName));
    // The home bar's list omits Theme, Lock and Notifications.
    model.shortcuts = shortcutsOf(state, phone,
                                  {TopBarShortcut::PublicCallScreen, TopBarShortcut::Orders,
                                   TopBarShortcut::MultiRestaurant, TopBarShortcut::VirtualRestaurants,
                                   TopBarShortcut::TablePlan, TopBarShortcut::PointageQr, TopBarShortcut::Period});
    model.newOrder = state.canOpenPage(ShellPage::Orders);
    // A phone with desktop controls gets the avatar alone, a phone without them gets no user slot,
    // and larger screens get the chip with name and role.
    model.user = phone ? (desktopControls ? TopBarModel::User::Avatar : TopBarModel::User::None)
                       : TopBarModel::User::Chip;
    if (model.user != TopBarModel::User::None) {
        model.userName = state.topBarUserName();
        model.roleLabel = qvtRoleLabelLikeSite(state.session().role);
        // The name, role and avatar are read only when a user slot shows.
        const HomeShellState::TopBarAvatarInfo avatar = state.topBarAvatar(model.userName);
        model.avatarUrl = avatar.imageUrl;
        model.initial = avatar.initial;
    }
    model.phone = phone;
    // The home model reads dark from the theme mode here, while the desktop model takes it as a
    // parameter.
    model.dark = qvtThemeMode() == ThemeMode::Dark;
    return model;
}

TopBarModel qvtDesktopTopBarModel(const HomeShellState &state, bool phone, bool dark)
{
    TopBarModel model;
    const std::optional<QString> detailTitle = state.detailTopBarTitle();
    model.detailMode = detailTitle.has_value() || state.page == ShellPage::MultiRestaurant;
    // On the desktop bar the leading slot depends on detail mode alone. The title is always set
    // and falls back to the company name.
    model.leading = model.detailMode;
    model.title = detailTitle.value_or(qvtCompanyDisplayName(state.session().companyName));
    // All ten shortcuts appear in the desktop order, Orders first and Notifications last, and
    // shows filters them.
    model.shortcuts = shortcutsOf(state, phone,
                                  {TopBarShortcut::Orders, TopBarShortcut::MultiRestaurant,
                                   TopBarShortcut::VirtualRestaurants, TopBarShortcut::TablePlan,
                                   TopBarShortcut::PublicCallScreen, TopBarShortcut::PointageQr,
                                   TopBarShortcut::Period, TopBarShortcut::Theme, TopBarShortcut::Lock,
                                   TopBarShortcut::Notifications});
    model.newOrder = state.canOpenPage(ShellPage::Orders);
    model.phone = phone;
    model.dark = dark;
    return model;
}

// ---- avatar ---------------------------------------------------------------------------------

TopBarAvatarState::TopBarAvatarState(QObject *parent)
    : QObject(parent)
{
    // A single-shot timer: each of the three taps must arrive within tapResetDelay of the previous
    // one, or the count starts over.
    m_tapResetTimer = new QTimer(this);
    m_tapResetTimer->setSingleShot(true);
    connect(m_tapResetTimer, &QTimer::timeout, this, &TopBarAvatarState::resetTaps);
}

TopBarAvatarState::~TopBarAvatarState()
{
    resetTaps();
}

bool TopBarAvatarState::resetPending() const
{
    return m_tapResetTimer->isActive();
}

void TopBarAvatarState::tap()
{
    // Each tap restarts the window. Taps one and two arm the timer, and the third clears the count
    // and toggles fullscreen. If the timer fires between taps, resetTaps sets the count back to
    // zero.
    m_tapResetTimer->stop();
    ++m_tapCount;
    if (m_tapCount < 3) {
        m_tapResetTimer->start(tapResetDelay);
        return;
    }
    resetTaps();
    // An error reply or a not-implemented reply is only logged, and a successful reply needs
    // nothing more.
    const QVTChannelReply reply = qvtHostChannels().toggleFullscreen();
    if (reply.isError())
        qDebug("%s", qPrintable(u"Impossible de changer le mode d’affichage : "_s + reply.messageText()));
    else if (reply.isNotImplemented())
        qDebug("%s", qPrintable(u"Gestion de la fenêtre indisponible : "_s
                                + u"aucun gestionnaire de toggleFullscreen sur "_s
                                + QString::fromLatin1(kQvtDesktopWindowChannel)));
}

void TopBarAvatarState::resetTaps()
{
    // Also called by the avatar's event filter whenever a press lands on another widget.
    if (m_tapResetTimer)
        m_tapResetTimer->stop();
    m_tapCount = 0;
}

// A blank or whitespace-only URL falls back to the default person picture.
TopBarAvatar::TopBarAvatar(const QString &imageUrl, const QString &initial, QWidget *parent)
    : QWidget(parent)
    , m_pictureUrl(imageUrl.trimmed().isEmpty() ? qvtTopBarDefaultPictureUrl() : imageUrl.trimmed())
    , m_initial(initial)
{
    setFixedSize(38, 38);
    setAttribute(Qt::WA_TranslucentBackground);
    // Only with desktop controls does the avatar count taps. It then watches every press in the
    // application through an application-wide event filter.
    if (qvtUsesDesktopControls()) {
        setObjectName(u"desktop-top-bar-avatar"_s);
        m_tapState = new TopBarAvatarState(this);
        qApp->installEventFilter(this);
    }
    const std::optional<ImageSource> source = articleNetworkImage(m_pictureUrl);
    // Without a network source, the avatar keeps the initial.
    if (!source)
        return;
    NetworkImageLoader *loader = NetworkImageLoader::instance();
    const QString key = source->key();
    // A cached image is used at once, without a request.
    if (const QImage hit = loader->cached(key); !hit.isNull()) {
        m_picture = hit;
        m_loaded = true;
        return;
    }
    // Every loader completion reaches this handler, which keeps only the one for this key. A
    // failed load, or a second one after the picture is loaded, is ignored, and a null cached
    // image leaves m_loaded false.
    connect(loader, &NetworkImageLoader::finished, this, [this, key](const QString &done, bool ok) {
        if (done != key || m_loaded || !ok)
            return;
        m_picture = NetworkImageLoader::instance()->cached(key);
        m_loaded = !m_picture.isNull();
        update();
    });
    loader->request(*source);
}

TopBarAvatar::~TopBarAvatar()
{
    // The application filter is removed only when one was installed, which is when m_tapState
    // exists.
    if (m_tapState)
        qApp->removeEventFilter(this);
}

void TopBarAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    QPainterPath circle;
    circle.addEllipse(box);
    // Everything is clipped to the circle, both the picture and the initial's disc.
    p.setClipPath(circle);
    if (m_loaded) {
        // Cropped to cover the circle.
        const QSizeF size = QSizeF(m_picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                            size.height());
        p.drawImage(target, m_picture);
        return;
    }
    // The theme's text colour, so the initial reads on both themes' bars.
    const QColor ink = qvtThemeAt(this).text;
    // A 10% tint of the text colour forms the disc behind the initial.
    p.fillPath(circle, qvtAlpha(ink, 0.1));
    p.setPen(ink);
    p.setFont(qvtFontIn(this, 12, 700));
    p.drawText(box, Qt::AlignCenter, m_initial);
}

void TopBarAvatar::mousePressEvent(QMouseEvent *event)
{
    // Only left presses count as taps; other presses go to the base class.
    if (m_tapState && event->button() == Qt::LeftButton) {
        m_tapState->tap();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool TopBarAvatar::eventFilter(QObject *watched, QEvent *event)
{
    // A press anywhere else starts the count again.
    if (m_tapState && event->type() == QEvent::MouseButtonPress && watched != this && watched->isWidgetType())
        m_tapState->resetTaps();
    return QWidget::eventFilter(watched, event);
}

// ---- new-order button -------------------------------------------------------------------------

QVTNewOrderTopBarButton::QVTNewOrderTopBarButton(Props props, QWidget *parent)
    : TapWidget(parent)
    , m_props(std::move(props))
{
    setObjectName(u"topBarNewOrder"_s);
    setToolTip(u"Nouvelle commande"_s);
    setAccessibleName(u"Nouvelle commande"_s);
    setCursor(Qt::PointingHandCursor);
    setRippleRadius(12);
    // On iOS the side follows qvtTopBarActionSize; everywhere else it is fixed at 38.
    const int side = qvtTargetPlatform() == TargetPlatform::IOS ? qvtTopBarActionSize(parent) : 38;
    setFixedSize(side, side);
    setTapAction(m_props.onPressed);
}

void QVTNewOrderTopBarButton::paintEvent(QPaintEvent *)
{
    const ThemePalette &theme = qvtThemeAt(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    // The desktop bar asks for the filled look, and the home bar asks for the outlined one.
    if (m_props.filled) {
        // The theme's filled colours (navy and white in the light theme).
        p.fillPath(path, theme.primary);
        qvtPaintIcon(p, QRectF(box.center().x() - 10, box.center().y() - 10, 20, 20), u"plus"_s, theme.onPrimary);
    } else {
        p.fillPath(path, theme.background);
        qvtPaintIcon(p, QRectF(box.center().x() - 9.5, box.center().y() - 9.5, 19, 19), u"plus-circle"_s,
                     onSurfaceVariant(theme));
    }
    paintRipple(p, box);
}

// ---- the bars -----------------------------------------------------------------------------------

ShellTopBar::ShellTopBar(HomeShellState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(u"shellTopBar"_s);
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Every state change calls refresh, which rebuilds only when the model differs.
    connect(state, &HomeShellState::changed, this, &ShellTopBar::refresh);
}

void ShellTopBar::refresh()
{
    // Does nothing once the state is gone or disposed.
    if (!m_state || m_state->disposed())
        return;
    // A bar the shell has retired (its hidden old layout) stays as it is;
    // a hidden bar catches up when it is shown again.
    if (m_built && !isVisibleTo(window()))
        return;
    // The first refresh always builds. Later refreshes compare the new model with the stored one
    // and stop when they are equal.
    TopBarModel next = computeModel();
    if (m_built && next == m_model)
        return;
    m_model = std::move(next);
    m_built = true;

    const ThemePalette &theme = qvtThemeAt(this);
    // The bar's own sheet is reapplied only when the row is rebuilt.
    setStyleSheet(u"#shellTopBar { background: %1; border-bottom: 1px solid %2; }"_s.arg(
        theme.surface.name(QColor::HexArgb), theme.border.name(QColor::HexArgb)));
    // The old content goes after the event that rebuilt it (it may come from
    // one of its own buttons); hidden and nameless until then.
    if (m_content) {
        m_content->hide();
        m_content->setObjectName(QString());
        // Clearing the children's names as well means a search by object name finds only the new
        // row's widgets.
        for (QWidget *child : m_content->findChildren<QWidget *>())
            child->setObjectName(QString());
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // build is virtual, and each subclass fills the row from the stored model.
    build(row);
    // The outer layout is the one created in the constructor.
    layout()->addWidget(m_content);
    m_content->show();
}

bool ShellTopBar::eventFilter(QObject *watched, QEvent *event)
{
    // The phone form follows the window's shorter side.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, &ShellTopBar::refresh);
    return QWidget::eventFilter(watched, event);
}

void ShellTopBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // When the bar moves to another top-level window, the filter moves with it. A bar that is its
    // own window installs no filter on itself.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        if (m_watchedWindow != this)
            m_watchedWindow->installEventFilter(this);
    }
    // Refreshing on show catches up any changes skipped while the bar was hidden.
    refresh();
}

void ShellTopBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refresh();
}

QWidget *ShellTopBar::backButton()
{
    // Created inside m_content, so it goes with the row on the next rebuild.
    auto *button = new TopBarActionButton({u"arrow-left"_s, u"Retour"_s}, qvtTopBarActionSize(this), m_content);
    button->setObjectName(u"shellBackButton"_s);
    button->setTapAction([this] { m_state->handleDetailTopBarBack(); });
    return button;
}

QWidget *ShellTopBar::titleWidget(const QString &text, qreal size)
{
    auto *box = new TapWidget(m_content);
    box->setObjectName(u"shellTopBarTitle"_s);
    box->setCursor(Qt::PointingHandCursor);
    box->setAccessibleName(text);
    box->setMinimumWidth(10);
    // The Ignored horizontal policy lets the title shrink below its text width, down to the
    // 10-pixel minimum, instead of pushing the shortcuts out; the text then elides on one line.
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    PageTitle::Props props;
    props.text = text;
    props.style.size = size;
    props.style.weight = 700;
    props.style.color = qvtThemeAt(this).text;
    props.maxLines = 1;
    props.ellipsis = true;
    auto *title = new PageTitle(props, box);
    title->setObjectName(u"shellTopBarTitleText"_s);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(title);
    // detailMode is copied now, so the tap follows the model the title was built from.
    const bool detail = m_model.detailMode;
    // Tapping the title goes back in detail mode and to the dashboard otherwise.
    box->setTapAction([this, detail] {
        if (detail)
            m_state->handleDetailTopBarBack();
        else
            m_state->selectPage(ShellPage::Dashboard, true);
    });
    return box;
}

QWidget *ShellTopBar::shortcutButton(TopBarShortcut shortcut)
{
    auto *button = new TopBarActionButton(shortcutLook(shortcut, m_model.dark), qvtTopBarActionSize(this), m_content);
    // The notifications bell gets no tap action, so pressing it does nothing.
    if (shortcut != TopBarShortcut::Notifications)
        button->setTapAction([this, shortcut] { runShortcut(shortcut); });
    return button;
}

QWidget *ShellTopBar::newOrderButton(bool filled)
{
    QVTNewOrderTopBarButton::Props props;
    props.filled = filled;
    props.onPressed = [this] { qvtLaunch(m_state->handleNewOrderFromHeader(), "Nouvelle commande"); };
    return new QVTNewOrderTopBarButton(props, m_content);
}

void ShellTopBar::runShortcut(TopBarShortcut shortcut)
{
    // Each case forwards to the shell state or one of its parts. Coroutines are launched through
    // qvtLaunch with a label.
    HomeShellState *state = m_state;
    switch (shortcut) {
    case TopBarShortcut::PublicCallScreen:
        // The public call screen callback is optional and skipped when unset, like the theme
        // toggle below.
        if (state->openPublicCallScreen)
            qvtLaunch(state->openPublicCallScreen(), "Écran d'appel public");
        break;
    case TopBarShortcut::Orders:
        state->selectPage(ShellPage::Orders, true);
        break;
    case TopBarShortcut::MultiRestaurant:
        state->establishments().openMultiRestaurant();
        break;
    case TopBarShortcut::VirtualRestaurants:
        qvtLaunch(state->virtualRestaurants().openVirtualRestaurantsModal(), "Restaurants");
        break;
    case TopBarShortcut::TablePlan:
        state->selectPage(ShellPage::TablePlan, true);
        break;
    case TopBarShortcut::PointageQr:
        qvtLaunch(state->openPointageQrFromHeader(), "QR de pointage");
        break;
    case TopBarShortcut::Period:
        qvtLaunch(state->openActivePeriodModal(), "Période");
        break;
    case TopBarShortcut::Theme:
        if (state->config().onToggleTheme)
            state->config().onToggleTheme();
        break;
    case TopBarShortcut::Lock:
        qvtLaunch(state->lock().lockSession(true), "Verrouillage");
        break;
    case TopBarShortcut::Notifications:
        break; // no notification centre: the bell stays inert
    }
}

HomeTopBar::HomeTopBar(HomeShellState *state, bool withSidebar, QWidget *parent)
    : ShellTopBar(state, parent)
    , m_withSidebar(withSidebar)
{
    // The home bar is 60 high. Its first row is built here rather than in ShellTopBar's
    // constructor, because only once HomeTopBar exists do the virtual computeModel and build
    // resolve to its versions.
    setFixedHeight(60);
    refresh();
}

TopBarModel HomeTopBar::computeModel() const
{
    return qvtHomeTopBarModel(*m_state, m_withSidebar, qvtIsPhone(this), qvtUsesDesktopControls());
}

void HomeTopBar::build(QHBoxLayout *row)
{
    const TopBarModel &model = this->model();
    // With desktop controls the row gets side margins of 10 and 4 on top.
    if (qvtUsesDesktopControls())
        row->setContentsMargins(10, 4, 10, 0);
    if (model.leading) {
        if (model.detailMode) {
            row->addWidget(backButton());
        } else {
            auto *menu = new TopBarActionButton({u"grid"_s, u"Menu"_s}, qvtTopBarActionSize(this), m_content);
            menu->setObjectName(u"shellMenuButton"_s);
            menu->setTapAction([this] { m_state->openMobileMenu(); });
            row->addWidget(menu);
        }
        row->addSpacing(8);
    }
    // Without a title, a stretch takes the space and pushes the actions to the right.
    if (model.title) {
        row->addWidget(titleWidget(*model.title, model.phone ? 18 : 20), 1);
    } else {
        row->addStretch(1);
    }
    row->addSpacing(8);
    for (TopBarShortcut shortcut : model.shortcuts) {
        row->addWidget(shortcutButton(shortcut));
        // 6 follows every shortcut, including the last, before the new-order button.
        row->addSpacing(6);
    }
    if (model.newOrder)
        row->addWidget(newOrderButton(false));
    if (model.user == TopBarModel::User::Avatar) {
        row->addSpacing(4);
        row->addWidget(new TopBarAvatar(model.avatarUrl, model.initial, m_content));
    } else if (model.user == TopBarModel::User::Chip) {
        row->addSpacing(4);
        auto *chip = new QWidget(m_content);
        chip->setObjectName(u"top-bar-user"_s);
        auto *chipRow = new QHBoxLayout(chip);
        chipRow->setContentsMargins(0, 0, 0, 0);
        chipRow->setSpacing(7);
        chipRow->addWidget(new TopBarAvatar(model.avatarUrl, model.initial, chip));
        chipRow->addWidget(new UserChipText(model.userName, model.roleLabel, chip));
        row->addWidget(chip);
    }
}

DesktopTopBar::DesktopTopBar(HomeShellState *state, QWidget *parent)
    : ShellTopBar(state, parent)
{
    // 72 high, 12 more than the home bar, and built here for the same reason as the home bar.
    setFixedHeight(72);
    refresh();
}

TopBarModel DesktopTopBar::computeModel() const
{
    return qvtDesktopTopBarModel(*m_state, qvtIsPhone(this), qvtThemeMode() == ThemeMode::Dark);
}

void DesktopTopBar::build(QHBoxLayout *row)
{
    const TopBarModel &model = this->model();
    row->setContentsMargins(10, 0, 10, 0);
    if (model.detailMode) {
        row->addWidget(backButton());
        row->addSpacing(8);
    }
    // The desktop model always sets a title, so value_or only guards the type.
    row->addWidget(titleWidget(model.title.value_or(QString()), 20), 1);
    row->addSpacing(8);
    for (TopBarShortcut shortcut : model.shortcuts) {
        row->addWidget(shortcutButton(shortcut));
        row->addSpacing(6);
    }
    if (model.newOrder)
        row->addWidget(newOrderButton(true));
}
