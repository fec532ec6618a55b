// The Articles page as a shell page: built with the shell's client and the
// signed-in establishment; the shell's pull-to-refresh reloads what it shows.

#include "shell_catalogue_pages.h"

#include "catalogue/inventory_articles_tab.h"
#include "shell/home_shell_state.h"
#include "shell/page_table.h"
#include "shell/shell_page.h"

#include <QPointer>

namespace {

class ShellArticlesPage : public InventoryArticlesSiteTab, public QVTShellPage
{
public:
    ShellArticlesPage(HomeShellState &state, QWidget *parent)
        : InventoryArticlesSiteTab(state.client(), state.session().entreprise, parent)
    {
    }

    QCoro::Task<> refreshFromPull() override
    {
        QPointer<InventoryArticlesSiteTabState> s(state());
        if (s)
            co_await s->refreshCurrentInventoryView();
    }
};

} // namespace

void qvtInstallCataloguePages()
{
    qvtSetShellPageFactory(ShellPage::Articles, [](HomeShellState &state, int, QWidget *parent) -> QWidget * {
        return new ShellArticlesPage(state, parent);
    });
}
