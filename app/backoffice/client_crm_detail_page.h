#pragma once

// One customer of the directory: the identity and address form with address
// suggestions, the products the customer consumed and the points history.
// The state loads and saves through the customer operations; the page shows
// it and hangs the suggestion panel under the "Adresse" field.

#include "backoffice/crm_records.h"
#include "client/google_places.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

class AddressSuggestionsOverlay;
class AddressSuggestionsPanel;
class CrmSaveButton;
class CrmTextField;
class CrmWrap;
class QScrollArea;
class QStackedLayout;
class QVTMobileApiClient;
class QVBoxLayout;

// A title for the top bar, or none (no detail open).
using CrmTitleCallback = std::function<void(std::optional<QString>)>;

// The nine form fields, in form order.
enum class CrmField { FirstName, LastName, Phone, Email, Address, Complement, Zip, City, Country };
inline constexpr int kCrmFieldCount = 9;

class ClientCrmDetailPageState : public QObject
{
    Q_OBJECT
public:
    ClientCrmDetailPageState(QVTMobileApiClient *client, qint64 customerId, QString initialTitle,
                             CrmTitleCallback onTitle, QObject *parent = nullptr);
    ~ClientCrmDetailPageState() override;

    // The pause after the last change of the address before a search; tests
    // shorten it.
    std::chrono::milliseconds addressSearchDelay{220};

    bool loading = true;
    bool saving = false;
    QString error;
    std::optional<QVTCustomerDetail> detail;
    int detailVersion = 0; // grows with each stored detail
    // Address search.
    QList<QVTGooglePlaceSuggestion> suggestions;
    bool searching = false;
    QString addressError;
    int addressRequest = 0;

    qint64 customerId() const { return m_customerId; }
    const QString &field(CrmField f) const { return m_fields[size_t(f)]; }
    bool addressSearchPending() const { return m_addressTimer.isActive(); }
    // Whether the suggestion panel has anything to show.
    bool overlayWanted() const;
    // Something the page would lose if it were built again: a field changed
    // since the customer was read or saved, a save or an address search on
    // its way.
    bool holdsUnsaved() const;

    // At creation: the initial title after the first frame, then the load.
    void start();
    QCoro::Task<> load();
    // A change typed by the user: stored; the address also starts a search.
    void edit(CrmField f, const QString &text);
    void runAddressSearch(const QString &text);
    QCoro::Task<> pickAddress(QVTGooglePlaceSuggestion suggestion);
    QCoro::Task<> save();

Q_SIGNALS:
    void changed();
    // The panel should follow the state (shown, rebuilt or removed).
    void overlaySyncRequested();

private:
    static std::array<QString, kCrmFieldCount> fieldsOf(const AppCustomer &customer);
    void fillFields(const AppCustomer &customer);
    void reportTitle(const QString &title);
    QCoro::Task<> searchAddress(QString query, int number);

    QPointer<QVTMobileApiClient> m_client;
    qint64 m_customerId = 0;
    QString m_initialTitle;
    CrmTitleCallback m_onTitle;
    std::array<QString, kCrmFieldCount> m_fields;
    QTimer m_addressTimer;
    QString m_pendingQuery;
};

class ClientCrmDetailPage : public QWidget
{
    Q_OBJECT
public:
    ClientCrmDetailPage(QVTMobileApiClient *client, qint64 customerId, QString initialTitle, CrmTitleCallback onTitle,
                        QWidget *parent = nullptr);

    ClientCrmDetailPageState *state() const { return m_state; }
    CrmTextField *fieldWidget(CrmField f) const { return m_fields[size_t(f)]; }
    CrmSaveButton *saveButton() const { return m_save; }
    // The suggestion panel while it is shown, else null.
    AddressSuggestionsPanel *addressPanel() const;
    CrmWrap *cards() const { return m_cards; }
    // The theme changed: the form is built again in the new palette from the
    // state, at the same scroll place; false while the customer loads.
    bool restyleViews();

private:
    void renderState();
    QWidget *buildForm();
    void rebuildLists();
    void syncOverlay();

    ClientCrmDetailPageState *m_state = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QWidget *m_formView = nullptr;
    QScrollArea *m_scroll = nullptr;
    CrmWrap *m_cards = nullptr;
    QWidget *m_productsCard = nullptr;
    QWidget *m_historyCard = nullptr;
    std::array<CrmTextField *, kCrmFieldCount> m_fields{};
    CrmSaveButton *m_save = nullptr;
    int m_shownVersion = -1;
    AddressSuggestionsOverlay *m_overlay = nullptr;
};
