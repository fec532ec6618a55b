/*
 * Shows the establishment's delivery-platform restaurants in a dialog and lets the user pause them
 * or put them back online. Free rules map a restaurant's status label to colours, and a toggle
 * reply to a notice tone. A state object holds the loading flag, error, items and the uuid being
 * toggled. It fetches and toggles through the API client and reports through its changed and
 * notice signals. The dialog redraws its whole body on every changed, and each row's button
 * launches a toggle on the state.
 */
#include "virtual_restaurants_dialog.h"

#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "frame/article_image.h"
#include "frame/icons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "platform/task_launch.h"
#include "reports/connect_restaurants_banner.h"
#include "shell/mobile_api_client_virtual_restaurants.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QPainterPath>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

// ---- rules ------------------------------------------------------------------------------

namespace {

enum class Tone { Online, Paused, Unknown };

// Matches by substring after trimming and lowering. "en ligne" is tested first, so a label holding
// both, such as "En ligne (pause à 22h)", reads as Online.
Tone toneOf(const QVTVirtualRestaurant &restaurant)
{
    const QString label = restaurant.statusLabel.trimmed().toLower();
    if (label.contains("en ligne"_L1))
        return Tone::Online;
    if (label.contains("pause"_L1))
        return Tone::Paused;
    return Tone::Unknown;
}

} // namespace

// The accent of a row (logo tile and action button): green online, red paused, navy for any other
// label.
QColor virtualRestaurantToneColor(const QVTVirtualRestaurant &restaurant)
{
    switch (toneOf(restaurant)) {
    case Tone::Online: return KitColor::green;
    case Tone::Paused: return KitColor::red;
    case Tone::Unknown: break;
    }
    return KitColor::navy;
}

// The row background: the same tone at 10% opacity, or the pale fill for an unknown label.
QColor virtualRestaurantToneBg(const QVTVirtualRestaurant &restaurant)
{
    switch (toneOf(restaurant)) {
    case Tone::Online: return qvtAlpha(KitColor::green, 0.10);
    case Tone::Paused: return qvtAlpha(KitColor::red, 0.10);
    case Tone::Unknown: break;
    }
    return KitColor::paleFill;
}

// Picks the tone of the notice after a successful toggle. "Restaurant remis en ligne" gives
// success whatever the action. After "play", "Restaurant fermé" gives danger. "Mise à jour
// effectuée." gives warning.
QVTNoticeTone virtualRestaurantToggleNoticeTone(const QString &action, const QString &message)
{
    const QString text = message.trimmed().toLower();
    if (text.contains("en ligne"_L1))
        return QVTNoticeTone::success;
    if (text.contains("mis en pause"_L1)
        || (action == "play"_L1 && (text.contains(u"fermé"_s) || text.contains("hors connexion"_L1))))
        return QVTNoticeTone::danger;
    return QVTNoticeTone::warning;
}

// ---- state -------------------------------------------------------------------------------

