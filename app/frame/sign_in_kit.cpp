/*
 * Builds the pieces of the signed-out screens. SignInCardPage nests a scroll area, a body column
 * and a card, and its add helpers append to the card layout in call order. Fields, buttons, links,
 * the error box and the ring mostly paint themselves, taking colours from the theme at paint time
 * and drawing the inherited spinner and ripple. The error box and the gap above it are shown and
 * hidden together.
 */
#include "frame/sign_in_kit.h"

#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_field.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// One red drives both the error box's text style sheet and its 10 % fill.
const QColor kErrorRed{0xFF, 0x69, 0x61};

} // namespace

// Does nothing when no widget has focus.
void qvtClearKeyboardFocus()
{
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
}

QColor qvtOnTextButtonColor()
{
    // Reads the global theme (qvtTheme) rather than the widget's own scope, unlike the paint code
    // below.
    return qvtTheme().isDark() ? QColor(0x1F, 0x30, 0x4F) : QColor(0xF2, 0xF9, 0xFF);
}

void PageBackground::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The theme is looked up for this widget at each paint, so the fill follows the theme in force
    // where the widget sits.
    p.fillRect(rect(), qvtThemeAt(this).background);
}

// --- card page ----------------------------------------------------------------

namespace {

class CardFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(qvtThemeAt(this).surface);
        // A borderless rounded surface; the card's content sits on it through the 20 px layout
        // margins.
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

} // namespace

SignInCardPage::SignInCardPage(int maxWidth, QWidget *parent)
    : QWidget(parent)
{
    qvtInstallTapOutsideUnfocus();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget keeps the body as wide as the viewport; with the horizontal bar off, only
    // vertical scrolling appears when the content is taller.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the body fills its background, so the page colour painted by
    // paintEvent shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto *body = new QWidget(m_scroll);
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    // This stretch and the one after the row centre the card vertically; they shrink to nothing
    // once the content is taller than the viewport.
    column->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_card = new CardFrame(body);
    m_card->setObjectName(QStringLiteral("signInCard"));
    m_card->setMaximumWidth(maxWidth);
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_cardLayout = new QVBoxLayout(m_card);
    m_cardLayout->setContentsMargins(20, 20, 20, 20);
    m_cardLayout->setSpacing(0);
    // Factor 100 against 1 on each side gives the card nearly all spare width until it hits
    // maxWidth; the rest splits evenly between the side stretches, centring it. For example, a
    // 1000 wide viewport leaves 968 inside the margins; with maxWidth 400 the sides get about 284
    // each.
    row->addWidget(m_card, 100);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    m_scroll->setWidget(body);
}

SignInCardPage *SignInCardPage::fill(QWidget *screen, int maxWidth)
{
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *page = new SignInCardPage(maxWidth, screen);
    outer->addWidget(page);
    return page;
}

PageTitle *SignInCardPage::addTitle(const QString &text)
{
    PageTitle::Props props;
    props.text = text;
    props.style = TextStyle{16, 600, qvtTheme().text};
    props.textAlign = Qt::AlignHCenter;
    auto *title = new PageTitle(props, m_card);
    m_cardLayout->addWidget(title);
    return title;
}

QLabel *SignInCardPage::addNote(const QString &text, qreal fontSize)
{
    // The spacing goes in before the note, so it separates the note from whatever was added just
    // before.
    m_cardLayout->addSpacing(6);
    auto *note = new QLabel(text, m_card);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setFont(qvtFont(fontSize));
    // HexArgb keeps the muted colour's alpha in the sheet; the colour is read once, when the note
    // is created.
    note->setStyleSheet(QStringLiteral("color: %1;").arg(qvtTheme().textMuted.name(QColor::HexArgb)));
    m_cardLayout->addWidget(note);
    return note;
}

