// The order editor's customer dialog "Client": its working state
// and the editor operation that opens it. The view is in
// order_customer_dialog_view.cpp.

#include "pos/order_customer_dialog.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "client/order_display.h"
#include "frame/white_site_dialog.h"
#include "pos/cart_phone_field.h"
#include "pos/mobile_api_client_customer.h"
#include "pos/order_layout_lab_page_state.h"

#include <QCoro/QCoroTimer>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// Zero-only once whitespace and hyphens are removed ("0", "00000", "0-0").
bool customerZeroOnly(const QString &text)
{
    // Whitespace and hyphens are stripped before the zero test, so "0-0 0" compacts to "000" and
    // counts as zero-only; the patterns are static and compiled once.
    static const QRegularExpression separators(u"[\\s\\-]"_s);
    static const QRegularExpression zeros(u"^0+$"_s);
    QString compact = text;
    compact.remove(separators);
    // A text that is empty or only separators is not zero-only, so customerNonZero hands it back
    // unchanged.
    return !compact.isEmpty() && zeros.match(compact).hasMatch();
}

QString customerNonZero(const QString &text)
{
    // Zero-only texts become empty, so a placeholder such as "0" for a street, zip or city counts
    // as missing and the address-line parsing in orderCustomerPrefill may fill it.
    return customerZeroOnly(text) ? QString() : text;
}

// Shown when a quote request fails, and when a reply says not ok without a message of its own.
const QString kCustomerQuoteFailure = u"Impossible de calculer la distance de livraison."_s;

} // namespace

QWidget *orderEditorPageWidget(const OrderLayoutLabPageState *editor)
{
    // Null when there is no editor or its parent is not a widget (qobject_cast yields null).
    return editor ? qobject_cast<QWidget *>(editor->parent()) : nullptr;
}

QObject *orderEditorNoticeContext(OrderLayoutLabPageState *editor)
{
    if (QWidget *page = orderEditorPageWidget(editor))
        return page;
    // Without a page, notices go to the editor object itself.
    return editor;
}

OrderCustomerForm orderCustomerPrefill(const Order &order, const QString &prefillPhone)
{
    OrderCustomerForm form;
    // The platform's client name wins over the order's customer; the first space-separated word
    // becomes the first name and the rest the last name, e.g. "Jean Paul Martin" gives "Jean" and
    // "Paul Martin"; an empty name leaves both empty.
    QString name = order.platform_client.trimmed();
    if (name.isEmpty())
        name = order.customer;
    const QStringList pieces = name.trimmed().split(u' ');
    form.firstName = pieces.value(0);
    if (pieces.size() >= 2)
        form.lastName = pieces.mid(1).join(u' ');

    // A non-blank prefill phone replaces the order's phone; either way it goes through
    // formatPhone.
    form.phone = formatPhone(prefillPhone.trimmed().isEmpty() ? order.phone : prefillPhone);

    form.street = order.adresse.trimmed();
    if (form.street.isEmpty())
        form.street = order.address.trimmed();
    form.street = customerNonZero(form.street);
    form.zip = customerNonZero(order.zip.trimmed());
    form.city = customerNonZero(order.city.trimmed());

    // The comma-separated address line is parsed only when street, zip or city is still missing,
    // and never for the pickup labels "sur place" and "retrait comptoir" (compared in lower case).
    // E.g. "12 rue X, 75011 Paris" with all three empty gives street "12 rue X", city "75011
    // Paris" (the whole last part) and zip "75011".
    const QString line = order.address.trimmed();
    const QString lower = line.toLower();
    if ((form.street.isEmpty() || form.zip.isEmpty() || form.city.isEmpty()) && !line.isEmpty()
        && lower != u"sur place" && lower != u"retrait comptoir") {
        QStringList parts;
        for (const QString &part : line.split(u',')) {
            if (!part.trimmed().isEmpty())
                parts.append(part.trimmed());
        }
        if (form.street.isEmpty() && !parts.isEmpty())
            form.street = customerNonZero(parts.first());
        // The city needs at least two parts, so a one-part line fills the street only.
        if (form.city.isEmpty() && parts.size() >= 2)
            form.city = parts.last();
        if (form.zip.isEmpty()) {
            // A run of four to six digits with an optional capital letter is tried first; only
            // when none is found is a British-style postcode such as "SW1A 1AA" looked for, in any
            // case.
            static const QRegularExpression digits(u"\\b\\d{4,6}[A-Z]?\\b"_s);
            static const QRegularExpression british(u"\\b[A-Z]{1,2}\\d[A-Z\\d]?\\s*\\d[A-Z]{2}\\b"_s,
                                                    QRegularExpression::CaseInsensitiveOption);
            QRegularExpressionMatch m = digits.match(line);
            if (!m.hasMatch())
                m = british.match(line);
            if (m.hasMatch())
                form.zip = m.captured(0).trimmed();
        }
    }

    // An empty country reads as France; a non-empty one is kept untrimmed.
    form.country = order.pays.isEmpty() ? u"France"_s : order.pays;
    form.complement = order.complement;
    form.note = order.note;
    return form;
}

