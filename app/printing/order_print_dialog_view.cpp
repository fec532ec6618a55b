// The print menu of an order, on screen: the menu tiles and the invoice form.

#include "frame/modal_select.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "frame/white_site_dialog.h"
#include "printing/order_print_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The menu's three tiles.
QWidget *orderPrintMenu(OrderPrintDialogState *state)
{
    // The caller's layout takes the returned widget; the tiles are children of body.
    auto *body = new QWidget;
    body->setObjectName(u"orderPrintMenu"_s);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const auto tile = [body, layout](const QString &label, std::function<void()> choose) {
        auto *button = new OutlineSiteBtn({.label = label, .fontSize = 16}, body);
        button->setAccessibleName(label);
        button->setTapAction(std::move(choose));
        layout->addWidget(button);
    };
    tile(u"Ticket de caisse détaillé"_s, [state] { state->chooseDetailedTicket(); });
    tile(u"Ticket de caisse simplifié"_s, [state] { state->chooseSimplifiedTicket(); });
    // After the tap: the switch hides the tile that was tapped.
    tile(u"Facture"_s, [state] {
        // Queued, so the menu is hidden after the tap handler has returned, not from inside the
        // tapped button's own action.
        QMetaObject::invokeMethod(state, &OrderPrintDialogState::chooseInvoice, Qt::QueuedConnection);
    });
    return body;
}

// The invoice form: fields bound to the state, the suggestion box, the
// format and the error (its "Imprimer" is the dialog's footer).
class OrderInvoiceForm : public QWidget
{
public:
    explicit OrderInvoiceForm(OrderPrintDialogState *state)
        : m_state(state)
    {
        setObjectName(u"orderPrintInvoiceForm"_s);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        // Two widgets side by side with equal stretch.
        const auto pair = [layout](QWidget *a, QWidget *b) {
            auto *row = new QHBoxLayout;
            row->setSpacing(10);
            row->addWidget(a, 1);
            row->addWidget(b, 1);
            layout->addLayout(row);
        };
        layout->addWidget(field("company"));
        pair(field("first_name"), field("last_name"));
        layout->addWidget(field("address", u"Rechercher une adresse"_s));
        // Sits between the address and the postal code rows; render rebuilds its content.
        m_box = new QWidget(this);
        m_box->setObjectName(u"orderPrintAddressBox"_s);
        m_box->setFocusPolicy(Qt::NoFocus);
        m_boxLayout = new QVBoxLayout(m_box);
        layout->addWidget(m_box);
        pair(field("postal_code"), field("city"));
        // SIRET opens the numeric keyboard.
        pair(field("siret", {}, KeyboardKind::Number), field("phone"));

        auto *format = new QLabel(u"Format du ticket"_s, this);
        layout->addWidget(format);
        // Starts at "Détaillé" (false), the state's default; a change updates the state and
        // redraws the form.
        m_format = new ModalDropdownField(
            {.value = false,
             .items = {{false, u"Détaillé"_s, {}}, {true, u"Simplifié"_s, {}}},
             .onChanged = [this](const QVariant &v) { m_state->setSimplified(v.toBool()); render(); }},
            this);
        m_format->setObjectName(u"orderPrintFormat"_s);
        layout->addWidget(m_format);

        m_error = new QLabel(this);
        m_error->setObjectName(u"orderPrintInvoiceError"_s);
        m_error->setWordWrap(true);
        QPalette palette = m_error->palette();
        palette.setColor(QPalette::WindowText, KitColor::red);
        m_error->setPalette(palette);
        layout->addWidget(m_error);

        // Drops the focus of the form's focused child, which closes the keyboard after a
        // suggestion is picked.
        connect(m_state, &OrderPrintDialogState::addressFocusDropped, this, [this] {
            if (QWidget *focused = focusWidget())
                focused->clearFocus();
        });
        render();
    }


