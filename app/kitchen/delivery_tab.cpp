// The delivery screen: the grid of delivery cards.

#include "kitchen/delivery_tab.h"

#include "client/date_time_text.h"
#include "client/money.h"
#include "client/order_display.h"
#include "frame/article_image.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/sign_in_kit.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "kitchen/preparation_card.h"
#include "platform/task_launch.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Returns the colour as a hex string with alpha first (#AARRGGBB), the form the style sheets below
// take, so a faded, translucent tone keeps its alpha.
QString deliveryTabCss(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

// Builds a plain-text label whose colour is set through the palette rather than a style sheet, so
// text such as item names is never parsed as markup. wrap defaults to true; callers pass false for
// single-line values such as counts and totals.
QLabel *deliveryTabLabel(const QString &text, qreal size, int weight, const QColor &color, QWidget *parent,
                         bool wrap = true)
{
    auto *label = new QLabel(text, parent);
    label->setFont(qvtFont(size, weight));
    label->setWordWrap(wrap);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// "Adresse : value": the title in bold, then the text.
QLabel *deliveryTabField(const QList<std::pair<QString, QString>> &parts, QWidget *parent)
{
    // Each title and value is HTML-escaped before joining, since the label renders rich text, so a
    // value containing "<" shows literally. Parts are joined with no separator, so any spacing or
    // " | " must sit inside the titles, as the phone field does.
    QString html;
    for (const auto &[title, value] : parts)
        html += u"<b>"_s + title.toHtmlEscaped() + u"</b>"_s + value.toHtmlEscaped();
    auto *label = new QLabel(html, parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(qvtFont(15, 500));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, qvtTheme().text);
    label->setPalette(palette);
    return label;
}

// A box on the tone background with an icon and a text in the tone colour.
QWidget *deliveryTabNote(const QString &text, const QColor &tone, const QColor &background, QWidget *parent)
{
    // The object name scopes the style sheet selector to this frame, so the background and radius
    // do not cascade into the icon and text labels inside it.
    auto *box = new QFrame(parent);
    box->setObjectName(u"deliveryNote"_s);
    box->setStyleSheet(u"#deliveryNote{background:%1;border-radius:8px;}"_s.arg(deliveryTabCss(background)));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 6, 8, 6);
    auto *icon = new QLabel(box);
    icon->setPixmap(qvtIconPixmap(u"alert-circle"_s, tone, 16));
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(deliveryTabLabel(text, 14, 600, tone, box), 1);
    return box;
}

// The card's frame: a rounded border in the tone colour.
class DeliveryTabCard : public QWidget
{
public:
    DeliveryTabCard(const QColor &tone, QWidget *parent)
        : QWidget(parent)
        , m_tone(tone)
    {
        setObjectName(u"deliveryCard"_s);
        // The expanding vertical policy lets cards in the same grid row stretch to a common
        // height.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_tone, 1.5));
        p.setBrush(qvtTheme().surface);
        // The rect is inset by half the 1.5px pen width so the stroke is drawn fully inside the
        // widget instead of being clipped at its edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    }

private:
    QColor m_tone;
};

// A line of the card: tapping it toggles its prepared mark.
class DeliveryTabLine : public TapWidget
{
public:
    // When toggling is true, a spinner replaces the quantity while that line's toggle runs. phone
    // picks a slightly smaller quantity box. The tap action itself is attached by the caller, not
    // here.
    DeliveryTabLine(const OrderLineItem &line, const QColor &tone, const QColor &background, bool toggling, bool phone,
                    QWidget *parent)
        : TapWidget(parent)
    {
        setObjectName(u"deliveryLine"_s);
        // Prepared lines are drawn at 30% opacity. faded multiplies each colour's existing alpha,
        // so a colour already at alpha 0.5 ends at 0.15.
        const qreal opacity = line.isPrepared ? 0.3 : 1.0;
        auto faded = [opacity](QColor c) {
            c.setAlphaF(c.alphaF() * opacity);
            return c;
        };
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(10);
        auto *quantity = new QLabel(this);
        quantity->setObjectName(u"deliveryQuantity"_s);
        quantity->setFixedSize(phone ? QSize(54, 68) : QSize(56, 70));
        quantity->setAlignment(Qt::AlignCenter);
        if (toggling) {
            // While the toggle runs: a small spinner in place of the number.
            auto *centre = new QVBoxLayout(quantity);
            auto *spinner = new ProgressRing(20, 2, quantity);
            spinner->setObjectName(u"deliveryQuantitySpinner"_s);
            spinner->setColor(faded(tone));
            centre->addWidget(spinner, 0, Qt::AlignCenter);
        } else {
            quantity->setText(QString::number(line.quantity));
        }
        // Quantities above 9 drop from 28 to 20 points so two digits fit the fixed box: 12 uses
        // 20pt, 9 uses 28pt. Strike-out is set on the font even when the spinner is shown.
        QFont qf = qvtFont(line.quantity > 9 ? 20 : 28, 700);
        qf.setStrikeOut(line.isPrepared);
        quantity->setFont(qf);
        // The same faded tone fills both %1 slots, so border and digits share one colour.
        quantity->setStyleSheet(u"#deliveryQuantity{border:1.5px solid %1;border-radius:10px;color:%1;}"_s.arg(
            deliveryTabCss(faded(tone))));
        row->addWidget(quantity, 0, Qt::AlignTop);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        auto *name = deliveryTabLabel(line.name, 18, 700, faded(qvtTheme().text), this);
        QFont nf = name->font();
        nf.setStrikeOut(line.isPrepared);
        name->setFont(nf);
        column->addWidget(name);
        // Options whose base and value are both blank are skipped. A blank base alone falls back
        // to the "Option" heading so the value still shows.
        for (const OrderLineOption &option : line.options) {
            if (option.base.trimmed().isEmpty() && option.value.trimmed().isEmpty())
                continue;
            const QString group = option.base.trimmed().isEmpty() ? u"Option"_s : option.base;
            column->addWidget(deliveryTabLabel(group + u" : "_s + option.value, 14, 500, faded(qvtTheme().textMuted), this));
        }
        // The note is trimmed for the check and again for display, so a whitespace-only note
        // produces no box.
        if (!line.note.trimmed().isEmpty())
            column->addWidget(deliveryTabNote(line.note.trimmed(), faded(tone), background, this));
        row->addLayout(column, 1);
    }
};

} // namespace

// The state is parented to this widget and gets the widget back as its context, and every changed
// signal re-renders. With startNow false the state is not started here, but the first render still
// runs to fill the scroll area.
DeliveryTab::DeliveryTab(Config config, QWidget *parent, bool startNow)
    : QWidget(parent)
    , m_state(new DeliveryTabState(std::move(config), this))
{
    setObjectName(u"deliveryTab"_s);
    m_state->context = this;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll);
    connect(m_state, &DeliveryTabState::changed, this, &DeliveryTab::render);
    if (startNow)
        m_state->start();
    render();
}