QString orderCustomerMarketplaceLabel(const QString &type)
{
    // Any type other than "deliveroo" (trimmed, any case) gets the Uber Eats label.
    return type.trimmed().toLower() == u"deliveroo" ? u"Commande passée via Deliveroo"_s
                                                    : u"Commande passée via Uber Eats"_s;
}

// ---- working state ------------------------------------------------------------

OrderCustomerDialogState::OrderCustomerDialogState(OrderLayoutLabPageState *editor, QVTMobileApiClient *client,
                                                   Order order, QString prefillPhone, QObject *parent)
    : QObject(parent)
    , m_editor(editor)
    , m_client(client)
    , m_order(std::move(order))
{
    // Both flags are fixed from the order as it was at opening and gate every search and quote
    // below.
    m_marketplace = qvtIsMarketplaceType(m_order.type);
    m_delivery = qvtNormalizeModeKey(m_order.mode) == u"del";
    form = orderCustomerPrefill(m_order, prefillPhone);
    customerId = m_order.customer_id;
    // Single-shot, so scheduleDeliveryQuote works as a debounce: each restart pushes the quote
    // back by quoteDelay.
    m_quoteTimer.setSingleShot(true);
    // `this` as the connection's context means the timer cannot start a quote once the state is
    // destroyed.
    connect(&m_quoteTimer, &QTimer::timeout, this,
            [this] { qvtLaunchEditorTask(refreshDeliveryQuote(), "devis de livraison"); });
}

void OrderCustomerDialogState::markClosed()
{
    m_closed = true;
    m_quoteTimer.stop();
}

bool OrderCustomerDialogState::answerDropped() const
{
    // An answer is dropped once the dialog is marked closed, the editor is gone (its QPointer
    // reads null), or the attached route is closing.
    return m_closed || !m_editor || (m_route && m_route->isClosing());
}

QWidget *OrderCustomerDialogState::noticeWidget() const
{
    return orderEditorPageWidget(m_editor);
}

void OrderCustomerDialogState::searchChanged(const QString &text)
{
    form.search = text;
    // Every keystroke starts a search; the ticket in runSearch keeps only the newest answer.
    qvtLaunchEditorTask(runSearch(text), "recherche client");
}

void OrderCustomerDialogState::streetChanged(const QString &text)
{
    form.street = text;
    // A street edit both asks for suggestions and postpones the delivery quote.
    qvtLaunchEditorTask(runAddressSearch(text), "recherche d'adresse");
    scheduleDeliveryQuote();
}

