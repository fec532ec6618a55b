#pragma once

// The small print button of a payment line: an outlined printer icon that
// prints the ticket of that one payment, followed by a gap of 8 on its right.

#include "frame/tap_widget.h"

#include <functional>

class PaymentPrintButton : public TapWidget
{
    Q_OBJECT
public:
    static constexpr int kSide = 32;      // the outlined box
    static constexpr int kGapAfter = 8;   // space kept on its right
    static constexpr qreal kRadius = 8;

    explicit PaymentPrintButton(std::function<void()> onTap, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
};
