#include "backoffice/help_html.h"

#include <QRegularExpression>
#include <QStringList>

#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstddef>
#include <ctime>
#include <memory>
#include <vector>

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

// ---- the parser's memory and time --------------------------------------------------
//
// Everything the parser allocates comes from this arena, freed at once when
// the parse is over: no walk of the parser's tree frees it (the parser's own
// release is recursive). Past the bytes or the time given, the allocation
// that crosses the line ends the parse: it jumps back to the one place that
// started it (only the parser's C frames lie between), and the arena goes
// with everything the parser held. The time is the thread's own processor
// time, looked at every few allocations: a busy machine does not make an
// answer that reads quickly too slow.

qint64 helpHtmlThreadNanos()
{
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0)
        return qint64(now.tv_sec) * 1000 * 1000 * 1000 + now.tv_nsec;
#endif
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class HelpHtmlArena
{
public:
    HelpHtmlArena(qsizetype maxBytes, int budgetMs)
        : m_maxBytes(maxBytes)
        , m_budgetNs(qint64(budgetMs) * 1000 * 1000)
        , m_start(helpHtmlThreadNanos())
    {
    }

    std::jmp_buf stop;

    bool exhausted() const { return m_exhausted; }

    static void *allocate(void *userdata, size_t size)
    {
        auto *arena = static_cast<HelpHtmlArena *>(userdata);
        void *block = arena->take(size);
        if (!block)
            std::longjmp(arena->stop, 1);
        return block;
    }
    static void release(void *, void *) {}

private:
    static constexpr size_t kAlign = alignof(std::max_align_t);
    static constexpr size_t kChunk = 64 * 1024;
    static constexpr unsigned kClockEvery = 16; // allocations between two looks at the time

    void *take(size_t size)
    {
        const size_t rounded = std::max<size_t>(kAlign, (size + kAlign - 1) / kAlign * kAlign);
        m_used += qsizetype(rounded);
        if (m_used > m_maxBytes
            || (m_calls++ % kClockEvery == 0 && helpHtmlThreadNanos() - m_start >= m_budgetNs)) {
            m_exhausted = true;
            return nullptr;
        }
        if (rounded > kChunk / 4) {
            m_chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(rounded));
            return m_chunks.back().get();
        }
        if (rounded > m_left) {
            m_chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(kChunk));
            m_next = m_chunks.back().get();
            m_left = kChunk;
        }
        void *block = m_next;
        m_next += rounded;
        m_left -= rounded;
        return block;
    }

    const qsizetype m_maxBytes;
    const qint64 m_budgetNs;
    const qint64 m_start;
    qsizetype m_used = 0;
    unsigned m_calls = 0;
    bool m_exhausted = false;
    std::vector<std::unique_ptr<std::byte[]>> m_chunks;
    std::byte *m_next = nullptr;
    size_t m_left = 0;
};

// The parse itself, alone in its frame: the arena's jump lands here.
GumboOutput *helpHtmlParseWithin(HelpHtmlArena *arena, const GumboOptions *options, const char *data, size_t size)
{
    if (setjmp(arena->stop) != 0)
        return nullptr;
    return gumbo_parse_with_options(options, data, size);
}

