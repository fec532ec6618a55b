// The loyalty dialog "Fidélité" of the order editor.

#include "pos/loyalty_dialog.h"

#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "frame/article_image.h"
#include "frame/icons.h"
#include "frame/modal_select.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "pos/cart_money_keypad.h"
#include "pos/mobile_api_client_loyalty.h"
#include "pos/order_customer_dialog.h"
#include "pos/order_layout_lab_page_state.h"
#include "pos/order_modal_footer.h"
#include "pos/product_options.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

QString loyaltyHex(const QColor &color)
{
    // The ARGB form keeps the alpha of colours made with qvtAlpha when they are put into style
    // sheets.
    return color.name(QColor::HexArgb);
}

// The options of a reward's article: the editor's picker when a test sets
// one, else the options dialog in gift mode; none when it was closed.
QCoro::Task<std::optional<QList<qint64>>> loyaltyPickOptions(QPointer<OrderLayoutLabPageState> editor,
                                                             QWidget *page, CatalogProduct article)
{
    // The editor's test picker takes precedence, and its answer is returned as is.
    if (editor && editor->rewardOptionsPicker)
        co_return co_await editor->rewardOptionsPicker(page, article);
    // A page that no longer exists returns none, which the caller treats as a dismissed picker.
    if (!page)
        co_return std::nullopt;
    const std::optional<ProductSelectionResult> chosen = co_await qvtShowProductOptionsDialog(page, article, true);
    if (!chosen)
        co_return std::nullopt;
    co_return chosen->optionIds;
}

} // namespace

// ---- working state ----------------------------------------------------------------

OrderLoyaltyDialogState::OrderLoyaltyDialogState(OrderLayoutLabPageState *editor, QVTMobileApiClient *client,
                                                 qint64 orderId, QVTOrderLoyaltyData record, QObject *parent)
    : QObject(parent)
    , m_editor(editor)
    , m_client(client)
    , m_orderId(orderId)
    , m_record(std::move(record))
{
    // The default line is the first cart item's id, or 0 for an empty cart; 0 shows the "Choisir
    // un article" placeholder and is also the value sent.
    selectedLine = m_record.cartItems.isEmpty() ? 0 : m_record.cartItems.first().id;
}

void OrderLoyaltyDialogState::chooseDiscountType(const QVariant &choice)
{
    const QString text = choice.toString();
    // An empty choice falls back to "amount" (scope falls back to "order" below), and any other
    // text is kept unchecked.
    discountType = text.isEmpty() ? u"amount"_s : text;
    Q_EMIT changed();
}

void OrderLoyaltyDialogState::chooseScope(const QVariant &choice)
{
    const QString text = choice.toString();
    scope = text.isEmpty() ? u"order"_s : text;
    Q_EMIT changed();
}

void OrderLoyaltyDialogState::chooseLine(const QVariant &choice)
{
    // An invalid variant, such as no selection, becomes 0.
    selectedLine = choice.isValid() ? choice.toLongLong() : 0;
    Q_EMIT changed();
}

