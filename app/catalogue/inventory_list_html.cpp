/*
 * Turns back-office list HTML into article, rayon and rayon-name records. inventoryHtmlFragment
 * parses the text with gumbo as a tbody fragment and copies gumbo's tree into InventoryHtmlElement
 * values, with listHtmlConvert and listHtmlFill calling each other, and then frees gumbo's output,
 * so no gumbo pointer outlives the parse. inventoryHtmlRows gathers every tr of that copy. Each
 * list parser keeps the rows whose class holds its marker word, reads their ids from data
 * attributes, and finds name, photo, price and stock through findFirst predicates on tag and
 * class. Rows without a valid id are skipped, while a missing name or price falls back to a
 * placeholder.
 */
#include "inventory_list_html.h"

#include "client/json_coercion.h"

#include <gumbo.h>

#include <QJsonValue>
#include <optional>

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gumbo pieces are not null-terminated, so the length bounds the copy; the bytes are UTF-8 because
// the parse was given UTF-8.
QString listHtmlPiece(const GumboStringPiece &piece)
{
    return QString::fromUtf8(piece.data, qsizetype(piece.length));
}

// listHtmlFill and listHtmlConvert call each other, so one of them must be declared first.
InventoryHtmlElement listHtmlConvert(const GumboNode *node);

// Appends one node's children to out in order. Text, CDATA and whitespace go into innerSource as
// written. Each child element adds its own inner source padded by one space on each side. A
// comment adds a single space. firstChildTag is set by the first element, or cleared by the first
// text that is not blank; whitespace nodes and blank text never decide it.
void listHtmlFill(InventoryHtmlElement &out, const GumboVector &children)
{
    bool firstSeen = false;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE: {
            const QString text = listHtmlPiece(child->v.text.original_text);
            out.innerSource += text;
            // For "<td> <span>5</span></td>" the leading space is passed over and firstChildTag
            // becomes "span"; for "<td>5 <span>..." it stays "".
            if (!firstSeen && child->type != GUMBO_NODE_WHITESPACE && !text.trimmed().isEmpty()) {
                firstSeen = true;
                out.firstChildTag.clear();
            }
            break;
        }
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            InventoryHtmlElement element = listHtmlConvert(child);
            // The padding keeps the texts of neighbouring elements apart: "<b>a</b><b>b</b>" gives
            // " a  b ", not "ab".
            out.innerSource += u' ' + element.innerSource + u' ';
            if (!firstSeen) {
                firstSeen = true;
                out.firstChildTag = element.tag;
            }
            out.children.append(std::move(element));
            break;
        }
        case GUMBO_NODE_COMMENT:
            // The comment's content is dropped, so text or rows inside it never reach innerSource
            // or children.
            out.innerSource += u' ';
            break;
        default:
            break;
        }
    }
}

InventoryHtmlElement listHtmlConvert(const GumboNode *node)
{
    InventoryHtmlElement out;
    const GumboElement &element = node->v.element;
    // An unknown tag keeps its written name. gumbo_tag_from_original_text narrows the "<name ...>"
    // piece down to the name, which is lower-cased to match gumbo's normalised names for known
    // tags.
    if (element.tag == GUMBO_TAG_UNKNOWN) {
        GumboStringPiece name = element.original_tag;
        gumbo_tag_from_original_text(&name);
        out.tag = listHtmlPiece(name).toLower();
    } else {
        out.tag = QString::fromUtf8(gumbo_normalized_tagname(element.tag));
    }
    // Only the first occurrence of a name, compared after lower-casing, is kept, so attributeOrder
    // lists each name once.
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto *attr = static_cast<const GumboAttribute *>(element.attributes.data[i]);
        const QString name = QString::fromUtf8(attr->name).toLower();
        if (!out.attributes.contains(name)) {
            out.attributes.insert(name, QString::fromUtf8(attr->value));
            out.attributeOrder.append(name);
        }
    }
    listHtmlFill(out, element.children);
    return out;
}

