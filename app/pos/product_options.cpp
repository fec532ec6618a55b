// Options of an article: selection rules, options dialog, line editor and
// the quantity controls.

#include "pos/product_options.h"

#include "client/money.h"
#include "client/notices.h"
#include "frame/icons.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "platform/task_launch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

// ---- selection --------------------------------------------------------------

bool qvtOptionGroupHasQuantities(const ProductOptionGroup &group)
{
    // Only groups that are neither single choice nor on/off count units per option; the other two
    // kinds hold at most one unit of an option, which setQuantity enforces.
    return !group.singleChoice && !group.onOffGroup;
}

qint64 qvtOptionGroupMaximum(const ProductOptionGroup &group)
{
    // A maxChoices below 1 means no cap was set, so the group's option count becomes the cap. For
    // example, maxChoices 0 with 5 options gives 5.
    const qint64 max = group.maxChoices >= 1 ? group.maxChoices : qint64(group.options.size());
    // The cap is never below 1. An empty group with no cap still returns max(1, 0) = 1.
    return std::max<qint64>(1, max);
}

qint64 ProductOptionSelection::quantity(const ProductOptionGroup &group, const ProductOptionItem &option) const
{
    // m_counts maps a group id to its option ids and their unit counts; a missing group or option
    // reads as 0.
    const auto g = m_counts.constFind(group.id);
    return g == m_counts.cend() ? 0 : g->value(option.id, 0);
}

qint64 ProductOptionSelection::total(const ProductOptionGroup &group) const
{
    const auto g = m_counts.constFind(group.id);
    if (g == m_counts.cend())
        return 0;
    // setQuantity removes counts below 1, so the sum adds only positive counts.
    qint64 sum = 0;
    for (qint64 count : *g)
        sum += count;
    return sum;
}

void ProductOptionSelection::setQuantity(const ProductOptionGroup &group, const ProductOptionItem &option,
                                         qint64 count)
{
    // operator[] creates an empty map for a group seen for the first time.
    QHash<qint64, qint64> &counts = m_counts[group.id];
    // Clearing before anything else makes a pick in a single-choice group replace the previous
    // one. It also means removing any option from such a group empties the whole group.
    if (group.singleChoice)
        counts.clear();
    // A count of 0 or less deletes the entry, so stored counts are never zero.
    if (count < 1) {
        counts.remove(option.id);
        return;
    }
    // Groups without quantities store 1 whatever count is asked, e.g. a count of 3 in an on/off
    // group is kept as 1.
    counts.insert(option.id, qvtOptionGroupHasQuantities(group) ? count : 1);
}

void ProductOptionSelection::change(const ProductOptionGroup &group, const ProductOptionItem &option, int delta)
{
    const qint64 current = quantity(group, option);
    // Single-choice and on/off groups ignore delta and toggle: an option at 0 goes to 1, a chosen
    // option goes back to 0.
    if (!qvtOptionGroupHasQuantities(group)) {
        setQuantity(group, option, current == 0 ? 1 : 0);
        return;
    }
    // Adds (delta 0 or more) stop once the group total reaches its cap; removals always pass. With
    // a cap of 3 and a total of 3, +1 is ignored and -1 still lowers the option.
    if (delta >= 0 && total(group) >= qvtOptionGroupMaximum(group))
        return;
    setQuantity(group, option, current + delta);
}

// Each unit becomes its own entry, in group order and then option order. An option with a count of
// 3 yields three identical entries.
QList<OrderLineOption> ProductOptionSelection::optionsFor(const QList<ProductOptionGroup> &groups) const
{
    QList<OrderLineOption> out;
    for (const ProductOptionGroup &group : groups) {
        for (const ProductOptionItem &option : group.options) {
            const qint64 count = quantity(group, option);
            for (qint64 i = 0; i < count; ++i) {
                OrderLineOption entry;
                entry.id = option.id;
                entry.uuid = option.uuid;
                entry.base = group.name;
                entry.value = option.name;
                entry.price = option.price;
                out.append(entry);
            }
        }
    }
    return out;
}

std::optional<QString> ProductOptionSelection::firstError(const QList<ProductOptionGroup> &groups) const
{
    // Only the first failing group is reported, in the order of the groups list.
    for (const ProductOptionGroup &group : groups) {
        const qint64 sum = total(group);
        if (group.required && sum == 0)
            return u"Choisis une option pour "_s + group.name + u"."_s;
        // Single-choice and on/off groups are only checked for being required, never against the
        // cap.
        if (group.singleChoice || group.onOffGroup)
            continue;
        const qint64 max = qvtOptionGroupMaximum(group);
        // change() never goes past the cap, but a selection rebuilt from a saved line through
        // setQuantity can, and this check catches that.
        if (sum > max)
            return u"Maximum de "_s + QString::number(max) + u" choix pour "_s + group.name + u"."_s;
    }
    return std::nullopt;
}

