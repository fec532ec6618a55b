#pragma once

// The list view of the Articles page: one page of the establishment's
// article list as a table grouped by each article's first rayon, with price,
// VAT, stock and the row actions, a pager, and two drags — articles inside
// their group, groups (rayons) among their siblings. The operations on the
// page state live in inventory_articles_list.cpp too.

#include "catalogue/inventory_articles_state.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QVTCardActionButton;
class QVTLongPressDragController;

// The group an article of a list page belongs to: its first rayon, or 0.
qint64 inventoryListGroupKey(const InventoryArticle &article);

// The table's width and its five columns for the width available: the table
// is max(770, available − 20) wide and the extra E beyond 770 is shared out.
struct InventoryListColumns
{
    double table = 770;
    double article = 220;
    double price = 100;
    double vat = 100;
    double stock = 170;
    double actions = 180;
};
InventoryListColumns inventoryListColumns(double availableWidth);

// The ring of an article's picture: from its colour class ("vert-bg",
// "success"…), the primary text tone when it has none.
QColor listArticleImageBorderColor(const InventoryArticle &article, bool dark);

class InventoryArticlesList : public QWidget
{
    Q_OBJECT
public:
    explicit InventoryArticlesList(InventoryArticlesSiteTabState *state, QWidget *parent = nullptr);

    // The row's edit action (the article editor); nothing by default.
    void setEditArticle(std::function<void(const InventoryArticle &)> edit) { m_edit = std::move(edit); }
    QVTLongPressDragController *drag() const { return m_drag; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The table's content (rows, or the empty text) laid out at the width available.
    void buildArticlesListTable();
    // The columns the table was last laid out with.
    const InventoryListColumns &columns() const { return m_columns; }
    // A row or header by object name ("list-article-drag-12", "list-rayon-drag-3").
    QWidget *row(const QString &name) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildArticlesListGroupHeaderRow(const InventoryArticlesListGroup &group, bool dark);
    QWidget *buildArticlesListArticleRow(const InventoryArticle &article, qint64 groupKey, bool dark);
    // Sets a kept row's cells to the current column widths.
    void applyColumns(QWidget *row) const;
    QString rowSignature(bool header, const InventoryArticle &article, const InventoryArticlesListGroup &group,
                         bool dark) const;
    void registerArticleRow(QWidget *row, qint64 articleId, qint64 groupKey);
    void registerHeaderRow(QWidget *row, qint64 rayonId);
    void buildPager(bool dark);

    QPointer<InventoryArticlesSiteTabState> m_state;
    std::function<void(const InventoryArticle &)> m_edit;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QWidget *m_table = nullptr;
    QVBoxLayout *m_tableLayout = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_pager = nullptr;
    QVTCardActionButton *m_previous = nullptr;
    QVTCardActionButton *m_next = nullptr;
    QLabel *m_pageText = nullptr;
    QVTLongPressDragController *m_drag = nullptr;
    QHash<QString, QWidget *> m_rows;        // row key → row
    QHash<QString, QString> m_signatures;    // row key → what it shows
    InventoryListColumns m_columns;
};
