// The kitchen card of one order and its pieces.

#include "kitchen/preparation_card.h"

#include "client/money.h"
#include "client/order_display.h"
#include "frame/article_image.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor prepCardYellow{0xFF, 0xEB, 0x3B};
const QColor prepCardTile{0x11, 0x19, 0x29};

// Returns the colour unchanged, or, for a struck line, with its alpha cut to 30%. An opaque colour
// (alpha 1.0) becomes 0.3, and one already at 0.5 becomes 0.15. The colour is taken by value, so
// the caller's copy is not touched.
QColor prepCardFaded(QColor c, bool struck)
{
    if (struck)
        c.setAlphaF(c.alphaF() * 0.3f);
    return c;
}

// A painted text: one line cut with "…", or wrapped over as many lines as needed.
class PrepText : public QWidget
{
public:
    // Mouse-transparent, so a tap reaches the row beneath. The accessible name is the full text
    // even when painting cuts it. The horizontal policy Ignored lets the layout give it any width,
    // even one below its hint, which is why the one-line mode elides. Height-for-width is declared
    // only when wrapping.
    PrepText(const QString &text, const QFont &font, const QColor &color, bool wrap, QWidget *parent,
             Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
        : QWidget(parent)
        , m_text(text)
        , m_font(font)
        , m_color(color)
        , m_wrap(wrap)
        , m_align(align)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(wrap);
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        setSizePolicy(policy);
    }
    QString text() const { return m_text; }
    // The hint is the full unwrapped text width plus 2 pixels of slack, and one line of height.
    // Under the Ignored horizontal policy the layout treats this width only as a preference.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(m_font);
        return {fm.horizontalAdvance(m_text) + 2, fm.height()};
    }
    // Zero wide, so a narrow card can squeeze the text, but never less than one line tall.
    QSize minimumSizeHint() const override { return {0, QFontMetrics(m_font).height()}; }
    bool hasHeightForWidth() const override { return m_wrap; }
    // Measures the wrapped text in a box of the given width and a nominal 100000-pixel height, so
    // the height never limits the result. The width is clamped to 1 so that a zero or negative
    // width still measures. The answer is at least one line, so an empty text keeps one line's
    // height.
    int heightForWidth(int width) const override
    {
        const QFontMetrics fm(m_font);
        return std::max(fm.height(), fm.boundingRect(QRect(0, 0, std::max(width, 1), 100000),
                                                      Qt::TextWordWrap | int(m_align), m_text)
                                         .height());
    }

protected:
    // Wrapping draws the whole text over as many lines as the rect holds. Otherwise the text is
    // cut on the right to the widget's current width: a title wider than the header ends in "…".
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(m_font);
        p.setPen(m_color);
        if (m_wrap)
            p.drawText(rect(), Qt::TextWordWrap | int(m_align), m_text);
        else
            p.drawText(rect(), int(m_align), p.fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    bool m_wrap;
    Qt::Alignment m_align;
};

// The theme font at that size and weight, struck through for struck lines.
QFont prepCardFont(qreal size, int weight, bool struck = false)
{
    QFont f = qvtFont(size, weight);
    f.setStrikeOut(struck);
    return f;
}

// An icon painted from the Feather set.
class PrepIcon : public QWidget
{
public:
    // A fixed square of size pixels, mouse-transparent like PrepText, so taps fall through to the
    // widget beneath.
    PrepIcon(const QString &name, const QColor &color, int size, QWidget *parent)
        : QWidget(parent)
        , m_name(name)
        , m_color(color)
    {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        qvtPaintIcon(p, rect(), m_name, m_color);
    }

private:
    QString m_name;
    QColor m_color;
};

// A box in the tone background with an alert icon and a note in the tone colour.
QWidget *prepCardNote(const QString &note, const QColor &tone, const QColor &background, bool struck, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The box fills its own background from the palette's Window colour, so the note's tone
    // background shows behind the text. For a struck line it fades together with the text.
    box->setAutoFillBackground(true);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, prepCardFaded(background, struck));
    box->setPalette(pal);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    const QColor color = prepCardFaded(tone, struck);
    // Top-aligned, so the icon stays beside the note's first line when the note wraps.
    row->addWidget(new PrepIcon(u"alert-circle"_s, color, 16, box), 0, Qt::AlignTop);
    row->addWidget(new PrepText(note, prepCardFont(14, 600, struck), color, true, box), 1);
    return box;
}

