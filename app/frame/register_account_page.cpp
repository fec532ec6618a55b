/*
 * Runs the two-step registration screen: step 0 collects the person and checks the email, and step
 * 1 collects the business, address and terms, then registers. RegisterAccountPageState holds every
 * field text, flag and error, calls the API client, and emits changed so that
 * RegisterAccountPage::render copies the state into the widgets. Address results reach the
 * suggestions overlay through the sync and remove request signals. Email checks and address
 * searches are debounced by single-shot timers and tagged with increasing counters, so only the
 * latest reply is applied. After each await, the coroutines check a QPointer before touching
 * state, and the page's callbacks hold a QPointer to the state.
 */
#include "frame/register_account_page.h"

#include "client/app_settings.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "frame/app_navigator.h"
#include "frame/sign_in_kit.h"
#include "frame/site_buttons.h"
#include "frame/theme.h"
#include "platform/task_launch.h"
#include "platform/url_opener.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Errors from local validation, plus fallbacks for API calls that fail without an exception
// message of their own.
const QString kEmailInvalid = QStringLiteral("Email invalide.");
const QString kAddressTaken = QStringLiteral("Cette adresse est déjà utilisée. Utilisez votre code multi-restaurant.");
const QString kCodeInvalid = QStringLiteral("Code multi-restaurant invalide ou expiré.");
const QString kAccountInvalid = QStringLiteral("Informations compte invalides.");
const QString kBusinessIncomplete = QStringLiteral("Informations société incomplètes.");
const QString kTermsRequired = QStringLiteral("Vous devez accepter les CGU.");
const QString kRegisterFailed = QStringLiteral("Inscription impossible.");
const QString kCheckFailed = QStringLiteral("Vérification de l'email impossible.");
const QString kSearchFailed = QStringLiteral("Recherche adresse impossible.");
const QString kDetailsFailed = QStringLiteral("Adresse Google impossible.");

} // namespace

QUrl qvtTermsUrl()
{
    // Every trailing slash is removed before "/cgu" is appended, so an origin ending in one or
    // more slashes still gives a single slash.
    QString origin = qvtSetting("QVT_WEB_ORIGIN", QStringLiteral("https://quorvante.fr"));
    while (origin.endsWith(u'/'))
        origin.chop(1);
    return QUrl(origin + QStringLiteral("/cgu"));
}

// --- state --------------------------------------------------------------------

RegisterAccountPageState::RegisterAccountPageState(QWidget *page, QVTMobileApiClient *client, QString adminEmail,
                                                   RegisterAuthenticatedCallback onAuthenticated)
    : QObject(page)
    , m_page(page)
    , m_client(client)
    , m_adminEmail(std::move(adminEmail))
    , m_onAuthenticated(std::move(onAuthenticated))
{
    // Country starts filled in, so that required business field is not empty by default.
    m_fields[size_t(RegisterField::Country)] = QStringLiteral("France");
    // Both timers are single-shot and restarted on each edit, so only the last keystroke of a
    // typing run triggers a call.
    m_emailTimer.setSingleShot(true);
    m_addressTimer.setSingleShot(true);
    // A silent check, checkEmail(false): failures and taken-without-code are not shown as errors.
    // The coroutine gets a QPointer and skips the check if the state is gone.
    connect(&m_emailTimer, &QTimer::timeout, this, [this] { qvtLaunch([](QPointer<RegisterAccountPageState> s) -> QCoro::Task<> {
        if (s)
            co_await s->checkEmail(false);
    }(this), "Vérification de l’e-mail"); });
    // Searches for the query and number stored when the timer was started, not the field's current
    // text.
    connect(&m_addressTimer, &QTimer::timeout, this,
            [this] { qvtLaunch(searchAddress(m_pendingAddressQuery, m_pendingAddressNumber), "Recherche d’adresse"); });
}

RegisterAccountPageState::~RegisterAccountPageState()
{
    // Stopping both timers means no timeout can launch a call while the state is being destroyed.
    m_emailTimer.stop();
    m_addressTimer.stop();
}

void RegisterAccountPageState::setField(RegisterField f, const QString &text)
{
    m_fields[size_t(f)] = text;
}

