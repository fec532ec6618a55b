/*
 * Shows one customer's CRM record: an editable contact form with address suggestions, the products
 * the customer consumed, and the loyalty points history. ClientCrmDetailPageState holds the field
 * texts, the loaded detail, and the loading, saving and search flags. Its coroutines fetch, save
 * and look up addresses through the API client, then emit changed or overlaySyncRequested.
 * ClientCrmDetailPage listens to those signals and switches a stacked layout between a spinner, an
 * error label and the form. It builds the form once and rebuilds the two lists only when
 * detailVersion moves.
 */
#include "backoffice/client_crm_detail_page.h"

#include "backoffice/crm_blocks.h"
#include "backoffice/mobile_api_client_crm.h"
#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "frame/address_suggestions.h"
#include "frame/layout_helpers.h"
#include "frame/pull_to_refresh.h"
#include "frame/scroll_place.h"
#include "frame/sign_in_kit.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// The panel's place under the field's top-left corner, and its height limit.
constexpr int kCrmDetailPanelDrop = 59;
constexpr int kCrmDetailPanelMaxHeight = 180;
constexpr int kCrmDetailPanelFallbackWidth = 320;

// Each item is taken out of the layout, and its widget is hidden at once but deleted later, so a
// widget still handling an event is not destroyed under it.
void crmDetailClear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

QString crmDetailTitleOf(const QString &text)
{
    const QString trimmed = text.trimmed();
    // A blank or whitespace-only name falls back to "Client".
    return trimmed.isEmpty() ? u"Client"_s : trimmed;
}

} // namespace

// ---- state ----------------------------------------------------------------------