// Depth first and pre-order, so rows come in document order. A row's own subtree is searched as
// well, so a row nested in a cell follows the row that holds it.
void listHtmlCollectRows(const InventoryHtmlElement &element, QList<InventoryHtmlElement> &rows)
{
    for (const InventoryHtmlElement &child : element.children) {
        if (child.tag == u"tr")
            rows.append(child);
        listHtmlCollectRows(child, rows);
    }
}

// An attribute holding a whole number written as the pattern wants: digits,
// with a leading "-" when allowed.
std::optional<qint64> listHtmlNumber(const InventoryHtmlElement &e, const QString &name, bool negative)
{
    // An absent attribute and a value off the pattern both give nullopt, so "12a", " 12" or ""
    // never reach qvtInt; "-1" passes only when negative is set.
    if (!e.attributes.contains(name))
        return std::nullopt;
    static const QRegularExpression digits(u"^\\d+$"_s);
    static const QRegularExpression signedDigits(u"^-?\\d+$"_s);
    const QString value = e.attribute(name);
    if (!(negative ? signedDigits : digits).match(value).hasMatch())
        return std::nullopt;
    return qvtInt(QJsonValue(value));
}

// This is a substring test that ignores case, so the word also matches as part of a longer class
// name.
bool listHtmlClassHas(const InventoryHtmlElement &e, const QString &word)
{
    return e.attribute(u"class"_s).contains(word, Qt::CaseInsensitive);
}

// An empty name gives "Sans rayon" for id 0 and "Rayon #7" for id 7.
QString listHtmlRayonName(qint64 id, const QString &name)
{
    if (!name.isEmpty())
        return name;
    return id == 0 ? u"Sans rayon"_s : u"Rayon #"_s + QString::number(id);
}

} // namespace

// Each word is searched after the end of the previous match. Only the class is lower-cased, so the
// words must already be lower case. {"second","fs-13"} matches "text-second fs-13" but not "fs-13
// second". An empty list matches.
bool inventoryHtmlClassHasInOrder(const InventoryHtmlElement &e, const QStringList &words)
{
    const QString cls = e.attribute(u"class"_s).toLower();
    qsizetype from = 0;
    for (const QString &w : words) {
        const qsizetype at = cls.indexOf(w, from);
        if (at < 0)
            return false;
        from = at + w.size();
    }
    return true;
}

QString InventoryHtmlElement::text() const
{
    return inventoryStripHtml(innerSource);
}

// In a tbody context a bare "<tr>...</tr>" is valid. Only the children of gumbo's root are copied,
// so the returned element keeps an empty tag.
InventoryHtmlElement inventoryHtmlFragment(const QString &html)
{
    const QByteArray utf8 = html.toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_TBODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    GumboOutput *output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    InventoryHtmlElement root;
    // When gumbo gives no usable root, the fragment is simply empty.
    if (output && output->root && output->root->type == GUMBO_NODE_ELEMENT)
        listHtmlFill(root, output->root->v.element.children);
    // Everything needed has been copied out of the tree by now, so the output can be freed.
    if (output)
        gumbo_destroy_output(&options, output);
    return root;
}

QList<InventoryHtmlElement> inventoryHtmlRows(const QString &html)
{
    QList<InventoryHtmlElement> rows;
    listHtmlCollectRows(inventoryHtmlFragment(html), rows);
    return rows;
}