// The quantity box of a line: an icon for a changed line, a spinner while its
// toggle runs, else the quantity.
class PrepQuantityBox : public TapWidget
{
public:
    // Although it is a TapWidget, it ignores the mouse, so a tap on it acts on the enclosing line
    // row. The accessible name says whether the line was added or removed, and otherwise gives the
    // quantity.
    PrepQuantityBox(const PrepShownLine &shown, const QColor &tone, QWidget *parent)
        : TapWidget(parent)
        , m_shown(shown)
        , m_tone(tone)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(40, 40);
        if (shown.change)
            setAccessibleName(shown.change->removed ? u"Article supprimé"_s : u"Article ajouté"_s);
        else
            setAccessibleName(QString::number(shown.line.quantity));
        // Spins only for a toggling line that is not a change. A changed line shows its icon even
        // while toggling, which is the same order paintEvent follows.
        setSpinning(!shown.change && shown.toggling);
    }

protected:
    // Draws a rounded fill of the text colour at 6% alpha. On it goes one of three contents,
    // checked in order: the change icon, the spinner, the number.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &palette = qvtTheme();
        const QColor text = prepCardFaded(palette.text, m_shown.struck);
        QColor fill = palette.text;
        fill.setAlphaF(0.06f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        if (m_shown.change) {
            // Inset by 10 on each side, the icon is 20 pixels square in the 40-pixel box. It uses
            // the card's tone and is never faded.
            qvtPaintIcon(p, QRectF(rect()).adjusted(10, 10, -10, -10),
                         m_shown.change->removed ? u"trash-2"_s : u"plus"_s, m_tone);
            return;
        }
        if (m_shown.toggling) {
            // Inset by 11 on each side, the spinner is 18 pixels square.
            paintSpinner(p, QRectF(rect()).adjusted(11, 11, -11, -11), text, 2);
            return;
        }
        const qint64 quantity = m_shown.line.quantity;
        // Quantities from 10 up drop the font from 20 to 17 so that "12" fits the 40-pixel box; a
        // quantity of 9 stays at 20.
        QFont f = prepCardFont(quantity > 9 ? 17 : 20, 800, m_shown.struck);
        p.setFont(f);
        p.setPen(text);
        p.drawText(rect(), Qt::AlignCenter, QString::number(quantity));
    }

private:
    PrepShownLine m_shown;
    QColor m_tone;
};

// One line row: tapping it toggles the line's prepared state.
class PrepLineRow : public TapWidget
{
public:
    // Only a tappable line gets the toggle action; any other row is inert. The quantity box sits
    // top-left, beside a column of the name, then the options, then the note.
    PrepLineRow(const PrepShownLine &shown, const PrepCardModel &card, std::function<void()> onTap, QWidget *parent)
        : TapWidget(parent)
    {
        setObjectName(u"prepLine"_s);
        setAccessibleName(shown.line.name);
        if (shown.tappable)
            setTapAction(std::move(onTap));
        const ThemePalette &palette = qvtTheme();
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(10);
        row->addWidget(new PrepQuantityBox(shown, card.tone, this), 0, Qt::AlignTop);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(new PrepText(shown.line.name, prepCardFont(16, 700, shown.struck),
                                       prepCardFaded(palette.text, shown.struck), true, this));
        // An option whose base and value are both blank after trimming is skipped. A blank base
        // reads as "Option": base "" with value "Large" shows "Option : Large".
        for (const OrderLineOption &option : shown.line.options) {
            const QString base = option.base.trimmed();
            const QString value = option.value.trimmed();
            if (base.isEmpty() && value.isEmpty())
                continue;
            column->addWidget(new PrepText((base.isEmpty() ? u"Option"_s : base) + u" : "_s + value,
                                           prepCardFont(13, 400, shown.struck),
                                           prepCardFaded(palette.textMuted, shown.struck), true, this));
        }
        const QString note = shown.line.note.trimmed();
        if (!note.isEmpty())
            column->addWidget(prepCardNote(note, card.tone, card.toneBackground, shown.struck, this));
        row->addLayout(column, 1);
    }
};

// A one-pixel separator in the theme's border colour, placed only between line rows.
class PrepRule : public QWidget
{
public:
    explicit PrepRule(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), qvtTheme().border); }
};