ClientCrmDetailPageState::ClientCrmDetailPageState(QVTMobileApiClient *client, qint64 customerId,
                                                   QString initialTitle, CrmTitleCallback onTitle, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_customerId(customerId)
    , m_initialTitle(std::move(initialTitle))
    , m_onTitle(std::move(onTitle))
{
    // Country defaults to France before any load, matching what fieldsOf gives for a customer
    // without a country.
    m_fields[size_t(CrmField::Country)] = u"France"_s;
    // The single-shot timer debounces the address search: each edit restarts it, and only the last
    // query is sent when it fires.
    m_addressTimer.setSingleShot(true);
    connect(&m_addressTimer, &QTimer::timeout, this,
            [this] { qvtLaunch(searchAddress(m_pendingQuery, addressRequest), "Recherche d’adresse"); });
}

ClientCrmDetailPageState::~ClientCrmDetailPageState()
{
    // This stops any pending debounce before the members are torn down.
    m_addressTimer.stop();
}

bool ClientCrmDetailPageState::overlayWanted() const
{
    // The suggestion overlay is wanted while a search runs, after an error, or while suggestions
    // are held.
    return searching || !addressError.isEmpty() || !suggestions.isEmpty();
}

void ClientCrmDetailPageState::start()
{
    const QString title = m_initialTitle.trimmed();
    if (!title.isEmpty()) {
        // The initial title is reported on the next event-loop turn, after the page constructor
        // that calls start has returned; a blank title is not reported.
        QTimer::singleShot(0, this, [this, title] {
            if (m_onTitle)
                m_onTitle(title);
        });
    }
    qvtLaunch(load(), "Chargement client");
}

QCoro::Task<> ClientCrmDetailPageState::load()
{
    // The guard shows whether the state was destroyed during the awaited fetch; members are
    // touched only after checking it.
    QPointer<ClientCrmDetailPageState> self(this);
    // The error is cleared first so the error view does not stay up during a reload; loading is
    // not set back to true here, so a pull-to-refresh keeps the form on screen.
    error.clear();
    Q_EMIT changed();
    // Without a client, the page goes straight to the error view.
    if (!m_client) {
        loading = false;
        error = u"Chargement client impossible."_s;
        Q_EMIT changed();
        co_return;
    }
    std::optional<QVTCustomerDetail> got;
    QString failure;
    try {
        auto pending = fetchCrmCustomer(*m_client, m_customerId);
        got = co_await std::move(pending);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Chargement client impossible."_s;
    }
    if (!self)
        co_return;
    if (got) {
        // The loaded customer overwrites the form fields, so a reload discards anything typed but
        // not saved.
        fillFields(got->customer);
        // reportTitle runs an outside callback, so self is checked again before detail is written.
        reportTitle(crmDetailTitleOf(got->customer.displayName()));
        if (!self)
            co_return;
        detail = std::move(got);
        // Bumping detailVersion makes renderState rebuild the product and history lists once for
        // each new detail.
        ++detailVersion;
    } else {
        error = failure;
    }
    loading = false;
    Q_EMIT changed();
}

std::array<QString, kCrmFieldCount> ClientCrmDetailPageState::fieldsOf(const AppCustomer &customer)
{
    std::array<QString, kCrmFieldCount> fields;
    fields[size_t(CrmField::FirstName)] = customer.firstName;
    fields[size_t(CrmField::LastName)] = customer.lastName;
    fields[size_t(CrmField::Phone)] = customer.phone;
    fields[size_t(CrmField::Email)] = customer.email;
    fields[size_t(CrmField::Address)] = customer.address;
    fields[size_t(CrmField::Complement)] = customer.complement;
    fields[size_t(CrmField::Zip)] = customer.zip;
    fields[size_t(CrmField::City)] = customer.city;
    // An empty country reads as France, so holdsUnsaved does not flag the default value as an
    // edit.
    fields[size_t(CrmField::Country)] = customer.country.isEmpty() ? u"France"_s : customer.country;
    return fields;
}

void ClientCrmDetailPageState::fillFields(const AppCustomer &customer)
{
    m_fields = fieldsOf(customer);
}

bool ClientCrmDetailPageState::holdsUnsaved() const
{
    // A save in progress, a running address search, or one reported pending by
    // addressSearchPending counts as unsaved.
    if (saving || searching || addressSearchPending())
        return true;
    // Otherwise the fields are compared with what the stored detail would give; before any detail
    // is loaded, nothing counts as unsaved.
    return detail && m_fields != fieldsOf(detail->customer);
}

void ClientCrmDetailPageState::reportTitle(const QString &title)
{
    if (m_onTitle)
        m_onTitle(title);
}

void ClientCrmDetailPageState::edit(CrmField f, const QString &text)
{
    // Only the stored field changes and no changed signal is emitted, so the text field keeps what
    // the user typed.
    m_fields[size_t(f)] = text;
    if (f == CrmField::Address)
        runAddressSearch(text);
}

void ClientCrmDetailPageState::runAddressSearch(const QString &text)
{
    const QString query = text.trimmed();
    // Every address edit bumps addressRequest, so an older search still in flight sees a different
    // number and drops its result.
    ++addressRequest;
    m_addressTimer.stop();
    addressError.clear();
    // A query under 3 characters after trimming clears the suggestions and starts no search.
    if (query.size() < 3) {
        suggestions.clear();
        searching = false;
        Q_EMIT changed();
        Q_EMIT overlaySyncRequested();
        return;
    }
    // searching is set before the debounce elapses, so the overlay shows progress at once.
    searching = true;
    Q_EMIT changed();
    Q_EMIT overlaySyncRequested();
    m_pendingQuery = query;
    m_addressTimer.start(addressSearchDelay);
}

QCoro::Task<> ClientCrmDetailPageState::searchAddress(QString query, int number)
{
    QPointer<ClientCrmDetailPageState> self(this);
    // If a newer edit arrived after the timer fired, this search ends before sending any request.
    if (!m_client || number != addressRequest)
        co_return;
    QList<QVTGooglePlaceSuggestion> found;
    std::optional<QString> failure;
    try {
        auto pending = m_client->googleAddressSuggestions(6, query);
        found = co_await std::move(pending);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Recherche adresse impossible."_s;
    }
    // After the await, a result for an outdated query is discarded, and searching is left as the
    // newer request set it.
    if (!self || number != addressRequest)
        co_return;
    searching = false;
    // On failure the previous suggestions are kept, and the error is passed to the overlay
    // alongside them.
    if (failure)
        addressError = *failure;
    else
        suggestions = found;
    Q_EMIT changed();
    Q_EMIT overlaySyncRequested();
}

QCoro::Task<> ClientCrmDetailPageState::pickAddress(QVTGooglePlaceSuggestion suggestion)
{
    QPointer<ClientCrmDetailPageState> self(this);
    // searching stays raised while the place details load.
    searching = true;
    addressError.clear();
    Q_EMIT changed();
    if (!m_client)
        co_return;
    QMap<QString, QString> details;
    std::optional<QString> failure;
    try {
        auto pending = m_client->googleAddressDetails(suggestion.placeId);
        details = co_await std::move(pending);
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
        failure = u"Adresse Google impossible."_s;
    }
    if (!self)
        co_return;
    searching = false;
    // On failure, the typed address and the suggestions stay as they were.
    if (failure) {
        addressError = *failure;
        Q_EMIT changed();
        Q_EMIT overlaySyncRequested();
        co_return;
    }
    const QString address = details.value(u"address"_s).trimmed();
    // An empty address from the details falls back to the suggestion's description. Zip and city
    // are always replaced, even by empty values; the country is replaced only when one is
    // returned.
    m_fields[size_t(CrmField::Address)] = address.isEmpty() ? suggestion.description : address;
    m_fields[size_t(CrmField::Zip)] = details.value(u"zip"_s).trimmed();
    m_fields[size_t(CrmField::City)] = details.value(u"city"_s).trimmed();
    const QString country = details.value(u"country"_s).trimmed();
    if (!country.isEmpty())
        m_fields[size_t(CrmField::Country)] = country;
    // Clearing the suggestions hides the overlay, and changed makes renderState write the new
    // values into the text fields.
    suggestions.clear();
    addressError.clear();
    Q_EMIT changed();
    Q_EMIT overlaySyncRequested();
}

QCoro::Task<> ClientCrmDetailPageState::save()
{
    // Nothing is saved before a detail is loaded, and a second tap while a save runs does nothing.
    if (!detail || saving)
        co_return;
    QPointer<ClientCrmDetailPageState> self(this);
    saving = true;
    Q_EMIT changed();
    // The customer is built from the typed fields; only the id comes from the stored detail.
    AppCustomer customer;
    customer.id = detail->customer.id;
    customer.firstName = field(CrmField::FirstName);
    customer.lastName = field(CrmField::LastName);
    customer.phone = field(CrmField::Phone);
    customer.email = field(CrmField::Email);
    customer.address = field(CrmField::Address);
    customer.complement = field(CrmField::Complement);
    customer.zip = field(CrmField::Zip);
    customer.city = field(CrmField::City);
    customer.country = field(CrmField::Country);
    std::optional<QVTCustomerDetail> saved;
    std::optional<QString> apiFailure;
    bool otherFailure = false;
    try {
        // A missing client is turned into a non-API exception, so it ends in the generic failure
        // notice.
        if (!m_client)
            throw std::runtime_error("no client");
        auto pending = saveCrmCustomer(*m_client, customer);
        saved = co_await std::move(pending);
    } catch (const QVTApiException &e) {
        apiFailure = e.message;
    } catch (...) {
        otherFailure = true;
    }
    if (!self)
        co_return;
    // Notices are shown through the parent when there is one, otherwise through this object.
    QObject *context = parent() ? parent() : this;
    if (saved) {
        // The saved detail replaces the stored one, so holdsUnsaved now compares the fields with
        // what the server returned.
        detail = std::move(saved);
        ++detailVersion;
        // The fields stay as typed; the title follows the name just saved.
        reportTitle(crmDetailTitleOf(customer.displayName()));
        // Because reportTitle runs an outside callback, self is checked again before the notice.
        if (!self)
            co_return;
        qvtShowNoticeFromSnackBar(context, u"Client enregistré."_s);
    } else if (apiFailure) {
        qvtShowNoticeFromSnackBar(context, *apiFailure);
    } else if (otherFailure) {
        // Never silent: the user would take the save for done.
        qvtShowNotice(context, u"Enregistrement impossible."_s, QVTNoticeTone::danger);
    }
    saving = false;
    Q_EMIT changed();
}

// ---- screen ---------------------------------------------------------------------

ClientCrmDetailPage::ClientCrmDetailPage(QVTMobileApiClient *client, qint64 customerId, QString initialTitle,
                                         CrmTitleCallback onTitle, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"clientCrmDetailPage"_s);
    // The state is a child of the page, so Qt deletes it with the page.
    m_state = new ClientCrmDetailPageState(client, customerId, std::move(initialTitle), std::move(onTitle), this);
    // The stack holds the loading view, the error view and, once a detail has loaded, the form;
    // renderState chooses among them.
    m_stack = new QStackedLayout(this);

    m_loadingView = new QWidget(this);
    auto *loadingLayout = new QVBoxLayout(m_loadingView);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new ProgressRing(26, 2.5, m_loadingView), 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_stack->addWidget(m_loadingView);

    m_errorView = new QLabel(this);
    m_errorView->setObjectName(u"clientCrmDetailError"_s);
    static_cast<QLabel *>(m_errorView)->setAlignment(Qt::AlignCenter);
    static_cast<QLabel *>(m_errorView)->setWordWrap(true);
    m_errorView->setFont(qvtFontIn(this, 14));
    m_stack->addWidget(m_errorView);

    AddressSuggestionsOverlay::Look look;
    look.objectName = u"crmAddressSuggestions"_s;
    look.heightLimit = kCrmDetailPanelMaxHeight;
    look.fallbackWidth = kCrmDetailPanelFallbackWidth;
    look.drop = kCrmDetailPanelDrop;
    // The overlay is created once with the page; buildForm attaches it to the address field and
    // the scroll area.
    m_overlay = new AddressSuggestionsOverlay(this, look);
    QPointer<ClientCrmDetailPageState> state(m_state);
    // The lambda holds only a weak pointer, and m_state is the connection context, so the
    // connection ends with the state.
    connect(m_overlay, &AddressSuggestionsOverlay::picked, m_state, [state](const QVTGooglePlaceSuggestion &s) {
        if (state)
            qvtLaunch(state->pickAddress(s), "Adresse choisie");
    });
    connect(m_state, &ClientCrmDetailPageState::changed, this, &ClientCrmDetailPage::renderState);
    connect(m_state, &ClientCrmDetailPageState::overlaySyncRequested, this, &ClientCrmDetailPage::syncOverlay);
    // The current flags are rendered before start begins the load.
    renderState();
    m_state->start();
}