bool ProductOptionSelection::validate(QObject *context, const QList<ProductOptionGroup> &groups) const
{
    // On failure the message is shown as a danger notice on context and the caller gets false.
    const std::optional<QString> error = firstError(groups);
    if (!error)
        return true;
    qvtShowNotice(context, *error, QVTNoticeTone::danger);
    return false;
}

QList<qint64> qvtOptionIdsOf(const QList<OrderLineOption> &options)
{
    QList<qint64> ids;
    for (const OrderLineOption &option : options) {
        // Options without a positive id are left out. Repeated units keep one id each, so a count
        // of 2 gives the id twice.
        if (option.id > 0)
            ids.append(option.id);
    }
    return ids;
}

QVTMoney qvtProductOptionsTotal(const CatalogProduct &product, const QList<OrderLineOption> &options,
                                qint64 quantity, bool gift)
{
    // A gift starts from a zero unit price, so only what qvtUnitWithOptions adds for the options
    // counts. The result is then multiplied by the quantity.
    return qvtUnitWithOptions(gift ? QVTMoney() : qvtMoney(product.price), options) * quantity;
}

QString qvtProductOptionsButtonLabel(QVTMoney total, bool gift)
{
    // A normal article always shows its total. A gift shows the amount only when it rounds to more
    // than zero cents.
    if (!gift)
        return u"Ajouter • "_s + qvtMoneyText(total);
    if (total.roundedCents() > 0)
        return u"Ajouter le cadeau • "_s + qvtMoneyText(total);
    return u"Ajouter le cadeau"_s;
}

// ---- line editor rules ------------------------------------------------------

std::optional<CatalogProduct> qvtCatalogProductForLine(const QList<CatalogProduct> &products,
                                                       const OrderLineItem &line)
{
    for (const CatalogProduct &product : products) {
        // A line with a positive article id matches by id, otherwise by exact name; the first
        // match in the list wins.
        if (line.articleId > 0 ? product.id == line.articleId : product.name == line.name)
            return product;
    }
    return std::nullopt;
}

bool qvtLineOptionMatches(const OrderLineOption &lineOption, const ProductOptionGroup &group,
                          const ProductOptionItem &option)
{
    // Uuids decide when both sides have one; otherwise the group name and option name must both
    // match.
    if (!option.uuid.isEmpty() && !lineOption.uuid.isEmpty())
        return option.uuid == lineOption.uuid;
    return lineOption.base == group.name && lineOption.value == option.name;
}

// This reverses optionsFor: each option gets as many units as the line has matching entries.
// Through setQuantity, a later match in a single-choice group replaces an earlier one, and groups
// without quantities keep 1.
ProductOptionSelection qvtLineEditorSelection(const QList<ProductOptionGroup> &groups, const OrderLineItem &line)
{
    ProductOptionSelection selection;
    for (const ProductOptionGroup &group : groups) {
        for (const ProductOptionItem &option : group.options) {
            const qint64 count = std::count_if(line.options.cbegin(), line.options.cend(),
                                               [&](const OrderLineOption &o) {
                                                   return qvtLineOptionMatches(o, group, option);
                                               });
            if (count > 0)
                selection.setQuantity(group, option, count);
        }
    }
    return selection;
}

// ---- controls ---------------------------------------------------------------

QtyIconBtn::QtyIconBtn(const QString &icon, std::function<void()> action, const QColor &borderColor,
                       qreal borderWidth, QWidget *parent)
    : TapWidget(parent)
    , m_icon(icon)
    , m_border(borderColor)
    , m_borderWidth(borderWidth)
{
    setFixedSize(34, 34);
    setRippleRadius(8);
    // An icon named "minus" is announced as removing; every other icon is announced as adding.
    setAccessibleName(icon == u"minus"_s ? u"Retirer"_s : u"Ajouter"_s);
    setAction(std::move(action));
}

void QtyIconBtn::setAction(std::function<void()> action)
{
    setTapAction(std::move(action));
    // An empty action leaves the button inert: arrow cursor here, and paintEvent draws it at 35%
    // opacity.
    setCursor(hasTapAction() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void QtyIconBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal alpha = hasTapAction() ? 1.0 : 0.35;
    // The box is inset by half the pen width so the stroke stays inside the widget. With a width
    // of 2, each side moves in by 1.
    const QRectF box = QRectF(rect()).adjusted(m_borderWidth / 2, m_borderWidth / 2, -m_borderWidth / 2,
                                               -m_borderWidth / 2);
    p.setPen(m_borderWidth > 0 ? QPen(qvtAlpha(m_border, alpha), m_borderWidth) : QPen(Qt::NoPen));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 8, 8);
    // The 9-pixel inset leaves a 16 by 16 icon centred in the 34-pixel button.
    qvtPaintIcon(p, QRectF(rect()).adjusted(9, 9, -9, -9), m_icon, qvtAlpha(KitColor::navy, alpha));
    paintRipple(p, QRectF(rect()));
}

