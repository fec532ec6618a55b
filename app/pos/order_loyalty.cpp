// Loyalty inside the order editor: loading and applying the
// record, connecting and disconnecting the customer, removing a discount,
// opening the dialog "Fidélité", and the cart's loyalty block.

#include "pos/order_loyalty.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/loyalty_records.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "client/order_display.h"
#include "client/order_rules.h"
#include "frame/article_image.h"
#include "frame/icons.h"
#include "frame/input_formatters.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "pos/cart_phone_field.h"
#include "pos/loyalty_dialog.h"
#include "pos/mobile_api_client_loyalty.h"
#include "pos/order_customer_dialog.h"
#include "pos/order_layout_lab_page_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// Used as the formatter both by the cart's phone field and by cartPhoneForSearch in
// connectLoyaltyCustomerFromPhone, so the typed text and the searched text are normalised the same
// way.
QString formatLoyaltyPhone(const QString &text)
{
    return qvtFormatFrenchPhone(text);
}

// ---- loading and applying ---------------------------------------------------------

QCoro::Task<> OrderLayoutLabPageState::loadOrderLoyalty()
{
    // The id is captured before the await so the reply can be matched against whatever order the
    // editor shows when it arrives.
    const qint64 id = order.id;
    QPointer<QVTMobileApiClient> client = config().client;
    // The demo order (id 0) and an editor without a client never call the backend.
    if (id <= 0 || !client)
        co_return;
    QPointer<OrderLayoutLabPageState> self(this);
    std::optional<QVTOrderLoyaltyData> data;
    try {
        data = co_await fetchOrderLoyalty(*client, id);
    } catch (...) {
        // A failed load changes nothing.
    }
    // A record that arrives after the editor was destroyed or switched to another order is
    // dropped, so it cannot overwrite the new order's suggestions.
    if (!self || !data || order.id != id)
        co_return;
    applyOrderLoyaltyData(*data);
}

// Every loyalty reply of this file passes through here. The order part and the suggestions are
// applied together, with a single change signal.
void OrderLayoutLabPageState::applyOrderLoyaltyData(const QVTOrderLoyaltyData &data)
{
    // A record without an order still passes and only its suggestions are taken.
    if (data.order && !qvtIsSameOrder(*data.order, order))
        return; // a record of another order: nothing of it is taken
    std::optional<Order> completed;
    if (data.order) {
        // The record's order is completed from the current working copy before it replaces it.
        // Only that completed copy is sent to the shell.
        completed = data.order->withFallbackDataFrom(order);
        order = *completed;
        // An empty mode keeps the current orderMode, as takeOrder does.
        if (!completed->mode.isEmpty())
            orderMode = qvtNormalizeModeKey(completed->mode);
        cartItems = order.items;
    }
    // The suggestions are replaced even when the record carries none, which empties the loyalty
    // block's tiles.
    loyaltySuggestions = data.suggestions;
    // The signal comes before the shell callback, so the editor's widgets already show the new
    // order when the shell reacts.
    Q_EMIT changed();
    if (completed && config().onOrderUpdated)
        config().onOrderUpdated(*completed);
}

// ---- connecting and disconnecting -----------------------------------------------------