QWidget *ClientCrmDetailPage::buildForm()
{
    QPointer<ClientCrmDetailPageState> state(m_state);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);
    m_cards = new CrmWrap(
        [this](qreal width) { return (qvtIsPhone(this) || width < 620) ? 1 : 3; }, content);
    column->addWidget(m_cards);
    column->addStretch(1);

    // The form card.
    auto *form = new QWidget;
    auto *rows = new QVBoxLayout(form);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    rows->addWidget(new CrmHeader(u"Informations client"_s, {}, nullptr, 10, form));
    // Each field forwards its text to state->edit and is stored in m_fields under its CrmField, so
    // renderState and restyleViews can reach it by index.
    auto field = [this, state, form](CrmField f, const QString &label) {
        auto *w = new CrmTextField(label, KeyboardKind::Text, {},
                                   [state, f](const QString &text) {
                                       if (state)
                                           state->edit(f, text);
                                   },
                                   form);
        m_fields[size_t(f)] = w;
        return w;
    };
    // Two widgets go side by side with equal stretch; the row layout is reparented when it is
    // added to rows.
    auto pair = [form](QWidget *a, QWidget *b) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(a, 1);
        row->addWidget(b, 1);
        Q_UNUSED(form);
        return row;
    };
    rows->addLayout(pair(field(CrmField::FirstName, u"Prénom"_s), field(CrmField::LastName, u"Nom"_s)));
    rows->addWidget(field(CrmField::Phone, u"Téléphone"_s));
    rows->addWidget(field(CrmField::Email, u"Email"_s));
    rows->addWidget(field(CrmField::Address, u"Adresse"_s));
    rows->addWidget(field(CrmField::Complement, u"Complément"_s));
    rows->addLayout(pair(field(CrmField::Zip, u"Code postal"_s), field(CrmField::City, u"Ville"_s)));
    rows->addWidget(field(CrmField::Country, u"Pays"_s));
    rows->addSpacing(2);
    m_save = new CrmSaveButton(u"Enregistrer"_s, form);
    // Taps go through the weak pointer, and save itself ignores taps while a save is running.
    m_save->setTapAction([state] {
        if (state)
            qvtLaunch(state->save(), "Enregistrement client");
    });
    rows->addWidget(m_save);
    m_cards->addItem(new CrmCard(form));

    auto *products = new QWidget;
    new QVBoxLayout(products);
    products->layout()->setContentsMargins(0, 0, 0, 0);
    // The products and history cards start empty; rebuildLists fills them once a detail is
    // present.
    m_productsCard = products;
    m_cards->addItem(new CrmCard(products));
    auto *history = new QWidget;
    new QVBoxLayout(history);
    history->layout()->setContentsMargins(0, 0, 0, 0);
    m_historyCard = history;
    m_cards->addItem(new CrmCard(history));

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"clientCrmDetailScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(content);
    // The overlay anchors to the address field and follows the scroll area, so the panel stays
    // under the field.
    m_overlay->setField(m_fields[size_t(CrmField::Address)]);
    m_overlay->followScroll(m_scroll);
    // Pull-to-refresh reruns load; if the state is gone, the refresh finishes at once.
    auto *pull = new PullToRefresh(m_scroll, [state]() -> QCoro::Task<> {
        if (state)
            co_await state->load();
    });
    // The pull wrapper, not the scroll area, is the form view that goes into the stack.
    return pull;
}