SignInErrorBox *SignInCardPage::addErrorBox()
{
    auto *gap = new QWidget(m_card);
    gap->setFixedHeight(12);
    // Starts hidden; setCompanion then matches it to the box, which its constructor hides, so the
    // gap only appears once setError gets non-blank text.
    gap->hide();
    m_cardLayout->addWidget(gap);
    auto *box = new SignInErrorBox(m_card);
    box->setCompanion(gap);
    m_cardLayout->addWidget(box);
    return box;
}

void SignInCardPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), qvtThemeAt(this).background);
}

// --- field --------------------------------------------------------------------

SignInField::SignInField(const QString &hint, Kind kind, qreal radius, QWidget *parent)
    : QWidget(parent)
{
    const ThemePalette &palette = qvtTheme();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_box = new FieldBox(this);
    // The box uses the page colour so it stands out from the card's surface colour.
    m_box->setLook(palette.background, radius);
    auto *inner = new QHBoxLayout(m_box);
    inner->setContentsMargins(10, 10, 10, 10);
    m_edit = new KitLineEdit(m_box);
    m_edit->setPlaceholderText(hint);
    m_edit->setAccessibleName(hint);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setFont(qvtFont(14));
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Text, palette.text);
    // Hint and typed text share one colour.
    pal.setColor(QPalette::PlaceholderText, palette.text);
    pal.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(pal);
    switch (kind) {
    case Kind::Email:
        m_edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
        break;
    case Kind::Phone:
        m_edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        break;
    case Kind::Password:
        m_edit->setEchoMode(QLineEdit::Password);
        m_edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        // The mask character is set through the style sheet.
        m_edit->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
        break;
    case Kind::Text:
        break;
    }
    inner->addWidget(m_edit);
    layout->addWidget(m_box);
    // Focusing the field hands focus to the line edit.
    setFocusProxy(m_edit);
    // textEdited is not emitted by setText, so edited reports only the user's typing.
    connect(m_edit, &QLineEdit::textEdited, this, &SignInField::edited);
}

QString SignInField::text() const
{
    return m_edit->text();
}

void SignInField::setText(const QString &text)
{
    // The equality check keeps the cursor and selection when the text is unchanged.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

// --- buttons ------------------------------------------------------------------

SignInLabelButton::SignInLabelButton(const QString &label, QWidget *parent)
    : LabelTapWidget(label, parent)
{
    setRippleRadius(8);
    setMinimumHeight(42);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SignInLabelButton::sizeHint() const
{
    // 16 px padding on each side of the label, fixed 42 high; a 100 px label gives 132 × 42.
    const QFontMetrics fm(qvtFont(15, 600));
    return QSize(fm.horizontalAdvance(label()) + 32, 42);
}

void SignInButton::setBusy(bool busy)
{
    m_busy = busy;
    setSpinning(busy);
    update();
}

void SignInButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QColor fill = qvtThemeAt(this).text;
    // A busy button stays at full colour even while disabled; only an idle disabled one fades to
    // 50 %.
    if (!isEnabled() && !m_busy)
        fill = qvtAlpha(fill, 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 8, 8);
    const QColor fg = qvtOnTextButtonColor();
    if (m_busy) {
        // The 18 × 18 ring sits centred: its corner is the centre minus 9 in each direction.
        paintSpinner(p, QRectF(box.center() - QPointF(9, 9), QSizeF(18, 18)), fg, 2);
    } else {
        p.setPen(fg);
        p.setFont(qvtFontIn(this, 15, 600));
        p.drawText(box, Qt::AlignCenter, label());
    }
    // The ripple is painted last, over the fill and the label or spinner.
    paintRipple(p, box);
}

void SignInOutlineButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = qvtThemeAt(this).text;
    if (!isEnabled())
        color = qvtAlpha(color, 0.5);
    // The half-pixel inset puts the 1 px outline on whole pixels, inside the widget's edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(color, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 8, 8);
    p.setPen(color);
    p.setFont(qvtFontIn(this, 15, 600));
    p.drawText(box, Qt::AlignCenter, label());
    paintRipple(p, box);
}

