// The panel's small buttons, the print of the order, the covers dialog and
// the table assignment.

#include "pos/order_header_buttons.h"

#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "client/order_display.h"
#include "client/json_coercion.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/modal_select.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "pos/mobile_api_client_cash_register.h"
#include "pos/order_cash_register.h"
#include "pos/order_layout_lab_page_state.h"
#include "pos/order_panel.h"
#include "printing/order_print_dialog.h"
#include "printing/print_dispatch.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stroke-only icons whose "currentColor" is swapped for the header icon colour each time
// OrderHeaderSvgIcon paints.
const char *const kHeaderPlusSvg
    = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round"><line x1="12" y1="5" x2="12" y2="19"/><line x1="5" y1="12" x2="19" y2="12"/></svg>)";
const char *const kHeaderPrinterSvg
    = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><polyline points="6 9 6 2 18 2 18 9"/><path d="M6 18H4a2 2 0 0 1-2-2v-5a2 2 0 0 1 2-2h16a2 2 0 0 1 2 2v5a2 2 0 0 1-2 2h-2"/><rect x="6" y="14" width="12" height="8"/></svg>)";

// A Feather icon in the ambient icon colour, read when painted so that a
// theme switch reaches it.
class HeaderGlyph : public QWidget
{
public:
    HeaderGlyph(const QString &icon, qreal size, QWidget *parent)
        : QWidget(parent)
        , m_icon(icon)
    {
        // Mouse-transparent, so presses go to the button that contains the glyph. The colour is
        // looked up at paint time through the parent chain.
        setFixedSize(int(size), int(size));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        qvtPaintIcon(p, QRectF(rect()), m_icon, qvtOrderHeaderIconColor(this));
    }

private:
    QString m_icon;
};

// An icon then a short text, side by side.
QWidget *headerIconAndText(const QString &icon, qreal size, const QString &text, int maxTextWidth)
{
    // An empty text adds no label. A positive maxTextWidth elides the text to that width and caps
    // the label there, while 0 keeps the full text; the table button passes 72 and the covers
    // button 0.
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new HeaderGlyph(icon, size, box));
    if (!text.isEmpty()) {
        auto *label = new QLabel(box);
        label->setObjectName(u"orderHeaderButtonText"_s);
        const QFontMetrics fm(label->font());
        label->setText(maxTextWidth > 0 ? fm.elidedText(text, Qt::ElideRight, maxTextWidth) : text);
        if (maxTextWidth > 0)
            label->setMaximumWidth(maxTextWidth);
        row->addWidget(label);
    }
    return box;
}

// The covers chosen: sent for a saved order, then reported.
QCoro::Task<> headerSendCovers(QPointer<QVTMobileApiClient> api, qint64 id, qint64 count,
                               std::function<void(qint64)> onChanged)
{
    // An order with no id yet (0 or below) skips the network and only reports the count. For a
    // saved order, a gone client throws, and onChanged runs only after the update succeeded. Any
    // exception reaches the caller, which OrderCoversDialog::save catches.
    if (id > 0) {
        if (!api)
            throw qvtClientClosedFailure();
        co_await updateOrderCovers(*api, id, count);
    }
    if (onChanged)
        onChanged(count);
}

} // namespace

// ---- header icon button ---------------------------------------------------------------

OrderHeaderIconButton::OrderHeaderIconButton(const QString &tooltip, QWidget *content, std::function<void()> onPress,
                                             QWidget *parent)
    : QWidget(parent)
    , m_onPress(std::move(onPress))
{
    // The button is enabled only when it has a press action. The content is reparented and made
    // mouse-transparent, so every release lands on the button itself.
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setMinimumSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    setEnabled(bool(m_onPress));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    if (content) {
        content->setParent(this);
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(content, 0, Qt::AlignCenter);
    }
}

void OrderHeaderIconButton::setPressAction(std::function<void()> onPress)
{
    m_onPress = std::move(onPress);
    setEnabled(bool(m_onPress));
}

void OrderHeaderIconButton::press()
{
    // Checks both, so neither a disabled button nor a missing action reacts.
    if (m_onPress && isEnabled())
        m_onPress();
}

