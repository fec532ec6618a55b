/*
 * Builds the catalogue editors' modal surfaces and the small widgets their forms are made of.
 * showInventorySideModal wraps whatever the caller's builder returns in a white panel and shows it
 * through the blur dialog, placed by inventorySideSheetGeometry; the value the dialog is popped
 * with, or none when the scrim dismisses it, is what the coroutine returns. The header's close
 * button and the confirmation's two buttons end the dialog through qvtPopDialog with a boolean,
 * which confirmInventoryDelete reads back. The painted widgets use the kit's fill and ink colours
 * and draw TapWidget's ripple last, so it sits above their content.
 */
#include "inventory_sheet.h"

#include "client/notices.h"
#include "frame/article_image.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/modal_select.h"
#include "frame/site_buttons.h"
#include "frame/white_site_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QRect inventorySideSheetGeometry(const QSize &window, bool phone, const QSize &content, bool fullWidthOnPhone,
                                 bool phoneFitContent)
{
    const int W = window.width();
    const int H = window.height();
    if (!phone) {
        const int w = std::min(W, 560);
        return QRect(W - w, 0, w, H);
    }
    // Fitting on a phone caps the height. A 390 × 844 window gives min(int(776.48), 820) = 776;
    // with a content height of 500 and full width the box is (0, 344, 390, 500). Without fitting,
    // the cap is the whole window height.
    const int maxH = phoneFitContent ? std::min(int(0.92 * H), 820) : H;
    // A content with no height (0 or less) takes the whole cap instead of collapsing.
    const int h = content.height() > 0 ? std::min(content.height(), maxH) : maxH;
    // Not full width: the content's width kept within 1 and the window's width, so a zero-width
    // hint still gives a 1 px box, centred by the next line.
    const int w = fullWidthOnPhone ? W : std::clamp(content.width(), 1, W);
    return QRect((W - w) / 2, H - h, w, h);
}

namespace {

// The sheet's panel: a white surface, its top corners rounded on a phone.
class InventorySheetPanel : public QWidget
{
public:
    // Rounded is passed as true only for the phone's bottom sheet, whose top edge is exposed; the
    // desktop sheet against the right edge stays square.
    InventorySheetPanel(QWidget *content, bool rounded)
        : m_rounded(rounded)
    {
        setObjectName(u"inventory-side-sheet"_s);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        if (!m_rounded) {
            p.drawRect(rect());
            return;
        }
        QPainterPath path;
        const QRectF r(rect());
        // Traces the outline from the bottom left upwards; each top corner is a quadratic curve
        // with the corner itself as control point, giving a 14 px rounding, while the bottom
        // corners stay square against the window's edge.
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + 14);
        path.quadTo(r.topLeft(), QPointF(r.left() + 14, r.top()));
        path.lineTo(r.right() - 14, r.top());
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + 14));
        path.lineTo(r.bottomRight());
        path.closeSubpath();
        p.drawPath(path);
    }

private:
    bool m_rounded;
};

} // namespace

QCoro::Task<std::optional<QVariant>> showInventorySideModal(std::function<QWidget *(DialogRoute *)> builder,
                                                            QWidget *context, bool fullWidthOnPhone,
                                                            bool phoneFitContent)
{
    const bool phone = qvtIsPhone(context);
    BlurDialogOptions options;
    options.barrierDismissible = true;
    options.blurSigma = 8;
    options.placement = phone ? DialogPlacement::Bottom : DialogPlacement::RightEdge;
    // Measures the content before placing it. On a phone, a height-for-width content is measured
    // at the width it will get (the window's when full width, else its own hinted width), so
    // wrapped text sets the sheet's height.
    options.geometry = [phone, fullWidthOnPhone, phoneFitContent](const QSize &window, const QWidget *content) {
        QSize hint = content ? content->sizeHint() : QSize();
        if (content && content->hasHeightForWidth() && phone)
            hint.setHeight(content->heightForWidth(fullWidthOnPhone ? window.width() : hint.width()));
        return inventorySideSheetGeometry(window, phone, hint, fullWidthOnPhone, phoneFitContent);
    };
    // A missing builder, or one that returns null, still gets an empty widget, so the sheet opens
    // instead of failing.
    auto route = [builder = std::move(builder), phone](DialogRoute *r) -> QWidget * {
        QWidget *content = builder ? builder(r) : nullptr;
        if (!content)
            content = new QWidget;
        return new InventorySheetPanel(content, phone);
    };
    auto shown = qvtShowBlurDialog(context, std::move(route), options);
    co_return co_await std::move(shown);
}

