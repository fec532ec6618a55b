/*
 * Runs the customers page. ClientsCrmTabState holds the fetched directory, the load status and the
 * open customer, and emits changed after each update. ClientsCrmTab listens to changed, and
 * renderState shows one page of its QStackedLayout: the loading ring, the error card, the tile
 * list or a ClientCrmDetailPage. Each load is numbered so that only the latest reply is stored,
 * and resultVersion lets the list rebuild its tiles only when a new result has arrived. Opening or
 * closing a customer reports the top bar's title through the callback, and closing also reloads
 * the list.
 */
#include "backoffice/clients_crm_tab.h"

#include "backoffice/crm_blocks.h"
#include "backoffice/mobile_api_client_crm.h"
#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "frame/pull_to_refresh.h"
#include "frame/sign_in_kit.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// ---- state ----------------------------------------------------------------------

ClientsCrmTabState::ClientsCrmTabState(QVTMobileApiClient *client, CrmTitleCallback onTitle, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_onTitle(std::move(onTitle))
{
}

QVTMobileApiClient *ClientsCrmTabState::client() const
{
    return m_client;
}

QCoro::Task<> ClientsCrmTabState::load(bool silent)
{
    // The state can be destroyed while the fetch is awaited; the QPointer turns null then, and the
    // check after the await stops before any member is touched.
    QPointer<ClientsCrmTabState> self(this);
    // Example: load A takes ticket 1, then a pull-to-refresh starts load B with ticket 2; when A's
    // reply comes in after B's, 1 != 2 and A returns without storing anything.
    const int ticket = ++m_loadTicket;
    if (!silent) {
        error.clear();
        Q_EMIT changed();
    }
    std::optional<QVTCustomersResult> got;
    // Kept when the client is gone (got stays empty) and when the exception is not a
    // QVTApiException, so every failure shows some text.
    QString failure = u"Chargement clients impossible."_s;
    try {
        if (m_client) {
            auto pending = fetchCrmCustomers(*m_client);
            got = co_await std::move(pending);
        }
    } catch (const QVTApiException &e) {
        failure = e.message;
    } catch (...) {
    }
    // Gone, or a later load was asked meanwhile: its reply is the one to show.
    if (!self || ticket != m_loadTicket)
        co_return;
    // A silent load that fails while a list is shown leaves the result, the error and the page
    // unchanged. While loading is still true no list exists yet, so the failure falls through and
    // shows its error.
    if (!got && silent && !loading)
        co_return;
    if (got) {
        result = std::move(*got);
        ++resultVersion;
        error.clear();
    } else {
        error = failure;
    }
    // Cleared on success and on failure alike, so the loading ring is left in both cases.
    loading = false;
    Q_EMIT changed();
}

void ClientsCrmTabState::openClient(const QVTCustomerSummary &customer)
{
    openClient(customer.id, customer.displayName());
}

void ClientsCrmTabState::openClient(qint64 id, const QString &name)
{
    // Example: "  Ana " gives "Ana"; an empty or blank name gives "Client".
    const QString title = name.trimmed().isEmpty() ? u"Client"_s : name.trimmed();
    selectedId = id;
    selectedTitle = title;
    Q_EMIT changed();
    if (m_onTitle)
        m_onTitle(title);
}

bool ClientsCrmTabState::closeDetail()
{
    // Nothing open: no signal, no title report and no reload.
    if (!selectedId)
        return false;
    selectedId.reset();
    selectedTitle.clear();
    Q_EMIT changed();
    if (m_onTitle)
        m_onTitle(std::nullopt);
    // Not silent: the old error is cleared at once, and a failure shows the error page even though
    // a list was shown before.
    qvtLaunch(load(), "Chargement clients");
    return true;
}

// selectedTitle keeps the trimmed text even when it is empty, but the callback gets "Client" in
// that case. changed is emitted only when the stored title really differs.
void ClientsCrmTabState::relayTitle(std::optional<QString> title)
{
    if (!title) {
        if (!selectedTitle.isEmpty()) {
            selectedTitle.clear();
            Q_EMIT changed();
        }
        if (m_onTitle)
            m_onTitle(std::nullopt);
        return;
    }
    const QString trimmed = title->trimmed();
    if (trimmed != selectedTitle) {
        selectedTitle = trimmed;
        Q_EMIT changed();
    }
    if (m_onTitle)
        m_onTitle(trimmed.isEmpty() ? u"Client"_s : trimmed);
}

// ---- screen ---------------------------------------------------------------------

ClientsCrmTab::ClientsCrmTab(QVTMobileApiClient *client, CrmTitleCallback onTitle, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"clientsCrmTab"_s);
    // Parented to the tab, so the state is destroyed with it. The QPointer captures elsewhere
    // check for that.
    m_state = new ClientsCrmTabState(client, std::move(onTitle), this);
    m_stack = new QStackedLayout(this);

    m_loadingView = crmLoadingView(this);
    m_stack->addWidget(m_loadingView);
    // The error: its text, muted, in a card; no refresh gesture.
    m_errorView = crmErrorView(u"clientsCrmError"_s, u"clientsCrmErrorScroll"_s, m_errorLabel, this);
    m_stack->addWidget(m_errorView);

    // Connected before the first renderState and before the load, so every later change repaints
    // the page.
    connect(m_state, &ClientsCrmTabState::changed, this, &ClientsCrmTab::renderState);
    renderState();
    // renderState has already shown the loading view; the fetch's reply switches to the list or
    // the error page through changed.
    qvtLaunch(m_state->load(), "Chargement clients");
}

