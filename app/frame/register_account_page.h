#pragma once

// Creating an account with its first establishment, or a further
// establishment of an existing account: the person (step 0), then the
// business (step 1). The e-mail is checked while typed; an owner of an
// address already in use gives the multi-restaurant code instead of a
// password. The business address takes suggestions from the address service.

#include "client/google_places.h"
#include "frame/address_suggestions.h"
#include "client/mobile_session.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>

class QVTMobileApiClient;
class QVBoxLayout;
class SignInButton;
class SignInErrorBox;
class SignInField;
class SignInLink;
class SignInOutlineButton;
class TermsCheckRow;
class PageTitle;
class QLabel;

// Receives the new session; awaited. Its navigation replaces or closes the
// registration screen.
using RegisterAuthenticatedCallback = std::function<QCoro::Task<>(QVTMobileSession session)>;

enum class RegisterField {
    FirstName,
    LastName,
    Email,
    Phone,
    Password,
    MultiRestaurantCode,
    CompanyName,
    Address,
    Zip,
    City,
    Country,
    Siret,
    Vat,
};
inline constexpr int kRegisterFieldCount = 13;

// The terms page: "/cgu" on the public web host (setting QVT_WEB_ORIGIN).
QUrl qvtTermsUrl();

class RegisterAccountPageState : public QObject
{
    Q_OBJECT
public:
    RegisterAccountPageState(QWidget *page, QVTMobileApiClient *client, QString adminEmail,
                             RegisterAuthenticatedCallback onAuthenticated);
    ~RegisterAccountPageState() override;

    int step() const { return m_step; }
    bool busy() const { return m_busy; }
    bool termsAccepted() const { return m_termsAccepted; }
    bool emailTaken() const { return m_emailTaken; }
    bool codeMode() const { return m_codeMode; }
    const QString &errorText() const { return m_errorText; }
    const QString &adminEmail() const { return m_adminEmail; }
    int emailCheckNumber() const { return m_emailCheckNumber; }
    int addressSearchNumber() const { return m_addressSearchNumber; }
    bool addressSearching() const { return m_addressSearching; }
    const QString &addressErrorText() const { return m_addressErrorText; }
    const QList<QVTGooglePlaceSuggestion> &addressSuggestions() const { return m_addressSuggestions; }
    bool emailCheckPending() const { return m_emailTimer.isActive(); }
    bool addressSearchPending() const { return m_addressTimer.isActive(); }

    const QString &field(RegisterField f) const { return m_fields[size_t(f)]; }
    // A change by the user: the e-mail runs emailChanged, the address
    // runs runAddressSearch.
    void edit(RegisterField f, const QString &text);

    // Debounce delays; tests shorten them.
    std::chrono::milliseconds emailCheckDelay{350};
    std::chrono::milliseconds addressSearchDelay{220};

    // The primary button ("Continuer", "Inscription").
    QCoro::Task<> next();
    // "Retour".
    void back();
    void emailChanged(const QString &text);
    QCoro::Task<bool> checkEmail(bool verifyCode = false);
    bool validateAccount();
    bool validateBusiness();
    QCoro::Task<> registerAccount();
    void showError(const QString &text);
    // The link under an address in use.
    void useMultiRestaurantCode();
    void setTermsAccepted(bool accepted);
    void runAddressSearch(const QString &text);
    QCoro::Task<> pickGoogleAddress(QVTGooglePlaceSuggestion suggestion);
    // The suggestions panel is drawn by the screen: these ask it to follow
    // the state (after the current frame) or to go.
    void scheduleAddressOverlaySync();
    void removeAddressOverlay();
    // Whether the panel has anything to show now.
    bool addressOverlayWanted() const;
    void openCgu();

Q_SIGNALS:
    void changed();
    void addressOverlaySyncRequested();
    void addressOverlayRemoveRequested();

private:
    void setField(RegisterField f, const QString &text);
    void setStep(int step);
    QCoro::Task<> searchAddress(QString query, int number);

    QPointer<QWidget> m_page;
    QPointer<QVTMobileApiClient> m_client;
    QString m_adminEmail;
    RegisterAuthenticatedCallback m_onAuthenticated;

    int m_step = 0;
    bool m_busy = false;
    bool m_termsAccepted = false;
    int m_emailCheckNumber = 0;
    bool m_emailTaken = false;
    bool m_codeMode = false;
    QString m_errorText;
    int m_addressSearchNumber = 0;
    bool m_addressSearching = false;
    QString m_addressErrorText;
    QList<QVTGooglePlaceSuggestion> m_addressSuggestions;
    QTimer m_emailTimer;
    QTimer m_addressTimer;
    QString m_pendingAddressQuery;
    int m_pendingAddressNumber = 0;
    std::array<QString, kRegisterFieldCount> m_fields;
};

class RegisterAccountPage : public QWidget
{
    Q_OBJECT
public:
    RegisterAccountPage(QVTMobileApiClient *client, QString adminEmail, RegisterAuthenticatedCallback onAuthenticated,
                        QWidget *parent = nullptr);

    RegisterAccountPageState *state() const { return m_state; }
    SignInField *fieldWidget(RegisterField f) const { return m_fields[size_t(f)]; }
    // The suggestions panel when it is in the window's overlay, else null.
    AddressSuggestionsPanel *addressPanel() const;

private:
    void render();
    void syncAddressOverlay();

    RegisterAccountPageState *m_state = nullptr;
    std::array<SignInField *, kRegisterFieldCount> m_fields{};
    PageTitle *m_title = nullptr;
    QLabel *m_adminHint = nullptr;
    QWidget *m_stepPerson = nullptr;
    QWidget *m_stepBusiness = nullptr;
    SignInLink *m_takenLink = nullptr;
    TermsCheckRow *m_terms = nullptr;
    SignInErrorBox *m_error = nullptr;
    SignInOutlineButton *m_back = nullptr;
    SignInButton *m_next = nullptr;
    AddressSuggestionsOverlay *m_addressOverlay = nullptr;
};
