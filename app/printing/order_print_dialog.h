#pragma once

// The print menu of an order: a detailed or simplified cash ticket, or an
// invoice with its billing identity and address (with suggestions from the
// address service). It prints nothing itself: it ends with a selection that
// the order editor passes to the order print.

#include "client/google_places.h"

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <array>
#include <chrono>
#include <optional>

class QVTMobileApiClient;

struct OrderPrintSelection
{
    bool simplified = false;
    std::optional<QJsonObject> billing; // the eight trimmed texts; none for a plain ticket
};

// The invoice fields, in the form's order: JSON member, label, limit.
struct OrderPrintBillingField
{
    const char *member;
    const char *label;
    int maxLength;
};
inline constexpr std::array<OrderPrintBillingField, 8> kOrderPrintBillingFields{{
    {"company", "Nom de l’entreprise", 120},
    {"first_name", "Prénom", 80},
    {"last_name", "Nom", 80},
    {"address", "Adresse", 180},
    {"postal_code", "Code postal", 16},
    {"city", "Ville", 100},
    {"siret", "SIRET", 32},
    {"phone", "Téléphone", 32},
}};

// The dialog's state: fields, modes, the address search and the result.
class OrderPrintDialogState : public QObject
{
    Q_OBJECT
public:
    explicit OrderPrintDialogState(QVTMobileApiClient *client, QObject *parent = nullptr);

    // The pause after the last change of the address before searching.
    std::chrono::milliseconds searchDelay{300};

    // Fields by JSON member; a text longer than its limit is cut to it.
    QString field(const QString &member) const { return m_fields.value(member); }
    void setField(const QString &member, const QString &text);

    bool invoiceMode() const { return m_invoiceMode; }
    bool simplified() const { return m_simplified; }
    void setSimplified(bool simplified);
    const QString &invoiceError() const { return m_invoiceError; }
    bool searching() const { return m_searching; }
    const QString &addressError() const { return m_addressError; }
    const QList<QVTGooglePlaceSuggestion> &suggestions() const { return m_suggestions; }
    // Whether the box under the address is shown.
    bool addressBoxShown() const { return m_searching || !m_addressError.isEmpty() || !m_suggestions.isEmpty(); }
    const std::optional<OrderPrintSelection> &result() const { return m_result; }

    // Menu choices.
    void chooseDetailedTicket();
    void chooseSimplifiedTicket();
    void chooseInvoice();
    // Fills the address from a suggestion's details.
    QCoro::Task<> pickSuggestion(QVTGooglePlaceSuggestion suggestion);
    // Ends with the invoice, or sets the invoice error.
    void printInvoice();

Q_SIGNALS:
    void changed();
    void finished(); // result() is set
    // The address field should lose the keyboard focus (a suggestion was picked).
    void addressFocusDropped();

private:
    void startSearch();
    QCoro::Task<> runSearch(int ticket, QString text);
    void close(OrderPrintSelection selection);

    QPointer<QVTMobileApiClient> m_client;
    QHash<QString, QString> m_fields;
    bool m_invoiceMode = false;
    bool m_simplified = false;
    QString m_invoiceError;
    QTimer m_searchTimer;
    QString m_pendingText;
    int m_addressTicket = 0;
    bool m_searching = false;
    QString m_addressError;
    QList<QVTGooglePlaceSuggestion> m_suggestions;
    std::optional<OrderPrintSelection> m_result;
};
Q_DECLARE_METATYPE(OrderPrintSelection)

class QWidget;

// Opens the menu over the window of context; none when closed without a choice.
// "Facture" replaces the menu with the invoice form.
QCoro::Task<std::optional<OrderPrintSelection>> showOrderPrintDialog(QWidget *context, QVTMobileApiClient *client);