bool ClientsCrmTab::restyleViews()
{
    // Only an open detail that holds unsaved work, and that managed to restyle itself, keeps this
    // tab; otherwise false leaves the rebuild to a fresh page.
    if (!m_detail || !m_detail->state()->holdsUnsaved() || !m_detail->restyleViews())
        return false;
    m_errorView = crmReplaceView(m_stack, m_errorView,
                                 crmErrorView(u"clientsCrmError"_s, u"clientsCrmErrorScroll"_s, m_errorLabel, this));
    // The list is built again when the customer closes.
    if (m_listView) {
        // Passing null only removes the list; renderState builds it again through buildList when
        // the list is next shown.
        m_listView = crmReplaceView(m_stack, m_listView, nullptr);
        m_listContent = nullptr;
        m_tiles = nullptr;
        m_emptyText = nullptr;
        // -1 never equals a resultVersion (those start at 0 and grow), so the next render fills
        // the new list from the stored result.
        m_shownVersion = -1;
    }
    m_stack->setCurrentWidget(m_detail);
    return true;
}

void ClientsCrmTab::buildList()
{
    // Captured as a QPointer so that a refresh gesture after the state is gone does nothing.
    QPointer<ClientsCrmTabState> state(m_state);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);
    // The header stays item 0 of the column; renderState removes every item after it when it
    // refills the list.
    column->addWidget(new CrmHeader(u"Clients"_s, {}, nullptr, 10, content));
    m_listContent = content;
    auto *scroll = crmPageScroll(content, u"clientsCrmScroll"_s);
    m_listView = new PullToRefresh(scroll, [state]() -> QCoro::Task<> {
        if (state)
            co_await state->load();
    });
    m_stack->addWidget(m_listView);
}

void ClientsCrmTab::renderState()
{
    // A customer selected: its detail alone, kept while the same one is open.
    if (m_state->selectedId) {
        const qint64 id = *m_state->selectedId;
        // A new page is built only for another customer. Re-rendering the same id keeps the open
        // page with its typed changes.
        if (!m_detail || m_detailId != id) {
            if (m_detail) {
                m_detail->hide();
                // hide takes the old page off screen at once; deleteLater frees it after the
                // current event.
                m_detail->deleteLater();
            }
            QPointer<ClientsCrmTabState> state(m_state);
            m_detailId = id;
            // The detail's title reports go back through relayTitle, guarded so they stop once the
            // state is destroyed.
            m_detail = new ClientCrmDetailPage(m_state->client(), id, m_state->selectedTitle,
                                               [state](std::optional<QString> title) {
                                                   if (state)
                                                       state->relayTitle(std::move(title));
                                               });
            m_stack->addWidget(m_detail);
        }
        m_stack->setCurrentWidget(m_detail);
        return;
    }
    // Leaving the detail discards its page; opening the same customer again builds a new one.
    if (m_detail) {
        m_detail->hide();
        m_detail->deleteLater();
        m_detail = nullptr;
        m_detailId = 0;
    }
    if (m_state->loading) {
        m_stack->setCurrentWidget(m_loadingView);
        return;
    }
    if (!m_state->error.isEmpty()) {
        m_errorLabel->setText(m_state->error);
        // The colour is taken from the current theme on each render, not at build time.
        m_errorLabel->setStyleSheet(u"color: %1;"_s.arg(qvtThemeAt(this).textMuted.name(QColor::HexArgb)));
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    if (!m_listView)
        buildList();
    // Tiles are rebuilt only for a new result. Switching back from the detail or the error page
    // with the same version keeps the existing tiles.
    if (m_shownVersion != m_state->resultVersion) {
        m_shownVersion = m_state->resultVersion;
        auto *column = static_cast<QVBoxLayout *>(m_listContent->layout());
        if (m_tiles) {
            m_tiles->hide();
            m_tiles->deleteLater();
            m_tiles = nullptr;
        }
        if (m_emptyText) {
            m_emptyText->hide();
            m_emptyText->deleteLater();
            m_emptyText = nullptr;
        }
        // takeAt removes the items after the header, including the previous stretch. Deleting a
        // QLayoutItem does not delete its widget; the tiles and empty text were already handed to
        // deleteLater above.
        while (column->count() > 1)
            delete column->takeAt(1);
        const QVTCustomersResult &result = m_state->result;
        if (result.customers.isEmpty()) {
            m_emptyText = new CrmEmptyText(u"Aucun client pour le moment."_s, m_listContent);
            column->addWidget(m_emptyText);
        } else {
            m_tiles = new CrmWrap([](qreal width) { return crmTileColumns(width); }, m_listContent);
            m_tiles->setObjectName(u"clientsCrmTiles"_s);
            QPointer<ClientsCrmTabState> state(m_state);
            for (const QVTCustomerSummary &customer : result.customers) {
                // maxSpent goes to every tile so that each spending bar is scaled against the same
                // largest spender.
                auto *tile = new ClientCrmTile(customer, result.maxSpent);
                // The summary is captured by value, so the tap still opens the right customer
                // after the result is replaced.
                tile->setTapAction([state, customer] {
                    if (state)
                        state->openClient(customer);
                });
                m_tiles->addItem(tile);
            }
            column->addWidget(m_tiles);
        }
        // The stretch keeps the tiles at the top when the list is shorter than the view.
        column->addStretch(1);
    }
    m_stack->setCurrentWidget(m_listView);
}