// The elapsed chip: the label in large bold type on the tone colour.
class PrepChip : public QWidget
{
public:
    PrepChip(const QColor &tone, QWidget *parent)
        : QWidget(parent)
        , m_tone(tone)
    {
        setObjectName(u"prepElapsed"_s);
        // Sized up front for "00:00:00" plus 20 pixels of padding, so the usual labels do not
        // change the chip's width as they tick.
        const QFontMetrics fm(prepCardFont(18, 800));
        setFixedSize(fm.horizontalAdvance(u"00:00:00"_s) + 20, fm.height() + 10);
    }
    // An unchanged label returns early and causes no repaint. The width only ever grows: a label
    // wider than the current width widens the chip once, and a later shorter label leaves it at
    // that width, so the chip does not jitter.
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        setAccessibleName(text);
        const int needed = QFontMetrics(prepCardFont(18, 800)).horizontalAdvance(text) + 20;
        if (needed > width())
            setFixedWidth(needed);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_tone);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        p.setPen(Qt::white);
        p.setFont(prepCardFont(18, 800));
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QColor m_tone;
    QString m_text;
};

// "Total TTC" on the left and the amount on the right, in bold.
class PrepTotalRow : public QWidget
{
public:
    // Fixed at one line of the 16-point bold font plus 4 pixels.
    PrepTotalRow(const QString &amount, const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_amount(amount)
        , m_color(color)
    {
        setAccessibleName(amount);
        setFixedHeight(QFontMetrics(prepCardFont(16, 700)).height() + 4);
    }

protected:
    // The amount is drawn right-aligned and in full. "Total TTC" gets the width left after the
    // amount and an 8-pixel gap, cut with "…" and clamped to 0, so on a narrow row the label
    // shrinks and the amount does not. Example: a row 200 wide with an amount 60 wide leaves the
    // label 132.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(prepCardFont(16, 700));
        p.setPen(m_color);
        const QRect area = rect();
        const int amountWidth = p.fontMetrics().horizontalAdvance(m_amount);
        p.drawText(area, Qt::AlignRight | Qt::AlignVCenter, m_amount);
        p.drawText(area.adjusted(0, 0, -amountWidth - 8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(u"Total TTC"_s, Qt::ElideRight, std::max(0, area.width() - amountWidth - 8)));
    }

private:
    QString m_amount;
    QColor m_color;
};

// A band in a colour (the header's tone background, the cancellation banner).
class PrepBand : public QWidget
{
public:
    PrepBand(const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

// The 1.5-pixel stroke is inset by half its width (0.75), so the whole outline lies inside the box
// and is not clipped at its edges.
void prepCardPaintBox(QPainter &p, const QRectF &box, const QColor &color)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
}

} // namespace

// ---- buttons -------------------------------------------------------------------------------

PrepActionBox::PrepActionBox(const QString &icon, const QString &name, const QColor &color, bool busy,
                             std::function<void()> onTap, QWidget *parent)
    : TapWidget(parent)
    , m_icon(icon)
    , m_color(color)
    , m_busy(busy)
{
    // A busy box gets no tap action, so taps do nothing until the card is rebuilt with busy
    // cleared. The spinner stays on while busy. The box expands horizontally to take its share of
    // the footer row.
    setAccessibleName(name);
    setRippleRadius(8);
    if (!busy)
        setTapAction(std::move(onTap));
    setSpinning(busy);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PrepActionBox::paintBox(QPainter &p) const
{
    prepCardPaintBox(p, QRectF(rect()), m_color);
}

void PrepActionBox::paintIcon(QPainter &p, const QRectF &iconRect)
{
    // While busy, the spinner takes the icon's place, in the same rect and colour.
    if (m_busy)
        paintSpinner(p, iconRect, m_color, 2);
    else
        qvtPaintIcon(p, iconRect, m_icon, m_color);
}

// The label is kept here for measuring; the base class also takes it as the accessible name.
PrepActionButton::PrepActionButton(const QString &icon, const QString &label, const QColor &color, bool busy,
                                   std::function<void()> onTap, QWidget *parent)
    : PrepActionBox(icon, label, color, busy, std::move(onTap), parent)
    , m_label(label)
{
}

// Room around the content: the box's padding and the gap between icon and label.
constexpr int kPrepButtonPadding = 8;
constexpr int kPrepButtonGap = 6;
// The side of the icon square in a labelled button.
constexpr int kPrepButtonIcon = 18;

QFont PrepActionButton::labelFont() const
{
    return prepCardFont(qvtIsPhone(this) ? 14 : 15, 700);
}

// The label width plus the 18-pixel icon, the 6-pixel gap and 8 pixels of padding on each side. A
// 60-pixel label gives 100 wide. The height is 38 on a phone and 44 otherwise.
QSize PrepActionButton::sizeHint() const
{
    const int h = qvtIsPhone(this) ? 38 : 44;
    return {QFontMetrics(labelFont()).horizontalAdvance(m_label) + kPrepButtonIcon + kPrepButtonGap
                + 2 * kPrepButtonPadding,
            h};
}

// A minimum of only 40 wide lets the footer squeeze the button; showsIcon and shownLabel then drop
// or cut what does not fit.
QSize PrepActionButton::minimumSizeHint() const
{
    return {40, sizeHint().height()};
}

// Icon and label side by side fit in the box.
static bool prepButtonFits(const PrepActionButton &b, const QFont &font, const QString &label)
{
    return QFontMetricsF(font).horizontalAdvance(label) + kPrepButtonIcon + kPrepButtonGap
           <= b.width() - 2 * kPrepButtonPadding;
}

bool PrepActionButton::showsIcon() const
{
    // A busy button keeps its icon slot even when the label does not fit, because that slot holds
    // the spinner. An idle button drops the icon first.
    return m_busy || prepButtonFits(*this, labelFont(), m_label);
}

QString PrepActionButton::shownLabel() const
{
    // Three cases. When it fits, the label is shown in full. When busy and it does not fit, there
    // is no text, so the spinner stands alone. When idle and it does not fit, the label is cut to
    // the inner width and shown without the icon.
    if (prepButtonFits(*this, labelFont(), m_label))
        return m_label;
    if (m_busy)
        return QString();
    return QFontMetrics(labelFont()).elidedText(m_label, Qt::ElideRight, std::max(0, width() - 2 * kPrepButtonPadding));
}

void PrepActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintBox(p);
    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    const bool withIcon = showsIcon();
    const QString text = shownLabel();
    const qreal textWidth = text.isEmpty() ? 0 : fm.horizontalAdvance(text);
    // The gap counts only when both an icon and text are drawn.
    const qreal content = (withIcon ? kPrepButtonIcon : 0) + (withIcon && !text.isEmpty() ? kPrepButtonGap : 0)
                          + textWidth;
    // The content is centred, but never starts left of the padding. Example: width 100 and content
    // 84 give x = 8.
    qreal x = std::max<qreal>(kPrepButtonPadding, (width() - content) / 2.0);
    if (withIcon) {
        const QRectF iconRect(x, (height() - kPrepButtonIcon) / 2.0, kPrepButtonIcon, kPrepButtonIcon);
        paintIcon(p, iconRect);
        x = iconRect.right() + kPrepButtonGap;
    }
    if (!text.isEmpty()) {
        p.setFont(font);
        p.setPen(m_color);
        // The text rect runs from x to the right edge, clamped to zero width when x has passed it.
        p.drawText(QRectF(x, 0, std::max<qreal>(0, width() - x), height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    // The ripple is painted last so it lies over the box, the icon and the text.
    paintRipple(p, QRectF(rect()));
}

// The icon name also serves as the accessible name, since there is no label.
PrepMiniActionButton::PrepMiniActionButton(const QString &icon, const QColor &color, bool busy,
                                           std::function<void()> onTap, QWidget *parent)
    : PrepActionBox(icon, icon, color, busy, std::move(onTap), parent)
{
}

QSize PrepMiniActionButton::sizeHint() const
{
    return {44, qvtIsPhone(this) ? 38 : 44};
}

// Can shrink from 44 to 28 wide in a crowded footer; the icon stays centred.
QSize PrepMiniActionButton::minimumSizeHint() const
{
    return {28, sizeHint().height()};
}

void PrepMiniActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintBox(p);
    // The icon is 16 on a phone and 18 otherwise, centred in the box.
    const qreal icon = qvtIsPhone(this) ? 16 : 18;
    paintIcon(p, QRectF((width() - icon) / 2.0, (height() - icon) / 2.0, icon, icon));
    paintRipple(p, QRectF(rect()));
}

// ---- line pulse ---------------------------------------------------------------------------------

PreparationLineFade::PreparationLineFade(const QColor &tone, QWidget *content, qint64 startedAtMs, QWidget *parent)
    : QWidget(parent)
    , m_tone(tone)
{
    // Reparents content into itself and paints a tone fill beneath it whose alpha pulses in an
    // 1800 ms cycle.
    setObjectName(u"prepLineFade"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(this);
    layout->addWidget(content);
    m_animation = new QVariantAnimation(this);
    // The animated value counts milliseconds into the cycle, from 0 to 1800 over 1800 ms, repeated
    // without end (loop count -1).
    m_animation->setStartValue(0);
    m_animation->setEndValue(1800);
    m_animation->setDuration(1800);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = opacityAt(v.toInt());
        update();
    });
    // The phase is the time since startedAtMs, modulo 1800. A rebuilt card therefore resumes the
    // pulse where it was instead of restarting it: started 4000 ms ago gives 400. A start in the
    // future clamps to 0.
    const qint64 phase = std::max<qint64>(0, QDateTime::currentMSecsSinceEpoch() - startedAtMs) % 1800;
    // Set before the first tick, so the first paint already matches the phase.
    m_opacity = opacityAt(phase);
    m_animation->start();
    // Called after start(), this jumps the running animation to the phase.
    m_animation->setCurrentTime(int(phase));
}

qreal PreparationLineFade::opacityAt(qint64 msIntoCycle)
{
    // Built once on first use: a cubic ease-in-out between the control points (0.42, 0) and (0.58,
    // 1).
    static QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    // The double modulo wraps negative inputs too: -300 becomes 1500.
    const qint64 t = ((msIntoCycle % 1800) + 1800) % 1800;
    // A triangle wave: progress rises from 0 to 1 over the first 900 ms and falls back over the
    // next 900 ms.
    const qreal progress = t < 900 ? t / 900.0 : (1800 - t) / 900.0;
    // Maps the eased progress into alpha 0.2 to 0.5. t = 0 gives 0.2, t = 900 gives 0.5, and t =
    // 450 gives progress 0.5, eased to 0.5 by the curve's symmetry, so 0.35.
    return 0.2 + 0.3 * curve.valueForProgress(progress);
}

void PreparationLineFade::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor c = m_tone;
    c.setAlphaF(float(m_opacity));
    p.fillRect(rect(), c);
}

// ---- delay control ----------------------------------------------------------------------------------

PrepDelayControl::PrepDelayControl(int minutes, const QColor &color, bool busy, std::function<void(int)> onStep,
                                   QWidget *parent)
    : QWidget(parent)
    , m_minutes(minutes)
    , m_color(color)
    , m_busy(busy)
    , m_onStep(std::move(onStep))
{
    setObjectName(u"prepDelayControl"_s);
    // The accessible name is set once, from the minutes given at construction.
    setAccessibleName(valueText());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString PrepDelayControl::valueText() const
{
    return QString::number(m_minutes) + u" min"_s;
}

// Ignored while busy or when no callback was given.
void PrepDelayControl::step(int delta)
{
    if (!m_busy && m_onStep)
        m_onStep(delta);
}

QSize PrepDelayControl::sizeHint() const
{
    return {140, qvtIsPhone(this) ? 38 : 44};
}

QSize PrepDelayControl::minimumSizeHint() const
{
    return {90, sizeHint().height()};
}

// The width is split in quarters: the decrement sign in the first, the minutes across the middle
// two, "+" in the last. Separators stand at 1/4 and 3/4, 8 pixels short of the top and bottom.
// mouseReleaseEvent must use the same quarters.
void PrepDelayControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    prepCardPaintBox(p, QRectF(rect()), m_color);
    const qreal unit = width() / 4.0;
    p.setFont(prepCardFont(18, 800));
    p.setPen(m_color);
    p.drawText(QRectF(0, 0, unit, height()), Qt::AlignCenter, QString(QChar(0x2212)));
    p.drawText(QRectF(unit * 3, 0, unit, height()), Qt::AlignCenter, u"+"_s);
    p.setFont(prepCardFont(15, 700));
    p.drawText(QRectF(unit, 0, unit * 2, height()), Qt::AlignCenter, valueText());
    QColor sep = m_color;
    sep.setAlphaF(0.35f);
    p.setPen(QPen(sep, 1));
    p.drawLine(QPointF(unit, 8), QPointF(unit, height() - 8));
    p.drawLine(QPointF(unit * 3, 8), QPointF(unit * 3, height() - 8));
}

// A release in the left quarter steps -5 and one in the right quarter steps +5; the middle does
// nothing. At width 140, x < 35 steps down and x > 105 steps up. Only the release is checked, not
// where the press began.
void PrepDelayControl::mouseReleaseEvent(QMouseEvent *event)
{
    const qreal x = event->position().x();
    if (x < width() / 4.0)
        step(-5);
    else if (x > width() * 3 / 4.0)
        step(5);
}

// ---- card ---------------------------------------------------------------------------------------------

PrepCard::PrepCard(PreparationTab *tab, QWidget *parent)
    : QWidget(parent)
    , m_tab(tab)
{
    setObjectName(u"prepCard"_s);
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
}

// Skips the rebuild when the card is already built with an equal model and the same phone mode.
// m_built makes the first call build even if the model equals the default one. fadeStarts belongs
// to the caller and is handed on to buildLine.
void PrepCard::setModel(const PrepCardModel &model, QHash<qint64, qint64> &fadeStarts, bool phone)
{
    if (m_built && model == m_model && phone == m_phone)
        return;
    m_model = model;
    m_phone = phone;
    m_built = true;
    rebuild(fadeStarts);
}

// The label is stored so the next rebuild can give it to the new chip. m_chip is null before the
// first build, and is only ever set to a PrepChip in buildHeader.
void PrepCard::setElapsed(const QString &label)
{
    m_elapsed = label;
    if (auto *chip = static_cast<PrepChip *>(m_chip))
        chip->setText(label);
}

void PrepCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A priority card gets a 3-pixel border in prepCardYellow, any other a 1.5-pixel border in its
    // tone. The box is inset by half the stroke so the stroke is not clipped.
    const qreal border = m_model.priority ? 3 : 1.5;
    const QColor color = m_model.priority ? prepCardYellow : m_model.tone;
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setPen(QPen(color, border));
    p.setBrush(qvtTheme().surface);
    p.drawRoundedRect(box, ThemeMetrics::radius, ThemeMetrics::radius);
}

