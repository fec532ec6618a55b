// The delivery map screen: the page's layout and the assignment panel with
// its driver sections, order cards, long-press drags and drop targets.

#include "kitchen/delivery_map_tab.h"

#include "frame/article_image.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "kitchen/delivery_map_service.h"
#include "platform/reduce_motion.h"
#include "platform/task_launch.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The dragged value: an order id as decimal text.
const QString deliveryMapOrderMime = u"application/x-qvt-delivery-order-id"_s;

// Returns the order id a drag carries. It is 0 when there is no mime data, the format differs, or
// the bytes are not a decimal integer, so 0 means no order here.
qint64 deliveryMapDraggedOrderId(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(deliveryMapOrderMime))
        return 0;
    bool ok = false;
    const qint64 id = QString::fromLatin1(mime->data(deliveryMapOrderMime)).toLongLong(&ok);
    return ok ? id : 0;
}

// The colour goes into the palette's WindowText. applyTheme later overrides the header line and
// the error label through style sheets.
QLabel *deliveryMapLabel(const QString &text, qreal px, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(qvtFont(px, weight));
    label->setText(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A drop target of the panel: a driver's whole section, or one order card's
// place in it. It takes an order the state accepts and reports the drop.
// Under an acceptable drag it lights up (a card also lifts by 2 px), fading
// in and out over 120 ms; the reached share is its "highlight" property.
class DeliveryMapDropTarget : public QWidget
{
public:
    enum class Kind { Section, Card };
    static constexpr int highlightMs = 120;

    // The highlight starts at 0. When animations are disabled the fade lasts 0 ms, so the
    // highlight jumps straight to its end value.
    DeliveryMapDropTarget(Kind kind, std::function<bool(qint64)> accepts, std::function<void(qint64)> onDrop,
                          QWidget *parent)
        : QWidget(parent)
        , m_kind(kind)
        , m_accepts(std::move(accepts))
        , m_onDrop(std::move(onDrop))
    {
        setAcceptDrops(true);
        setProperty("highlight", 0.0);
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(qvtAnimationsDisabled() ? 0 : highlightMs);
        m_fade->setEasingCurve(QEasingCurve::OutCubic);
        // Each animation step pushes the new share into applyHighlight, which repaints the
        // highlight or shifts the card.
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyHighlight(v.toReal()); });
    }
    bool hovering() const { return m_hovering; }
    // The part of a section that lights up under a drag (its body).
    void setHighlightPart(QWidget *part) { m_part = part; }

protected:
    // Enter and move both ask the state again. A target can therefore turn the drag away partway
    // through if the state stops accepting that order.
    void dragEnterEvent(QDragEnterEvent *event) override { takeDrag(event); }
    void dragMoveEvent(QDragMoveEvent *event) override { takeDrag(event); }
    void dragLeaveEvent(QDragLeaveEvent *) override { setHovering(false); }
    // The id is checked once more at the drop itself. A refused id ignores the event and nothing
    // moves; an accepted one is reported as a move, and only then is onDrop called.
    void dropEvent(QDropEvent *event) override
    {
        const qint64 id = deliveryMapDraggedOrderId(event->mimeData());
        setHovering(false);
        if (!m_accepts || !m_accepts(id)) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
        if (m_onDrop)
            m_onDrop(id);
    }
    // Only a card paints its own highlight, as a 10 px rounded fill. A section colours its body
    // part in applyHighlight instead.
    void paintEvent(QPaintEvent *) override
    {
        if (m_shown <= 0 || m_kind != Kind::Card)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(qvtAlpha(DeliveryMapTabState::highlightColor(), m_shown));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    // Enter and move events are both QDropEvents, so this one helper serves both.
    void takeDrag(QDropEvent *event)
    {
        const bool ok = m_accepts && m_accepts(deliveryMapDraggedOrderId(event->mimeData()));
        if (ok) {
            event->setDropAction(Qt::MoveAction);
            event->accept();
        } else {
            event->ignore();
        }
        setHovering(ok);
    }
    // An unchanged state returns early, so the steady move events do not restart the fade. On a
    // change the fade starts from the current share, so leaving at 0.4 fades down from 0.4, not
    // from 1.
    void setHovering(bool on)
    {
        if (on == m_hovering)
            return;
        m_hovering = on;
        m_fade->stop();
        m_fade->setStartValue(m_shown);
        m_fade->setEndValue(on ? 1.0 : 0.0);
        m_fade->start();
    }
    void applyHighlight(qreal shown)
    {
        m_shown = shown;
        setProperty("highlight", shown);
        if (m_kind == Kind::Card) {
            // The card lifts by 2 px on the highlight.
            const int lift = int(std::lround(2 * shown));
            if (auto *box = qobject_cast<QVBoxLayout *>(layout()))
                box->setContentsMargins(0, 2 - lift, 0, 2 + lift);
        } else if (m_part) {
            // The background is filled only above 0, so a body with no highlight stays transparent
            // over the section frame.
            m_part->setAutoFillBackground(shown > 0);
            QPalette p = m_part->palette();
            p.setColor(QPalette::Window, qvtAlpha(DeliveryMapTabState::highlightColor(), shown));
            m_part->setPalette(p);
        }
        update();
    }

    Kind m_kind;
    std::function<bool(qint64)> m_accepts;
    std::function<void(qint64)> m_onDrop;
    // Null once the body widget is gone, so applyHighlight then has nothing to colour.
    QPointer<QWidget> m_part;
    QVariantAnimation *m_fade = nullptr;
    bool m_hovering = false;
    // The share currently shown, from 0 to 1; the next fade starts from it.
    qreal m_shown = 0;
};

// An order's card: a long press starts its drag.
class DeliveryMapOrderCard : public QFrame
{
public:
    // The single-shot timer is the long press. When it fires, the tab is asked to drag this card
    // from the point where it was pressed.
    DeliveryMapOrderCard(DeliveryMapTab *tab, qint64 orderId, QWidget *parent)
        : QFrame(parent)
        , m_tab(tab)
        , m_orderId(orderId)
    {
        m_press.setSingleShot(true);
        QObject::connect(&m_press, &QTimer::timeout, this, [this] {
            if (m_tab)
                m_tab->startOrderDrag(m_orderId, this, m_grab);
        });
    }

protected:
    // Other buttons, or a card whose tab is gone, get the default handling. A left press records
    // the grab point and starts the timer for the tab's longPressDelay.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !m_tab)
            return QFrame::mousePressEvent(event);
        m_grab = event->position().toPoint();
        m_press.start(m_tab->longPressDelay);
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Moving away before the press is long enough is no long press.
        if (m_press.isActive()
            && (event->position().toPoint() - m_grab).manhattanLength() > QApplication::startDragDistance())
            m_press.stop();
        QFrame::mouseMoveEvent(event);
    }
    // Releasing before the delay stops the timer, so a short tap never starts a drag.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_press.stop();
        QFrame::mouseReleaseEvent(event);
    }