// Uses the first img that carries a style. A "border: 1px solid var(--name)" rule takes
// precedence; otherwise the first var(--name) anywhere in the style is used.
QString parseArticleColorFromListRow(const InventoryHtmlElement &row)
{
    const InventoryHtmlElement *img = row.findFirst([](const InventoryHtmlElement &e) {
        return e.tag == u"img" && !e.attribute(u"style"_s).isEmpty();
    });
    if (!img)
        return {};
    // The style is lower-cased so the [a-z0-9-] capture also catches names written in capitals.
    const QString style = img->attribute(u"style"_s).toLower();
    static const QRegularExpression bordered(u"border\\s*:\\s*1px\\s*solid\\s*var\\(--([a-z0-9-]+)\\)"_s);
    static const QRegularExpression anyVar(u"var\\(--([a-z0-9-]+)\\)"_s);
    QString name = bordered.match(style).captured(1);
    if (name.isEmpty())
        name = anyVar.match(style).captured(1);
    if (name.isEmpty())
        return {};
    // Theme names and French colour names map to the same class: var(--success) and var(--vert)
    // both give "vert-bg". Any name not listed gives "".
    if (name == u"success" || name == u"vert")
        return u"vert-bg"_s;
    if (name == u"warning" || name == u"orange")
        return u"orange-bg"_s;
    if (name == u"danger" || name == u"rouge")
        return u"rouge-bg"_s;
    for (const char *plain : {"rose", "bleu", "jaune", "violet", "dark"}) {
        if (name == QLatin1String(plain))
            return name + u"-bg"_s;
    }
    return {};
}

QString parseArticleColorFromListRow(const QString &rowHtml)
{
    return parseArticleColorFromListRow(inventoryHtmlFragment(rowHtml));
}

// A row becomes an article only if its class holds article-draggable-row, its data-article-id is
// plain digits and its data-rayon-id is digits with an optional minus sign.
QList<InventoryArticle> parseArticlesFromListHtml(const QString &html)
{
    QList<InventoryArticle> out;
    static const QRegularExpression badgeClass(u"^(alert-[a-z]+)"_s, QRegularExpression::CaseInsensitiveOption);
    for (const InventoryHtmlElement &row : inventoryHtmlRows(html)) {
        if (!listHtmlClassHas(row, u"article-draggable-row"_s))
            continue;
        const auto id = listHtmlNumber(row, u"data-article-id"_s, false);
        const auto rayon = listHtmlNumber(row, u"data-rayon-id"_s, true);
        if (!id || !rayon)
            continue;
        InventoryArticle a;
        a.id = *id;
        // The list row shows no uuid, description or VAT, so these get fixed values.
        a.uuid.clear();
        a.description.clear();
        a.tva = u"20"_s;

        // The name span's class holds "second" and then "fs-13"; an empty name becomes "Article
        // #12" for id 12.
        const InventoryHtmlElement *name = row.findFirst([](const InventoryHtmlElement &e) {
            return e.tag == u"span" && inventoryHtmlClassHasInOrder(e, {u"second"_s, u"fs-13"_s});
        });
        const QString nom = name ? name->text() : QString();
        a.nom = nom.isEmpty() ? u"Article #"_s + QString::number(a.id) : nom;

        const InventoryHtmlElement *img = row.findFirst([](const InventoryHtmlElement &e) {
            return e.tag == u"img" && !e.attribute(u"src"_s).isEmpty();
        });
        a.image = img ? img->attribute(u"src"_s).trimmed() : QString();
        a.couleur = parseArticleColorFromListRow(row);

        // The price cell is a td whose first non-blank child is a span and which has some
        // attribute value containing "width:100px". The price is its first span's text with the
        // euro sign removed, then trimmed.
        const InventoryHtmlElement *priceCell = row.findFirst([](const InventoryHtmlElement &e) {
            if (e.tag != u"td" || e.firstChildTag != u"span")
                return false;
            for (auto it = e.attributes.cbegin(); it != e.attributes.cend(); ++it) {
                if (it.value().contains("width:100px"_L1, Qt::CaseInsensitive))
                    return true;
            }
            return false;
        });
        QString price;
        if (priceCell) {
            const InventoryHtmlElement *span = priceCell->findFirst([](const InventoryHtmlElement &e) {
                return e.tag == u"span";
            });
            price = span ? span->text() : QString();
            price.remove(u'€');
            price = price.trimmed();
        }
        // An empty price gives "0.00". Otherwise the text is read by qvtDouble with a default of 0
        // and formatted by inventoryPriceText.
        a.prix = price.isEmpty() ? u"0.00"_s : inventoryPriceText(qvtDouble(QJsonValue(price), 0));

        // The badge is the first span whose class begins with "alert-" plus letters; "alert-danger
        // small" yields stock_class "alert-danger".
        const InventoryHtmlElement *badge = row.findFirst([](const InventoryHtmlElement &e) {
            return e.tag == u"span" && badgeClass.match(e.attribute(u"class"_s)).hasMatch();
        });
        if (badge) {
            a.stock_class = badgeClass.match(badge->attribute(u"class"_s)).captured(1).trimmed();
            a.stock_label = badge->text();
        } else {
            a.stock_class = u"alert-success"_s;
            a.stock_label = u"disponible"_s;
        }
        // A badge with no text still reads "disponible", so the label checks below always have a
        // label to test.
        if (a.stock_label.isEmpty())
            a.stock_label = u"disponible"_s;
        const QString label = a.stock_label.toLower();
        // The article counts as unavailable when the class mentions danger or the label mentions
        // "indispo". In that case "aujourd'hui" in the label means "today" and anything else means
        // "indefinite". Here stock is only 0 or 1, never a count.
        if (a.stock_class.contains("danger"_L1, Qt::CaseInsensitive) || label.contains("indispo"_L1)) {
            a.stock = 0;
            a.stock_mode = label.contains("aujourd'hui"_L1) ? u"today"_s : u"indefinite"_s;
        } else {
            a.stock = 1;
            a.stock_mode = u"available"_s;
        }
        // A negative rayon id, allowed by the pattern, is stored as 0, the same as id 0, which
        // listHtmlRayonName names "Sans rayon".
        a.rayon1 = *rayon < 1 ? 0 : *rayon;
        out.append(a);
    }
    return out;
}

