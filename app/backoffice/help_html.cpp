#include "backoffice/help_html.h"

#include "backoffice/support_ticket_detail_page.h"
#include "client/notices.h"
#include "frame/article_image.h"
#include "frame/flow_layout.h"
#include "frame/icons.h"

#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <gumbo.h>

#include <algorithm>
#include <initializer_list>

using namespace Qt::Literals::StringLiterals;

// ---- the tree ------------------------------------------------------------------

bool QVTHelpHtmlNode::hasAttribute(const QString &name) const
{
    for (const auto &a : attributes) {
        if (a.first == name)
            return true;
    }
    return false;
}

QString QVTHelpHtmlNode::attribute(const QString &name) const
{
    for (const auto &a : attributes) {
        if (a.first == name)
            return a.second;
    }
    return {};
}

namespace {

QString helpHtmlTagName(const GumboElement &element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromUtf8(gumbo_normalized_tagname(element.tag)).toLower();
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

// The parsed tree as our nodes: an element at the depth limit becomes its
// text; past the node limit the conversion gives up.
class HelpHtmlConversion
{
public:
    bool overflowed() const { return m_overflowed; }

    void children(const GumboVector &from, QList<QVTHelpHtmlNode> &to, int depth)
    {
        for (unsigned i = 0; i < from.length && !m_overflowed; ++i) {
            const auto *child = static_cast<const GumboNode *>(from.data[i]);
            if (child->type != GUMBO_NODE_COMMENT)
                to.append(node(child, depth));
        }
    }

private:
    QVTHelpHtmlNode node(const GumboNode *from, int depth)
    {
        QVTHelpHtmlNode out;
        if (++m_nodes > kHelpHtmlMaxNodes) {
            m_overflowed = true;
            return out;
        }
        if (from->type == GUMBO_NODE_ELEMENT || from->type == GUMBO_NODE_TEMPLATE) {
            if (depth >= kHelpHtmlMaxDepth) {
                out.text = flattened(from);
                return out;
            }
            const GumboElement &element = from->v.element;
            out.element = true;
            out.tag = helpHtmlTagName(element);
            for (unsigned i = 0; i < element.attributes.length; ++i) {
                const auto *a = static_cast<const GumboAttribute *>(element.attributes.data[i]);
                out.attributes.append({QString::fromUtf8(a->name).toLower(), QString::fromUtf8(a->value)});
            }
            children(element.children, out.children, depth + 1);
            return out;
        }
        if (from->type == GUMBO_NODE_TEXT || from->type == GUMBO_NODE_WHITESPACE || from->type == GUMBO_NODE_CDATA)
            out.text = QString::fromUtf8(from->v.text.text);
        return out;
    }

    // The text under an element, in order, without recursion (scripts and
    // styles left out).
    static QString flattened(const GumboNode *root)
    {
        QString text;
        QList<const GumboNode *> pending{root};
        while (!pending.isEmpty()) {
            const GumboNode *n = pending.takeLast();
            if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
                text += QString::fromUtf8(n->v.text.text);
                continue;
            }
            if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE)
                continue;
            const GumboTag tag = n->v.element.tag;
            if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || n->type == GUMBO_NODE_TEMPLATE)
                continue;
            const GumboVector &kids = n->v.element.children;
            for (unsigned i = kids.length; i > 0; --i)
                pending.append(static_cast<const GumboNode *>(kids.data[i - 1]));
        }
        return text;
    }

    int m_nodes = 0;
    bool m_overflowed = false;
};

const GumboNode *helpHtmlBody(const GumboNode *root)
{
    if (!root || root->type != GUMBO_NODE_ELEMENT)
        return nullptr;
    const GumboVector &children = root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY)
            return child;
    }
    return nullptr;
}

bool helpHtmlVoid(const QString &tag)
{
    static const QStringList voids{u"area"_s, u"base"_s, u"br"_s,    u"col"_s,   u"embed"_s,  u"hr"_s,  u"img"_s,
                                   u"input"_s, u"link"_s, u"meta"_s, u"param"_s, u"source"_s, u"track"_s, u"wbr"_s};
    return voids.contains(tag);
}

QString helpHtmlEscapeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += "&amp;"_L1;
        else if (c == u'<')
            out += "&lt;"_L1;
        else if (c == u'>')
            out += "&gt;"_L1;
        else if (c == QChar(0xA0))
            out += "&nbsp;"_L1;
        else
            out += c;
    }
    return out;
}

void helpHtmlWrite(const QVTHelpHtmlNode &node, QString &out)
{
    if (!node.element) {
        out += helpHtmlEscapeText(node.text);
        return;
    }
    out += u'<' + node.tag;
    for (const auto &a : node.attributes) {
        QString value = a.second;
        value.replace(u'&', "&amp;"_L1).replace(u'"', "&quot;"_L1);
        out += u' ' + a.first + "=\""_L1 + value + u'"';
    }
    out += u'>';
    if (helpHtmlVoid(node.tag))
        return;
    for (const QVTHelpHtmlNode &child : node.children)
        helpHtmlWrite(child, out);
    out += "</"_L1 + node.tag + u'>';
}

void helpHtmlCollectText(const QVTHelpHtmlNode &node, QString &out)
{
    if (!node.element) {
        out += node.text;
        return;
    }
    for (const QVTHelpHtmlNode &child : node.children)
        helpHtmlCollectText(child, out);
}

// ---- bounding the markup before parsing ---------------------------------------------
//
// The parser's work grows with the nesting of what it reads (each tag looks
// through the open elements), and inline formatting left open is copied again
// at every new block. So before parsing, one pass over the tags follows the
// open elements much as the parser will (implied ends of paragraphs, list
// items and cells, ends matched through the scopes the parser honours) and
// leaves out the tags that would open elements past the depth limit, or
// formatting past its own limit, with their end tags; their text stays.

constexpr int kHelpHtmlMaxOpenFormatting = 32; // formatting elements carried on at once
constexpr int kHelpHtmlMaxReopened = 10000;     // copies the parser makes to carry them on

bool helpHtmlAsciiAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool helpHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

bool helpHtmlIn(const QString &tag, std::initializer_list<QLatin1StringView> names)
{
    return std::any_of(names.begin(), names.end(), [&tag](QLatin1StringView n) { return tag == n; });
}