QCoro::Task<> OrderLoyaltyDialogState::saveDiscount()
{
    if (saving)
        co_return;
    // The value is normalised before parsing, e.g. "12,5" gives 12.5. Unparsable, infinite or NaN
    // input becomes 0, which the check below rejects with a notice.
    QString text = value.trimmed();
    text.replace(u',', u'.');
    bool ok = false;
    double amount = text.toDouble(&ok);
    if (!ok || !std::isfinite(amount))
        amount = 0;
    QPointer<OrderLayoutLabPageState> editor = m_editor;
    // The notice context is taken before the wait because the notices after it must not read this
    // state.
    QObject *context = orderEditorNoticeContext(editor);
    if (amount <= 0) {
        qvtShowNotice(context, u"Valeur de remise invalide."_s, QVTNoticeTone::danger);
        co_return;
    }
    QPointer<QVTMobileApiClient> client = m_client;
    // A missing client returns silently, before saving is set, so the dialog stays usable.
    if (!client)
        co_return;
    // Setting saving and emitting changed disables the value field and keypad and relabels the
    // footer "Ajout...".
    saving = true;
    Q_EMIT changed();
    // Only locals after the wait: the dialog (and this state) may be gone.
    QPointer<OrderLoyaltyDialogState> self(this);
    std::optional<QVTOrderLoyaltyData> data;
    std::optional<QVTApiException> refused;
    try {
        // Backend refusals are kept for their message; any other exception is swallowed and ends
        // as a failure with no notice.
        data = co_await saveOrderLoyaltyDiscount(*client, m_orderId, discountType, scope, selectedLine, amount);
    } catch (const QVTApiException &e) {
        refused = e;
    } catch (...) {
    }
    // On failure, or when the editor is gone, saving is cleared if the state still exists, and a
    // notice appears only for a backend refusal while the editor lives.
    if (!data || !editor) {
        if (self) {
            self->saving = false;
            Q_EMIT self->changed();
        }
        if (editor && refused)
            qvtShowNotice(context, refused->message, QVTNoticeTone::danger);
        co_return;
    }
    // The editor applies the returned data first, and only then does the state ask to close.
    editor->applyOrderLoyaltyData(*data);
    if (self) {
        self->saving = false;
        Q_EMIT self->closeRequested();
    }
    // This notice does not need the state, so it shows even if the dialog was closed during the
    // wait; a message from the backend takes precedence over the default text.
    qvtShowNotice(context, data->message.isEmpty() ? u"Remise ajoutée."_s : data->message, QVTNoticeTone::success);
}

QCoro::Task<> OrderLoyaltyDialogState::redeem(QVTLoyaltyReward reward)
{
    // Unaffordable rewards are ignored here as well as at the tile, which has no tap action when
    // locked.
    if (saving || !reward.affordable)
        co_return;
    QPointer<QVTMobileApiClient> client = m_client;
    QPointer<OrderLayoutLabPageState> editor = m_editor;
    if (!client || !editor)
        co_return;
    saving = true;
    Q_EMIT changed();
    // Only locals after each wait: the dialog (and this state) may be gone.
    QPointer<OrderLoyaltyDialogState> self(this);
    const qint64 orderId = m_orderId;
    QWidget *page = orderEditorPageWidget(editor);
    // pageAlive tracks whether the page captured before the waits still exists when the backend
    // asks for options again.
    QPointer<QWidget> pageAlive(page);
    QObject *context = orderEditorNoticeContext(editor);
    // savingOff clears the flag only if the state survived the waits.
    const auto savingOff = [self] {
        if (self) {
            self->saving = false;
            Q_EMIT self->changed();
        }
    };
    std::optional<QVTOrderLoyaltyData> data;
    std::optional<QVTApiException> refused;
    bool dismissed = false;
    try {
        QList<qint64> optionIds;
        // Options are asked for first only when the article has addition option groups. Closing
        // the picker marks the redeem dismissed, so no request is sent and saving is cleared
        // without a notice.
        if (!reward.article.additionOptionGroups().isEmpty()) {
            std::optional<QList<qint64>> picked;
            picked = co_await loyaltyPickOptions(editor, page, reward.article);
            if (!picked)
                dismissed = true;
            else
                optionIds = *picked;
        }
        if (!dismissed) {
            // The client can disappear while the picker is open. The failure thrown here is
            // handled by the catch blocks below and ends with no data.
            if (!client)
                throw qvtClientClosedFailure();
            auto sent = redeemOrderLoyaltyReward(*client, orderId, reward.id, optionIds,
                                                 qvtPreparationPrintNoticeHandler(context));
            data = co_await std::move(sent);
            // If the response still asks for options, the picker is shown again (only while the
            // page lives) and the request is resent with the new choice. Closing it, or a page
            // that is gone, drops the data.
            if (data->hasOptions) {
                std::optional<QList<qint64>> again;
                if (pageAlive)
                    again = co_await loyaltyPickOptions(editor, page, reward.article);
                if (!again) {
                    dismissed = true;
                    data.reset();
                } else {
                    if (!client)
                        throw qvtClientClosedFailure();
                    auto sentAgain = redeemOrderLoyaltyReward(*client, orderId, reward.id, *again,
                                                              qvtPreparationPrintNoticeHandler(context));
                    data = co_await std::move(sentAgain);
                }
            }
        }
    } catch (const QVTApiException &e) {
        refused = e;
        // Any failure drops data that an earlier request in the sequence may have set, so nothing
        // partial is applied.
        data.reset();
    } catch (...) {
        data.reset();
    }
    // With no data, only a backend refusal produces a notice; a dismissal or another failure just
    // re-enables the dialog.
    if (!data) {
        savingOff();
        if (editor && refused)
            qvtShowNotice(context, refused->message, QVTNoticeTone::danger);
        co_return;
    }
    // The data is not applied when the editor is gone.
    if (!editor) {
        savingOff();
        co_return;
    }
    editor->applyOrderLoyaltyData(*data);
    if (self) {
        self->saving = false;
        Q_EMIT self->closeRequested();
    }
    qvtShowNotice(context, data->message.isEmpty() ? u"Cadeau ajouté au panier."_s : data->message,
                  QVTNoticeTone::success);
}

