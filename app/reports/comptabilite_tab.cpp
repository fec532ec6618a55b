/*
 * Builds the accounting page. A stacked layout switches between a loading ring, an error view with
 * a retry button, and a pull-to-refresh scroll area whose content is rebuilt from the state's
 * record each time the state emits changed. The content holds a header card, the record's error,
 * four summary figures, cards of document actions, payment-mode totals and Z tickets, and three
 * painted ComptaTable widgets. relayout derives the box directions, the summary grid and the table
 * widths from the viewport's width, and it runs whenever the tab or the viewport is resized. The
 * free functions above the page hold the formatting and width rules.
 */
#include "reports/comptabilite_tab.h"

#include "client/order_display.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/pull_to_refresh.h"
#include "frame/scroll_place.h"
#include "frame/sign_in_kit.h"
#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "platform/task_launch.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor kComptaDanger(0xFF, 0x69, 0x61);

// Blank or whitespace-only text becomes "-". Any other text is returned as it is, with no
// trimming.
QString comptaDash(const QString &text)
{
    return text.trimmed().isEmpty() ? u"-"_s : text;
}

// Prints with two decimals, so 12.5 becomes "12.50€". NaN and infinities print as "0.00€".
QString comptaEuros(double amount)
{
    return QString::number(std::isfinite(amount) ? amount : 0.0, 'f', 2) + u"€"_s;
}

// The colour is set through a style sheet in ARGB hex so that its alpha is kept. Because it is
// fixed text in the style sheet, rebuildInTheme must set it again when the theme changes.
void comptaLabelColor(QLabel *label, const QColor &color)
{
    label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(color.name(QColor::HexArgb)));
}

QLabel *comptaLabel(const QString &text, qreal size, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(qvtFontIn(parent, size, weight));
    comptaLabelColor(label, color);
    return label;
}

// A card of the page: surface colour, rounded corners, 12 inside.
class ComptaCardFrame : public QWidget
{
public:
    explicit ComptaCardFrame(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(u"comptaCard"_s);
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(12, 12, 12, 12);
        m_layout->setSpacing(0);
    }
    QVBoxLayout *column() const { return m_layout; }

protected:
    // The rectangle is inset by half a pixel so that the 1-pixel border falls on pixel centres and
    // is drawn sharp under antialiasing.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &theme = qvtThemeAt(this);
        p.setPen(QPen(theme.border, 1));
        p.setBrush(theme.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ThemeMetrics::radius, ThemeMetrics::radius);
    }

private:
    QVBoxLayout *m_layout = nullptr;
};

// A filled strip in the theme's border colour, painted through the Window palette role with
// autoFillBackground.
QWidget *comptaRule(int height, QWidget *parent)
{
    auto *rule = new QWidget(parent);
    rule->setFixedHeight(height);
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, qvtThemeAt(parent).border);
    rule->setPalette(pal);
    return rule;
}

// An outlined icon button; without an action it is disabled.
class ComptaIconButton : public TapWidget
{
public:
    // The tooltip doubles as the accessible name, and the icon's name is used when the tip is
    // empty, as it is for the print buttons.
    ComptaIconButton(const QString &icon, std::function<void()> action, const QString &tip, QSize size,
                     QWidget *parent = nullptr)
        : TapWidget(parent)
        , m_icon(icon)
    {
        setObjectName(u"comptaIconButton"_s);
        setFixedSize(size);
        setToolTip(tip);
        setAccessibleName(tip.isEmpty() ? icon : tip);
        setCursor(Qt::PointingHandCursor);
        setRippleRadius(5);
        // The enabled state must be read before the move on the next line, because the moved-from
        // function is empty afterwards.
        setEnabled(bool(action));
        setTapAction(std::move(action));
    }
    QString icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &theme = qvtThemeAt(this);
        QColor ink = theme.textMuted;
        // A disabled button, for example the download button during an export, draws its icon at
        // 35% opacity.
        if (!isEnabled())
            ink.setAlphaF(0.35);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(qvtAlpha(theme.text, 0.2), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 5, 5);
        qvtPaintIcon(p, QRectF(box.center().x() - 7.5, box.center().y() - 7.5, 15, 15), m_icon, ink);
        paintRipple(p, box);
    }

private:
    QString m_icon;
};

// A card of the top section: title over a 2-point rule, then its rows.
ComptaCardFrame *comptaRowsCard(const QString &title, const QList<QWidget *> &rows, QWidget *parent)
{
    // The rows are reparented into the card, with a 1-point rule between rows and none after the
    // last. The closing stretch keeps the rows at the top when cards side by side grow to the same
    // height.
    auto *card = new ComptaCardFrame(parent);
    card->column()->addWidget(comptaLabel(title, 18, 600, qvtThemeAt(parent).text, card));
    card->column()->addSpacing(6);
    card->column()->addWidget(comptaRule(2, card));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        rows.at(i)->setParent(card);
        rows.at(i)->setContentsMargins(0, 6, 0, 6);
        card->column()->addWidget(rows.at(i));
        if (i + 1 < rows.size())
            card->column()->addWidget(comptaRule(1, card));
    }
    card->column()->addStretch(1);
    return card;
}