// What the parser makes of an HTML tag name, as bits.
enum HelpHtmlKind : quint32 {
    Formatting = 1u << 0,      // inline formatting, carried on past misnesting
    NoChildren = 1u << 1,      // closed at once
    RawText = 1u << 2,         // text up to its end tag
    ClosesParagraph = 1u << 3, // its start tag ends an open paragraph
    BlockEnd = 1u << 4,        // its end tag closes up to it within the scope
    TablePart = 1u << 5,
    BreaksOut = 1u << 6,       // its start tag leaves SVG or MathML
    Heading = 1u << 7,
    Boundary = 1u << 8,        // limits the scope of end tags
    Special = 1u << 9,         // stops an unknown end tag
    Integration = 1u << 10,    // in SVG or MathML: holds HTML again (and bounds the scope)
};

quint32 helpHtmlKind(const QString &tag)
{
    static const QHash<QString, quint32> kinds = [] {
        QHash<QString, quint32> k;
        const auto add = [&k](std::initializer_list<const char *> names, quint32 bits) {
            for (const char *n : names)
                k[QString::fromLatin1(n)] |= bits;
        };
        add({"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"},
            Formatting);
        add({"area", "base", "basefont", "bgsound", "br", "col", "embed", "hr", "img", "image", "input", "keygen",
             "link", "meta", "param", "source", "track", "wbr", "frame", "menuitem"},
            NoChildren);
        add({"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"}, RawText);
        add({"h1", "h2", "h3", "h4", "h5", "h6"}, Heading | ClosesParagraph | BreaksOut);
        add({"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
             "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
             "section", "summary", "ul", "pre", "listing", "form", "hr", "xmp", "li", "dd", "dt"},
            ClosesParagraph);
        add({"address", "article", "aside", "blockquote", "button", "center", "details", "dialog", "dir", "div",
             "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "listing", "main", "menu", "nav",
             "ol", "pre", "section", "summary", "ul", "dd", "dt", "applet", "marquee", "object"},
            BlockEnd);
        add({"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption", "colgroup"}, TablePart);
        add({"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em", "embed",
             "head", "hr", "i", "img", "li", "listing", "menu", "meta", "nobr", "ol", "p", "pre", "ruby", "s",
             "small", "span", "strong", "strike", "sub", "sup", "table", "tt", "u", "ul", "var", "font"},
            BreaksOut);
        add({"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"}, Boundary);
        for (auto it = k.begin(); it != k.end(); ++it) {
            if (*it & (Boundary | ClosesParagraph | BlockEnd | TablePart | NoChildren))
                *it |= Special;
        }
        add({"body", "frameset", "head", "noscript", "plaintext", "select", "li"}, Special);
        add({"foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"}, Integration);
        return k;
    }();
    return kinds.value(tag);
}

class HelpHtmlBounds
{
public:
    HelpHtmlBounds(const QString &html, int maxDepth)
        : m_s(html)
        , m_maxDepth(std::max(1, maxDepth))
    {
    }

    // The markup to parse; none when it would make the parser copy formatting
    // elements past the limit.
    std::optional<QString> run()
    {
        const qsizetype n = m_s.size();
        qsizetype i = 0;
        while (i < n) {
            if (m_reopened > kHelpHtmlMaxReopened)
                return std::nullopt;
            const qsizetype lt = m_s.indexOf(u'<', i);
            if (lt < 0 || lt + 1 >= n) {
                if (lt != i && i < n)
                    reopen();
                break;
            }
            if (lt > i)
                reopen(); // text before the tag
            i = lt;
            const QChar next = m_s.at(i + 1);
            const QStringView at = QStringView(m_s).mid(i);
            if (at.startsWith(u"<!--")) {
                i = commentEnd(i + 4);
            } else if (foreignContext() && at.startsWith(u"<![CDATA[")) {
                const qsizetype close = m_s.indexOf("]]>"_L1, i + 9);
                i = close < 0 ? n : close + 3;
            } else if (next == u'!' || next == u'?') {
                i = bogusEnd(i + 2);
            } else if (next == u'/') {
                if (i + 2 < n && helpHtmlAsciiAlpha(m_s.at(i + 2))) {
                    Tag tag;
                    if (!readTag(i, i + 2, tag))
                        break;
                    endTag(tag);
                    i = tag.end;
                } else if (i + 2 < n && m_s.at(i + 2) == u'>') {
                    i += 3;
                } else {
                    i = bogusEnd(i + 2);
                }
            } else if (helpHtmlAsciiAlpha(next)) {
                Tag tag;
                if (!readTag(i, i + 1, tag))
                    break;
                i = tag.end;
                const Outcome outcome = startTag(tag);
                if (outcome == Outcome::RawText)
                    i = rawTextEnd(i, tag.name);
                else if (outcome == Outcome::TextToTheEnd)
                    break;
            } else {
                ++i;
            }
        }
        if (m_reopened > kHelpHtmlMaxReopened)
            return std::nullopt;
        if (m_left.isEmpty())
            return m_s;
        QString out;
        out.reserve(m_s.size());
        qsizetype from = 0;
        for (const auto &[begin, end] : std::as_const(m_left)) {
            out += QStringView(m_s).mid(from, begin - from);
            from = end;
        }
        out += QStringView(m_s).mid(from);
        return out;
    }

private:
    struct Tag
    {
        QString name;
        qsizetype begin = 0;
        qsizetype end = 0;
        bool selfClosing = false;
        qsizetype nameEnd = 0; // its attributes run from here to the end
        quint32 kind = 0;      // HelpHtmlKind bits of its name
    };
    struct Open
    {
        QString tag;
        bool foreign = false; // an SVG or MathML element
        bool integration = false; // its children are HTML again
        int active = 0;           // a formatting element: its entry in m_active
        quint32 kind = 0;         // HelpHtmlKind bits (SVG and MathML: Boundary and Special where HTML comes back)
    };
    // A formatting element the parser carries on: opened again, as a copy,
    // before the next text once something closed it without its end tag.
    struct Active
    {
        QString tag;
        quint32 kind = 0;
        QString attributes; // as written
        int id = 0;
        bool open = true; // among the open elements
    };
    enum class Outcome { Normal, RawText, TextToTheEnd };

