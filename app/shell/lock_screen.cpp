/*
 * Builds a centred card over the home shell with six dots for the code typed so far, a ten-key
 * digit pad, unlock and clear buttons, a sign-out link and an error panel, all driven by the lock
 * fields of HomeShellState. build() deletes and recreates the whole card when the scale worked out
 * from the window size changes or the theme changes, and ends by calling refresh(). refresh() runs
 * on every state change. It copies the busy flags, the filled-dot count, the unlock label and the
 * error text onto the widgets. Taps only call into the state's lock object or launch its tasks.
 */
#include "lock_screen.h"

#include "frame/layout_helpers.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "platform/task_launch.h"
#include "shell/home_shell_state.h"
#include "shell/shell_lock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Unscaled sizes. build() multiplies each by the card scale (1.0 or 1.3) before use.
constexpr int kCardWidth = 330;
constexpr int kCardPadding = 18;
constexpr int kKeyHeight = 38;
constexpr int kKeyGap = 6;

// One key of the pad.
class LockKey : public TapWidget
{
public:
    // The scale multiplies the corner radius and the font size. The object name carries the digit,
    // so a key can be found by name, for example "lockKey:7".
    LockKey(const QString &label, qreal scale, QWidget *parent)
        : TapWidget(parent)
        , m_label(label)
        , m_scale(scale)
    {
        setObjectName(u"lockKey:"_s + label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setRippleRadius(8 * scale);
    }
    const QString &label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ThemePalette &theme = qvtThemeAt(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1-px border on pixel centres, so antialiasing does not
        // clip it at the widget edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fg = theme.text;
        // Keys are disabled while an unlock or a logout runs. Only the label fades, to 35%
        // opacity; the border and the fill stay as they are.
        if (!isEnabled())
            fg.setAlphaF(0.35);
        p.setPen(QPen(theme.border, 1));
        p.setBrush(theme.background);
        p.drawRoundedRect(box, 8 * m_scale, 8 * m_scale);
        p.setFont(qvtFontIn(this, 16 * m_scale, 600));
        p.setPen(fg);
        p.drawText(box, Qt::AlignCenter, m_label);
        // The ripple is painted last so that it lies over the box and the label.
        paintRipple(p, box);
    }

private:
    QString m_label;
    qreal m_scale;
};

// The ten keys in wrapping rows: each (width − 24) / 5 wide within 42..80,
// so that five stand to a row at full width.
class LockPad : public QWidget
{
public:
    // Height-for-width is switched on because the number of rows depends on the width the layout
    // gives the pad.
    LockPad(qreal scale, QWidget *parent)
        : QWidget(parent)
        , m_scale(scale)
    {
        setObjectName(u"lockPad"_s);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void addKey(QWidget *key) { m_keys << key; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // rows is the number of keys divided by keys per row, rounded up. At scale 1 and width
        // 294, keyWidth is (294−24)/5 = 54 and perRow is (294+6)/(54+6) = 5. Ten keys then make 2
        // rows, and the height is 2·38 + 6 = 82.
        const int rows = (int(m_keys.size()) + perRow(width) - 1) / perRow(width);
        return rows * keyHeight() + std::max(0, rows - 1) * gap();
    }
    QSize sizeHint() const override
    {
        // The preferred width is the card width minus padding on both sides: 330 − 36 = 294 at
        // scale 1, which gives five keys to a row.
        const int w = int(kCardWidth * m_scale) - 2 * int(kCardPadding * m_scale);
        return {w, heightForWidth(w)};
    }
    // keyWidth(0) clamps to the 42 minimum. heightForWidth(42) then gets one key per row, so at
    // scale 1 the minimum is 42 × (10·38 + 9·6) = 42 × 434.
    QSize minimumSizeHint() const override { return {keyWidth(0), heightForWidth(keyWidth(0))}; }

protected:
    // Each row is centred on its own, so a short last row sits in the middle. With 4 keys to a
    // row, 10 keys make rows of 4, 4 and 2, and the last two keys are centred.
    void resizeEvent(QResizeEvent *) override
    {
        const int w = width();
        const int kw = keyWidth(w);
        const int per = perRow(w);
        for (int i = 0; i < m_keys.size(); ++i) {
            const int row = i / per;
            const int col = i % per;
            // inRow is the number of keys in this key's row: per for full rows, and the remainder
            // for the last one.
            const int inRow = std::min<int>(per, int(m_keys.size()) - row * per);
            const int rowWidth = inRow * kw + (inRow - 1) * gap();
            // Clamped at 0 so the left edge stays inside the pad when a single key, held at its 42
            // minimum, is wider than the pad.
            const int left = std::max(0, (w - rowWidth) / 2);
            m_keys.at(i)->setGeometry(left + col * (kw + gap()), row * (keyHeight() + gap()), kw, keyHeight());
        }
    }

private:
    int gap() const { return int(kKeyGap * m_scale); }
    int keyHeight() const { return int(kKeyHeight * m_scale); }
    int keyWidth(int width) const
    {
        // The width is divided back by the scale so that the 24 offset and the 42..80 clamp act in
        // unscaled units. The result is then rescaled.
        const qreal unscaled = (width / m_scale - 24) / 5;
        return int(std::clamp<qreal>(unscaled, 42, 80) * m_scale);
    }
    // n keys need n·kw + (n−1)·gap pixels, which fit when n ≤ (width + gap)/(kw + gap). The result
    // is never below one key.
    int perRow(int width) const { return std::max(1, (width + gap()) / (keyWidth(width) + gap())); }

    qreal m_scale;
    QList<QWidget *> m_keys;
};

// Six circles; the first n filled.
class LockDots : public QWidget
{
public:
    LockDots(qreal scale, QWidget *parent)
        : QWidget(parent)
        , m_scale(scale)
    {
        setObjectName(u"lockDots"_s);
        // Six 12-px circles and five 10-px gaps, scaled, plus 2 px for the 1-px margin on each
        // side that holds the stroke.
        setFixedSize(int((6 * 12 + 5 * 10) * scale) + 2, int(12 * scale) + 2);
    }
    void setFilled(int filled)
    {
        // A repaint is skipped when nothing changed. m_filled starts at −1, so the first call with
        // 0 still stores the value, sets the property and repaints.
        if (filled == m_filled)
            return;
        m_filled = filled;
        // The count is also exposed as the dynamic property "filled".
        setProperty("filled", filled);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ThemePalette &theme = qvtThemeAt(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal d = 12 * m_scale;
        for (int i = 0; i < 6; ++i) {
            // Circle i starts at 1 + i·(d + 10·scale). The leading 1 matches the 2-px margin added
            // in the fixed size.
            const QRectF circle(1 + i * (d + 10 * m_scale), 1, d, d);
            p.setPen(QPen(theme.text, 1.4));
            // refresh() caps the count at 6, so every circle fills once six or more digits are
            // typed.
            p.setBrush(i < m_filled ? QBrush(theme.text) : QBrush(Qt::NoBrush));
            p.drawEllipse(circle);
        }
    }

private:
    qreal m_scale;
    int m_filled = -1;
};

// The small underlined text button.
class LinkButton : public TapWidget
{
public:
    LinkButton(const QString &label, qreal scale, QWidget *parent)
        : TapWidget(parent)
        , m_label(label)
        , m_scale(scale)
    {
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        // The ripple radius is unscaled, unlike the one on LockKey.
        setRippleRadius(6);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // The width is the label's advance plus 16 px of margin; the height is 30 scaled.
        return {fm.horizontalAdvance(m_label) + 16, int(30 * m_scale)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ThemePalette &theme = qvtThemeAt(this);
        QPainter p(this);
        QFont f = qvtFontIn(this, 13 * m_scale, 500);
        f.setUnderline(true);
        p.setFont(f);
        QColor fg = theme.textMuted;
        if (!isEnabled())
            fg.setAlphaF(0.35);
        p.setPen(fg);
        p.drawText(rect(), Qt::AlignCenter, m_label);
        paintRipple(p, QRectF(rect()));
    }

private:
    QString m_label;
    qreal m_scale;
};

// The colour goes through a style sheet with a transparent background. The label belongs to
// parent.
QLabel *centredLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(font);
    label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(color.name(QColor::HexArgb)));
    return label;
}

} // namespace

// The outer layout is created once, here. Every build() fetches it with layout() and empties it.
LockScreen::LockScreen(HomeShellState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(u"shellLockOverlay"_s);
    setAttribute(Qt::WA_StyledBackground);
    // StrongFocus lets the overlay take keyboard focus, even though input comes from the pad's
    // keys.
    setFocusPolicy(Qt::StrongFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    build();
    // State changes only refresh the widgets. A theme change rebuilds everything, because build()
    // bakes the colours into style sheets.
    if (m_state)
        connect(m_state, &HomeShellState::changed, this, &LockScreen::refresh);
    connect(ThemeHub::instance(), &ThemeHub::themeChanged, this, &LockScreen::build);
}

// Example: a compact window of 390×844 has its shortest side under 700 and its longest under 1000,
// so the scale is 1.0. A compact 800×1280 window gives 1.3, and any window that is not compact
// gives 1.3.
qreal LockScreen::cardScaleFor(const QSizeF &windowSize, bool compact)
{
    const qreal shortest = std::min(windowSize.width(), windowSize.height());
    const qreal longest = std::max(windowSize.width(), windowSize.height());
    return compact && shortest < 700 && longest < 1000 ? 1.0 : 1.3;
}

qreal LockScreen::cardScale() const
{
    // The window's size is used, not this widget's.
    return cardScaleFor(qvtWindowSize(this), qvtIsPhone(this));
}

void LockScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The card is rebuilt only when the scale crosses its threshold. Ordinary resizes keep the
    // existing widgets.
    if (cardScale() != m_scale)
        build();
}

void LockScreen::build()
{
    // The scale is stored first, so the next resizeEvent compares against the value this build
    // used.
    m_scale = cardScale();
    const qreal s = m_scale;
    const ThemePalette &theme = qvtThemeAt(this);
    setStyleSheet(u"#shellLockOverlay { background: %1; }"_s.arg(theme.background.name(QColor::HexArgb)));

    auto *outer = static_cast<QVBoxLayout *>(layout());
    // Deleting the layout items removes the stretches and the row layout, not the widgets in them.
    // The card itself is deleted just below.
    while (QLayoutItem *item = outer->takeAt(0))
        delete item;
    // Rebuilt on a resize or a theme switch, never from one of its own taps.
    delete m_card;
    m_card = nullptr;
    // The old keys died with the card (pad → card), so their pointers must go before new ones are
    // added.
    m_keys.clear();

    const bool compact = qvtIsPhone(this);
    auto *card = new QWidget(this);
    m_card = card;
    card->setObjectName(u"lockCard"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(u"#lockCard { background: %1; border: 1px solid %2; border-radius: %3px; }"_s.arg(
        theme.surface.name(QColor::HexArgb), theme.border.name(QColor::HexArgb), QString::number(int(12 * s))));
    card->setMaximumWidth(int(kCardWidth * s));
    // The card may shrink to 240 px in narrow windows. At scale 1.3 it ranges from 240 to 429 px.
    card->setMinimumWidth(std::min(int(kCardWidth * s), 240));
    auto *column = new QVBoxLayout(card);
    const int pad = int(kCardPadding * s);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(0);

    column->addWidget(centredLabel(u"Écran verrouillé"_s, qvtFontIn(this, (compact ? 16 : 17) * s, 600), theme.text, card));
    column->addSpacing(int(4 * s));
    column->addWidget(centredLabel(u"Saisissez votre code de déverouillage"_s, qvtFontIn(this, (compact ? 13 : 14) * s),
                                   theme.textMuted, card));
    column->addSpacing(int(16 * s));

    auto *dots = new LockDots(s, card);
    m_dots = dots;
    column->addWidget(dots, 0, Qt::AlignHCenter);
    column->addSpacing(int(16 * s));

    auto *padWidget = new LockPad(s, card);
    for (int digit = 0; digit <= 9; ++digit) {
        auto *key = new LockKey(QString::number(digit), s, padWidget);
        const QString label = key->label();
        // Each tap forwards a copy of the key's digit. The isEnabled check drops taps that arrive
        // while an unlock or logout is busy.
        key->setTapAction([this, key, label] {
            if (m_state && key->isEnabled())
                m_state->lock().lockAddDigit(label);
        });
        padWidget->addKey(key);
        // m_keys is kept so that refresh() can enable and disable every key.
        m_keys << key;
    }
    column->addWidget(padWidget);
    column->addSpacing(int(14 * s));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(int(8 * s));
    SolidSiteBtn::Props unlock;
    unlock.label = u"Déverrouiller"_s;
    unlock.background = theme.primary;
    unlock.textColor = theme.onPrimary;
    unlock.fontSize = 14 * s;
    m_unlock = new SolidSiteBtn(unlock, card);
    m_unlock->setObjectName(u"lockUnlockButton"_s);
    m_unlock->setFixedHeight(int(40 * s));
    m_unlock->setMinimumWidth(10);
    // With an Ignored horizontal policy and a stretch of 1 each, the unlock and clear buttons
    // split the row evenly, whatever their label widths.
    m_unlock->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Launches the state's unlockSession task under the label "Déverrouillage". The enabled check
    // skips taps made while busy.
    m_unlock->setTapAction([this] {
        if (m_state && m_unlock->isEnabled())
            qvtLaunch(m_state->lock().unlockSession(), "Déverrouillage");
    });
    OutlineSiteBtn::Props clear;
    clear.label = u"Effacer"_s;
    clear.color = KitColor::red;
    clear.fontSize = 14 * s;
    m_clear = new OutlineSiteBtn(clear, card);
    m_clear->setObjectName(u"lockClearButton"_s);
    m_clear->setFixedHeight(int(40 * s));
    m_clear->setMinimumWidth(10);
    m_clear->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_clear->setTapAction([this] {
        if (m_state && m_clear->isEnabled())
            m_state->lock().lockClearCode();
    });
    buttons->addWidget(m_unlock, 1);
    buttons->addWidget(m_clear, 1);
    column->addLayout(buttons);
    column->addSpacing(int(8 * s));

    m_logout = new LinkButton(u"Déconnexion"_s, s, card);
    m_logout->setObjectName(u"lockLogoutButton"_s);
    m_logout->setTapAction([this] {
        // loggingOut is also checked, so a logout already running is not launched a second time.
        if (m_state && m_logout->isEnabled() && !m_state->loggingOut)
            qvtLaunch(m_state->logout(), "Déconnexion");
    });
    column->addWidget(m_logout, 0, Qt::AlignHCenter);

    // The error starts empty. refresh() fills it and hides it while it is empty. The next line
    // replaces the simple style with an id-scoped one that adds a tinted background and padding.
    m_error = centredLabel(QString(), qvtFontIn(this, 13 * s, 500), KitColor::red, card);
    m_error->setObjectName(u"lockError"_s);
    m_error->setStyleSheet(u"#lockError { color: %1; background: %2; border-radius: %3px; padding: %4px; }"_s.arg(
        KitColor::red.name(QColor::HexArgb), qvtAlpha(KitColor::red, 0.1).name(QColor::HexArgb),
        QString::number(int(8 * s)), QString::number(int(8 * s))));
    column->addSpacing(int(8 * s));
    column->addWidget(m_error);

    // Stretches on both sides centre the card horizontally, and stretches above and below centre
    // it vertically.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(card, 0);
    row->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    // Brings the fresh widgets up to date with the current state straight away.
    refresh();
}

void LockScreen::refresh()
{
    // Nothing to update when the state has gone (the QPointer is null) or no card has been built
    // yet.
    if (!m_state || !m_card)
        return;
    // busy covers both the unlock check and a logout. Every control below is disabled during
    // either.
    const bool busy = m_state->lock().unlocking || m_state->loggingOut;
    static_cast<LockDots *>(m_dots)->setFilled(int(std::min<qsizetype>(m_state->lock().unlockCode.size(), 6)));
    for (TapWidget *key : std::as_const(m_keys))
        key->setEnabled(!busy);
    SolidSiteBtn::Props unlock = m_unlock->props();
    const QString label = m_state->lock().unlocking ? u"Vérification..."_s : u"Déverrouiller"_s;
    // setProps runs only when the label actually switches between "Déverrouiller" and
    // "Vérification...".
    if (unlock.label != label) {
        unlock.label = label;
        m_unlock->setProps(unlock);
    }
    m_unlock->setEnabled(!busy);
    m_clear->setEnabled(!busy);
    m_logout->setEnabled(!busy);
    m_error->setText(m_state->lock().unlockError);
    m_error->setVisible(!m_state->lock().unlockError.isEmpty());
}
