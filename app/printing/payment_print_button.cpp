// The print button of a payment line.

#include "printing/payment_print_button.h"

#include "frame/icons.h"
#include "frame/theme.h"

#include <QPainter>
#include <QPainterPath>

PaymentPrintButton::PaymentPrintButton(std::function<void()> onTap, QWidget *parent)
    : TapWidget(parent)
{
    setObjectName(QStringLiteral("paymentPrintButton"));
    setToolTip(QStringLiteral("Imprimer ce paiement"));
    setAccessibleName(QStringLiteral("Imprimer ce paiement"));
    setCursor(Qt::PointingHandCursor);
    // StrongFocus lets the keyboard reach the button as well as the tap.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setRippleRadius(kRadius);
    setTapAction(std::move(onTap));
}

QSize PaymentPrintButton::sizeHint() const
{
    // 40 by 32: the 32 box plus the 8 gap; with the fixed size policy and an equal minimum, the
    // gap stays reserved on the right.
    return {kSide + kGapAfter, kSide};
}

void PaymentPrintButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel outline falls on pixel centres: a 31 by 31 box from 0.5
    // to 31.5.
    const QRectF box(0.5, 0.5, kSide - 1, kSide - 1);
    // It stands on the order's card: outline and icon in the theme's text colour.
    const QColor ink = qvtThemeAt(this).text;
    painter.setPen(QPen(qvtAlpha(ink, 0.2), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, kRadius, kRadius);
    const qreal icon = 16;
    // The 16 icon is centred on the box's centre (16, 16), from 8 to 24.
    qvtPaintIcon(painter, QRectF(box.center().x() - icon / 2, box.center().y() - icon / 2, icon, icon),
                 QStringLiteral("printer"), ink);
    paintRipple(painter, box);
}