// The text takes all spare width (stretch 1) and wraps. The optional trailing widget is reparented
// into the row and sits at its right end.
QWidget *comptaTextRow(const QString &text, QWidget *trailing, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(8);
    QLabel *label = comptaLabel(text, 14, 400, qvtThemeAt(parent).textMuted, row);
    label->setWordWrap(true);
    line->addWidget(label, 1);
    if (trailing) {
        trailing->setParent(row);
        line->addWidget(trailing);
    }
    return row;
}

} // namespace

// ---- rules ----------------------------------------------------------------------

QString comptaFmtYmd(const QString &text)
{
    // Only a four-digit year, two-digit month and two-digit day joined by hyphens is rewritten, as
    // day/month/year. Any other text, for example one with a time part, is returned unchanged and
    // untrimmed.
    static const QRegularExpression ymd(u"^(\\d{4})-(\\d{2})-(\\d{2})$"_s);
    const QRegularExpressionMatch m = ymd.match(text.trimmed());
    if (!m.hasMatch())
        return text;
    return m.captured(3) + u"/"_s + m.captured(2) + u"/"_s + m.captured(1);
}

// The period label wins when it is set. "aujourd'hui", written with either apostrophe and in any
// case, is normalised to one spelling. Without a label the record's start and end are shown, but
// only when both are non-blank; otherwise the text is "Période courante".
QString comptaDisplayRangeLabel(const QString &periodLabel, const QVTComptaResult &record)
{
    const QString label = periodLabel.trimmed();
    const QString lower = label.toLower();
    if (lower == u"aujourd’hui"_s || lower == u"aujourd'hui"_s)
        return u"Aujourd'hui"_s;
    if (!label.isEmpty())
        return label;
    if (!record.start.trimmed().isEmpty() && !record.end.trimmed().isEmpty())
        return u"du "_s + comptaFmtYmd(record.start) + u" au "_s + comptaFmtYmd(record.end);
    return u"Période courante"_s;
}

// Example with the cash tickets' base widths (sum 689, trailing minimum 72) and 400 available, not
// compact. The target is max(1, 7+72-1, 400) = 400 and the scale 400/689 ≈ 0.58. The last column
// would be 88·0.58 ≈ 51 < 72, so it is pinned to 72 and the other six share 328 in proportion to
// their base widths (172 → about 94). In compact mode the target is at least 689, so the scale is
// 1 and the base widths stay.
ComptaTableWidths comptaScaledTableWidths(const QList<qreal> &base, bool compact, qreal available,
                                          qreal trailingMinimumWidth)
{
    ComptaTableWidths out;
    const qreal sum = std::accumulate(base.begin(), base.end(), qreal(0));
    const qreal n = base.size();
    // The floor n + trailingMinimumWidth - 1 leaves one pixel for each other column beside the
    // trailing minimum. An empty base still returns this total, with no columns.
    qreal target = std::max({qreal(1), n + trailingMinimumWidth - 1, available});
    if (compact)
        target = std::max(target, sum);
    const qreal scale = sum > 0 ? target / sum : 1;
    out.total = target;
    if (base.isEmpty())
        return out;
    if (trailingMinimumWidth > 0 && base.last() * scale < trailingMinimumWidth) {
        const qreal rest = sum - base.last();
        for (qsizetype i = 0; i + 1 < base.size(); ++i)
            out.columns.append(rest > 0 ? base.at(i) * (target - trailingMinimumWidth) / rest : 0);
        out.columns.append(trailingMinimumWidth);
    } else {
        for (qreal b : base)
            out.columns.append(b * scale);
    }
    return out;
}

// An open row shows as "Ticket X" with its business date and no number. A closed row shows its Z
// number.
QString comptaTicketZLabel(const QVTComptaTicketZRow &row)
{
    if (row.is_open)
        return u"Ticket X • "_s + row.date_business;
    return u"Ticket Z #"_s + QString::number(row.z_number) + u" • "_s + row.date_business;
}

// Blank references show "-". Other references are trimmed and given a "#" prefix.
QString comptaReference(const QString &reference)
{
    const QString trimmed = reference.trimmed();
    return trimmed.isEmpty() ? u"-"_s : u"#"_s + trimmed;
}