// Every field text is stored. Only Email and Address edits start further work, and other fields
// emit no changed signal here.
void RegisterAccountPageState::edit(RegisterField f, const QString &text)
{
    setField(f, text);
    if (f == RegisterField::Email)
        emailChanged(text);
    else if (f == RegisterField::Address)
        runAddressSearch(text);
}

void RegisterAccountPageState::setStep(int step)
{
    // Any real step change removes the address overlay, which addressOverlayWanted only allows on
    // step 1.
    if (m_step == step)
        return;
    m_step = step;
    removeAddressOverlay();
}

void RegisterAccountPageState::showError(const QString &text)
{
    // The text is trimmed, so whitespace-only text clears the error box.
    m_errorText = text.trimmed();
    Q_EMIT changed();
}

// Bumping the counter makes any check already in flight stale. The taken state and code mode are
// reset and the code is cleared, because they belonged to the old address. The timer starts only
// for text containing '@'.
void RegisterAccountPageState::emailChanged(const QString &text)
{
    m_emailTimer.stop();
    ++m_emailCheckNumber;
    m_emailTaken = false;
    m_codeMode = false;
    setField(RegisterField::MultiRestaurantCode, QString());
    Q_EMIT changed();
    if (text.trimmed().contains(u'@'))
        m_emailTimer.start(emailCheckDelay);
}

// Returns true when the email is free, or when it is taken but the server accepts the code.
// verifyCode is true for the Continue button and false for silent typing checks.
QCoro::Task<bool> RegisterAccountPageState::checkEmail(bool verifyCode)
{
    QPointer self(this);
    const QString email = field(RegisterField::Email).trimmed();
    if (!email.contains(u'@'))
        co_return false;
    const int number = ++m_emailCheckNumber;
    // A code is sent only on a verifying check in code mode; otherwise an empty code goes out.
    const QString code = (verifyCode && m_codeMode) ? field(RegisterField::MultiRestaurantCode).trimmed() : QString();
    QJsonObject reply;
    std::optional<QString> failure;
    try {
        // The missing-client runtime_error falls into catch (...) and becomes kCheckFailed.
        if (!m_client)
            throw std::runtime_error("no client");
        reply = co_await m_client->checkRegistrationEmail(email, code);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = kCheckFailed;
    }
    // The reply is stale if an edit or a later check bumped the counter in the meantime.
    if (!self || number != m_emailCheckNumber)
        co_return false;
    if (failure) {
        // A check made while typing stays silent.
        if (verifyCode)
            showError(*failure);
        co_return false;
    }
    m_emailTaken = qvtBool(reply.value(QLatin1String("email_taken")));
    // A free email leaves code mode and drops any code entered.
    if (!m_emailTaken) {
        m_codeMode = false;
        setField(RegisterField::MultiRestaurantCode, QString());
    }
    Q_EMIT changed();
    // A taken email without a valid code fails: in code mode the message is kCodeInvalid,
    // otherwise kAddressTaken. A taken email whose code is valid passes.
    if (verifyCode && m_emailTaken && !qvtBool(reply.value(QLatin1String("code_valid")))) {
        showError(m_codeMode ? kCodeInvalid : kAddressTaken);
        co_return false;
    }
    co_return true;
}

bool RegisterAccountPageState::validateAccount()
{
    // In code mode the password is hidden and not required. Otherwise it needs at least six
    // characters, untrimmed: "abc12" fails and "abc123" passes.
    const bool ok = !field(RegisterField::FirstName).trimmed().isEmpty()
                    && !field(RegisterField::LastName).trimmed().isEmpty()
                    && !field(RegisterField::Phone).trimmed().isEmpty()
                    && field(RegisterField::Email).trimmed().contains(u'@')
                    && (m_codeMode || field(RegisterField::Password).size() >= 6);
    if (!ok)
        showError(kAccountInvalid);
    return ok;
}

