/*
 * Builds the dashboard's small widgets. These are an outlined button showing an icon or a spinner,
 * the settings prompt with three links inside its text, the HACCP incident banner and module
 * cards, and the time-clock card with one row per user and an optional start or stop toggle. Each
 * widget takes its look and callbacks from constructor arguments. Taps reach the caller's
 * callbacks through TapWidget tap actions or QLabel link activation. Where the whole widget is the
 * tap target, its children are made transparent to the mouse.
 */
#include "dashboard_cards.h"

#include "backoffice/pointage_history.h"
#include "frame/badges.h"
#include "frame/card_kit.h"
#include "frame/icons.h"
#include "frame/theme.h"
#include "reports/dashboard_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

QString dashboardCardsCss(const QColor &color)
{
    // HexArgb keeps the alpha in style sheet colours.
    return color.name(QColor::HexArgb);
}

} // namespace

// ---- outlined button ----------------------------------------------------------------------

DashboardOutlineButton::DashboardOutlineButton(Props props, QWidget *parent)
    : TapWidget(parent)
    , m_props(std::move(props))
{
    // The ripple radius matches the 8 corner radius of the painted outline.
    setRippleRadius(8);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(m_props.height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_props.label);
    // While busy, the button spins and gets no tap action, so taps do nothing. busy is read only
    // at construction.
    setSpinning(m_props.busy);
    if (!m_props.busy)
        setTapAction(m_props.onTap);
}

QSize DashboardOutlineButton::sizeHint() const
{
    const QFontMetrics metrics(qvtFontIn(this, m_props.fontSize, 500));
    // The width is the label, icon and gap plus 24 of padding. For example, a label 80 wide, an
    // icon of 18 and a gap of 8 give 130.
    return {int(metrics.horizontalAdvance(m_props.label) + m_props.iconSize + m_props.gap + 24), m_props.height};
}

QSize DashboardOutlineButton::minimumSizeHint() const
{
    // The minimum keeps only the icon and the padding; paintEvent elides the label to whatever
    // room remains.
    return {int(m_props.iconSize + 24), m_props.height};
}

void DashboardOutlineButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    // A disabled button is drawn at half opacity. The opacity is reset before the ripple.
    p.setOpacity(isEnabled() ? 1.0 : 0.5);
    p.setPen(QPen(m_props.color, 1.5));
    p.drawPath(path);
    const QFont font = qvtFontIn(this, m_props.fontSize, 500);
    const QFontMetricsF metrics(font);
    // While busy, a 19 square spinner takes the icon's place.
    const qreal lead = m_props.busy ? 19 : m_props.iconSize;
    // The room left for the text is clamped at zero, so a very narrow button elides to nothing
    // instead of a negative width.
    const qreal room = std::max<qreal>(0, width() - 24 - lead - m_props.gap);
    const QString text = metrics.elidedText(m_props.label, Qt::ElideRight, room);
    const qreal contentWidth = lead + m_props.gap + metrics.horizontalAdvance(text);
    // The icon and the text are centred as one block. For example, width 200, lead 18, gap 8 and
    // text 100 give content 126 and x = 37.
    qreal x = (width() - contentWidth) / 2;
    const QRectF leadBox(x, (height() - lead) / 2, lead, lead);
    if (m_props.busy)
        paintSpinner(p, leadBox, m_props.color, 1.8);
    else
        qvtPaintIcon(p, leadBox, m_props.icon, m_props.color);
    x += lead + m_props.gap;
    p.setFont(font);
    p.setPen(m_props.color);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.setOpacity(1.0);
    paintRipple(p, box);
}

// ---- settings prompt ----------------------------------------------------------------------