    qsizetype commentEnd(qsizetype from) const
    {
        const qsizetype n = m_s.size();
        if (from < n && m_s.at(from) == u'>')
            return from + 1;
        if (from + 1 < n && m_s.at(from) == u'-' && m_s.at(from + 1) == u'>')
            return from + 2;
        qsizetype a = m_s.indexOf("-->"_L1, from);
        qsizetype b = m_s.indexOf("--!>"_L1, from);
        if (a < 0 && b < 0)
            return n;
        if (a < 0 || (b >= 0 && b < a))
            return b + 4;
        return a + 3;
    }

    qsizetype bogusEnd(qsizetype from) const
    {
        const qsizetype gt = m_s.indexOf(u'>', from);
        return gt < 0 ? m_s.size() : gt + 1;
    }

    // Whether "<" + prefix + name (any case) followed by a space, "/" or ">"
    // (or the end) stands at j.
    bool tagAt(qsizetype j, QLatin1StringView prefix, const QString &name) const
    {
        const QStringView rest = QStringView(m_s).mid(j);
        const qsizetype len = 1 + prefix.size() + name.size();
        if (rest.size() < len || rest.at(0) != u'<' || !rest.mid(1, prefix.size()).startsWith(prefix)
            || rest.mid(1 + prefix.size(), name.size()).compare(name, Qt::CaseInsensitive) != 0)
            return false;
        if (rest.size() == len)
            return true;
        const QChar after = rest.at(len);
        return helpHtmlSpace(after) || after == u'/' || after == u'>';
    }

    // From the end of a raw text element's start tag to its end tag (a
    // script's text may hide "</script>" inside "<!--<script>...-->").
    qsizetype rawTextEnd(qsizetype from, const QString &name) const
    {
        const qsizetype n = m_s.size();
        if (name != "script"_L1) {
            for (qsizetype at = m_s.indexOf("</"_L1, from); at >= 0; at = m_s.indexOf("</"_L1, at + 2)) {
                if (tagAt(at, "/"_L1, name))
                    return at;
            }
            return n;
        }
        enum class State { Data, Escaped, DoubleEscaped } state = State::Data;
        qsizetype j = from;
        while (j < n) {
            const QStringView rest = QStringView(m_s).mid(j);
            switch (state) {
            case State::Data:
                if (rest.startsWith(u"<!--")) {
                    state = State::Escaped;
                    j += 2; // its dashes may end it at once ("<!-->")
                    continue;
                }
                if (tagAt(j, "/"_L1, name))
                    return j;
                break;
            case State::Escaped:
                if (rest.startsWith(u"-->")) {
                    state = State::Data;
                    j += 3;
                    continue;
                }
                if (tagAt(j, "/"_L1, name))
                    return j;
                if (tagAt(j, ""_L1, name)) {
                    state = State::DoubleEscaped;
                    j += 7;
                    continue;
                }
                break;
            case State::DoubleEscaped:
                if (rest.startsWith(u"-->")) {
                    state = State::Data;
                    j += 3;
                    continue;
                }
                if (tagAt(j, "/"_L1, name)) {
                    state = State::Escaped;
                    j += 8;
                    continue;
                }
                break;
            }
            ++j;
        }
        return n;
    }

    // A tag from '<' with its name starting at nameAt, its attributes read as
    // the parser reads them (quoted values may hold '>'). False at the end of
    // the text inside the tag (the parser drops such a tag).
    bool readTag(qsizetype begin, qsizetype nameAt, Tag &tag) const
    {
        const qsizetype n = m_s.size();
        qsizetype j = nameAt;
        while (j < n && !helpHtmlSpace(m_s.at(j)) && m_s.at(j) != u'/' && m_s.at(j) != u'>')
            ++j;
        tag.name = m_s.mid(nameAt, j - nameAt).toLower();
        tag.begin = begin;
        tag.nameEnd = j;
        tag.kind = helpHtmlKind(tag.name);
        enum class State { BeforeName, Name, AfterName, BeforeValue, AfterQuoted } state = State::BeforeName;
        while (j < n) {
            const QChar c = m_s.at(j);
            switch (state) {
            case State::BeforeName:
            case State::AfterName:
                if (helpHtmlSpace(c)) {
                    ++j;
                } else if (c == u'/') {
                    ++j;
                    if (j < n && m_s.at(j) == u'>') {
                        tag.selfClosing = true;
                        tag.end = j + 1;
                        return true;
                    }
                    state = State::BeforeName;
                } else if (c == u'>') {
                    tag.end = j + 1;
                    return true;
                } else if (c == u'=' && state == State::AfterName) {
                    ++j;
                    state = State::BeforeValue;
                } else {
                    ++j; // the first character of a name, '=' included
                    state = State::Name;
                }
                break;
            case State::Name:
                if (helpHtmlSpace(c) || c == u'/' || c == u'>') {
                    state = State::AfterName;
                } else if (c == u'=') {
                    ++j;
                    state = State::BeforeValue;
                } else {
                    ++j;
                }
                break;
            case State::BeforeValue:
                if (helpHtmlSpace(c)) {
                    ++j;
                } else if (c == u'"' || c == u'\'') {
                    const qsizetype close = m_s.indexOf(c, j + 1);
                    if (close < 0)
                        return false;
                    j = close + 1;
                    state = State::AfterQuoted;
                } else if (c == u'>') {
                    tag.end = j + 1;
                    return true;
                } else {
                    while (j < n && !helpHtmlSpace(m_s.at(j)) && m_s.at(j) != u'>')
                        ++j;
                    state = State::BeforeName;
                }
                break;
            case State::AfterQuoted:
                state = State::BeforeName; // the next character starts over
                break;
            }
        }
        return false;
    }

    void leaveOut(const Tag &tag) { m_left.append({tag.begin, tag.end}); }

    bool foreignContext() const
    {
        return !m_open.isEmpty() && m_open.last().foreign && !m_open.last().integration;
    }

    // Pops up to and including the element at index at.
    void popTo(qsizetype at)
    {
        while (m_open.size() > at)
            removeLast();
    }

    void removeLast()
    {
        if (const int id = m_open.last().active) {
            for (Active &a : m_active) {
                if (a.id == id)
                    a.open = false;
            }
        }
        m_open.removeLast();
    }

    // Before text and inline tags the parser opens again every formatting
    // element still carried on that is no longer open.
    void reopen()
    {
        if (foreignContext())
            return;
        for (Active &a : m_active) {
            if (a.open)
                continue;
            a.open = true;
            ++m_reopened;
            m_open.append(element(a.tag, a.kind, false, false, a.id));
        }
    }