QCoro::Task<> OrderLayoutLabPageState::connectLoyaltyCustomerFromPhone()
{
    if (loyaltyBusy)
        co_return;
    // The stored text is normalised and written back before validation, so the field shows what
    // will be searched.
    const QString text = cartPhoneForSearch(loyaltyPhone, &formatLoyaltyPhone);
    loyaltyPhone = text;
    Q_EMIT changed(); // the field takes the normalised text
    // Spaces are removed before the check. For example, "06 12 34 56 78" becomes "0612345678", ten
    // digits, and passes.
    static const QRegularExpression tenDigits(u"^\\d{10}$"_s);
    QString compact = text;
    compact.remove(u' ');
    QObject *context = orderEditorNoticeContext(this);
    if (order.id <= 0 || !tenDigits.match(compact).hasMatch()) {
        qvtShowNotice(context, u"Numéro de téléphone invalide."_s, QVTNoticeTone::danger);
        co_return;
    }
    QPointer<QVTMobileApiClient> client = config().client;
    // Without a client nothing is sent and loyaltyBusy stays false.
    if (!client)
        co_return;
    const qint64 id = order.id;
    // loyaltyBusy makes a second tap return at the top and removes the phone field's search action
    // until the reply is handled.
    loyaltyBusy = true;
    Q_EMIT changed();
    QPointer<OrderLayoutLabPageState> self(this);
    std::optional<QVTOrderLoyaltyData> data;
    std::optional<QVTApiException> refused;
    try {
        data = co_await connectOrderLoyaltyCustomer(*client, id, text);
    } catch (const QVTApiException &e) {
        refused = e;
    } catch (...) {
    }
    if (!self || order.id != id)
        co_return; // gone, or another order now (its reset cleared the flag)
    if (data) {
        applyOrderLoyaltyData(*data);
        loyaltyPhone.clear();
        qvtShowNotice(context, data->message.isEmpty() ? u"Client connecté."_s : data->message,
                      QVTNoticeTone::success);
    } else if (refused && refused->statusCode == 404) {
        // Not a known customer: the customer dialog with the number, then a reload.
        co_await openClientModal(text);
        if (!self)
            co_return;
        // The reload is launched without waiting for it, so the busy flag below is cleared at once
        // and the reload updates the block later.
        qvtLaunchEditorTask(loadOrderLoyalty(), "fidélité de la commande");
    } else if (refused) {
        qvtShowNotice(context, refused->message, QVTNoticeTone::danger);
    }
    // openClientModal awaits a dialog, so the order may have been switched meanwhile. Then the
    // flag belongs to the new order and is left alone.
    if (order.id != id)
        co_return;
    loyaltyBusy = false;
    Q_EMIT changed();
}

QCoro::Task<> OrderLayoutLabPageState::disconnectLoyaltyCustomer()
{
    // Same guard order as connecting: no backend call for the demo order, and no second request
    // while one runs.
    if (order.id <= 0 || loyaltyBusy)
        co_return;
    QPointer<QVTMobileApiClient> client = config().client;
    if (!client)
        co_return;
    const qint64 id = order.id;
    QObject *context = orderEditorNoticeContext(this);
    loyaltyBusy = true;
    Q_EMIT changed();
    QPointer<OrderLayoutLabPageState> self(this);
    std::optional<QVTOrderLoyaltyData> data;
    std::optional<QVTApiException> refused;
    try {
        data = co_await disconnectOrderLoyaltyCustomer(*client, id);
    } catch (const QVTApiException &e) {
        refused = e;
    } catch (...) {
    }
    // If another order is shown now, neither the record nor the flag is touched.
    if (!self || order.id != id)
        co_return;
    if (data) {
        applyOrderLoyaltyData(*data);
        // The phone text is cleared so the field comes back empty once the block shows it again.
        loyaltyPhone.clear();
        qvtShowNotice(context, u"Client déconnecté."_s, QVTNoticeTone::danger);
    } else if (refused) {
        qvtShowNotice(context, refused->message, QVTNoticeTone::danger);
    }
    loyaltyBusy = false;
    Q_EMIT changed();
}