DashboardSettingsPrompt::DashboardSettingsPrompt(bool compact, std::function<void()> onBusiness,
                                                 std::function<void()> onTables, std::function<void()> onHaccp,
                                                 std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
    , m_radius(dashboardSize(compact, 8, 10))
{
    setObjectName(u"dashboardSettingsPrompt"_s);
    const QColor green = KitColor::green;
    auto *layout = new QHBoxLayout(this);
    if (compact)
        layout->setContentsMargins(10, 7, 10, 7);
    else
        layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(int(dashboardSize(compact, 6, 8)));
    layout->addWidget(new DashboardIcon(u"settings"_s, green, int(dashboardSize(compact, 18, 22)), this), 0,
                      Qt::AlignTop);
    // Each href is one of the three words matched in the handler below. Only the visible text is
    // HTML-escaped.
    const auto link = [&green](const QString &href, const QString &text) {
        return u"<a href=\"%1\" style=\"text-decoration:none; color:%2; font-weight:700;\">%3</a>"_s.arg(
            href, green.name(), text.toHtmlEscaped());
    };
    m_label = new QLabel(this);
    m_label->setObjectName(u"dashboardSettingsPromptText"_s);
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::RichText);
    m_label->setFont(qvtFontIn(this, dashboardSize(compact, 13, 18), 500));
    m_label->setStyleSheet(u"color: %1;"_s.arg(green.name()));
    m_label->setText(u"Configurez "_s + link(u"business"_s, u"les paramètres de votre entreprise"_s)
                     + u" mais aussi "_s + link(u"tables"_s, u"vos tables"_s) + u" ou encore "_s
                     + link(u"haccp"_s, u"vos équipements HACCP"_s) + u"."_s);
    m_label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The callbacks are copied into the handler. Any href other than "business" or "tables" runs
    // onHaccp, and an empty callback does nothing.
    connect(m_label, &QLabel::linkActivated, this, [onBusiness, onTables, onHaccp](const QString &href) {
        const std::function<void()> &action =
            href == "business"_L1 ? onBusiness : href == "tables"_L1 ? onTables : onHaccp;
        if (action)
            action();
    });
    layout->addWidget(m_label, 1);
    auto *close = new TapWidget(this);
    close->setObjectName(u"dashboardSettingsPromptClose"_s);
    close->setFixedSize(30, 30);
    close->setCursor(Qt::PointingHandCursor);
    close->setAccessibleName(u"Fermer"_s);
    // A tap on the close button runs onDismiss. The prompt does not hide itself.
    close->setTapAction(std::move(onDismiss));
    auto *closeLayout = new QVBoxLayout(close);
    closeLayout->setContentsMargins(6, 6, 6, 6);
    // The 30 box minus 6 of margin on each side leaves 18 for the icon.
    closeLayout->addWidget(new DashboardIcon(u"x"_s, green, 18, close));
    layout->addWidget(close, 0, Qt::AlignTop);
}

void DashboardSettingsPrompt::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box is inset by half the 1.5 pen so that the green border is not clipped at the edges.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    p.fillPath(path, qvtThemeAt(this).surface);
    p.setPen(QPen(KitColor::green, 1.5));
    p.drawPath(path);
}

// ---- HACCP ---------------------------------------------------------------------------------

DashboardIncidentBanner::DashboardIncidentBanner(const QVTDashboardAlert &alert,
                                                 std::function<void(const QVTDashboardAlert &)> onTap, QWidget *parent)
    : TapWidget(parent)
{
    setObjectName(u"dashboardIncidentBanner"_s);
    setCursor(Qt::PointingHandCursor);
    ModalAlertBanner::Props props;
    props.text = alert.text;
    // Only the tone "warning" sets the warning style; any other tone, "danger" included, does not.
    props.warning = alert.tone == "warning"_L1;
    props.padding = QMargins(10, 20, 20, 20);
    props.fontSize = 16;
    props.icon = u"alert-triangle"_s;
    auto *banner = new ModalAlertBanner(props, this);
    // The inner banner lets mouse events through, so clicks reach this TapWidget.
    banner->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(banner);
    // The alert is copied into the action, so the reference passed in need not outlive the banner.
    // Without onTap there is no action, though the hand cursor stays.
    if (onTap)
        setTapAction([alert, onTap] { onTap(alert); });
}