CartQuantitySelector::CartQuantitySelector(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"cartQuantitySelector"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    // Both buttons are borderless because the selector paints one outline around the whole row in
    // paintEvent.
    m_minus = new QtyIconBtn(u"minus"_s, {}, Qt::transparent, 0, this);
    m_value = new QLabel(this);
    m_value->setObjectName(u"cartQuantityValue"_s);
    m_value->setFixedWidth(26);
    m_value->setAlignment(Qt::AlignCenter);
    m_value->setFont(qvtFont(15, 700));
    m_value->setStyleSheet(u"color: %1; background: transparent;"_s.arg(KitColor::navy.name()));
    m_plus = new QtyIconBtn(u"plus"_s, {}, Qt::transparent, 0, this);
    row->addWidget(m_minus);
    row->addWidget(m_value);
    row->addWidget(m_plus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The selector starts at 1 with no actions, so both buttons stay inert until a caller passes
    // its steps.
    setQuantity(1, {}, {});
}

// Each call replaces both actions. Passing an empty decrement is how callers grey out the minus
// button at quantity 1.
void CartQuantitySelector::setQuantity(qint64 quantity, std::function<void()> decrement,
                                       std::function<void()> increment)
{
    m_quantity = quantity;
    m_value->setText(QString::number(quantity));
    m_minus->setAction(std::move(decrement));
    m_plus->setAction(std::move(increment));
}

void CartQuantitySelector::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(KitColor::navy, 1.5));
    p.setBrush(KitColor::white);
    // The 0.75 inset is half the 1.5 pen, which keeps the rounded outline inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
}

OptionQuantityButton::OptionQuantityButton(const QString &icon, const QColor &color, const QString &tooltip,
                                           QWidget *parent)
    : TapWidget(parent)
    , m_icon(icon)
    , m_color(color)
{
    setFixedSize(20, 20);
    setMinimumSize(20, 20);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setRippleRadius(10);
}

void OptionQuantityButton::setOnPressed(std::function<void()> action)
{
    setTapAction(std::move(action));
    // The button is disabled while it has no action, and paintEvent fades it to 40%.
    setEnabled(hasTapAction());
    update();
}

void OptionQuantityButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool active = hasTapAction();
    p.setPen(Qt::NoPen);
    p.setBrush(active ? m_color : qvtAlpha(m_color, 0.4));
    p.drawEllipse(QRectF(rect()));
    // The 13-pixel icon sits 3.5 pixels in from each side, centring it in the 20-pixel circle.
    qvtPaintIcon(p, QRectF(3.5, 3.5, 13, 13), m_icon, active ? KitColor::white : qvtAlpha(KitColor::white, 0.7));
    paintRipple(p, QRectF(rect()));
}

namespace {

// These are the chosen and idle fill and text colours; paintEvent blends between them by the
// tile's chosen level.
const QColor kOptionTileChosen{0x11, 0x19, 0x29};
const QColor kOptionTileChosenText{0xF8, 0xFA, 0xFC};
const QColor kOptionTileIdle{0xED, 0xF4, 0xFA};
const QColor kOptionTileIdleText{0x1F, 0x30, 0x4F};
// This is the gap between tiles in both directions; kOptionCounterRow is the height reserved for
// the minus, count and plus row.
constexpr int kOptionTileGap = 8;
constexpr int kOptionCounterRow = 22;

QString optionTilePriceText(double price)
{
    // Options priced at zero cents show no price line; the others show a plus sign before the
    // amount.
    return qvtMoney(price).roundedCents() > 0 ? u"+"_s + qvtMoneyText(qvtMoney(price)) : QString();
}

// Places tiles in a centred flow from top; returns the height used.
int layoutOptionTiles(const QList<OptionTile *> &tiles, int top, int width, bool apply)
{
    if (tiles.isEmpty())
        return 0;
    // Tables wider than 560 pixels put 4 tiles in a row, narrower ones 3.
    const int perRow = width > 560 ? 4 : 3;
    // Gaps are taken off before the width is divided. For example, 600 wide gives (600 - 3 × 8) /
    // 4 = 144 per tile, and 300 wide gives (300 - 16) / 3 ≈ 94.7.
    const qreal tileWidth = std::max<qreal>(1, (width - (perRow - 1) * kOptionTileGap) / qreal(perRow));
    int y = top;
    for (qsizetype start = 0; start < tiles.size(); start += perRow) {
        const qsizetype count = std::min<qsizetype>(perRow, tiles.size() - start);
        int rowHeight = 0;
        for (qsizetype i = start; i < start + count; ++i)
            rowHeight = std::max(rowHeight, tiles[i]->tileHeight(int(tileWidth)));
        const qreal rowWidth = count * tileWidth + (count - 1) * kOptionTileGap;
        // A short last row is centred. At 600 wide, two tiles take 2 × 144 + 8 = 296 pixels and
        // start at x = 152.
        qreal x = (width - rowWidth) / 2;
        for (qsizetype i = start; i < start + count; ++i) {
            // With apply false the function only measures, which is what heightForWidth relies on.
            if (apply)
                tiles[i]->setGeometry(QRect(int(std::round(x)), y, int(tileWidth), rowHeight));
            x += tileWidth + kOptionTileGap;
        }
        y += rowHeight + kOptionTileGap;
    }
    // The trailing gap is dropped and the start offset taken off. Rows of 70 and 66 give 70 + 8 +
    // 66 = 152.
    return y - kOptionTileGap - top;
}

QSizePolicy optionHeightForWidthPolicy()
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width makes the column layout ask heightForWidth, since the tile flow grows
    // taller as the width shrinks.
    policy.setHeightForWidth(true);
    return policy;
}

} // namespace