// ---- reward tile ----------------------------------------------------------------------

namespace {

// The lock veil over the picture of a reward the customer cannot afford.
class LoyaltyRewardVeil : public QWidget
{
public:
    explicit LoyaltyRewardVeil(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"loyaltyRewardLock"_s);
        // The veil lets mouse events through to the tile underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(qvtAlpha(QColor(0x1F, 0x30, 0x4F), 0.3));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        // The 18-pixel lock icon is centred; on the 38×38 picture it is drawn at (10, 10).
        p.drawPixmap(QPointF((width() - 18) / 2.0, (height() - 18) / 2.0),
                     qvtIconPixmap(u"lock"_s, Qt::white, 18, devicePixelRatioF()));
    }
};

} // namespace

OrderLoyaltyRewardButton::OrderLoyaltyRewardButton(QVTLoyaltyReward reward, std::function<void()> onRedeem,
                                                   QWidget *parent)
    : TapWidget(parent)
    , m_reward(std::move(reward))
{
    // Each tile gets a name from its reward id, e.g. "loyaltyReward_7".
    setObjectName(u"loyaltyReward_%1"_s.arg(m_reward.id));
    setAccessibleName(m_reward.article.name);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 10, 8);
    row->setSpacing(10);
    auto *image = qvtArticleImage(this, m_reward.article.imageAsset, m_reward.article.imageUrl, ImageFit::Cover);
    image->setFixedSize(38, 38);
    // Only a locked tile gets the veil, sized to cover the whole 38×38 picture.
    if (locked()) {
        auto *veil = new LoyaltyRewardVeil(image);
        veil->setGeometry(0, 0, 38, 38);
    }
    row->addWidget(image);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *name = new QLabel(this);
    // The name is elided at 180 pixels with the full text in the tooltip, and the Ignored policy
    // keeps a long name from widening the tile.
    name->setText(name->fontMetrics().elidedText(m_reward.article.name, Qt::ElideRight, 180));
    name->setToolTip(m_reward.article.name);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(loyaltyHex(KitColor::navy)));
    column->addWidget(name);
    auto *points = new QLabel(QString::number(m_reward.pointsRequired) + u" pts"_s, this);
    points->setObjectName(u"loyaltyRewardPoints"_s);
    points->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(loyaltyHex(KitColor::navy)));
    column->addWidget(points);
    row->addLayout(column, 1);
    // Only an unlocked tile gets the tap action and the pointing cursor.
    if (!locked()) {
        setCursor(Qt::PointingHandCursor);
        setTapAction(std::move(onRedeem));
    }
}

void OrderLoyaltyRewardButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(qvtAlpha(KitColor::navy, 0.12), 1));
    p.setBrush(KitColor::paleFill);
    // The half-pixel inset keeps the 1-pixel border inside the widget so its edges are not
    // clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    paintRipple(p, QRectF(rect()));
}

// ---- the dialog's body and footer -----------------------------------------------------

