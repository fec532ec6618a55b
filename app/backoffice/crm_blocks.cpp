/*
 * Supplies the building blocks of the CRM pages. Small rules turn customer and loyalty figures
 * into texts, colours, ratios and column counts. CrmWrap is a height-for-width grid that places
 * its items in equal columns with a fixed gap. Painted widgets (card, tile, rows, buttons and a
 * product select) read the theme in paintEvent, while labels and field props take their colours
 * from qvtThemeAt(parent) once, at build time, so those change only when the widget is built
 * again. Helpers make the scroll, loading and error pages and swap a page in place inside a
 * QStackedLayout.
 */
#include "backoffice/crm_blocks.h"

#include "client/figure_text.h"
#include "frame/article_image.h"
#include "frame/icons.h"
#include "frame/modal_select.h"
#include "frame/sign_in_kit.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kCrmGap = 10;

// The colour goes into both the palette and a style sheet, so the label takes it whether or not a
// style sheet reaches it; the background stays transparent so the card or row beneath shows
// through.
void crmBlocksSetColor(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(color.name(QColor::HexArgb)));
}

// The font is sized in the parent's context, and the colour is fixed at build time.
QLabel *crmBlocksLabel(const QString &text, qreal size, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(qvtFontIn(parent, size, weight));
    crmBlocksSetColor(label, color);
    return label;
}

// A label that cuts its one line with an ellipsis at any width.
class CrmElidedLabel : public QLabel
{
public:
    // m_full keeps the whole text, because setText later replaces the shown text with its elided
    // form.
    CrmElidedLabel(const QString &text, qreal size, int weight, const QColor &color, QWidget *parent)
        : QLabel(parent)
        , m_full(text)
    {
        setFont(qvtFontIn(parent, size, weight));
        crmBlocksSetColor(this, color);
        // The Ignored horizontal policy lets a layout give the label less than its text width, and
        // resizeEvent cuts the text to fit. Without it a long name would widen the row.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(0);
        setText(text);
        // The accessible name stays the full text, even while the shown text is cut.
        setAccessibleName(text);
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // The text is recomputed from m_full on each resize, so widening the label brings back the
        // cut characters.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width())));
    }

private:
    QString m_full;
};

} // namespace

// ---- rules ---------------------------------------------------------------------

QColor crmPointsColor()
{
    return KitColor::green;
}

QColor crmNegativeColor()
{
    return KitColor::red;
}

// Example: 600 px gives 2 columns, 800 px gives 3, and 1024 px or more gives 4.
int crmTileColumns(qreal width)
{
    if (width < 620)
        return 2;
    if (width < 1024)
        return 3;
    return 4;
}

// Width left after the gaps between columns, split equally. Example: 620 px and 3 columns give
// (620 − 2×10) / 3 = 200. Fewer than 1 column counts as 1, and a negative result becomes 0.
qreal crmItemWidth(qreal width, int columns)
{
    columns = std::max(1, columns);
    return std::max<qreal>(0, (width - (columns - 1) * kCrmGap) / columns);
}

QString crmTileLine(const QVTCustomerSummary &customer)
{
    return QString::number(customer.orders) + u" commandes • "_s + qvtFigureMoneyText(customer.spent);
}

// Returns 0 for a zero, negative, NaN or infinite maximum (the negated comparison also catches
// NaN) and for a non-finite spend. Example: 150 of 600 gives 0.25; 900 of 600 is clamped to 1.
qreal crmSpendingRatio(double spent, double maxSpent)
{
    if (!(maxSpent > 0) || !std::isfinite(maxSpent) || !std::isfinite(spent))
        return 0;
    return std::clamp(spent / maxSpent, 0.0, 1.0);
}

// Only zero and positive values get a plus sign; QString::number supplies the minus. Example: 25
// gives "+25 pts", 0 gives "+0 pts", and -10 gives "-10 pts".
QString crmHistoryPointsText(qint64 points)
{
    return (points >= 0 ? u"+"_s : QString()) + QString::number(points) + u" pts"_s;
}

QString crmHistoryLabel(const QVTLoyaltyHistoryLine &line)
{
    const QString label = line.label.trimmed();
    return label.isEmpty() ? u"Points fidélité"_s : label;
}