OptionTile::OptionTile(const ProductOptionItem &option, bool counterShown, QWidget *parent)
    : TapWidget(parent)
    , m_name(option.name)
    , m_price(option.price)
    , m_counterShown(counterShown)
{
    setObjectName(u"optionTile"_s);
    setAccessibleName(option.name);
    setRippleRadius(10);
    // Only tiles in groups with quantities get the red minus and green plus buttons; setState
    // shows them once the option is chosen.
    if (counterShown) {
        m_remove = new OptionQuantityButton(u"minus"_s, KitColor::red, u"Retirer une unité de "_s + option.name, this);
        m_add = new OptionQuantityButton(u"plus"_s, KitColor::green, u"Ajouter une unité de "_s + option.name, this);
    }
}

OptionTile::OptionTile(const QString &name, double price, QWidget *parent)
    : TapWidget(parent)
    , m_name(name)
    , m_price(price)
{
    setObjectName(u"optionTile"_s);
    setAccessibleName(name);
    // Read-only tiles are painted as chosen from the start, with no counter and no tap action.
    m_count = 1;
    m_chosenLevel = 1;
}

void OptionTile::setState(qint64 count, std::function<void()> onAdd, std::function<void()> onRemove)
{
    const bool wasChosen = m_count > 0;
    m_count = count;
    const qreal target = count > 0 ? 1 : 0;
    // A hidden tile jumps straight to its new level, so it never shows a fade when it first
    // appears.
    if (!isVisible()) {
        m_chosenLevel = target;
    } else if (wasChosen != (count > 0)) {
        if (!m_fade) {
            m_fade = new QVariantAnimation(this);
            m_fade->setDuration(200);
            connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
                m_chosenLevel = value.toReal();
                update();
            });
        }
        // Starting from the current level lets a fade reversed halfway continue from where it
        // stands instead of jumping.
        m_fade->stop();
        m_fade->setStartValue(m_chosenLevel);
        m_fade->setEndValue(target);
        m_fade->start();
    }
    // The tile itself adds on tap. The card passes an empty action once the group cap is reached,
    // which makes the tap inert, and in toggle groups this same action unselects a chosen option.
    setTapAction(onAdd);
    if (m_counterShown) {
        const bool chosen = count > 0;
        // The counter buttons appear only on a chosen tile, and plus shares the tile's add action.
        m_remove->setVisible(chosen);
        m_add->setVisible(chosen);
        m_remove->setOnPressed(std::move(onRemove));
        m_add->setOnPressed(std::move(onAdd));
    }
    update();
}

int OptionTile::tileHeight(int width) const
{
    const QFontMetrics name(qvtFontIn(this, 14, 600));
    const int textWidth = std::max(1, width - 12);
    // The name is measured word-wrapped at the tile width less 12 pixels of padding, then capped
    // at two lines.
    int h = std::min(name.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, m_name).height(),
                     2 * name.lineSpacing());
    if (qvtMoney(m_price).roundedCents() > 0)
        h += QFontMetrics(qvtFontIn(this, 12, 500)).height();
    // The counter row is reserved even on tiles that are not chosen, so a tile's height does not
    // change when it is picked.
    if (m_counterShown)
        h += 4 + kOptionCounterRow;
    return std::max(66, h + 16);
}