    // Label and limit come from kOrderPrintBillingFields; the editor's max length mirrors the
    // state's cut, and every edit goes to setField.
    WhiteField *field(const char *member, const QString &hint = {}, KeyboardKind keyboard = KeyboardKind::Text)
    {
        const QString key = QLatin1String(member);
        QString label;
        int limit = 0;
        for (const OrderPrintBillingField &f : kOrderPrintBillingFields) {
            if (key == QLatin1String(f.member)) {
                label = QString::fromUtf8(f.label);
                limit = f.maxLength;
            }
        }
        auto *w = new WhiteField({.label = label,
                                  .keyboardType = keyboard,
                                  .onChanged = [this, key](const QString &text) { m_state->setField(key, text); },
                                  .hint = hint},
                                 this);
        w->setObjectName(u"orderPrint_"_s + key);
        w->editor()->setMaxLength(limit);
        m_fields.insert(key, w);
        return w;
    }

public:
    void render()
    {
        // Only differing texts are written back, such as the address, postal code and city filled
        // by pickSuggestion; the echo from setText stops at setField's equality check.
        for (auto it = m_fields.begin(); it != m_fields.end(); ++it) {
            if (it.value()->text() != m_state->field(it.key()))
                it.value()->setText(m_state->field(it.key()));
        }
        // Later: a row may be the one whose tap led here.
        while (QLayoutItem *item = m_boxLayout->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        m_box->setVisible(m_state->addressBoxShown());
        // Searching wins over an error, and an error over suggestions; with none of them the box
        // is hidden.
        if (m_state->searching()) {
            auto *label = new QLabel(u"Recherche…"_s, m_box);
            label->setEnabled(false);
            m_boxLayout->addWidget(label);
        } else if (!m_state->addressError().isEmpty()) {
            auto *label = new QLabel(m_state->addressError(), m_box);
            label->setWordWrap(true);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, KitColor::red);
            label->setPalette(palette);
            m_boxLayout->addWidget(label);
        } else {
            for (const QVTGooglePlaceSuggestion &suggestion : m_state->suggestions()) {
                auto *row = new OutlineSiteBtn({.label = suggestion.description, .fontSize = 14}, m_box);
                row->setAccessibleName(suggestion.description);
                row->setFocusPolicy(Qt::NoFocus); // the address field keeps the focus
                // The suggestion is captured by value; the task's result is discarded through
                // QCoro::connect.
                row->setTapAction([this, suggestion] {
                    QCoro::connect(m_state->pickSuggestion(suggestion), this, [] {});
                });
                m_boxLayout->addWidget(row);
            }
        }
        m_error->setText(m_state->invoiceError());
        m_error->setVisible(!m_state->invoiceError().isEmpty());
    }

    OrderPrintDialogState *m_state;
    QHash<QString, WhiteField *> m_fields;
    QWidget *m_box = nullptr;
    QVBoxLayout *m_boxLayout = nullptr;
    ModalDropdownField *m_format = nullptr;
    QLabel *m_error = nullptr;
};

// The dialog's body: the menu, or once "Facture" is chosen the invoice form
// with "Imprimer" under it (lifted into the frame's footer), in the same
// dialog, whose title follows.
class OrderPrintDialogBody : public QWidget
{
public:
    // The state is a child of the body, so it ends with the dialog.
    explicit OrderPrintDialogBody(QVTMobileApiClient *client)
        : m_state(new OrderPrintDialogState(client, this))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_menu = orderPrintMenu(m_state);
        layout->addWidget(m_menu);
        m_form = new OrderInvoiceForm(m_state);
        m_form->hide();
        layout->addWidget(m_form);
        // Hidden until invoice mode; it validates the billing and may only set the invoice error.
        m_print = new SolidSiteBtn({.label = u"Imprimer"_s, .onTap = [this] { m_state->printInvoice(); }}, this);
        m_print->setAccessibleName(u"Imprimer"_s);
        m_print->hide();
        layout->addWidget(m_print);
        connect(m_state, &OrderPrintDialogState::changed, this, [this] { render(); });
        // The selection travels as a QVariant to the dialog's route; showOrderPrintDialog turns it
        // back.
        connect(m_state, &OrderPrintDialogState::finished, this,
                [this] { qvtPopDialog(this, QVariant::fromValue(*m_state->result())); });
    }

    // The frame holding the body, whose title switches with the form.
    void setFrame(WhiteSiteDialog *frame) { m_frame = frame; }

private:
    void render()
    {
        m_form->render();
        // The switch happens once: after the form is shown, later changes only refresh the form.
        if (!m_state->invoiceMode() || m_form->isVisibleTo(this))
            return;
        m_menu->hide();
        m_form->show();
        m_print->show();
        // The frame's title: its first line, the one titled "Imprimer".
        if (m_frame) {
            for (PageTitle *title : m_frame->findChildren<PageTitle *>()) {
                // The frame's own title is the one outside the body titled "Imprimer"; titles
                // inside the body are skipped.
                if (title->props().text == "Imprimer"_L1 && !m_frame->body()->isAncestorOf(title)) {
                    PageTitle::Props props = title->props();
                    props.text = u"Facture"_s;
                    title->setProps(props);
                    break;
                }
            }
        }
    }

    OrderPrintDialogState *m_state;
    QWidget *m_menu = nullptr;
    OrderInvoiceForm *m_form = nullptr;
    SolidSiteBtn *m_print = nullptr;
    QPointer<WhiteSiteDialog> m_frame;
};

} // namespace

QCoro::Task<std::optional<OrderPrintSelection>> showOrderPrintDialog(QWidget *context, QVTMobileApiClient *client)
{
    // The factory builds the body and its frame, and hands the frame to the body so it can retitle
    // it.
    QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(context, [client](DialogRoute *) {
        auto *body = new OrderPrintDialogBody(client);
        auto *frame = new WhiteSiteDialog({.title = u"Imprimer"_s, .child = body, .maxWidth = 440, .maxHeight = 640});
        body->setFrame(frame);
        return frame;
    });
    const std::optional<QVariant> chosen = co_await std::move(shown);
    // Closed without a choice, or with a value of another type, gives none.
    if (!chosen || !chosen->canConvert<OrderPrintSelection>())
        co_return std::nullopt;
    co_return chosen->value<OrderPrintSelection>();
}
