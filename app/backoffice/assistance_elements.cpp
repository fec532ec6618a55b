/*
 * Builds the shared widgets of the assistance screens and the grid that places them. Status and
 * priority strings map to a notice tone, and a tone maps to a colour that toned badges use. Each
 * card carries a span. The responsive grid collects the spans, asks qvtAssistanceGridPlace for
 * rectangles at its current width, and sets each card's geometry from them on resize and on layout
 * requests. Select fields only paint a label and a value; a tap runs the caller's action, which
 * may await qvtOpenAssistanceSelect to pick a new value.
 */
#include "backoffice/assistance_elements.h"

#include "frame/icons.h"
#include "frame/modal_select.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Spacing in pixels, used both as a card's inner margin and as the gap between grid columns and
// rows; the width and span arithmetic in qvtAssistanceGridPlace depends on it.
constexpr int assistanceGap = 14;

QLabel *assistanceText(const QString &text, qreal size, int weight, const QColor &color, QWidget *parent)
{
    return qvtPlainLabel(text, size, weight, color, parent);
}

} // namespace

// ---- tones ---------------------------------------------------------------------

QVTNoticeTone qvtAssistanceStatusTone(const QString &status)
{
    // Comparisons are exact and case-sensitive, so an empty, unknown or differently cased status
    // falls through to danger.
    if (status == "closed"_L1)
        return QVTNoticeTone::success;
    if (status == "waiting_client"_L1 || status == "waiting_support"_L1)
        return QVTNoticeTone::warning;
    return QVTNoticeTone::danger;
}

QVTNoticeTone qvtAssistancePriorityTone(const QString &priority)
{
    // Any other priority, including an empty one, falls through to warning.
    if (priority == "urgent"_L1 || priority == "high"_L1)
        return QVTNoticeTone::danger;
    if (priority == "low"_L1)
        return QVTNoticeTone::success;
    return QVTNoticeTone::warning;
}

QColor qvtAssistanceToneColor(QVTNoticeTone tone)
{
    // The colour is read from the tone's notice background as an ARGB value, so its alpha is kept;
    // toned badges then reuse it at 12 % for their fill.
    return QColor::fromRgba(qvtNoticeBackground(tone));
}

// ---- card ----------------------------------------------------------------------

AssistanceCard::AssistanceCard(QWidget *content, int span, QWidget *parent)
    : QFrame(parent)
    , m_content(content)
    , m_span(span)
{
    setObjectName(u"assistanceCard"_s);
    auto *layout = new QVBoxLayout(this);
    // The margin equals the grid gap, so content sits 14 pixels inside the rounded outline.
    layout->setContentsMargins(assistanceGap, assistanceGap, assistanceGap, assistanceGap);
    // The content is reparented into the card, so Qt deletes it with the card; a null content
    // leaves an empty card showing only its margins.
    if (content) {
        content->setParent(this);
        layout->addWidget(content);
    }
}

void AssistanceCard::paintEvent(QPaintEvent *)
{
    const ThemePalette &theme = qvtThemeAt(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.border, 1));
    p.setBrush(theme.surface);
    // The half-pixel inset centres the 1-pixel pen on whole pixels, so the outline is crisp and
    // not clipped at the widget edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

// ---- header ----------------------------------------------------------------------

AssistanceCardHeader::AssistanceCardHeader(const QString &title, const QString &note, QWidget *parent)
    : QWidget(parent)
{
    // The muted note colour and the rule colour are read once from the parent's theme, at
    // construction.
    const ThemePalette &theme = qvtThemeAt(parent);
    auto *column = new QVBoxLayout(this);
    // The bottom margin of 12 leaves space between the rule and whatever follows in the card.
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    PageTitle::Props props;
    props.text = title;
    props.style.size = 18;
    props.style.weight = 800;
    auto *titleWidget = new PageTitle(props, this);
    titleWidget->setObjectName(u"assistanceCardTitle"_s);
    // Stretch 1 gives the title all free width, so the note keeps its natural width at the right,
    // centred vertically.
    row->addWidget(titleWidget, 1);
    m_note = assistanceText(note, 12, 500, theme.textMuted, this);
    m_note->setObjectName(u"assistanceCardNote"_s);
    row->addWidget(m_note, 0, Qt::AlignVCenter);
    column->addLayout(row);
    auto *rule = new QFrame(this);
    // The rule is a 2-pixel frame filled with the border colour through its palette;
    // autoFillBackground is needed for the Window colour to be painted at all.
    rule->setFixedHeight(2);
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, theme.border);
    rule->setPalette(pal);
    column->addWidget(rule);
}

