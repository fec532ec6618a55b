/*
 * Implements a long-press drag controller that filters events on registered source widgets. A left
 * press starts a single-shot timer, and moving more than slopPx before it fires stops it. When it
 * fires, begin() builds a label picture of the source, parented to the source's window. Each later
 * move repositions the picture and finds the accepting target under the pointer, calling that
 * target's enter, move and leave callbacks. Release goes through finish(); Escape on a source, or
 * the source hiding or being destroyed, goes through cancel(). Both restore the source, discard
 * the picture and emit one closing signal. PictureShadow caches the blurred shadow so that moving
 * the picture reuses one image.
 */
#include "long_press_drag.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// The picture's shadow: the blur of a still picture is worked out once, with
// the picture over it, and that image is drawn as it is on every frame of the
// drag after (the picture only moves): neither the picture nor its shadow is
// drawn again while the pointer moves.
class PictureShadow : public QGraphicsDropShadowEffect
{
public:
    explicit PictureShadow(QLabel *picture)
        : QGraphicsDropShadowEffect(picture)
        , m_picture(picture)
    {
    }

protected:
    void draw(QPainter *painter) override
    {
        const QTransform &world = painter->worldTransform();
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        // The cached image only fits when the picture lands on whole device pixels and is only
        // shifted. Scaling, rotation, a device pixel ratio other than 1 or a fractional
        // translation fall back to the stock drawing on every frame.
        if (!qFuzzyCompare(ratio, 1.0) || world.type() > QTransform::TxTranslate
            || world.dx() != std::round(world.dx()) || world.dy() != std::round(world.dy())) {
            QGraphicsDropShadowEffect::draw(painter);
            return;
        }
        // Where the picture's corner is on the device now.
        const QPoint origin(int(world.dx()), int(world.dy()));
        // Any change to the pixmap, the label size, or the shadow's colour, blur or offset makes
        // the cache stale and redraws it. A change of position alone does not.
        const Key key{m_picture->pixmap().cacheKey(), m_picture->size(), color().rgba(), blurRadius(), offset()};
        if (m_drawn.isNull() || key != m_key) {
            QPoint at;
            // The padding makes the pixmap large enough to hold the blur and the offset. A null
            // pixmap paints nothing this frame and keeps the old cache.
            const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &at, PadToEffectiveBoundingRect);
            if (source.isNull())
                return;
            QImage drawn(source.size(), QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            QPainter p(&drawn);
            // The effect draws in device coordinates, from `at`: that spot
            // becomes the image's corner.
            p.setWindow(QRect(at, source.size()));
            p.setViewport(drawn.rect());
            // The base class paints both the shadow and the picture into the image, so the single
            // drawImage below shows both.
            QGraphicsDropShadowEffect::draw(&p);
            p.end();
            m_key = key;
            m_drawn = drawn;
            // The corner is kept relative to the picture. For example, a translation of (120, 40)
            // with at = (106, 34) stores (-14, -6). At a later translation of (150, 70), the image
            // is drawn at (136, 64).
            m_corner = at - origin;
        }
        painter->save();
        // origin + m_corner is already in device coordinates. Keeping the world transform would
        // apply the translation twice.
        painter->setWorldTransform(QTransform());
        painter->drawImage(origin + m_corner, m_drawn);
        painter->restore();
    }

private:
    using Key = std::tuple<qint64, QSize, QRgb, qreal, QPointF>;
    QLabel *m_picture;
    Key m_key;
    QImage m_drawn;
    QPoint m_corner; // the image's corner from the picture's
};

} // namespace

QVTLongPressDragController::QVTLongPressDragController(QObject *parent)
    : QObject(parent)
{
    m_pressTimer.setSingleShot(true);
    connect(&m_pressTimer, &QTimer::timeout, this, &QVTLongPressDragController::begin);
}

// The picture is parented to the source's window, not to this controller, so it has to be deleted
// here.
QVTLongPressDragController::~QVTLongPressDragController()
{
    if (m_picture)
        delete m_picture.data();
}

QWidget *QVTLongPressDragController::overlay() const
{
    return m_picture;
}