// Order ids below 1 show "-". Before and after are formatted here from the numbers with
// comptaEuros, while the amount is the backend's display text.
ComptaDetailRows comptaEventDetailRows(const QVTComptaEventRow &e)
{
    return {{u"Date"_s, comptaDash(e.event_time)},
            {u"Événement"_s, comptaDash(e.event_type)},
            {u"Référence"_s, comptaReference(e.reference)},
            {u"Order"_s, e.order_id < 1 ? u"-"_s : QString::number(e.order_id)},
            {u"Paiement"_s, comptaDash(e.payment_method)},
            {u"Montant"_s, e.amount_display},
            {u"Avant"_s, comptaEuros(e.total_before)},
            {u"Après"_s, comptaEuros(e.total_after)},
            {u"Previous hash"_s, comptaDash(e.hash_previous)},
            {u"Hash"_s, comptaDash(e.hash)}};
}

// Status "1" becomes "payé", "2" becomes "partiellement payé", and a blank status becomes "-". Any
// other value is shown as its trimmed text.
ComptaDetailRows comptaTicketDetailRows(const QVTComptaTicketCaisseRow &t)
{
    const QString status = t.status.trimmed();
    QString statusText = status;
    if (status == u"1"_s)
        statusText = u"payé"_s;
    else if (status == u"2"_s)
        statusText = u"partiellement payé"_s;
    else if (status.isEmpty())
        statusText = u"-"_s;
    return {{u"Ticket"_s, u"#"_s + QString::number(t.ticket_no)},
            {u"Date"_s, comptaDash(t.date_ticket)},
            {u"Référence"_s, comptaReference(t.reference)},
            {u"Order"_s, t.order_id < 1 ? u"-"_s : QString::number(t.order_id)},
            {u"Statut"_s, statusText},
            {u"Z ID"_s, comptaDash(t.z_id)},
            {u"HT"_s, t.total_ht_display},
            {u"TVA"_s, t.total_tva_display},
            {u"TTC"_s, t.total_ttc_display},
            {u"Previous hash"_s, comptaDash(t.hash_previous)},
            {u"Hash"_s, comptaDash(t.hash)}};
}

// ---- table ----------------------------------------------------------------------

ComptaTable::ComptaTable(QList<Column> columns, QList<qreal> base, qreal trailingMinimum, QString emptyText,
                         QWidget *parent)
    : QWidget(parent)
    , m_columns(std::move(columns))
    , m_base(std::move(base))
    , m_trailingMinimum(trailingMinimum)
    , m_emptyText(std::move(emptyText))
{
    // The fixed size policy makes the table keep the size that setRows and setAvailableWidth give
    // it. The starting widths assume 600 of room until relayout calls setAvailableWidth.
    setObjectName(u"comptaTable"_s);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_widths = comptaScaledTableWidths(m_base, false, 600, m_trailingMinimum);
}

void ComptaTable::setRows(QList<Row> rows)
{
    m_rows = std::move(rows);
    // The fixed size follows the row count, so the sideways scroll area around the table sees its
    // full width and height.
    setFixedSize(sizeHint());
    update();
}

void ComptaTable::setAvailableWidth(qreal width, bool compact)
{
    m_widths = comptaScaledTableWidths(m_base, compact, width, m_trailingMinimum);
    setFixedSize(sizeHint());
    update();
}

QSize ComptaTable::sizeHint() const
{
    // An empty table still reserves one row, where paintEvent draws the empty text.
    const int body = m_rows.isEmpty() ? rowHeight : int(m_rows.size()) * rowHeight;
    return {int(std::ceil(m_widths.total)), headerHeight + body};
}

// Walks leftward from the last button: each button is 32 wide, buttons are 8 apart, and each is 28
// high and centred in its row. With a total width of 400 and two icons, button 1 spans 368–400 and
// button 0 spans 328–360. The buttons overlay the trailing column. The row must be a valid index,
// and a button index past the icons gives an empty rectangle.
QRectF ComptaTable::buttonRect(int row, int button) const
{
    const Row &r = m_rows.at(row);
    const qreal top = headerHeight + row * rowHeight + (rowHeight - 28) / 2.0;
    // Buttons sit at the right end, 8 apart.
    qreal right = m_widths.total;
    for (qsizetype i = r.icons.size() - 1; i >= button; --i) {
        right -= 32;
        if (i == button)
            return {right, top, 32, 28};
        right -= 8;
    }
    return {};
}

void ComptaTable::trigger(int row, int button)
{
    // The bounds are checked against the row's actions, so an icon without an action does nothing.
    if (row < 0 || row >= m_rows.size() || button < 0 || button >= m_rows.at(row).actions.size())
        return;
    // The action is copied before it is called, so the copy stays alive even if the call replaces
    // the rows.
    const std::function<void()> action = m_rows.at(row).actions.at(button);
    if (action)
        action();
}

void ComptaTable::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    const int row = int((at.y() - headerHeight) / rowHeight);
    // The header test is needed because integer division truncates toward zero: a point just above
    // the first row would otherwise count as row 0.
    if (at.y() < headerHeight || row < 0 || row >= m_rows.size())
        return;
    for (int b = 0; b < m_rows.at(row).icons.size(); ++b) {
        if (buttonRect(row, b).contains(at)) {
            trigger(row, b);
            return;
        }
    }
}