QCoro::Task<> OrderCustomerDialogState::runSearch(QString text)
{
    if (m_marketplace)
        co_return;
    const QString query = text.trimmed();
    // Every call takes a new ticket, including the empty-query one, so an older answer is dropped:
    // typing "Du" (ticket 4) then "Dup" (ticket 5), the reply for 4 finds 5 current and is
    // ignored.
    const int ticket = ++m_customerSearchCounter;
    if (query.isEmpty()) {
        customerResults.clear();
        customerSearching = false;
        customerSearchError.clear();
        Q_EMIT changed();
        co_return;
    }
    customerSearching = true;
    customerSearchError.clear();
    Q_EMIT changed();
    // The state can be deleted while the request is awaited; `self` is checked before any member
    // is read.
    QPointer<OrderCustomerDialogState> self(this);
    QString failure;
    std::optional<QList<AppCustomer>> found;
    try {
        if (!m_client)
            throw qvtClientClosedFailure();
        found = co_await searchCustomers(*m_client, query);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Recherche client impossible."_s;
    }
    // `self` is tested first because answerDropped and the ticket read members of this state.
    if (!self || answerDropped() || ticket != m_customerSearchCounter)
        co_return;
    customerSearching = false;
    if (found)
        customerResults = *found;
    else
        customerSearchError = failure;
    Q_EMIT changed();
}

void OrderCustomerDialogState::pickCustomer(const AppCustomer &customer)
{
    // The note and the order's own data are left as they were; every address, name and phone field
    // is replaced by the customer's.
    customerId = customer.id;
    form.search = customer.displayName();
    form.firstName = customer.firstName;
    form.lastName = customer.lastName;
    form.street = customer.address;
    form.complement = customer.complement;
    form.zip = customer.zip;
    form.city = customer.city;
    form.country = customer.country.isEmpty() ? u"France"_s : customer.country;
    form.phone = formatPhone(customer.phone);
    customerResults.clear();
    customerSearchError.clear();
    // A search still on its way must not bring the list back.
    ++m_customerSearchCounter;
    customerSearching = false;
    // formReplaced lets the view reload its fields from the form, which was rewritten in code
    // rather than typed.
    Q_EMIT formReplaced();
    Q_EMIT changed();
    scheduleDeliveryQuote();
}

QCoro::Task<> OrderCustomerDialogState::runAddressSearch(QString text)
{
    if (m_marketplace)
        co_return;
    const QString query = text.trimmed();
    // The ticket is taken before the query-length test, so clearing to under three characters also
    // drops any search in flight.
    const int ticket = ++m_addressSearchCounter;
    if (query.size() < 3) {
        addressSuggestions.clear();
        addressSearching = false;
        addressError.clear();
        Q_EMIT changed();
        co_return;
    }
    addressSearching = true;
    addressError.clear();
    Q_EMIT changed();
    QPointer<OrderCustomerDialogState> self(this);
    // The delay is a debounce: a keystroke during it takes a newer ticket and this call stops
    // after waking, so only the last text within addressDelay sends a request.
    co_await QCoro::sleepFor(addressDelay);
    if (!self || answerDropped() || ticket != m_addressSearchCounter)
        co_return;
    QString failure;
    std::optional<QList<QVTGooglePlaceSuggestion>> found;
    try {
        if (!m_client)
            throw qvtClientClosedFailure();
        found = co_await m_client->googleAddressSuggestions(6, query);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Recherche adresse impossible."_s;
    }
    if (!self || answerDropped() || ticket != m_addressSearchCounter)
        co_return;
    addressSearching = false;
    if (found)
        addressSuggestions = *found;
    else
        addressError = failure;
    Q_EMIT changed();
}

// No ticket here: the details are applied whenever the dialog is still open, even if typing went
// on meanwhile.
QCoro::Task<> OrderCustomerDialogState::pickGoogleAddress(QVTGooglePlaceSuggestion suggestion)
{
    if (m_marketplace)
        co_return;
    addressSearching = true;
    addressError.clear();
    Q_EMIT changed();
    QPointer<OrderCustomerDialogState> self(this);
    QString failure;
    std::optional<QMap<QString, QString>> details;
    try {
        if (!m_client)
            throw qvtClientClosedFailure();
        details = co_await m_client->googleAddressDetails(suggestion.placeId);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Adresse Google impossible."_s;
    }
    if (!self || answerDropped())
        co_return;
    addressSearching = false;
    if (!details) {
        addressError = failure;
        Q_EMIT changed();
        co_return;
    }
    const QString street = details->value(u"address"_s).trimmed();
    // The suggestion's description stands in for a blank street; zip and city are replaced even
    // when empty, the country only when given.
    form.street = street.isEmpty() ? suggestion.description : street;
    form.zip = details->value(u"zip"_s).trimmed();
    form.city = details->value(u"city"_s).trimmed();
    const QString country = details->value(u"country"_s).trimmed();
    if (!country.isEmpty())
        form.country = country;
    addressSuggestions.clear();
    addressError.clear();
    // The address search of the text typed before the pick is over.
    ++m_addressSearchCounter;
    Q_EMIT formReplaced();
    Q_EMIT changed();
    scheduleDeliveryQuote();
}

