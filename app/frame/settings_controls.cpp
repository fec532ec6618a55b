/*
 * Builds the controls of the settings pages: section cards, a grid whose column count follows the
 * window width, text and colour fields, two kinds of select, add, save and icon buttons, tick rows
 * and a preparation-zone checklist. Most are painted by hand from the palette that qvtThemeAt
 * resolves for the widget at paint time, so a theme change shows at the next repaint. The tappable
 * controls derive from TapWidget and draw its ripple last, over their content. Fields and selects
 * report user changes through their onChanged callback instead of keeping a value of their own.
 * Labels are measured with qvtFontIn, so the size hints match what paintEvent draws.
 */
#include "frame/settings_controls.h"

#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/sign_in_kit.h"
#include "frame/site_buttons.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// A label painted in a theme role of the palette in force.
class ThemeLabel : public QWidget
{
public:
    ThemeLabel(const QString &text, qreal size, int weight, bool muted, QWidget *parent,
               Qt::Alignment align = Qt::AlignLeft)
        : QWidget(parent), m_text(text), m_size(size), m_weight(weight), m_muted(muted), m_align(align)
    {
        // The height is fixed to the font's line height from sizeHint; the width may vary.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(qvtFontIn(this, m_size, m_weight));
        // The width is rounded up, plus one pixel, so the hinted width is never narrower than the
        // measured text.
        return QSize(int(std::ceil(fm.horizontalAdvance(m_text))) + 1, int(std::ceil(fm.height())));
    }
    // A zero minimum width lets layouts squeeze the label, and paintEvent then elides the text
    // with an ellipsis.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The palette and font are looked up at each paint, so no colour is stored and a theme
        // switch shows at the next repaint.
        const ThemePalette &t = qvtThemeAt(this);
        const QFont font = qvtFontIn(this, m_size, m_weight);
        p.setFont(font);
        p.setPen(m_muted ? t.textMuted : t.text);
        // Only the horizontal part of the alignment is kept; text is always centred vertically.
        p.drawText(rect(), int(m_align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    qreal m_size;
    int m_weight;
    bool m_muted;
    Qt::Alignment m_align;
};

// The painted box of a select: fill, text, chevron.
class SelectBox : public TapWidget
{
public:
    // Colours are functions of the palette rather than fixed values, so the same box repaints
    // correctly after a theme switch.
    struct Look {
        std::function<QColor(const ThemePalette &)> fill, text, chevron;
        qreal radius = 8, fontSize = 13, chevronSize = 17;
        Qt::Alignment align = Qt::AlignLeft;
    };
    SelectBox(Look look, QWidget *parent) : TapWidget(parent), m_look(std::move(look))
    {
        // The ripple uses the same corner radius as the box, so it stays inside the rounded shape.
        setRippleRadius(m_look.radius);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setText(const QString &text)
    {
        m_text = text;
        // The accessible name follows the shown text.
        setAccessibleName(text);
        update();
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &t = qvtThemeAt(this);
        p.setPen(Qt::NoPen);
        p.setBrush(m_look.fill(t));
        p.drawRoundedRect(QRectF(rect()), m_look.radius, m_look.radius);
        const QFont font = qvtFontIn(this, m_look.fontSize);
        p.setFont(font);
        p.setPen(m_look.text(t));
        // The text gets 10 px of left padding and stops 6 px before the chevron. For a 200 px box
        // with a 17 px chevron, the text spans x 10 to 167 and the chevron 173 to 190.
        const QRectF tr(10, 0, width() - 20 - m_look.chevronSize - 6, height());
        p.drawText(tr, int(m_look.align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, tr.width()));
        // The chevron sits 10 px from the right edge, centred vertically.
        qvtPaintIcon(p, QRectF(width() - 10 - m_look.chevronSize, (height() - m_look.chevronSize) / 2, m_look.chevronSize, m_look.chevronSize),
                     qvtFeatherName(0xE92E), m_look.chevron(t));
        paintRipple(p, QRectF(rect()));
    }

private:
    Look m_look;
    QString m_text;
};

// Makes a line edit blend into a painted FieldBox, using the context's theme as it is at the call.
// The text colour goes in a stylesheet (HexArgb keeps the alpha) and the placeholder colour in the
// palette, so callers must call this again when the theme changes.
void bareEditor(KitLineEdit *edit, qreal fontSize, const QWidget *context)
{
    edit->setFont(qvtFontIn(context, fontSize));
    const ThemePalette &t = qvtThemeAt(context);
    edit->setStyleSheet(QStringLiteral("color: %1;").arg(t.text.name(QColor::HexArgb)));
    QPalette pal = edit->palette();
    pal.setColor(QPalette::PlaceholderText, t.textMuted);
    edit->setPalette(pal);
}

} // namespace

// ---- section card --------------------------------------------------------

SettingsSectionCard::SettingsSectionCard(Props props, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("qvtSettingsSectionCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);

    m_header = new QWidget(this);
    auto *row = new QHBoxLayout(m_header);
    // The 22 px bottom margin is 10 px of gap, the 2 px rule and another 10 px; paintEvent draws
    // the rule into that space.
    row->setContentsMargins(0, 0, 0, 10 + 2 + 10);
    row->setSpacing(0);
    auto *title = new PageTitle({.text = props.title, .style = {18, 600}, .maxLines = 2, .ellipsis = true}, m_header);
    // Ignored horizontal policy stops a long title from widening the card; the title wraps to two
    // lines and then elides.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    if (props.trailing) {
        m_header->setMinimumHeight(30 + 22);
        // Pads so the trailing area takes at least 96 px. A 60 px trailing widget gets 36 px of
        // spacing before it, and one of 120 px gets none.
        row->addSpacing(96 - props.trailing->sizeHint().width() > 0 ? 96 - props.trailing->sizeHint().width() : 0);
        props.trailing->setParent(m_header);
        row->addWidget(props.trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    column->addWidget(m_header);
    if (props.child) {
        props.child->setParent(this);
        column->addWidget(props.child);
    }
    // The stretch keeps the content at the top when the card is taller than it needs, for example
    // in a grid row matched to a taller neighbour.
    column->addStretch(1);
}

void SettingsSectionCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &t = qvtThemeAt(this);
    p.setPen(Qt::NoPen);
    p.setBrush(t.surface);
    p.drawRoundedRect(QRectF(rect()), ThemeMetrics::radius, ThemeMetrics::radius);
    // The header's 2 px line sits 10 under its content, 10 above the child.
    const QRect h = m_header->geometry();
    // h.bottom() + 1 is the header's bottom edge, and the rule fills the 2 px that start 12 above
    // it. A header ending at y 80 gets the rule at y 68 to 70.
    p.fillRect(QRectF(h.left(), h.bottom() + 1 - 12, h.width(), 2), t.border);
}

// ---- responsive grid -----------------------------------------------------

SettingsResponsiveGrid::SettingsResponsiveGrid(QList<QWidget *> children, QWidget *parent)
    : QWidget(parent), m_children(std::move(children))
{
    // Children are positioned by hand in place(), not by a layout.
    for (QWidget *c : m_children)
        c->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int SettingsResponsiveGrid::columnsFor(const QSizeF &window)
{
    // One column on phone sizes, three from a 1060 px window width, otherwise two. A non-phone
    // window 1000 px wide gives two columns.
    if (qvtIsPhoneSize(window))
        return 1;
    return window.width() >= 1060 ? 3 : 2;
}

int SettingsResponsiveGrid::columns() const
{
    // Uses the window's size, not the grid's own width, so the grid matches the page's
    // breakpoints.
    return columnsFor(qvtWindowSize(this));
}

namespace {
int childHeight(QWidget *w, int width)
{
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}
} // namespace

int SettingsResponsiveGrid::heightForWidth(int width) const
{
    const int cols = columns();
    // Columns share the width minus the 10 px gaps: 700 px over 2 columns gives cells of 345.
    const qreal cell = (width - 10.0 * (cols - 1)) / cols;
    int total = 0;
    // Each row is as tall as its tallest child. Rows are separated by 10 px, with no gap before
    // the first or after the last.
    for (qsizetype i = 0; i < m_children.size(); i += cols) {
        int rowH = 0;
        for (qsizetype j = i; j < qMin<qsizetype>(i + cols, m_children.size()); ++j)
            rowH = qMax(rowH, childHeight(m_children[j], int(cell)));
        total += rowH + (i > 0 ? 10 : 0);
    }
    return total;
}

QSize SettingsResponsiveGrid::sizeHint() const
{
    // Falls back to 600 px before the grid has a width of its own.
    const int w = width() > 0 ? width() : 600;
    return QSize(w, heightForWidth(w));
}

void SettingsResponsiveGrid::place()
{
    const int cols = columns();
    m_lastColumns = cols;
    // Whole pixels, equal for every share (the remainder stays at the right).
    const int cell = qMax(0, (width() - 10 * (cols - 1)) / cols);
    int y = 0;
    for (qsizetype i = 0; i < m_children.size(); i += cols) {
        int rowH = 0;
        const qsizetype end = qMin<qsizetype>(i + cols, m_children.size());
        for (qsizetype j = i; j < end; ++j)
            rowH = qMax(rowH, childHeight(m_children[j], cell));
        for (qsizetype j = i; j < end; ++j) {
            const int c = int(j - i);
            // Column c starts at c × (cell + 10), and every child in a row gets the row's full
            // height.
            m_children[j]->setGeometry(c * (cell + 10), y, cell, rowH);
        }
        y += rowH + 10;
    }
}

void SettingsResponsiveGrid::resizeEvent(QResizeEvent *)
{
    place();
}

bool SettingsResponsiveGrid::event(QEvent *event)
{
    // Showing or reparenting can put the grid in a different top-level window, whose width decides
    // the column count.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        // The window's width decides the columns: follow its resizes.
        QWidget *w = window();
        // When the grid is its own window, no filter is installed. On a window change, the old
        // window's filter is removed first, so resizes are never watched twice.
        if (w != this && w != m_watchedWindow) {
            if (m_watchedWindow)
                m_watchedWindow->removeEventFilter(this);
            m_watchedWindow = w;
            w->installEventFilter(this);
        }
    }
    // Children asking for a new layout, for example after a size-hint change, are placed again.
    if (event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::event(event);
}

bool SettingsResponsiveGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Only a window resize that changes the column count triggers this. Resizes that keep the
    // count reach the grid through its own resizeEvent.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize && columns() != m_lastColumns) {
        // updateGeometry makes the parent layout ask heightForWidth again with the new column
        // count.
        updateGeometry();
        place();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- field ---------------------------------------------------------------

SettingsField::SettingsField(Props props, QWidget *parent) : QWidget(parent), m_props(std::move(props))
{
    qvtInstallTapOutsideUnfocus();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    m_label = new ThemeLabel(m_props.label, 12, 600, true, this);
    column->addWidget(m_label);
    m_box = new FieldBox(this);
    // The 36 px box minus 9 px top and bottom margins leaves 18 px for the edit.
    m_box->setFixedHeight(36);
    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(10, 9, 10, 9);
    m_edit = new KitLineEdit(m_box);
    row->addWidget(m_edit);
    column->addWidget(m_box);
    // Input method hints only steer an on-screen keyboard; they do not filter typed text.
    if (m_props.keyboardType == KeyboardKind::Number)
        m_edit->setInputMethodHints(Qt::ImhDigitsOnly);
    else if (m_props.keyboardType == KeyboardKind::DecimalUnsigned)
        m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    qvtAttachFormatters(m_edit, m_props.inputFormatters);
    // textEdited, unlike textChanged, is not emitted by setText, so a value pushed in by the page
    // is not reported back through onChanged.
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        if (m_props.onChanged)
            m_props.onChanged(m_edit->text());
    });
    // Pressing return drops focus from the edit.
    connect(m_edit, &QLineEdit::returnPressed, m_edit, [e = m_edit] { e->clearFocus(); });
    applyTheme();
}

void SettingsField::applyTheme()
{
    m_box->setLook(qvtThemeAt(this).background, 8);
    bareEditor(m_edit, 13, this);
}

void SettingsField::changeEvent(QEvent *event)
{
    // A palette change or a new parent can change the theme qvtThemeAt resolves, so the box and
    // the editor take their colours again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        applyTheme();
    QWidget::changeEvent(event);
}

QString SettingsField::text() const { return m_edit->text(); }
void SettingsField::setText(const QString &text)
{
    // Skipping equal text stops QLineEdit::setText from moving the cursor and clearing the
    // selection while the user types.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

// ---- selects -------------------------------------------------------------

SettingsSelect::SettingsSelect(Props props, QWidget *parent) : QWidget(parent), m_props(std::move(props))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    // The label and the box default to left alignment, while openPicker defaults the picker to
    // centred.
    const Qt::Alignment align = m_props.textAlign.value_or(Qt::AlignLeft);
    column->addWidget(new ThemeLabel(m_props.label, 12, 600, true, this, align));
    SelectBox::Look look;
    look.fill = [](const ThemePalette &t) { return t.background; };
    look.text = [](const ThemePalette &t) { return t.text; };
    look.chevron = [](const ThemePalette &t) { return t.textMuted; };
    look.align = align;
    auto *box = new SelectBox(look, this);
    box->setFixedHeight(int(qvtSelectHeight(m_props.height)));
    box->setText(shownText());
    box->setTapAction([this] { openPicker(); });
    m_box = box;
    // With a trailing widget, the box and that widget share a row, and the box takes the remaining
    // width.
    if (m_props.trailing) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(box, 1);
        m_props.trailing->setParent(this);
        row->addWidget(m_props.trailing);
        column->addLayout(row);
    } else {
        column->addWidget(box);
    }
}

QString SettingsSelect::effectiveValue() const
{
    // With no items, the value stands as given. Otherwise a value absent from the items falls back
    // to the first item: value "x" with items "a" and "b" gives "a".
    if (m_props.items.isEmpty())
        return m_props.value;
    for (const QVTModalSelectItem &i : m_props.items) {
        if (i.value.toString() == m_props.value)
            return m_props.value;
    }
    return m_props.items.first().value.toString();
}

QString SettingsSelect::shownText() const
{
    const QString v = effectiveValue();
    // Shows the matching item's label, or the value itself when that label is empty or no item
    // matches.
    for (const QVTModalSelectItem &i : m_props.items) {
        if (i.value.toString() == v && !i.label.isEmpty())
            return i.label;
    }
    return v;
}

QCoro::Task<> SettingsSelect::openPicker()
{
    // Guards against the widget being deleted while the picker is open.
    QPointer<SettingsSelect> self(this);
    ModalSelectPickerOptions options;
    const Qt::Alignment align = m_props.textAlign.value_or(Qt::AlignCenter);
    options.textAlign = align;
    // A left-aligned select lists its options on the left; any other alignment centres them.
    options.optionAlignment = (align & Qt::AlignLeft) ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter;
    std::optional<QVariant> chosen;
    try {
        QCoro::Task<std::optional<QVariant>> picker = qvtOpenModalSelectPicker(this, effectiveValue(), m_props.items, options);
        chosen = co_await std::move(picker);
    } catch (...) {
        co_return;
    }
    // Nothing happens on a cancel (empty chosen), on a destroyed widget or without a callback.
    if (!self || !chosen || !m_props.onChanged)
        co_return;
    // The callback is copied first, so it stays alive even if calling it destroys this widget.
    auto onChanged = m_props.onChanged;
    onChanged(chosen->toString());
}

SettingsModalSelect::SettingsModalSelect(Props props, QWidget *parent) : QWidget(parent), m_props(std::move(props))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // This select uses fixed kit colours that ignore the palette, so it looks the same on both
    // themes.
    column->addWidget(new LabelWithParent({m_props.label, QString(), {12, 400, qvtAlpha(KitColor::navy, 0.7)}}, this));
    SelectBox::Look look;
    look.fill = [](const ThemePalette &) { return KitColor::paleFill; };
    look.text = [](const ThemePalette &) { return KitColor::navy; };
    look.chevron = [](const ThemePalette &) { return qvtAlpha(KitColor::navy, 0.7); };
    look.radius = 6;
    look.chevronSize = 16;
    auto *box = new SelectBox(look, this);
    box->setFixedHeight(36);
    box->setText(shownText());
    // When disabled, the box gets no tap action, so the picker cannot open.
    if (m_props.enabled)
        box->setTapAction([this] { openPicker(); });
    m_box = box;
    column->addWidget(box);
}