private:
    // A QPointer, so a card that outlives its tab neither starts a drag nor dereferences it.
    QPointer<DeliveryMapTab> m_tab;
    qint64 m_orderId;
    QTimer m_press;
    QPoint m_grab;
};

// The recompute button of a driver's section: an 18 px circle in a 28 px tap
// area with a refresh icon, or a progress ring while the tour is recomputed.
class DeliveryMapRecomputeButton : public TapWidget
{
public:
    // While busy, no tap action is set and the widget is disabled, so a tour being recomputed
    // cannot be asked for again. A new button is built with each panel rebuild.
    DeliveryMapRecomputeButton(bool busy, std::function<void()> action, QWidget *parent)
        : TapWidget(parent)
        , m_busy(busy)
    {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        setToolTip(u"Recalculer l’ordre de livraison"_s);
        setAccessibleName(u"Recalculer l’ordre de livraison"_s);
        setRippleRadius(14);
        if (!busy)
            setTapAction(std::move(action));
        setEnabled(!busy);
        setSpinning(busy);
    }
    bool busy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &theme = qvtTheme();
        // At offset 5, the 18 px circle sits centred in the 28 px widget.
        const QRectF circle(5, 5, 18, 18);
        p.setPen(QPen(DeliveryMapTabState::borderTone(), 1));
        p.setBrush(theme.surface);
        p.drawEllipse(circle);
        if (m_busy)
            paintSpinner(p, QRectF(9.5, 9.5, 9, 9), theme.text, 1.5);
        else
            qvtPaintIcon(p, QRectF(9, 9, 10, 10), u"refresh-cw"_s, theme.text);
    }

private:
    bool m_busy;
};

// A 14 px circle of one colour.
class DeliveryMapDot : public QWidget
{
public:
    DeliveryMapDot(const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// A busy ring turning while shown.
class DeliveryMapSpinner : public QWidget
{
public:
    // 6 degrees every 16 ms makes a full turn in 60 ticks, about 0.96 s; fmod keeps the angle
    // below 360.
    explicit DeliveryMapSpinner(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(36, 36);
        m_turn.setInterval(16);
        QObject::connect(&m_turn, &QTimer::timeout, this, [this] {
            m_angle = std::fmod(m_angle + 6, 360);
            update();
        });
    }

protected:
    // The timer runs only while the spinner is visible, so the hidden progress page costs no
    // repaints.
    void showEvent(QShowEvent *) override { m_turn.start(); }
    void hideEvent(QHideEvent *) override { m_turn.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        qvtPaintSpinner(p, QRectF(rect()).adjusted(4, 4, -4, -4), qvtTheme().text, 3, m_angle);
    }

private:
    QTimer m_turn;
    qreal m_angle = 0;
};

// A square 36 px header button: an icon in a 1.5 px border of the border tone.
class DeliveryMapSquareButton : public TapWidget
{
public:
    DeliveryMapSquareButton(const QString &icon, std::function<void()> action, QWidget *parent)
        : TapWidget(parent)
        , m_icon(icon)
    {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
        setRippleRadius(8);
        setTapAction(std::move(action));
    }
    void setIcon(const QString &icon)
    {
        m_icon = icon;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 0.75, half the 1.5 px pen, keeps the whole stroke inside the widget's
        // bounds.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.setPen(QPen(DeliveryMapTabState::borderTone(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 8, 8);
        qvtPaintIcon(p, QRectF(9, 9, 18, 18), m_icon, qvtTheme().text);
        paintRipple(p, box);
    }

private:
    QString m_icon;
};

// The map's frame: its children (map, veil, panel over the map) are placed
// by the screen at each resize.
class DeliveryMapArea : public QFrame
{
public:
    DeliveryMapArea(QWidget *parent, std::function<void()> onResize)
        : QFrame(parent)
        , m_onResize(std::move(onResize))
    {
        setMinimumWidth(120);
    }

protected:
    // The base handler runs first, so the callback reads the new size when it places the map, the
    // veil and the panel.
    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        if (m_onResize)
            m_onResize();
    }

private:
    std::function<void()> m_onResize;
};

// The veil over the map: the card colour at 12 % (dark) or 8 % (light).
class DeliveryMapVeil : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const ThemePalette &theme = qvtTheme();
        p.fillRect(rect(), qvtAlpha(theme.surface, theme.isDark() ? 0.12 : 0.08));
    }
};

// The selector names the object, so the border and radius do not cascade to the QFrames inside it.
QFrame *deliveryMapBorderedFrame(QWidget *parent, const QString &objectName, int radius)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setStyleSheet(u"QFrame#%1 { border: 1px solid %2; border-radius: %3px; background: transparent; }"_s.arg(
        objectName, DeliveryMapTabState::borderTone().name(QColor::HexArgb), QString::number(radius)));
    return frame;
}

} // namespace

