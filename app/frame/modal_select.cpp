/*
 * Provides selection widgets. LabelWithParent draws one line of text, optionally after a parent
 * label and a chevron, and elides to fit. qvtOpenModalSelectPicker shows a dimmed dialog holding a
 * scrolling PickerPanel of PickerRows. Each row passes its item's value to qvtPopDialog when
 * tapped, and the coroutine returns the dialog's optional result. ModalDropdownField shows the
 * label of its current entry and, when it has onChanged, opens that picker on tap and reports the
 * choice. QVTLabeledDropdown stacks an optional caption over such a field. ModalSelectCard is a
 * tappable tile that is filled when selected.
 */
#include "frame/modal_select.h"

#include "frame/icons.h"
#include "frame/white_site_dialog.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

qreal qvtSelectHeight(qreal h)
{
    // A requested height below ThemeMetrics::controlHeight is raised to it, and a larger one is
    // kept as it is.
    return qMax<qreal>(h, ThemeMetrics::controlHeight);
}

// ---- LabelWithParent -----------------------------------------------------

LabelWithParent::LabelWithParent(Props props, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProps(std::move(props));
}

void LabelWithParent::setProps(Props props)
{
    m_props = std::move(props);
    // updateGeometry is needed because sizeHint depends on the text.
    setAccessibleName(plainText());
    updateGeometry();
    update();
}

QString LabelWithParent::plainText() const
{
    // For example, parent "Paris" and text "Nord" give "Paris › Nord".
    return m_props.parentLabel.isEmpty() ? m_props.text : m_props.parentLabel + QStringLiteral(" › ") + m_props.text;
}

QSize LabelWithParent::sizeHint() const
{
    const QFontMetricsF fm(qvtFontIn(this, m_props.style.size, m_props.style.weight, m_props.style.role));
    qreal w = fm.horizontalAdvance(m_props.text);
    if (!m_props.parentLabel.isEmpty())
        w += fm.horizontalAdvance(m_props.parentLabel) + 18;
    // The trailing +1 covers the rounding of fractional advances.
    return QSize(int(std::ceil(w)) + 1, int(std::ceil(qMax<qreal>(fm.height(), 14))));
}

QSize LabelWithParent::minimumSizeHint() const
{
    // A width of 0 lets layouts squeeze the label, and paintEvent elides whatever does not fit.
    return QSize(0, sizeHint().height());
}