QString SettingsModalSelect::effectiveValue() const
{
    for (const QVTModalSelectItem &i : m_props.items) {
        if (i.value.toString() == m_props.value)
            return m_props.value;
    }
    // Same choice as SettingsSelect: the value when it is among the items, otherwise the first
    // item, or the raw value with no items.
    return m_props.items.isEmpty() ? m_props.value : m_props.items.first().value.toString();
}

QString SettingsModalSelect::shownText() const
{
    const QString v = effectiveValue();
    for (const QVTModalSelectItem &i : m_props.items) {
        // Unlike SettingsSelect, a matching item's label is returned even when it is empty.
        if (i.value.toString() == v)
            return i.label;
    }
    return v;
}

QCoro::Task<> SettingsModalSelect::openPicker()
{
    QPointer<SettingsModalSelect> self(this);
    std::optional<QVariant> chosen;
    try {
        QCoro::Task<std::optional<QVariant>> picker = qvtOpenModalSelectPicker(this, effectiveValue(), m_props.items);
        chosen = co_await std::move(picker);
    } catch (...) {
        co_return;
    }
    if (!self || !chosen || !m_props.onChanged)
        co_return;
    auto onChanged = m_props.onChanged;
    onChanged(chosen->toString());
}

// ---- colour field --------------------------------------------------------