    qsizetype activeIndex(const QString &tag) const
    {
        for (qsizetype k = m_active.size() - 1; k >= 0; --k) {
            if (m_active.at(k).tag == tag)
                return k;
        }
        return -1;
    }

    static bool scopeBoundary(const Open &e) { return e.kind & Boundary; }
    static bool special(const Open &e) { return e.kind & Special; }

    static Open element(const QString &tag, quint32 kind, bool foreign, bool integration, int active = 0)
    {
        return Open{tag, foreign, integration, active,
                    foreign ? (integration ? Boundary | Special : 0u) : (kind & ~quint32(Integration))};
    }

    // The index of the nearest open element the predicate matches, walking
    // down from the current one and stopping (-1) at the first one that
    // stops holds.
    template <typename Match, typename Stop>
    qsizetype find(Match match, Stop stop) const
    {
        for (qsizetype k = m_open.size() - 1; k >= 0; --k) {
            if (match(m_open.at(k)))
                return k;
            if (stop(m_open.at(k)))
                return -1;
        }
        return -1;
    }

    void closeParagraph()
    {
        const qsizetype at = find([](const Open &e) { return !e.foreign && e.tag == "p"_L1; },
                                  [](const Open &e) { return scopeBoundary(e) || e.tag == "button"_L1; });
        if (at >= 0)
            popTo(at);
    }

    void impliedEnds(const QString &t, quint32 k)
    {
        const auto html = [](const Open &e) { return !e.foreign; };
        if (t == "li"_L1 || t == "dd"_L1 || t == "dt"_L1) {
            const bool item = t == "li"_L1;
            const qsizetype at = find(
                [&](const Open &e) {
                    return html(e) && (item ? e.tag == "li"_L1 : (e.tag == "dd"_L1 || e.tag == "dt"_L1));
                },
                [](const Open &e) {
                    return special(e) && !helpHtmlIn(e.tag, {"address"_L1, "div"_L1, "p"_L1});
                });
            if (at >= 0)
                popTo(at);
        }
        if ((k & ClosesParagraph))
            closeParagraph();
        if ((k & Heading) && !m_open.isEmpty() && !m_open.last().foreign && (m_open.last().kind & Heading))
            removeLast();
        if ((t == "option"_L1 || t == "optgroup"_L1) && !m_open.isEmpty() && m_open.last().tag == "option"_L1)
            removeLast();
        const auto tableScope = [](const Open &e) {
            return !e.foreign && helpHtmlIn(e.tag, {"html"_L1, "table"_L1, "template"_L1});
        };
        if (t == "td"_L1 || t == "th"_L1 || t == "tr"_L1) {
            const bool row = t == "tr"_L1;
            const qsizetype at = find(
                [&](const Open &e) {
                    return html(e) && (row ? e.tag == "tr"_L1 : (e.tag == "td"_L1 || e.tag == "th"_L1));
                },
                tableScope);
            if (at >= 0)
                popTo(at);
        }
        if (helpHtmlIn(t, {"tbody"_L1, "thead"_L1, "tfoot"_L1, "caption"_L1, "colgroup"_L1})) {
            const qsizetype at = find([&](const Open &e) { return html(e) && e.tag == "table"_L1; },
                                      [](const Open &e) { return !e.foreign && e.tag == "template"_L1; });
            if (at >= 0)
                popTo(at + 1);
        }
    }

    Outcome startTag(const Tag &tag)
    {
        const QString &t = tag.name;
        const quint32 k = tag.kind;
        bool foreign = false;
        if (foreignContext()) {
            if ((k & BreaksOut)) {
                while (foreignContext())
                    removeLast();
            } else {
                foreign = true;
            }
        }
        if (!foreign && (t == "svg"_L1 || t == "math"_L1))
            foreign = true;
        if (foreign) {
            if (!tag.selfClosing)
                push(tag, true);
            return Outcome::Normal;
        }
        if (helpHtmlIn(t, {"html"_L1, "head"_L1, "body"_L1}))
            return Outcome::Normal;
        if (t == "plaintext"_L1)
            return Outcome::TextToTheEnd;
        impliedEnds(t, k);
        if (!(k & ClosesParagraph) && !(k & TablePart) && t != "hr"_L1)
            reopen();
        if ((k & RawText))
            return Outcome::RawText; // kept whatever the depth: it holds no tags
        if ((k & NoChildren))
            return Outcome::Normal;
        if ((k & Formatting)) {
            if ((t == "a"_L1 || t == "nobr"_L1) && activeIndex(t) >= 0)
                endTag(Tag{t, 0, 0, false, 0, k}, false); // a link inside a link ends the first
            if (m_active.size() >= kHelpHtmlMaxOpenFormatting) {
                leaveOut(tag);
                ++m_leftOpen[t];
                return Outcome::Normal;
            }
            if (push(tag, false)) {
                // As the parser does, three alike at most are carried on: the
                // oldest one goes (it stays open).
                const QString attributes =
                    QStringView(m_s).mid(tag.nameEnd, tag.end - 1 - tag.nameEnd).trimmed().toString();
                qsizetype alike = 0;
                qsizetype oldest = -1;
                for (qsizetype k = m_active.size() - 1; k >= 0; --k) {
                    if (m_active.at(k).tag == t && m_active.at(k).attributes == attributes) {
                        ++alike;
                        oldest = k;
                    }
                }
                if (alike >= 3) {
                    const int id = m_active.at(oldest).id;
                    for (Open &e : m_open) {
                        if (e.active == id)
                            e.active = 0;
                    }
                    m_active.removeAt(oldest);
                }
                m_open.last().active = ++m_lastActive;
                m_active.append(Active{t, k, attributes, m_lastActive, true});
            }
            return Outcome::Normal;
        }
        push(tag, false);
        return Outcome::Normal;
    }

    bool push(const Tag &tag, bool foreign)
    {
        if (m_open.size() >= m_maxDepth) {
            leaveOut(tag);
            ++m_leftOpen[tag.name];
            return false;
        }
        const bool integration = foreign && !m_open.isEmpty() && m_open.last().foreign
            && (tag.kind & Integration);
        const Open e = element(tag.name, tag.kind, foreign, integration);
        m_open.append(e);
        return true;
    }