void OptionTile::resizeEvent(QResizeEvent *)
{
    if (!m_counterShown)
        return;
    // The row is minus 20, a 4-pixel gap, a 22-pixel count, a 4-pixel gap and plus 20, for 70 in
    // all. paintEvent draws the count at offset 24 of this row.
    const int rowWidth = 20 + 22 + 20 + 8;
    const int x = (width() - rowWidth) / 2;
    // The row sits 8 pixels above the bottom edge, the same line paintEvent uses for the count.
    const int y = height() - 8 - kOptionCounterRow + 1;
    m_remove->move(x, y);
    m_add->move(x + rowWidth - 20, y);
}

void OptionTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool chosen = m_count > 0;
    // This blends linearly by m_chosenLevel from 0 (idle) to 1 (chosen); a level of 0.5 gives the
    // midpoint of each channel.
    const auto blend = [level = m_chosenLevel](const QColor &from, const QColor &to) {
        return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * level,
                                from.greenF() + (to.greenF() - from.greenF()) * level,
                                from.blueF() + (to.blueF() - from.blueF()) * level);
    };
    p.setPen(Qt::NoPen);
    p.setBrush(blend(kOptionTileIdle, kOptionTileChosen));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    const QColor text = blend(kOptionTileIdleText, kOptionTileChosenText);
    const QFont nameFont = qvtFontIn(this, 14, 600);
    const QFontMetrics nm(nameFont);
    const int textWidth = std::max(1, width() - 12);
    const int nameHeight = std::min(nm.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, m_name).height(),
                                    2 * nm.lineSpacing());
    const QString price = optionTilePriceText(m_price);
    const QFont priceFont = qvtFontIn(this, 12, 500);
    const int priceHeight = price.isEmpty() ? 0 : QFontMetrics(priceFont).height();
    // The counter row is drawn only on a chosen tile with a counter. The name, price and row are
    // centred together as one block.
    const bool withRow = m_counterShown && chosen;
    const int block = nameHeight + priceHeight + (withRow ? 4 + kOptionCounterRow : 0);
    int y = (height() - block) / 2;
    p.setPen(text);
    p.setFont(nameFont);
    // At most two lines, the second cut with an ellipsis.
    QString shown = m_name;
    // Characters are cut from the end until the text plus an ellipsis fits in two lines, keeping
    // at least one character.
    if (nm.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, m_name).height() > 2 * nm.lineSpacing()) {
        while (shown.size() > 1
               && nm.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, shown + u"…"_s).height()
                      > 2 * nm.lineSpacing())
            shown.chop(1);
        shown += u"…"_s;
    }
    p.drawText(QRect(6, y, textWidth, nameHeight), Qt::AlignCenter | Qt::TextWordWrap, shown);
    y += nameHeight;
    if (!price.isEmpty()) {
        p.setFont(priceFont);
        p.setPen(qvtAlpha(text, 0.8));
        p.drawText(QRect(6, y, textWidth, priceHeight), Qt::AlignCenter, price);
        y += priceHeight;
    }
    if (withRow) {
        QFont countFont = qvtFontIn(this, 13, 700);
        const QString count = QString::number(m_count);
        // Scaled down to fit its 22 pixels.
        const qreal w = QFontMetricsF(countFont).horizontalAdvance(count);
        if (w > 22)
            countFont.setPixelSize(std::max(6, int(countFont.pixelSize() * 22 / w)));
        p.setFont(countFont);
        p.setPen(text);
        const int x = (width() - 70) / 2 + 24;
        p.drawText(QRect(x, height() - 8 - kOptionCounterRow + 1, 22, 20), Qt::AlignCenter, count);
    }
    paintRipple(p, QRectF(rect()));
}

ProductOptionGroupCard::ProductOptionGroupCard(const ProductOptionGroup &group, OnChange onChange, QWidget *parent)
    : QWidget(parent)
    , m_group(group)
    , m_onChange(std::move(onChange))
{
    setObjectName(u"productOptionGroup_%1"_s.arg(group.id));
    setSizePolicy(optionHeightForWidthPolicy());
    // An asterisk after the title marks a required group.
    m_title = new QLabel(group.name + (group.required ? u"*"_s : QString()), this);
    m_title->setFont(qvtFont(16, 700));
    m_title->setStyleSheet(u"color: %1; background: transparent;"_s.arg(KitColor::navy.name()));
    // Only groups with quantities get the "total / cap" counter line.
    if (qvtOptionGroupHasQuantities(group)) {
        m_counter = new QLabel(this);
        m_counter->setObjectName(u"optionGroupCounter"_s);
        m_counter->setFont(qvtFont(13, 500));
        m_counter->setStyleSheet(u"color: %1; background: transparent;"_s.arg(qvtAlpha(KitColor::navy, 0.7).name(QColor::HexArgb)));
        m_counter->setAccessibleDescription(u"live"_s);
    }
    const bool counter = qvtOptionGroupHasQuantities(group);
    for (const ProductOptionItem &option : group.options)
        m_tiles.append(new OptionTile(option, counter, this));
    // Cards start with an empty selection; dialogs push their real selection in through rebuild
    // right after.
    setSelection({});
}