bool RegisterAccountPageState::validateBusiness()
{
    // Siret and Vat are optional. The first empty required field reports the same message, and the
    // terms are checked only after all fields are filled.
    for (RegisterField f : {RegisterField::CompanyName, RegisterField::Address, RegisterField::Zip, RegisterField::City,
                            RegisterField::Country}) {
        if (field(f).trimmed().isEmpty()) {
            showError(kBusinessIncomplete);
            return false;
        }
    }
    if (!m_termsAccepted) {
        showError(kTermsRequired);
        return false;
    }
    return true;
}

QCoro::Task<> RegisterAccountPageState::next()
{
    QPointer self(this);
    // Focus is cleared and the overlay removed even when a call is already running, which then
    // makes this a no-op.
    qvtClearKeyboardFocus();
    removeAddressOverlay();
    if (m_busy)
        co_return;
    if (m_step == 0) {
        if (!field(RegisterField::Email).trimmed().contains(u'@')) {
            showError(kEmailInvalid);
            co_return;
        }
        // Stops a pending silent check. The verifying check bumps the counter anyway, so any
        // silent reply in flight is dropped.
        m_emailTimer.stop();
        m_busy = true;
        Q_EMIT changed();
        const bool checked = co_await checkEmail(true);
        if (!self)
            co_return;
        m_busy = false;
        // Both the server check and the local validation must pass. validateAccount shows its own
        // error when it fails.
        if (checked && validateAccount()) {
            m_errorText.clear();
            setStep(1);
        }
        Q_EMIT changed();
        co_return;
    }
    // Step 1: validate, then register.
    if (validateBusiness())
        co_await registerAccount();
}

QCoro::Task<> RegisterAccountPageState::registerAccount()
{
    QPointer self(this);
    m_busy = true;
    m_errorText.clear();
    Q_EMIT changed();

    const bool code = m_codeMode;
    QVTRegistrationForm form;
    form.multiRestaurantCode = code ? field(RegisterField::MultiRestaurantCode).trimmed() : QString();
    form.firstName = field(RegisterField::FirstName).trimmed();
    form.lastName = field(RegisterField::LastName).trimmed();
    form.email = field(RegisterField::Email).trimmed();
    form.phone = field(RegisterField::Phone).trimmed();
    // The password is the one field sent untrimmed.
    form.password = field(RegisterField::Password);
    form.companyName = field(RegisterField::CompanyName).trimmed();
    form.address = field(RegisterField::Address).trimmed();
    form.zip = field(RegisterField::Zip).trimmed();
    form.city = field(RegisterField::City).trimmed();
    form.country = field(RegisterField::Country).trimmed();
    form.siret = field(RegisterField::Siret).trimmed();
    form.vat = field(RegisterField::Vat).trimmed();
    form.cguAccepted = m_termsAccepted;

    std::optional<QString> failure;
    bool conflict = false;
    try {
        if (!m_client)
            throw std::runtime_error("no client");
        const QVTMobileSession session = co_await m_client->registerAccount(form);
        if (!self)
            co_return;
        // The callback is awaited inside the try, so an API exception it throws is reported on
        // this page like a registration failure.
        if (m_onAuthenticated)
            co_await m_onAuthenticated(session);
    } catch (const QVTApiException &e) {
        failure = e.message;
        // HTTP 409 marks a conflict: the flow returns to step 0, shows the message, and runs a
        // silent email check so that the taken-address link appears.
        conflict = e.statusCode == 409;
    } catch (...) {
        failure = kRegisterFailed;
    }
    if (!self || !failure)
        co_return; // on success busy stays set: the caller's navigation takes over
    m_busy = false;
    if (conflict)
        setStep(0);
    showError(*failure);
    if (conflict)
        co_await checkEmail(false);
}

void RegisterAccountPageState::back()
{
    // Ignored while busy. On step 1 it returns to step 0; on step 0 it closes the page through its
    // navigator, if one is found.
    if (m_busy)
        return;
    qvtClearKeyboardFocus();
    removeAddressOverlay();
    if (m_step == 1) {
        m_errorText.clear();
        setStep(0);
        Q_EMIT changed();
        return;
    }
    if (AppNavigator *navigator = AppNavigator::of(m_page))
        navigator->close(m_page);
}

void RegisterAccountPageState::useMultiRestaurantCode()
{
    // render then shows the code field and hides the password. The next verifying check sends the
    // code.
    m_codeMode = true;
    m_errorText.clear();
    Q_EMIT changed();
}

