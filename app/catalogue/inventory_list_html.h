#pragma once

// The back office's list pages as records. The HTML is parsed by gumbo in a
// table context (table rows alone are a valid fragment there); rows and
// cells are found by element, with their attributes and classes, and each
// text is taken from the element's source through inventoryStripHtml.

#include "catalogue/inventory_records.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One element of a parsed fragment.
struct InventoryHtmlElement
{
    QString tag;                         // lower case
    QHash<QString, QString> attributes;  // names lower case, values decoded
    QStringList attributeOrder;          // the names in the order the tag writes them
    QString innerSource;                 // the inner source: texts as written, tags as spaces
    QString firstChildTag;               // the first child that is not white space: its tag, "" for text
    QList<InventoryHtmlElement> children;

    QString attribute(const QString &name) const { return attributes.value(name); }
    // inventoryStripHtml of the inner source.
    QString text() const;
    // The first element below (depth first, document order) that passes.
    template<typename Pred>
    const InventoryHtmlElement *findFirst(Pred pred) const
    {
        for (const InventoryHtmlElement &child : children) {
            if (pred(child))
                return &child;
            if (const InventoryHtmlElement *found = child.findFirst(pred))
                return found;
        }
        return nullptr;
    }
};

// The element's class holds the words in this order, ignoring case (as
// "[^"]*a[^"]*b[^"]*" does).
bool inventoryHtmlClassHasInOrder(const InventoryHtmlElement &e, const QStringList &words);

// Every table row ("tr") of the fragment, in document order (rows inside
// comments are not rows).
QList<InventoryHtmlElement> inventoryHtmlRows(const QString &html);
// The whole fragment as one element (tag "").
InventoryHtmlElement inventoryHtmlFragment(const QString &html);

// The articles of an articles-list page ("article-draggable-row" rows).
QList<InventoryArticle> parseArticlesFromListHtml(const QString &html);
// The group headers of an articles-list page: rayon id → name.
QMap<qint64, QString> parseRayonNamesFromArticlesListHtml(const QString &html);
// The rayons of a rayons-list page ("rayon-row" rows), counts by rayon id.
QList<InventoryRayon> parseRayonsFromListHtml(const QString &html, const QHash<qint64, qint64> &counts);
// The colour class of an article row, from its photo's inline border colour.
QString parseArticleColorFromListRow(const QString &rowHtml);
QString parseArticleColorFromListRow(const InventoryHtmlElement &row);