    // written: the tag is in the text (not one the parser implies).
    void endTag(const Tag &tag, bool written = true)
    {
        const QString &t = tag.name;
        const quint32 k = tag.kind;
        if (auto left = m_leftOpen.find(t); written && left != m_leftOpen.end() && *left > 0) {
            --*left;
            leaveOut(tag);
            return;
        }
        if (foreignContext()) {
            for (qsizetype k = m_open.size() - 1; k >= 0 && m_open.at(k).foreign; --k) {
                if (m_open.at(k).tag == t) {
                    popTo(k);
                    return;
                }
            }
        }
        const auto named = [&t](const Open &e) { return !e.foreign && e.tag == t; };
        qsizetype at = -1;
        if (helpHtmlIn(t, {"html"_L1, "head"_L1, "body"_L1, "br"_L1, "form"_L1}) || (k & RawText)
            || (k & NoChildren)) {
            return;
        } else if (t == "p"_L1) {
            at = find(named, [](const Open &e) { return scopeBoundary(e) || e.tag == "button"_L1; });
        } else if (t == "li"_L1) {
            at = find(named, [](const Open &e) { return scopeBoundary(e) || helpHtmlIn(e.tag, {"ol"_L1, "ul"_L1}); });
        } else if ((k & Heading)) {
            at = find([](const Open &e) { return !e.foreign && (e.kind & Heading); }, scopeBoundary);
        } else if ((k & TablePart)) {
            at = find(named, [](const Open &e) {
                return !e.foreign && helpHtmlIn(e.tag, {"html"_L1, "table"_L1, "template"_L1});
            });
            if (at < 0 && t == "table"_L1)
                at = find(named, [](const Open &e) { return !e.foreign && e.tag == "template"_L1; });
        } else if ((k & BlockEnd)) {
            at = find(named, scopeBoundary);
        } else {
            at = find(named, special);
        }
        if ((k & Formatting)) {
            const qsizetype entry = activeIndex(t);
            if (entry >= 0) {
                const int id = m_active.at(entry).id;
                if (!m_active.at(entry).open) {
                    m_active.removeAt(entry); // closed already: no longer carried on
                    return;
                }
                const qsizetype own = find([id](const Open &e) { return e.active == id; },
                                           [](const Open &e) { return special(e); });
                if (own < 0)
                    return; // past a block: the parser moves things about, no deeper
                m_active.removeAt(entry);
                popTo(own);
                return;
            }
        }
        if (at >= 0)
            popTo(at);
    }

    const QString &m_s;
    const int m_maxDepth;
    QList<Open> m_open;
    QList<QPair<qsizetype, qsizetype>> m_left; // tags left out: [begin, end)
    QHash<QString, int> m_leftOpen;            // start tags left out, by name, whose end tag is still to come
    QList<Active> m_active;
    int m_lastActive = 0;
    int m_reopened = 0;
};

} // namespace

QList<QVTHelpHtmlNode> qvtHelpHtmlParse(const QString &html, bool *refused)
{
    if (refused)
        *refused = false;
    QList<QVTHelpHtmlNode> nodes;
    if (html.size() > kHelpHtmlMaxLength) {
        if (refused)
            *refused = true;
        return nodes;
    }
    if (html.trimmed().isEmpty())
        return nodes;
    const std::optional<QString> bounded = HelpHtmlBounds(html, kHelpHtmlMaxDepth).run();
    if (!bounded) {
        if (refused)
            *refused = true;
        return nodes;
    }
    const QByteArray utf8 = bounded->toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0; // of no use here, and each one copies the open elements
    GumboOutput *output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    if (!output)
        return nodes;
    HelpHtmlConversion conversion;
    if (const GumboNode *body = helpHtmlBody(output->root))
        conversion.children(body->v.element.children, nodes, 0);
    gumbo_destroy_output(&options, output);
    if (conversion.overflowed()) {
        nodes.clear();
        if (refused)
            *refused = true;
    }
    return nodes;
}

QString qvtHelpHtmlOuter(const QVTHelpHtmlNode &node)
{
    QString out;
    helpHtmlWrite(node, out);
    return out;
}

QString qvtHelpHtmlInner(const QVTHelpHtmlNode &node)
{
    if (!node.element)
        return node.text;
    QString out;
    for (const QVTHelpHtmlNode &child : node.children)
        helpHtmlWrite(child, out);
    return out;
}

QString qvtHelpHtmlRaw(const QVTHelpHtmlNode &node)
{
    QStringList parts;
    for (const auto &a : node.attributes)
        parts.append(a.first + u' ' + a.second);
    return (parts.join(u' ') + u' ' + qvtHelpHtmlInner(node)).toLower();
}

// ---- rules --------------------------------------------------------------------------

QVTHelpHtmlTone qvtHelpHtmlTone(const QString &raw)
{
    if (raw.contains("danger"_L1))
        return QVTHelpHtmlTone::danger;
    if (raw.contains("warning"_L1))
        return QVTHelpHtmlTone::warning;
    if (raw.contains("success"_L1))
        return QVTHelpHtmlTone::success;
    return QVTHelpHtmlTone::neutral;
}

QVTHelpHtmlTone qvtHelpHtmlTone(const QVTHelpHtmlNode &node)
{
    return qvtHelpHtmlTone(qvtHelpHtmlRaw(node));
}

QColor qvtHelpHtmlToneColor(QVTHelpHtmlTone tone, const ThemePalette &palette)
{
    switch (tone) {
    case QVTHelpHtmlTone::success:
        return QColor::fromRgba(qvtNoticeBackground(QVTNoticeTone::success));
    case QVTHelpHtmlTone::warning:
        return QColor::fromRgba(qvtNoticeBackground(QVTNoticeTone::warning));
    case QVTHelpHtmlTone::danger:
        return QColor::fromRgba(qvtNoticeBackground(QVTNoticeTone::danger));
    case QVTHelpHtmlTone::neutral:
        break;
    }
    return palette.text;
}