void RegisterAccountPageState::setTermsAccepted(bool accepted)
{
    m_termsAccepted = accepted;
    Q_EMIT changed();
}

void RegisterAccountPageState::runAddressSearch(const QString &text)
{
    const QString query = text.trimmed();
    m_addressTimer.stop();
    // Every edit bumps the counter, so a search in flight is dropped even when the new text is too
    // short. "rue" schedules a search, while "ru" clears the suggestions and removes the overlay.
    const int number = ++m_addressSearchNumber;
    if (query.size() >= 3) {
        // The overlay is synced at once so it can show searching state before the delayed call
        // starts.
        m_addressSearching = true;
        m_addressErrorText.clear();
        Q_EMIT changed();
        scheduleAddressOverlaySync();
        m_pendingAddressQuery = query;
        m_pendingAddressNumber = number;
        m_addressTimer.start(addressSearchDelay);
    } else {
        m_addressSuggestions.clear();
        m_addressSearching = false;
        m_addressErrorText.clear();
        Q_EMIT changed();
        removeAddressOverlay();
    }
}

QCoro::Task<> RegisterAccountPageState::searchAddress(QString query, int number)
{
    QPointer self(this);
    QList<QVTGooglePlaceSuggestion> found;
    std::optional<QString> failure;
    try {
        if (!m_client)
            throw std::runtime_error("no client");
        // Asks for six suggestions.
        found = co_await m_client->googleAddressSuggestions(6, query);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = kSearchFailed;
    }
    if (!self || number != m_addressSearchNumber)
        co_return; // a newer search or a pick has taken over
    m_addressSearching = false;
    // On failure the previous suggestions are kept and the error is set beside them.
    if (failure)
        m_addressErrorText = *failure;
    else
        m_addressSuggestions = found;
    Q_EMIT changed();
    scheduleAddressOverlaySync();
}

QCoro::Task<> RegisterAccountPageState::pickGoogleAddress(QVTGooglePlaceSuggestion suggestion)
{
    QPointer self(this);
    qvtClearKeyboardFocus();
    m_addressTimer.stop();
    // Bumping the counter drops any pending search reply. Typing during this call bumps it again,
    // so this answer is discarded.
    const int number = ++m_addressSearchNumber;
    removeAddressOverlay();
    m_addressSearching = true;
    m_addressErrorText.clear();
    Q_EMIT changed();

    QMap<QString, QString> details;
    std::optional<QString> failure;
    try {
        if (!m_client)
            throw std::runtime_error("no client");
        details = co_await m_client->googleAddressDetails(suggestion.placeId);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = kDetailsFailed;
    }
    // Typing in the address meanwhile makes this answer stale.
    if (!self || number != m_addressSearchNumber)
        co_return;
    m_addressSearching = false;
    if (failure) {
        m_addressErrorText = *failure;
        Q_EMIT changed();
        // Shown under the field until the address changes again.
        scheduleAddressOverlaySync();
        co_return;
    }
    const QString address = details.value(QStringLiteral("address")).trimmed();
    // Falls back to the suggestion's description when the details carry no address. Zip and city
    // are overwritten even when empty, while country changes only when a value is given.
    setField(RegisterField::Address, address.isEmpty() ? suggestion.description : address);
    setField(RegisterField::Zip, details.value(QStringLiteral("zip")).trimmed());
    setField(RegisterField::City, details.value(QStringLiteral("city")).trimmed());
    const QString country = details.value(QStringLiteral("country")).trimmed();
    if (!country.isEmpty())
        setField(RegisterField::Country, country);
    // The overlay was removed at the start and is not synced again on success.
    m_addressSuggestions.clear();
    m_addressErrorText.clear();
    Q_EMIT changed();
}

void RegisterAccountPageState::scheduleAddressOverlaySync()
{
    // Queued to the event loop, so the sync runs after the current handler and its synchronous
    // render have finished.
    QTimer::singleShot(0, this, &RegisterAccountPageState::addressOverlaySyncRequested);
}

void RegisterAccountPageState::removeAddressOverlay()
{
    Q_EMIT addressOverlayRemoveRequested();
}