// Group header rows map a rayon id to its title. Id 0 is kept, while negative ids and rows without
// a title span are skipped. A repeated id keeps the last title, because QMap::insert replaces the
// value.
QMap<qint64, QString> parseRayonNamesFromArticlesListHtml(const QString &html)
{
    QMap<qint64, QString> out;
    for (const InventoryHtmlElement &row : inventoryHtmlRows(html)) {
        if (!listHtmlClassHas(row, u"article-group-row"_s))
            continue;
        const auto id = listHtmlNumber(row, u"data-group-rayon-id"_s, true);
        if (!id || *id < 0)
            continue;
        const InventoryHtmlElement *title = row.findFirst([](const InventoryHtmlElement &e) {
            return e.tag == u"span" && listHtmlClassHas(e, u"article-group-title"_s);
        });
        if (!title)
            continue;
        out.insert(*id, listHtmlRayonName(*id, title->text().trimmed()));
    }
    return out;
}

// A rayon row needs an id of at least 1. Its count comes from counts, defaulting to 0, and its
// name span's class holds fw-400, defaut and fs-14 in that order; an empty name becomes "Rayon
// #id".
QList<InventoryRayon> parseRayonsFromListHtml(const QString &html, const QHash<qint64, qint64> &counts)
{
    QList<InventoryRayon> out;
    for (const InventoryHtmlElement &row : inventoryHtmlRows(html)) {
        if (!listHtmlClassHas(row, u"rayon-row"_s))
            continue;
        const auto id = listHtmlNumber(row, u"data-rayon-id"_s, false);
        if (!id || *id < 1)
            continue;
        const InventoryHtmlElement *name = row.findFirst([](const InventoryHtmlElement &e) {
            return e.tag == u"span" && inventoryHtmlClassHasInOrder(e, {u"fw-400"_s, u"defaut"_s, u"fs-14"_s});
        });
        const QString nom = name ? name->text() : QString();
        out.append(InventoryRayon::named(*id, nom.isEmpty() ? u"Rayon #"_s + QString::number(*id) : nom,
                                         counts.value(*id, 0)));
    }
    return out;
}