void ClientCrmDetailPage::rebuildLists()
{
    // A loaded detail is required here; renderState calls this only after checking that one
    // exists.
    const QVTCustomerDetail &detail = *m_state->detail;
    QLayout *products = m_productsCard->layout();
    // The old rows are cleared before the header and rows are added again, so each rebuild starts
    // from an empty layout.
    crmDetailClear(products);
    auto *productsLayout = static_cast<QVBoxLayout *>(products);
    productsLayout->setSpacing(8);
    productsLayout->addWidget(new CrmHeader(u"Produits consommés"_s, {}, nullptr, 0, m_productsCard));
    productsLayout->addSpacing(2);
    // An empty list shows a placeholder line instead of rows.
    if (detail.topProducts.isEmpty())
        productsLayout->addWidget(new CrmEmptyText(u"Aucun produit consommé."_s, m_productsCard));
    for (const QVTCustomerTopProduct &product : detail.topProducts)
        productsLayout->addWidget(new ClientTopProductRow(product, m_productsCard));

    QLayout *history = m_historyCard->layout();
    crmDetailClear(history);
    auto *historyLayout = static_cast<QVBoxLayout *>(history);
    historyLayout->setSpacing(8);
    historyLayout->addWidget(
        new CrmHeader(u"Historique des points"_s, crmPointsText(detail.points), nullptr, 0, m_historyCard));
    historyLayout->addSpacing(2);
    if (detail.history.isEmpty())
        historyLayout->addWidget(new CrmEmptyText(u"Aucun point pour le moment."_s, m_historyCard));
    for (const QVTLoyaltyHistoryLine &line : detail.history)
        historyLayout->addWidget(new LoyaltyHistoryRow(line, m_historyCard));
    // This tells the layouts that the wrap's size hint may have changed after rows were added.
    m_cards->updateGeometry();
}

