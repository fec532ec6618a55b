/*
 * Paints the full-window flash of a ready order. The whole rect is filled with the page background
 * eased towards the ready green by the pulse, then the number and the label are each scaled into a
 * box centred in the window. The pulse is set either directly by setFlash or, once followPulse has
 * hooked an animation, read from the stored getter at each of its valueChanged signals. Both paths
 * clamp it to 0–1 and schedule a repaint.
 */
#include "call_ready_flash_overlay.h"

#include "frame/theme.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Draws one bold line scaled to fit its box, centred in it.
void callFlashDrawFitted(QPainter &painter, const QRectF &box, const QString &text, const QColor &colour)
{
    // Empty text or an empty box draws nothing. The measured width and height below are floored at
    // 1, so the scale never divides by zero.
    if (text.isEmpty() || box.width() <= 0 || box.height() <= 0)
        return;
    QFont font = qvtFont(100, 700);
    const QFontMetricsF metrics(font);
    const double width = std::max<double>(1.0, metrics.horizontalAdvance(text));
    const double height = std::max<double>(1.0, metrics.height());
    // The text is measured at one fixed large size and then scaled uniformly by the tighter ratio,
    // so it fills the box on one axis and keeps its proportions: text measuring 400 by 120 in a
    // 200 by 120 box gives min(0.5, 1.0) = 0.5.
    const double scale = std::min(box.width() / width, box.height() / height);
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    // Translating to the box centre before scaling keeps the text centred whatever the scale turns
    // out to be.
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.drawText(QRectF(-width / 2, -height / 2, width, height), Qt::AlignCenter, text);
    painter.restore();
}

} // namespace

CallReadyFlashOverlay::CallReadyFlashOverlay(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("callReadyFlashOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CallReadyFlashOverlay::setFlash(const QString &number, const QString &label, double pulse, bool phone)
{
    m_number = number;
    m_label = label;
    m_pulse = std::clamp(pulse, 0.0, 1.0);
    m_phone = phone;
    update();
}

void CallReadyFlashOverlay::followPulse(QVariantAnimation *animation, std::function<double()> pulse)
{
    m_pulseOf = std::move(pulse);
    // Passing the same animation again only swaps the getter; connecting a second time would
    // repaint twice per step.
    if (animation == m_followed)
        return;
    // The earlier animation's connections to this overlay are dropped first, and because
    // m_followed is a QPointer a destroyed animation reads as null here. Passing nullptr stops
    // following altogether.
    if (m_followed)
        disconnect(m_followed, nullptr, this, nullptr);
    m_followed = animation;
    if (animation) {
        connect(animation, &QVariantAnimation::valueChanged, this, [this] {
            if (m_pulseOf) {
                m_pulse = std::clamp(m_pulseOf(), 0.0, 1.0);
                update();
            }
        });
    }
}

QColor CallReadyFlashOverlay::flashBackground(const QColor &page, double pulse)
{
    // The eased progress t blends every channel, alpha included, in a straight line: at pulse 0.5
    // InOutCubic gives 0.5, so a page red of 255 against a green red of 0 becomes lround(127.5) =
    // 128.
    const double t = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(std::clamp(pulse, 0.0, 1.0));
    const QColor green = KitColor::green;
    const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(mix(page.red(), green.red()), mix(page.green(), green.green()), mix(page.blue(), green.blue()),
                  mix(page.alpha(), green.alpha()));
}

void CallReadyFlashOverlay::paintEvent(QPaintEvent *)
{
    const ThemePalette &palette = qvtThemeAt(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), flashBackground(palette.background, m_pulse));

    const double w = width();
    const double h = height();
    // Each box is a fraction of the height. On a 1000 px desktop window the number gets 200, the
    // gap 4 and the label 70, so the pair starts at (1000 − 274) / 2 = 363. On phone the gap is
    // zero and the label only 38.
    const double numberHeight = h * (m_phone ? 0.18 : 0.20);
    const double gap = m_phone ? 0.0 : h * 0.004;
    const double labelHeight = h * (m_phone ? 0.038 : 0.07);
    const double boxWidth = w * 0.8;
    const double top = (h - numberHeight - gap - labelHeight) / 2;
    const double left = (w - boxWidth) / 2;
    callFlashDrawFitted(painter, QRectF(left, top, boxWidth, numberHeight), m_number, palette.text);
    callFlashDrawFitted(painter, QRectF(left, top + numberHeight + gap, boxWidth, labelHeight), m_label,
                        palette.textMuted);
}