// ---- photo tile ------------------------------------------------------------------

InventoryPhotoPlaceholder::InventoryPhotoPlaceholder(QWidget *parent)
    : QWidget(parent)
{
    // Lets taps pass through the glyph to the picker tile beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InventoryPhotoPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The glyph's side is 40 % of the tile's shorter side, capped at 28: a 56 px tile gives 22.4,
    // and tiles of 70 px and up give 28.
    const qreal side = std::min<qreal>(28, std::min(width(), height()) * 0.4);
    qvtPaintIcon(p, QRectF(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side), u"camera"_s,
                 InventoryKit::ink);
}

InventoryPhotoPicker::InventoryPhotoPicker(qreal size, QWidget *preview, std::function<void()> onTap, QWidget *parent)
    : TapWidget(parent)
{
    setObjectName(u"inventory-photo-picker"_s);
    setAccessibleName(u"Choisir une photo"_s);
    setFixedSize(int(size), int(size));
    setRippleRadius(8);
    // Without a preview the tile shows the camera placeholder; either widget is reparented into
    // the tile and ignores the mouse, so every tap reaches the tile's own tap action.
    m_content = preview ? preview : new InventoryPhotoPlaceholder;
    m_content->setParent(this);
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_content->setGeometry(rect());
    setTapAction(std::move(onTap));
}

// Keeps the preview filling the tile and clips the whole widget to the 8 px rounded rectangle the
// fill is painted with, so a square photo does not show past the rounded corners.
void InventoryPhotoPicker::resizeEvent(QResizeEvent *)
{
    m_content->setGeometry(rect());
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    setMask(QRegion(clip.toFillPolygon().toPolygon()));
}

void InventoryPhotoPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(InventoryKit::fill);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    paintRipple(p, QRectF(rect()));
}

// ---- form kit --------------------------------------------------------------------

QWidget *inventoryModalHeader(QWidget *context, const QString &title)
{
    Q_UNUSED(context);
    auto *box = new QWidget;
    box->setObjectName(u"inventory-modal-header"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    // An empty 32 × 32 box matching the close button on the right, so the title, stretched between
    // them, is centred on the header as a whole.
    auto *spacer = new QWidget(box);
    spacer->setFixedSize(32, 32);
    row->addWidget(spacer);
    auto *label = new PageTitle({title, TextStyle{19, 600, InventoryKit::ink}, Qt::AlignHCenter, 1, true}, box);
    label->setObjectName(u"inventory-modal-title"_s);
    row->addWidget(label, 1);
    auto *close = new QPushButton(box);
    close->setObjectName(u"inventory-modal-close"_s);
    close->setAccessibleName(u"Fermer"_s);
    close->setFixedSize(32, 32);
    close->setIcon(QIcon(qvtIconPixmap(u"x"_s, InventoryKit::ink, 16, 2)));
    close->setStyleSheet(u"QPushButton { background: #EDF4FA; border: none; border-radius: 16px; }"_s);
    // The pop runs through a guarded pointer, so a click reaching a header already destroyed does
    // nothing; closing from here ends the dialog with false, the same as "Annuler".
    QPointer<QWidget> self(box);
    QObject::connect(close, &QPushButton::clicked, box, [self] {
        if (self)
            qvtPopDialog(self, QVariant(false));
    });
    row->addWidget(close);
    column->addLayout(row);
    auto *rule = new QWidget(box);
    rule->setFixedHeight(2);
    rule->setStyleSheet(u"background: #EDF4FA;"_s);
    column->addWidget(rule);
    column->addSpacing(0);
    return box;
}

QWidget *inventoryModalLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(qvtFont(12, 500));
    label->setStyleSheet(u"color: #111929;"_s);
    return label;
}

TextStyle inventoryModalSelectTextStyle(qreal fontSize)
{
    return TextStyle{fontSize, 500, InventoryKit::ink};
}

void inventoryModalInputDecoration(QLineEdit *field, const QString &hint)
{
    field->setPlaceholderText(hint);
    field->setFont(qvtFont(13, 500));
    field->setTextMargins(0, 0, 0, 0);
    // A light field in both themes: its selected text keeps the dialogs' navy.
    field->setStyleSheet(u"QLineEdit { background: #EDF4FA; border: none; border-radius: 8px; padding: 9px 10px;"
                         " color: #111929; %1 }"_s.arg(qvtKitSelectionCss()));
}