// The discount is removed under cartBusy, not loyaltyBusy, so it is blocked by, and blocks, the
// other cart changes.
QCoro::Task<bool> OrderLayoutLabPageState::removeOrderDiscount(OrderDiscountLine discount)
{
    if (discount.id <= 0 || order.id <= 0 || cartBusy)
        co_return false;
    QPointer<QVTMobileApiClient> client = config().client;
    if (!client)
        co_return false;
    const qint64 id = order.id;
    QObject *context = orderEditorNoticeContext(this);
    cartBusy = true;
    Q_EMIT changed();
    QPointer<OrderLayoutLabPageState> self(this);
    std::optional<QVTOrderLoyaltyData> data;
    QString failure;
    try {
        // The discount id and the order id both go to the backend. The reply is a full loyalty
        // record.
        data = co_await deleteOrderLoyaltyDiscount(*client, discount.id, id);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        // The fixed text is used only for failures that carry no API message.
        failure = u"Suppression remise impossible."_s;
    }
    if (!self)
        co_return false;
    if (data) {
        // applyOrderLoyaltyData itself ignores a record whose order is not the one shown.
        applyOrderLoyaltyData(*data);
        qvtShowNotice(context, data->message.isEmpty() ? u"Remise supprimée."_s : data->message);
    } else {
        qvtShowNotice(context, failure);
    }
    cartBusy = false;
    Q_EMIT changed();
    // The row is never removed by the swipe; the reply re-renders the cart instead.
    co_return false;
}

// ---- the dialog "Fidélité" ------------------------------------------------------------

QCoro::Task<> OrderLayoutLabPageState::openLoyaltyModal()
{
    if (order.id <= 0)
        co_return;
    QPointer<QVTMobileApiClient> client = config().client;
    QWidget *page = orderEditorPageWidget(this);
    if (!client || !page)
        co_return;
    const qint64 id = order.id;
    QObject *context = orderEditorNoticeContext(this);
    QPointer<OrderLayoutLabPageState> self(this);
    // The page is guarded separately because the dialog opens over it after the await.
    QPointer<QWidget> pageAlive(page);
    std::optional<QVTOrderLoyaltyData> data;
    std::optional<QVTApiException> refused;
    try {
        // A fresh record is fetched before the dialog opens, so the dialog and the editor start
        // from the same data.
        data = co_await fetchOrderLoyalty(*client, id);
    } catch (const QVTApiException &e) {
        refused = e;
    } catch (...) {
    }
    if (!self || !pageAlive)
        co_return;
    if (!data) {
        if (refused)
            qvtShowNotice(context, refused->message, QVTNoticeTone::danger);
        co_return;
    }
    applyOrderLoyaltyData(*data);
    // Applying the record may replace the working order. The dialog opens only if the editor still
    // shows the same id.
    if (order.id != id)
        co_return;
    // The dialog receives its own copy of the record, captured by value in the builder.
    const QVTOrderLoyaltyData record = *data;
    QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(page, [self, client, id, record](DialogRoute *route) {
        // The dialog's state is reparented to the body below, so it lives exactly as long as the
        // dialog's widgets.
        auto *state = new OrderLoyaltyDialogState(self, client, id, record);
        state->attachRoute(route);
        QWidget *body = buildOrderLoyaltyDialogBody(state);
        state->setParent(body);
        WhiteSiteDialog::Props props;
        props.title = u"Fidélité"_s;
        props.child = body;
        props.footer = buildOrderLoyaltyDialogFooter(state);
        props.maxWidth = 680;
        props.maxHeight = 640;
        // The state closes the dialog by popping its body off the dialog stack.
        QObject::connect(state, &OrderLoyaltyDialogState::closeRequested, body, [body] { qvtPopDialog(body); });
        return new WhiteSiteDialog(std::move(props));
    });
    co_await std::move(shown);
}

// ---- the cart's loyalty block -----------------------------------------------------------