void AssistanceCardHeader::setNote(const QString &note)
{
    // Only the note can change after construction; the title stays fixed.
    m_note->setText(note);
}

AssistanceColumnLabel::AssistanceColumnLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    // The font and the muted colour are taken from the parent's theme once, when the label is
    // made.
    setFont(qvtFontIn(parent, 12, 700));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, qvtThemeAt(parent).textMuted);
    setPalette(pal);
}

AssistanceTicketTitle::AssistanceTicketTitle(const QVTSupportTicket &ticket, QWidget *parent)
    : QWidget(parent)
{
    const ThemePalette &theme = qvtThemeAt(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel *subject = assistanceText(ticket.subject, 15, 800, theme.text, this);
    subject->setObjectName(u"ticketSubject"_s);
    // Word wrap lets a long subject take several lines instead of widening its column.
    subject->setWordWrap(true);
    column->addWidget(subject);
    // The second line reads code, bullet, last activity; the separator shows even when either
    // field is empty.
    QLabel *line = assistanceText(ticket.code + u" • "_s + ticket.last_activity, 12, 400, theme.textMuted, this);
    line->setObjectName(u"ticketCodeLine"_s);
    column->addWidget(line);
}

// ---- badge -------------------------------------------------------------------------

AssistanceBadge::AssistanceBadge(const QString &label, const QColor &color, const QColor &background,
                                 QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_color(color)
    , m_background(background)
{
    setObjectName(u"assistanceBadge"_s);
    setFont(qvtFontIn(parent, 12, 800));
    // Maximum width lets the badge shrink below its hint, down to minimumSizeHint, but never grow;
    // the height stays fixed.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

AssistanceBadge *AssistanceBadge::toned(const QString &label, QVTNoticeTone tone, QWidget *parent)
{
    const QColor color = qvtAssistanceToneColor(tone);
    // The fill is the same colour as the text at 12 % opacity.
    return new AssistanceBadge(label, color, qvtAlpha(color, 0.12), parent);
}

QSize AssistanceBadge::sizeHint() const
{
    const QFontMetrics fm(font());
    // The width is the text advance plus 18 for the 9-pixel side paddings used in paintEvent, plus
    // 2 for the outline; the height adds the 5-pixel top and bottom paddings. For example, a
    // 40-pixel label gives a width of 60.
    return {fm.horizontalAdvance(m_label) + 18 + 2, fm.height() + 10};
}

QSize AssistanceBadge::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    // The badge may shrink to 40 pixels, or to its full hint when that is smaller; paintEvent
    // elides the text to fit.
    return {std::min(sizeHint().width(), 40), fm.height() + 10};
}

void AssistanceBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(qvtAlpha(m_color, 0.18), 1));
    p.setBrush(m_background);
    // A corner radius of half the height makes both ends fully round.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(m_color);
    p.setFont(font());
    // The text box keeps the 9- and 5-pixel paddings that sizeHint reserved; elidedText adds an
    // ellipsis when the badge has been squeezed below its hint.
    const QRect textBox = rect().adjusted(9, 5, -9, -5);
    p.drawText(textBox, Qt::AlignCenter, QFontMetrics(font()).elidedText(m_label, Qt::ElideRight, textBox.width()));
}

// ---- select field ------------------------------------------------------------------