QColor SettingsColorField::parseColor(const QString &text, const QColor &fallback)
{
    // Accepts only "#rrggbb" with six hex digits or "rgb(r, g, b)" with optional spaces, after
    // trimming. Anything else, such as three-digit hex, returns fallback.
    static const QRegularExpression hex(QStringLiteral("^#([0-9a-fA-F]{6})$"));
    static const QRegularExpression rgb(
        QStringLiteral("^rgb\\(\\s*([0-9]{1,3})\\s*,\\s*([0-9]{1,3})\\s*,\\s*([0-9]{1,3})\\s*\\)$"));
    const QString t = text.trimmed();
    if (const auto m = hex.match(t); m.hasMatch()) {
        // "#c0392b" reads as 0xC0392B and splits into (192, 57, 43).
        const uint v = m.captured(1).toUInt(nullptr, 16);
        return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
    }
    if (const auto m = rgb.match(t); m.hasMatch()) {
        // Each component is capped at 255, so "rgb(300, 0, 0)" gives a red of 255; the pattern
        // admits no sign, so none is negative.
        auto part = [&](int i) { return qMin(255, m.captured(i).toInt()); };
        return QColor(part(1), part(2), part(3));
    }
    return fallback;
}

namespace {
class Swatch : public QWidget
{
public:
    Swatch(SettingsColorField *field, QWidget *parent) : QWidget(parent), m_field(field) { setFixedSize(28, 28); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(qvtThemeAt(this).border, 1));
        // The colour is parsed from the field's current text at each paint.
        p.setBrush(m_field->swatchColor());
        // The half-pixel inset keeps the 1 px border crisp and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    }

private:
    SettingsColorField *m_field;
};
} // namespace

