#pragma once

// The catalogue pages' records: a rayon (a catalogue section, possibly a
// sub-section of another) and an article, the back office's success rule and
// the plain text of its HTML fragments.

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

struct InventoryRayon
{
    qint64 id = 0; // 0: the virtual "Sans rayon"
    QString nom;
    QString image;
    QString couleur = QStringLiteral("second-bg");
    QString border = QStringLiteral("defaut");
    qint64 articles_count = 0;
    bool is_virtual = false;
    qint64 parent_id = 0;
    QString parent_name;
    bool has_children = false;

    static InventoryRayon fromMap(const QJsonObject &map);
    // The virtual rayon gathering the articles without one.
    static InventoryRayon sansRayon(qint64 count, const QString &name = QStringLiteral("Sans rayon"));
    // A rayon known by its name alone.
    static InventoryRayon named(qint64 id, const QString &name, qint64 count);
    bool operator==(const InventoryRayon &) const = default;
};

struct InventoryArticle
{
    qint64 id = 0;
    QString uuid;
    QString nom;
    QString description;
    QString prix = QStringLiteral("0.00"); // two decimals, a dot
    QString tva = QStringLiteral("20");
    QString image;
    qint64 stock = 1;
    QString stock_mode = QStringLiteral("available");
    QString stock_label = QStringLiteral("disponible");
    QString stock_class = QStringLiteral("alert-success");
    QString couleur;
    qint64 rayon1 = 0;
    qint64 rayon2 = 0;
    qint64 rayon3 = 0;
    qint64 option1 = 0;
    qint64 option2 = 0;
    qint64 option3 = 0;
    qint64 option4 = 0;
    qint64 option5 = 0;
    qint64 option6 = 0;

    // An article of the grid replies ("prix_label" is the price read).
    static InventoryArticle fromGrid(const QJsonObject &map);
    // The whole article as the editor reads it ("prix", both rayon and option slots).
    static InventoryArticle fromGet(const QJsonObject &map);
    bool operator==(const InventoryArticle &) const = default;
};

Q_DECLARE_METATYPE(InventoryRayon)
Q_DECLARE_METATYPE(InventoryArticle)

// A price in euros as the catalogue writes it: "12.50", "-3.00".
QString inventoryPriceText(double euros);

// A new random UUID, version-4 layout, lower case (a secure random source).
QString generateInventoryUuid();
// The picture type of a file by its name: png, webp, gif, else jpeg.
QString mimeTypeFromPath(const QString &path);

// The back office's success rule: a reply whose "success" is the JSON value
// false throws QVTApiException with its "message", else the fallback (empty
// status). Anything else (missing, null, true, 0, the text "false") passes.
void requireAjaxSuccess(const QJsonObject &reply, const QString &fallback = QStringLiteral("Erreur serveur"));

// The plain text of an HTML fragment: every tag becomes a space; "&nbsp;",
// "&quot;", "&#039;", "&lt;", "&gt;" and, last, "&amp;" are decoded (so an
// escaped entity stays an entity); no other entity; white space runs become
// one space; trimmed.
QString inventoryStripHtml(const QString &html);