InventoryModalSelectField::InventoryModalSelectField(std::function<void()> onTap, const QString &value,
                                                     const QString &parentLabel, QWidget *parent)
    : TapWidget(parent)
    , m_value(value)
    , m_parentLabel(parentLabel)
{
    setFixedHeight(40);
    setRippleRadius(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTapAction(std::move(onTap));
    setAccessibleName(shownText());
}

void InventoryModalSelectField::setValue(const QString &value, const QString &parentLabel)
{
    m_value = value;
    m_parentLabel = parentLabel;
    setAccessibleName(shownText());
    update();
}

// With a parent label the text reads "Parent › Value", e.g. "Boissons › Sodas"; with none, the
// value alone. It is also the accessible name, updated by setValue.
QString InventoryModalSelectField::shownText() const
{
    return m_parentLabel.isEmpty() ? m_value : m_parentLabel + u" › "_s + m_value;
}

void InventoryModalSelectField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(InventoryKit::fill);
    const QRectF box(rect());
    p.drawRoundedRect(box, 8, 8);
    // 10 px of padding on the left and 34 on the right keep the text clear of the chevron drawn
    // from 26 px before the right edge; longer text is elided with an ellipsis.
    const QRectF text = box.adjusted(10, 0, -34, 0);
    p.setFont(qvtFontIn(this, 13, 500));
    p.setPen(InventoryKit::ink);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(p.font()).elidedText(shownText(), Qt::ElideRight, text.width()));
    qvtPaintIcon(p, QRectF(box.right() - 26, box.center().y() - 8, 16, 16), u"chevron-down"_s,
                 qvtAlpha(InventoryKit::ink, 0.45));
    paintRipple(p, box);
}

QWidget *inventoryModalSelectField(std::function<void()> onTap, const QString &value, const QString &parentLabel)
{
    return new InventoryModalSelectField(std::move(onTap), value, parentLabel);
}

QCoro::Task<std::optional<QVariant>> openInventorySelectPicker(QWidget *context, QVariant current,
                                                               QList<QVTModalSelectItem> items)
{
    // An empty list returns no choice without opening the picker, so callers cannot tell it apart
    // from a dismissal.
    if (items.isEmpty())
        co_return std::nullopt;
    ModalSelectPickerOptions options;
    options.textColor = InventoryKit::ink;
    options.actionColor = InventoryKit::ink;
    auto picked = qvtOpenModalSelectPicker(context, std::move(current), std::move(items), options);
    co_return co_await std::move(picked);
}

QCoro::Task<> copyInventoryValue(QWidget *context, QString text)
{
    // Blank or white-space-only text leaves the clipboard as it was and shows no notice; the
    // notice also needs a context.
    text = text.trimmed();
    if (text.isEmpty())
        co_return;
    QApplication::clipboard()->setText(text);
    if (context)
        qvtShowNoticeFromSnackBar(context, u"Copié dans le presse-papiers"_s);
}

namespace {

// The confirmation's body: the header, the wrapped message and the two buttons. "Annuler" pops
// false and "Supprimer" pops true, through the same guarded pointer as the header's close button.
QWidget *sheetConfirmContent(const QString &message, const QString &title)
{
    auto *box = new QWidget;
    box->setObjectName(u"inventory-delete-confirmation"_s);
    box->setStyleSheet(u"#inventory-delete-confirmation { background: white; border-radius: 14px; }"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 14, 14, 16);
    column->setSpacing(0);
    column->addWidget(inventoryModalHeader(box, title));
    auto *text = new QLabel(message, box);
    text->setWordWrap(true);
    text->setFont(qvtFont(14, 500));
    text->setStyleSheet(u"color: #111929;"_s);
    column->addWidget(text);
    column->addSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *cancel = new QPushButton(u"Annuler"_s, box);
    cancel->setStyleSheet(u"QPushButton { color: #FF6961; border: 1.5px solid #FF6961; border-radius: 8px;"
                          " background: transparent; padding: 10px; font-size: 15px; }"_s);
    auto *remove = new QPushButton(u"Supprimer"_s, box);
    remove->setStyleSheet(u"QPushButton { color: white; border: none; border-radius: 8px; background: #FF6961;"
                          " padding: 10px; font-size: 15px; }"_s);
    QPointer<QWidget> self(box);
    QObject::connect(cancel, &QPushButton::clicked, box, [self] {
        if (self)
            qvtPopDialog(self, QVariant(false));
    });
    QObject::connect(remove, &QPushButton::clicked, box, [self] {
        if (self)
            qvtPopDialog(self, QVariant(true));
    });
    row->addWidget(cancel, 1);
    row->addWidget(remove, 1);
    column->addLayout(row);
    return box;
}

// The centred form: at most 520 wide, 24 from the window's edges.
class InventoryConfirmFrame : public QWidget
{
public:
    explicit InventoryConfirmFrame(QWidget *content)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }
    // The hint is 520 wide and as tall as the layout needs at that width, so a long wrapped
    // message raises the height the desktop geometry reads.
    QSize sizeHint() const override
    {
        const int w = 520;
        const int h = layout()->hasHeightForWidth() ? layout()->heightForWidth(w) : layout()->sizeHint().height();
        return {w, h};
    }
};

} // namespace