bool RegisterAccountPageState::addressOverlayWanted() const
{
    // The overlay is wanted only on step 1, and only while searching, showing an error or holding
    // suggestions.
    return m_step == 1
           && (m_addressSearching || !m_addressErrorText.isEmpty() || !m_addressSuggestions.isEmpty());
}

void RegisterAccountPageState::openCgu()
{
    qvtOpenUrl(qvtTermsUrl());
}

// --- terms row ----------------------------------------------------------------

// The tappable terms row: a compact check box, "J'accepte les " and the
// "présentes CGU" link (which opens the terms without toggling).
class TermsCheckRow : public TapWidget
{
public:
    TermsCheckRow(QWidget *parent)
        : TapWidget(parent)
    {
        setObjectName(QStringLiteral("termsRow"));
        setRippleRadius(8);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(0);
        // Leaves room for the 24 px check box painted in paintEvent and an 8 px gap.
        row->addSpacing(24 + 8);
        auto *text = new QLabel(QStringLiteral("J'accepte les "), this);
        text->setFont(qvtFont(13));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(qvtTheme().textMuted.name(QColor::HexArgb)));
        // The label ignores the mouse, so taps on it toggle the row. The link takes its own taps
        // and opens the terms.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(text);
        link = new SignInLink(QStringLiteral("présentes CGU"), this);
        link->setObjectName(QStringLiteral("termsLink"));
        link->setStrong(true);
        link->setFontSize(13);
        link->setMinimumTapHeight(24);
        link->setContentsMargins(0, 0, 0, 0);
        row->addWidget(link);
        row->addStretch();
        setMinimumHeight(32);
    }

    void setChecked(bool checked)
    {
        m_checked = checked;
        setAccessibleDescription(checked ? QStringLiteral("coché") : QStringLiteral("non coché"));
        update();
    }
    bool isChecked() const { return m_checked; }

    SignInLink *link = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemePalette &palette = qvtThemeAt(this);
        // A 22.8 px box inset by 0.6 keeps the 1.2 px outline inside a 24 px square, centred
        // vertically.
        const QRectF box(0.6, (height() - 24) / 2.0 + 0.6, 22.8, 22.8);
        if (m_checked) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.text);
            p.drawRoundedRect(box, 4, 4);
            p.setPen(QPen(qvtOnTextButtonColor(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF o = box.topLeft();
            // The tick is drawn in box coordinates, over the filled box.
            p.drawPolyline(QList<QPointF>{o + QPointF(6, 11.5), o + QPointF(10, 15.5), o + QPointF(17, 7.5)});
        } else {
            p.setPen(QPen(palette.textMuted, 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 4, 4);
        }
        paintRipple(p, QRectF(rect()));
    }

private:
    bool m_checked = false;
};

// --- screen -------------------------------------------------------------------

RegisterAccountPage::RegisterAccountPage(QVTMobileApiClient *client, QString adminEmail,
                                         RegisterAuthenticatedCallback onAuthenticated, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("registerAccountPage"));
    m_state = new RegisterAccountPageState(this, client, std::move(adminEmail), std::move(onAuthenticated));
    auto *page = SignInCardPage::fill(this, 380);
    QVBoxLayout *card = page->cardLayout();
    QWidget *host = page->card();
    m_title = page->addTitle({});
    m_title->setObjectName(QStringLiteral("registerTitle"));
    if (!m_state->adminEmail().isEmpty()) {
        m_adminHint = page->addNote(QStringLiteral("Utilisez l’adresse administrateur ") + m_state->adminEmail()
                                        + QStringLiteral(". Le code est valable 10 minutes."),
                                    13);
        m_adminHint->setObjectName(QStringLiteral("registerAdminHint"));
    }
    card->addSpacing(14);

    struct Spec
    {
        RegisterField field;
        const char *hint;
        SignInField::Kind kind;
        const char *name;
    };
    // One SignInField per field in host. Each edit goes to state->edit for that field.
    const Spec specs[] = {
        {RegisterField::FirstName, "Prénom", SignInField::Kind::Text, "firstName"},
        {RegisterField::LastName, "Nom", SignInField::Kind::Text, "lastName"},
        {RegisterField::Email, "Email", SignInField::Kind::Email, "email"},
        {RegisterField::Phone, "Téléphone", SignInField::Kind::Phone, "phone"},
        {RegisterField::Password, "Mot de passe", SignInField::Kind::Password, "password"},
        {RegisterField::MultiRestaurantCode, "Code multi-restaurant", SignInField::Kind::Text, "multiRestaurantCode"},
        {RegisterField::CompanyName, "Nom de la société", SignInField::Kind::Text, "companyName"},
        {RegisterField::Address, "Adresse", SignInField::Kind::Text, "address"},
        {RegisterField::Zip, "Code postal", SignInField::Kind::Text, "zip"},
        {RegisterField::City, "Ville", SignInField::Kind::Text, "city"},
        {RegisterField::Country, "Pays", SignInField::Kind::Text, "country"},
        {RegisterField::Siret, "SIRET", SignInField::Kind::Text, "siret"},
        {RegisterField::Vat, "TVA", SignInField::Kind::Text, "vat"},
    };
    // Callbacks capture this QPointer, so a tap or edit after the state is gone does nothing.
    QPointer<RegisterAccountPageState> state = m_state;
    for (const Spec &s : specs) {
        auto *f = new SignInField(QString::fromUtf8(s.hint), s.kind, 8, host);
        f->setObjectName(QStringLiteral("register_") + QLatin1String(s.name));
        const RegisterField which = s.field;
        connect(f, &SignInField::edited, m_state, [state, which](const QString &text) {
            if (state)
                state->edit(which, text);
        });
        // render reads every entry up to kRegisterFieldCount, so every enum value needs a spec
        // here.
        m_fields[size_t(s.field)] = f;
    }
    auto field = [this](RegisterField f) { return m_fields[size_t(f)]; };
    // Lays the widgets out side by side with equal stretch and 10 px spacing.
    auto pair = [](QWidget *parentWidget, QList<QWidget *> items) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        for (QWidget *w : items)
            row->addWidget(w, 1);
        Q_UNUSED(parentWidget);
        return row;
    };

    // Step 0: the person.
    m_stepPerson = new QWidget(host);
    {
        auto *column = new QVBoxLayout(m_stepPerson);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addLayout(pair(m_stepPerson, {field(RegisterField::FirstName), field(RegisterField::LastName)}));
        column->addWidget(field(RegisterField::Email));
        m_takenLink = new SignInLink(
            QStringLiteral("Cette adresse est déjà utilisée. Si vous en êtes propriétaire, touchez ici."), m_stepPerson);
        m_takenLink->setObjectName(QStringLiteral("registerTakenLink"));
        m_takenLink->setStrong(true);
        m_takenLink->setFontSize(13);
        column->addWidget(m_takenLink);
        column->addWidget(field(RegisterField::MultiRestaurantCode));
        column->addLayout(pair(m_stepPerson, {field(RegisterField::Phone), field(RegisterField::Password)}));
        // Reparenting the fields to the step widget means hiding the step hides them too.
        for (RegisterField f : {RegisterField::FirstName, RegisterField::LastName, RegisterField::Email,
                                RegisterField::MultiRestaurantCode, RegisterField::Phone, RegisterField::Password})
            field(f)->setParent(m_stepPerson);
        m_takenLink->setTapAction([state] {
            if (state)
                state->useMultiRestaurantCode();
        });
    }
    card->addWidget(m_stepPerson);

    // Step 1: the business.
    m_stepBusiness = new QWidget(host);
    {
        auto *column = new QVBoxLayout(m_stepBusiness);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(field(RegisterField::CompanyName));
        column->addWidget(field(RegisterField::Address));
        column->addLayout(pair(m_stepBusiness,
                               {field(RegisterField::Zip), field(RegisterField::City), field(RegisterField::Country)}));
        column->addLayout(pair(m_stepBusiness, {field(RegisterField::Siret), field(RegisterField::Vat)}));
        for (RegisterField f : {RegisterField::CompanyName, RegisterField::Address, RegisterField::Zip,
                                RegisterField::City, RegisterField::Country, RegisterField::Siret, RegisterField::Vat})
            field(f)->setParent(m_stepBusiness);
        m_terms = new TermsCheckRow(m_stepBusiness);
        column->addWidget(m_terms);
        m_terms->setTapAction([state] {
            if (state)
                state->setTermsAccepted(!state->termsAccepted());
        });
        m_terms->link->setTapAction([state] {
            if (state)
                state->openCgu();
        });
    }
    card->addWidget(m_stepBusiness);

    m_error = page->addErrorBox();
    card->addSpacing(16);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_back = new SignInOutlineButton(QStringLiteral("Retour"), host);
    m_back->setObjectName(QStringLiteral("registerBack"));
    m_next = new SignInButton(QStringLiteral("Continuer"), host);
    m_next->setObjectName(QStringLiteral("registerNext"));
    buttons->addWidget(m_back, 1);
    buttons->addWidget(m_next, 1);
    card->addLayout(buttons);
    m_back->setTapAction([state] {
        if (state)
            state->back();
    });
    m_next->setTapAction([state] {
        // Busy is checked again here, although next also returns early when busy.
        if (state && !state->busy())
            qvtLaunch(state->next(), "Inscription");
    });

    // The suggestions panel follows the address field.
    m_addressOverlay = new AddressSuggestionsOverlay(this);
    m_addressOverlay->setField(field(RegisterField::Address));
    m_addressOverlay->followScroll(page->scrollArea());
    connect(m_addressOverlay, &AddressSuggestionsOverlay::picked, m_state, [state](const QVTGooglePlaceSuggestion &s) {
        if (state)
            qvtLaunch(state->pickGoogleAddress(s), "Adresse choisie");
    });
    // render runs on each changed signal, and the overlay follows the state's sync and remove
    // requests.
    connect(m_state, &RegisterAccountPageState::changed, this, &RegisterAccountPage::render);
    connect(m_state, &RegisterAccountPageState::addressOverlaySyncRequested, this,
            &RegisterAccountPage::syncAddressOverlay);
    connect(m_state, &RegisterAccountPageState::addressOverlayRemoveRequested, m_addressOverlay,
            &AddressSuggestionsOverlay::remove);
    render();
}