// ---- avatar ---------------------------------------------------------------------------

void qvtPaintDriverAvatar(QPainter &p, const QRectF &box, const QColor &color, const QString &name,
                          const QImage &photo)
{
    // Both paths below end with restore, so the caller's clip, brush and font come back unchanged.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(box);
    if (!photo.isNull()) {
        p.setClipPath(circle);
        // The photo is expanded to cover the whole circle and centred. A 100x50 photo in a 28x28
        // box becomes 56x28, and the clip cuts 14 px on each side.
        const QSizeF scaled = QSizeF(photo.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                           scaled.width(), scaled.height()),
                    photo);
        p.restore();
        return;
    }
    // With no photo: the colour at 18 % and the name's initial. Its font size is 42 % of the box
    // width, for example 11.76 px in a 28 px box.
    p.setPen(Qt::NoPen);
    p.setBrush(qvtAlpha(color, 0.18));
    p.drawPath(circle);
    p.setPen(color);
    QFont font = qvtFont(10, 700);
    qvtSetFontPixels(font, box.width() * 0.42);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, qvtDriverAvatarInitial(name));
    p.restore();
}

// The photo is asked for at twice the widget size. When the loader already holds it, nothing more
// is done; a bad or empty URL leaves the initial.
DeliveryMapDriverAvatar::DeliveryMapDriverAvatar(const QColor &color, const QString &name, const QString &photoUrl,
                                                 int size, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_name(name)
{
    setFixedSize(size, size);
    setObjectName(u"deliveryMapAvatar"_s);
    const std::optional<ImageSource> source = articleNetworkImage(photoUrl.trimmed(), size * 2);
    if (!source)
        return;
    NetworkImageLoader *loader = NetworkImageLoader::instance();
    const QString key = source->key();
    m_photo = loader->cached(key);
    if (!m_photo.isNull())
        return;
    // finished is emitted for every image the shared loader fetches, so only this avatar's key is
    // taken.
    connect(loader, &NetworkImageLoader::finished, this, [this, key](const QString &done, bool ok) {
        if (done != key || !ok)
            return; // a picture that fails leaves the initial
        m_photo = NetworkImageLoader::instance()->cached(key);
        update();
    });
    loader->request(*source);
}

void DeliveryMapDriverAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    qvtPaintDriverAvatar(p, QRectF(rect()), m_color, m_name, m_photo);
}

// ---- the screen -----------------------------------------------------------------------

DeliveryMapTab::DeliveryMapTab(QPointer<QVTMobileApiClient> client, QWidget *parent, bool startNow)
    : QWidget(parent)
    , m_state(new DeliveryMapTabState(std::move(client), this))
{
    // The state is parented to the tab. Its size and phone callbacks hold a QPointer, so after the
    // tab is gone they give an empty size and false.
    setObjectName(u"deliveryMapTab"_s);
    m_state->context = this;
    QPointer<DeliveryMapTab> self(this);
    m_state->windowSize = [self] { return self ? qvtWindowSize(self) : QSizeF(); };
    m_state->phoneLayout = [self] { return self && qvtIsPhone(self); };
    buildPages();
    connect(m_state, &DeliveryMapTabState::changed, this, &DeliveryMapTab::render);
    connect(ThemeHub::instance(), &ThemeHub::themeChanged, this, &DeliveryMapTab::applyTheme);
    render();
    // Without startNow the tab shows only the progress page until start is called on the state.
    if (startNow)
        m_state->start();
}

DeliveryMapTab::~DeliveryMapTab()
{
    // dispose runs while the state and its QPointers are still alive, before Qt deletes the
    // children.
    m_state->dispose();
}

QString DeliveryMapTab::tileUrlTemplate()
{
    // The style follows the theme, so applyTheme sets a new template when the theme changes.
    const QString style = qvtTheme().isDark() ? u"navigation-night-v1"_s : u"streets-v12"_s;
    const std::optional<QUrl> url = qvtMapServiceUrl(u"/styles/v1/mapbox/"_s + style + u"/tiles/256/%7Bz%7D/%7Bx%7D/%7By%7D@2x"_s,
                                                     {{u"access_token"_s, qvtMapServiceToken()}});
    // The braces stay readable for the view's replacement.
    return url ? url->toString(QUrl::FullyEncoded).replace("%7Bz%7D"_L1, "{z}"_L1).replace("%7Bx%7D"_L1, "{x}"_L1)
                     .replace("%7By%7D"_L1, "{y}"_L1)
               : QString();
}