void ProductOptionGroupCard::setSelection(const ProductOptionSelection &selection)
{
    const bool quantities = qvtOptionGroupHasQuantities(m_group);
    const qint64 total = selection.total(m_group);
    // In groups with quantities, reaching the cap withdraws every add action. For example, 3 of 3
    // leaves only the minus buttons active; toggle groups can always be tapped.
    const bool canAdd = !quantities || total < qvtOptionGroupMaximum(m_group);
    if (m_counter) {
        m_counter->setText(QString::number(total) + u" / "_s + QString::number(qvtOptionGroupMaximum(m_group))
                           + u" choix"_s);
        m_counter->setAccessibleName(m_counter->text());
    }
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        // Tiles were created in the same order as m_group.options, so index i names the same
        // option in both lists.
        const ProductOptionItem option = m_group.options[i];
        std::function<void()> add;
        if (canAdd)
            add = [this, option] { m_onChange(option, +1); };
        m_tiles[i]->setState(selection.quantity(m_group, option), std::move(add),
                             [this, option] { m_onChange(option, -1); });
    }
}

QString ProductOptionGroupCard::counterText() const
{
    return m_counter ? m_counter->text() : QString();
}

int ProductOptionGroupCard::headerHeight() const
{
    int h = m_title->sizeHint().height();
    if (m_counter)
        h += m_counter->sizeHint().height();
    // The extra 8 pixels match the gap resizeEvent leaves before the tiles.
    return h + 8;
}

int ProductOptionGroupCard::heightForWidth(int width) const
{
    // Ten pixels are kept below the tiles for spacing between cards.
    return headerHeight() + layoutOptionTiles(m_tiles, 0, width, false) + 10;
}

void ProductOptionGroupCard::resizeEvent(QResizeEvent *)
{
    int y = 0;
    m_title->setGeometry(0, y, width(), m_title->sizeHint().height());
    y += m_title->sizeHint().height();
    if (m_counter) {
        m_counter->setGeometry(0, y, width(), m_counter->sizeHint().height());
        y += m_counter->sizeHint().height();
    }
    layoutOptionTiles(m_tiles, y + 8, width(), true);
}

ReadOnlyOptionTiles::ReadOnlyOptionTiles(const QList<OrderLineOption> &options, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"readOnlyOptionTiles"_s);
    setSizePolicy(optionHeightForWidthPolicy());
    for (const OrderLineOption &option : options)
        m_tiles.append(new OptionTile(option.base + u": "_s + option.value, option.price, this));
}

int ReadOnlyOptionTiles::heightForWidth(int width) const
{
    return layoutOptionTiles(m_tiles, 0, width, false);
}

void ReadOnlyOptionTiles::resizeEvent(QResizeEvent *)
{
    layoutOptionTiles(m_tiles, 0, width(), true);
}

// ---- dialogs ----------------------------------------------------------------