void LabelWithParent::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = qvtFontIn(this, m_props.style.size, m_props.style.weight, m_props.style.role);
    const QFontMetricsF fm(font);
    const QColor color = m_props.style.color.isValid() ? m_props.style.color : qvtTheme().text;
    p.setFont(font);
    p.setPen(color);
    // Alignment uses the natural width. When the text is wider than the widget, x stays at 0.
    const qreal full = sizeHint().width();
    qreal x = 0;
    if (m_props.textAlign & Qt::AlignHCenter)
        x = qMax<qreal>(0, (width() - full) / 2);
    else if (m_props.textAlign & Qt::AlignRight)
        x = qMax<qreal>(0, width() - full);
    if (m_props.parentLabel.isEmpty()) {
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(m_props.text, Qt::ElideRight, width() - x));
        return;
    }
    // Parent, a 14 px chevron with 2 on each side, then the text; the text is
    // cut first, then the parent.
    const qreal room = width() - x;
    // The parent shrinks only when less than 18 px would remain after it. For example, in a 60 px
    // widget a 70 px parent gets 42 px and the text gets none.
    const qreal parentW = qMin(fm.horizontalAdvance(m_props.parentLabel), qMax<qreal>(0, room - 18));
    const QString parent = fm.elidedText(m_props.parentLabel, Qt::ElideRight, parentW);
    p.drawText(QRectF(x, 0, parentW + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, parent);
    // x advances by the elided parent's real advance, not by parentW, so the chevron sits right
    // after the visible text.
    x += fm.horizontalAdvance(parent) + 2;
    qvtPaintIcon(p, QRectF(x, (height() - 14) / 2.0, 14, 14), qvtFeatherName(0xE930), color);
    x += 16;
    p.drawText(QRectF(x, 0, qMax<qreal>(0, width() - x), height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(m_props.text, Qt::ElideRight, qMax<qreal>(0, width() - x)));
}

// ---- the picker ----------------------------------------------------------

namespace {

class PickerRow : public TapWidget
{
public:
    PickerRow(const QVTModalSelectItem &item, bool selected, const ModalSelectPickerOptions &options, QWidget *parent)
        : TapWidget(parent), m_selected(selected), m_options(options)
    {
        setRippleRadius(7);
        setFixedHeight(40);
        setObjectName(QStringLiteral("qvtPickerRow"));
        auto *layout = new QHBoxLayout(this);
        // When a row is selected, its right margin grows to 40. This keeps the label 8 px clear of
        // the 16 px check icon drawn 16 px from the edge.
        layout->setContentsMargins(16, 0, selected ? 40 : 16, 0);
        m_label = new LabelWithParent({item.label, item.parentLabel, {15, 400, options.textColor}, Qt::AlignLeft}, this);
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(m_label);
        setAccessibleName(m_label->plainText());
        const QVariant value = item.value;
        // The value is captured by copy, so the tap does not depend on the item list outliving the
        // row.
        setTapAction([this, value] { qvtPopDialog(this, value); });
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(qvtAlpha(KitColor::paleFill, 0.7));
            p.drawRoundedRect(QRectF(rect()), 7, 7);
            qvtPaintIcon(p, QRectF(width() - 16 - 16, (height() - 16) / 2.0, 16, 16), qvtFeatherName(0xE92D),
                         m_options.actionColor);
        }
        // The ripple is drawn last so that it lies over the fill and the icon.
        paintRipple(p, QRectF(rect()));
    }

private:
    bool m_selected;
    ModalSelectPickerOptions m_options;
    LabelWithParent *m_label = nullptr;
};

class PickerPanel : public QWidget
{
public:
    PickerPanel(const QVariant &current, const QList<QVTModalSelectItem> &items, const ModalSelectPickerOptions &options)
    {
        setObjectName(QStringLiteral("qvtModalSelectPicker"));
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        // Rows stay 6 px inside the rounded corners, so nothing needs clipping.
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(6, 6, 6, 6);
        rows->setSpacing(0);
        for (const QVTModalSelectItem &item : items)
            rows->addWidget(new PickerRow(item, item.value == current, options, list));
        m_scroll->setWidget(list);
        outer->addWidget(m_scroll);
        // The height is 12 for the 6 px margins above and below, plus 40 per row. For example, 5
        // items give 212. 8 items give 332, which sizeHint caps at 310, so the list scrolls.
        m_rowsHeight = 12 + 40 * int(items.size());
    }
    QSize sizeHint() const override { return QSize(330, qMin(310, m_rowsHeight)); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(KitColor::white);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    QScrollArea *m_scroll = nullptr;
    int m_rowsHeight = 0;
};

} // namespace

QCoro::Task<std::optional<QVariant>> qvtOpenModalSelectPicker(QWidget *context, QVariant currentValue,
                                                              QList<QVTModalSelectItem> items,
                                                              ModalSelectPickerOptions options)
{
    // An empty list returns nullopt without showing anything.
    if (items.isEmpty())
        co_return std::nullopt;
    BlurDialogOptions route;
    route.blurBackdrop = false;
    route.overlayColor = QColor(0, 0, 0, 138); // the standard dimmed barrier
    // Named, not a temporary inside the co_await expression (GCC 12 destroys
    // such temporaries twice).
    DialogRoute::Builder builder = [=](DialogRoute *) { return new PickerPanel(currentValue, items, options); };
    QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(context, std::move(builder), route);
    std::optional<QVariant> chosen = co_await std::move(shown);
    co_return chosen;
}

// ---- ModalDropdownField --------------------------------------------------

ModalDropdownField::ModalDropdownField(Props props, QWidget *parent) : TapWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProps(std::move(props));
}

void ModalDropdownField::setProps(Props props)
{
    m_props = std::move(props);
    setRippleRadius(m_props.radius);
    setFixedHeight(int(qvtSelectHeight(m_props.height)));
    if (m_props.onChanged)
        setTapAction([this] { openPicker(); });
    else
        setTapAction({});
    setAccessibleName(shownText());
    update();
}

// The label comes from the plain text first, then the rich text stripped of markup, then the value
// as a string. For example, a richText of "<b>Lyon</b>" with empty text gives "Lyon".
QString ModalDropdownField::labelFor(const DropdownEntry &entry)
{
    if (!entry.text.isEmpty())
        return entry.text;
    if (!entry.richText.isEmpty()) {
        QTextDocument doc;
        doc.setHtml(entry.richText);
        return doc.toPlainText();
    }
    return entry.value.toString();
}

QVariant ModalDropdownField::effectiveValue() const
{
    if (m_props.items.isEmpty())
        return m_props.value;
    for (const DropdownEntry &e : m_props.items) {
        if (e.value == m_props.value)
            return m_props.value;
    }
    // A value matching no entry falls back to the first entry's value, for both the shown text and
    // the picker's current row. With no entries, the raw value is returned and shownText is empty.
    return m_props.items.first().value;
}