DeliveryTab::~DeliveryTab()
{
    // dispose runs in the destructor body, before Qt deletes the child state object.
    m_state->dispose();
}

void DeliveryTab::setConfig(Config config)
{
    m_state->setConfig(std::move(config));
}

bool DeliveryTab::showsEmpty() const
{
    // m_empty is non-null only after a render that found no orders, because every full render
    // resets it.
    return m_empty != nullptr;
}

void DeliveryTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Zeroing the rendered revision forces a full rebuild when the new width maps to a different
    // column count. Otherwise render may take the tick path and only refresh badges.
    if (DeliveryTabState::columnsForWidth(width()) != m_columns)
        m_renderedRevision = 0;
    render();
}

// render has two paths. If the revision and column count match the last build, only the badge
// texts are refreshed, and a full rebuild follows only when some badge's elapsed time now maps to
// a different tone. Otherwise the whole content widget is rebuilt from filteredOrders and swapped
// into the scroll area.
void DeliveryTab::render()
{
    const int columns = DeliveryTabState::columnsForWidth(width());
    if (m_renderedRevision == m_state->revision() && columns == m_columns) {
        // A tick: only the time badges and their tones move.
        for (const auto &[badge, order] : std::as_const(m_badges))
            badge->setText(qvtFormatElapsedLabel(m_state->elapsedSeconds(order)));
        bool toneMoved = false;
        // The loop stops at the first badge whose stored "tone" property differs from the tone for
        // its current elapsed time. One change is enough to rebuild, because card borders and
        // headers also use the tone.
        for (qsizetype i = 0; i < m_badges.size() && !toneMoved; ++i) {
            const Order &order = m_badges.at(i).second;
            toneMoved = m_badges.at(i).first->property("tone").value<QColor>()
                        != m_state->toneColor(m_state->elapsedSeconds(order));
        }
        if (!toneMoved)
            return;
    }
    // Stored before rebuilding so that the next call with the same revision and width takes the
    // tick path.
    m_renderedRevision = m_state->revision();
    m_columns = columns;
    // These lists point into the old content; the widgets themselves go when that content is
    // deleted below.
    m_cards.clear();
    m_badges.clear();
    m_empty = nullptr;
    m_cellCount = 0;

    auto *content = new QWidget;
    content->setObjectName(u"deliveryContent"_s);
    const QList<Order> orders = m_state->filteredOrders();
    if (orders.isEmpty()) {
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(12, 12, 12, 12);
        auto *card = new QFrame(content);
        card->setObjectName(u"deliveryEmpty"_s);
        card->setStyleSheet(u"#deliveryEmpty{background:%1;border-radius:12px;}"_s.arg(deliveryTabCss(qvtTheme().surface)));
        auto *inner = new QVBoxLayout(card);
        inner->setContentsMargins(20, 20, 20, 20);
        m_empty = deliveryTabLabel(u"Aucune commande en livraison."_s, 18, 500, qvtTheme().textMuted, card);
        inner->addWidget(m_empty);
        column->addWidget(card);
        column->addStretch(1);
    } else {
        m_grid = new QGridLayout(content);
        m_grid->setContentsMargins(12, 12, 12, 12);
        m_grid->setHorizontalSpacing(5);
        m_grid->setVerticalSpacing(10);
        for (qsizetype i = 0; i < orders.size(); ++i) {
            // Each filtered order passes through shownOrder before its card is built. Cards fill
            // row by row: with 3 columns, index 4 goes to row 1, column 1.
            QWidget *card = buildCard(m_state->shownOrder(orders.at(i)));
            m_grid->addWidget(card, int(i / columns), int(i % columns));
            m_cards.append(card);
        }
        // Rounds the order count up to whole rows. For 5 orders in 3 columns, ((5+2)/3)*3 gives 6
        // cells, so one filler keeps the last row's cards as wide as those above.
        const qsizetype cells = ((orders.size() + columns - 1) / columns) * columns;
        for (qsizetype i = orders.size(); i < cells; ++i) {
            auto *filler = new QWidget(content);
            filler->setObjectName(u"deliveryEmptyCell"_s);
            m_grid->addWidget(filler, int(i / columns), int(i % columns));
        }
        for (int c = 0; c < columns; ++c)
            m_grid->setColumnStretch(c, 1);
        // The stretch goes on the row just after the last card row, so spare height collects below
        // the cards. With 6 cells in 3 columns that is row 2.
        m_grid->setRowStretch(int(cells / columns), 1);
        m_cellCount = int(cells);
    }
    // Later: the tap that led here may still be running inside the old cards.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    // setWidget takes ownership of the new content, and m_content keeps a pointer to it.
    m_scroll->setWidget(content);
    m_content = content;
}

