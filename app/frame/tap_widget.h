#pragma once

// The base of the kit's tappable boxes: one tap area with a ripple clipped to
// a rounded box, keyboard activation, and a busy spinner driver. Nothing is
// allocated per paint.

#include <QPainterPath>
#include <QWidget>

#include <functional>

class QVariantAnimation;

class TapWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TapWidget(QWidget *parent = nullptr);

    // The tap action; an empty one makes the box inert (it looks the same).
    void setTapAction(std::function<void()> action);
    bool hasTapAction() const { return bool(m_action); }
    // Runs the action as a tap does (keyboard, tests).
    void tap();

Q_SIGNALS:
    void tapped();

protected:
    void setRippleRadius(qreal radius) { m_rippleRadius = radius; }
    // Paints the ripple over the box (call at the end of paintEvent).
    void paintRipple(QPainter &painter, const QRectF &box);
    // A rotating arc while spinning; paint with paintSpinner.
    void setSpinning(bool spinning);
    void paintSpinner(QPainter &painter, const QRectF &rect, const QColor &color, qreal stroke);

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::function<void()> m_action;
    QVariantAnimation *m_ripple = nullptr;
    QVariantAnimation *m_spin = nullptr;
    QPointF m_pressPos;
    bool m_pressed = false;
    bool m_spinning = false;
    qreal m_rippleRadius = 0;
};

// A tap box that shows a label: the label is also its accessible name, and a
// new one repaints it.
class LabelTapWidget : public TapWidget
{
    Q_OBJECT
public:
    explicit LabelTapWidget(const QString &label, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    void setLabel(const QString &label);

private:
    QString m_label;
};

// A box with rounded corners: all four, or only the top two (a sheet on the
// bottom edge of its window).
QPainterPath qvtTopRoundedPath(const QRectF &box, qreal radius, bool roundBottom = false);

// Draws a circular busy spinner (arc of 270°) at an angle.
void qvtPaintSpinner(QPainter &painter, const QRectF &rect, const QColor &color, qreal stroke, qreal angle);
