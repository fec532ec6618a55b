/*
 * Keeps one process-wide table from page id to factory and builds pages from it. An empty factory
 * removes the id's entry and any other replaces it. Building uses the id's factory, else the help
 * centre's for an unknown id whose label equals the help centre's, and falls back to a placeholder
 * showing the id's label when no factory matches or the factory returns null.
 */
#include "shell_page.h"

#include "frame/site_buttons.h"
#include "shell/page_table.h"

#include <QHash>
#include <QVBoxLayout>

namespace {

QHash<int, QVTShellPageFactory> &factories()
{
    static QHash<int, QVTShellPageFactory> table;
    return table;
}

} // namespace

void qvtSetShellPageFactory(int pageId, QVTShellPageFactory factory)
{
    if (factory)
        factories().insert(pageId, std::move(factory));
    else
        factories().remove(pageId);
}

QWidget *qvtBuildShellPage(HomeShellState &state, int pageId, QWidget *parent)
{
    auto it = factories().constFind(pageId);
    // A page id the table does not know shows the help centre.
    if (it == factories().constEnd() && qvtPageLabel(pageId) == qvtPageLabel(ShellPage::HelpCenter))
        it = factories().constFind(ShellPage::HelpCenter);
    if (it != factories().constEnd()) {
        // A factory may return null to decline the page, and the placeholder then stands in.
        if (QWidget *page = (*it)(state, pageId, parent))
            return page;
    }
    return new ShellPlaceholderPage(qvtPageLabel(pageId), parent);
}

ShellPlaceholderPage::ShellPlaceholderPage(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    setObjectName(QStringLiteral("shellPlaceholderPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(ThemeMetrics::spacing * 2, ThemeMetrics::spacing * 2, ThemeMetrics::spacing * 2,
                               ThemeMetrics::spacing * 2);
    PageTitle::Props props;
    props.text = title;
    props.style.size = 22;
    props.style.weight = 700;
    layout->addWidget(new PageTitle(props, this));
    layout->addStretch(1);
}
