/*
 * Implements the base tap box. A stored action runs on a left press released inside the widget, or
 * on Space, Return or Enter while it has focus. A ripple animation starts at the press point and
 * fades after release, and a looping spinner angle pauses while the widget is hidden. Both
 * animations are created on first use and repaint the widget at each new value; subclasses draw
 * them with paintRipple and paintSpinner from their own paintEvent. Two free helpers build a
 * rounded box path and draw a spinner arc.
 */
#include "frame/tap_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

TapWidget::TapWidget(QWidget *parent) : QWidget(parent)
{
    // Hover events are off, and focus comes only from Tab, which is how keyboard activation
    // reaches this box.
    setAttribute(Qt::WA_Hover, false);
    setFocusPolicy(Qt::TabFocus);
}

LabelTapWidget::LabelTapWidget(const QString &label, QWidget *parent)
    : TapWidget(parent)
    , m_label(label)
{
    setAccessibleName(label);
}

void LabelTapWidget::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    setAccessibleName(label);
    update();
}

void TapWidget::setTapAction(std::function<void()> action)
{
    m_action = std::move(action);
    // Shows the pointing hand only while an action is set.
    setCursor(m_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TapWidget::tap()
{
    // A slot connected to tapped may delete this widget; the QPointer lets the action be skipped
    // in that case.
    QPointer<TapWidget> self(this);
    Q_EMIT tapped();
    if (self && m_action) {
        auto action = m_action; // the action may rebuild or delete this box
        action();
    }
}

void TapWidget::mousePressEvent(QMouseEvent *event)
{
    // Without an action, the press goes to the QWidget base. Since m_pressed stays false, the
    // matching release goes there too.
    if (event->button() != Qt::LeftButton || !m_action) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_pressPos = event->position();
    if (!m_ripple) {
        m_ripple = new QVariantAnimation(this);
        m_ripple->setStartValue(0.0);
        m_ripple->setEndValue(1.0);
        m_ripple->setDuration(220);
        connect(m_ripple, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    // Each press restarts the ripple from 0.
    m_ripple->stop();
    m_ripple->start();
    update();
}

void TapWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    update();
    // A press that is dragged out and released outside the widget does not tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void TapWidget::keyPressEvent(QKeyEvent *event)
{
    if (m_action && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TapWidget::hideEvent(QHideEvent *event)
{
    // The spinner stops while hidden, and showEvent resumes it only if it is still meant to spin.
    if (m_spin)
        m_spin->stop();
    QWidget::hideEvent(event);
}

void TapWidget::showEvent(QShowEvent *event)
{
    if (m_spinning && m_spin)
        m_spin->start();
    QWidget::showEvent(event);
}

void TapWidget::paintRipple(QPainter &painter, const QRectF &box)
{
    // The ripple is drawn while the button is pressed or while the animation is still running
    // after release.
    if (!m_pressed && !(m_ripple && m_ripple->state() == QAbstractAnimation::Running))
        return;
    const qreal t = m_ripple ? m_ripple->currentValue().toReal() : 1.0;
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(box, m_rippleRadius, m_rippleRadius);
    painter.setClipPath(clip);
    painter.setPen(Qt::NoPen);
    const qreal reach = std::hypot(box.width(), box.height());
    // While pressed, the alpha stays at 26; after release it fades toward 0 as t nears 1. The
    // radius grows from 30% to 100% of the box diagonal.
    painter.setBrush(QColor(0, 0, 0, m_pressed ? 26 : int(26 * (1 - t))));
    painter.drawEllipse(m_pressPos, reach * (0.3 + 0.7 * t), reach * (0.3 + 0.7 * t));
    painter.restore();
}

void TapWidget::setSpinning(bool spinning)
{
    if (m_spinning == spinning)
        return;
    m_spinning = spinning;
    if (spinning && !m_spin) {
        m_spin = new QVariantAnimation(this);
        m_spin->setStartValue(0.0);
        m_spin->setEndValue(360.0);
        m_spin->setDuration(900);
        // A loop count of -1 repeats forever, turning 360 degrees every 900 ms.
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    if (m_spin) {
        // The spinner only starts when the widget is visible; otherwise showEvent starts it later.
        if (spinning && isVisible())
            m_spin->start();
        else
            m_spin->stop();
    }
    update();
}

void TapWidget::paintSpinner(QPainter &painter, const QRectF &rect, const QColor &color, qreal stroke)
{
    qvtPaintSpinner(painter, rect, color, stroke, m_spin ? m_spin->currentValue().toReal() : 0);
}

QPainterPath qvtTopRoundedPath(const QRectF &box, qreal radius, bool roundBottom)
{
    QPainterPath path;
    if (roundBottom) {
        path.addRoundedRect(box, radius, radius);
        return path;
    }
    const qreal r = radius;
    path.moveTo(box.left(), box.bottom());
    path.lineTo(box.left(), box.top() + r);
    // Each corner arc turns 90 degrees clockwise, here from the left side (180) up to the top
    // (90). The bottom corners stay square.
    path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(box.right() - r, box.top());
    path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(box.right(), box.bottom());
    path.closeSubpath();
    return path;
}

void qvtPaintSpinner(QPainter &painter, const QRectF &rect, const QColor &color, qreal stroke, qreal angle)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF arc = rect.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // Qt arc angles are in sixteenths of a degree. A negative start turns the 270-degree arc
    // clockwise as the angle grows.
    painter.drawArc(arc, int(-angle * 16), 270 * 16);
    painter.restore();
}
