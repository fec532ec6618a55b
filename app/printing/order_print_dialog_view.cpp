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

enum class OrderPrintMenuChoice { Detailed, Simplified, Invoice };

QWidget *orderPrintMenu()
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const auto tile = [body, layout](const QString &label, OrderPrintMenuChoice choice) {
        auto *button = new OutlineSiteBtn({.label = label, .fontSize = 16}, body);
        button->setAccessibleName(label);
        button->setTapAction([button, choice] { qvtPopDialog(button, QVariant(int(choice))); });
        layout->addWidget(button);
    };
    tile(u"Ticket de caisse détaillé"_s, OrderPrintMenuChoice::Detailed);
    tile(u"Ticket de caisse simplifié"_s, OrderPrintMenuChoice::Simplified);
    tile(u"Facture"_s, OrderPrintMenuChoice::Invoice);
    return body;
}

// The invoice form: fields bound to the state, the suggestion box, the
// format, the error and the footer button.
class OrderInvoiceForm : public QWidget
{
public:
    OrderInvoiceForm(QVTMobileApiClient *client)
        : m_state(new OrderPrintDialogState(client, this))
    {
        m_state->chooseInvoice();
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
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
        m_box = new QWidget(this);
        m_box->setObjectName(u"orderPrintAddressBox"_s);
        m_box->setFocusPolicy(Qt::NoFocus);
        m_boxLayout = new QVBoxLayout(m_box);
        layout->addWidget(m_box);
        pair(field("postal_code"), field("city"));
        pair(field("siret", {}, KeyboardKind::Number), field("phone"));

        auto *format = new QLabel(u"Format du ticket"_s, this);
        layout->addWidget(format);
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

        auto *print = new SolidSiteBtn({.label = u"Imprimer"_s, .onTap = [this] { m_state->printInvoice(); }}, this);
        print->setAccessibleName(u"Imprimer"_s);
        layout->addWidget(print);

        connect(m_state, &OrderPrintDialogState::changed, this, [this] { render(); });
        connect(m_state, &OrderPrintDialogState::addressFocusDropped, this, [this] {
            if (QWidget *focused = focusWidget())
                focused->clearFocus();
        });
        connect(m_state, &OrderPrintDialogState::finished, this,
                [this] { qvtPopDialog(this, QVariant::fromValue(*m_state->result())); });
        render();
    }

    OrderPrintDialogState *state() const { return m_state; }

private:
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

    void render()
    {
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

} // namespace

QCoro::Task<std::optional<OrderPrintSelection>> showOrderPrintDialog(QWidget *context, QVTMobileApiClient *client)
{
    QPointer<QWidget> alive(context);
    QCoro::Task<std::optional<QVariant>> menu = qvtShowBlurDialog(context, [](DialogRoute *) {
        return new WhiteSiteDialog({.title = u"Imprimer"_s, .child = orderPrintMenu(), .maxWidth = 440,
                                    .maxHeight = 640});
    });
    const std::optional<QVariant> choice = co_await std::move(menu);
    if (!choice || !alive)
        co_return std::nullopt;
    switch (OrderPrintMenuChoice(choice->toInt())) {
    case OrderPrintMenuChoice::Detailed:
        co_return OrderPrintSelection{false, std::nullopt};
    case OrderPrintMenuChoice::Simplified:
        co_return OrderPrintSelection{true, std::nullopt};
    case OrderPrintMenuChoice::Invoice:
        break;
    }
    QCoro::Task<std::optional<QVariant>> form = qvtShowBlurDialog(context, [client](DialogRoute *) {
        return new WhiteSiteDialog({.title = u"Facture"_s, .child = new OrderInvoiceForm(client), .maxWidth = 440,
                                    .maxHeight = 640});
    });
    const std::optional<QVariant> invoice = co_await std::move(form);
    if (!invoice || !invoice->canConvert<OrderPrintSelection>())
        co_return std::nullopt;
    co_return invoice->value<OrderPrintSelection>();
}
