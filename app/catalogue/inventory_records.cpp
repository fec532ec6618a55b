/*
 * Turns the back office's JSON maps into rayon and article records and supplies small helpers the
 * catalogue pages share: a version-4 style UUID, a picture type from a file name, a price text,
 * the success check of AJAX replies and the plain text of HTML fragments. The record builders read
 * every field through the JSON coercion helpers, so a missing or mistyped key leaves whatever
 * value those helpers give, or the default passed in. The two article readers share one field
 * reader and differ only in the price key and the extra rayon and option slots read by the editor.
 */
#include "inventory_records.h"

#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/money.h"

#include <QRandomGenerator>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

InventoryRayon InventoryRayon::fromMap(const QJsonObject &map)
{
    InventoryRayon r;
    r.id = qvtInt(map.value("id"_L1));
    r.nom = qvtStringEither(map, "nom"_L1, "name"_L1);
    r.image = qvtStringEither(map, "image"_L1, "image_url"_L1);
    r.couleur = qvtString(map.value("couleur"_L1), u"second-bg"_s);
    r.border = qvtString(map.value("border"_L1), u"defaut"_s);
    r.articles_count = qvtInt(map.value("articles_count"_L1));
    r.is_virtual = qvtBool(map.value("is_virtual"_L1), false);
    r.parent_id = qvtInt(map.value("parent_id"_L1));
    r.parent_name = qvtString(map.value("parent_name"_L1));
    r.has_children = qvtBool(map.value("has_children"_L1), false);
    return r;
}

// Id 0 together with is_virtual marks the pseudo-rayon of articles without a rayon; colour,
// border, picture and parent keep the struct's defaults.
InventoryRayon InventoryRayon::sansRayon(qint64 count, const QString &name)
{
    InventoryRayon r;
    r.id = 0;
    r.nom = name;
    r.articles_count = count;
    r.is_virtual = true;
    return r;
}

// Unlike sansRayon, this leaves is_virtual false, so the record counts as a real rayon with only
// its id, name and count set.
InventoryRayon InventoryRayon::named(qint64 id, const QString &name, qint64 count)
{
    InventoryRayon r;
    r.id = id;
    r.nom = name;
    r.articles_count = count;
    return r;
}

namespace {

// The fields the grid and the editor replies share; only the price has
// another key.
InventoryArticle inventoryArticleFrom(const QJsonObject &map, QLatin1StringView priceKey)
{
    InventoryArticle a;
    a.id = qvtInt(map.value("id"_L1));
    a.uuid = qvtString(map.value("uuid"_L1));
    a.nom = qvtString(map.value("nom"_L1));
    a.description = qvtString(map.value("description"_L1));
    a.image = qvtString(map.value("image"_L1));
    a.couleur = qvtString(map.value("couleur"_L1));
    // The price key is the caller's choice: "prix_label" for grid rows, "prix" for the editor's
    // read; a missing price reads as "0.00".
    a.prix = qvtString(map.value(priceKey), u"0.00"_s);
    a.tva = qvtString(map.value("tva"_L1), u"20"_s);
    // A missing stock counts as 1, matching the struct's default, not 0.
    a.stock = qvtInt(map.value("stock"_L1), 1);
    a.stock_mode = qvtString(map.value("stock_mode"_L1), u"available"_s);
    a.stock_label = qvtString(map.value("stock_label"_L1), u"disponible"_s);
    a.stock_class = qvtString(map.value("stock_class"_L1), u"alert-success"_s);
    a.rayon1 = qvtInt(map.value("rayon1"_L1));
    return a;
}

} // namespace

InventoryArticle InventoryArticle::fromGrid(const QJsonObject &map)
{
    return inventoryArticleFrom(map, "prix_label"_L1);
}

InventoryArticle InventoryArticle::fromGet(const QJsonObject &map)
{
    // The shared reader fills rayon1 only; the second and third rayon and the six option slots
    // come from this fuller reply alone, so grid articles keep them at 0.
    InventoryArticle a = inventoryArticleFrom(map, "prix"_L1);
    a.rayon2 = qvtInt(map.value("rayon2"_L1));
    a.rayon3 = qvtInt(map.value("rayon3"_L1));
    a.option1 = qvtInt(map.value("option1"_L1));
    a.option2 = qvtInt(map.value("option2"_L1));
    a.option3 = qvtInt(map.value("option3"_L1));
    a.option4 = qvtInt(map.value("option4"_L1));
    a.option5 = qvtInt(map.value("option5"_L1));
    a.option6 = qvtInt(map.value("option6"_L1));
    return a;
}

QString generateInventoryUuid()
{
    static const char hex[] = "0123456789abcdef";
    QRandomGenerator *random = QRandomGenerator::system();
    QString out;
    // 32 hex digits, with a dash before digits 8, 12, 16 and 20, give the 8-4-4-4-12 layout of 36
    // characters; digit 12 is the fixed version 4 and digit 16 is one of 8, 9, a or b.
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            out += u'-';
        if (i == 12)
            out += u'4';
        else if (i == 16)
            out += QLatin1Char("89ab"[random->bounded(4)]);
        else
            out += QLatin1Char(hex[random->bounded(16)]);
    }
    return out;
}

QString mimeTypeFromPath(const QString &path)
{
    // Trimmed and lower-cased first, so " photo.PNG " gives image/png; ".jpg", ".jpeg", a name
    // with no extension and any other name all give image/jpeg.
    const QString p = path.trimmed().toLower();
    if (p.endsWith(".png"_L1))
        return u"image/png"_s;
    if (p.endsWith(".webp"_L1))
        return u"image/webp"_s;
    if (p.endsWith(".gif"_L1))
        return u"image/gif"_s;
    return u"image/jpeg"_s;
}

QString inventoryPriceText(double euros)
{
    return qvtAmountText(qvtMoney(euros));
}

void requireAjaxSuccess(const QJsonObject &reply, const QString &fallback)
{
    const QJsonValue success = reply.value("success"_L1);
    if (success.isBool() && !success.toBool())
        throw QVTApiException(qvtString(reply.value("message"_L1), fallback));
}

QString inventoryStripHtml(const QString &html)
{
    static const QRegularExpression tag(u"<[^>]*>"_s);
    static const QRegularExpression spaces(u"\\s+"_s);
    QString text = html;
    // A tag becomes a space rather than nothing, so the words on each side stay apart: "a<br>b"
    // gives "a b".
    text.replace(tag, u" "_s);
    // "&amp;" goes last: "&amp;lt;" is the text "&lt;", not "<".
    text.replace("&nbsp;"_L1, " "_L1);
    text.replace("&quot;"_L1, "\""_L1);
    text.replace("&#039;"_L1, "'"_L1);
    text.replace("&lt;"_L1, "<"_L1);
    text.replace("&gt;"_L1, ">"_L1);
    text.replace("&amp;"_L1, "&"_L1);
    // Runs after the entities are decoded, so the space an "&nbsp;" turns into merges with the
    // white space around it.
    text.replace(spaces, u" "_s);
    return text.trimmed();
}
