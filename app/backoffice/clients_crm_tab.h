#pragma once

// The customers page: the directory as tiles (orders, spending, points and
// the spending bar); a tap opens the customer's detail in place of the list
// and reports its name as the top bar's title, which closeDetail takes back.

#include "backoffice/client_crm_detail_page.h"
#include "backoffice/crm_records.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class CrmWrap;
class QLabel;
class QStackedLayout;
class QVTMobileApiClient;

class ClientsCrmTabState : public QObject
{
    Q_OBJECT
public:
    ClientsCrmTabState(QVTMobileApiClient *client, CrmTitleCallback onTitle, QObject *parent = nullptr);

    bool loading = true;
    QString error;
    QVTCustomersResult result;
    int resultVersion = 0; // grows with each stored result
    std::optional<qint64> selectedId;
    QString selectedTitle;

    QVTMobileApiClient *client() const;

    // Silent: no change until the answer, and a failure keeps the list shown
    // (a failure before any list still shows its error).
    QCoro::Task<> load(bool silent = false);
    // A tap on a tile.
    void openClient(const QVTCustomerSummary &customer);
    // The detail of a customer known by id and title (a page built again
    // over a detail that was open).
    void openClient(qint64 id, const QString &title);
    // Back to the list (and a reload); false when no detail was open.
    bool closeDetail();
    // The detail's title reports: none, or a text.
    void relayTitle(std::optional<QString> title);

Q_SIGNALS:
    void changed();

private:
    QPointer<QVTMobileApiClient> m_client;
    CrmTitleCallback m_onTitle;
    int m_loadTicket = 0;
};

class ClientsCrmTab : public QWidget
{
    Q_OBJECT
public:
    ClientsCrmTab(QVTMobileApiClient *client, CrmTitleCallback onTitle, QWidget *parent = nullptr);

    ClientsCrmTabState *state() const { return m_state; }
    // The detail while one is open, else null.
    ClientCrmDetailPage *detailPage() const { return m_detail; }
    // The tile grid of the list, null before the list is shown.
    CrmWrap *tileGrid() const { return m_tiles; }
    // The theme changed: an open customer holding changes not saved yet (or
    // a save on its way) is built again in the new palette with them, and the
    // list later; false otherwise, as a page built anew opens the same
    // customer again and loses nothing.
    bool restyleViews();

private:
    void renderState();
    void buildList();

    ClientsCrmTabState *m_state = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_listView = nullptr;
    QWidget *m_listContent = nullptr;
    CrmWrap *m_tiles = nullptr;
    QWidget *m_emptyText = nullptr;
    int m_shownVersion = -1;
    QPointer<ClientCrmDetailPage> m_detail;
    qint64 m_detailId = 0;
};