SettingsColorField::SettingsColorField(Props props, QWidget *parent) : QWidget(parent), m_props(std::move(props))
{
    qvtInstallTapOutsideUnfocus();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    column->addWidget(new ThemeLabel(m_props.label, 12, 600, true, this));
    m_box = new FieldBox(this);
    m_box->setFixedHeight(36);
    m_box->setLook(qvtThemeAt(this).background, 8);
    auto *row = new QHBoxLayout(m_box);
    // The 42 px left margin leaves room for the swatch, placed at x 5 and 28 px wide.
    row->setContentsMargins(42, 9, 10, 9);
    m_edit = new KitLineEdit(m_box);
    m_edit->setPlaceholderText(m_props.placeholder);
    row->addWidget(m_edit);
    m_swatch = new Swatch(this, m_box);
    // Placed by hand rather than in the row; y 4 centres the 28 px swatch in the 36 px box.
    m_swatch->move(5, 4);
    column->addWidget(m_box);
    bareEditor(m_edit, 13, this);
    // Typed or set by the page: the swatch follows at once.
    connect(m_edit, &QLineEdit::textChanged, m_swatch, qOverload<>(&QWidget::update));
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        if (m_props.onChanged)
            m_props.onChanged(m_edit->text());
    });
    connect(m_edit, &QLineEdit::returnPressed, m_edit, [e = m_edit] { e->clearFocus(); });
    // Left alone, a value wider than the field shows from its start: a line
    // edit keeps the end in view (":0392b" for "#c0392b").
    connect(m_edit, &QLineEdit::editingFinished, m_edit, [e = m_edit] { e->home(false); });
}