void QVTLongPressDragController::addSource(QWidget *source, const QString &kind, qint64 id)
{
    if (!source)
        return;
    // Entries whose widget has died are pruned on each add. Adding the same widget twice keeps
    // both entries, and begin() uses the later one.
    m_sources.removeIf([](const Source &s) { return s.widget.isNull(); });
    source->installEventFilter(this);
    m_sources.append({source, kind, id});
}

void QVTLongPressDragController::addTarget(QVTDragTarget target)
{
    if (!target.widget)
        return;
    if (!dragging()) // indices of the hovered target stay valid during a drag
        m_targets.removeIf([](const QVTDragTarget &t) { return t.widget.isNull(); });
    m_targets.append(std::move(target));
}

void QVTLongPressDragController::clear()
{
    if (dragging())
        cancel();
    m_pressTimer.stop();
    for (const Source &s : std::as_const(m_sources)) {
        if (s.widget)
            s.widget->removeEventFilter(this);
    }
    m_sources.clear();
    m_targets.clear();
    m_pressed = nullptr;
    m_hover = -1;
}

// During a drag, moves and the release are consumed, so sources never see them. Presses always
// pass through to the source.
bool QVTLongPressDragController::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton && !dragging()) {
            m_pressed = widget;
            m_pressGlobal = e->globalPosition().toPoint();
            // This is the press point inside the source. Subtracting it later keeps the picture
            // under the pointer at the same spot where it was grabbed.
            m_grabOffset = e->position().toPoint();
            m_pressTimer.start(pressMs);
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        const QPoint global = e->globalPosition().toPoint();
        if (dragging()) {
            moveTo(global);
            return true;
        }
        // The distance is measured as a Manhattan length. For example, a press at (100, 100)
        // followed by a move to (108, 106) gives 14, which exceeds 12 and cancels the long press.
        if (m_pressTimer.isActive() && (global - m_pressGlobal).manhattanLength() > slopPx)
            m_pressTimer.stop();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        m_pressTimer.stop();
        if (dragging()) {
            finish(true, e->globalPosition().toPoint());
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
        if (dragging() && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
        break;
    case QEvent::Hide:
    case QEvent::Destroy:
        if (dragging() && widget == m_dragSource)
            cancel();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void QVTLongPressDragController::begin()
{
    // The pressed widget may have died or been forgotten by clear() while the timer ran.
    if (!m_pressed || dragging())
        return;
    const Source *source = nullptr;
    for (const Source &s : std::as_const(m_sources)) {
        if (s.widget == m_pressed)
            source = &s;
    }
    if (!source || (canStart && !canStart(source->kind, source->id)))
        return;
    m_dragKind = source->kind;
    m_dragId = source->id;
    m_dragSource = source->widget;
    m_hover = -1;
    // The picture: the source as drawn now, in an overlay over the window.
    QWidget *window = m_dragSource->window();
    auto *picture = new QLabel(window);
    picture->setObjectName(QStringLiteral("drag-picture"));
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The this-> is needed because the local label named picture hides the callback member.
    const QPixmap pixmap = this->picture ? this->picture(m_dragSource) : m_dragSource->grab();
    picture->setPixmap(pixmap);
    // The size is in device-independent pixels. For example, a 200×80 grab at a pixel ratio of 2
    // gives a 100×40 label.
    picture->resize(pixmap.deviceIndependentSize().toSize());
    if (pictureShadow) {
        auto *shadow = new PictureShadow(picture);
        shadow->setBlurRadius(14);
        shadow->setOffset(0, 8);
        shadow->setColor(*pictureShadow);
        picture->setGraphicsEffect(shadow);
    }
    // The fade is added only when the source has no effect of its own, because setting one would
    // replace that effect. m_sourceEffect records that the controller owns this fade.
    if (sourceOpacity < 1.0 && !m_dragSource->graphicsEffect()) {
        auto *fade = new QGraphicsOpacityEffect(m_dragSource);
        fade->setOpacity(std::max<qreal>(0.0, sourceOpacity));
        m_dragSource->setGraphicsEffect(fade);
        m_sourceEffect = fade;
    }
    // This puts the picture exactly over the source at the moment of the press, whatever the
    // pointer did before the timer fired.
    picture->move(window->mapFromGlobal(m_pressGlobal) - m_grabOffset);
    picture->show();
    picture->raise();
    m_picture = picture;
    Q_EMIT started(*m_dragKind, m_dragId);
}

bool QVTLongPressDragController::targetAccepts(const QVTDragTarget &t) const
{
    if (!m_dragKind)
        return false;
    if (t.accepts)
        return t.accepts(*m_dragKind, m_dragId);
    // Under the default rule, a drag of kind "card" with id 5 is accepted by a "card" target with
    // id 7 but refused by the target with id 5, which is the dragged item itself.
    return t.kind == *m_dragKind && t.id != m_dragId;
}

int QVTLongPressDragController::targetAt(const QPoint &global) const
{
    // Targets are checked in insertion order, and hidden or dead ones are skipped. Where targets
    // overlap, the one added first wins.
    for (int i = 0; i < m_targets.size(); ++i) {
        const QVTDragTarget &t = m_targets[i];
        if (!t.widget || !t.widget->isVisible())
            continue;
        if (t.widget->rect().contains(t.widget->mapFromGlobal(global)))
            return i;
    }
    return -1;
}

void QVTLongPressDragController::moveTo(const QPoint &global)
{
    if (m_picture && m_picture->parentWidget())
        m_picture->move(m_picture->parentWidget()->mapFromGlobal(global) - m_grabOffset);
    int over = targetAt(global);
    // A target that refuses the item counts as no target, so it gets no enter, move or leave
    // calls.
    if (over >= 0 && !targetAccepts(m_targets[over]))
        over = -1;
    if (over != m_hover) {
        // The bounds check covers an index left over from an earlier target list. onMove fires
        // only while the pointer stays over the same target.
        if (m_hover >= 0 && m_hover < m_targets.size() && m_targets[m_hover].onLeave)
            m_targets[m_hover].onLeave(m_dragId);
        m_hover = over;
        if (over >= 0 && m_targets[over].onEnter)
            m_targets[over].onEnter(m_dragId);
    } else if (over >= 0 && m_targets[over].onMove) {
        m_targets[over].onMove(m_dragId);
    }
}

void QVTLongPressDragController::finish(bool released, const QPoint &global)
{
    const QString kind = m_dragKind.value_or(QString());
    const qint64 id = m_dragId;
    int over = released ? targetAt(global) : -1;
    if (over >= 0 && !targetAccepts(m_targets[over]))
        over = -1;
    // The drop callback and the target id are copied before the state is reset. The callback and
    // the signals then run with dragging() already false.
    std::function<void(qint64)> drop = over >= 0 ? m_targets[over].onDrop : nullptr;
    const qint64 targetId = over >= 0 ? m_targets[over].id : 0;
    releaseSource();
    m_dragKind.reset();
    m_dragSource = nullptr;
    m_hover = -1;
    if (m_picture) {
        m_picture->hide();
        m_picture->deleteLater();
    }
    if (over >= 0) {
        if (drop)
            drop(id);
        Q_EMIT dropped(kind, id, targetId);
    } else {
        Q_EMIT ended(kind, id);
    }
}

void QVTLongPressDragController::cancel()
{
    const QString kind = m_dragKind.value_or(QString());
    const qint64 id = m_dragId;
    // Only cancel() tells the hovered target that the drag left, before cleaning up.
    if (m_hover >= 0 && m_hover < m_targets.size() && m_targets[m_hover].onLeave)
        m_targets[m_hover].onLeave(id);
    releaseSource();
    m_dragKind.reset();
    m_dragSource = nullptr;
    m_hover = -1;
    if (m_picture) {
        m_picture->hide();
        m_picture->deleteLater();
    }
    Q_EMIT cancelled(kind, id);
}

void QVTLongPressDragController::releaseSource()
{
    // The source is drawn in full again.
    if (m_dragSource && m_sourceEffect && m_dragSource->graphicsEffect() == m_sourceEffect)
        m_dragSource->setGraphicsEffect(nullptr);
    m_sourceEffect = nullptr;
}