void ClientCrmDetailPage::renderState()
{
    // Order matters: loading takes precedence over an error, and an error over the form.
    if (m_state->loading) {
        m_stack->setCurrentWidget(m_loadingView);
        return;
    }
    if (!m_state->error.isEmpty()) {
        auto *label = static_cast<QLabel *>(m_errorView);
        label->setText(m_state->error);
        // The text colour is set by style sheet on every pass, using the current theme's muted
        // colour.
        label->setStyleSheet(u"color: %1;"_s.arg(qvtThemeAt(this).textMuted.name(QColor::HexArgb)));
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    // When nothing is loading, there is no error and there is no detail, the current view is left
    // as it is.
    if (!m_state->detail)
        return;
    // The form is built once and reused; restyleViews drops it so that the next pass builds it
    // again.
    if (!m_formView) {
        m_formView = buildForm();
        m_stack->addWidget(m_formView);
    }
    // The lists are rebuilt only when detailVersion has changed, while the field texts below are
    // written on every pass.
    if (m_shownVersion != m_state->detailVersion) {
        m_shownVersion = m_state->detailVersion;
        rebuildLists();
    }
    // Every field is set from the state on each change; the state already holds typed text,
    // because edit stores it as the user types.
    for (int i = 0; i < kCrmFieldCount; ++i)
        m_fields[size_t(i)]->setText(m_state->field(CrmField(i)));
    m_save->setLabel(m_state->saving ? u"Enregistrement..."_s : u"Enregistrer"_s);
    m_stack->setCurrentWidget(m_formView);
    // The overlay is resynced here only while its panel exists; otherwise overlaySyncRequested
    // drives it.
    if (m_overlay->panel())
        syncOverlay();
}

bool ClientCrmDetailPage::restyleViews()
{
    // This returns false while loading or without a detail, and rebuilds nothing.
    if (m_state->loading || !m_state->detail)
        return false;
    // The scroll position and the focused field are saved so they can be restored on the rebuilt
    // form.
    const int place = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    int focused = -1;
    for (int i = 0; i < kCrmFieldCount; ++i) {
        if (m_fields[size_t(i)] && m_fields[size_t(i)]->editor()->hasFocus())
            focused = i;
    }
    // The suggestion panel comes again in the new palette.
    m_overlay->remove();
    if (m_formView) {
        // m_formView takes what crmReplaceView returns, and every pointer into the old form is
        // cleared.
        m_formView = crmReplaceView(m_stack, m_formView, nullptr);
        m_scroll = nullptr;
        m_cards = nullptr;
        m_fields = {};
        m_save = nullptr;
    }
    // -1 matches no version, so renderState rebuilds the lists in the new form.
    m_shownVersion = -1;
    renderState();
    // If renderState built no form, there is no scroll place or focus to restore.
    if (!m_formView)
        return true;
    syncOverlay();
    qvtRestoreScrollPlace(m_scroll, place);
    // The focus returns to the field with the same index in the rebuilt form.
    if (focused >= 0)
        qvtRefocusLater(m_fields[size_t(focused)]->editor());
    return true;
}

AddressSuggestionsPanel *ClientCrmDetailPage::addressPanel() const
{
    return m_overlay->panel();
}

void ClientCrmDetailPage::syncOverlay()
{
    // The overlay's visibility, spinner, error and list all come from the state in one call.
    m_overlay->sync(m_state->overlayWanted(), m_state->searching, m_state->addressError, m_state->suggestions);
}