QString crmPointsText(qint64 points)
{
    return QString::number(points) + u" pts"_s;
}

// ---- layout --------------------------------------------------------------------

CrmWrap::CrmWrap(Columns columns, QWidget *parent)
    : QWidget(parent)
    , m_columns(std::move(columns))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Items keep the order in which they are added, read left to right and then row by row.
// updateGeometry makes the parent layout ask for the new heightForWidth.
void CrmWrap::addItem(QWidget *item)
{
    item->setParent(this);
    m_items.append(item);
    item->show();
    updateGeometry();
}

// A missing column function, or one that returns less than 1, gives a single column.
int CrmWrap::columnsFor(int width) const
{
    return std::max(1, m_columns ? m_columns(width) : 1);
}

// Each item's height is at least its minimumHeight, whether it comes from heightForWidth or from
// sizeHint.
int CrmWrap::itemHeight(QWidget *item, int width) const
{
    if (item->hasHeightForWidth())
        return std::max(item->heightForWidth(width), item->minimumHeight());
    return std::max(item->sizeHint().height(), item->minimumHeight());
}

// Each row is as tall as its tallest item, and rows are separated by the gap. Example: 5 items in
// 2 columns make 3 rows, the last holding one item, so the total is h0 + 10 + h1 + 10 + h2. An
// empty grid gives 0.
int CrmWrap::heightForWidth(int width) const
{
    if (m_items.isEmpty())
        return 0;
    const int columns = columnsFor(width);
    const int itemWidth = int(std::floor(crmItemWidth(width, columns)));
    int total = 0;
    for (qsizetype row = 0; row * columns < m_items.size(); ++row) {
        int rowHeight = 0;
        for (qsizetype i = row * columns; i < std::min<qsizetype>(m_items.size(), (row + 1) * columns); ++i)
            rowHeight = std::max(rowHeight, itemHeight(m_items.at(i), itemWidth));
        total += (row > 0 ? kCrmGap : 0) + rowHeight;
    }
    return total;
}

QSize CrmWrap::sizeHint() const
{
    // Until the widget has a width, the hint is computed for 600 px.
    const int w = width() > 0 ? width() : 600;
    return {w, heightForWidth(w)};
}

// A zero minimum lets layouts shrink the grid to any width; its height comes from heightForWidth.
QSize CrmWrap::minimumSizeHint() const
{
    return {0, 0};
}

void CrmWrap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// The event still goes on to QWidget::event after the grid has placed its items.
bool CrmWrap::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // An item's size changed: its place, and this box's height.
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}

// Column edges are rounded from their exact positions rather than adding rounded widths, so
// rounding never accumulates across a row. Example: 615 px and 3 columns give an item width of
// 198.33; column 1 runs from round(208.33) = 208 to round(406.67) = 407, 199 px wide. Items share
// their row's top but keep their own heights.
void CrmWrap::place()
{
    const int width = this->width();
    const int columns = columnsFor(width);
    const qreal itemWidth = crmItemWidth(width, columns);
    // The moves' repaints are merged by Qt into one pass; repainting is never
    // switched off here, since a place() run while a parent holds its own
    // repaints back (a stacked page being shown) could never switch it on again.
    int y = 0;
    for (qsizetype row = 0; row * columns < m_items.size(); ++row) {
        const qsizetype first = row * columns;
        const qsizetype end = std::min<qsizetype>(m_items.size(), first + columns);
        int rowHeight = 0;
        for (qsizetype i = first; i < end; ++i)
            rowHeight = std::max(rowHeight, itemHeight(m_items.at(i), int(itemWidth)));
        for (qsizetype i = first; i < end; ++i) {
            const int column = int(i - first);
            const int x = int(std::round(column * (itemWidth + kCrmGap)));
            const int right = int(std::round(column * (itemWidth + kCrmGap) + itemWidth));
            const QRect geometry(x, y, right - x, itemHeight(m_items.at(i), int(itemWidth)));
            // Only items whose geometry changed are moved, so an unchanged layout sends no move or
            // resize events.
            if (m_items.at(i)->geometry() != geometry)
                m_items.at(i)->setGeometry(geometry);
        }
        // The next row starts below the tallest item of this row plus one gap.
        y += rowHeight + kCrmGap;
    }
}

// ---- blocks --------------------------------------------------------------------