QString qvtHelpHtmlFeatherIcon(const QString &raw)
{
    const auto has = [&raw](const char *fragment) { return raw.contains(QLatin1String(fragment)); };
    if (has("plus-circle"))
        return u"plus-circle"_s;
    if (has("circle cx=\"12\"") && has("x1=\"12\" y1=\"8\"") && has("x1=\"8\" y1=\"12\""))
        return u"plus-circle"_s;
    if (has("printer") || has("points=\"6 9 6 2 18 2 18 9\"") || has("x=\"6\" y=\"14\" width=\"12\" height=\"8\""))
        return u"printer"_s;
    if (has("file-text") || has("m14 2h6a2"))
        return u"file-text"_s;
    if (has("calendar") || has("x=\"3\" y=\"4\" width=\"18\" height=\"18\"")
        || has("x1=\"3\" y1=\"10\" x2=\"21\" y2=\"10\""))
        return u"calendar"_s;
    if (has("home") || has("m3 9l9-7 9 7") || has("points=\"9 22 9 12 15 12 15 22\""))
        return u"home"_s;
    if (has("truck"))
        return u"truck"_s;
    if (has("gift"))
        return u"gift"_s;
    if (has("credit-card"))
        return u"credit-card"_s;
    if (has("x-circle"))
        return u"x-circle"_s;
    if (has("feather-x"))
        return u"x"_s;
    if (has("x1=\"18\" y1=\"6\"") && has("x1=\"6\" y1=\"6\""))
        return u"x"_s;
    if (has("check-circle"))
        return u"check-circle"_s;
    if (has("check"))
        return u"check"_s;
    if (has("lock"))
        return u"lock"_s;
    return u"circle"_s;
}

QString qvtHelpHtmlFeatherIcon(const QVTHelpHtmlNode &node)
{
    return qvtHelpHtmlFeatherIcon(qvtHelpHtmlRaw(node));
}

QString qvtHelpHtmlElementText(const QVTHelpHtmlNode &node)
{
    QString text;
    helpHtmlCollectText(node, text);
    return text.simplified();
}

bool qvtHelpHtmlHasVisibleBorder(const QString &style)
{
    static const QRegularExpression declaration(uR"((?:^|;)\s*border\s*:([^;"]*))"_s);
    static const QRegularExpression hidden(uR"(^(?:0|0px|none|transparent)\b)"_s);
    const QRegularExpressionMatch m = declaration.match(style.toLower());
    if (!m.hasMatch())
        return false;
    const QString value = m.captured(1).trimmed();
    if (value.isEmpty())
        return false;
    return !hidden.match(value).hasMatch();
}

bool qvtHelpHtmlHasVisibleBorder(const QVTHelpHtmlNode &node)
{
    return qvtHelpHtmlHasVisibleBorder(node.attribute(u"style"_s));
}

QString qvtHelpHtmlImageSource(const QVTHelpHtmlNode &node)
{
    if (node.hasAttribute(u"src"_s))
        return node.attribute(u"src"_s);
    if (node.hasAttribute(u"data-src"_s))
        return node.attribute(u"data-src"_s);
    return {};
}