void ComptaTable::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &theme = qvtThemeAt(this);
    const QFont headFont = qvtFontIn(this, 13, 600);
    const QFont cellFont = qvtFontIn(this, 14);
    const QFontMetricsF headMetrics(headFont);
    const QFontMetricsF cellMetrics(cellFont);
    const QRect dirty = event->rect();

    // Only the parts inside the dirty rectangle are painted: the header when the rectangle reaches
    // it, and then only the rows it crosses.
    if (dirty.top() < headerHeight) {
        p.setFont(headFont);
        p.setPen(theme.text);
        qreal x = 0;
        for (qsizetype c = 0; c < m_columns.size() && c < m_widths.columns.size(); ++c) {
            const qreal w = m_widths.columns.at(c);
            const bool right = m_columns.at(c).rightAligned;
            // Left-aligned columns lose 5 pixels on the right as a gap before the next column.
            // Right-aligned columns run to their edge.
            const QRectF box(x, 10, w - (right ? 0 : 5), headerHeight - 20);
            p.drawText(box, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                       headMetrics.elidedText(m_columns.at(c).header, Qt::ElideRight, box.width()));
            x += w;
        }
        p.fillRect(QRectF(0, headerHeight - 2, m_widths.total, 2), theme.border);
    }
    if (m_rows.isEmpty()) {
        p.setFont(cellFont);
        p.setPen(theme.textMuted);
        p.drawText(QRectF(0, headerHeight, m_widths.total, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   m_emptyText);
        return;
    }
    // When the dirty rectangle starts in the header, the numerator is negative, and the clamp to 0
    // starts painting at the first row. The last row is clamped to the row count.
    const int first = std::max(0, (dirty.top() - headerHeight) / rowHeight);
    const int last = std::min(int(m_rows.size()) - 1, (dirty.bottom() - headerHeight) / rowHeight);
    p.setFont(cellFont);
    for (int r = first; r <= last; ++r) {
        const Row &row = m_rows.at(r);
        const qreal top = headerHeight + r * rowHeight;
        qreal x = 0;
        p.setPen(theme.textMuted);
        // Cells beyond the number of computed column widths are not drawn. The elided text keeps
        // each cell inside its column.
        for (qsizetype c = 0; c < row.cells.size() && c < m_widths.columns.size(); ++c) {
            const qreal w = m_widths.columns.at(c);
            const bool right = c < m_columns.size() && m_columns.at(c).rightAligned;
            const QRectF box(x, top, w - (right ? 0 : 5), rowHeight);
            p.drawText(box, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                       cellMetrics.elidedText(row.cells.at(c), Qt::ElideRight, box.width()));
            x += w;
        }
        for (int b = 0; b < row.icons.size(); ++b) {
            const QRectF box = buttonRect(r, b).adjusted(0.5, 0.5, -0.5, -0.5);
            p.setPen(QPen(qvtAlpha(theme.text, 0.2), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 5, 5);
            qvtPaintIcon(p, QRectF(box.center().x() - 7.5, box.center().y() - 7.5, 15, 15), row.icons.at(b),
                         theme.textMuted);
        }
        // Separators are drawn between rows only, not under the last one.
        if (r + 1 < m_rows.size())
            p.fillRect(QRectF(0, top + rowHeight - 1, m_widths.total, 1), theme.border);
    }
}

// ---- page -----------------------------------------------------------------------

ComptabiliteTab::ComptabiliteTab(ComptabiliteTabInputs inputs, QWidget *parent)
    : QWidget(parent)
{
    // The state is parented to the tab. The content view does not exist until the first state that
    // is neither loading nor an error.
    setObjectName(u"comptabiliteTab"_s);
    m_state = new ComptabiliteTabState(std::move(inputs), this, this);
    m_stack = new QStackedLayout(this);

    m_loadingView = new QWidget(this);
    auto *loadingLayout = new QVBoxLayout(m_loadingView);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new ProgressRing(26, 2.5, m_loadingView), 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_stack->addWidget(m_loadingView);

    m_errorView = new QWidget(this);
    auto *errorLayout = new QVBoxLayout(m_errorView);
    errorLayout->addStretch(1);
    m_errorLabel = comptaLabel(QString(), 14, 400, qvtThemeAt(this).text, m_errorView);
    m_errorLabel->setObjectName(u"comptaError"_s);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    errorLayout->addWidget(m_errorLabel);
    errorLayout->addSpacing(10);
    // The retry button holds a QPointer to the state, so a tap after the state is gone does
    // nothing.
    QPointer<ComptabiliteTabState> state(m_state);
    SolidSiteBtn::Props retry;
    retry.label = u"Réessayer"_s;
    retry.background = qvtThemeAt(this).primary;
    retry.textColor = qvtThemeAt(this).onPrimary;
    retry.fontSize = 15;
    retry.onTap = [state] {
        if (state)
            qvtLaunch(state->refresh(), "Chargement comptabilité");
    };
    auto *retryButton = new SolidSiteBtn(retry, m_errorView);
    retryButton->setObjectName(u"comptaRetry"_s);
    errorLayout->addWidget(retryButton, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    m_stack->addWidget(m_errorView);

    connect(m_state, &ComptabiliteTabState::changed, this, &ComptabiliteTab::renderState);
    // renderState runs once before start so that the stack already matches the initial state.
    // Later updates arrive through changed.
    renderState();
    m_state->start();
}

void ComptabiliteTab::setInputs(ComptabiliteTabInputs inputs)
{
    m_state->setInputs(std::move(inputs));
    // Only the range label is updated here, and only once content has been built.
    if (m_range)
        m_range->setText(rangeLabel());
}

QString ComptabiliteTab::rangeLabel() const
{
    return comptaDisplayRangeLabel(m_state->inputs().periodLabel, m_state->record);
}

int ComptabiliteTab::sectionWidth() const
{
    // The viewport's width is used once the viewport has one, and the tab's width before that. The
    // 20 subtracted is the content column's margin of 10 on each side.
    const int w = m_scroll && m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : width();
    return std::max(0, w - 20);
}

void ComptabiliteTab::renderState()
{
    // Loading takes precedence over the error text, and the error takes precedence over the
    // content. Content is built again on every change that reaches this point.
    if (m_state->loading) {
        m_stack->setCurrentWidget(m_loadingView);
        return;
    }
    if (!m_state->error.trimmed().isEmpty()) {
        m_errorLabel->setText(m_state->error);
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    buildContent();
    m_stack->setCurrentWidget(m_contentView);
}

// The error label and the retry button hold their colours as a fixed style sheet and fixed props,
// so both are set again from the current palette. The scroll position is saved first and restored
// after the rebuild, because buildContent replaces the scrolled widget.
void ComptabiliteTab::rebuildInTheme()
{
    const ThemePalette &theme = qvtThemeAt(this);
    comptaLabelColor(m_errorLabel, theme.text);
    if (auto *retry = m_errorView->findChild<SolidSiteBtn *>(u"comptaRetry"_s)) {
        SolidSiteBtn::Props props = retry->props();
        props.background = theme.primary;
        props.textColor = theme.onPrimary;
        retry->setProps(std::move(props));
    }
    const int scrolled = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    renderState();
    qvtRestoreScrollPlace(m_scroll, scrolled);
}

void ComptabiliteTab::buildContent()
{
    QPointer<ComptabiliteTabState> state(m_state);
    // The scroll area and its pull-to-refresh wrapper are made only once and are kept across
    // rebuilds. Only the widget inside the scroll area is replaced.
    if (!m_contentView) {
        m_scroll = new QScrollArea;
        m_scroll->setObjectName(u"comptaScroll"_s);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The sections lay out by the width the list shows them in: it is
        // known once the list is on screen and changes with its scroll bar.
        m_scroll->viewport()->installEventFilter(this);
        m_contentView = new PullToRefresh(m_scroll, [state]() -> QCoro::Task<> {
            if (state)
                co_await state->refresh();
        });
        m_stack->addWidget(m_contentView);
    }
    // The content is built anew for each state: figures, tables and buttons.
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(10, 10, 10, 10);
    m_column->setSpacing(10);
    const ThemePalette &theme = qvtThemeAt(this);
    const QVTComptaResult &record = m_state->record;
    QPointer<ComptabiliteTab> self(this);

    // Header card.
    auto *header = new ComptaCardFrame(m_content);
    auto *headerRow = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(comptaLabel(u"Comptabilité"_s, 24, 700, theme.text, header));
    m_range = comptaLabel(rangeLabel(), 14, 500, theme.textMuted, header);
    m_range->setObjectName(u"comptaRange"_s);
    titles->addWidget(m_range);
    headerRow->addLayout(titles, 1);
    // An empty onPeriod gives a disabled calendar button.
    const std::function<void()> onPeriod = m_state->inputs().onPeriod;
    auto *period = new ComptaIconButton(u"calendar"_s, onPeriod, u"Période"_s, {34, 30}, header);
    period->setObjectName(u"comptaPeriod"_s);
    headerRow->addWidget(period);
    headerRow->addSpacing(8);
    auto *reload = new ComptaIconButton(
        u"refresh-cw"_s,
        [state] {
            if (state)
                qvtLaunch(state->refresh(), "Chargement comptabilité");
        },
        u"Actualiser"_s, {34, 30}, header);
    reload->setObjectName(u"comptaReload"_s);
    headerRow->addWidget(reload);
    header->column()->addLayout(headerRow);
    m_column->addWidget(header);

    if (!record.error.trimmed().isEmpty()) {
        auto *errorCard = new ComptaCardFrame(m_content);
        QLabel *text = comptaLabel(record.error, 13, 400, kComptaDanger, errorCard);
        text->setObjectName(u"comptaRecordError"_s);
        text->setWordWrap(true);
        errorCard->column()->addWidget(text);
        m_column->addWidget(errorCard);
    }

    // Summary cards.
    auto *summary = new QWidget(m_content);
    summary->setObjectName(u"comptaSummary"_s);
    auto *grid = new QGridLayout(summary);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    const QList<QPair<QString, QString>> figures{
        {record.summary.sum_paid_display, u"encaissé sur la période"_s},
        {record.summary.payments_count_display, u"paiements enregistrés"_s},
        {record.summary.sum_tva_display, u"TVA collectée"_s},
        {record.summary.tickets_caisse_count_display, u"tickets de caisse"_s}};
    for (qsizetype i = 0; i < figures.size(); ++i) {
        auto *card = new ComptaCardFrame(summary);
        card->column()->addWidget(comptaLabel(figures.at(i).first, 26, 600, theme.text, card));
        card->column()->addSpacing(2);
        card->column()->addWidget(comptaLabel(figures.at(i).second, 14, 400, theme.textMuted, card));
        grid->addWidget(card, 0, int(i));
    }
    m_column->addWidget(summary);

    // Top section.
    auto *top = new QWidget(m_content);
    top->setObjectName(u"comptaTopSection"_s);
    auto *topLayout = new QBoxLayout(QBoxLayout::LeftToRight, top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(10);
    QList<QWidget *> actionRows;
    for (const QVTComptaAction &action : record.actions) {
        auto *buttons = new QWidget;
        auto *line = new QHBoxLayout(buttons);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        const QString preview = action.preview_url.trimmed();
        const QString download = action.download_url.trimmed();
        // When an action has both a preview and a download address, it shows the preview button
        // only. The download button is disabled during an export, because its action is left empty
        // then.
        if (!preview.isEmpty()) {
            line->addWidget(new ComptaIconButton(
                u"eye"_s,
                [state, preview] {
                    if (state)
                        qvtLaunch(state->openPeriodicTicket(preview), "Ticket Z périodique");
                },
                u"Voir le ticket Z périodique"_s, {32, 28}));
        } else if (!download.isEmpty()) {
            std::function<void()> run;
            if (!m_state->exporting) {
                run = [state, download] {
                    if (state)
                        qvtLaunch(state->downloadExport(download), "Export CSV");
                };
            }
            auto *button = new ComptaIconButton(u"download"_s, run, u"Télécharger le CSV"_s, {32, 28});
            button->setObjectName(u"comptaDownload"_s);
            line->addWidget(button);
        }
        if (!action.print_url.trimmed().isEmpty()) {
            const QString url = action.print_url;
            const QString mode = action.print_mode;
            line->addWidget(new ComptaIconButton(
                u"printer"_s,
                [state, url, mode] {
                    if (state)
                        qvtLaunch(state->openPrint(url, mode), "Impression");
                },
                QString(), {32, 28}));
        }
        // The row is created under m_content and then reparented into its card by comptaRowsCard.
        actionRows.append(comptaTextRow(action.label, buttons, m_content));
    }
    topLayout->addWidget(comptaRowsCard(u"Actions"_s, actionRows, top), 1);

    QList<QWidget *> methodRows;
    for (const QVTComptaMethodTotal &total : record.method_totals)
        methodRows.append(comptaTextRow(total.label, comptaLabel(total.total_display, 13, 600, theme.text, nullptr),
                                        m_content));
    if (methodRows.isEmpty())
        methodRows.append(comptaTextRow(u"Aucun paiement sur la période"_s, nullptr, m_content));
    topLayout->addWidget(comptaRowsCard(u"Modes de paiement"_s, methodRows, top), 1);

    QList<QWidget *> zRows;
    // The count row always comes first, even when there are no Z rows.
    zRows.append(comptaTextRow(u"ouverts: "_s + record.ticket_z.open_count_display + u" • finalisés: "_s
                                   + record.ticket_z.finalized_count_display,
                               nullptr, m_content));
    for (const QVTComptaTicketZRow &row : record.ticket_z.rows) {
        auto *trailing = new QWidget;
        auto *line = new QHBoxLayout(trailing);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(comptaLabel(row.total_ttc_display, 13, 600, theme.text, trailing));
        const QString url = row.print_url;
        const QString mode = row.print_mode;
        line->addWidget(new ComptaIconButton(
            u"printer"_s,
            [state, url, mode] {
                if (state)
                    qvtLaunch(state->openPrint(url, mode), "Impression");
            },
            QString(), {32, 28}));
        QWidget *zRow = comptaTextRow(comptaTicketZLabel(row), trailing, m_content);
        zRow->setObjectName(u"comptaZRow"_s);
        zRows.append(zRow);
    }
    if (record.ticket_z.rows.isEmpty())
        zRows.append(comptaTextRow(u"Aucun ticket Z sur la période"_s, nullptr, m_content));
    topLayout->addWidget(comptaRowsCard(u"Ticket Z"_s, zRows, top), 1);
    m_column->addWidget(top);

    // Tables.
    auto tableCard = [this, &theme](const QString &title, ComptaTable *table) {
        auto *card = new ComptaCardFrame;
        card->column()->addWidget(comptaLabel(title, 18, 600, theme.text, card));
        card->column()->addSpacing(6);
        card->column()->addWidget(comptaRule(2, card));
        card->column()->addSpacing(2);
        // Sideways scrolling when the table keeps its base widths (compact).
        auto *sideways = new QScrollArea(card);
        sideways->setObjectName(u"comptaTableScroll"_s);
        sideways->setFrameShape(QFrame::NoFrame);
        sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        sideways->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        sideways->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
        sideways->viewport()->setAutoFillBackground(false);
        sideways->setWidget(table);
        card->column()->addWidget(sideways);
        card->column()->addStretch(1);
        Q_UNUSED(this);
        return card;
    };
    m_payments = new ComptaTable({{u"Date"_s}, {u"Référence"_s}, {u"Mode"_s}, {u"Montant"_s}, {u"Rendu"_s},
                                  {u"Statut"_s, true}},
                                 {180, 98, 108, 104, 84, 86}, 0, u"Aucun paiement sur la période"_s);
    QList<ComptaTable::Row> paymentRows;
    paymentRows.reserve(record.payments.size());
    for (const QVTComptaPaymentRow &p : record.payments)
        paymentRows.append({{p.date, comptaReference(p.reference), p.mode, p.amount_display, p.change_due_display,
                             p.status_label},
                            {},
                            {}});
    m_payments->setRows(std::move(paymentRows));

    m_tickets = new ComptaTable({{u"Ticket"_s}, {u"Date"_s}, {u"Référence"_s}, {u"HT"_s}, {u"TVA"_s}, {u"TTC"_s},
                                 {u"Actions"_s, true}},
                                {72, 172, 105, 84, 84, 84, 88}, 72, u"Aucun ticket de caisse sur la période"_s);
    QList<ComptaTable::Row> ticketRows;
    ticketRows.reserve(record.tickets_caisse.size());
    for (const QVTComptaTicketCaisseRow &t : record.tickets_caisse) {
        ComptaTable::Row row{{u"#"_s + QString::number(t.ticket_no), t.date_ticket, comptaReference(t.reference),
                              t.total_ht_display, t.total_tva_display, t.total_ttc_display},
                             {},
                             {}};
        if (!t.print_url.trimmed().isEmpty()) {
            const QString url = t.print_url;
            const QString mode = t.print_mode;
            // The print button appears only when the ticket has a print address. The eye button is
            // always added after it, so it stays at the right end.
            row.icons << u"printer"_s;
            row.actions << [state, url, mode] {
                if (state)
                    qvtLaunch(state->openPrint(url, mode), "Impression");
            };
        }
        row.icons << u"eye"_s;
        // The ticket is captured by value, so the detail dialog works from this copy even after
        // the content has been rebuilt.
        row.actions << [self, t] {
            if (self)
                qvtLaunch(self->openDetail(u"Détail ticket de caisse"_s, comptaTicketDetailRows(t)), "Détail");
        };
        ticketRows.append(std::move(row));
    }
    m_tickets->setRows(std::move(ticketRows));

    m_events = new ComptaTable({{u"Date"_s}, {u"Événement"_s}, {u"Référence"_s}, {u"Paiement"_s}, {u"Montant"_s},
                                {u"Avant / Après"_s}, {u"Actions"_s, true}},
                               {162, 128, 118, 122, 108, 168, 76}, 32, u"Aucun événement fiscal sur la période"_s);
    QList<ComptaTable::Row> eventRows;
    eventRows.reserve(record.events.size());
    for (const QVTComptaEventRow &e : record.events) {
        eventRows.append({{e.event_time, e.event_type, comptaReference(e.reference), e.payment_method,
                           e.amount_display, e.before_after_display},
                          {u"eye"_s},
                          {[self, e] {
                              if (self)
                                  qvtLaunch(self->openDetail(u"Détail événement fiscal"_s, comptaEventDetailRows(e)),
                                            "Détail");
                          }}});
    }
    m_events->setRows(std::move(eventRows));

    auto *pair = new QWidget(m_content);
    pair->setObjectName(u"comptaTables"_s);
    auto *pairLayout = new QBoxLayout(QBoxLayout::LeftToRight, pair);
    pairLayout->setContentsMargins(0, 0, 0, 0);
    pairLayout->setSpacing(10);
    QWidget *paymentsCard = tableCard(u"Paiements"_s, m_payments);
    QWidget *ticketsCard = tableCard(u"Tickets de caisse"_s, m_tickets);
    pairLayout->addWidget(paymentsCard, 1);
    pairLayout->addWidget(ticketsCard, 1);
    m_column->addWidget(pair);
    m_column->addWidget(tableCard(u"Événements fiscaux"_s, m_events));
    m_column->addStretch(1);

    m_sections = m_content;
    // The old content is taken out of the scroll area and deleted through the event loop, so its
    // widgets still on the call stack survive the current call.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(m_content);
    if (old)
        old->deleteLater();
    relayout();
}

void ComptabiliteTab::relayout()
{
    if (!m_content)
        return;
    const int w = sectionWidth();
    // On a phone, the tables keep at least their base widths and scroll sideways instead of
    // shrinking.
    const bool compact = qvtIsPhone(this);
    m_sideBySide = comptaSideBySide(w);
    if (auto *top = m_content->findChild<QWidget *>(u"comptaTopSection"_s))
        static_cast<QBoxLayout *>(top->layout())
            ->setDirection(m_sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (auto *pair = m_content->findChild<QWidget *>(u"comptaTables"_s))
        static_cast<QBoxLayout *>(pair->layout())
            ->setDirection(m_sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (auto *summary = m_content->findChild<QWidget *>(u"comptaSummary"_s)) {
        auto *grid = static_cast<QGridLayout *>(summary->layout());
        QList<QWidget *> cards;
        for (int i = 0; i < grid->count(); ++i)
            cards << grid->itemAt(i)->widget();
        // The summary cards are placed again at 4 or 2 per row. With 2 per row, card 2 goes to row
        // 1, column 0, and card 3 goes to row 1, column 1.
        const int perRow = m_sideBySide ? 4 : 2;
        for (int i = 0; i < cards.size(); ++i) {
            grid->removeWidget(cards.at(i));
            grid->addWidget(cards.at(i), i / perRow, i % perRow);
        }
    }
    const qreal half = m_sideBySide ? qvtGridSlotWidth(w, 50) : w;
    const auto place = [compact](ComptaTable *table, qreal available) {
        if (!table)
            return;
        table->setAvailableWidth(available, compact);
        // The frame is as wide as the room it has; the table scrolls inside
        // it when wider, and the frame is as high as the table and its bar.
        if (auto *sideways = qobject_cast<QScrollArea *>(table->parentWidget() ? table->parentWidget()->parentWidget()
                                                                                : nullptr)) {
            // The frame is as wide as the smaller of the room and the table. It adds the scroll
            // bar's height only when the table is wider than the room.
            const bool wider = table->width() > int(std::ceil(available));
            sideways->setFixedSize(int(std::ceil(std::min<qreal>(available, table->width()))),
                                   table->height() + (wider ? sideways->horizontalScrollBar()->sizeHint().height() : 0));
        }
    };
    // The 24 subtracted is the card's inner margin of 12 on each side.
    place(m_payments, half - 24);
    place(m_tickets, half - 24);
    place(m_events, w - 24);
}

void ComptabiliteTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool ComptabiliteTab::eventFilter(QObject *watched, QEvent *event)
{
    // A resize of the viewport also triggers relayout. This happens once the list is on screen and
    // whenever its vertical scroll bar appears or goes away.
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> ComptabiliteTab::openDetail(QString title, ComptaDetailRows rows)
{
    // The title and rows are captured by value, so the builder does not depend on the caller's
    // copies. Rules separate the rows, with none after the last one.
    DialogRoute::Builder builder = [title, rows](DialogRoute *) -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(u"comptaDetail"_s);
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            auto *line = new QHBoxLayout;
            line->setContentsMargins(0, 7, 0, 7);
            line->setSpacing(10);
            QLabel *label = comptaLabel(rows.at(i).first, 14, 400, qvtAlpha(KitColor::navy, 0.7), body);
            QLabel *value = comptaLabel(rows.at(i).second, 13, 600, KitColor::navy, body);
            value->setObjectName(u"comptaDetailValue"_s);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setWordWrap(true);
            line->addWidget(label, 1);
            line->addWidget(value, 1);
            column->addLayout(line);
            if (i + 1 < rows.size()) {
                auto *rule = new QWidget(body);
                rule->setFixedHeight(1);
                rule->setStyleSheet(u"background: %1;"_s.arg(qvtAlpha(KitColor::navy, 0.08).name(QColor::HexArgb)));
                column->addWidget(rule);
            }
        }
        WhiteSiteDialog::Props props;
        props.title = title;
        props.child = body;
        props.maxWidth = 560;
        props.maxHeight = 760;
        return new WhiteSiteDialog(props);
    };
    // The coroutine ends when the task returned by qvtShowBlurDialog finishes.
    auto shown = qvtShowBlurDialog(this, std::move(builder));
    co_await std::move(shown);
}
