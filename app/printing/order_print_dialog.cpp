// The print menu of an order.

#include "printing/order_print_dialog.h"

#include "client/mobile_api_client.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kOrderPrintSearchUnavailable = u"Recherche indisponible. Saisissez l’adresse manuellement."_s;

// Finds a member's limit by a linear scan of kOrderPrintBillingFields; an unknown member gives 0,
// which setField takes as "not a field" and ignores.
int orderPrintFieldLimit(const QString &member)
{
    for (const OrderPrintBillingField &f : kOrderPrintBillingFields) {
        if (member == QLatin1String(f.member))
            return f.maxLength;
    }
    return 0;
}

} // namespace

OrderPrintDialogState::OrderPrintDialogState(QVTMobileApiClient *client, QObject *parent)
    : QObject(parent), m_client(client)
{
    // Single shot, so each startSearch restarts the pause; when the timer fires, the lambda reads
    // the ticket and text that the last startSearch stored.
    m_searchTimer.setSingleShot(true);
    connect(&m_searchTimer, &QTimer::timeout, this,
            [this] { QCoro::connect(runSearch(m_addressTicket, m_pendingText), this, [] {}); });
}

void OrderPrintDialogState::setField(const QString &member, const QString &text)
{
    const int limit = orderPrintFieldLimit(member);
    if (limit == 0)
        return;
    // A 20-character postal code is cut to its 16; the equality check stops an unchanged value
    // (such as a text the view writes back) from emitting changed or restarting the search.
    const QString value = text.left(limit);
    if (m_fields.value(member) == value)
        return;
    m_fields.insert(member, value);
    if (member == "address"_L1)
        startSearch();
    Q_EMIT changed();
}

void OrderPrintDialogState::setSimplified(bool simplified)
{
    m_simplified = simplified;
    Q_EMIT changed();
}

void OrderPrintDialogState::startSearch()
{
    m_searchTimer.stop();
    // Bumping the ticket makes any runSearch still in flight drop its answer.
    ++m_addressTicket;
    m_pendingText = m_fields.value(u"address"_s).trimmed();
    // Under 3 characters after trimming, no search is made; with the error and suggestions
    // cleared, the box under the address hides.
    m_searching = m_pendingText.size() >= 3;
    m_addressError.clear();
    m_suggestions.clear();
    if (m_searching)
        m_searchTimer.start(searchDelay);
}

QCoro::Task<> OrderPrintDialogState::runSearch(int ticket, QString text)
{
    QPointer<OrderPrintDialogState> self(this);
    if (!m_client)
        co_return;
    std::optional<QList<QVTGooglePlaceSuggestion>> found;
    try {
        found = co_await m_client->googleAddressSuggestions(3, text);
    } catch (...) {
    }
    // The QPointer is checked first, so m_addressTicket is read only while the object still
    // exists.
    if (!self || ticket != m_addressTicket)
        co_return; // closed, or the address changed meanwhile
    m_searching = false;
    // A thrown request leaves found empty, so failures show as the unavailable message, not as an
    // empty list.
    if (found)
        m_suggestions = *found;
    else
        m_addressError = kOrderPrintSearchUnavailable;
    Q_EMIT changed();
}

QCoro::Task<> OrderPrintDialogState::pickSuggestion(QVTGooglePlaceSuggestion suggestion)
{
    QPointer<OrderPrintDialogState> self(this);
    // Taking a new ticket here also drops a pending search's late results.
    const int ticket = ++m_addressTicket;
    m_searchTimer.stop();
    m_searching = true;
    m_suggestions.clear();
    Q_EMIT addressFocusDropped();
    Q_EMIT changed();
    if (!m_client)
        co_return;
    std::optional<QMap<QString, QString>> details;
    try {
        details = co_await m_client->googleAddressDetails(suggestion.placeId);
    } catch (...) {
    }
    if (!self || ticket != m_addressTicket)
        co_return;
    m_searching = false;
    if (!details) {
        m_addressError = kOrderPrintSearchUnavailable;
    } else {
        // Written directly: filling the address must not start a new search.
        const QString address = details->value(u"address"_s).trimmed();
        // An empty address keeps the typed one, but postal code and city are always overwritten,
        // even with empty texts.
        if (!address.isEmpty())
            m_fields.insert(u"address"_s, address.left(orderPrintFieldLimit(u"address"_s)));
        m_fields.insert(u"postal_code"_s, details->value(u"zip"_s).left(orderPrintFieldLimit(u"postal_code"_s)));
        m_fields.insert(u"city"_s, details->value(u"city"_s).left(orderPrintFieldLimit(u"city"_s)));
    }
    Q_EMIT changed();
}

void OrderPrintDialogState::chooseDetailedTicket()
{
    // No billing means a plain ticket.
    close({false, std::nullopt});
}

void OrderPrintDialogState::chooseSimplifiedTicket()
{
    close({true, std::nullopt});
}

void OrderPrintDialogState::chooseInvoice()
{
    // Only switches the view to the form; no result is set until printInvoice.
    m_invoiceMode = true;
    Q_EMIT changed();
}

void OrderPrintDialogState::printInvoice()
{
    QJsonObject billing;
    for (const OrderPrintBillingField &f : kOrderPrintBillingFields)
        billing.insert(QLatin1String(f.member), m_fields.value(QLatin1String(f.member)).trimmed());
    const auto text = [&](const char *member) { return billing.value(QLatin1String(member)).toString(); };
    // Either the company or both names are required: "Ana" with no last name and no company gives
    // the error.
    if (text("company").isEmpty() && (text("first_name").isEmpty() || text("last_name").isEmpty())) {
        m_invoiceError = u"Renseignez le nom de l’entreprise ou le prénom et le nom."_s;
        Q_EMIT changed();
        return;
    }
    // The format comes from the form's dropdown through setSimplified.
    close({m_simplified, billing});
}

void OrderPrintDialogState::close(OrderPrintSelection selection)
{
    m_searchTimer.stop();
    ++m_addressTicket; // late answers are dropped
    m_result = std::move(selection);
    Q_EMIT finished();
}