QColor OrderHeaderIconButton::iconColor() const
{
    const ThemePalette &palette = qvtThemeAt(this);
    // Enabled buttons use the theme's muted text colour; disabled ones use the text colour at 38 %
    // opacity.
    return isEnabled() ? palette.textMuted : qvtAlpha(palette.text, 0.38);
}

QColor qvtOrderHeaderIconColor(const QWidget *widget)
{
    // Walks up the parents to the nearest header icon button, so an icon follows that button's
    // enabled state. Outside any such button the colour is ink.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (const auto *button = qobject_cast<const OrderHeaderIconButton *>(w))
            return button->iconColor();
    }
    return KitColor::ink;
}

void OrderHeaderIconButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A press fires only when the release is still inside the button, so dragging off it cancels.
    if (rect().contains(event->position().toPoint()))
        press();
}

void OrderHeaderIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(qvtThemeAt(this).border.isValid() ? qvtAlpha(qvtThemeAt(this).text, 0.25) : QColor(Qt::gray), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the 1-pixel outline inside the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

OrderHeaderSvgIcon::OrderHeaderSvgIcon(const QString &svg, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_svg(svg.toUtf8())
{
    setFixedSize(int(size), int(size));
    setAccessibleName(QString());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OrderHeaderSvgIcon::paintEvent(QPaintEvent *)
{
    const QColor color = qvtOrderHeaderIconColor(this);
    QByteArray svg = m_svg;
    // Writes the colour as RGB hex and applies its alpha through the painter's opacity instead. A
    // disabled button's 38 % tone therefore still fades the icon.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(color.alphaF());
    renderer.render(&p, QRectF(rect()));
}

// ---- action row ------------------------------------------------------------------

constexpr int kOrderActionHeight = 44;
constexpr qreal kOrderActionRadius = 10;
constexpr qreal kOrderActionIconSide = 22;

OrderActionBox::OrderActionBox(const QColor &color, std::function<void()> onTap, QWidget *parent)
    : TapWidget(parent)
    , m_color(color)
{
    // Fixed height with a preferred width. The ripple uses the same radius as the outline, so it
    // fills the rounded box.
    setFixedHeight(kOrderActionHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setRippleRadius(kOrderActionRadius);
    setTapAction(std::move(onTap));
}

QColor OrderActionBox::color() const
{
    // An invalid colour means "use the theme's muted text", read at paint time.
    return m_color.isValid() ? m_color : qvtThemeAt(this).textMuted;
}

QSize OrderActionBox::minimumSizeHint() const
{
    // A minimum width of 1 lets layouts squeeze the box; the label is then elided in paintContent.
    return QSize(1, kOrderActionHeight);
}

void OrderActionBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = color();
    if (!isEnabled())
        c.setAlphaF(c.alphaF() * 0.4); // closed for now: faded
    // The inset is half the 1.5 pen width, so the stroke stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(QPen(c, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, kOrderActionRadius, kOrderActionRadius);
    // Content is painted first and the ripple last, so the ripple overlays the label or icon.
    paintContent(p, box, c);
    paintRipple(p, box);
}

OrderActionButton::OrderActionButton(const QString &label, const QColor &color, std::function<void()> onTap,
                                     QWidget *parent)
    : OrderActionBox(color, std::move(onTap), parent)
    , m_label(label)
{
    setAccessibleName(label);
}

void OrderActionButton::setLabel(const QString &label)
{
    // Setting the same label changes nothing. A new label calls updateGeometry because sizeHint
    // depends on the text width.
    if (label == m_label)
        return;
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

QFont OrderActionButton::labelFont() const
{
    return qvtFontScaled(desktopTextScaler(this, 2), 19, 600);
}

QSize OrderActionButton::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    // The preferred width is the label's advance plus 16.
    return QSize(fm.horizontalAdvance(m_label) + 16, kOrderActionHeight);
}

void OrderActionButton::paintContent(QPainter &painter, const QRectF &box, const QColor &color)
{
    painter.setFont(labelFont());
    painter.setPen(color);
    const QRectF room = box.adjusted(4, 0, -4, 0);
    // Elides to the box minus 4 px on each side, matching the 1-pixel minimum width the layout may
    // give.
    const QString text = painter.fontMetrics().elidedText(m_label, Qt::ElideRight, int(room.width()));
    painter.drawText(room, Qt::AlignCenter, text);
}

OrderIconActionButton::OrderIconActionButton(const QString &icon, const QColor &color, std::function<void()> onTap,
                                             QWidget *parent)
    : OrderActionBox(color, std::move(onTap), parent)
    , m_icon(icon)
{
}

QSize OrderIconActionButton::sizeHint() const
{
    // 22-pixel icon plus 16 gives a 38-pixel preferred width.
    return QSize(int(kOrderActionIconSide) + 16, kOrderActionHeight);
}

void OrderIconActionButton::paintContent(QPainter &painter, const QRectF &box, const QColor &color)
{
    const QRectF glyph(box.center() - QPointF(kOrderActionIconSide / 2, kOrderActionIconSide / 2),
                       QSizeF(kOrderActionIconSide, kOrderActionIconSide));
    qvtPaintIcon(painter, glyph, m_icon, color);
}

// The tooltip is "Table " plus the number when a number is set and not empty, otherwise "Plan de
// table". The visible number is elided at 72 px.
OrderTableButton::OrderTableButton(const std::optional<QString> &tableNumber, std::function<void()> onTap,
                                   QWidget *parent)
    : OrderHeaderIconButton(tableNumber && !tableNumber->isEmpty() ? u"Table "_s + *tableNumber : u"Plan de table"_s,
                            headerIconAndText(u"grid"_s, 18, tableNumber.value_or(QString()), 72), std::move(onTap),
                            parent)
{
    setObjectName(u"orderTableButton"_s);
}

QString qvtCoversTooltip(const std::optional<qint64> &count)
{
    return count ? u"Nombre de couverts : "_s + QString::number(*count) : u"Nombre de couverts"_s;
}

OrderCoversButton::OrderCoversButton(const Order &order, QVTMobileApiClient *client,
                                     std::function<void(qint64)> onChanged, QWidget *parent)
    : OrderHeaderIconButton(qvtCoversTooltip(order.cover_count),
                            // Our own fork and knife (the icon set has none).
                            headerIconAndText(u":/assets/images/fork-knife.svg"_s, 18,
                                              order.cover_count ? QString::number(*order.cover_count) : QString(), 0),
                            {}, parent)
{
    setObjectName(u"orderCoversButton"_s);
    // The id, current count and reference are captured by value here, so the dialog opens with the
    // values of the order this button was built for. The press handler checks the button through a
    // QPointer before opening it.
    QPointer<QVTMobileApiClient> api(client);
    QPointer<OrderCoversButton> self(this);
    const qint64 id = order.id;
    const std::optional<qint64> current = order.cover_count;
    const QString reference = qvtOrderDisplayReference(order).trimmed();
    OrderCoversDialog::SaveAction onSave = [api, id, onChanged](qint64 count) {
        return headerSendCovers(api, id, count, onChanged);
    };
    setPressAction([self, current, reference, onSave] {
        if (self)
            qvtLaunchEditorTask(qvtOpenOrderCoversDialog(self, current, reference, onSave), "couverts");
    });
}

// Builds the same send-and-report action as the covers button, for callers that open the dialog
// themselves.
OrderCoversDialog::SaveAction qvtOrderCoversSaveAction(QVTMobileApiClient *client, qint64 orderId,
                                                       std::function<void(qint64)> onChanged)
{
    QPointer<QVTMobileApiClient> api(client);
    return [api, orderId, onChanged](qint64 count) { return headerSendCovers(api, orderId, count, onChanged); };
}

// ---- covers dialog ----------------------------------------------------------------------

OrderCoversDialog::OrderCoversDialog(std::optional<qint64> current, SaveAction onSave, QWidget *parent)
    : QWidget(parent)
    , m_current(current)
    , m_onSave(std::move(onSave))
{
    setObjectName(u"orderCoversDialog"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    // Cards 1 to 6 fill a three-column grid: n = 4 gives row (4 − 1) / 3 = 1, column (4 − 1) % 3 =
    // 0.
    for (int n = 1; n <= 6; ++n) {
        auto *card = new ModalSelectCard({.label = QString::number(n), .height = 44}, this);
        card->setObjectName(u"coversCard_%1"_s.arg(n));
        grid->addWidget(card, (n - 1) / 3, (n - 1) % 3);
        m_cards.append(card);
    }
    column->addLayout(grid);
    m_customCard = new ModalSelectCard({.label = u"Nombre personnalisé"_s, .height = 44}, this);
    m_customCard->setObjectName(u"coversCustom"_s);
    column->addWidget(m_customCard);
    m_customBox = new QWidget(this);
    auto *box = new QVBoxLayout(m_customBox);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    m_field = new WhiteField({.label = u"Nombre de couverts"_s,
                              .keyboardType = KeyboardKind::Number,
                              .onSubmitted = [this](const QString &) { saveCustom(); }},
                             m_customBox);
    m_field->setObjectName(u"coversCustomField"_s);
    // A known count pre-fills the custom field, so a count above 6 can be edited from its current
    // value.
    if (m_current)
        m_field->setText(QString::number(*m_current));
    box->addWidget(m_field);
    m_save = new SolidSiteBtn({.label = u"Enregistrer"_s}, m_customBox);
    m_save->setObjectName(u"coversSave"_s);
    box->addWidget(m_save);
    column->addWidget(m_customBox);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(u"coversError"_s);
    m_errorLabel->setWordWrap(true);
    QPalette palette = m_errorLabel->palette();
    palette.setColor(QPalette::WindowText, KitColor::red);
    m_errorLabel->setPalette(palette);
    column->addWidget(m_errorLabel);
    render();
}

ModalSelectCard *OrderCoversDialog::card(int number) const
{
    // Any number outside 1 to 6, such as 0 or 7, returns the custom card.
    return number >= 1 && number <= 6 ? m_cards[number - 1] : m_customCard;
}

void OrderCoversDialog::setCustomMode()
{
    // Ignored while a save runs. Otherwise it shows the field and focuses it for typing.
    if (m_saving)
        return;
    m_custom = true;
    render();
    m_field->editor()->setFocus();
}

void OrderCoversDialog::saveCustom()
{
    bool ok = false;
    // The text is trimmed and read as base 10, so " 12 " gives 12. "0", "3.5" and "abc" are
    // refused with the error text, as is anything above 2147483647, the largest 32-bit signed
    // integer.
    const qint64 value = m_field->text().trimmed().toLongLong(&ok, 10);
    if (!ok || value < 1 || value > 2147483647) {
        m_error = u"Saisissez un nombre entier de couverts supérieur à zéro."_s;
        render();
        return;
    }
    qvtLaunchEditorTask(save(value), "couverts");
}

QCoro::Task<> OrderCoversDialog::save(qint64 count)
{
    // A second save while one runs is dropped. The QPointer tells whether the dialog still exists
    // after the await.
    if (m_saving)
        co_return;
    QPointer<OrderCoversDialog> self(this);
    m_saving = true;
    m_error.clear();
    render();
    QString failure;
    try {
        if (m_onSave)
            co_await m_onSave(count);
    } catch (const QVTApiException &e) {
        // A backend error shows its own message; any other failure shows the generic text. On
        // failure the dialog unlocks and stays open.
        failure = e.message;
    } catch (...) {
        failure = u"Impossible d’enregistrer les couverts."_s;
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        m_saving = false;
        m_error = failure;
        render();
        co_return;
    }
    // Only a successful save emits saved and then closes the dialog.
    Q_EMIT saved();
    qvtPopDialog(this);
}

void OrderCoversDialog::render()
{
    for (int n = 1; n <= 6; ++n) {
        ModalSelectCard::Props props = m_cards[n - 1]->props();
        // A card is selected only outside custom mode and when it equals the current count. While
        // saving, every tap action is removed, which locks the choices.
        props.selected = !m_custom && m_current == n;
        props.onTap = m_saving ? std::function<void()>() : std::function<void()>([this, n] {
            qvtLaunchEditorTask(save(n), "couverts");
        });
        m_cards[n - 1]->setProps(props);
    }
    ModalSelectCard::Props custom = m_customCard->props();
    // The custom card is also selected for a current count above 6. For example, with 8 it shows
    // selected while its field stays hidden until tapped.
    custom.selected = m_custom || (m_current && *m_current > 6);
    custom.onTap = m_saving ? std::function<void()>() : std::function<void()>([this] { setCustomMode(); });
    m_customCard->setProps(custom);
    m_customBox->setVisible(m_custom);
    m_field->setEnabled(!m_saving);
    SolidSiteBtn::Props save = m_save->props();
    save.label = m_saving ? u"Enregistrement…"_s : u"Enregistrer"_s;
    save.onTap = m_saving ? std::function<void()>() : std::function<void()>([this] { saveCustom(); });
    m_save->setProps(save);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
}

QCoro::Task<> qvtOpenOrderCoversDialog(QWidget *context, std::optional<qint64> current, QString reference,
                                       OrderCoversDialog::SaveAction onSave)
{
    // Two steps: GCC 12 ends the temporaries of an awaited call too early.
    QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(context, [current, reference, onSave](DialogRoute *) -> QWidget * {
        return new WhiteSiteDialog({.title = u"Nombre de couverts"_s,
                                    .subtitle = reference.isEmpty() ? QString() : u"Commande "_s + reference,
                                    .child = new OrderCoversDialog(current, onSave),
                                    .maxWidth = 440});
    });
    // Waits until the dialog closes. Its result value is not used, since saving happens inside the
    // dialog.
    co_await std::move(shown);
}

// ---- ticket buttons and printing ----------------------------------------------------------

OrderTicketButtons::OrderTicketButtons(QVTMobileApiClient *client, OrderPrintAction onPrint,
                                       std::function<void()> onCustomItem, QWidget *parent)
    : QWidget(parent)
    , m_client(client)
    , m_onPrint(std::move(onPrint))
{
    setObjectName(u"orderTicketButtons"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The "+" button exists only with a custom-item callback. The printer button is always shown
    // but stays disabled without a print action.
    if (onCustomItem) {
        auto *custom = new OrderHeaderIconButton(u"Ajouter un article personnalisé"_s,
                                                 new OrderHeaderSvgIcon(QString::fromUtf8(kHeaderPlusSvg), 16),
                                                 std::move(onCustomItem), this);
        custom->setObjectName(u"orderCustomItemButton"_s);
        row->addWidget(custom);
    }
    std::function<void()> print;
    if (m_onPrint) {
        QPointer<OrderTicketButtons> self(this);
        print = [self] {
            if (self)
                qvtLaunchEditorTask(self->openPrintMenu(), "menu d'impression");
        };
    }
    auto *printer = new OrderHeaderIconButton(u"Imprimer"_s,
                                              new OrderHeaderSvgIcon(QString::fromUtf8(kHeaderPrinterSvg), 19),
                                              std::move(print), this);
    printer->setObjectName(u"orderPrintButton"_s);
    row->addWidget(printer);
}

QCoro::Task<> OrderTicketButtons::openPrintMenu()
{
    QPointer<OrderTicketButtons> self(this);
    QCoro::Task<std::optional<OrderPrintSelection>> menu = showOrderPrintDialog(this, m_client);
    // The QPointer tells whether the buttons survived the menu. Nothing prints when the menu is
    // cancelled or no print action remains.
    const std::optional<OrderPrintSelection> selection = co_await std::move(menu);
    if (!self || !selection || !m_onPrint)
        co_return;
    // The action is copied before awaiting, so printing continues even if this widget is destroyed
    // meanwhile. No payment id is passed, so the whole order is printed.
    const OrderPrintAction print = m_onPrint;
    QCoro::Task<> printing = print(std::nullopt, selection->simplified, selection->billing);
    co_await std::move(printing);
}

QCoro::Task<> OrderLayoutLabPageState::printActiveOrder()
{
    co_await printActiveOrderFor(std::nullopt);
}

QCoro::Task<> OrderLayoutLabPageState::printActiveOrderFor(std::optional<qint64> paymentId, bool simplified,
                                                           std::optional<QJsonObject> billing)
{
    // Unsaved orders (id 0 or below) and a print already under way are skipped. printBusy plus
    // changed lets the view show the busy state.
    if (order.id <= 0 || printBusy)
        co_return;
    QPointer<OrderLayoutLabPageState> self(this);
    // The notice context is taken before any await and used for both the success and the failure
    // notice.
    QObject *context = qvtEditorNoticeContext(this);
    printBusy = true;
    Q_EMIT changed();
    std::optional<QString> failure;
    try {
        QPointer<QVTMobileApiClient> client = config().client;
        if (!client)
            throw qvtClientClosedFailure();
        PrintOrderOptions options;
        options.paymentId = paymentId;
        options.simplified = simplified;
        options.billing = billing;
        PrintPayload payload = co_await printOrder(*client, order.id, options);
        // The ticket is handed to handleTicketPrint only while both the editor and the client
        // still exist. Its warning, if any, goes into the print notice.
        if (self && client) {
            const std::optional<QString> warning = co_await handleTicketPrint(*client, std::move(payload));
            if (self)
                qvtShowTicketPrintNotice(context, warning);
        }
    } catch (const QVTApiException &e) {
        // A backend error with a blank message falls back to "Erreur d'impression".
        failure = e.message.trimmed().isEmpty() ? u"Erreur d'impression"_s : e.message;
    } catch (...) {
        failure = u"Erreur d'impression"_s;
    }
    // If the editor was destroyed during the print, nothing more is touched, printBusy included.
    if (!self)
        co_return;
    if (failure)
        qvtShowNotice(context, *failure);
    printBusy = false;
    Q_EMIT changed();
}

// ---- covers and table of the editor ------------------------------------------------------

namespace {

// The covers chosen for the shown order: its copy with the new count.
} // namespace

QCoro::Task<> OrderLayoutLabPageState::openCoversModal()
{
    QWidget *context = qvtEditorDialogContext(this);
    // Without a widget to show the dialog over, nothing opens.
    if (!context)
        co_return;
    QPointer<OrderLayoutLabPageState> self(this);
    const qint64 id = order.id;
    // The save sends the count for this order id and reports it through the editor's saved handler
    // for that id. The client and the editor are both held through QPointers.
    OrderCoversDialog::SaveAction onSave = [api = QPointer<QVTMobileApiClient>(config().client), id, self](qint64 count) {
        return headerSendCovers(api, id, count, qvtOrderCoversSavedHandler(self, id));
    };
    QCoro::Task<> shownCovers
        = qvtOpenOrderCoversDialog(context, order.cover_count, qvtOrderDisplayReference(order).trimmed(), onSave);
    co_await std::move(shownCovers);
}

namespace {

OrderTablePlanOpener &tablePlanOpenerSlot()
{
    // A function-local static: one opener for the whole process, set by qvtSetOrderTablePlanOpener
    // and empty until then.
    static OrderTablePlanOpener opener;
    return opener;
}

} // namespace

void qvtSetOrderTablePlanOpener(OrderTablePlanOpener opener)
{
    tablePlanOpenerSlot() = std::move(opener);
}

const OrderTablePlanOpener &qvtOrderTablePlanOpener()
{
    return tablePlanOpenerSlot();
}

QCoro::Task<> OrderLayoutLabPageState::openTableModal()
{
    // Only saved orders whose normalised mode key is "sp" can get a table.
    if (order.id <= 0 || qvtNormalizeModeKey(orderMode) != u"sp")
        co_return;
    QPointer<OrderLayoutLabPageState> self(this);
    const qint64 id = order.id;
    // An opener set on this editor takes precedence over the global one. With neither set, nothing
    // opens.
    OrderTablePlanOpener opener = tablePlanOpener ? tablePlanOpener : qvtOrderTablePlanOpener();
    if (!opener)
        co_return;
    QCoro::Task<std::optional<QString>> asked
        = opener(qvtEditorDialogContext(this), config().client, id, qvtOrderDisplayReference(order));
    const std::optional<QString> table = co_await std::move(asked);
    // Stops if the editor is gone, if the plan was cancelled, or if the editor now shows another
    // order. Without the id check, the table would land on the wrong order.
    if (!self || !table || order.id != id)
        co_return;
    // The table is written locally and reported through onOrderUpdated before the refresh from the
    // API. The notice is shown only if the editor survived that refresh.
    order = order.copyWith({.tableNumber = *table});
    Q_EMIT changed();
    if (config().onOrderUpdated)
        config().onOrderUpdated(order);
    co_await refreshLabOrderFromApi();
    if (self)
        qvtShowNotice(qvtEditorNoticeContext(this), u"Table assignée."_s);
}