QWidget *DeliveryTab::buildCard(const Order &order)
{
    // The lambdas below capture a QPointer to this state, not to the widget, so a callback firing
    // after the state is destroyed does nothing.
    DeliveryTabState *state = m_state;
    const bool phone = qvtIsPhone(this);
    const qint64 seconds = state->elapsedSeconds(order);
    // Tone and background are fixed from the elapsed seconds at build time. The badge keeps the
    // tone in a property so render can later detect a change.
    const QColor tone = state->toneColor(seconds);
    const QColor background = state->toneBg(seconds);
    // The card is created without a parent; it gets one when render adds it to the grid layout.
    auto *card = new DeliveryTabCard(tone, nullptr);
    card->setProperty("orderId", order.id);
    auto *layout = new QVBoxLayout(card);
    // The 2px side and top margins keep the header inside the painted 1.5px border.
    layout->setContentsMargins(2, 2, 2, 10);
    layout->setSpacing(8);

    // Header.
    auto *header = new QFrame(card);
    header->setObjectName(u"deliveryHeader"_s);
    header->setStyleSheet(u"#deliveryHeader{background:%1;border-top-left-radius:11px;border-top-right-radius:11px;}"_s.arg(
        deliveryTabCss(background)));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 10, 10, 10);
    headerRow->setSpacing(10);
    const int logoSide = phone ? 46 : 55;
    auto *logoBox = new QFrame(header);
    logoBox->setObjectName(u"deliveryLogo"_s);
    logoBox->setFixedSize(logoSide, logoSide);
    logoBox->setStyleSheet(u"#deliveryLogo{background:#1F304F;border-radius:8px;}"_s);
    auto *logoLayout = new QVBoxLayout(logoBox);
    logoLayout->setContentsMargins(4, 4, 4, 4);
    // A non-blank logo_asset wins; otherwise the asset for the order's mode is used. An absent
    // logo_url is passed as an empty string.
    const QString asset = order.logo_asset && !order.logo_asset->trimmed().isEmpty() ? *order.logo_asset
                                                                                      : qvtModeAsset(order.mode);
    logoLayout->addWidget(qvtArticleImage(logoBox, asset, order.logo_url.value_or(QString())));
    headerRow->addWidget(logoBox, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    const QString customer = qvtOrderCustomerText(order);
    QString title = qvtOrderDisplayReference(order);
    // The title is the display reference, followed by " | " and the customer text only when that
    // text is non-empty.
    if (!customer.isEmpty())
        title += u" | "_s + customer;
    auto *titleLabel = new QVTElidedLabel(title, 22, 700, qvtTheme().text, header);
    titleLabel->setObjectName(u"deliveryTitle"_s);
    titles->addWidget(titleLabel);
    titles->addWidget(deliveryTabLabel(qvtModeLabel(order.mode), 14, 500, qvtTheme().textMuted, header));
    headerRow->addLayout(titles, 1);
    // The count pill appears only when there is a customer and a positive count. Passing false for
    // wrap keeps the number on one line.
    if (!customer.isEmpty() && order.customer_order_count > 0) {
        auto *count = deliveryTabLabel(QString::number(order.customer_order_count), 13, 700, tone, header, false);
        count->setObjectName(u"deliveryOrderCount"_s);
        count->setStyleSheet(u"#deliveryOrderCount{border:1px solid %1;border-radius:8px;padding:2px 6px;}"_s.arg(
            deliveryTabCss(tone)));
        headerRow->addWidget(count, 0, Qt::AlignTop);
    }
    auto *badge = new QLabel(qvtFormatElapsedLabel(seconds), header);
    badge->setObjectName(u"deliveryBadge"_s);
    badge->setProperty("tone", tone);
    badge->setAlignment(Qt::AlignCenter);
    badge->setMinimumWidth(64);
    badge->setFont(qvtFont(22, 800, FontRole::Text));
    badge->setStyleSheet(u"#deliveryBadge{background:%1;color:%2;border-radius:8px;padding:4px 8px;}"_s.arg(
        deliveryTabCss(tone), deliveryTabCss(qvtTheme().surface)));
    headerRow->addWidget(badge, 0, Qt::AlignTop);
    // Each badge is paired with a copy of its order, so tick renders can recompute elapsed time
    // without rebuilding the card.
    m_badges.append({badge, order});
    layout->addWidget(header);

    // Body.
    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(10, 0, 10, 0);
    bodyLayout->setSpacing(6);
    // While a status change for this order is busy, no line gets a tap action. A line whose own
    // toggle is busy gets none either, so one item cannot be toggled twice at once.
    const bool statusBusy = state->statusBusyIds.contains(order.id);
    for (const OrderLineItem &line : order.items) {
        const QString key = DeliveryTabState::itemToggleKey(order.id, line.id);
        const bool toggling = state->itemBusyKeys.contains(key);
        auto *row = new DeliveryTabLine(line, tone, background, toggling, phone, body);
        if (!toggling && !statusBusy) {
            QPointer<DeliveryTabState> guard(state);
            // order and line are captured by value, so the action stays valid after render
            // replaces this card.
            row->setTapAction([guard, order, line] {
                if (guard)
                    qvtLaunch(guard->togglePreparedItem(order, line), "article livraison");
            });
        }
        bodyLayout->addWidget(row);
    }
    if (!order.items.isEmpty()) {
        auto *total = new QWidget(body);
        auto *totalRow = new QHBoxLayout(total);
        totalRow->setContentsMargins(0, 4, 0, 4);
        totalRow->addWidget(deliveryTabLabel(u"Total TTC"_s, 16, 700, qvtTheme().text, total, false), 1);
        auto *amount = deliveryTabLabel(qvtMoneyText(DeliveryTabState::deliveryItemsTotal(order)), 16, 700,
                                        qvtTheme().text, total, false);
        amount->setObjectName(u"deliveryTotal"_s);
        totalRow->addWidget(amount);
        bodyLayout->addWidget(total);
    }
    const QString address = DeliveryTabState::deliveryAddress(order);
    // A blank address shows "-", so the field is always present; the phone field below does the
    // same.
    auto *addressLabel = deliveryTabField({{u"Adresse : "_s, address.isEmpty() ? u"-"_s : address}}, body);
    addressLabel->setObjectName(u"deliveryAddress"_s);
    bodyLayout->addWidget(addressLabel);
    const QString phoneText = order.phone.trimmed();
    QList<std::pair<QString, QString>> phoneParts{{u"Téléphone : "_s, phoneText.isEmpty() ? u"-"_s : phoneText}};
    // The pin code is added as a second part whose title carries the " | " separator.
    if (!order.pin_code.trimmed().isEmpty())
        phoneParts.append({u" | Code : "_s, order.pin_code.trimmed()});
    auto *phoneLabel = deliveryTabField(phoneParts, body);
    phoneLabel->setObjectName(u"deliveryPhone"_s);
    bodyLayout->addWidget(phoneLabel);
    const QStringList notes = DeliveryTabState::deliveryNotes(order);
    if (!notes.isEmpty()) {
        bodyLayout->addWidget(deliveryTabNote(notes.join(u'\n'), tone, background, body));
    }
    bodyLayout->addStretch(1);
    auto *bodyScroll = new QScrollArea(card);
    bodyScroll->setWidgetResizable(true);
    bodyScroll->setFrameShape(QFrame::NoFrame);
    bodyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bodyScroll->setWidget(body);
    // The body's scroll area asks for the body's full height, capped at 320px. Taller bodies
    // scroll inside the card.
    bodyScroll->setMinimumHeight(std::min(body->sizeHint().height(), 320));
    layout->addWidget(bodyScroll, 1);

    // Actions.
    auto *actions = new QVBoxLayout;
    actions->setContentsMargins(10, 0, 10, 0);
    actions->setSpacing(6);
    QPointer<DeliveryTabState> guard(state);
    // Status 4 offers only the take-charge button, which sets status 6. Status 6 offers the Livrée
    // button (status 5), a call button and map buttons. Any other status gets no action buttons.
    if (order.status == 4) {
        actions->addWidget(new PrepActionButton(u"truck"_s, u"Prendre en charge"_s, tone, statusBusy, [guard, order] {
            if (guard)
                qvtLaunch(guard->setStatus(order, 6), "prise en charge");
        }, card));
    } else if (order.status == 6) {
        auto *first = new QHBoxLayout;
        first->setSpacing(6);
        first->addWidget(new PrepActionButton(u"check"_s, u"Livrée"_s, tone, statusBusy, [guard, order] {
            if (guard)
                qvtLaunch(guard->setStatus(order, 5), "livraison terminée");
        }, card), 1);
        // The call button always passes false for busy, so it stays usable while a status change
        // runs.
        first->addWidget(new PrepActionButton(u"phone"_s, u"Téléphoner"_s, tone, false, [guard, order] {
            if (guard)
                guard->callCustomer(order);
        }, card), 1);
        actions->addLayout(first);
        auto *second = new QHBoxLayout;
        second->setSpacing(6);
        auto *waze = new PrepMiniActionButton(u"navigation"_s, tone, false, [guard, order] {
            if (guard)
                guard->openWaze(order);
        }, card);
        waze->setObjectName(u"deliveryWaze"_s);
        second->addWidget(waze);
        auto *maps = new PrepMiniActionButton(u"map"_s, tone, false, [guard, order] {
            if (guard)
                guard->openGoogleMaps(order);
        }, card);
        maps->setObjectName(u"deliveryMaps"_s);
        second->addWidget(maps);
        if (DeliveryTabState::showsPhotoButton(order)) {
            // The icon is an image when a delivery photo already exists and a camera otherwise.
            // The button shows as busy while photoBusyIds holds this order.
            auto *photo = new PrepMiniActionButton(order.has_delivery_photo ? u"image"_s : u"camera"_s, tone,
                                                   state->photoBusyIds.contains(order.id), [guard, order] {
                if (guard)
                    qvtLaunch(guard->handlePhotoButtonTap(order), "photo de livraison");
            }, card);
            photo->setObjectName(u"deliveryPhoto"_s);
            second->addWidget(photo);
        }
        if (DeliveryTabState::showsTrackingLink(order)) {
            auto *tracking = new PrepMiniActionButton(u"external-link"_s, tone, false, [guard, order] {
                if (guard)
                    guard->openTrackingLink(order);
            }, card);
            tracking->setObjectName(u"deliveryTracking"_s);
            second->addWidget(tracking);
        }
        second->addStretch(1);
        actions->addLayout(second);
    }
    // The actions layout is added even when it is empty, so the card's bottom margin stays the
    // same for every status.
    layout->addLayout(actions);
    return card;
}