// Empties the layout. Each old widget is hidden at once and deleted later through the event loop;
// the layout item itself is deleted now.
void PrepCard::rebuild(QHash<qint64, qint64> &fadeStarts)
{
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These held pointers to the widgets just scheduled for deletion.
    m_actions.clear();
    m_lines.clear();
    // The margin follows the border width (3 for priority, 2 otherwise), so the content stays
    // inside the stroke.
    const int margin = m_model.priority ? 3 : 2;
    m_layout->setContentsMargins(margin, margin, margin, margin);
    m_layout->addWidget(buildHeader());
    if (!m_model.banner.isEmpty()) {
        auto *banner = new PrepBand(m_model.tone, this);
        banner->setObjectName(u"prepBanner"_s);
        auto *l = new QHBoxLayout(banner);
        l->setContentsMargins(8, 6, 8, 6);
        l->addWidget(new PrepText(m_model.banner, prepCardFont(15, 800), Qt::white, true, banner,
                                  Qt::AlignHCenter | Qt::AlignVCenter));
        m_layout->addWidget(banner);
    }
    // The lines fill the height left between the header and the footer and
    // scroll there when the card is shorter than they are.
    auto *lines = new QWidget;
    lines->setObjectName(u"prepLines"_s);
    lines->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(lines);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A rule goes between lines, never before the first one.
    for (qsizetype i = 0; i < m_model.lines.size(); ++i) {
        if (i > 0)
            column->addWidget(new PrepRule(lines));
        QWidget *line = buildLine(m_model.lines.at(i), fadeStarts, lines);
        m_lines.append(line);
        column->addWidget(line);
    }
    // The stretch keeps the lines at the top when the scroll area is taller than they are.
    column->addStretch(1);
    m_linesScroll = new QScrollArea(this);
    m_linesScroll->setObjectName(u"prepLinesScroll"_s);
    m_linesScroll->setFrameShape(QFrame::NoFrame);
    // Resizable, so the lines widget follows the viewport's width. With the horizontal bar off,
    // long text wraps instead of scrolling sideways.
    m_linesScroll->setWidgetResizable(true);
    m_linesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A transparent area and viewport let the card's surface colour show behind the lines.
    m_linesScroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    m_linesScroll->viewport()->setAutoFillBackground(false);
    m_linesScroll->setWidget(lines);
    // Stretch 1: the scroll area takes whatever height the header, banner and footer leave.
    m_layout->addWidget(m_linesScroll, 1);
    m_layout->addWidget(buildFooter());
    // Children made inside a card on screen start hidden, and a layout counts
    // no hidden child: shown now, the card's measure counts every piece.
    for (int i = 0; i < m_layout->count(); ++i) {
        if (QWidget *w = m_layout->itemAt(i)->widget())
            w->show();
    }
    // Makes the parent layout ask again for heightForWidth after the pieces changed.
    updateGeometry();
    update();
}