AssistanceSelectField::AssistanceSelectField(const QString &label, const QString &value, std::function<void()> onTap,
                                             QWidget *parent)
    : TapWidget(parent)
    , m_label(label)
    , m_value(value)
{
    setObjectName(u"assistanceSelect"_s);
    // TapWidget runs this action on tap. The field keeps no choice logic of its own, so the caller
    // must call setValueText once a new value is chosen.
    setTapAction(std::move(onTap));
    setRippleRadius(12);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AssistanceSelectField::setValueText(const QString &value)
{
    // An unchanged text skips the repaint.
    if (value == m_value)
        return;
    m_value = value;
    update();
}

QSize AssistanceSelectField::sizeHint() const
{
    // The fixed height of 56 fits the small label line above the value line.
    return {180, 56};
}

QSize AssistanceSelectField::minimumSizeHint() const
{
    return {80, 56};
}

void AssistanceSelectField::paintEvent(QPaintEvent *)
{
    const ThemePalette &theme = qvtThemeAt(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(theme.border, 1));
    p.setBrush(theme.background);
    p.drawRoundedRect(box, 12, 12);
    const QFont labelFont = qvtFontIn(this, 11, 500);
    p.setFont(labelFont);
    p.setPen(theme.textMuted);
    // The label and the value both start at x 12 and end at width − 36, which leaves 6 pixels
    // before the 18-pixel chevron drawn from width − 30.
    p.drawText(QRect(12, 6, width() - 48, QFontMetrics(labelFont).height()), Qt::AlignLeft | Qt::AlignVCenter,
               m_label);
    const QFont valueFont = qvtFontIn(this, 14, 500);
    p.setFont(valueFont);
    p.setPen(theme.text);
    // The value fills the lower half; at height 56 it spans y 26 to 50.
    const QRect valueBox(12, height() / 2 - 2, width() - 48, height() / 2 - 4);
    p.drawText(valueBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(valueFont).elidedText(m_value, Qt::ElideRight, valueBox.width()));
    qvtPaintIcon(p, QRectF(width() - 30, height() / 2.0 - 9, 18, 18), u"chevron-down"_s, theme.textMuted);
    // The ripple is drawn last, over the text and chevron, within the field's box.
    paintRipple(p, box);
}

QCoro::Task<> qvtOpenAssistanceSelect(QWidget *context, QVTSupportLabels options, QString current,
                                      std::function<void(const QString &)> onChosen)
{
    QList<QVTModalSelectItem> items;
    // Each option pair becomes an item whose value is the first element and whose text is the
    // second, in the given order; the third member is left empty.
    for (const auto &entry : options)
        items.append({QVariant(entry.first), entry.second, QString()});
    // The current value is passed as a QVariant so the picker can mark the matching item.
    auto pending = qvtOpenModalSelectPicker(context, QVariant(current), items);
    // The options, current value and callback are parameters held by value, so they stay in the
    // coroutine frame while it waits.
    const std::optional<QVariant> chosen = co_await std::move(pending);
    // A dismissal (an empty optional) or an empty callback results in no call.
    if (chosen && onChosen)
        onChosen(chosen->toString());
}

// ---- grid ----------------------------------------------------------------------------

int qvtAssistanceGridColumns(int width)
{
    // Widths 0–619 give 1 column, 620–1059 give 2, and 1060 or more give 3.
    if (width < 620)
        return 1;
    if (width < 1060)
        return 2;
    return 3;
}

AssistanceGridPlacement qvtAssistanceGridPlace(int width, const QList<int> &spans,
                                               const std::function<int(int index, int width)> &heightAt)
{
    AssistanceGridPlacement out;
    out.columns = qvtAssistanceGridColumns(width);
    const int columns = out.columns;
    // The gaps between columns are subtracted first; for example, width 700 gives 2 columns of
    // (700 − 14) / 2 = 343.
    const qreal columnWidth = (width - (columns - 1) * assistanceGap) / qreal(columns);
    const bool allSingle = std::all_of(spans.begin(), spans.end(), [](int s) { return s == 1; });
    // Grid mode is used only with several columns and every span equal to 1; any other case flows.
    // An empty span list counts as all single and ends with height 0.
    out.flow = columns == 1 || !allSingle;
    const int count = int(spans.size());
    if (!out.flow) {
        const int cw = int(columnWidth);
        int y = 0;
        // In grid mode, cards fill rows of columns cards. Each row is as tall as its tallest card
        // at the column width, and every card in it is stretched to that height.
        for (int start = 0; start < count; start += columns) {
            const int end = std::min(count, start + columns);
            int rowHeight = 0;
            for (int i = start; i < end; ++i)
                rowHeight = std::max(rowHeight, heightAt(i, cw));
            for (int slot = 0; slot < columns; ++slot) {
                const QRect box(int(slot * (columnWidth + assistanceGap)), y, cw, rowHeight);
                // Slots past the last card in the final row become filler rectangles for empty
                // boxes; for example, 4 cards in 3 columns leave 2 fillers.
                if (start + slot < end)
                    out.cards.append(box);
                else
                    out.fillers.append(box);
            }
            y += rowHeight + assistanceGap;
        }
        // This drops the gap that was added after the last row.
        out.height = count ? y - assistanceGap : 0;
        return out;
    }
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    bool rowEmpty = true;
    for (int i = 0; i < count; ++i) {
        // In flow mode with a single column, every card gets the full width.
        int w = width;
        if (columns > 1) {
            // Spans of 0 or less count as 1, and spans above the column count are cut down to it.
            const int span = std::clamp(spans.at(i) <= 0 ? 1 : spans.at(i), 1, columns);
            // The width covers the spanned columns plus the gaps between them; at width 700, span
            // 2 gives 2 × 343 + 14 = 700.
            w = int(span * columnWidth + (span - 1) * assistanceGap);
        }
        // A card that would pass the right edge starts a new row, except in an empty row, so an
        // oversized card is still placed. Each card keeps its own height, and the row advances by
        // the tallest.
        if (!rowEmpty && x + w > width) {
            y += rowHeight + assistanceGap;
            x = 0;
            rowHeight = 0;
            rowEmpty = true;
        }
        const int h = heightAt(i, w);
        out.cards.append(QRect(x, y, w, h));
        rowHeight = std::max(rowHeight, h);
        x += w + assistanceGap;
        rowEmpty = false;
    }
    // No trailing gap is removed here, because y only advances on a wrap.
    out.height = count ? y + rowHeight : 0;
    return out;
}

AssistanceResponsiveGrid::AssistanceResponsiveGrid(QList<AssistanceCard *> cards, QWidget *parent)
    : QWidget(parent)
    , m_cards(std::move(cards))
{
    setObjectName(u"assistanceGrid"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the parent layout ask heightForWidth, so the grid's height follows the
    // column count chosen at each width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The cards are reparented here and positioned by hand in relayout, not through a QLayout.
    for (AssistanceCard *card : m_cards)
        card->setParent(this);
}

AssistanceGridPlacement AssistanceResponsiveGrid::place(int width) const
{
    QList<int> spans;
    for (AssistanceCard *card : m_cards)
        spans.append(card->span());
    // A card's height at a width comes from its heightForWidth when it has one, otherwise from its
    // size hint, and is never less than its minimum size hint.
    return qvtAssistanceGridPlace(width, spans, [this](int index, int w) {
        AssistanceCard *card = m_cards.at(index);
        const int h = card->hasHeightForWidth() ? card->heightForWidth(w) : card->sizeHint().height();
        return std::max(h, card->minimumSizeHint().height());
    });
}

int AssistanceResponsiveGrid::heightForWidth(int width) const
{
    return place(width).height;
}

QSize AssistanceResponsiveGrid::sizeHint() const
{
    // Before the first resize the width is 0, so the hint is computed at 400.
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

QSize AssistanceResponsiveGrid::minimumSizeHint() const
{
    // A zero minimum lets the grid narrow freely; its real height is enforced through
    // setMinimumHeight in relayout.
    return {0, 0};
}

void AssistanceResponsiveGrid::relayout()
{
    // The placement is stored so that placement() reports the last layout, fillers included.
    m_placement = place(width());
    // The loop is bounded by both lists, although place builds one rectangle per card.
    for (int i = 0; i < m_cards.size() && i < m_placement.cards.size(); ++i) {
        m_cards.at(i)->setGeometry(m_placement.cards.at(i));
        // show() is needed because children added to an already visible parent stay hidden until
        // shown.
        m_cards.at(i)->show();
    }
    // The minimum is set only when it differs, which avoids needless geometry updates; it makes
    // enclosing layouts or scroll areas reserve the whole grid height.
    if (minimumHeight() != m_placement.height)
        setMinimumHeight(m_placement.height);
}

void AssistanceResponsiveGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool AssistanceResponsiveGrid::event(QEvent *event)
{
    // A LayoutRequest arrives when a child card calls updateGeometry. The cards are placed again,
    // and updateGeometry tells the parent that the grid's own height may have changed.
    if (event->type() == QEvent::LayoutRequest) {
        relayout();
        updateGeometry();
    }
    return QWidget::event(event);
}