namespace {

// A suggested product: picture, name and a shopping-bag icon.
class LoyaltySuggestionTile : public TapWidget
{
public:
    // The tile is a single tappable row. Its tap action is set by LoyaltyCartBlock::render.
    LoyaltySuggestionTile(const CatalogProduct &product, QWidget *parent)
        : TapWidget(parent)
    {
        setObjectName(u"loyaltySuggestion_%1"_s.arg(product.id));
        setAccessibleName(product.name);
        setCursor(Qt::PointingHandCursor);
        const ThemePalette &palette = qvtThemeAt(parent);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 4, 8, 4);
        row->setSpacing(8);
        auto *image = qvtArticleImage(this, product.imageAsset, product.imageUrl, ImageFit::Cover);
        image->setFixedSize(28, 28);
        row->addWidget(image);
        auto *name = new QLabel(this);
        // The name is elided to 160 pixels and the full name is kept as a tooltip.
        name->setText(name->fontMetrics().elidedText(product.name, Qt::ElideRight, 160));
        name->setToolTip(product.name);
        name->setStyleSheet(u"color: %1;"_s.arg(palette.text.name(QColor::HexArgb)));
        name->setMinimumWidth(10);
        // With an Ignored horizontal policy, a long name cannot widen the row; the label takes the
        // stretch left beside the image and the bag.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(name, 1);
        auto *bag = new QLabel(this);
        bag->setPixmap(qvtIconPixmap(u"shopping-bag"_s, palette.text, 20, devicePixelRatioF()));
        row->addWidget(bag);
        m_fill = palette.background;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        // The rounded fill is drawn under the children, with TapWidget's tap ripple painted over
        // it.
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        paintRipple(p, QRectF(rect()));
    }

private:
    QColor m_fill;
};

