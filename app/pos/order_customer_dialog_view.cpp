// The customer dialog "Client" on screen: the fields bound to the working
// state, the customer results floating under the search field, the
// suggestion box, the quote box and the footer button.

#include "frame/site_buttons.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "frame/white_field.h"
#include "pos/cart_phone_field.h"
#include "pos/order_customer_dialog.h"
#include "pos/order_layout_lab_page_state.h"

#include <QEvent>

#include <cmath>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The 18-pixel spinner at the end of the search field.
class CustomerSearchSpinner : public QWidget
{
public:
    explicit CustomerSearchSpinner(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(u"customerSearchSpinner"_s);
        // The widget is 30×30 and only the middle 18×18 is painted, which leaves room around the
        // spinner inside the field's sign slot.
        setFixedSize(30, 30);
        m_timer.setInterval(40);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Every 40 ms tick adds 18 degrees, so one turn takes 20 ticks, or 800 ms. fmod keeps
            // the angle in [0, 360): for example, 342 + 18 gives 0.
            m_angle = std::fmod(m_angle + 18, 360);
            update();
        });
    }
    void setSpinning(bool on)
    {
        // Stopping the timer while hidden means a spinner nobody sees never repaints.
        on ? m_timer.start() : m_timer.stop();
        setVisible(on);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centres the 18-pixel ring: on a 30-pixel side the offset is (30 − 18) / 2 = 6.
        qvtPaintSpinner(p, QRectF((width() - 18) / 2.0, (height() - 18) / 2.0, 18, 18), KitColor::navy, 2, m_angle);
    }

private:
    QTimer m_timer;
    qreal m_angle = 0;
};