DashboardHaccpCard::DashboardHaccpCard(const QVTHygieneOverviewModule &module, bool compact, QWidget *parent)
    : TapWidget(parent)
    , m_key(module.module_key)
{
    setObjectName(u"dashboardHaccpCard"_s);
    setRippleRadius(10);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(96);
    const QString tone = module.button_tone;
    // A "warning" or "danger" tone colours the icon, the label and the count with the tone's
    // colour and adds a border. Any other tone uses the theme's text colour with a muted count and
    // no border.
    m_emphasised = tone == "warning"_L1 || tone == "danger"_L1;
    const ThemePalette &theme = qvtThemeAt(this);
    m_color = m_emphasised ? toneColor(tone) : theme.text;
    const QColor small = m_emphasised ? m_color : theme.textMuted;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 12, 10, 12);
    layout->setSpacing(0);
    layout->addStretch(1);
    auto *icon = new DashboardIcon(haccpModuleIcon(module.module_key), m_color, 22, this);
    icon->setObjectName(u"dashboardHaccpIcon"_s);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    auto *label = new QLabel(module.label, this);
    label->setObjectName(u"dashboardHaccpLabel"_s);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(qvtFontIn(this, dashboardSize(compact, 14, 16), 600));
    label->setStyleSheet(u"color: %1;"_s.arg(dashboardCardsCss(m_color)));
    layout->addWidget(label);
    layout->addSpacing(2);
    auto *count = new QLabel(module.count_label, this);
    count->setObjectName(u"dashboardHaccpCount"_s);
    count->setAlignment(Qt::AlignCenter);
    count->setWordWrap(true);
    count->setFont(qvtFontIn(this, 12));
    count->setStyleSheet(u"color: %1;"_s.arg(dashboardCardsCss(small)));
    layout->addWidget(count);
    layout->addStretch(1);
    // This runs after every child is built, so all of them let taps through to the card.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DashboardHaccpCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    p.fillPath(path, qvtThemeAt(this).surface);
    // The border is drawn only for an emphasised card.
    if (m_emphasised) {
        p.setPen(QPen(m_color, 1.5));
        p.drawPath(path);
    }
    paintRipple(p, box);
}

// ---- time clock -----------------------------------------------------------------------------

DashboardPointageToggle::DashboardPointageToggle(bool running, bool busy, bool compact, QWidget *parent)
    : TapWidget(parent)
    , m_running(running)
    , m_busy(busy)
    , m_compact(compact)
{
    setObjectName(u"dashboardPointageToggle"_s);
    setFixedSize(30, 30);
    setRippleRadius(15);
    setCursor(Qt::PointingHandCursor);
    // The accessible name describes what a tap will do: stop when running, start otherwise.
    setAccessibleName(running ? u"Arrêter le pointage"_s : u"Démarrer le pointage"_s);
    setSpinning(busy);
}

void DashboardPointageToggle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Red for a running clock, green otherwise. The circle behind the icon is the same colour at
    // 10 % alpha.
    const QColor accent = m_running ? KitColor::red : KitColor::green;
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    p.fillPath(circle, qvtAlpha(accent, 0.10));
    if (m_busy) {
        // The 18 square spinner inset by 6 is centred in the fixed 30 box.
        paintSpinner(p, QRectF(6, 6, 18, 18), accent, 1.8);
    } else {
        const qreal size = dashboardSize(m_compact, 22, 27);
        const QRectF icon((width() - size) / 2, (height() - size) / 2, size, size);
        qvtPaintIcon(p, icon, m_running ? u"pause-circle"_s : u"play-circle"_s, accent);
    }
    paintRipple(p, QRectF(rect()));
}