CrmCard::CrmCard(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    // The content is reparented into the card and inset by 14 px on each side.
    setObjectName(u"crmCard"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    content->setParent(this);
    layout->addWidget(content);
}

void CrmCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &theme = qvtThemeAt(this);
    p.setPen(QPen(theme.border, 1));
    p.setBrush(theme.surface);
    // Inset by half a pixel so that the 1 px border falls on whole pixels rather than blurring
    // across two.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ThemeMetrics::radius, ThemeMetrics::radius);
}

// The badge label exists only for a non-empty badge, and badge() reports an empty text otherwise.
// An action widget is reparented to the right of a stretch. bottomMargin is the space under the
// rule.
CrmHeader::CrmHeader(const QString &title, const QString &badge, QWidget *action, int bottomMargin, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"crmHeader"_s);
    const ThemePalette &theme = qvtThemeAt(parent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, bottomMargin);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The title colour comes from the parent's theme once, at build time.
    m_title = crmBlocksLabel(title, 16, 700, theme.text, this);
    m_title->setObjectName(u"crmHeaderTitle"_s);
    row->addWidget(m_title);
    if (!badge.isEmpty()) {
        m_badge = crmBlocksLabel(badge, 13, 700, crmPointsColor(), this);
        m_badge->setObjectName(u"crmHeaderBadge"_s);
        row->addWidget(m_badge);
    }
    row->addStretch(1);
    if (action) {
        action->setParent(this);
        row->addWidget(action);
    }
    column->addLayout(row);
    // A 1 px rule, painted in the border colour through its palette and autoFillBackground.
    auto *rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, theme.border);
    rule->setPalette(pal);
    column->addWidget(rule);
}

QString CrmHeader::title() const
{
    return m_title->text();
}

QString CrmHeader::badge() const
{
    return m_badge ? m_badge->text() : QString();
}

namespace {

WhiteField::Props crmTextFieldProps(const QString &label, KeyboardKind keyboard, QList<InputFormatter> formatters,
                                    std::function<void(const QString &)> onChanged, QWidget *parent)
{
    WhiteField::Props props;
    props.label = label;
    props.keyboardType = keyboard;
    props.inputFormatters = std::move(formatters);
    props.onChanged = std::move(onChanged);
    // The label colour follows the parent's theme at build time; the typed text is always navy.
    props.labelStyle = TextStyle{13, 500, qvtThemeAt(parent).textMuted};
    props.textStyle = TextStyle{14, 400, KitColor::navy};
    // No vertical padding and a fixed 36 px height keep these fields as tall as the save button
    // and the icon buttons.
    props.verticalPadding = 0;
    props.height = 36;
    return props;
}

} // namespace

CrmTextField::CrmTextField(const QString &label, KeyboardKind keyboard, QList<InputFormatter> formatters,
                           std::function<void(const QString &)> onChanged, QWidget *parent)
    : WhiteField(crmTextFieldProps(label, keyboard, std::move(formatters), std::move(onChanged), parent), parent)
{
    setObjectName(u"crmTextField"_s);
    setAccessibleName(label);
}

CrmEmptyText::CrmEmptyText(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"crmEmptyText"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    m_label = crmBlocksLabel(text, 13, 400, qvtThemeAt(parent).textMuted, this);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
}

QString CrmEmptyText::text() const
{
    return m_label->text();
}

CrmSaveButton::CrmSaveButton(const QString &label, QWidget *parent)
    : LabelTapWidget(label, parent)
{
    setObjectName(u"crmSaveButton"_s);
    setFixedHeight(36);
    // Always 36 px tall and as wide as its layout allows; sizeHint only suggests 160 px.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setRippleRadius(ThemeMetrics::buttonRadius);
}

QSize CrmSaveButton::sizeHint() const
{
    return {160, 36};
}

void CrmSaveButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const ThemePalette &theme = qvtThemeAt(this);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.primary);
    p.drawRoundedRect(box, ThemeMetrics::buttonRadius, ThemeMetrics::buttonRadius);
    p.setFont(qvtFontIn(this, 14, 600));
    p.setPen(theme.onPrimary);
    p.drawText(box, Qt::AlignCenter, label());
    paintRipple(p, box);
}