int PrepCard::heightForWidth(int width) const
{
    const QMargins margins = m_layout->contentsMargins();
    const int inner = std::max(1, width - margins.left() - margins.right());
    int height = margins.top() + margins.bottom();
    for (int i = 0; i < m_layout->count(); ++i) {
        QWidget *w = m_layout->itemAt(i)->widget();
        if (w && w == m_linesScroll)
            w = m_linesScroll->widget(); // every line, not the scrolled window on them
        if (!w || w->isHidden())
            continue;
        const int wanted = w->hasHeightForWidth() ? w->heightForWidth(inner) : w->sizeHint().height();
        height += std::max(wanted, w->minimumSizeHint().height());
    }
    return height;
}

QWidget *PrepCard::buildHeader()
{
    const Order &order = m_model.order;
    const bool phone = m_phone;
    const ThemePalette &palette = qvtTheme();
    auto *header = new PrepBand(m_model.toneBackground, this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);

    const int tileSide = phone ? 38 : 46;
    auto *tile = new PrepBand(prepCardTile, header);
    tile->setFixedSize(tileSide, tileSide);
    auto *tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(4, 4, 4, 4);
    // Uses the order's own logo asset if there is one, else the asset for its mode. The logo URL
    // is optional and falls back to an empty string.
    const QString asset = order.logo_asset ? *order.logo_asset : qvtModeAsset(order.mode);
    tileLayout->addWidget(qvtArticleImage(tile, asset, order.logo_url.value_or(QString())));
    row->addWidget(tile);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    QString title = qvtOrderDisplayReference(order);
    // "reference | customer" when a customer name is known, else the reference alone.
    if (!m_model.customer.isEmpty())
        title += u" | "_s + m_model.customer;
    auto *titleText = new PrepText(title, prepCardFont(phone ? 17 : 20, 800), palette.text, false, header);
    titleText->setObjectName(u"prepTitle"_s);
    column->addWidget(titleText);
    column->addWidget(new PrepText(qvtModeLabel(order.mode), prepCardFont(13, 500), palette.textMuted, false, header));
    row->addLayout(column, 1);

    if (m_model.showsOrderCount) {
        auto *badge = new QWidget(header);
        badge->setObjectName(u"prepOrderCount"_s);
        auto *b = new QHBoxLayout(badge);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(3);
        b->addWidget(new PrepIcon(u"shopping-bag"_s, palette.text, 14, badge));
        const QString count = QString::number(order.customer_order_count);
        auto *countText = new PrepText(count, prepCardFont(14, 700), palette.text, false, badge);
        // Fixed to the count's advance plus 2. PrepText's Ignored horizontal policy would
        // otherwise let the row squeeze the count to nothing.
        countText->setFixedWidth(QFontMetrics(prepCardFont(14, 700)).horizontalAdvance(count) + 2);
        b->addWidget(countText);
        row->addWidget(badge);
    }
    // The new chip starts with the stored elapsed label and replaces the old chip in m_chip.
    auto *chip = new PrepChip(m_model.tone, header);
    chip->setText(m_elapsed);
    m_chip = chip;
    row->addWidget(chip, 0, Qt::AlignVCenter);
    return header;
}