class LoyaltyCartBlock : public QWidget
{
public:
    // Two children are stacked: the phone field when no customer is connected, and the connected
    // row otherwise. Each state change re-renders the block.
    LoyaltyCartBlock(OrderLayoutLabPageState *state, QWidget *parent)
        : QWidget(parent)
        , m_state(state)
    {
        setObjectName(u"loyaltyCartBlock"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        QPointer<OrderLayoutLabPageState> guard(state);
        CartPhoneField::Config config;
        config.text = state->loyaltyPhone;
        config.format = &formatLoyaltyPhone;
        // Typing only stores the text in the state, without a change signal; connecting reads it
        // from there.
        config.onTextChanged = [guard](const QString &text) {
            if (guard)
                guard->loyaltyPhone = text;
        };
        m_phone = new CartPhoneField(std::move(config), this);
        column->addWidget(m_phone);
        m_connected = new QWidget(this);
        m_connected->setObjectName(u"loyaltyConnectedRow"_s);
        // The row's height is 42 plus the 10-pixel top margin set just below.
        m_connected->setFixedHeight(42 + 10);
        m_row = new QHBoxLayout(m_connected);
        m_row->setContentsMargins(0, 10, 10, 0);
        m_row->setSpacing(8);
        column->addWidget(m_connected);
        connect(state, &OrderLayoutLabPageState::changed, this, [this] { render(); });
        render();
    }

private:
    void render()
    {
        if (!m_state)
            return;
        // The customer id decides which child is visible: any id of 1 or more counts as connected.
        const bool connected = m_state->order.customer_id >= 1;
        m_phone->setVisible(!connected);
        m_connected->setVisible(connected);
        QPointer<OrderLayoutLabPageState> guard(m_state);
        if (!connected) {
            // The field is rewritten only when the state's text differs, for example after
            // connecting clears loyaltyPhone. Text the user just typed already matches and is left
            // alone.
            if (m_state->loyaltyPhone != m_phone->editor()->text())
                m_phone->setText(m_state->loyaltyPhone);
            // An empty search action while loyaltyBusy is set keeps a second connection from
            // starting.
            if (m_state->loyaltyBusy)
                m_phone->setSearchAction({});
            else
                m_phone->setSearchAction([guard] {
                    if (guard)
                        qvtLaunchEditorTask(guard->connectLoyaltyCustomerFromPhone(), "connexion fidélité");
                });
            return;
        }
        // The keypad is closed once a customer is connected.
        m_phone->hideKeypad();
        const QString key = renderKey();
        // Every state change calls render. The row is rebuilt only when the key differs, so
        // unrelated changes keep the existing tiles.
        if (key == m_renderedKey)
            return; // nothing the row shows has changed
        m_renderedKey = key;
        // Later: a tile may be the one whose tap led here.
        while (QLayoutItem *item = m_row->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        const ThemePalette &palette = qvtThemeAt(this);
        const QString fill = palette.background.name(QColor::HexArgb);
        if (!m_state->loyaltySuggestions.isEmpty()) {
            // At most the first two suggestions are shown, each taking an equal share of the row.
            for (const CatalogProduct &product : m_state->loyaltySuggestions.mid(0, 2)) {
                auto *tile = new LoyaltySuggestionTile(product, m_connected);
                tile->setTapAction([guard, product] {
                    if (!guard)
                        return;
                    // A replacement adder installed by tests takes the tap instead of
                    // addSuggestionProduct.
                    if (guard->suggestionProductAdder)
                        qvtLaunchEditorTask(guard->suggestionProductAdder(product), "suggestion fidélité");
                    else
                        qvtLaunchEditorTask(guard->addSuggestionProduct(product), "suggestion fidélité");
                });
                m_row->addWidget(tile, 1);
            }
        } else {
            // Without suggestions, the row shows the customer's text, or a fixed label when the
            // order gives none.
            QString text = qvtOrderCustomerText(m_state->order);
            if (text.isEmpty())
                text = u"Client connecté"_s;
            auto *name = new QLabel(m_connected);
            name->setObjectName(u"loyaltyCustomerName"_s);
            name->setText(text);
            name->setToolTip(text);
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
            name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            name->setContentsMargins(10, 0, 10, 0);
            name->setStyleSheet(u"background: %1; color: %2; border-radius: 10px;"_s.arg(
                fill, palette.text.name(QColor::HexArgb)));
            m_row->addWidget(name, 1);
        }
        auto *logout = new TapWidget(m_connected);
        logout->setObjectName(u"loyaltyDisconnect"_s);
        logout->setAccessibleName(u"Déconnecter le client"_s);
        logout->setFixedWidth(42);
        logout->setAutoFillBackground(false);
        logout->setStyleSheet(u"background: %1; border-radius: 10px;"_s.arg(fill));
        logout->setAttribute(Qt::WA_StyledBackground);
        auto *icon = new QLabel(logout);
        icon->setPixmap(qvtIconPixmap(u"log-out"_s, palette.text, 20, devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(u"background: transparent;"_s);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *center = new QVBoxLayout(logout);
        center->setContentsMargins(0, 0, 0, 0);
        center->addWidget(icon);
        // While loyaltyBusy is set the button has no tap action. The busy state is part of
        // renderKey, so the button is rebuilt when the flag clears.
        if (!m_state->loyaltyBusy)
            logout->setTapAction([guard] {
                if (guard)
                    qvtLaunchEditorTask(guard->disconnectLoyaltyCustomer(), "déconnexion fidélité");
            });
        m_row->addWidget(logout);
    }

    // What the connected row shows, to rebuild it only when that changes.
    QString renderKey() const
    {
        // For example, an idle state with one suggestion of id 5, name "Café" and no image URL
        // gives "idle|5|Café||". The customer text is appended only when there are no suggestions.
        QString key = m_state->loyaltyBusy ? u"busy|"_s : u"idle|"_s;
        for (const CatalogProduct &p : m_state->loyaltySuggestions.mid(0, 2))
            key += QString::number(p.id) + u'|' + p.name + u'|' + p.imageUrl + u'|';
        if (m_state->loyaltySuggestions.isEmpty())
            key += qvtOrderCustomerText(m_state->order);
        return key;
    }

    QPointer<OrderLayoutLabPageState> m_state;
    CartPhoneField *m_phone = nullptr;
    QWidget *m_connected = nullptr;
    QHBoxLayout *m_row = nullptr;
    QString m_renderedKey;
};

} // namespace

QWidget *buildLoyaltyCartBlock(OrderLayoutLabPageState *state, QWidget *parent)
{
    return new LoyaltyCartBlock(state, parent);
}