// The text line, the points text and the bar ratio are computed once here, so paintEvent only
// draws them.
ClientCrmTile::ClientCrmTile(const QVTCustomerSummary &customer, double maxSpent, QWidget *parent)
    : TapWidget(parent)
    , m_customer(customer)
    , m_line(crmTileLine(customer))
    , m_points(crmPointsText(customer.points))
    , m_ratio(crmSpendingRatio(customer.spent, maxSpent))
{
    setObjectName(u"clientCrmTile"_s);
    setAccessibleName(customer.displayName());
    setFixedHeight(tileHeight);
    setCursor(Qt::PointingHandCursor);
    setRippleRadius(ThemeMetrics::radius);
}

QSize ClientCrmTile::sizeHint() const
{
    return {200, tileHeight};
}

void ClientCrmTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &theme = qvtThemeAt(this);
    const QRectF box(rect());
    p.setPen(QPen(theme.border, 1));
    p.setBrush(theme.surface);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), ThemeMetrics::radius, ThemeMetrics::radius);

    // Content is inset 12 px. The points text is measured first, and the name and the summary line
    // share what is left of the width, minus an 8 px gap.
    const QRectF inner = box.adjusted(12, 12, -12, -12);
    const QFont pointsFont = qvtFontIn(this, 13, 700);
    const QFontMetricsF pointsMetrics(pointsFont);
    const qreal pointsWidth = pointsMetrics.horizontalAdvance(m_points);
    const qreal textWidth = std::max<qreal>(0, inner.width() - pointsWidth - 8);

    const QFont nameFont = qvtFontIn(this, 14, 700);
    const QFontMetricsF nameMetrics(nameFont);
    p.setFont(nameFont);
    p.setPen(theme.text);
    const QRectF nameRect(inner.left(), inner.top(), textWidth, nameMetrics.height());
    // The name is cut with an ellipsis to the width left beside the points.
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(m_customer.displayName(), Qt::ElideRight, textWidth));

    const QFont lineFont = qvtFontIn(this, 12);
    const QFontMetricsF lineMetrics(lineFont);
    p.setFont(lineFont);
    p.setPen(theme.textMuted);
    const QRectF lineRect(inner.left(), nameRect.bottom() + 2, textWidth, lineMetrics.height());
    p.drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter,
               lineMetrics.elidedText(m_line, Qt::ElideRight, textWidth));

    p.setFont(pointsFont);
    p.setPen(crmPointsColor());
    // The points span the height of the name and the summary line together, centred vertically and
    // right-aligned.
    p.drawText(QRectF(inner.right() - pointsWidth, inner.top(), pointsWidth, lineRect.bottom() - inner.top()),
               Qt::AlignRight | Qt::AlignVCenter, m_points);

    // The spending bar: the whole gradient, covered right of the ratio.
    const QRectF bar(inner.left(), inner.bottom() - 6, inner.width(), 6);
    // Red to amber to green across the full width of the bar. The clip to the rounded path rounds
    // both ends of the track and of its fill.
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0, KitColor::red);
    gradient.setColorAt(0.5, KitColor::amber);
    gradient.setColorAt(1, KitColor::green);
    QPainterPath barPath;
    barPath.addRoundedRect(bar, 3, 3);
    p.save();
    p.setClipPath(barPath);
    p.fillRect(bar, theme.border);
    p.fillRect(bar, gradient);
    // Example: a ratio of 0.25 on a 200 px bar leaves the first 50 px of gradient visible and
    // covers the other 150 px with the surface colour; a ratio of 0 covers it all.
    p.fillRect(QRectF(bar.left() + m_ratio * bar.width(), bar.top(), bar.width() * (1 - m_ratio), bar.height()),
               theme.surface);
    p.restore();
    paintRipple(p, box);
}

ClientTopProductRow::ClientTopProductRow(const QVTCustomerTopProduct &product, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"clientTopProductRow"_s);
    const ThemePalette &theme = qvtThemeAt(parent);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 10, 8);
    row->setSpacing(10);
    ArticleImage *picture = qvtArticleImage(this, qvtDefaultImageAsset(), product.imageUrl, ImageFit::Cover);
    picture->setFixedSize(42, 42);
    row->addWidget(picture);
    // The name takes all the stretch, so a long name is cut while the quantity keeps its full
    // width.
    auto *name = new CrmElidedLabel(product.name, 14, 700, theme.text, this);
    name->setObjectName(u"clientTopProductName"_s);
    row->addWidget(name, 1);
    QLabel *quantity = crmBlocksLabel(QString::number(product.quantity), 13, 500, theme.textMuted, this);
    quantity->setObjectName(u"clientTopProductQuantity"_s);
    row->addWidget(quantity);
}

void ClientTopProductRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(qvtThemeAt(this).background);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

// The colour is chosen once: green for zero or more points, red for fewer.
LoyaltyHistoryRow::LoyaltyHistoryRow(const QVTLoyaltyHistoryLine &line, QWidget *parent)
    : QWidget(parent)
    , m_color(line.points >= 0 ? crmPointsColor() : crmNegativeColor())
{
    setObjectName(u"loyaltyHistoryRow"_s);
    const ThemePalette &theme = qvtThemeAt(parent);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    auto *label = new CrmElidedLabel(crmHistoryLabel(line), 14, 500, theme.text, this);
    label->setObjectName(u"loyaltyHistoryLabel"_s);
    row->addWidget(label, 1);
    m_points = crmBlocksLabel(crmHistoryPointsText(line.points), 13, 700, m_color, this);
    m_points->setObjectName(u"loyaltyHistoryPoints"_s);
    row->addWidget(m_points);
}

QString LoyaltyHistoryRow::pointsText() const
{
    return m_points->text();
}

QColor LoyaltyHistoryRow::pointsColor() const
{
    return m_color;
}

void LoyaltyHistoryRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(qvtThemeAt(this).background);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

CrmSelect::CrmSelect(const QString &label, qint64 selectedId, QList<CatalogProduct> products,
                     std::function<void(qint64)> onChanged, QWidget *parent)
    : TapWidget(parent)
    , m_label(label)
    , m_selectedId(selectedId)
    , m_products(std::move(products))
    , m_onChanged(std::move(onChanged))
{
    setObjectName(u"crmSelect"_s);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed to sizeHint: the label line, 6 px, and the 36 px box.
    setFixedHeight(sizeHint().height());
    setRippleRadius(ThemeMetrics::settingsRadius);
    QPointer<CrmSelect> self(this);
    setTapAction([self] {
        // currentValue() is 0 for an empty product list, so no empty picker opens.
        if (self && self->currentValue() != 0)
            qvtLaunch(openPicker(self), "Choix du produit");
    });
}

// Example: a selected id of 7 with products [3, 5] gives 3, since an unknown selection falls back
// to the first product; an empty list gives 0.
qint64 CrmSelect::currentValue(qint64 selectedId, const QList<CatalogProduct> &products)
{
    for (const CatalogProduct &product : products) {
        if (product.id == selectedId)
            return selectedId;
    }
    return products.isEmpty() ? 0 : products.first().id;
}

QString CrmSelect::shownText() const
{
    const qint64 value = currentValue();
    if (!m_products.isEmpty()) {
        for (const CatalogProduct &product : m_products) {
            if (product.id == value)
                return product.name;
        }
    }
    // currentValue always returns an id from a non-empty list, so this placeholder shows only when
    // there are no products.
    return u"Choisir un produit"_s;
}

QSize CrmSelect::sizeHint() const
{
    const QFontMetrics label(qvtFontIn(this, 13, 500));
    return {200, label.height() + 6 + 36};
}

void CrmSelect::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &theme = qvtThemeAt(this);
    const QFont labelFont = qvtFontIn(this, 13, 500);
    const QFontMetricsF labelMetrics(labelFont);
    p.setFont(labelFont);
    p.setPen(theme.textMuted);
    p.drawText(QRectF(0, 0, width(), labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, u"Produit"_s);
    // The 36 px box sits at the bottom, under the label line.
    const QRectF box(0, height() - 36, width(), 36);
    p.setPen(Qt::NoPen);
    p.setBrush(KitColor::paleFill);
    p.drawRoundedRect(box, ThemeMetrics::fieldRadius, ThemeMetrics::fieldRadius);
    const QFont textFont = qvtFontIn(this, 14);
    const QFontMetricsF textMetrics(textFont);
    p.setFont(textFont);
    p.setPen(KitColor::navy);
    // 34 px are kept free on the right for the chevron.
    const QRectF textRect = box.adjusted(10, 0, -34, 0);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               textMetrics.elidedText(shownText(), Qt::ElideRight, textRect.width()));
    qvtPaintIcon(p, QRectF(box.right() - 28, box.center().y() - 9, 18, 18), u"chevron-down"_s, KitColor::navy);
    paintRipple(p, box);
}