QString ModalDropdownField::shownText() const
{
    const QVariant v = effectiveValue();
    for (const DropdownEntry &e : m_props.items) {
        if (e.value == v)
            return labelFor(e);
    }
    return {};
}

QSize ModalDropdownField::sizeHint() const
{
    const QFontMetricsF fm(qvtFontIn(this, 14, 500));
    // The 44 px is added for the padding, the 16 px arrow and the gap beside the text.
    return QSize(int(fm.horizontalAdvance(shownText())) + 20 + 24, int(qvtSelectHeight(m_props.height)));
}

QCoro::Task<> ModalDropdownField::openPicker()
{
    // The field may be destroyed while the dialog is open. The guard stops a late result from
    // touching it.
    QPointer<ModalDropdownField> self(this);
    QList<QVTModalSelectItem> items;
    for (const DropdownEntry &e : m_props.items)
        items.append({e.value, labelFor(e), QString()});
    std::optional<QVariant> chosen;
    try {
        QCoro::Task<std::optional<QVariant>> picker = qvtOpenModalSelectPicker(this, effectiveValue(), items);
        chosen = co_await std::move(picker);
    } catch (...) {
        // If the picker throws, the value is simply left unchanged.
        co_return;
    }
    if (!self || !chosen || !m_props.onChanged)
        co_return;
    // The callback is copied first, so setProps called from inside it cannot destroy the function
    // while it runs.
    auto onChanged = m_props.onChanged;
    onChanged(*chosen);
}

void ModalDropdownField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_props.fillColor);
    p.drawRoundedRect(QRectF(rect()), m_props.radius, m_props.radius);
    const QFont font = qvtFontIn(this, 14, 500);
    p.setFont(font);
    p.setPen(KitColor::navy);
    // The text keeps 10 px on the left. On the right it leaves 10 px of padding, the 16 px arrow
    // and a 6 px gap.
    const QRectF textRect(10, 0, width() - 10 - 10 - 16 - 6, height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(font).elidedText(shownText(), Qt::ElideRight, textRect.width()));
    qvtPaintIcon(p, QRectF(width() - 10 - 16, (height() - 16) / 2.0, 16, 16), qvtFeatherName(0xE92E), qvtAlpha(KitColor::navy, 0.7));
    paintRipple(p, QRectF(rect()));
}

// ---- QVTLabeledDropdown --------------------------------------------------

QVTLabeledDropdown::QVTLabeledDropdown(Props props, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // With no caption, the spacing is zero so the field sits at the top.
    if (!props.labelText.isEmpty()) {
        auto *label = new LabelWithParent({props.labelText, QString(), {12, 400, qvtAlpha(KitColor::navy, 0.7)}}, this);
        column->addWidget(label);
    } else {
        column->setSpacing(0);
    }
    // The caption's props pass through, but the field's height and radius are fixed at 36 and 8,
    // with paleFill when no valid fill is given.
    m_field = new ModalDropdownField({.value = props.value,
                                      .items = props.items,
                                      .onChanged = props.onChanged,
                                      .height = 36,
                                      .radius = 8,
                                      .fillColor = props.fillColor.isValid() ? props.fillColor : KitColor::paleFill},
                                     this);
    column->addWidget(m_field);
}

// ---- ModalSelectCard -----------------------------------------------------

ModalSelectCard::ModalSelectCard(Props props, QWidget *parent) : TapWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProps(std::move(props));
}

void ModalSelectCard::setProps(Props props)
{
    m_props = std::move(props);
    setRippleRadius(m_props.radius);
    // The card takes its height exactly as given, without the controlHeight floor that dropdown
    // fields get.
    setFixedHeight(int(m_props.height));
    setTapAction(m_props.onTap);
    setAccessibleName(m_props.label);
    update();
}

QSize ModalSelectCard::sizeHint() const
{
    const QFontMetricsF fm(qvtFontIn(this, 15, 500));
    // The 21 px covers 10 px of padding on each side plus 1 px for the truncated advance.
    return QSize(int(fm.horizontalAdvance(m_props.label)) + 21, int(m_props.height));
}

void ModalSelectCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the 1.5 px pen, so the selected outline stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (m_props.selected) {
        p.setPen(QPen(KitColor::ink, 1.5));
        p.setBrush(KitColor::ink);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(KitColor::paleFill);
    }
    p.drawRoundedRect(box, m_props.radius, m_props.radius);
    p.setFont(qvtFontIn(this, 15, 500));
    p.setPen(m_props.selected ? m_props.selectedTextColor : KitColor::navy);
    // The label wraps inside a 10 px inset, so long labels take several lines within the card's
    // fixed height.
    p.drawText(QRectF(rect()).adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap, m_props.label);
    paintRipple(p, box);
}