QWidget *PrepCard::buildLine(const PrepShownLine &shown, QHash<qint64, qint64> &fadeStarts, QWidget *parent)
{
    // The tap captures a guarded tab pointer and copies of the order and line as they were at
    // build time. Once the tab is gone, the tap does nothing.
    QPointer<PreparationTab> tab = m_tab;
    const Order order = m_model.order;
    const OrderLineItem line = shown.line;
    auto *row = new PrepLineRow(shown, m_model,
                                [tab, order, line] {
                                    if (tab)
                                        qvtLaunch(tab->state()->togglePreparedItem(order, line), "article préparé");
                                },
                                nullptr);
    // The row is made without a parent. An unchanged line is parented directly; a changed line is
    // wrapped in a fade, which reparents it.
    if (!shown.change) {
        row->setParent(parent);
        return row;
    }
    const qint64 changeId = shown.change->id;
    // The first build that sees a change id records the current time. Later rebuilds reuse that
    // time, so the pulse keeps its phase.
    if (!fadeStarts.contains(changeId))
        fadeStarts.insert(changeId, QDateTime::currentMSecsSinceEpoch());
    return new PreparationLineFade(m_model.tone, row, fadeStarts.value(changeId), parent);
}

QWidget *PrepCard::buildFooter()
{
    const Order &order = m_model.order;
    const ThemePalette &palette = qvtTheme();
    auto *footer = new QWidget(this);
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(10, 8, 10, 10);
    column->setSpacing(8);
    const QString note = order.note.trimmed();
    if (!note.isEmpty())
        column->addWidget(prepCardNote(note, m_model.tone, m_model.toneBackground, false, footer));
    // The order amount, formatted through qvtMoney and qvtMoneyText.
    auto *total = new PrepTotalRow(qvtMoneyText(qvtMoney(order.amount)), palette.text, footer);
    total->setObjectName(u"prepAmount"_s);
    column->addWidget(total);
    if (!m_model.actions.isEmpty()) {
        auto *actions = new QHBoxLayout;
        actions->setSpacing(8);
        for (const PrepAction &action : m_model.actions) {
            QWidget *button = buildAction(action);
            button->setParent(footer);
            m_actions.append(button);
            // Stretch 1 for every action, so the buttons share the row's width equally.
            actions->addWidget(button, 1);
        }
        column->addLayout(actions);
    }
    return footer;
}