std::optional<QUrl> qvtHelpHtmlImageUrl(const QString &source, const QString &origin)
{
    const QString trimmed = source.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl given(trimmed, QUrl::TolerantMode);
    if (!given.isValid())
        return std::nullopt;
    QUrl url = given;
    if (given.isRelative()) {
        if (trimmed.startsWith("//"_L1))
            return std::nullopt; // another host, whatever the scheme
        const QUrl base(origin + u'/', QUrl::StrictMode);
        if (!base.isValid() || base.host().isEmpty())
            return std::nullopt;
        url = base.resolved(given);
    }
    const QString scheme = url.scheme().toLower();
    if ((scheme != "http"_L1 && scheme != "https"_L1) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// ---- widgets ------------------------------------------------------------------------

QVTHelpHtmlButton::QVTHelpHtmlButton(const QString &text, const QString &icon, QVTHelpHtmlTone tone,
                                     bool visibleBorder, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_icon(icon)
    , m_tone(tone)
    , m_visibleBorder(visibleBorder)
{
    setObjectName(u"helpHtmlButton"_s);
    setFont(qvtFontIn(parent, 13, 500));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QColor QVTHelpHtmlButton::borderColor() const
{
    const ThemePalette &theme = qvtThemeAt(this);
    if (m_tone != QVTHelpHtmlTone::neutral)
        return qvtHelpHtmlToneColor(m_tone, theme);
    return m_visibleBorder ? theme.border : theme.text;
}

QSize QVTHelpHtmlButton::sizeHint() const
{
    const QFontMetrics fm(font());
    int w = 15 + 14 + 4;
    if (!m_text.isEmpty())
        w += 5 + std::min(fm.horizontalAdvance(m_text), 320);
    const int h = std::max(15, fm.height()) + 8;
    return {w, h + 5}; // drawn 5 lower than its place in the line
}

void QVTHelpHtmlButton::paintEvent(QPaintEvent *)
{
    const ThemePalette &theme = qvtThemeAt(this);
    const QColor tone = qvtHelpHtmlToneColor(m_tone, theme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal bw = borderWidth();
    const QRectF chip = QRectF(2, 5, width() - 4, height() - 5).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p.setPen(QPen(borderColor(), bw));
    p.setBrush(theme.background);
    p.drawRoundedRect(chip, 8, 8);
    const qreal top = 5 + (height() - 5 - 15) / 2.0;
    qvtPaintIcon(p, QRectF(2 + 7, top, 15, 15), m_icon, tone);
    if (!m_text.isEmpty()) {
        p.setFont(font());
        p.setPen(tone);
        const QRect textBox(2 + 7 + 15 + 5, 5, width() - (2 + 7 + 15 + 5) - 9, height() - 5);
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, textBox.width()));
    }
}

QVTHelpHtmlIcon::QVTHelpHtmlIcon(const QString &icon, QVTHelpHtmlTone tone, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_tone(tone)
{
    setObjectName(u"helpHtmlIcon"_s);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QVTHelpHtmlIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    qvtPaintIcon(p, QRectF(2, (height() - 15) / 2.0, 15, 15), m_icon,
                 qvtHelpHtmlToneColor(m_tone, qvtThemeAt(this)));
}

QVTHelpHtmlImage::QVTHelpHtmlImage(const QString &source, QWidget *parent)
    : QWidget(parent)
    , m_source(source)
    , m_url(qvtHelpHtmlImageUrl(source, qvtSupportWebOrigin()))
{
    setObjectName(u"helpHtmlImage"_s);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (!m_url)
        return;
    ImageSource image{*m_url, std::nullopt};
    const QString key = image.key();
    NetworkImageLoader *loader = NetworkImageLoader::instance();
    const QImage cached = loader->cached(key);
    if (!cached.isNull()) {
        showImage(cached);
        return;
    }
    QPointer<QVTHelpHtmlImage> self(this);
    connect(loader, &NetworkImageLoader::finished, this, [self, loader, key](const QString &done, bool ok) {
        if (self && done == key && ok)
            self->showImage(loader->cached(key));
    });
    loader->request(image);
}

void QVTHelpHtmlImage::showImage(const QImage &image)
{
    if (image.isNull())
        return;
    m_image = image;
    updateGeometry();
    update();
}

int QVTHelpHtmlImage::heightForWidth(int width) const
{
    if (m_image.isNull() || m_image.width() <= 0)
        return 0;
    return int(qreal(width) * m_image.height() / m_image.width()) + 12;
}

QSize QVTHelpHtmlImage::sizeHint() const
{
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

void QVTHelpHtmlImage::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 6, width(), height() - 12);
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    p.setClipPath(clip);
    p.drawImage(box, m_image);
}

// ---- the answer -----------------------------------------------------------------------

namespace {

// The inline formatting in force at a piece of text.
struct HelpHtmlStyle
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool mono = false;
    bool strong = false; // drawn in the text colour (links, headings)
    int px = 13;
};

// A piece of text with the inline formatting around it (as rich text, and as
// a style for the words of a line that holds chips).
struct HelpHtmlSegment
{
    QString text;
    QString open;
    QString close;
    HelpHtmlStyle style;
};

// One word of a line with chips: painted text, far lighter than a rich label.
class HelpHtmlWord : public QWidget
{
public:
    HelpHtmlWord(const QString &word, const HelpHtmlStyle &style, QWidget *parent)
        : QWidget(parent)
        , m_word(word)
    {
        QFont font = qvtFontIn(parent, style.px, style.bold ? 700 : 400);
        font.setItalic(style.italic);
        font.setUnderline(style.underline);
        if (style.mono)
            font.setFamily(u"monospace"_s);
        setFont(font);
        const ThemePalette &theme = qvtThemeAt(parent);
        m_color = style.strong ? theme.text : theme.textMuted;
        const QFontMetrics fm(font);
        m_size = QSize(fm.horizontalAdvance(word) + 1, int(fm.height() * 1.4));
        setAccessibleName(word);
    }
    QString word() const { return m_word; }
    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(m_color);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_word);
    }

private:
    QString m_word;
    QColor m_color;
    QSize m_size;
};

struct HelpHtmlLine
{
    QList<HelpHtmlSegment> segments;
    QList<QPair<int, QWidget *>> widgets; // placed before segment index
    bool blank() const
    {
        if (!widgets.isEmpty())
            return false;
        for (const HelpHtmlSegment &s : segments) {
            if (!s.text.trimmed().isEmpty() || s.open.contains("<br"_L1))
                return false;
        }
        return true;
    }
};

class HelpHtmlBuilder
{
public:
    HelpHtmlBuilder(QWidget *host, QVBoxLayout *blocks)
        : m_host(host)
        , m_blocks(blocks)
        , m_theme(qvtThemeAt(host))
    {
    }

    void build(const QList<QVTHelpHtmlNode> &nodes)
    {
        for (const QVTHelpHtmlNode &node : nodes)
            visit(node);
        flush();
    }

    // More widgets were asked for than an answer may have: the building
    // stopped there.
    bool overflowed() const { return m_widgets > kHelpHtmlMaxWidgets; }

private:
    static bool skipped(const QString &tag)
    {
        static const QStringList tags{u"script"_s, u"style"_s,  u"head"_s,   u"title"_s, u"noscript"_s,
                                      u"template"_s, u"iframe"_s, u"object"_s, u"embed"_s, u"meta"_s,
                                      u"link"_s,   u"form"_s,   u"input"_s,  u"select"_s, u"textarea"_s};
        return tags.contains(tag);
    }
    static bool block(const QString &tag)
    {
        static const QStringList tags{u"p"_s,  u"div"_s, u"section"_s, u"article"_s, u"header"_s, u"footer"_s,
                                      u"ul"_s, u"ol"_s,  u"li"_s,      u"h1"_s,      u"h2"_s,     u"h3"_s,
                                      u"h4"_s, u"h5"_s,  u"h6"_s,      u"blockquote"_s, u"table"_s, u"tr"_s,
                                      u"pre"_s, u"figure"_s, u"hr"_s,  u"main"_s,    u"aside"_s,  u"nav"_s,
                                      u"dl"_s, u"dt"_s,  u"dd"_s,      u"thead"_s,   u"tbody"_s};
        return tags.contains(tag);
    }

    QString inlineOpen(const QVTHelpHtmlNode &node, QString &close, HelpHtmlStyle &style) const
    {
        const QString tag = node.tag;
        if (tag == "strong"_L1 || tag == "b"_L1) {
            close = u"</b>"_s;
            style.bold = true;
            return u"<b>"_s;
        }
        if (tag == "em"_L1 || tag == "i"_L1) {
            close = u"</i>"_s;
            style.italic = true;
            return u"<i>"_s;
        }
        if (tag == "u"_L1) {
            close = u"</u>"_s;
            style.underline = true;
            return u"<u>"_s;
        }
        if (tag == "code"_L1) {
            close = u"</code>"_s;
            style.mono = true;
            return u"<code>"_s;
        }
        if (tag == "a"_L1) {
            style.underline = true;
            style.strong = true;
            // Drawn as a link, never one: there is nothing to open.
            close = u"</span>"_s;
            return u"<span style=\"color:"_s + m_theme.text.name() + u"; text-decoration:underline\">"_s;
        }
        close.clear();
        return {};
    }

    void addText(const QString &text)
    {
        QString open;
        QString close;
        for (const auto &f : m_format) {
            open += f.first;
            close.prepend(f.second);
        }
        m_line.segments.append({text, open, close, m_styles.isEmpty() ? HelpHtmlStyle() : m_styles.last()});
    }

    void pushFormat(const QString &open, const QString &close, const HelpHtmlStyle &style)
    {
        m_format.append({open, close});
        m_styles.append(style);
    }

    void popFormat()
    {
        m_format.removeLast();
        m_styles.removeLast();
    }

    HelpHtmlStyle currentStyle() const
    {
        return m_styles.isEmpty() ? HelpHtmlStyle() : m_styles.last();
    }

    // Counts the widgets about to be made; false once over the limit.
    bool spend(qsizetype count = 1)
    {
        m_widgets += count;
        return !overflowed();
    }

    void visit(const QVTHelpHtmlNode &node)
    {
        if (overflowed())
            return;
        if (!node.element) {
            addText(node.text);
            return;
        }
        const QString &tag = node.tag;
        if (skipped(tag))
            return;
        if ((tag == "button"_L1 || tag == "svg"_L1 || tag == "img"_L1) && !spend())
            return;
        if (tag == "button"_L1) {
            auto *chip = new QVTHelpHtmlButton(qvtHelpHtmlElementText(node), qvtHelpHtmlFeatherIcon(node),
                                               qvtHelpHtmlTone(node), qvtHelpHtmlHasVisibleBorder(node), m_host);
            m_line.widgets.append({int(m_line.segments.size()), chip});
            return;
        }
        if (tag == "svg"_L1) {
            auto *icon = new QVTHelpHtmlIcon(qvtHelpHtmlFeatherIcon(node), qvtHelpHtmlTone(node), m_host);
            m_line.widgets.append({int(m_line.segments.size()), icon});
            return;
        }
        if (tag == "img"_L1) {
            flush();
            auto *image = new QVTHelpHtmlImage(qvtHelpHtmlImageSource(node), m_host);
            if (image->url())
                m_blocks->addWidget(image);
            else
                image->hide();
            return;
        }
        if (tag == "br"_L1) {
            m_line.segments.append({QString(), u"<br>"_s, QString()});
            return;
        }
        if (block(tag)) {
            flush();
            const int headingLevel =
                tag.size() == 2 && tag.at(0) == u'h' && tag.at(1).isDigit() ? tag.at(1).digitValue() : 0;
            if (headingLevel > 0) {
                HelpHtmlStyle heading = currentStyle();
                heading.bold = true;
                heading.strong = true;
                heading.px = std::max(13, 19 - headingLevel);
                pushFormat(u"<span style=\"font-size:"_s + QString::number(heading.px)
                               + u"px; font-weight:700; color:"_s + m_theme.text.name() + u"\">"_s,
                           u"</span>"_s, heading);
            }
            if (tag == "li"_L1)
                addText(u"• "_s);
            for (const QVTHelpHtmlNode &child : node.children)
                visit(child);
            if (headingLevel > 0)
                popFormat();
            flush();
            return;
        }
        QString close;
        HelpHtmlStyle style = currentStyle();
        const QString open = inlineOpen(node, close, style);
        if (!open.isEmpty())
            pushFormat(open, close, style);
        for (const QVTHelpHtmlNode &child : node.children)
            visit(child);
        if (!open.isEmpty())
            popFormat();
    }

    QLabel *richLabel(const QString &html)
    {
        auto *label = new QLabel(m_host);
        label->setTextFormat(Qt::RichText);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        label->setOpenExternalLinks(false);
        label->setFont(qvtFontIn(m_host, 13));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, m_theme.textMuted);
        label->setPalette(pal);
        label->setText(u"<div style=\"line-height:140%\">"_s + html + u"</div>"_s);
        return label;
    }

    void flush()
    {
        HelpHtmlLine line = std::move(m_line);
        m_line = {};
        if (overflowed() || line.blank()) {
            for (const auto &w : line.widgets)
                delete w.second;
            return;
        }
        if (line.widgets.isEmpty()) {
            if (!spend())
                return;
            QString html;
            for (const HelpHtmlSegment &s : line.segments)
                html += s.open + helpHtmlEscapeText(s.text) + s.close;
            QLabel *label = richLabel(html.trimmed());
            label->setWordWrap(true);
            label->setObjectName(u"helpHtmlText"_s);
            m_blocks->addWidget(label);
            return;
        }
        // Chips and icons flow with the words of their line.
        qsizetype words = 1;
        for (const HelpHtmlSegment &s : std::as_const(line.segments))
            words += s.text.count(u' ') + 1;
        if (!spend(words)) {
            for (const auto &w : line.widgets)
                delete w.second;
            return;
        }
        auto *row = new QWidget(m_host);
        row->setObjectName(u"helpHtmlLine"_s);
        auto *flow = new QVTFlowLayout({.gap = 3, .rowGap = 2, .centreRows = true, .clampWidth = true}, row);
        int widgetIndex = 0;
        auto placeWidgetsBefore = [&](int segment) {
            while (widgetIndex < line.widgets.size() && line.widgets.at(widgetIndex).first <= segment) {
                QWidget *w = line.widgets.at(widgetIndex).second;
                w->setParent(row);
                flow->addWidget(w);
                ++widgetIndex;
            }
        };
        for (int i = 0; i < line.segments.size(); ++i) {
            placeWidgetsBefore(i);
            const HelpHtmlSegment &s = line.segments.at(i);
            const QStringList words = s.text.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
            for (const QString &word : words) {
                auto *w = new HelpHtmlWord(word, s.style, row);
                w->setObjectName(u"helpHtmlWord"_s);
                flow->addWidget(w);
            }
        }
        placeWidgetsBefore(int(line.segments.size()));
        m_blocks->addWidget(row);
    }

    QWidget *m_host;
    QVBoxLayout *m_blocks;
    const ThemePalette &m_theme;
    HelpHtmlLine m_line;
    QList<QPair<QString, QString>> m_format;
    QList<HelpHtmlStyle> m_styles;
    qsizetype m_widgets = 0;
};

} // namespace

HelpHtmlView::HelpHtmlView(const QString &html, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"helpHtmlView"_s);
    auto *blocks = new QVBoxLayout(this);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(4);
    const QList<QVTHelpHtmlNode> nodes = qvtHelpHtmlParse(html, &m_refused);
    if (!m_refused) {
        HelpHtmlBuilder builder(this, blocks);
        builder.build(nodes);
        m_refused = builder.overflowed();
    }
    if (!m_refused)
        return;
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    auto *label = new QLabel(u"Impossible de charger le centre d’aide."_s, this);
    label->setObjectName(u"helpHtmlRefused"_s);
    label->setWordWrap(true);
    label->setFont(qvtFontIn(this, 13));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, qvtThemeAt(this).textMuted);
    label->setPalette(pal);
    blocks->addWidget(label);
}