namespace {

class OrderLoyaltyDialogBody : public QWidget
{
public:
    explicit OrderLoyaltyDialogBody(OrderLoyaltyDialogState *state)
        : m_state(state)
    {
        setObjectName(u"orderLoyaltyDialog"_s);
        const QVTOrderLoyaltyData &record = state->record();
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // guard lets every callback check that the state still exists, because the widgets may
        // outlive it.
        QPointer<OrderLoyaltyDialogState> guard(state);

        // The rewards section appears only when the order has a customer, meaning a positive id.
        if (record.customerId > 0) {
            auto *head = new QHBoxLayout;
            auto *title = new QLabel(u"Cadeaux disponibles"_s, this);
            title->setStyleSheet(u"color: %1; font-weight: 700; font-size: 16px;"_s.arg(loyaltyHex(KitColor::navy)));
            head->addWidget(title, 1);
            auto *pill = new QLabel(QString::number(record.points) + u" pts"_s, this);
            pill->setObjectName(u"loyaltyPoints"_s);
            pill->setContentsMargins(10, 3, 10, 3);
            pill->setStyleSheet(u"color: %1; border: 1px solid %1; background: %2; border-radius: 11px;"
                                " font-weight: 700;"_s.arg(loyaltyHex(KitColor::green),
                                                          loyaltyHex(qvtAlpha(KitColor::green, 0.1))));
            head->addWidget(pill);
            layout->addLayout(head);
            layout->addSpacing(8);
            if (record.rewards.isEmpty()) {
                auto *none = new QLabel(u"Aucun cadeau configuré."_s, this);
                none->setObjectName(u"loyaltyNoReward"_s);
                none->setStyleSheet(u"color: %1;"_s.arg(loyaltyHex(qvtAlpha(KitColor::navy, 0.7))));
                layout->addWidget(none);
            } else {
                auto *grid = new QGridLayout;
                grid->setSpacing(8);
                // A single reward takes one full-width column; otherwise there are two, e.g. with
                // five rewards the fifth sits at row 2, column 0.
                const int columns = record.rewards.size() == 1 ? 1 : 2;
                for (int c = 0; c < columns; ++c)
                    grid->setColumnStretch(c, 1);
                for (qsizetype i = 0; i < record.rewards.size(); ++i) {
                    const QVTLoyaltyReward reward = record.rewards.at(i);
                    // The reward is captured by value, so each tile redeems its own reward.
                    auto *tile = new OrderLoyaltyRewardButton(reward, [guard, reward] {
                        if (guard)
                            qvtLaunchEditorTask(guard->redeem(reward), "cadeau fidélité");
                    }, this);
                    grid->addWidget(tile, int(i / columns), int(i % columns));
                }
                layout->addLayout(grid);
            }
            layout->addSpacing(14);
        }

        auto *discount = new QLabel(u"Remise"_s, this);
        discount->setStyleSheet(u"color: %1; font-weight: 700; font-size: 16px;"_s.arg(loyaltyHex(KitColor::navy)));
        layout->addWidget(discount);
        layout->addSpacing(8);

        auto *typeRow = new QHBoxLayout;
        typeRow->setSpacing(8);
        m_type = new ModalDropdownField({}, this);
        m_type->setObjectName(u"loyaltyDiscountType"_s);
        typeRow->addWidget(m_type, 1);
        WhiteField::Props valueProps;
        valueProps.hint = u"Valeur"_s;
        valueProps.keyboardType = KeyboardKind::DecimalUnsigned;
        valueProps.inputFormatters = {cartMoneyInputFilter()};
        valueProps.onChanged = [guard](const QString &text) {
            if (guard)
                guard->value = text;
        };
        m_value = new WhiteField(std::move(valueProps), this);
        m_value->setObjectName(u"loyaltyDiscountValue"_s);
        // textChanged also fires when the keypad sets the text from code, so the state's value
        // follows both typing and keypad input.
        connect(m_value->editor(), &QLineEdit::textChanged, this, [guard](const QString &text) {
            if (guard)
                guard->value = text;
        });
        typeRow->addWidget(m_value, 1);
        layout->addLayout(typeRow);
        layout->addSpacing(8);

        CartMoneyKeypad::Config keys;
        keys.controller = m_value->editor();
        keys.enabled = true;
        keys.replaceSelection = false;
        m_keypad = new CartMoneyKeypad(std::move(keys), this);
        layout->addWidget(m_keypad);
        layout->addSpacing(8);

        auto *scopeRow = new QHBoxLayout;
        scopeRow->setSpacing(8);
        m_scope = new ModalDropdownField({}, this);
        m_scope->setObjectName(u"loyaltyDiscountScope"_s);
        scopeRow->addWidget(m_scope, 1);
        m_line = new ModalDropdownField({}, this);
        m_line->setObjectName(u"loyaltyDiscountLine"_s);
        scopeRow->addWidget(m_line, 1);
        layout->addLayout(scopeRow);
        layout->addStretch(1);

        // Every change of the state re-renders the dropdowns and the enabled state.
        connect(state, &OrderLoyaltyDialogState::changed, this, [this] { render(); });
        render();
    }

private:
    void render()
    {
        // This re-reads the state and rebuilds all three dropdowns' props each time, with
        // callbacks that check the guard.
        OrderLoyaltyDialogState *s = m_state;
        QPointer<OrderLoyaltyDialogState> guard(s);
        m_type->setProps({.value = s->discountType,
                          .items = {{u"amount"_s, u"Montant"_s, {}}, {u"percent"_s, u"Pourcentage"_s, {}}},
                          .onChanged = [guard](const QVariant &v) {
                              if (guard)
                                  guard->chooseDiscountType(v);
                          },
                          .height = 36});
        m_scope->setProps({.value = s->scope,
                           .items = {{u"order"_s, u"Commande"_s, {}}, {u"product"_s, u"Article"_s, {}}},
                           .onChanged = [guard](const QVariant &v) {
                               if (guard)
                                   guard->chooseScope(v);
                           },
                           .height = 36});
        // The list starts with the 0 placeholder, followed by the cart items with their whitespace
        // simplified.
        QList<DropdownEntry> lines{{qlonglong(0), u"Choisir un article"_s, {}}};
        for (const OrderLineItem &item : s->record().cartItems)
            lines.append({qlonglong(item.id), item.name.simplified(), {}});
        // The selection as it is: 0 shows the placeholder, and 0 is what is sent.
        m_line->setProps({.value = qlonglong(s->selectedLine),
                          .items = lines,
                          .onChanged = [guard](const QVariant &v) {
                              if (guard)
                                  guard->chooseLine(v);
                          },
                          .height = 36});
        // During a save only the value field and keypad are disabled; the dropdowns stay active.
        m_value->editor()->setEnabled(!s->saving);
        m_keypad->setKeysEnabled(!s->saving);
    }