QWidget *PrepCard::buildAction(const PrepAction &action)
{
    QPointer<PreparationTab> tab = m_tab;
    const Order order = m_model.order;
    const QColor tone = m_model.tone;
    using K = PrepActionKind;
    // Makes a tap handler that, while the tab lives, launches the task that make builds from the
    // tab's state and the order. "what" names the task for qvtLaunch.
    const auto launch = [tab, order](auto make, const char *what) {
        return [tab, order, make, what] {
            if (tab)
                qvtLaunch(make(tab->state(), order), what);
        };
    };
    switch (action.kind) {
    case K::DelayControl:
        // Each step goes straight to changeDelay; no task is launched here.
        return new PrepDelayControl(m_model.delayMinutes, tone, action.busy, [tab, order](int step) {
            if (tab)
                tab->state()->changeDelay(order, step);
        });
    case K::Accept:
        return new PrepActionButton(u"check"_s, u"Accepter"_s, tone, action.busy,
                                    launch([](PreparationTabState *s, Order o) { return s->acceptOrder(o); },
                                           "acceptation"));
    case K::Reject:
        return new PrepActionButton(u"x"_s, u"Rejeter"_s, tone, action.busy,
                                    launch([](PreparationTabState *s, Order o) { return s->setStatus(o, 9); },
                                           "rejet"));
    case K::Done:
        return new PrepMiniActionButton(u"check"_s, tone, action.busy,
                                        launch([](PreparationTabState *s, Order o) { return s->setStatus(o, 4); },
                                               "commande prête"));
    case K::Delay:
        return new PrepMiniActionButton(u"clock"_s, tone, action.busy, [tab, order] {
            if (tab)
                tab->openDelayModal(order);
        });
    case K::Contact:
        return new PrepMiniActionButton(u"life-buoy"_s, tone, action.busy, [tab, order] {
            if (tab)
                tab->openCancelModal(order);
        });
    case K::Priority:
        return new PrepMiniActionButton(u"star"_s, tone, action.busy,
                                        launch([](PreparationTabState *s, Order o) { return s->togglePriority(o); },
                                               "priorité"));
    case K::Photo:
        // The icon reads "image" when the order already has a ready photo, "camera" otherwise.
        return new PrepMiniActionButton(order.has_ready_photo ? u"image"_s : u"camera"_s, tone, action.busy,
                                        launch([](PreparationTabState *s, Order o) { return s->handlePhotoButtonTap(o); },
                                               "photo de commande prête"));
    case K::Clear:
        return new PrepMiniActionButton(
            u"x-circle"_s, tone, action.busy,
            launch([](PreparationTabState *s, Order o) { return s->clearCanceledOrderFromPreparation(o); },
                   "effacement"));
    case K::Print:
        return new PrepMiniActionButton(u"printer"_s, tone, action.busy,
                                        launch([](PreparationTabState *s, Order o) { return s->printOrder(o); },
                                               "impression"));
    }
    // A kind not listed in the switch gets an empty widget, so the footer always has something to
    // parent.
    return new QWidget;
}