void OrderCustomerDialogState::scheduleDeliveryQuote()
{
    // Once closed, no new quote is ever scheduled.
    if (m_closed)
        return;
    m_quoteTimer.stop();
    m_quoteTimer.start(quoteDelay);
}

QCoro::Task<> OrderCustomerDialogState::refreshDeliveryQuote()
{
    if (m_closed)
        co_return;
    const QString street = form.street.trimmed();
    const QString zip = form.zip.trimmed();
    const QString city = form.city.trimmed();
    // Only a non-marketplace delivery order with street, zip and city asks for a quote; otherwise
    // the message is cleared and the quote reads not ok.
    if (m_marketplace || !m_delivery || street.isEmpty() || zip.isEmpty() || city.isEmpty()) {
        quoteMessage.clear();
        quoteOk = false;
        Q_EMIT changed();
        co_return;
    }
    const int ticket = ++m_quoteCounter;
    QPointer<OrderCustomerDialogState> self(this);
    std::optional<QJsonObject> reply;
    try {
        if (!m_client)
            throw qvtClientClosedFailure();
        reply = co_await fetchDeliveryQuote(*m_client, street, zip, city, form.country);
    } catch (...) {
    }
    // Only the newest quote's answer is applied; an ok reply with no message leaves the message
    // empty.
    if (!self || answerDropped() || ticket != m_quoteCounter)
        co_return;
    if (reply) {
        quoteOk = qvtBool(reply->value("ok"_L1));
        quoteMessage = qvtString(reply->value("message"_L1));
        if (quoteMessage.isEmpty() && !quoteOk)
            quoteMessage = kCustomerQuoteFailure;
    } else {
        quoteOk = false;
        quoteMessage = kCustomerQuoteFailure;
    }
    Q_EMIT changed();
}

