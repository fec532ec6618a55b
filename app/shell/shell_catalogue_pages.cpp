// The Articles page as a shell page: built with the shell's client and the
// signed-in establishment; the shell's pull-to-refresh reloads what it shows.

#include "shell_catalogue_pages.h"

#include "catalogue/inventory_articles_tab.h"
#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "catalogue/inventory_options_tab.h"
#include "catalogue/inventory_rayons_tab.h"
#include "shell/mobile_api_client_virtual_restaurants.h"
#include "shell/virtual_restaurant.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_page.h"

#include <QPointer>

namespace {

QCoro::Task<QList<InventoryBrand>> shellCatalogueBrands(QPointer<QVTMobileApiClient> client);

class ShellArticlesPage : public InventoryArticlesSiteTab, public QVTShellPage
{
public:
    ShellArticlesPage(HomeShellState &state, QWidget *parent)
        : InventoryArticlesSiteTab(state.client(), state.session().entreprise, parent)
    {
        QPointer<QVTMobileApiClient> client(state.client());
        this->state()->brandsProvider = [client] { return shellCatalogueBrands(client); };
    }

    // The page repaints itself when the theme changes: it stays as it is.
    bool restyle() override { return true; }

    QCoro::Task<> refreshFromPull() override
    {
        QPointer<InventoryArticlesSiteTabState> s(state());
        if (s)
            co_await s->refreshCurrentInventoryView();
    }

    QCoro::Task<> refreshSilently() override
    {
        QPointer<InventoryArticlesSiteTabState> s(state());
        if (s)
            co_await s->refreshSilently();
    }
};

// The establishment's marketplace brands, for the editors' links.
QCoro::Task<QList<InventoryBrand>> shellCatalogueBrands(QPointer<QVTMobileApiClient> client)
{
    if (!client)
        throw qvtClientClosedFailure();
    auto pending = fetchVirtualRestaurants(*client);
    const QList<QVTVirtualRestaurant> list = co_await std::move(pending);
    QList<InventoryBrand> out;
    for (const QVTVirtualRestaurant &r : list)
        out.append({r.uuid, r.name, r.platform});
    co_return out;
}

class ShellOptionsPage : public InventoryOptionsTab, public QVTShellPage
{
public:
    ShellOptionsPage(HomeShellState &state, QWidget *parent)
        : InventoryOptionsTab(state.client(), parent)
    {
        QPointer<QVTMobileApiClient> client(state.client());
        this->state()->brandsProvider = [client] { return shellCatalogueBrands(client); };
    }

    // The page repaints itself when the theme changes: it stays as it is.
    bool restyle() override { return true; }

    QCoro::Task<> refreshFromPull() override
    {
        QPointer<InventoryOptionsTabState> s(state());
        if (s)
            co_await s->load();
    }

    QCoro::Task<> refreshSilently() override
    {
        QPointer<InventoryOptionsTabState> s(state());
        if (s && !s->draggingGroupId && !s->draggingOptionId)
            co_await s->load(true);
    }
};

// The Rayons page; the pull-to-refresh reloads its current page.
class ShellRayonsPage : public InventoryRayonsTab, public QVTShellPage
{
public:
    ShellRayonsPage(HomeShellState &state, QWidget *parent)
        : InventoryRayonsTab(state.client(), state.session().entreprise, parent)
    {
    }

    // The page repaints itself when the theme changes: it stays as it is.
    bool restyle() override { return true; }

    QCoro::Task<> refreshFromPull() override
    {
        QPointer<InventoryRayonsTabState> s(state());
        if (s)
            co_await s->reloadCurrentPage();
    }

    QCoro::Task<> refreshSilently() override
    {
        QPointer<InventoryRayonsTabState> s(state());
        if (s)
            co_await s->refreshSilently();
    }
};

} // namespace

void qvtInstallCataloguePages()
{
    qvtSetShellPageFactory(ShellPage::Articles, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellArticlesPage(state, parent);
    });
    qvtSetShellPageFactory(ShellPage::Rayons, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellRayonsPage(state, parent);
    });
    qvtSetShellPageFactory(ShellPage::Options, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellOptionsPage(state, parent);
    });
}