namespace {

WhiteField *productOptionsNoteField(const QString &text, QWidget *parent)
{
    WhiteField::Props props;
    props.label = u"Note"_s;
    props.hint = u"Ajouter une note pour la cuisine"_s;
    auto *field = new WhiteField(std::move(props), parent);
    field->setObjectName(u"productOptionsNote"_s);
    field->setText(text);
    return field;
}

QWidget *productOptionsFooter(CartQuantitySelector *selector, SolidSiteBtn *button)
{
    auto *row = new QWidget;
    row->setObjectName(u"productOptionsFooter"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The selector is optional: gifts and loyalty rewards pass none, and the button then takes the
    // whole row.
    if (selector) {
        // Selector and button were created hidden inside the body, so they are moved into the
        // footer and shown here.
        selector->setParent(row);
        selector->show();
        layout->addWidget(selector);
        layout->addSpacing(10);
    }
    button->setParent(row);
    button->show();
    layout->addWidget(button, 1);
    return row;
}

// The white frame of an options body, the quantity and the action in its footer.
QWidget *productOptionsFrame(QWidget *body, const QString &title, CartQuantitySelector *selector, SolidSiteBtn *button)
{
    WhiteSiteDialog::Props props;
    props.title = title;
    props.child = body;
    props.footer = productOptionsFooter(selector, button);
    props.maxWidth = 680;
    props.maxHeight = 640;
    return new WhiteSiteDialog(std::move(props));
}

// The cards marked from the selection; the quantity with its steps of -1
// (from 2) and +1.
void productOptionsShow(const QList<ProductOptionGroupCard *> &cards, const ProductOptionSelection &selection,
                        CartQuantitySelector *selector, qint64 quantity, const std::function<void(int)> &step)
{
    for (ProductOptionGroupCard *card : cards)
        card->setSelection(selection);
    if (!selector)
        return;
    std::function<void()> minus;
    // The minus step exists only from 2, so the selector never offers to go below 1; setQuantity
    // clamps as well.
    if (quantity >= 2)
        minus = [step] { step(-1); };
    selector->setQuantity(quantity, std::move(minus), [step] { step(1); });
}

QVBoxLayout *productOptionsBodyColumn(QWidget *body)
{
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

} // namespace

ProductOptionsDialog::ProductOptionsDialog(CatalogProduct product, bool gift, QWidget *parent)
    : QWidget(parent)
    , m_product(std::move(product))
    , m_gift(gift)
    , m_groups(m_product.additionOptionGroups())
{
    setObjectName(u"productOptionsDialog"_s);
    QVBoxLayout *column = productOptionsBodyColumn(this);
    for (const ProductOptionGroup &group : std::as_const(m_groups)) {
        // Each card captures its own group. Any tap updates the shared selection and rebuild then
        // refreshes every card and the button label.
        auto *card = new ProductOptionGroupCard(group, [this, group](const ProductOptionItem &option, int delta) {
            m_selection.change(group, option, delta);
            rebuild();
        }, this);
        m_cards.append(card);
        column->addWidget(card);
    }
    m_note = productOptionsNoteField(QString(), this);
    column->addWidget(m_note);
    column->addStretch(1);
    // Gifts get no quantity selector; confirm forces their quantity to 1.
    if (!m_gift) {
        m_quantitySelector = new CartQuantitySelector(this);
        m_quantitySelector->hide();
    }
    SolidSiteBtn::Props button;
    button.onTap = [this] { confirm(); };
    m_button = new SolidSiteBtn(std::move(button), this);
    // The button stays hidden until buildFrame puts it in the dialog footer and shows it.
    m_button->hide();
    m_button->setObjectName(u"productOptionsConfirm"_s);
    rebuild();
}

QWidget *ProductOptionsDialog::buildFrame()
{
    // This returns the framed dialog that wraps this body; callers show the frame, not the body.
    return productOptionsFrame(this, m_product.name, m_quantitySelector, m_button);
}

void ProductOptionsDialog::setQuantity(qint64 quantity)
{
    // Quantities below 1 are raised to 1.
    m_quantity = std::max<qint64>(1, quantity);
    rebuild();
}

QString ProductOptionsDialog::buttonLabel() const
{
    const QList<OrderLineOption> options = m_selection.optionsFor(m_groups);
    return qvtProductOptionsButtonLabel(qvtProductOptionsTotal(m_product, options, m_quantity, m_gift), m_gift);
}

void ProductOptionsDialog::rebuild()
{
    productOptionsShow(m_cards, m_selection, m_quantitySelector, m_quantity,
                       [this](int delta) { setQuantity(m_quantity + delta); });
    // The current props are copied so the onTap set in the constructor survives while only the
    // label changes.
    SolidSiteBtn::Props props = m_button->props();
    props.label = buttonLabel();
    m_button->setProps(std::move(props));
}

void ProductOptionsDialog::confirm()
{
    // A failed check leaves the dialog open with the notice shown.
    if (!m_selection.validate(this, m_groups))
        return;
    ProductSelectionResult result;
    result.quantity = m_gift ? 1 : m_quantity;
    result.options = m_selection.optionsFor(m_groups);
    result.optionIds = qvtOptionIdsOf(result.options);
    result.note = m_note->text().trimmed();
    // The result goes back as a QVariant, which qvtShowProductOptionsDialog receives as a
    // ProductSelectionResult.
    qvtPopDialog(this, QVariant::fromValue(result));
}

QCoro::Task<std::optional<ProductSelectionResult>> qvtShowProductOptionsDialog(QWidget *context,
                                                                               CatalogProduct product, bool gift)
{
    // The product is captured by value, and each builder call creates a fresh dialog.
    auto builder = [product, gift](DialogRoute *) -> QWidget * {
        return (new ProductOptionsDialog(product, gift))->buildFrame();
    };
    co_return co_await qvtShowBlurDialogFor<ProductSelectionResult>(context, std::move(builder));
}

CatalogOrderLineEditor::CatalogOrderLineEditor(std::function<bool()> stillEditable,
                                               const QList<CatalogProduct> &products, OrderLineItem line,
                                               CatalogLineSave onSave, QWidget *parent)
    : QWidget(parent)
    , m_stillEditable(std::move(stillEditable))
    , m_line(std::move(line))
    , m_onSave(std::move(onSave))
{
    setObjectName(u"catalogOrderLineEditor"_s);
    // Loyalty reward lines are fixed at one unit.
    m_quantity = m_line.isLoyaltyReward ? 1 : m_line.quantity;
    // When the article is not in the catalogue, the groups stay empty and so does the selection
    // rebuilt from the line.
    if (const std::optional<CatalogProduct> article = qvtCatalogProductForLine(products, m_line)) {
        m_articleFound = true;
        m_groups = article->optionGroups;
    }
    m_selection = qvtLineEditorSelection(m_groups, m_line);
    QVBoxLayout *column = productOptionsBodyColumn(this);
    // Editable cards are built only for a found article that has groups. Otherwise any saved
    // options are shown read-only.
    if (m_articleFound && !m_groups.isEmpty()) {
        for (const ProductOptionGroup &group : std::as_const(m_groups)) {
            auto *card = new ProductOptionGroupCard(group, [this, group](const ProductOptionItem &option, int delta) {
                m_selection.change(group, option, delta);
                rebuild();
            }, this);
            m_cards.append(card);
            column->addWidget(card);
        }
    } else if (!m_line.options.isEmpty()) {
        m_readOnly = new ReadOnlyOptionTiles(m_line.options, this);
        column->addWidget(m_readOnly);
    }
    column->addSpacing(8);
    m_note = productOptionsNoteField(m_line.note, this);
    column->addWidget(m_note);
    column->addStretch(1);
    if (!m_line.isLoyaltyReward) {
        m_quantitySelector = new CartQuantitySelector(this);
        m_quantitySelector->hide();
    }
    rebuild();
}

QString CatalogOrderLineEditor::title() const
{
    return m_line.name.trimmed().isEmpty() ? u"Modifier le produit"_s : m_line.name;
}

QWidget *CatalogOrderLineEditor::buildFrame()
{
    SolidSiteBtn::Props button;
    button.label = u"Enregistrer"_s;
    // Saving is an awaited task, so the tap starts it through qvtLaunch instead of blocking.
    button.onTap = [this] { qvtLaunch(save(), "enregistrement de la ligne"); };
    auto *save = new SolidSiteBtn(std::move(button));
    save->setObjectName(u"lineEditorSave"_s);
    return productOptionsFrame(this, title(), m_quantitySelector, save);
}

void CatalogOrderLineEditor::setQuantity(qint64 quantity)
{
    m_quantity = std::max<qint64>(1, quantity);
    rebuild();
}

void CatalogOrderLineEditor::rebuild()
{
    productOptionsShow(m_cards, m_selection, m_quantitySelector, m_quantity,
                       [this](int delta) { setQuantity(m_quantity + delta); });
}

QCoro::Task<> CatalogOrderLineEditor::save()
{
    // While a save is awaiting its callback, further taps do nothing.
    if (m_saving)
        co_return;
    QPointer<CatalogOrderLineEditor> self(this);
    // When the line can no longer be edited, the dialog closes without calling the callback.
    if (m_stillEditable && !m_stillEditable()) {
        qvtPopDialog(this);
        co_return;
    }
    if (!m_selection.validate(this, m_groups))
        co_return;
    std::optional<QList<qint64>> optionIds;
    // For an article missing from the catalogue, the callback receives nullopt instead of a list
    // of ids.
    if (m_articleFound)
        optionIds = qvtOptionIdsOf(m_selection.optionsFor(m_groups));
    const qint64 quantity = m_line.isLoyaltyReward ? 1 : m_quantity;
    const QString note = m_note->text().trimmed();
    // The callback lives in this frame while it runs: the dialog may go meanwhile.
    const CatalogLineSave onSave = m_onSave;
    bool saved = false;
    m_saving = true;
    if (onSave) {
        try {
            saved = co_await onSave(quantity, note, optionIds);
        } catch (...) {
            saved = false;
        }
    }
    // The dialog may have been destroyed during the await, so members are touched only when the
    // guarded pointer is still set.
    if (!self)
        co_return;
    m_saving = false;
    // Only a successful save closes the dialog; a failure clears m_saving and leaves it open.
    if (saved)
        qvtPopDialog(this);
}

QCoro::Task<> showCatalogOrderLineEditor(QWidget *context, std::function<bool()> stillEditable,
                                         QList<CatalogProduct> catalogProducts, OrderLineItem line,
                                         CatalogLineSave onSave)
{
    // Everything is captured by value, so the builder keeps its own copies of the products, the
    // line and the callbacks.
    auto builder = [=](DialogRoute *) -> QWidget * {
        return (new CatalogOrderLineEditor(stillEditable, catalogProducts, line, onSave))->buildFrame();
    };
    co_await qvtShowBlurDialog(context, std::move(builder));
}