QString helpHtmlTagName(const GumboElement &element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromUtf8(gumbo_normalized_tagname(element.tag)).toLower();
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

bool helpHtmlTextNode(const GumboNode *n)
{
    return n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA;
}

bool helpHtmlElementNode(const GumboNode *n)
{
    return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

// The parser's tree as our nodes, without recursion: an element at the depth
// limit becomes its text; past the node limit the conversion gives up.
class HelpHtmlConversion
{
public:
    bool overflowed() const { return m_overflowed; }

    void run(const GumboNode *body, QList<QVTHelpHtmlNode> &out)
    {
        struct Pending
        {
            const GumboNode *from;
            QList<QVTHelpHtmlNode> *to;
            int depth; // of the nodes made into *to
        };
        std::vector<Pending> pending{{body, &out, 0}};
        while (!pending.empty() && !m_overflowed) {
            const Pending at = pending.back();
            pending.pop_back();
            const GumboVector &kids = at.from->v.element.children;
            for (unsigned i = 0; i < kids.length && !m_overflowed; ++i) {
                const auto *child = static_cast<const GumboNode *>(kids.data[i]);
                if (child->type == GUMBO_NODE_COMMENT || !count())
                    continue;
                QVTHelpHtmlNode node;
                if (helpHtmlElementNode(child)) {
                    if (at.depth >= kHelpHtmlMaxDepth) {
                        node.text = flattened(child);
                    } else {
                        const GumboElement &element = child->v.element;
                        node.element = true;
                        node.tag = helpHtmlTagName(element);
                        for (unsigned k = 0; k < element.attributes.length; ++k) {
                            const auto *a = static_cast<const GumboAttribute *>(element.attributes.data[k]);
                            node.attributes.append({QString::fromUtf8(a->name).toLower(), QString::fromUtf8(a->value)});
                        }
                    }
                } else if (helpHtmlTextNode(child)) {
                    node.text = QString::fromUtf8(child->v.text.text);
                }
                at.to->append(std::move(node));
            }
            // The list is complete: its elements stay where they are while
            // their own children are made.
            for (unsigned i = 0, made = 0; i < kids.length && !m_overflowed; ++i) {
                const auto *child = static_cast<const GumboNode *>(kids.data[i]);
                if (child->type == GUMBO_NODE_COMMENT)
                    continue;
                QVTHelpHtmlNode &node = (*at.to)[made++];
                if (node.element)
                    pending.push_back({child, &node.children, at.depth + 1});
            }
        }
    }

private:
    bool count()
    {
        if (++m_nodes > kHelpHtmlMaxNodes)
            m_overflowed = true;
        return !m_overflowed;
    }

    // The text under an element, in order (scripts and styles left out).
    QString flattened(const GumboNode *root)
    {
        QString text;
        std::vector<const GumboNode *> pending{root};
        while (!pending.empty() && !m_overflowed) {
            const GumboNode *n = pending.back();
            pending.pop_back();
            if (n != root && !count())
                break;
            if (helpHtmlTextNode(n)) {
                text += QString::fromUtf8(n->v.text.text);
                continue;
            }
            if (n->type != GUMBO_NODE_ELEMENT)
                continue;
            const GumboTag tag = n->v.element.tag;
            if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE)
                continue;
            const GumboVector &kids = n->v.element.children;
            for (unsigned i = kids.length; i > 0; --i)
                pending.push_back(static_cast<const GumboNode *>(kids.data[i - 1]));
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

QString helpHtmlEscapeText(QStringView text)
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

// The children of a node written back as HTML, without recursion.
void helpHtmlWriteChildren(const QVTHelpHtmlNode &parent, QString &out)
{
    struct Pending
    {
        const QVTHelpHtmlNode *node;
        qsizetype next;
    };
    std::vector<Pending> pending{{&parent, 0}};
    while (!pending.empty()) {
        Pending &at = pending.back();
        if (at.next == at.node->children.size()) {
            if (at.node != &parent)
                out += "</"_L1 + at.node->tag + u'>';
            pending.pop_back();
            continue;
        }
        const QVTHelpHtmlNode &node = at.node->children.at(at.next++);
        if (!node.element) {
            out += helpHtmlEscapeText(node.text);
            continue;
        }
        out += u'<' + node.tag;
        for (const auto &a : node.attributes) {
            QString value = a.second;
            value.replace(u'&', "&amp;"_L1).replace(u'"', "&quot;"_L1);
            out += u' ' + a.first + "=\""_L1 + value + u'"';
        }
        out += u'>';
        if (!helpHtmlVoid(node.tag))
            pending.push_back({&node, 0});
    }
}

void helpHtmlCollectText(const QVTHelpHtmlNode &root, QString &out)
{
    std::vector<const QVTHelpHtmlNode *> pending{&root};
    while (!pending.empty()) {
        const QVTHelpHtmlNode *node = pending.back();
        pending.pop_back();
        if (!node->element) {
            out += node->text;
            continue;
        }
        for (qsizetype i = node->children.size(); i > 0; --i)
            pending.push_back(&node->children.at(i - 1));
    }
}

} // namespace

QVTHelpHtmlRefusal qvtHelpHtmlInputRefusal(const QString &html)
{
    // Every UTF-16 code unit is at least one byte of UTF-8.
    if (html.size() > kHelpHtmlMaxBytes)
        return QVTHelpHtmlRefusal::bytes;
    if (html.toUtf8().size() > kHelpHtmlMaxBytes)
        return QVTHelpHtmlRefusal::bytes;
    int tags = 0;
    for (qsizetype i = 0; i + 1 < html.size(); ++i) {
        const char16_t next = html.at(i + 1).unicode();
        if (html.at(i) == u'<' && ((next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z'))
            && ++tags > kHelpHtmlMaxTags)
            return QVTHelpHtmlRefusal::tags;
    }
    return QVTHelpHtmlRefusal::none;
}

QList<QVTHelpHtmlNode> qvtHelpHtmlParse(const QString &html, bool *refused, QVTHelpHtmlRefusal *why, int budgetMs)
{
    QVTHelpHtmlRefusal refusal = qvtHelpHtmlInputRefusal(html);
    QList<QVTHelpHtmlNode> nodes;
    if (refusal == QVTHelpHtmlRefusal::none && !html.trimmed().isEmpty()) {
        const QByteArray utf8 = html.toUtf8();
        HelpHtmlArena arena(kHelpHtmlMaxParseBytes, budgetMs);
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = &HelpHtmlArena::allocate;
        options.deallocator = &HelpHtmlArena::release;
        options.userdata = &arena;
        options.max_errors = 0; // of no use here, and each one copies the open elements
        const GumboOutput *output = helpHtmlParseWithin(&arena, &options, utf8.constData(), size_t(utf8.size()));
        if (!output || arena.exhausted()) {
            refusal = QVTHelpHtmlRefusal::parser;
        } else if (const GumboNode *body = helpHtmlBody(output->root)) {
            HelpHtmlConversion conversion;
            conversion.run(body, nodes);
            if (conversion.overflowed()) {
                nodes.clear();
                refusal = QVTHelpHtmlRefusal::nodes;
            }
        }
        // The arena frees the parser's output.
    }
    if (refused)
        *refused = refusal != QVTHelpHtmlRefusal::none;
    if (why)
        *why = refusal;
    return nodes;
}

QString qvtHelpHtmlOuter(const QVTHelpHtmlNode &node)
{
    if (!node.element)
        return helpHtmlEscapeText(node.text);
    QVTHelpHtmlNode holder;
    holder.element = true;
    holder.children.append(node);
    QString out;
    helpHtmlWriteChildren(holder, out);
    return out;
}

QString qvtHelpHtmlInner(const QVTHelpHtmlNode &node)
{
    if (!node.element)
        return node.text;
    QString out;
    helpHtmlWriteChildren(node, out);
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
    if (given.scheme().compare("data"_L1, Qt::CaseInsensitive) == 0) {
        // The picture travels inside the answer, already within its limit.
        return given;
    }
    QUrl url = given;
    if (given.isRelative()) {
        // Relative and scheme-relative ("//host/…") sources take the web
        // origin's scheme, as the answer's page would.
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

// ---- the plan -----------------------------------------------------------------------

namespace {

// A piece of text with the inline formatting around it: the formatting
// elements in force, outermost first, by their number in the walk.
struct HelpHtmlSegment
{
    QString text;
    QList<int> formats;
    QVTHelpHtmlStyle style;
    bool lineBreak = false;
};

struct HelpHtmlLine
{
    QList<HelpHtmlSegment> segments;
    QList<QPair<int, QVTHelpHtmlInline>> widgets; // placed before segment index
    bool blank() const
    {
        if (!widgets.isEmpty())
            return false;
        for (const HelpHtmlSegment &s : segments) {
            if (s.lineBreak || !s.text.trimmed().isEmpty())
                return false;
        }
        return true;
    }
};

class HelpHtmlPlanner
{
public:
    explicit HelpHtmlPlanner(const QString &strongColor)
        : m_strongColor(strongColor)
    {
    }

    QVTHelpHtmlPlan run(const QList<QVTHelpHtmlNode> &nodes)
    {
        struct Pending
        {
            const QList<QVTHelpHtmlNode> *children;
            qsizetype next;
            bool block;     // flushed when left
            bool formatted; // a format to take off when left
        };
        std::vector<Pending> pending{{&nodes, 0, false, false}};
        while (!pending.empty() && !stopped()) {
            Pending &at = pending.back();
            if (at.next == at.children->size()) {
                const Pending left = at;
                pending.pop_back();
                if (left.formatted)
                    popFormat();
                if (left.block)
                    flush();
                continue;
            }
            const QVTHelpHtmlNode &node = at.children->at(at.next++);
            bool block = false;
            bool formatted = false;
            if (enter(node, block, formatted))
                pending.push_back({&node.children, 0, block, formatted});
        }
        flush();
        if (stopped())
            m_plan.blocks.clear();
        return std::move(m_plan);
    }

private:
    bool stopped() const { return m_plan.refused(); }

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

    // The rich text that opens an inline element's formatting (and its
    // close); none for an element without any.
    QString inlineOpen(const QString &tag, QString &close, QVTHelpHtmlStyle &style) const
    {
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
            return u"<span style=\"color:"_s + m_strongColor + u"; text-decoration:underline\">"_s;
        }
        close.clear();
        return {};
    }

    QVTHelpHtmlStyle currentStyle() const { return m_styles.isEmpty() ? QVTHelpHtmlStyle() : m_styles.last(); }

    void pushFormat(const QString &open, const QString &close, const QVTHelpHtmlStyle &style)
    {
        m_formatTexts.append({open, close});
        m_open.append(int(m_formatTexts.size() - 1));
        m_styles.append(style);
    }

    void popFormat()
    {
        m_open.removeLast();
        m_styles.removeLast();
    }

    void addText(const QString &text) { m_line.segments.append({text, m_open, currentStyle(), false}); }

    // Counts the widgets about to be made (block: they make a block); false
    // once over a limit.
    bool spend(qsizetype count = 1, bool block = false)
    {
        if (m_plan.widgets + count > kHelpHtmlMaxWidgets || (block && m_plan.blocks.size() >= kHelpHtmlMaxBlocks)) {
            m_plan.refusal = QVTHelpHtmlRefusal::widgets;
            return false;
        }
        m_plan.widgets += int(count);
        return true;
    }

    // Handles a node; true when its children are to be walked (block: the
    // line is flushed after them; formatted: a format is taken off).
    bool enter(const QVTHelpHtmlNode &node, bool &isBlock, bool &formatted)
    {
        if (!node.element) {
            addText(node.text);
            return false;
        }
        const QString &tag = node.tag;
        if (skipped(tag))
            return false;
        if (tag == "button"_L1 || tag == "svg"_L1) {
            if (!spend())
                return false;
            QVTHelpHtmlInline piece;
            piece.kind = tag == "button"_L1 ? QVTHelpHtmlInline::Kind::button : QVTHelpHtmlInline::Kind::icon;
            const QString raw = qvtHelpHtmlRaw(node);
            if (piece.kind == QVTHelpHtmlInline::Kind::button) {
                piece.text = qvtHelpHtmlElementText(node);
                piece.visibleBorder = qvtHelpHtmlHasVisibleBorder(node);
            }
            piece.icon = qvtHelpHtmlFeatherIcon(raw);
            piece.tone = qvtHelpHtmlTone(raw);
            m_line.widgets.append({int(m_line.segments.size()), piece});
            return false;
        }
        if (tag == "img"_L1) {
            flush();
            if (!spend(1, true))
                return false;
            QVTHelpHtmlBlock image;
            image.kind = QVTHelpHtmlBlock::Kind::image;
            image.source = qvtHelpHtmlImageSource(node);
            m_plan.blocks.append(image);
            return false;
        }
        if (tag == "br"_L1) {
            m_line.segments.append({QString(), m_open, currentStyle(), true});
            return false;
        }
        if (block(tag)) {
            flush();
            isBlock = true;
            const int headingLevel =
                tag.size() == 2 && tag.at(0) == u'h' && tag.at(1).isDigit() ? tag.at(1).digitValue() : 0;
            if (headingLevel > 0) {
                QVTHelpHtmlStyle heading = currentStyle();
                heading.bold = true;
                heading.strong = true;
                heading.px = std::max(13, 19 - headingLevel);
                pushFormat(u"<span style=\"font-size:"_s + QString::number(heading.px) + u"px; font-weight:700; color:"_s
                               + m_strongColor + u"\">"_s,
                           u"</span>"_s, heading);
                formatted = true;
            }
            if (tag == "li"_L1)
                addText(u"• "_s);
            return true;
        }
        QString close;
        QVTHelpHtmlStyle style = currentStyle();
        const QString open = inlineOpen(tag, close, style);
        if (!open.isEmpty()) {
            pushFormat(open, close, style);
            formatted = true;
        }
        return true;
    }

    // The rich text of a line: each format opened once where it starts and
    // closed where it ends, whatever the number of pieces of text under it.
    QString richText(const HelpHtmlLine &line) const
    {
        QString html;
        QList<int> emitted;
        const auto closeTo = [&](qsizetype keep) {
            while (emitted.size() > keep) {
                html += m_formatTexts.at(emitted.last()).second;
                emitted.removeLast();
            }
        };
        for (const HelpHtmlSegment &s : line.segments) {
            qsizetype common = 0;
            while (common < emitted.size() && common < s.formats.size() && emitted.at(common) == s.formats.at(common))
                ++common;
            closeTo(common);
            for (qsizetype k = common; k < s.formats.size(); ++k) {
                html += m_formatTexts.at(s.formats.at(k)).first;
                emitted.append(s.formats.at(k));
            }
            html += s.lineBreak ? u"<br>"_s : helpHtmlEscapeText(s.text);
            if (html.size() > kHelpHtmlMaxRichText)
                return html;
        }
        closeTo(0);
        return html;
    }

    void flush()
    {
        HelpHtmlLine line = std::move(m_line);
        m_line = {};
        if (stopped() || line.blank())
            return;
        if (line.widgets.isEmpty()) {
            if (!spend(1, true))
                return;
            QVTHelpHtmlBlock text;
            text.html = richText(line).trimmed();
            if (text.html.size() > kHelpHtmlMaxRichText) {
                m_plan.refusal = QVTHelpHtmlRefusal::richText;
                return;
            }
            m_plan.blocks.append(text);
            return;
        }
        // Chips and icons flow with the words of their line, one widget per
        // word: counted before any is split off.
        qsizetype words = 1; // the row itself
        for (const HelpHtmlSegment &s : std::as_const(line.segments))
            words += s.text.count(u' ') + 1;
        if (m_plan.widgets + words > kHelpHtmlMaxWidgets) {
            m_plan.refusal = QVTHelpHtmlRefusal::widgets;
            return;
        }
        QVTHelpHtmlBlock row;
        row.kind = QVTHelpHtmlBlock::Kind::line;
        int widgetIndex = 0;
        const auto placeWidgetsBefore = [&](int segment) {
            while (widgetIndex < line.widgets.size() && line.widgets.at(widgetIndex).first <= segment)
                row.pieces.append(line.widgets.at(widgetIndex++).second);
        };
        static const QRegularExpression space(u"\\s+"_s);
        for (int i = 0; i < line.segments.size(); ++i) {
            placeWidgetsBefore(i);
            const HelpHtmlSegment &s = line.segments.at(i);
            for (const QString &word : s.text.split(space, Qt::SkipEmptyParts)) {
                QVTHelpHtmlInline piece;
                piece.text = word;
                piece.style = s.style;
                row.pieces.append(piece);
            }
        }
        placeWidgetsBefore(int(line.segments.size()));
        const qsizetype wordCount = std::count_if(row.pieces.cbegin(), row.pieces.cend(), [](const QVTHelpHtmlInline &p) {
            return p.kind == QVTHelpHtmlInline::Kind::word;
        });
        if (!spend(wordCount + 1, true))
            return;
        m_plan.blocks.append(row);
    }

    const QString m_strongColor;
    QVTHelpHtmlPlan m_plan;
    HelpHtmlLine m_line;
    QList<QPair<QString, QString>> m_formatTexts; // every format opened, by number
    QList<int> m_open;                            // the formats in force, outermost first
    QList<QVTHelpHtmlStyle> m_styles;
};

} // namespace

QVTHelpHtmlPlan qvtHelpHtmlPlan(const QList<QVTHelpHtmlNode> &nodes, const QString &strongColor)
{
    return HelpHtmlPlanner(strongColor).run(nodes);
}

QVTHelpHtmlPlan qvtHelpHtmlPlanAnswer(const QString &html, const QString &strongColor, int budgetMs)
{
    QVTHelpHtmlRefusal why = QVTHelpHtmlRefusal::none;
    const QList<QVTHelpHtmlNode> nodes = qvtHelpHtmlParse(html, nullptr, &why, budgetMs);
    if (why != QVTHelpHtmlRefusal::none) {
        QVTHelpHtmlPlan plan;
        plan.refusal = why;
        return plan;
    }
    return qvtHelpHtmlPlan(nodes, strongColor);
}