// Three pages on one stacked layout: progress, the error card with its retry, and the scrolling
// map page. render switches between them.
void DeliveryMapTab::buildPages()
{
    const ThemePalette &theme = qvtTheme();
    m_stack = new QStackedLayout(this);

    m_progress = new QWidget(this);
    m_progress->setObjectName(u"deliveryMapProgress"_s);
    auto *progressBox = new QVBoxLayout(m_progress);
    auto *spinner = new DeliveryMapSpinner(m_progress);
    progressBox->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(m_progress);

    m_errorPage = new QWidget(this);
    auto *errorBox = new QVBoxLayout(m_errorPage);
    auto *errorCard = new QFrame(m_errorPage);
    errorCard->setObjectName(u"deliveryMapErrorCard"_s);
    m_errorCard = errorCard;
    auto *errorColumn = new QVBoxLayout(errorCard);
    errorColumn->setContentsMargins(20, 20, 20, 20);
    errorColumn->setSpacing(12);
    m_errorLabel = deliveryMapLabel(QString(), 15, 400, theme.text, errorCard);
    m_errorLabel->setObjectName(u"deliveryMapError"_s);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(m_errorLabel);
    // Every tap action holds the state through a QPointer, so a tap after the state is gone does
    // nothing.
    QPointer<DeliveryMapTabState> state(m_state);
    SolidSiteBtn::Props retry;
    retry.label = u"Réessayer"_s;
    retry.background = theme.primary;
    retry.textColor = theme.onPrimary;
    retry.fontSize = 15;
    retry.onTap = [state] {
        if (state)
            qvtLaunch(state->refresh(false), "chargement de la carte");
    };
    auto *retryButton = new SolidSiteBtn(retry, errorCard);
    retryButton->setObjectName(u"deliveryMapRetry"_s);
    errorColumn->addWidget(retryButton, 0, Qt::AlignCenter);
    errorBox->addWidget(errorCard, 0, Qt::AlignCenter);
    m_stack->addWidget(m_errorPage);

    m_mapPage = new QWidget(this);
    auto *pageBox = new QVBoxLayout(m_mapPage);
    pageBox->setContentsMargins(0, 0, 0, 0);
    m_mapScroll = new QScrollArea(m_mapPage);
    m_mapScroll->setObjectName(u"deliveryMapScroll"_s);
    m_mapScroll->setFrameShape(QFrame::NoFrame);
    m_mapScroll->setWidgetResizable(true);
    m_mapScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageBox->addWidget(m_mapScroll);
    // Created without a parent; m_mapScroll->setWidget below takes ownership.
    m_card = new QFrame;
    m_card->setObjectName(u"deliveryMapCard"_s);
    auto *cardColumn = new QVBoxLayout(m_card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);

    // The header: title, line, the panel and refresh buttons.
    auto *header = new QFrame(m_card);
    header->setObjectName(u"deliveryMapHeader"_s);
    m_header = header;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    PageTitle::Props title;
    title.text = u"Carte"_s;
    title.style.size = 24;
    title.style.weight = 700;
    title.style.color = theme.text;
    m_headerTitle = new PageTitle(title, header);
    m_headerTitle->setObjectName(u"deliveryMapTitle"_s);
    titles->addWidget(m_headerTitle);
    m_headerLine = deliveryMapLabel(u"Suivi en direct des livreurs"_s, 13, 400, theme.textMuted, header);
    m_headerLine->setObjectName(u"deliveryMapSubtitle"_s);
    titles->addWidget(m_headerLine);
    headerRow->addLayout(titles, 1);
    auto *panelButton = new DeliveryMapSquareButton(u"sidebar"_s, [state] {
        if (state)
            state->togglePanel();
    }, header);
    panelButton->setObjectName(u"deliveryMapPanelButton"_s);
    panelButton->setAccessibleName(u"Afficher ou masquer le panneau"_s);
    m_panelButton = panelButton;
    headerRow->addWidget(panelButton);
    headerRow->addSpacing(6);
    auto *refreshButton = new DeliveryMapSquareButton(u"refresh-cw"_s, [state] {
        if (state)
            qvtLaunch(state->refresh(false), "chargement de la carte");
    }, header);
    refreshButton->setObjectName(u"deliveryMapRefreshButton"_s);
    refreshButton->setAccessibleName(u"Actualiser"_s);
    headerRow->addWidget(refreshButton);
    cardColumn->addWidget(header);

    m_row = new QWidget(m_card);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Each resize of the map frame re-places the map, the veil and an overlay panel.
    auto *area = new DeliveryMapArea(m_row, [this] { relayout(); });
    area->setObjectName(u"deliveryMapArea"_s);
    m_mapArea = area;
    row->addWidget(m_mapArea, 1);
    cardColumn->addWidget(m_row, 1);
    m_mapScroll->setWidget(m_card);
    m_stack->addWidget(m_mapPage);
    // Run at the end, after the header, the error card and the frame exist, so the first look
    // already follows the theme.
    applyTheme();
}

// Orders already held keep the map page in place. A reload shows progress, and a failure shows the
// error page, only when there are no orders; with orders, the map stays on top of a stale list.
DeliveryMapTab::Shows DeliveryMapTab::shows() const
{
    if (m_state->loading && m_state->orders.isEmpty())
        return Shows::Progress;
    if (!m_state->error.isEmpty() && m_state->orders.isEmpty())
        return Shows::Error;
    return Shows::Map;
}

// The map view is built the first time the map page is shown, after the orders have arrived, so
// its first camera can centre on them.
void DeliveryMapTab::render()
{
    const Shows now = shows();
    if (now == Shows::Progress) {
        m_stack->setCurrentWidget(m_progress);
        return;
    }
    if (now == Shows::Error) {
        m_errorLabel->setText(m_state->error);
        m_stack->setCurrentWidget(m_errorPage);
        return;
    }
    m_stack->setCurrentWidget(m_mapPage);
    if (!m_map)
        buildMap();
    relayout();
    renderMap();
    renderPanel();
}

int DeliveryMapTab::panelWidth() const
{
    // Before the first layout the width is 0, so 390 is used as the width until then.
    const double w = width() > 0 ? width() : 390.0;
    return qvtIsPhone(this) ? qvtDeliveryMapPhonePanelWidth(w) : qvtDeliveryMapWidePanelWidth(w);
}

void DeliveryMapTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Until the map exists the map page has never been shown, so there is nothing to place.
    if (m_map)
        relayout();
}