AddressSuggestionsPanel *RegisterAccountPage::addressPanel() const
{
    return m_addressOverlay->panel();
}

void RegisterAccountPage::render()
{
    const int step = m_state->step();
    const bool busy = m_state->busy();
    if (step == 1)
        m_title->setProps({QStringLiteral("Votre restaurant"), m_title->props().style, m_title->props().textAlign});
    else
        m_title->setProps({m_state->adminEmail().isEmpty() ? QStringLiteral("Créer votre compte")
                                                           : QStringLiteral("Ajouter un établissement"),
                           m_title->props().style, m_title->props().textAlign});
    m_stepPerson->setVisible(step == 0);
    m_stepBusiness->setVisible(step == 1);
    m_takenLink->setVisible(m_state->emailTaken());
    // Code mode swaps the password field for the code field.
    m_fields[size_t(RegisterField::MultiRestaurantCode)]->setVisible(m_state->codeMode());
    m_fields[size_t(RegisterField::Password)]->setVisible(!m_state->codeMode());
    // Every field's text is rewritten from the state on each render, including fields the state
    // reset or filled from a picked address.
    for (int i = 0; i < kRegisterFieldCount; ++i)
        m_fields[size_t(i)]->setText(m_state->field(RegisterField(i)));
    m_terms->setChecked(m_state->termsAccepted());
    m_error->setError(m_state->errorText());
    m_next->setLabel(step == 0 ? QStringLiteral("Continuer") : QStringLiteral("Inscription"));
    m_next->setBusy(busy);
    // Both buttons are disabled while a call runs.
    m_next->setEnabled(!busy);
    m_back->setEnabled(!busy);
}

void RegisterAccountPage::syncAddressOverlay()
{
    // Hands the overlay whether it should show, plus its searching state, error and suggestions,
    // read at the time of the sync.
    m_addressOverlay->sync(m_state->addressOverlayWanted(), m_state->addressSearching(), m_state->addressErrorText(),
                           m_state->addressSuggestions());
}