// HexArgb keeps the alpha channel in the text, so translucent tones made with qvtAlpha survive
// inside style sheets.
QString customerHex(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

class OrderCustomerDialogBody : public QWidget
{
public:
    // Builds the fields in on-screen order and registers each one by key. A marketplace order gets
    // no search field, no search error and no results list, and every field is read-only. The body
    // then follows the state: changed re-renders everything and formReplaced copies the form back
    // into the fields. It also takes the current form and renders once, because both signals only
    // fire on later changes.
    explicit OrderCustomerDialogBody(OrderCustomerDialogState *state)
        : m_state(state)
    {
        setObjectName(u"orderCustomerDialog"_s);
        const bool marketplace = state->marketplace();
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        // Puts two fields side by side with equal stretch, so each gets half of the row.
        const auto pair = [layout](QWidget *a, QWidget *b) {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(a, 1);
            row->addWidget(b, 1);
            layout->addLayout(row);
        };

        if (!marketplace) {
            m_spinner = new CustomerSearchSpinner;
            m_spinner->setSpinning(false);
            // The spinner is the search field's sign button, so it sits inside the field's end.
            // Each keystroke goes to the state, which runs the search.
            m_search = field(u"search"_s, u"Recherche client"_s, [state](const QString &t) { state->searchChanged(t); },
                             u"Prénom, nom ou numéro"_s, {}, m_spinner);
            layout->addWidget(m_search);
            m_searchError = new QLabel(this);
            m_searchError->setObjectName(u"customerSearchError"_s);
            m_searchError->setAlignment(Qt::AlignCenter);
            m_searchError->setWordWrap(true);
            m_searchError->setContentsMargins(10, 8, 10, 8);
            m_searchError->setStyleSheet(u"background: %1; color: %2; border-radius: 8px;"_s.arg(
                customerHex(qvtAlpha(KitColor::red, 0.1)), customerHex(KitColor::red)));
            layout->addWidget(m_searchError);
        }
        // Name fields write straight into the form. Street goes through streetChanged instead,
        // because it also drives the address suggestions and the delivery quote.
        pair(field(u"firstName"_s, u"Prénom"_s, [state](const QString &t) { state->form.firstName = t; }),
             field(u"lastName"_s, u"Nom"_s, [state](const QString &t) { state->form.lastName = t; }));
        layout->addWidget(field(u"street"_s, u"Adresse"_s, [state](const QString &t) { state->streetChanged(t); }));

        m_addressBox = new QFrame(this);
        m_addressBox->setObjectName(u"customerAddressBox"_s);
        m_addressLayout = new QVBoxLayout(m_addressBox);
        m_addressLayout->setContentsMargins(10, 8, 10, 8);
        m_addressLayout->setSpacing(4);
        layout->addWidget(m_addressBox);

        m_quote = new QLabel(this);
        m_quote->setObjectName(u"customerQuoteBox"_s);
        m_quote->setWordWrap(true);
        m_quote->setContentsMargins(10, 8, 10, 8);
        layout->addWidget(m_quote);

        layout->addWidget(field(u"complement"_s, u"Complément"_s, [state](const QString &t) { state->form.complement = t; }));
        pair(field(u"zip"_s, u"Code postal"_s, [state](const QString &t) { state->form.zip = t; }),
             field(u"city"_s, u"Ville"_s, [state](const QString &t) { state->form.city = t; }));
        pair(field(u"country"_s, u"Pays"_s, [state](const QString &t) { state->form.country = t; }),
             field(u"phone"_s, u"Numéro"_s, [state](const QString &t) { state->form.phone = t; }, {},
                   {&orderPhoneFieldEdit}));
        // The phone field was registered by field() just above, so the lookup is never null here.
        m_fields.value(u"phone"_s)->editor()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        layout->addWidget(field(u"note"_s, u"Note"_s, [state](const QString &t) { state->form.note = t; }));
        layout->addStretch(1);

        // The customers found, floating over the fields under the search field.
        if (!marketplace) {
            // Created after every other child and raised when shown, so the list paints over the
            // fields below the search instead of pushing them down.
            m_results = new QScrollArea(this);
            m_results->setObjectName(u"customerResults"_s);
            m_results->setWidgetResizable(true);
            m_results->setFrameShape(QFrame::NoFrame);
            m_results->setStyleSheet(u"QScrollArea#customerResults { background: white; border: 1px solid %1;"
                                     " border-radius: 8px; }"_s.arg(customerHex(qvtAlpha(KitColor::navy, 0.15))));
            m_results->hide();
            // The list is positioned by hand, so it watches the search field's moves and resizes
            // to stay attached under it.
            m_search->installEventFilter(this);
        }

        connect(state, &OrderCustomerDialogState::changed, this, [this] { render(); });
        connect(state, &OrderCustomerDialogState::formReplaced, this, [this] { takeForm(); });
        takeForm();
        render();
    }

    WhiteField *fieldNamed(const QString &key) const { return m_fields.value(key); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The event is passed on, not consumed, so the field still handles its own resize and
        // move.
        if (watched == m_search && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            placeResults();
        return QWidget::eventFilter(watched, event);
    }

private:
    // Every field is made read-only for marketplace orders. Each field is stored in m_fields under
    // its key, which is how takeForm and fieldNamed find it again.
    WhiteField *field(const QString &key, const QString &label, std::function<void(const QString &)> onChanged,
                      const QString &hint = {}, QList<InputFormatter> formatters = {}, QWidget *sign = nullptr)
    {
        WhiteField::Props props;
        props.label = label;
        props.hint = hint;
        props.onChanged = std::move(onChanged);
        props.inputFormatters = std::move(formatters);
        props.readOnly = m_state->marketplace();
        props.signButton = sign;
        auto *w = new WhiteField(std::move(props), this);
        w->setObjectName(u"customerField_"_s + key);
        m_fields.insert(key, w);
        return w;
    }

    void takeForm()
    {
        // Pushes all ten form texts into their fields. For a marketplace order there is no
        // "search" field, so the null lookup skips it.
        const OrderCustomerForm &f = m_state->form;
        const QList<std::pair<QString, QString>> texts{
            {u"search"_s, f.search}, {u"firstName"_s, f.firstName}, {u"lastName"_s, f.lastName},
            {u"street"_s, f.street}, {u"complement"_s, f.complement}, {u"zip"_s, f.zip},
            {u"city"_s, f.city},     {u"country"_s, f.country},       {u"phone"_s, f.phone},
            {u"note"_s, f.note}};
        for (const auto &[key, text] : texts) {
            if (WhiteField *w = m_fields.value(key))
                w->setText(text);
        }
    }

    // Empties the address layout by taking item 0 until none is left. Each widget is hidden at
    // once, so it disappears before deferred deletion. Deleting the item frees only the layout
    // entry.
    void clearAddressBox()
    {
        // Later: a row may be the one whose tap led here.
        while (QLayoutItem *item = m_addressLayout->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
    }

    // Rebuilds the whole view from the state on every change, including the contents of the
    // address box.
    void render()
    {
        OrderCustomerDialogState *s = m_state;
        if (m_spinner)
            m_spinner->setSpinning(s->customerSearching);
        if (m_searchError) {
            m_searchError->setText(s->customerSearchError);
            m_searchError->setVisible(!s->customerSearchError.isEmpty());
        }

        clearAddressBox();
        m_addressBox->setVisible(s->addressBoxShown());
        // Searching wins over an error. With an error text while addressSearching is true, the box
        // shows "Recherche..." with the navy border, not the red one.
        const bool error = !s->addressError.isEmpty() && !s->addressSearching;
        m_addressBox->setStyleSheet(u"QFrame#customerAddressBox { background: white; border: 1px solid %1;"
                                    " border-radius: 8px; }"_s.arg(customerHex(error ? KitColor::red
                                                                                    : qvtAlpha(KitColor::navy, 0.15))));
        if (s->addressSearching) {
            auto *label = new QLabel(u"Recherche..."_s, m_addressBox);
            label->setObjectName(u"customerAddressSearching"_s);
            label->setStyleSheet(u"color: %1;"_s.arg(customerHex(qvtAlpha(KitColor::navy, 0.7))));
            m_addressLayout->addWidget(label);
        } else if (error) {
            auto *label = new QLabel(s->addressError, m_addressBox);
            label->setObjectName(u"customerAddressError"_s);
            label->setWordWrap(true);
            label->setStyleSheet(u"color: %1;"_s.arg(customerHex(KitColor::red)));
            m_addressLayout->addWidget(label);
        } else {
            for (const QVTGooglePlaceSuggestion &suggestion : s->addressSuggestions) {
                // Suggestion texts go into rich text, so both parts are HTML-escaped. The second
                // line is added only when its text is not blank.
                QString text = u"<span style='color:%1'>%2</span>"_s.arg(customerHex(KitColor::navy),
                                                                        suggestion.mainText.toHtmlEscaped());
                if (!suggestion.secondaryText.trimmed().isEmpty())
                    text += u"<br><span style='color:%1; font-size:12px'>%2</span>"_s.arg(
                        customerHex(qvtAlpha(KitColor::navy, 0.6)), suggestion.secondaryText.toHtmlEscaped());
                auto *row = new QPushButton(m_addressBox);
                row->setObjectName(u"customerSuggestion"_s);
                row->setFlat(true);
                // NoFocus keeps the keyboard focus in the street field while a row is tapped.
                row->setFocusPolicy(Qt::NoFocus); // "Adresse" keeps the focus
                row->setAccessibleName(suggestion.description);
                row->setCursor(Qt::PointingHandCursor);
                row->setStyleSheet(u"QPushButton { text-align: left; border: none; padding: 4px 0; }"_s);
                auto *label = new QLabel(text, row);
                // The label lets mouse events through to the button behind it, so the whole row is
                // clickable.
                label->setAttribute(Qt::WA_TransparentForMouseEvents);
                auto *inner = new QVBoxLayout(row);
                inner->setContentsMargins(0, 4, 0, 4);
                inner->addWidget(label);
                // The layout adds 4 px above and 4 px below the label, hence the extra 8.
                row->setMinimumHeight(label->sizeHint().height() + 8);
                // The click handler keeps only a QPointer to the state. If the state is destroyed
                // before the tap, pickGoogleAddress is not started.
                QPointer<OrderCustomerDialogState> guard(s);
                connect(row, &QPushButton::clicked, this, [guard, suggestion] {
                    if (guard)
                        qvtLaunchEditorTask(guard->pickGoogleAddress(suggestion), "adresse choisie");
                });
                m_addressLayout->addWidget(row);
            }
        }

        // A quote made only of spaces trims to empty and hides the box. The tone is green when the
        // quote is OK and amber otherwise.
        const QString quote = s->quoteMessage.trimmed();
        m_quote->setVisible(!quote.isEmpty());
        m_quote->setText(quote);
        const QColor tone = s->quoteOk ? KitColor::green : KitColor::amber;
        m_quote->setStyleSheet(u"QLabel#customerQuoteBox { color: %1; background: %2; border: 1.5px solid %1;"
                               " border-radius: 8px; }"_s.arg(customerHex(tone), customerHex(qvtAlpha(tone, 0.1))));

        renderResults();
    }

    // Without a results list (marketplace orders) this does nothing, and an empty result set hides
    // the list. Otherwise it builds a fresh list widget and swaps it in. The old list is deleted
    // later, because the click that triggered this render may still be running inside it.
    void renderResults()
    {
        if (!m_results)
            return;
        if (m_state->customerResults.isEmpty()) {
            m_results->hide();
            return;
        }
        auto *list = new QWidget;
        list->setObjectName(u"customerResultsList"_s);
        list->setStyleSheet(u"background: white;"_s);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        QPointer<OrderCustomerDialogState> guard(m_state);
        for (qsizetype i = 0; i < m_state->customerResults.size(); ++i) {
            // Each customer is copied into its row's click handler, so the pick still works after
            // customerResults is replaced.
            const AppCustomer customer = m_state->customerResults.at(i);
            if (i > 0) {
                auto *line = new QFrame(list);
                line->setFixedHeight(1);
                line->setStyleSheet(u"background: %1;"_s.arg(customerHex(qvtAlpha(KitColor::navy, 0.1))));
                rows->addWidget(line);
            }
            // Row text is the display name, a bullet, then the phone.
            const QString text = customer.displayName() + u" • "_s + customer.phone;
            auto *row = new QPushButton(text, list);
            row->setObjectName(u"customerResult_%1"_s.arg(customer.id));
            row->setFlat(true);
            row->setFocusPolicy(Qt::NoFocus);
            row->setAccessibleName(text);
            row->setStyleSheet(u"QPushButton { text-align: left; border: none; padding: 8px 10px; color: %1; }"_s.arg(
                customerHex(KitColor::navy)));
            connect(row, &QPushButton::clicked, this, [guard, customer] {
                if (guard)
                    guard->pickCustomer(customer);
            });
            rows->addWidget(row);
        }
        if (QWidget *old = m_results->takeWidget())
            old->deleteLater();
        m_results->setWidget(list);
        m_results->show();
        m_results->raise();
        placeResults();
    }

    void placeResults()
    {
        // Does nothing while the list is hidden, or when the body has no search field.
        if (!m_results || !m_results->isVisible() || !m_search)
            return;
        // The list is placed 2 px under the search field at the same width. Its height is the
        // content height plus 2, capped at 150: content of 300 px gives a 150 px list that
        // scrolls.
        const QRect field = m_search->geometry();
        const int content = m_results->widget() ? m_results->widget()->sizeHint().height() + 2 : 0;
        m_results->setGeometry(field.left(), field.bottom() + 2, field.width(), std::min(150, content));
    }

    OrderCustomerDialogState *m_state;
    QHash<QString, WhiteField *> m_fields;
    WhiteField *m_search = nullptr;
    CustomerSearchSpinner *m_spinner = nullptr;
    QLabel *m_searchError = nullptr;
    QFrame *m_addressBox = nullptr;
    QVBoxLayout *m_addressLayout = nullptr;
    QLabel *m_quote = nullptr;
    QScrollArea *m_results = nullptr;
};

} // namespace

// The body keeps the raw state pointer. Its click handlers guard with QPointer, but render and
// takeForm assume the state outlives the body.
QWidget *buildOrderCustomerDialogBody(OrderCustomerDialogState *state)
{
    return new OrderCustomerDialogBody(state);
}

// A marketplace order gets a faded button with the marketplace label and no tap action. Otherwise
// the label switches to "Enregistrement..." while saving, and taps are ignored until the save
// ends. The button redraws on every change of the state.
QWidget *buildOrderCustomerDialogFooter(OrderCustomerDialogState *state)
{
    auto *button = new SolidSiteBtn({});
    button->setObjectName(u"customerSaveButton"_s);
    const auto render = [button, state] {
        SolidSiteBtn::Props props;
        props.textColor = QColor(0xF8, 0xFA, 0xFC);
        props.fontSize = 19;
        if (state->marketplace()) {
            props.label = orderCustomerMarketplaceLabel(state->order().type);
            props.background = qvtAlpha(KitColor::navy, 0.35);
        } else {
            props.label = state->saving ? u"Enregistrement..."_s : u"Enregistrer"_s;
            props.background = QColor(0x11, 0x19, 0x29);
            QPointer<OrderCustomerDialogState> guard(state);
            props.onTap = [guard] {
                if (guard && !guard->saving)
                    qvtLaunchEditorTask(guard->saveCustomer(), "enregistrement du client");
            };
        }
        button->setAccessibleName(props.label);
        button->setProps(std::move(props));
    };
    render();
    QObject::connect(state, &OrderCustomerDialogState::changed, button, render);
    return button;
}