QCoro::Task<> CrmSelect::openPicker(QPointer<CrmSelect> self)
{
    if (!self)
        co_return;
    // Items, the current value and the callback are copied before the await, because the select
    // may be destroyed while the picker is open.
    QList<QVTModalSelectItem> items;
    for (const CatalogProduct &product : std::as_const(self->m_products))
        items.append(QVTModalSelectItem{product.id, product.name, QString()});
    const QVariant current = QVariant::fromValue(self->currentValue());
    std::function<void(qint64)> onChanged = self->m_onChanged;
    auto picking = qvtOpenModalSelectPicker(self, current, items);
    const std::optional<QVariant> chosen = co_await std::move(picking);
    // The page rebuilds on a choice: the callback was kept, not the select.
    if (chosen && onChanged)
        onChanged(chosen->toLongLong());
}

CrmIconButton::CrmIconButton(const QString &icon, std::function<void()> onTap, QWidget *parent)
    : TapWidget(parent)
    , m_icon(icon)
    , m_onTap(std::move(onTap))
{
    setObjectName(u"crmIconButton"_s);
    setFixedSize(38, 36);
    setCursor(Qt::PointingHandCursor);
    setRippleRadius(ThemeMetrics::settingsRadius);
    // Taps are ignored while the button is busy, so a running action is not started twice.
    setTapAction([this] {
        if (!m_busy && m_onTap)
            m_onTap();
    });
}

void CrmIconButton::setBusy(bool busy)
{
    // Setting the same value again changes nothing. Busy swaps the icon for a spinner in the same
    // place.
    if (busy == m_busy)
        return;
    m_busy = busy;
    setSpinning(busy);
    update();
}

void CrmIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const ThemePalette &theme = qvtThemeAt(this);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.primary);
    p.drawRoundedRect(box, ThemeMetrics::settingsRadius, ThemeMetrics::settingsRadius);
    const QRectF mark(box.center().x() - 9, box.center().y() - 9, 18, 18);
    if (m_busy)
        paintSpinner(p, mark.adjusted(1, 1, -1, -1), theme.onPrimary, 2);
    else
        qvtPaintIcon(p, mark, m_icon, theme.onPrimary);
    paintRipple(p, box);
}

CrmConfigButton::CrmConfigButton(std::function<void()> onTap, QWidget *parent)
    : TapWidget(parent)
{
    setObjectName(u"crmConfigButton"_s);
    setAccessibleName(u"Configurer"_s);
    setFixedHeight(36);
    setCursor(Qt::PointingHandCursor);
    setRippleRadius(ThemeMetrics::settingsRadius);
    setTapAction(std::move(onTap));
}

QSize CrmConfigButton::sizeHint() const
{
    const QFontMetrics fm(qvtFontIn(this, 13, 600));
    // Width: 12 px left padding, a 16 px icon, a 6 px gap, the text and 14 px right padding.
    return {12 + 16 + 6 + fm.horizontalAdvance(u"Configurer"_s) + 14, 36};
}

void CrmConfigButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette &theme = qvtThemeAt(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(qvtAlpha(theme.text, 0.2), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, ThemeMetrics::settingsRadius, ThemeMetrics::settingsRadius);
    qvtPaintIcon(p, QRectF(12, height() / 2.0 - 8, 16, 16), u"settings"_s, theme.text);
    p.setFont(qvtFontIn(this, 13, 600));
    p.setPen(theme.text);
    // The text starts at 34 px, after the 12 px padding, the 16 px icon and the 6 px gap.
    p.drawText(QRectF(34, 0, width() - 34 - 10, height()), Qt::AlignLeft | Qt::AlignVCenter, u"Configurer"_s);
    paintRipple(p, box);
}