    OrderLoyaltyDialogState *m_state;
    ModalDropdownField *m_type = nullptr;
    WhiteField *m_value = nullptr;
    CartMoneyKeypad *m_keypad = nullptr;
    ModalDropdownField *m_scope = nullptr;
    ModalDropdownField *m_line = nullptr;
};

} // namespace

QWidget *buildOrderLoyaltyDialogBody(OrderLoyaltyDialogState *state)
{
    return new OrderLoyaltyDialogBody(state);
}

QWidget *buildOrderLoyaltyDialogFooter(OrderLoyaltyDialogState *state)
{
    auto *host = new QWidget;
    host->setObjectName(u"loyaltyFooter"_s);
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<OrderLoyaltyDialogState> guard(state);
    // Each render replaces the footer button with a new one labelled for the current saving state.
    const auto render = [host, layout, guard] {
        if (!guard)
            return;
        // The old button is hidden and deleted later, not at once, because render can run from the
        // changed signal emitted inside that button's own tap.
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        layout->addWidget(orderModalPrimaryFooter(guard->saving ? u"Ajout..."_s : u"Ajouter la remise"_s, [guard] {
            if (guard)
                qvtLaunchEditorTask(guard->saveDiscount(), "remise fidélité");
        }, host));
    };
    render();
    // Using host as the context disconnects the re-render once the footer is destroyed.
    QObject::connect(state, &OrderLoyaltyDialogState::changed, host, render);
    return host;
}