void DeliveryMapTab::relayout()
{
    if (!m_row)
        return;
    const bool phone = qvtIsPhone(this);
    const bool overlay = phone;
    // The panel is built for its place: over the map on a phone, beside it otherwise.
    if (!m_panelShell || !m_layoutKnown || phone != m_phone) {
        m_layoutKnown = true;
        m_phone = phone;
        if (m_panelShell)
            m_panelShell->deleteLater();
        m_panelShell = buildPanelShell(panelWidth(), overlay);
        // On a phone the panel is a child of the map frame and is positioned by hand below.
        // Otherwise it is added to the row, right of the map.
        if (overlay)
            m_panelShell->setParent(m_mapArea);
        else
            static_cast<QHBoxLayout *>(m_row->layout())->addWidget(m_panelShell);
        m_panelStale = true;
        m_panelBuilt = false;
    }
    m_panelShell->setFixedWidth(panelWidth());
    m_panelShell->setVisible(!m_state->panelCollapsed);
    static_cast<DeliveryMapSquareButton *>(m_panelButton)
        ->setIcon(m_state->panelCollapsed ? u"sidebar"_s : u"chevrons-right"_s);
    const int viewport = m_mapScroll ? m_mapScroll->viewport()->height() : height();
    // On a phone the row fills the viewport under the header: 700 minus a 60 px header gives 640,
    // with 120 at least. Elsewhere the row takes the tab height minus 16, with 360 at least.
    if (phone) {
        const int header = m_card->layout()->itemAt(0)->widget()->sizeHint().height();
        m_row->setFixedHeight(std::max(viewport - header, 120));
    } else {
        m_row->setFixedHeight(std::max(height() - 16, 360));
    }
    // Both are inset by 1 px so the map frame's 1 px border stays visible.
    if (m_map)
        m_map->setGeometry(m_mapArea->rect().adjusted(1, 1, -1, -1));
    if (m_veil)
        m_veil->setGeometry(m_mapArea->rect().adjusted(1, 1, -1, -1));
    // The overlay hugs the map's right edge at full height and is raised above the map and the
    // veil.
    if (overlay && m_panelShell->isVisible()) {
        m_panelShell->setGeometry(m_mapArea->width() - panelWidth(), 0, panelWidth(), m_mapArea->height());
        m_panelShell->raise();
    }
    // A panel that went stale during a drag is rebuilt here once the drag has ended.
    if (m_panelStale && !m_dragging)
        renderPanel();
}

void DeliveryMapTab::applyTheme()
{
    const ThemePalette &theme = qvtTheme();
    // The header and the error card follow the theme while the page is open.
    if (m_header)
        m_header->setStyleSheet(u"QFrame#deliveryMapHeader { border: none; border-bottom: 2px solid %1; }"_s.arg(
            DeliveryMapTabState::borderTone().name(QColor::HexArgb)));
    if (m_headerTitle) {
        PageTitle::Props title = m_headerTitle->props();
        title.style.color = theme.text;
        m_headerTitle->setProps(title);
    }
    // Through a style sheet: the frames' own sheets polish their children again.
    const auto recolour = [](QLabel *label, const QColor &color) {
        if (label)
            label->setStyleSheet(u"QLabel { color: %1; }"_s.arg(color.name(QColor::HexArgb)));
    };
    recolour(m_headerLine, theme.textMuted);
    recolour(m_errorLabel, theme.text);
    if (m_errorCard)
        m_errorCard->setStyleSheet(u"QFrame#deliveryMapErrorCard { background: %1; border-radius: 12px; }"_s.arg(
            theme.surface.name(QColor::HexArgb)));
    if (auto *retry = m_errorCard ? m_errorCard->findChild<SolidSiteBtn *>(u"deliveryMapRetry"_s) : nullptr) {
        SolidSiteBtn::Props props = retry->props();
        props.background = theme.primary;
        props.textColor = theme.onPrimary;
        retry->setProps(std::move(props));
    }
    if (m_card)
        m_card->setStyleSheet(u"QFrame#deliveryMapCard { background: %1; }"_s.arg(theme.surface.name(QColor::HexArgb)));
    if (m_mapArea)
        m_mapArea->setStyleSheet(u"QFrame#deliveryMapArea { background: %1; border: 1px solid %2; }"_s.arg(
            theme.surface.name(QColor::HexArgb), DeliveryMapTabState::borderTone().name(QColor::HexArgb)));
    if (m_map) {
        m_map->setUrlTemplate(tileUrlTemplate());
        renderMap();
    }
    if (m_veil)
        m_veil->update();
    // The panel takes the new tones.
    m_layoutKnown = false;
    // relayout rebuilds the shell in the new tones, since m_layoutKnown was just cleared.
    if (m_map)
        relayout();
    // The state is told the theme moved, because its colours, such as the highlight and the border
    // tone, depend on it.
    m_state->dependenciesChanged();
}

QWidget *DeliveryMapTab::buildMap()
{
    m_map = new TileMapView(m_mapArea);
    m_map->setObjectName(u"deliveryMapView"_s);
    m_map->setUrlTemplate(tileUrlTemplate());
    // The view is limited to zoom levels 3 to 19.
    m_map->setZoomBounds(3, 19);
    // The start camera: the mean of the marker points.
    const QList<QVTGeoPoint> points = m_state->visibleMapPoints();
    // The start centre: a fixed default point when nothing is visible, else the mean. Two points
    // (48.0, 2.0) and (49.0, 3.0) give (48.5, 2.5). Several points open at zoom 11, and one or
    // none at 13.
    TileMapCoordinate center{48.8566, 2.3522};
    if (!points.isEmpty()) {
        double lat = 0, lng = 0;
        for (const QVTGeoPoint &p : points) {
            lat += p.lat;
            lng += p.lng;
        }
        center = {lat / points.size(), lng / points.size()};
    }
    m_map->setCamera(center, points.size() > 1 ? 11 : 13);
    // The state keeps the camera, so it can move the view later.
    m_state->mapController = m_map->camera();
    QPointer<DeliveryMapTabState> state(m_state);
    connect(m_map, &TileMapView::ready, this, [state] {
        if (state)
            state->mapBecameReady();
    });
    // A veil of the card colour lets every pointer event through.
    m_veil = new DeliveryMapVeil(m_mapArea);
    m_veil->setAttribute(Qt::WA_TransparentForMouseEvents);
    // When any image arrives, the markers are rebuilt, so a driver's photo replaces the initial.
    // The connection's context is the map, so it ends with the map.
    connect(NetworkImageLoader::instance(), &NetworkImageLoader::finished, m_map, [this] { renderMap(); });
    m_map->show();
    m_veil->show();
    m_veil->raise();
    // Stacking from bottom to top: map, veil, then an overlay panel.
    if (m_panelShell && m_panelShell->parentWidget() == m_mapArea)
        m_panelShell->raise();
    return m_map;
}