QCoro::Task<> OrderCustomerDialogState::saveCustomer()
{
    // `saving` stops a second submit while one is awaited.
    if (m_marketplace || saving)
        co_return;
    const QString firstName = form.firstName.trimmed();
    // The formatted phone is written back and shown before validation, so the view shows it even
    // when the save is refused.
    form.phone = formatPhone(form.phone);
    Q_EMIT formReplaced();
    if (firstName.isEmpty() || !validPhone(form.phone)) {
        qvtShowNotice(orderEditorNoticeContext(m_editor), u"Prénom et téléphone obligatoires."_s);
        co_return;
    }
    saving = true;
    Q_EMIT changed();
    QPointer<OrderCustomerDialogState> self(this);
    OrderCustomerUpdate update;
    update.orderId = m_order.id;
    update.customerId = customerId;
    update.firstName = firstName;
    update.lastName = form.lastName;
    update.phone = form.phone;
    update.street = form.street;
    update.complement = form.complement;
    update.zip = form.zip;
    update.city = form.city;
    update.country = form.country;
    update.note = form.note;
    std::optional<Order> saved;
    std::optional<QVTApiException> refused;
    try {
        if (!m_client)
            throw qvtClientClosedFailure();
        saved = co_await updateOrderCustomer(*m_client, update);
    } catch (const QVTApiException &e) {
        refused = e;
    } catch (...) {
    }
    if (!self)
        co_return;
    // Kept in a local so the editor can still be reached after closeRequested may have deleted
    // this state.
    QPointer<OrderLayoutLabPageState> editor = m_editor;
    // The dialog or the page went, or the editor shows another order now.
    if (answerDropped() || editor->order.id != m_order.id) {
        saving = false;
        Q_EMIT changed();
        co_return;
    }
    if (!saved) {
        saving = false;
        Q_EMIT changed();
        qvtShowNotice(orderEditorNoticeContext(editor),
                      refused ? refused->message : u"Mise à jour client impossible (erreur technique)."_s);
        co_return;
    }
    // The client's last delivery quote is read before closing, as a local, since members may be
    // gone afterwards.
    const QJsonObject quote = m_client ? m_client->deliveryQuote() : QJsonObject();
    saving = false;
    m_closed = true;
    m_quoteTimer.stop();
    Q_EMIT closeRequested(); // may delete this state: only locals below

    // The saved order is completed with the editor's current data; the mode changes only when the
    // reply carries one.
    const Order completed = saved->withFallbackDataFrom(editor->order);
    editor->order = completed;
    if (!saved->mode.isEmpty())
        editor->orderMode = saved->mode;
    editor->cartItems = completed.items;
    Q_EMIT editor->changed();
    // The editor is checked again after the callback, as the QPointer reads null once it is
    // destroyed.
    if (editor && editor->config().onOrderUpdated)
        editor->config().onOrderUpdated(*saved);
    if (!editor)
        co_return;
    qvtLaunchEditorTask(editor->loadOrderLoyalty(), "fidélité de la commande");
    // The quote's own message wins, in success or warning tone by its "ok"; without one the plain
    // confirmation is shown.
    const QString quoteText = qvtString(quote.value("message"_L1)).trimmed();
    if (!quoteText.isEmpty())
        qvtShowNotice(orderEditorNoticeContext(editor), quoteText,
                      qvtBool(quote.value("ok"_L1)) ? QVTNoticeTone::success : QVTNoticeTone::warning);
    else
        qvtShowNotice(orderEditorNoticeContext(editor), u"Client mis à jour"_s);
}

// ---- the editor operation ---------------------------------------------------------

QCoro::Task<> OrderLayoutLabPageState::openClientModal()
{
    co_await openClientModal(QString());
}

QCoro::Task<> OrderLayoutLabPageState::openClientModal(QString prefillPhone)
{
    // An order without a positive id cannot be updated on the backend, so the dialog is not
    // opened.
    if (order.id <= 0) {
        qvtShowNotice(orderEditorNoticeContext(this), u"API indisponible pour ce client."_s);
        co_return;
    }
    QWidget *page = orderEditorPageWidget(this);
    // Without a page there is nowhere to show the dialog, and nothing is said.
    if (!page)
        co_return;
    QPointer<OrderLayoutLabPageState> self(this);
    // The dialog works on the order and client as they are now; saveCustomer later compares ids in
    // case the editor moved to another order.
    const Order opened = order;
    QPointer<QVTMobileApiClient> client = config().client;
    QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(page, [self, client, opened, prefillPhone](DialogRoute *route) {
        // The state starts without a parent and is reparented to the body, so it is deleted with
        // the dialog's body.
        auto *state = new OrderCustomerDialogState(self, client, opened, prefillPhone);
        state->attachRoute(route);
        QWidget *body = buildOrderCustomerDialogBody(state);
        state->setParent(body);
        WhiteSiteDialog::Props props;
        props.title = u"Client"_s;
        props.child = body;
        props.footer = buildOrderCustomerDialogFooter(state);
        props.maxWidth = 680;
        props.maxHeight = 640;
        auto *dialog = new WhiteSiteDialog(std::move(props));
        QObject::connect(state, &OrderCustomerDialogState::closeRequested, body, [body] { qvtPopDialog(body); });
        // When the dialog is destroyed the state is marked closed, so answers still awaited are
        // dropped.
        QObject::connect(dialog, &QObject::destroyed, state, [state] { state->markClosed(); });
        return dialog;
    });
    // Waits until the dialog is gone; its result is not used.
    co_await std::move(shown);
}