QCoro::Task<bool> confirmInventoryDelete(QWidget *context, QString message, QString title, bool fullWidthOnPhone)
{
    std::optional<QVariant> result;
    if (qvtIsPhone(context)) {
        auto shown = showInventorySideModal(
            [message, title](DialogRoute *) { return sheetConfirmContent(message, title); }, context,
            fullWidthOnPhone, true);
        result = co_await std::move(shown);
    } else {
        BlurDialogOptions options;
        options.geometry = [](const QSize &window, const QWidget *content) {
            // Centred with a 24 px margin on every side. A 1000 × 700 window and a hint height of
            // 240 give a 520 × 240 box at (240, 230); a missing content assumes 200.
            const int w = std::min(520, window.width() - 48);
            const int h = std::min(content ? content->sizeHint().height() : 200, window.height() - 48);
            return QRect((window.width() - w) / 2, (window.height() - h) / 2, w, h);
        };
        auto shown = qvtShowBlurDialog(
            context, [message, title](DialogRoute *) { return new InventoryConfirmFrame(sheetConfirmContent(message, title)); },
            options);
        result = co_await std::move(shown);
    }
    // Only a boolean true counts: a scrim dismissal (no value), the close button and "Annuler"
    // (false) all answer false.
    co_return result && result->typeId() == QMetaType::Bool && result->toBool();
}

QWidget *inventoryGroupToggle(const QString &label, std::function<void()> onTap, bool on)
{
    class Toggle : public TapWidget
    {
    public:
        Toggle(const QString &label, bool on)
            : m_label(label)
            , m_on(on)
        {
            setMinimumHeight(36);
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            setAccessibleName(label);
        }
        QSize sizeHint() const override { return {240, 36}; }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // The 18 px box sits 2 px from the left, centred vertically; the label starts at 28
            // px, after the box and a gap.
            const QRectF box(2, height() / 2.0 - 9, 18, 18);
            if (m_on) {
                p.setPen(Qt::NoPen);
                p.setBrush(InventoryKit::ink);
                p.drawRoundedRect(box, 4, 4);
                qvtPaintIcon(p, box.adjusted(2, 2, -2, -2), u"check"_s, Qt::white);
            } else {
                p.setPen(QPen(qvtAlpha(InventoryKit::ink, 0.5), 1.5));
                p.setBrush(Qt::NoBrush);
                // The unchecked outline is inset by half its 1.5 px pen, so the stroke stays
                // inside the same 18 px square as the filled box.
                p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
            }
            p.setPen(InventoryKit::ink);
            p.setFont(qvtFontIn(this, 13, 500));
            p.drawText(QRectF(28, 0, width() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
            paintRipple(p, QRectF(rect()));
        }

    private:
        QString m_label;
        bool m_on;
    };
    // The checked state is fixed at construction and a tap does not flip it; the action decides
    // what follows, so a change shows only in a toggle built again with the new state.
    auto *toggle = new Toggle(label, on);
    toggle->setObjectName(u"inventory-toggle"_s);
    toggle->setProperty("checked", on);
    toggle->setTapAction(std::move(onTap));
    return toggle;
}

InventoryUberLogoTile::InventoryUberLogoTile(QWidget *parent)
    : QWidget(parent)
    , m_logo(qvtAssetImage(u"assets/images/logo-uber.png"_s))
{
    setObjectName(u"inventory-uber-logo"_s);
    setFixedSize(35, 35);
}

void InventoryUberLogoTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    p.setBrush(InventoryKit::ink);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    if (m_logo.isNull()) {
        qvtPaintIcon(p, QRectF(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16), u"truck"_s, Qt::white);
        return;
    }
    // The logo is scaled to fit within 29 × 29 (3 px of margin on each side), keeping its aspect
    // ratio, and centred on the dark square.
    const QSize fitted = m_logo.size().scaled(size() - QSize(6, 6), Qt::KeepAspectRatio);
    p.drawImage(QRect((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                      fitted.height()),
                m_logo);
}