void DeliveryMapTab::renderMap()
{
    if (!m_map)
        return;
    QList<TileMapPolyline> lines;
    // Each route line is drawn 4 px wide in the colour the state gave it.
    for (const DeliveryMapPolyline &route : std::as_const(m_state->routePolylines)) {
        TileMapPolyline line;
        line.color = route.color;
        line.width = 4;
        for (const QVTGeoPoint &p : route.points)
            line.points.append(TileMapCoordinate{p.lat, p.lng});
        lines.append(line);
    }
    m_map->setPolylines(lines);

    QList<TileMapMarker> markers;
    const QColor highlight = DeliveryMapTabState::highlightColor();
    for (const QVTDeliveryMapOrder &o : std::as_const(m_state->orders)) {
        // An order the state cannot place gets no marker.
        const std::optional<QVTGeoPoint> point = m_state->orderPoint(o);
        if (!point)
            continue;
        // Assigned orders take their driver's colour with a white border. Unassigned ones take the
        // highlight colour with a 90 % white border.
        const bool assigned = o.assignedDriverUserId > 0;
        const QColor fill = assigned ? DeliveryMapTabState::driverColor(o.assignedDriverColor) : highlight;
        const QColor border = assigned ? QColor(Qt::white) : qvtAlpha(Qt::white, 0.9);
        TileMapMarker marker;
        marker.at = {point->lat, point->lng};
        marker.size = QSizeF(15, 15);
        marker.tooltip = DeliveryMapTabState::orderTooltipText(o);
        // The look text carries the colours the paint lambda draws with.
        marker.look = u"order:"_s + fill.name(QColor::HexArgb) + border.name(QColor::HexArgb);
        marker.paint = [fill, border](QPainter &p, const QRectF &box) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 36)); // the light shadow, black at 14 %
            p.drawEllipse(box.translated(0, 1.5).adjusted(-1, -1, 1, 1));
            p.setBrush(fill);
            p.setPen(QPen(border, 2));
            p.drawEllipse(box.adjusted(1, 1, -1, -1));
        };
        markers.append(marker);
    }
    for (const QVTDeliveryMapLiveDriver &d : m_state->uniqueLiveDrivers()) {
        if (!d.hasCoordinates())
            continue;
        const QColor color = DeliveryMapTabState::driverColor(d.driverColor);
        QImage photo;
        // A photo not yet cached is requested. Its arrival triggers renderMap through the loader
        // connection in buildMap.
        if (const std::optional<ImageSource> source = articleNetworkImage(d.driverPhotoUrl.trimmed(), 68)) {
            photo = NetworkImageLoader::instance()->cached(source->key());
            if (photo.isNull())
                NetworkImageLoader::instance()->request(*source);
        }
        TileMapMarker marker;
        marker.at = {d.lat, d.lng};
        marker.size = QSizeF(34, 34);
        const QString name = d.driverName;
        // The photo's cache key is part of the look, so the same driver reads differently once the
        // photo has loaded.
        marker.look = u"driver:%1:%2:%3:%4"_s.arg(color.name(QColor::HexArgb), DeliveryMapTabState::highlightColor().name(),
                                                  QString::number(photo.cacheKey()), name);
        // The marker is drawn as a drop shadow, a highlight disc, the avatar, and then a 2 px
        // white ring on top.
        marker.paint = [color, name, photo](QPainter &p, const QRectF &box) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 31)); // black at 12 %
            p.drawEllipse(box.translated(0, 2).adjusted(-1, -1, 1, 1));
            p.setBrush(DeliveryMapTabState::highlightColor());
            p.drawEllipse(box);
            qvtPaintDriverAvatar(p, box, color, name, photo);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::white, 2));
            p.drawEllipse(box.adjusted(1, 1, -1, -1));
        };
        markers.append(marker);
    }
    m_map->setMarkers(markers);
}

void DeliveryMapTab::renderPanel()
{
    // Rebuilding would delete the card under the drag, so during a drag the panel is only marked
    // stale.
    if (m_dragging) {
        m_panelStale = true; // the dragged card stays until the drag ends
        return;
    }
    if (!m_panelScroll)
        return;
    // The panel is rebuilt only when the orders, the pool, or the sets of orders being assigned or
    // drivers being reset differ from what was last shown.
    if (m_panelBuilt && m_shownOrders == m_state->orders && m_shownPool == m_state->driverPool
        && m_shownAssigning == m_state->assigningOrderIds && m_shownResetting == m_state->resettingDriverIds)
        return;
    m_panelBuilt = true;
    m_shownOrders = m_state->orders;
    m_shownPool = m_state->driverPool;
    m_shownAssigning = m_state->assigningOrderIds;
    m_shownResetting = m_state->resettingDriverIds;
    m_panelStale = false;
    // The new content replaces the old at the same scroll offset. The old widget is deleted later,
    // since this may run from one of its own events.
    const int scrolled = m_panelScroll->verticalScrollBar()->value();
    QWidget *old = m_panelScroll->takeWidget();
    m_panelScroll->setWidget(buildPanel());
    if (old)
        old->deleteLater();
    m_panelScroll->verticalScrollBar()->setValue(scrolled);
}