namespace {

// The outlined delete button of a reward row: a red trash icon.
class CrmDeleteButton : public TapWidget
{
public:
    explicit CrmDeleteButton(QWidget *parent)
        : TapWidget(parent)
    {
        setObjectName(u"loyaltyRewardDelete"_s);
        setAccessibleName(u"Supprimer"_s);
        setFixedSize(34, 34);
        setCursor(Qt::PointingHandCursor);
        setRippleRadius(8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(qvtAlpha(crmNegativeColor(), 0.35), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 8, 8);
        qvtPaintIcon(p, QRectF(box.center().x() - 8, box.center().y() - 8, 16, 16), u"trash-2"_s,
                     crmNegativeColor());
        paintRipple(p, box);
    }
};

} // namespace

// onDelete becomes the tap action of the row's delete button. last is kept so that the final row
// draws no divider.
LoyaltyRewardRow::LoyaltyRewardRow(const QVTLoyaltyReward &reward, bool last, std::function<void()> onDelete,
                                   QWidget *parent)
    : QWidget(parent)
    , m_reward(reward)
    , m_last(last)
{
    setObjectName(u"loyaltyRewardRow"_s);
    const ThemePalette &theme = qvtThemeAt(parent);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(10);
    ArticleImage *picture =
        qvtArticleImage(this, reward.article.imageAsset, reward.article.imageUrl, ImageFit::Cover);
    picture->setFixedSize(44, 44);
    row->addWidget(picture);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new CrmElidedLabel(reward.article.name, 14, 700, theme.text, this);
    name->setObjectName(u"loyaltyRewardName"_s);
    texts->addWidget(name);
    QLabel *price = crmBlocksLabel(qvtFigureMoneyText(reward.article.price), 12, 400, theme.textMuted, this);
    price->setObjectName(u"loyaltyRewardPrice"_s);
    texts->addWidget(price);
    row->addLayout(texts, 1);
    QLabel *points = crmBlocksLabel(crmPointsText(reward.pointsRequired), 13, 700, crmPointsColor(), this);
    points->setObjectName(u"loyaltyRewardPoints"_s);
    row->addWidget(points);
    m_delete = new CrmDeleteButton(this);
    m_delete->setTapAction(std::move(onDelete));
    row->addWidget(m_delete);
}

void LoyaltyRewardRow::paintEvent(QPaintEvent *)
{
    // The last row draws nothing; every other row draws a 1 px border-coloured line along its
    // bottom edge.
    if (m_last)
        return;
    QPainter p(this);
    p.fillRect(QRectF(0, height() - 1, width(), 1), qvtThemeAt(this).border);
}

// ---- page pieces -----------------------------------------------------------------

QScrollArea *crmPageScroll(QWidget *content, const QString &name)
{
    // Created without a parent; adding it to a layout or a stack gives it one. The content follows
    // the scroll area's width, and no horizontal bar is ever shown.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

QWidget *crmLoadingView(QWidget *parent)
{
    auto *view = new QWidget(parent);
    auto *layout = new QVBoxLayout(view);
    layout->addStretch(1);
    layout->addWidget(new ProgressRing(26, 2.5, view), 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

// label is overwritten with the new label on each call, so the caller's pointer always points to
// the label of the latest view. The text and its colour are set by the caller later.
QWidget *crmErrorView(const QString &labelName, const QString &scrollName, QLabel *&label, QWidget *context)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 10);
    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(body);
    label->setObjectName(labelName);
    label->setWordWrap(true);
    label->setFont(qvtFontIn(context, 14));
    bodyLayout->addWidget(label);
    column->addWidget(new CrmCard(body, content));
    column->addStretch(1);
    return crmPageScroll(content, scrollName);
}

// The fresh view takes the old view's index. Example: an old view at index 2 is removed, and the
// fresh one is inserted at 2. A null old view appends the fresh one; a null fresh view only
// removes the old one and returns null.
QWidget *crmReplaceView(QStackedLayout *stack, QWidget *old, QWidget *fresh)
{
    const int index = old ? stack->indexOf(old) : -1;
    if (old) {
        stack->removeWidget(old);
        // Hidden at once and deleted after the current event, so code still running from that view
        // is not cut short.
        old->hide();
        old->deleteLater();
    }
    if (fresh)
        stack->insertWidget(index < 0 ? stack->count() : index, fresh);
    return fresh;
}