QString SettingsColorField::text() const { return m_edit->text(); }
void SettingsColorField::setText(const QString &text)
{
    if (m_edit->text() != text) {
        m_edit->setText(text);
        // Scrolls to the start only when the user is not editing, so focused typing keeps its
        // cursor.
        if (!m_edit->hasFocus())
            m_edit->home(false);
    }
}
// Text that is not a valid colour shows the fallback colour.
QColor SettingsColorField::swatchColor() const { return parseColor(m_edit->text(), m_props.fallbackColor); }

// ---- buttons -------------------------------------------------------------

SettingsAddButton::SettingsAddButton(Props props, QWidget *parent) : TapWidget(parent), m_props(std::move(props))
{
    setRippleRadius(5);
    setFixedHeight(30);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // onTap may be empty; contentColor then mutes the icon and the label.
    setTapAction(m_props.onTap);
    setAccessibleName(m_props.label);
}

QColor SettingsAddButton::contentColor() const
{
    const ThemePalette &t = qvtThemeAt(this);
    return m_props.onTap ? t.text : t.textMuted;
}

QSize SettingsAddButton::sizeHint() const
{
    const QFontMetricsF fm(qvtFontIn(this, 14));
    // The width is 8 px of padding, an 18 px icon, a 5 px gap, the label and 8 px of padding,
    // rounded up plus one pixel.
    return QSize(int(std::ceil(8 + 18 + 5 + fm.horizontalAdvance(m_props.label) + 8)) + 1, 30);
}

void SettingsAddButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(qvtThemeAt(this).border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    const QColor c = contentColor();
    qvtPaintIcon(p, QRectF(8, (height() - 18) / 2.0, 18, 18), qvtFeatherName(0xE9BC), c);
    p.setFont(qvtFontIn(this, 14));
    p.setPen(c);
    // The label box starts after the padding, icon and gap (31 px) and leaves 8 px on the right.
    p.drawText(QRectF(8 + 18 + 5, 0, width() - 39, height()), Qt::AlignLeft | Qt::AlignVCenter, m_props.label);
    paintRipple(p, QRectF(rect()));
}

namespace {
class SaveBox : public TapWidget
{
public:
    SaveBox(const QString &label, bool busy, QWidget *parent) : TapWidget(parent), m_label(label), m_busy(busy)
    {
        setRippleRadius(8);
        setFixedHeight(36);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Spinning while busy drives the spinner's animation.
        setSpinning(busy);
        setAccessibleName(label);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(qvtFontIn(this, 14));
        // The label width plus 14 px of padding on each side.
        return QSize(int(std::ceil(fm.horizontalAdvance(m_label))) + 28 + 1, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &t = qvtThemeAt(this);
        p.setPen(Qt::NoPen);
        p.setBrush(t.text);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        if (m_busy) {
            // Drawn in the label's colour so that it shows on both themes.
            paintSpinner(p, QRectF((width() - 16) / 2.0, 10, 16, 16), t.background, 2);
        } else {
            p.setFont(qvtFontIn(this, 14));
            p.setPen(t.background);
            p.drawText(QRectF(rect()).adjusted(14, 0, -14, 0), Qt::AlignCenter, m_label);
        }
        paintRipple(p, QRectF(rect()));
    }

private:
    QString m_label;
    bool m_busy;
};
} // namespace

SettingsSaveButton::SettingsSaveButton(Props props, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    m_button = new SaveBox(props.label, props.busy, this);
    // A busy button gets no tap action, so a press during a save does nothing.
    if (!props.busy && props.onPressed)
        m_button->setTapAction(props.onPressed);
    row->addWidget(m_button);
}

SettingsIconButton::SettingsIconButton(Props props, QWidget *parent) : TapWidget(parent), m_props(std::move(props))
{
    setRippleRadius(5);
    setFixedSize(m_props.size);
    setTapAction(m_props.onTap);
}

void SettingsIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &t = qvtThemeAt(this);
    p.setPen(QPen(t.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    const qreal s = m_props.iconSize;
    qvtPaintIcon(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), m_props.icon, iconColor());
    paintRipple(p, QRectF(rect()));
}

QColor SettingsIconButton::iconColor() const
{
    // Without a colour in the props, the icon takes the theme's text colour.
    return m_props.color.value_or(qvtThemeAt(this).text);
}

// ---- tick rows -----------------------------------------------------------

TickRow::TickRow(Kind kind, Props props, QWidget *parent) : TapWidget(parent), m_kind(kind), m_props(std::move(props))
{
    setRippleRadius(10);
    setTapAction(m_props.onTap);
    setAccessibleName(m_props.label);
    // Compact command rows hug their text; every other row stretches to the available width.
    const bool hugs = m_kind == Kind::Command && m_props.compact;
    setSizePolicy(hugs ? QSizePolicy::Maximum : QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QMargins TickRow::padding() const
{
    if (m_kind == Kind::Command && m_props.compact)
        return QMargins(8, 6, 8, 6);
    return QMargins(10, 8, 10, 8);
}

QFont TickRow::labelFont() const
{
    return qvtFontIn(this, (m_kind == Kind::Command && m_props.compact) ? 12 : 13);
}

int TickRow::labelFlags() const
{
    return Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
}

QRectF TickRow::labelRect(int width, int height) const
{
    const QMargins pad = padding();
    // The label starts after the padding, the 18 px tick and a 10 px gap; its width subtracts
    // those 28 px and never drops below 1.
    return QRectF(pad.left() + 18 + 10, pad.top(), qMax(1, width - pad.left() - 28 - pad.right()),
                  qMax(0, height - pad.top() - pad.bottom()));
}

int TickRow::heightForWidth(int width) const
{
    const QFontMetricsF fm(labelFont());
    const QRectF lr = labelRect(width, 0);
    // Measures the label word-wrapped at the label width, in a box tall enough that the height
    // never cuts it.
    qreal textH = fm.boundingRect(QRectF(0, 0, lr.width(), 1e6), labelFlags(), m_props.label).height();
    if (m_kind == Kind::Print)
        textH = textH / fm.lineSpacing() * fm.height() * 1.35;
    else if (!m_props.wrap)
        textH = qMin(textH, 2 * fm.lineSpacing());
    const QMargins pad = padding();
    // A row is never shorter than the 18 px tick plus padding.
    return int(std::ceil(qMax<qreal>(18, textH))) + pad.top() + pad.bottom();
}

QSize TickRow::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    const QMargins pad = padding();
    // The hinted width fits the label on one line, and the height is then computed for that width.
    const int w = int(std::ceil(pad.left() + 28 + fm.horizontalAdvance(m_props.label) + pad.right())) + 1;
    return QSize(w, heightForWidth(w));
}

void TickRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &t = qvtThemeAt(this);
    const QRectF outer = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(t.background);
    p.drawRoundedRect(outer, 10, 10);

    const QMargins pad = padding();
    // The 16.5 px box is inset 0.75 px, so the 1.5 px pen stays within the 18 px tick area.
    const QRectF tick(pad.left() + 0.75, (height() - 18) / 2.0 + 0.75, 16.5, 16.5);
    if (m_props.checked) {
        p.setPen(QPen(t.text, 1.5));
        p.setBrush(t.text);
    } else {
        p.setPen(QPen(t.border, 1.5));
        p.setBrush(Qt::NoBrush);
    }
    p.drawRoundedRect(tick, 6, 6);
    if (m_props.checked) {
        // Command rows draw a bold check character; other kinds draw an icon in the surface
        // colour.
        if (m_kind == Kind::Command) {
            p.setFont(qvtFontIn(this, 12, 700));
            p.setPen(t.background);
            p.drawText(tick, Qt::AlignCenter, QStringLiteral("✓"));
        } else {
            qvtPaintIcon(p, tick.adjusted(2.25, 2.25, -2.25, -2.25), qvtFeatherName(0xE92D), t.surface);
        }
    }
    const QFont font = labelFont();
    p.setFont(font);
    p.setPen(m_props.checked ? t.text : t.textMuted);
    const QRectF lr = labelRect(width(), height());
    const QFontMetricsF fm(font);
    QString text = m_props.label;
    if (m_kind == Kind::Command && !m_props.wrap) {
        // At most two lines, the second cut with an ellipsis.
        const QRectF full = fm.boundingRect(QRectF(0, 0, lr.width(), 1e6), labelFlags(), text);
        // The 0.5 px tolerance absorbs rounding, so exactly two lines are not treated as overflow.
        if (full.height() > 2 * fm.lineSpacing() + 0.5) {
            // QTextLayout finds where the first line breaks at the label width. The rest is elided
            // to one line and joined after a forced line break.
            QTextLayout lines(text, font);
            lines.beginLayout();
            QTextLine first = lines.createLine();
            first.setLineWidth(lr.width());
            lines.endLayout();
            const QString head = text.left(first.textLength());
            const QString tail = fm.elidedText(text.mid(first.textLength()), Qt::ElideRight, lr.width());
            text = head.trimmed() + QChar::LineSeparator + tail;
        }
    }
    p.drawText(lr, labelFlags(), text);
    paintRipple(p, outer);
}

// ---- zone checks ---------------------------------------------------------

ThemePalette ArticlePreparationZoneChecks::localPalette()
{
    // Starts from the light palette and overrides the roles the rows paint with, so the checklist
    // looks the same on both themes. Muted text is also ink, so unchecked labels are not dimmed.
    ThemePalette p = ThemePalette::light();
    p.background = KitColor::paleFill;
    p.surface = KitColor::white;
    p.text = KitColor::ink;
    p.textMuted = KitColor::ink;
    p.border = qvtAlpha(KitColor::ink, 0.25);
    return p;
}

ArticlePreparationZoneChecks::ArticlePreparationZoneChecks(Props props, QWidget *parent)
    : ThemeScope(localPalette(), parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new LabelWithParent({QStringLiteral("Zones de préparation"), QString(), {12, 500, KitColor::ink}}, this));
    for (const PreparationZone &zone : props.zones) {
        column->addSpacing(5);
        // The id and the callback are copied into each row's lambda, so they outlive props.
        const qint64 id = zone.id;
        auto onToggle = props.onToggle;
        auto *row = new SettingsPrintCheck({.label = zone.name,
                                            .checked = props.selectedIds.contains(zone.id),
                                            .onTap = [onToggle, id] {
                                                if (onToggle)
                                                    onToggle(id);
                                            }},
                                           this);
        column->addWidget(row);
    }
}

QLabel *qvtSettingsLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    // Word wrap is on, and the colour goes through the palette's WindowText role.
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

ProgressRing *qvtSettingsSpinner(const QString &objectName, QWidget *parent)
{
    auto *ring = new ProgressRing(36, 3, parent);
    ring->setObjectName(objectName);
    ring->setInset(3);
    return ring;
}