QWidget *DeliveryMapTab::buildPanelShell(int width, bool overlay)
{
    const ThemePalette &theme = qvtTheme();
    auto *shell = new QFrame;
    shell->setObjectName(u"deliveryMapPanel"_s);
    shell->setFixedWidth(width);
    QColor background = theme.surface;
    // As an overlay, the panel is 97 % opaque, letting the map show through faintly.
    if (overlay)
        background = qvtAlpha(background, 0.97);
    shell->setStyleSheet(u"QFrame#deliveryMapPanel { background: %1; border: none; border-left: 1px solid %2; }"_s.arg(
        background.name(QColor::HexArgb), DeliveryMapTabState::borderTone().name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(shell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QFrame(shell);
    header->setObjectName(u"deliveryMapPanelHeader"_s);
    header->setStyleSheet(u"QFrame#deliveryMapPanelHeader { border: none; border-bottom: 2px solid %1; }"_s.arg(
        DeliveryMapTabState::borderTone().name(QColor::HexArgb)));
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(12, 10, 12, 10);
    headerColumn->setSpacing(2);
    headerColumn->addWidget(deliveryMapLabel(u"Affectation des commandes"_s, 16, 700, theme.text, header));
    headerColumn->addWidget(deliveryMapLabel(u"Glisser-déposer vers un livreur"_s, 12, 400, theme.textMuted, header));
    column->addWidget(header);

    m_panelScroll = new QScrollArea(shell);
    m_panelScroll->setObjectName(u"deliveryMapPanelScroll"_s);
    m_panelScroll->setWidgetResizable(true);
    m_panelScroll->setFrameShape(QFrame::NoFrame);
    m_panelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_panelScroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_panelScroll, 1);
    // The new shell's scroll area is empty, so the next renderPanel must rebuild, whatever the
    // shown copies hold.
    m_panelBuilt = false;
    return shell;
}

QWidget *DeliveryMapTab::buildPanel()
{
    auto *content = new QWidget;
    content->setObjectName(u"deliveryMapPanelContent"_s);
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    // The unassigned section comes first, under driver id 0, with no avatar; the state's sorted
    // pool follows.
    column->addWidget(driverSection(QString(), 0, m_state->unassignedOrders(), QString(), u"Non assignées"_s, false));
    for (const QVTDeliveryMapDriverUser &driver : m_state->sortedDriverPool()) {
        QWidget *section = driverSection(driver.driverColor, driver.driverUserId,
                                         m_state->ordersForDriver(driver.driverUserId), driver.driverPhotoUrl,
                                         qvtDriverSectionTitle(driver));
        column->addWidget(section);
    }
    column->addStretch(1);
    return content;
}

QWidget *DeliveryMapTab::driverSection(const QString &colorKey, qint64 driverId,
                                       const QList<QVTDeliveryMapOrder> &sectionOrders, const QString &photoUrl,
                                       const QString &title, bool showAvatar)
{
    const ThemePalette &theme = qvtTheme();
    QPointer<DeliveryMapTabState> state(m_state);
    const auto accepts = [state](qint64 id) { return state && state->acceptsDroppedOrder(id); };
    // Builds the drop action for one insertion index. The section itself appends at the end, and
    // each card inserts at its own place. With 3 orders, a drop on the section gives index 3, and
    // a drop on the second card gives index 1.
    const auto moveTo = [state, driverId](int index) {
        return [state, driverId, index](qint64 id) {
            if (state)
                qvtLaunch(state->moveOrderToDriverAtIndex(id, driverId, index), "déplacement de commande");
        };
    };
    auto *section = new DeliveryMapDropTarget(DeliveryMapDropTarget::Kind::Section, accepts,
                                              moveTo(int(sectionOrders.size())), nullptr);
    section->setObjectName(u"deliveryMapSection"_s);
    section->setProperty("driverId", driverId);
    section->setProperty("sectionTitle", title);
    auto *outer = new QVBoxLayout(section);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame *frame = deliveryMapBorderedFrame(section, u"deliveryMapSectionFrame"_s, 12);
    outer->addWidget(frame);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    // Only a real driver, with an id above 0, takes a driver colour.
    const QColor color = driverId > 0 ? DeliveryMapTabState::driverColor(colorKey)
                                      : DeliveryMapTabState::highlightColor();
    auto *header = new QFrame(frame);
    header->setObjectName(u"deliveryMapSectionHeader"_s);
    header->setStyleSheet(u"QFrame#deliveryMapSectionHeader { border: none; border-bottom: 1px solid %1; }"_s.arg(
        DeliveryMapTabState::borderTone().name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(0);
    if (showAvatar) {
        row->addWidget(driverAvatar(color, title, photoUrl, 28));
        row->addSpacing(8);
    }
    row->addWidget(new QVTElidedLabel(title, 13, 600, theme.text, header, QSizePolicy::Fixed), 1);
    if (driverId > 0) {
        // The button is busy while the state is resetting this driver's tour, so a second
        // recompute cannot be started from it.
        auto *recompute = new DeliveryMapRecomputeButton(m_state->resettingDriverIds.contains(driverId), [state, driverId] {
            if (state)
                qvtLaunch(state->resetFastestRouteForDriver(driverId), "ordre de livraison");
        }, header);
        recompute->setObjectName(u"deliveryMapRecompute"_s);
        row->addWidget(recompute);
    }
    row->addSpacing(6);
    // The unassigned section has no driver colour: its dot takes the theme's
    // muted text colour, which stands out on the card in both themes (the
    // highlight colour is the page background, lost on the card).
    auto *dot = new DeliveryMapDot(driverId > 0 ? color : theme.textMuted, header);
    dot->setObjectName(u"deliveryMapSectionDot"_s);
    row->addWidget(dot);
    row->addSpacing(6);
    auto *count = deliveryMapLabel(QString::number(sectionOrders.size()), 12, 500, theme.textMuted, header);
    count->setObjectName(u"deliveryMapSectionCount"_s);
    row->addWidget(count);
    column->addWidget(header);

    auto *body = new QWidget(frame);
    body->setObjectName(u"deliveryMapSectionBody"_s);
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(8, 8, 8, 8);
    list->setSpacing(4);
    // An empty section shows a hint, and the section itself stays a drop target.
    if (sectionOrders.isEmpty()) {
        auto *hint = deliveryMapLabel(u"Déposer une commande ici"_s, 12, 400, theme.textMuted, body);
        hint->setObjectName(u"deliveryMapDropHint"_s);
        list->addWidget(hint);
    }
    for (qsizetype i = 0; i < sectionOrders.size(); ++i) {
        // Each card sits in a target of its own, with 2 px top and bottom margins that
        // applyHighlight shifts to lift the card.
        auto *target = new DeliveryMapDropTarget(DeliveryMapDropTarget::Kind::Card, accepts, moveTo(int(i)), body);
        target->setObjectName(u"deliveryMapCardTarget"_s);
        target->setProperty("orderId", sectionOrders.at(i).id);
        target->setProperty("cardIndex", int(i));
        auto *box = new QVBoxLayout(target);
        box->setContentsMargins(0, 2, 0, 2);
        QWidget *chip = orderChip(sectionOrders.at(i));
        chip->setParent(target);
        box->addWidget(chip);
        list->addWidget(target);
    }
    // A section's highlight colours its body only, leaving the header untouched.
    section->setHighlightPart(body);
    column->addWidget(body);
    return section;
}

QWidget *DeliveryMapTab::driverAvatar(const QColor &color, const QString &name, const QString &photoUrl, int size)
{
    return new DeliveryMapDriverAvatar(color, name, photoUrl, size);
}

QWidget *DeliveryMapTab::orderChip(const QVTDeliveryMapOrder &order, bool isDragging)
{
    const ThemePalette &theme = qvtTheme();
    auto *card = new DeliveryMapOrderCard(this, order.id, nullptr);
    card->setObjectName(u"deliveryMapOrderChip"_s);
    card->setProperty("orderId", order.id);
    card->setStyleSheet(u"QFrame#deliveryMapOrderChip { border: 1px solid %1; border-radius: 10px; background: %2; }"_s.arg(
        DeliveryMapTabState::borderTone().name(QColor::HexArgb), theme.surface.name(QColor::HexArgb)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(2);
    const QString customer = order.customer.trimmed();
    const QString address = order.address.trimmed();
    column->addWidget(new QVTElidedLabel(u"#"_s + order.reference, 13, 700, theme.text, card, QSizePolicy::Fixed));
    // The second line shows the customer, or the address when there is no customer. The address
    // gets its own third line only when both are present.
    column->addWidget(new QVTElidedLabel(customer.isEmpty() ? address : customer, 12, 500, theme.textMuted, card, QSizePolicy::Fixed));
    if (!customer.isEmpty() && !address.isEmpty())
        column->addWidget(new QVTElidedLabel(address, 12, 500, theme.textMuted, card, QSizePolicy::Fixed));
    if (isDragging) {
        auto *fade = new QGraphicsOpacityEffect(card);
        fade->setOpacity(0.6);
        card->setGraphicsEffect(fade);
    }
    return card;
}

void DeliveryMapTab::startOrderDrag(qint64 orderId, QWidget *card, QPoint grabPoint)
{
    // A second drag while one runs, or an order the state refuses, is ignored. A set dragStarter
    // takes the place of the real drag.
    if (m_dragging || !m_state->acceptsDroppedOrder(orderId))
        return;
    if (dragStarter) {
        dragStarter(orderId, card, grabPoint);
        return;
    }
    runDrag(orderId, card, grabPoint);
}

void DeliveryMapTab::runDrag(qint64 orderId, QWidget *card, QPoint grabPoint)
{
    QPointer<DeliveryMapTab> self(this);
    QPointer<QWidget> source(card);
    // The copy under the pointer: the card at 60 %, 220 px wide, held where
    // it was grabbed.
    const QPixmap shot = card->grab();
    // The card is scaled to 220 px wide. A 300x90 card gives a scale of about 0.733 and a 220x66
    // image. The size is multiplied by the device pixel ratio so the image stays sharp.
    const qreal scale = 220.0 / qMax(1, card->width());
    QPixmap carried(QSize(220, qMax(1, int(card->height() * scale))) * shot.devicePixelRatio());
    carried.setDevicePixelRatio(shot.devicePixelRatio());
    carried.fill(Qt::transparent);
    {
        QPainter p(&carried);
        p.setOpacity(0.6);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(QRectF(0, 0, 220, card->height() * scale), shot, QRectF(shot.rect()));
    }
    auto *mime = new QMimeData;
    mime->setData(deliveryMapOrderMime, QByteArray::number(orderId));
    auto *drag = new QDrag(card);
    drag->setMimeData(mime);
    drag->setPixmap(carried);
    // The hot spot scales with the image: a grab at (150, 45) is held at (110, 33).
    drag->setHotSpot(QPoint(int(grabPoint.x() * scale), int(grabPoint.y() * scale)));
    // Set before exec, so no panel rebuild deletes the card while the drag runs.
    m_dragging = true;
    // The card left in place fades to 30 %.
    auto *fade = new QGraphicsOpacityEffect(card);
    fade->setOpacity(0.3);
    card->setGraphicsEffect(fade);
    // exec runs its own event loop until the drag ends. The card or the whole tab may be gone when
    // it returns, hence the checks on the QPointers.
    drag->exec(Qt::MoveAction);
    if (source)
        source->setGraphicsEffect(nullptr);
    if (!self)
        return;
    // Any change that arrived during the drag is drawn now that the card may be replaced.
    m_dragging = false;
    if (m_panelStale)
        renderPanel();
}