VirtualRestaurantsDialogState::VirtualRestaurantsDialogState(VirtualRestaurantsDialogConfig config, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_client(m_config.client)
{}

// With withLoader the spinner shows and the old error clears before the request. Without it, as
// after a toggle, the current list stays on screen until the reply arrives.
QCoro::Task<> VirtualRestaurantsDialogState::load(bool withLoader)
{
    QPointer self(this);
    if (withLoader) {
        loading = true;
        error.clear();
        Q_EMIT changed();
    }
    std::optional<QVTVirtualRestaurantsStatus> got;
    QString failure;
    try {
        if (!m_client)
            throw std::runtime_error("no client");
        got = co_await fetchVirtualRestaurantsStatus(*m_client);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Chargement des restaurants impossible."_s;
    }
    // The coroutine can resume after the state was destroyed with its dialog. Every await is
    // followed by this check so no member is touched then.
    if (!self)
        co_return;
    loading = false;
    // On failure only error changes. The items and token error from the last successful load stay
    // as they were.
    if (got) {
        items = std::move(got->items);
        tokenError = got->tokenError;
        // Kept apart from items so render can tell an empty reply, which gets the connect banner,
        // from no reply.
        empty = items.isEmpty();
        error.clear();
    } else {
        error = failure;
    }
    Q_EMIT changed();
}

VirtualRestaurantRowAction VirtualRestaurantsDialogState::rowAction(const QVTVirtualRestaurant &restaurant) const
{
    const QString action = restaurant.action.trimmed().toLower();
    if (action != "pause"_L1 && action != "play"_L1)
        return VirtualRestaurantRowAction::None;
    // The empty check keeps restaurants without a uuid from all showing as busy while nothing is
    // being toggled.
    if (!busyUuid.isEmpty() && restaurant.uuid == busyUuid)
        return VirtualRestaurantRowAction::Busy;
    return action == "pause"_L1 ? VirtualRestaurantRowAction::Pause : VirtualRestaurantRowAction::Play;
}

// Takes the restaurant by value: load replaces items while this coroutine is suspended, so a
// reference into the list would dangle.
QCoro::Task<> VirtualRestaurantsDialogState::toggle(QVTVirtualRestaurant restaurant)
{
    const QString action = restaurant.action.trimmed().toLower();
    // Only one toggle runs at a time. A tap on another row meanwhile is dropped, not queued.
    if ((action != "pause"_L1 && action != "play"_L1) || !busyUuid.isEmpty())
        co_return;
    QPointer self(this);
    // Set before the request so the redraw shows this row's ring in place of its button.
    busyUuid = restaurant.uuid;
    Q_EMIT changed();

    QJsonObject reply;
    std::optional<QString> refusal;
    try {
        if (!m_client)
            throw QVTApiException(u"Connexion API impossible."_s);
        reply = co_await setVirtualRestaurantState(*m_client, action, restaurant.platform, restaurant.uuid);
    } catch (const QVTApiException &e) {
        refusal = e.message;
    } catch (...) {
        refusal = u"Mise à jour impossible."_s;
    }
    if (!self)
        co_return;

    // A refusal shows a plain notice without tone. A reply shows its message, or the default text,
    // in the tone chosen from the action and that message.
    if (refusal) {
        Q_EMIT notice(*refusal, std::nullopt);
    } else {
        const QString message = qvtString(reply.value("message"_L1), u"Mise à jour effectuée."_s);
        Q_EMIT notice(message, virtualRestaurantToggleNoticeTone(action, message));
        if (m_config.onChanged) {
            // The callable is copied into the coroutine frame so it outlives m_config if the state
            // is destroyed during the await. Its failures are swallowed so the list still reloads.
            const std::function<QCoro::Task<>()> onChanged = m_config.onChanged;
            try {
                co_await onChanged();
            } catch (...) {
            }
            if (!self)
                co_return;
        }
        // busyUuid stays set through the reload, so the row keeps its ring and no other toggle can
        // start until fresh items arrive.
        co_await load(false);
        if (!self)
            co_return;
    }
    // Reached after both a refusal and a completed reload, but not when the state is gone.
    busyUuid.clear();
    Q_EMIT changed();
}

// ---- widgets -----------------------------------------------------------------------------

namespace {

// A small turning ring.
class Spinner : public TapWidget
{
public:
    Spinner(int size, QColor color, QWidget *parent = nullptr) : TapWidget(parent), m_color(std::move(color))
    {
        // The widget is square. The ring is drawn 2 px inside each edge.
        setFixedSize(size, size);
        setSpinning(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintSpinner(p, QRectF(rect()).adjusted(2, 2, -2, -2), m_color, 2);
    }

private:
    QColor m_color;
};

// The 30 × 30 button at the right of a row: a glyph, or a ring while busy.
class RowActionButton : public TapWidget
{
public:
    RowActionButton(VirtualRestaurantRowAction kind, QColor accent, QWidget *parent = nullptr)
        : TapWidget(parent), m_kind(kind), m_accent(std::move(accent))
    {
        // 30 × 30 with the glyph 7 px inside each edge, so the glyph occupies 16 × 16.
        setFixedSize(30, 30);
        setRippleRadius(8);
        setSpinning(kind == VirtualRestaurantRowAction::Busy);
        // Only these two kinds get the hand cursor; the dialog also gives a tap action only to
        // them.
        if (kind == VirtualRestaurantRowAction::Pause || kind == VirtualRestaurantRowAction::Play)
            setCursor(Qt::PointingHandCursor);
    }
    VirtualRestaurantRowAction kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(m_accent);
        p.drawRoundedRect(box, 8, 8);
        const QRectF glyph = box.adjusted(7, 7, -7, -7);
        switch (m_kind) {
        case VirtualRestaurantRowAction::None: qvtPaintIcon(p, glyph, u"slash"_s, KitColor::white); break;
        case VirtualRestaurantRowAction::Busy: paintSpinner(p, glyph, KitColor::white, 2); break;
        case VirtualRestaurantRowAction::Pause: qvtPaintIcon(p, glyph, u"pause"_s, KitColor::white); break;
        case VirtualRestaurantRowAction::Play: qvtPaintIcon(p, glyph, u"play"_s, KitColor::white); break;
        }
        // Painted last so the ripple lies over the glyph.
        paintRipple(p, box);
    }

private:
    VirtualRestaurantRowAction m_kind;
    QColor m_accent;
};

// The platform logo in a 34 × 34 tile of the accent colour.
class LogoTile : public QWidget
{
public:
    LogoTile(QString asset, QColor accent, QWidget *parent = nullptr)
        : QWidget(parent), m_asset(std::move(asset)), m_accent(std::move(accent))
    {
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        // The tile is filled even when the asset fails to load, leaving a plain coloured square.
        p.fillPath(shape, m_accent);
        const QImage logo = qvtAssetImage(m_asset);
        if (logo.isNull())
            return;
        const QRectF inner = QRectF(rect()).adjusted(4, 4, -4, -4);
        // The logo fits the 26 × 26 inner square keeping its ratio. A 200 × 100 image becomes 26 ×
        // 13, centred on (17, 17), so its top sits at 10.5.
        const QSizeF fitted = QSizeF(logo.size()).scaled(inner.size(), Qt::KeepAspectRatio);
        p.setClipPath(shape);
        p.drawImage(QRectF(inner.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), logo);
    }

private:
    QString m_asset;
    QColor m_accent;
};

// One line cut with an ellipsis.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // A zero minimum width lets the layout squeeze a long name; the paint below then cuts it with
    // an ellipsis instead of widening the row.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(foregroundRole()));
        p.drawText(contentsRect(), int(alignment()),
                   fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

// A row: its tone's background with rounded corners.
class RowFrame : public QWidget
{
public:
    RowFrame(QColor background, QWidget *parent = nullptr) : QWidget(parent), m_background(std::move(background)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_background);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    QColor m_background;
};

QLabel *textLine(const QString &text, qreal size, int weight, const QColor &color, QWidget *parent, bool wrap)
{
    // Wrapped text gets a plain word-wrapping label; single-line text gets the eliding label.
    QLabel *label = wrap ? new QLabel(text, parent) : new ElidedLabel(text, parent);
    label->setWordWrap(wrap);
    label->setFont(qvtFontIn(parent, size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // The colour goes into the palette, which the eliding label's painting reads, and also into
    // the style sheet, which makes the background transparent over the tinted row.
    label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(color.name(QColor::HexArgb)));
    return label;
}

// A coloured panel of the body (token problem in amber, error in red).
QLabel *panel(const QString &text, const QColor &color, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setFont(qvtFont(13, 500));
    // Text and border take the colour; the fill is the same colour at 10% opacity.
    label->setStyleSheet(u"QLabel { color: %1; background: %2; border: 1px solid %1; border-radius: 8px; padding: 10px; }"_s
                             .arg(color.name(QColor::HexArgb), qvtAlpha(color, 0.10).name(QColor::HexArgb)));
    return label;
}

WhiteSiteDialog::Props dialogProps()
{
    WhiteSiteDialog::Props props;
    props.title = u"Restaurants connectés"_s;
    props.maxWidth = 680;
    props.maxHeight = 680;
    props.liftFooter = false;
    // The child starts as an empty margin-free column; render adds the content.
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    props.child = holder;
    return props;
}

} // namespace

VirtualRestaurantsDialog::VirtualRestaurantsDialog(VirtualRestaurantsDialogConfig config, QWidget *parent)
    : WhiteSiteDialog(dialogProps(), parent)
{
    setObjectName(u"virtualRestaurantsDialog"_s);
    m_state = new VirtualRestaurantsDialogState(std::move(config), this);
    // Every state change rebuilds the body; there is no partial update.
    connect(m_state, &VirtualRestaurantsDialogState::changed, this, &VirtualRestaurantsDialog::render);
    connect(m_state, &VirtualRestaurantsDialogState::notice, this,
            [this](const QString &message, std::optional<QVTNoticeTone> tone) {
                // Toggle replies carry a tone and go to the snack-bar notice. Refusals have none
                // and use the plain notice.
                if (tone)
                    qvtShowNoticeFromSnackBar(this, message, {}, tone);
                else
                    qvtShowNotice(this, message);
            });
    // Draws the state as constructed before the request starts; the load then redraws through
    // changed.
    render();
    qvtLaunch(m_state->load(), "Restaurants virtuels");
}

QWidget *VirtualRestaurantsDialog::rowAction(const QVTVirtualRestaurant &restaurant)
{
    const VirtualRestaurantRowAction kind = m_state->rowAction(restaurant);
    auto *button = new RowActionButton(kind, virtualRestaurantToneColor(restaurant));
    button->setObjectName(u"virtualRestaurantAction"_s);
    if (kind == VirtualRestaurantRowAction::Pause || kind == VirtualRestaurantRowAction::Play) {
        button->setToolTip(kind == VirtualRestaurantRowAction::Pause ? u"Mettre en pause"_s : u"Remettre en ligne"_s);
        // Held weakly so a tap arriving after the state is destroyed does nothing.
        QPointer<VirtualRestaurantsDialogState> state = m_state;
        button->setTapAction([state, restaurant] {
            if (state)
                qvtLaunch(state->toggle(restaurant), "Restaurant virtuel");
        });
    }
    return button;
}

QWidget *VirtualRestaurantsDialog::buildRow(const QVTVirtualRestaurant &restaurant)
{
    const QColor accent = virtualRestaurantToneColor(restaurant);
    auto *row = new RowFrame(virtualRestaurantToneBg(restaurant));
    row->setObjectName(u"virtualRestaurantRow"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(10, 10, 10, 10);
    line->setSpacing(10);
    // Any platform other than "deliveroo" gets the Uber logo, matching the parser's two values.
    const QString logo = restaurant.platform == "deliveroo"_L1 ? u"assets/images/logo-deliveroo.png"_s
                                                              : u"assets/images/logo-uber.png"_s;
    line->addWidget(new LogoTile(logo, accent, row), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLine(restaurant.name, 16, 700, KitColor::navy, row, false));
    texts->addWidget(textLine(restaurant.statusLabel, 13, 500, qvtAlpha(KitColor::navy, 0.8), row, true));
    const QString apiError = restaurant.apiError.trimmed();
    if (!apiError.isEmpty())
        texts->addWidget(textLine(apiError, 12, 400, KitColor::red, row, true));
    // Stretch 1 gives the texts the spare width, keeping the action button at the right edge.
    line->addLayout(texts, 1);
    QWidget *action = rowAction(restaurant);
    action->setParent(row);
    line->addWidget(action, 0, Qt::AlignVCenter);
    return row;
}

void VirtualRestaurantsDialog::render()
{
    QLayout *holder = body()->layout();
    // Deleted later rather than at once, because toggle emits changed before its first await. That
    // happens while the tapped button inside this content is still handling the tap. Hidden so it
    // disappears before that deletion.
    if (m_content) {
        holder->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(body());
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const VirtualRestaurantsDialogState &s = *m_state;

    // Panels are token problem first, then error, with 8 between them and 12 below whichever
    // shows.
    const bool tokenShown = !s.tokenError.trimmed().isEmpty();
    const bool errorShown = !s.error.trimmed().isEmpty();
    if (tokenShown)
        column->addWidget(panel(s.tokenError, KitColor::amber, u"virtualRestaurantsTokenError"_s));
    if (errorShown) {
        if (tokenShown)
            column->addSpacing(8);
        column->addWidget(panel(s.error, KitColor::red, u"virtualRestaurantsError"_s));
    }
    if (tokenShown || errorShown)
        column->addSpacing(12);

    if (s.loading) {
        auto *spinner = new Spinner(26, KitColor::navy);
        spinner->setObjectName(u"virtualRestaurantsLoading"_s);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (!s.items.isEmpty() || !s.empty) {
        for (qsizetype i = 0; i < s.items.size(); ++i) {
            if (i > 0)
                column->addSpacing(10);
            column->addWidget(buildRow(s.items.at(i)));
        }
    } else {
        QVTConnectRestaurantsBanner::Props banner;
        banner.title = u"Connectez vos restaurants"_s;
        banner.text = u"Intégrez vos commandes Uber Eats et Deliveroo à vos outils, indiquez quand une commande est "
                      u"prête, mettez en pause vos restaurants et protégez vous des fraudeurs..."_s;
        banner.imageAsset = u"assets/images/uber-deliveroo-start.png"_s;
        banner.accentColor = KitColor::green;
        // Tapping the banner runs the configured connect action; it cannot be dismissed.
        banner.onTap = s.config().onConnect;
        banner.onWhiteDialog = true;
        banner.dismissible = false;
        column->addWidget(new QVTConnectRestaurantsBanner(std::move(banner)));
    }
    // Assumes the body's layout is the vertical column of the dialog props.
    static_cast<QVBoxLayout *>(holder)->addWidget(m_content);
    // The frame takes its new height (the route places it again).
    bodyScroll()->updateGeometry();
}