DashboardPointageCardContent::DashboardPointageCardContent(const Inputs &inputs, QWidget *actions, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"dashboardPointageCard"_s);
    const ThemePalette &theme = qvtThemeAt(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(qvtCardTitle(u"Pointage"_s, this), 1);
    if (actions) {
        // The caller's actions widget is reparented into this card's header.
        actions->setParent(this);
        header->addWidget(actions, 0, Qt::AlignVCenter);
    }
    layout->addLayout(header);
    layout->addSpacing(8);
    layout->addWidget(qvtCardRule(this));

    // With no users, the card shows only the message and returns early, without the trailing
    // stretch.
    if (inputs.users.isEmpty()) {
        layout->addSpacing(10);
        auto *empty = new QLabel(u"Aucun utilisateur avec pointage actif"_s, this);
        empty->setObjectName(u"dashboardPointageEmpty"_s);
        empty->setWordWrap(true);
        empty->setFont(qvtFontIn(this, 14, 500));
        empty->setStyleSheet(u"color: %1;"_s.arg(dashboardCardsCss(theme.textMuted)));
        layout->addWidget(empty);
        layout->addSpacing(14);
        return;
    }
    const bool compact = inputs.compact;
    for (qsizetype i = 0; i < inputs.users.size(); ++i) {
        const QVTPointageUser &user = inputs.users.at(i);
        // A rule goes between rows, never before the first one.
        if (i > 0)
            layout->addWidget(qvtCardRule(this, 1));
        auto *row = new QWidget(this);
        row->setObjectName(u"dashboardPointageRow"_s);
        // The user's id is stored on the row so that a row can be found by user.
        row->setProperty("userId", user.id);
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(0, 9, 0, 9);
        r->setSpacing(0);
        r->addWidget(new PersonAvatar(user.image_url, row));
        r->addSpacing(10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = new QLabel(user.name, row);
        name->setObjectName(u"dashboardPointageName"_s);
        name->setFont(qvtFontIn(this, 16, 500));
        name->setStyleSheet(u"color: %1;"_s.arg(dashboardCardsCss(theme.text)));
        texts->addWidget(name);
        auto *status = new QLabel(qvtPointageStatusText(user), row);
        status->setObjectName(u"dashboardPointageStatus"_s);
        status->setFont(qvtFontIn(this, 12, 500));
        status->setStyleSheet(u"color: %1;"_s.arg(dashboardCardsCss(theme.textMuted)));
        texts->addWidget(status);
        r->addLayout(texts, 1);
        // The toggle appears only in manual mode. A user in busyUserIds gets a spinning toggle
        // with no tap action.
        if (inputs.manualMode) {
            const bool busy = inputs.busyUserIds.contains(user.id);
            auto *toggle = new DashboardPointageToggle(user.running, busy, compact, row);
            if (!busy && inputs.onToggle) {
                const auto onToggle = inputs.onToggle;
                // The callback and the user are copied into the action, so it does not depend on
                // the inputs after construction.
                toggle->setTapAction([onToggle, user] { onToggle(user); });
            }
            r->addWidget(toggle);
        }
        r->addSpacing(8);
        SmallStatusBadge::Props pill;
        pill.text = user.running ? u"travaille actuellement"_s : u"ne travaille pas"_s;
        pill.color = qvtPointagePillTextColor(user.running, theme.isDark());
        // The pill's background is green for a working user and red otherwise, at 10 % alpha. Its
        // text colour comes from qvtPointagePillTextColor for the theme's darkness.
        pill.background = qvtAlpha(user.running ? KitColor::green : KitColor::red, 0.10);
        auto *badge = new SmallStatusBadge(pill, row);
        badge->setObjectName(u"dashboardPointagePill"_s);
        badge->setMaximumWidth(int(dashboardSize(compact, 132, 170)));
        r->addWidget(badge);
        layout->addWidget(row);
    }
    // The stretch keeps the rows at the top when the card is taller than its content.
    layout->addStretch(1);
}