// --- link ---------------------------------------------------------------------

SignInLink::SignInLink(const QString &text, QWidget *parent)
    : TapWidget(parent)
    , m_text(text)
{
    setRippleRadius(6);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void SignInLink::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void SignInLink::setStrong(bool strong)
{
    m_strong = strong;
    update();
}

void SignInLink::setFontSize(qreal size)
{
    m_fontSize = size;
    updateGeometry();
}

void SignInLink::setMinimumTapHeight(int height)
{
    m_minHeight = height;
    updateGeometry();
}

QSize SignInLink::sizeHint() const
{
    const QFontMetrics fm(qvtFont(m_fontSize, 500));
    // The 16 matches the 8 px inset on each side used in paintEvent. With a line height of 20, 20
    // + 12 = 32 is below the 34 minimum, so the hint is 34 high.
    return QSize(fm.horizontalAdvance(m_text) + 16, std::max(m_minHeight, fm.height() + 12));
}

int SignInLink::heightForWidth(int width) const
{
    const QFontMetrics fm(qvtFont(m_fontSize, 500));
    // The wrap width is clamped to at least 1 for widths of 16 or less; 10000 only bounds the
    // measuring box.
    const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, width - 16), 10000), Qt::TextWordWrap, m_text);
    return std::max(m_minHeight, r.height() + 12);
}

void SignInLink::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor color = qvtThemeAt(this).text;
    // The alpha is set, not multiplied: 0.5 for a plain link, 1 for a strong one.
    color = qvtAlpha(color, m_strong ? 1.0 : 0.5);
    if (!isEnabled())
        color = qvtAlpha(color, color.alphaF() * 0.6);
    QFont font = qvtFontIn(this, m_fontSize, 500);
    font.setUnderline(m_strong);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(rect()).adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextWordWrap, m_text);
    paintRipple(p, QRectF(rect()));
}

// --- error box ----------------------------------------------------------------

SignInErrorBox::SignInErrorBox(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("signInError"));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(10, 10, 10, 10);
    setFont(qvtFont(13, 500));
    // Its own sheet: the theme's sheet gives every widget the text colour,
    // which a palette would not override.
    setStyleSheet(QStringLiteral("color: %1;").arg(kErrorRed.name()));
    hide();
}

void SignInErrorBox::setError(const QString &text)
{
    // The trimmed text decides: whitespace-only text hides the box and its companion.
    const bool shown = !text.trimmed().isEmpty();
    setText(text.trimmed());
    setVisible(shown);
    // Through the QPointer, a deleted companion is simply skipped.
    if (m_companion)
        m_companion->setVisible(shown);
}

void SignInErrorBox::setCompanion(QWidget *companion)
{
    m_companion = companion;
    // The companion copies the box's explicit hidden state at the moment it is attached.
    if (companion)
        companion->setVisible(!isHidden());
}

void SignInErrorBox::paintEvent(QPaintEvent *event)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(qvtAlpha(kErrorRed, 0.1));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    QLabel::paintEvent(event);
}

// --- ring ---------------------------------------------------------------------

ProgressRing::ProgressRing(int size, qreal stroke, QWidget *parent)
    : TapWidget(parent)
    , m_stroke(stroke)
{
    setObjectName(QStringLiteral("progressRing"));
    setFixedSize(size, size);
    // The ring spins from construction, at a fixed square size.
    setSpinning(true);
}

void ProgressRing::setInset(qreal inset)
{
    m_inset = inset;
    update();
}

void ProgressRing::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset shrinks the ring's square on all four sides; an invalid colour falls back to the
    // theme's text colour at each paint.
    paintSpinner(p, QRectF(rect()).adjusted(m_inset, m_inset, -m_inset, -m_inset),
                 m_color.isValid() ? m_color : qvtThemeAt(this).text, m_stroke);
}
