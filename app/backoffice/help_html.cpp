/*
 * Turns a parsed HTML fragment into a flat, limited plan of paragraphs and pictures, and moves
 * that plan to and from a compact JSON form. The node helpers write a subtree back as escaped HTML
 * or plain text, and build a lowercased "raw" string from which tones, icon names and borders are
 * guessed by substring and pattern matching. HelpHtmlPlanner walks the tree with an explicit
 * stack, gathering styled runs into a paragraph that it flushes at block edges, images and the
 * end, and stops once a block, run or text limit is passed. qvtHelpHtmlReadPlan validates a JSON
 * plan, applies the same limits again and passes every text through qvtHelpHtmlSafeText before it
 * is used.
 */
#include "backoffice/help_html.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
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

// A linear scan where the first pair with the name wins if a name repeats; a missing name gives an
// empty string, so callers that must tell an empty value from an absent one ask hasAttribute
// first.
QString QVTHelpHtmlNode::attribute(const QString &name) const
{
    for (const auto &a : attributes) {
        if (a.first == name)
            return a.second;
    }
    return {};
}

namespace {

// Elements written with an opening tag only: the writer never emits a closing tag for them and
// never walks their children.
bool helpHtmlVoid(const QString &tag)
{
    static const QStringList voids{u"area"_s, u"base"_s, u"br"_s,    u"col"_s,   u"embed"_s,  u"hr"_s,  u"img"_s,
                                   u"input"_s, u"link"_s, u"meta"_s, u"param"_s, u"source"_s, u"track"_s, u"wbr"_s};
    return voids.contains(tag);
}

// Escapes text content only: double quotes pass through unchanged, and a no-break space becomes an
// entity so it is not lost as plain white space.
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
    // One stack frame: the element whose children are being written and the index of the next
    // child, so deep trees do not recurse.
    struct Pending
    {
        const QVTHelpHtmlNode *node;
        qsizetype next;
    };
    std::vector<Pending> pending{{&parent, 0}};
    while (!pending.empty()) {
        Pending &at = pending.back();
        // All children written: close this element, except the starting node, whose own tags are
        // never emitted.
        if (at.next == at.node->children.size()) {
            if (at.node != &parent)
                out += "</"_L1 + at.node->tag + u'>';
            pending.pop_back();
            continue;
        }
        // Example: a p holding "a" and a b holding "c" gives "a", then "<b>" with a frame pushed
        // for b, then "c", then "</b>" when that frame empties.
        const QVTHelpHtmlNode &node = at.node->children.at(at.next++);
        if (!node.element) {
            out += helpHtmlEscapeText(node.text);
            continue;
        }
        out += u'<' + node.tag;
        for (const auto &a : node.attributes) {
            QString value = a.second;
            // Attribute values are always double-quoted, so only & and the quote need escaping
            // here.
            value.replace(u'&', "&amp;"_L1).replace(u'"', "&quot;"_L1);
            out += u' ' + a.first + "=\""_L1 + value + u'"';
        }
        out += u'>';
        if (!helpHtmlVoid(node.tag))
            pending.push_back({&node, 0});
    }
}

// Concatenates text nodes in document order with no separator, so "<b>a</b><b>b</b>" gives "ab".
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
        // Children are pushed last to first so the stack pops them in document order.
        for (qsizetype i = node->children.size(); i > 0; --i)
            pending.push_back(&node->children.at(i - 1));
    }
}

} // namespace

// Cheap gate before parsing: refuses on size or on too many opening tags, counted as "<" followed
// by an ASCII letter, so closing tags, comments and doctypes are not counted.
QVTHelpHtmlRefusal qvtHelpHtmlInputRefusal(const QString &html)
{
    // Every UTF-16 code unit is at least one byte of UTF-8.
    if (html.size() > kHelpHtmlMaxBytes)
        return QVTHelpHtmlRefusal::bytes;
    // The exact byte count needs an encode, done only once the cheaper unit count has passed.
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

QString qvtHelpHtmlOuter(const QVTHelpHtmlNode &node)
{
    if (!node.element)
        return helpHtmlEscapeText(node.text);
    // A temporary parent lets the child writer emit the node's own opening and closing tags.
    QVTHelpHtmlNode holder;
    holder.element = true;
    holder.children.append(node);
    QString out;
    helpHtmlWriteChildren(holder, out);
    return out;
}

QString qvtHelpHtmlInner(const QVTHelpHtmlNode &node)
{
    // Unlike qvtHelpHtmlOuter, a text node comes back unescaped.
    if (!node.element)
        return node.text;
    QString out;
    helpHtmlWriteChildren(node, out);
    return out;
}

// Each attribute as "name value", then the inner HTML, all lowercased. For class="btn btn-danger"
// this gives "class btn btn-danger " plus the markup, so nested markup and attribute names are
// matched as well.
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
    // First match wins in this order, so text containing both "danger" and "success" is danger.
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
    // The node overload passes lowercased text, which is why every fragment below is written in
    // lowercase.
    const auto has = [&raw](const char *fragment) { return raw.contains(QLatin1String(fragment)); };
    if (has("plus-circle"))
        return u"plus-circle"_s;
    // Without a named class, the icon is recognised from drawing attribute fragments of the SVG;
    // each group must match together.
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
    // The longer names are tested before "x" and "check", which are substrings of "x-circle" and
    // "check-circle".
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
    // The fallback, so a name is always returned and it is always one that qvtHelpHtmlKnownIcon
    // accepts.
    return u"circle"_s;
}

QString qvtHelpHtmlFeatherIcon(const QVTHelpHtmlNode &node)
{
    return qvtHelpHtmlFeatherIcon(qvtHelpHtmlRaw(node));
}

// Text of the whole subtree with white space collapsed and trimmed, as used for button labels.
QString qvtHelpHtmlElementText(const QVTHelpHtmlNode &node)
{
    QString text;
    helpHtmlCollectText(node, text);
    return text.simplified();
}

bool qvtHelpHtmlHasVisibleBorder(const QString &style)
{
    // Only the first shorthand "border:" declaration counts, at the start or after a semicolon;
    // "border-top:" does not match because a colon must follow "border". The value stops at ";" or
    // a quote.
    static const QRegularExpression declaration(uR"((?:^|;)\s*border\s*:([^;"]*))"_s);
    // Examples: "1px solid" is visible; "none", "0" and "0px solid" are hidden. The \b means "0"
    // alone cannot satisfy "0px" through backtracking.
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
    // src wins even when it is present but empty; data-src is read only when src is absent.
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
    // Tolerant parsing accepts loosely written sources, such as ones containing spaces; a result
    // that is still invalid yields nothing.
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
    // After resolving, only http and https addresses that name a host are returned; any other
    // scheme yields nothing.
    if ((scheme != "http"_L1 && scheme != "https"_L1) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool qvtHelpHtmlKnownIcon(const QString &name)
{
    // Exactly the names qvtHelpHtmlFeatherIcon can return, so icons written by the planner always
    // survive reading.
    static const QStringList icons{u"plus-circle"_s, u"printer"_s,     u"file-text"_s, u"calendar"_s,
                                   u"home"_s,        u"truck"_s,       u"gift"_s,      u"credit-card"_s,
                                   u"x-circle"_s,    u"x"_s,           u"check-circle"_s, u"check"_s,
                                   u"lock"_s,        u"circle"_s};
    return icons.contains(name);
}

// Cleans text read from a plan: it pairs surrogates into code points, turns lone surrogates into
// U+FFFD, keeps at most kHelpHtmlMaxMarks combining marks in a row and maps layout-breaking
// characters to spaces.
QString qvtHelpHtmlSafeText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    int marks = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        char32_t cp = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            cp = QChar::surrogateToUcs4(unit, text.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            cp = 0xFFFD;
        }
        // The counter counts consecutive marks and resets on any other character; with a limit of
        // 3, a letter followed by 5 marks keeps the letter and 3 marks.
        switch (QChar::category(cp)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            if (++marks > kHelpHtmlMaxMarks)
                continue;
            break;
        default:
            marks = 0;
            break;
        }
        // What a text layout reads as a structure of its own (paragraph and
        // line separators, the object and frame marks) or a control: a space.
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == 0xFFFC || cp == 0xFDD0
            || cp == 0xFDD1) {
            cp = u' ';
        }
        // Code points above the BMP are written back as a surrogate pair.
        if (QChar::requiresSurrogates(cp)) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
    }
    return out;
}

// ---- the plan -----------------------------------------------------------------------

namespace {

// The HTML white space set; a no-break space is not in it, so it never collapses.
bool helpHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Single-use: run moves the plan out, so each plan needs a new planner, as qvtHelpHtmlPlan does.
class HelpHtmlPlanner
{
public:
    QVTHelpHtmlPlan run(const QList<QVTHelpHtmlNode> &nodes)
    {
        // One stack frame per open element, holding the child list being walked and what to undo
        // when it is left.
        struct Pending
        {
            const QList<QVTHelpHtmlNode> *children;
            qsizetype next;
            bool block;  // flushed when left
            bool styled; // a style to take off when left
        };
        // The root frame has neither flag, so leaving it neither flushes nor pops a style; the
        // flush after the loop covers trailing inline text.
        std::vector<Pending> pending{{&nodes, 0, false, false}};
        while (!pending.empty() && !m_stopped) {
            Pending &at = pending.back();
            if (at.next == at.children->size()) {
                // Copied before pop_back, since at refers into the vector.
                const Pending left = at;
                pending.pop_back();
                if (left.styled)
                    m_styles.removeLast();
                if (left.block)
                    flush();
                continue;
            }
            const QVTHelpHtmlNode &node = at.children->at(at.next++);
            bool block = false;
            bool styled = false;
            if (enter(node, block, styled))
                pending.push_back({&node.children, 0, block, styled});
        }
        flush();
        return std::move(m_plan);
    }

private:
    // Elements dropped together with their whole subtree.
    static bool skipped(const QString &tag)
    {
        static const QStringList tags{u"script"_s, u"style"_s,  u"head"_s,   u"title"_s, u"noscript"_s,
                                      u"template"_s, u"iframe"_s, u"object"_s, u"embed"_s, u"meta"_s,
                                      u"link"_s,   u"form"_s,   u"input"_s,  u"select"_s, u"textarea"_s};
        return tags.contains(tag);
    }
    // Elements that close the current paragraph when entered and again when left.
    static bool block(const QString &tag)
    {
        static const QStringList tags{u"p"_s,  u"div"_s, u"section"_s, u"article"_s, u"header"_s, u"footer"_s,
                                      u"ul"_s, u"ol"_s,  u"li"_s,      u"h1"_s,      u"h2"_s,     u"h3"_s,
                                      u"h4"_s, u"h5"_s,  u"h6"_s,      u"blockquote"_s, u"table"_s, u"tr"_s,
                                      u"pre"_s, u"figure"_s, u"hr"_s,  u"main"_s,    u"aside"_s,  u"nav"_s,
                                      u"dl"_s, u"dt"_s,  u"dd"_s,      u"thead"_s,   u"tbody"_s};
        return tags.contains(tag);
    }

    // Outside any styled element runs get the default style, which the writer treats as 13 px with
    // no flags.
    QVTHelpHtmlStyle currentStyle() const { return m_styles.isEmpty() ? QVTHelpHtmlStyle() : m_styles.last(); }

    // The style an inline element sets; false for an element without any.
    static bool inlineStyle(const QString &tag, QVTHelpHtmlStyle &style)
    {
        if (tag == "strong"_L1 || tag == "b"_L1)
            style.bold = true;
        else if (tag == "em"_L1 || tag == "i"_L1)
            style.italic = true;
        else if (tag == "u"_L1)
            style.underline = true;
        else if (tag == "code"_L1)
            style.mono = true;
        else if (tag == "a"_L1) // drawn as a link, never one: there is nothing to open
            style.underline = style.strong = true;
        else
            return false;
        return true;
    }

    // The style is captured now, so popping styles later does not change runs already added.
    void addText(const QString &text)
    {
        QVTHelpHtmlRun run;
        run.text = text;
        run.style = currentStyle();
        m_paragraph.append(std::move(run));
    }

    // Stops the walk and discards any paragraph still pending; the plan is marked cut.
    void stop()
    {
        m_stopped = true;
        m_plan.cut = true;
    }

    // Handles a node; true when its children are to be walked (block: the
    // paragraph is flushed after them; styled: a style is taken off).
    bool enter(const QVTHelpHtmlNode &node, bool &isBlock, bool &styled)
    {
        if (!node.element) {
            addText(node.text);
            return false;
        }
        const QString &tag = node.tag;
        if (skipped(tag))
            return false;
        // A button or svg becomes one run built from its whole subtree, and its children are not
        // walked; only a button carries text and a border flag.
        if (tag == "button"_L1 || tag == "svg"_L1) {
            QVTHelpHtmlRun piece;
            piece.kind = tag == "button"_L1 ? QVTHelpHtmlRun::Kind::button : QVTHelpHtmlRun::Kind::icon;
            const QString raw = qvtHelpHtmlRaw(node);
            if (piece.kind == QVTHelpHtmlRun::Kind::button) {
                piece.text = qvtHelpHtmlElementText(node).left(kHelpHtmlMaxChipText);
                piece.visibleBorder = qvtHelpHtmlHasVisibleBorder(node);
            }
            piece.icon = qvtHelpHtmlFeatherIcon(raw);
            piece.tone = qvtHelpHtmlTone(raw);
            m_paragraph.append(std::move(piece));
            return false;
        }
        if (tag == "img"_L1) {
            // The image gets its own block between paragraphs, so inline text before it is flushed
            // first; that flush may itself hit a limit.
            flush();
            if (m_stopped)
                return false;
            const QString source = qvtHelpHtmlImageSource(node);
            // Too many pictures or an overlong source drops just this image, and walking goes on.
            if (m_pictures >= kHelpHtmlMaxPictures || source.size() > kHelpHtmlMaxSource) {
                m_plan.cut = true; // the text goes on
                return false;
            }
            if (m_plan.blocks.size() >= kHelpHtmlMaxBlocks) {
                stop();
                return false;
            }
            ++m_pictures;
            QVTHelpHtmlBlock image;
            image.kind = QVTHelpHtmlBlock::Kind::image;
            image.source = source;
            m_plan.blocks.append(std::move(image));
            return false;
        }
        if (tag == "br"_L1) {
            QVTHelpHtmlRun brk;
            brk.kind = QVTHelpHtmlRun::Kind::lineBreak;
            m_paragraph.append(brk);
            return false;
        }
        if (tag == "td"_L1 || tag == "th"_L1) {
            // The cells of a row stand apart on its line.
            if (std::any_of(m_paragraph.cbegin(), m_paragraph.cend(), [](const QVTHelpHtmlRun &r) {
                    return r.kind != QVTHelpHtmlRun::Kind::text || !r.text.trimmed().isEmpty();
                }))
                addText(u" · "_s);
        }
        QVTHelpHtmlStyle style = currentStyle();
        if (block(tag)) {
            flush();
            isBlock = true;
            // Only h1 to h6 reach this point, since block() lists no other heading; the size is 19
            // minus the level, so h1 is 18 px and h6 is 13 px.
            const int headingLevel =
                tag.size() == 2 && tag.at(0) == u'h' && tag.at(1).isDigit() ? tag.at(1).digitValue() : 0;
            if (headingLevel > 0) {
                style.bold = style.strong = true;
                style.px = std::max(13, 19 - headingLevel);
                m_styles.append(style);
                styled = true;
            }
            // The bullet opens the item's own paragraph, because the flush above has just emptied
            // it.
            if (tag == "li"_L1)
                addText(u"• "_s);
            return true;
        }
        // Any element that is neither block nor inline-styled, such as span, is walked
        // transparently without a style frame.
        if (inlineStyle(tag, style)) {
            m_styles.append(style);
            styled = true;
        }
        return true;
    }

    // The paragraph gathered so far becomes a block: white space runs as one
    // space (none at its start, its end or around a line break), texts of
    // one style after each other as one run.
    void flush()
    {
        // Moved out first so the paragraph is always empty afterwards, even when the plan is
        // stopped and the pieces are dropped.
        QList<QVTHelpHtmlRun> pieces = std::move(m_paragraph);
        m_paragraph = {};
        if (m_stopped)
            return;
        QList<QVTHelpHtmlRun> runs;
        // Carried across pieces, so "a " followed by " b" keeps a single space, at the end of the
        // first run.
        bool afterSpace = true; // at the start: leading spaces go
        // Removes trailing spaces from the last text runs, dropping runs that become empty, and
        // stops at the first non-text run.
        const auto trimEnd = [&runs] {
            while (!runs.isEmpty() && runs.last().kind == QVTHelpHtmlRun::Kind::text) {
                QString &t = runs.last().text;
                while (t.endsWith(u' '))
                    t.chop(1);
                if (!t.isEmpty())
                    break;
                runs.removeLast();
            }
        };
        for (QVTHelpHtmlRun &piece : pieces) {
            if (piece.kind == QVTHelpHtmlRun::Kind::text) {
                QString text;
                text.reserve(piece.text.size());
                // Example: "  Hello " then bold "  world ", a line break and " x" gives "Hello ",
                // bold "world", the break and "x".
                for (const QChar c : std::as_const(piece.text)) {
                    if (helpHtmlSpace(c)) {
                        if (!afterSpace)
                            text += u' ';
                        afterSpace = true;
                    } else {
                        text += c;
                        afterSpace = false;
                    }
                }
                if (text.isEmpty())
                    continue;
                // Adjacent texts of equal style merge, which also bounds the run count.
                if (!runs.isEmpty() && runs.last().kind == QVTHelpHtmlRun::Kind::text
                    && runs.last().style == piece.style) {
                    runs.last().text += text;
                    continue;
                }
                piece.text = std::move(text);
                runs.append(std::move(piece));
                continue;
            }
            // Spaces before a break are trimmed, and those after it are dropped by setting
            // afterSpace.
            if (piece.kind == QVTHelpHtmlRun::Kind::lineBreak) {
                trimEnd();
                afterSpace = true;
            } else {
                // A button or icon counts as content, so a space after it is kept.
                afterSpace = false;
            }
            runs.append(std::move(piece));
        }
        trimEnd();
        // A paragraph of line breaks alone still takes its lines; one of
        // nothing takes none.
        if (runs.isEmpty())
            return;
        qsizetype text = 0;
        for (const QVTHelpHtmlRun &r : std::as_const(runs))
            text += r.text.size();
        // Limits are checked against the running totals plus this paragraph; passing any of them
        // stops the whole plan instead of adding a partial paragraph.
        if (m_plan.blocks.size() >= kHelpHtmlMaxBlocks || m_runs + runs.size() > kHelpHtmlMaxRuns
            || m_text + text > kHelpHtmlMaxText) {
            stop();
            return;
        }
        m_runs += runs.size();
        m_text += text;
        QVTHelpHtmlBlock paragraph;
        paragraph.runs = std::move(runs);
        m_plan.blocks.append(std::move(paragraph));
    }

    // m_runs and m_text total the runs and characters already committed across all paragraph
    // blocks.
    QVTHelpHtmlPlan m_plan;
    QList<QVTHelpHtmlRun> m_paragraph;
    QList<QVTHelpHtmlStyle> m_styles;
    qsizetype m_runs = 0;
    qsizetype m_text = 0;
    int m_pictures = 0;
    bool m_stopped = false;
};

// ---- the plan as JSON --------------------------------------------------------------
//
// {"v":1,"cut":true,"blocks":[{"p":[run…]},{"img":"source"}]} or
// {"v":1,"refused":"bytes"}; a run: {"t":text,"f":style bits,"px":size},
// {"b":text,"i":icon,"k":tone,"e":visible border}, {"i":icon,"k":tone} or
// {"br":true}. Style bits: bold 1, italic 2, underline 4, mono 8, strong 16.

constexpr int kHelpHtmlPlanVersion = 1;

// none maps to an empty name; the reader accepts back only bytes and tags.
QString helpHtmlRefusalName(QVTHelpHtmlRefusal refusal)
{
    switch (refusal) {
    case QVTHelpHtmlRefusal::none:
        return {};
    case QVTHelpHtmlRefusal::bytes:
        return u"bytes"_s;
    case QVTHelpHtmlRefusal::tags:
        return u"tags"_s;
    case QVTHelpHtmlRefusal::helper:
        return u"helper"_s;
    case QVTHelpHtmlRefusal::unreadable:
        return u"unreadable"_s;
    }
    return {};
}

// Example: bold and underline give 1 | 4 = 5.
int helpHtmlStyleBits(const QVTHelpHtmlStyle &s)
{
    return (s.bold ? 1 : 0) | (s.italic ? 2 : 0) | (s.underline ? 4 : 0) | (s.mono ? 8 : 0) | (s.strong ? 16 : 0);
}

QJsonObject helpHtmlWriteRun(const QVTHelpHtmlRun &run)
{
    QJsonObject o;
    switch (run.kind) {
    case QVTHelpHtmlRun::Kind::text:
        o.insert("t"_L1, run.text);
        // Zero bits and the default 13 px are omitted; the reader fills in the same defaults.
        if (const int bits = helpHtmlStyleBits(run.style))
            o.insert("f"_L1, bits);
        if (run.style.px != 13)
            o.insert("px"_L1, run.style.px);
        break;
    case QVTHelpHtmlRun::Kind::button:
        o.insert("b"_L1, run.text);
        o.insert("i"_L1, run.icon);
        o.insert("k"_L1, int(run.tone));
        if (run.visibleBorder)
            o.insert("e"_L1, true);
        break;
    case QVTHelpHtmlRun::Kind::icon:
        o.insert("i"_L1, run.icon);
        o.insert("k"_L1, int(run.tone));
        break;
    case QVTHelpHtmlRun::Kind::lineBreak:
        o.insert("br"_L1, true);
        break;
    }
    return o;
}

// A whole number within [low, high] (fallback when absent), or none.
std::optional<int> helpHtmlReadInt(const QJsonObject &o, QLatin1StringView key, int fallback, int low, int high)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined())
        return fallback;
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The negated range test also rejects NaN, and the range check runs first so the int cast is
    // defined; 2.5 fails the whole-number test.
    if (!(d >= low && d <= high) || d != double(int(d)))
        return std::nullopt;
    return int(d);
}

// A run's kind comes from its keys, tested in order t, b, br; an object with none of them is read
// as an icon.
std::optional<QVTHelpHtmlRun> helpHtmlReadRun(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    QVTHelpHtmlRun run;
    // Requires a string "i"; an unknown name falls back to "circle", and the tone must be a whole
    // number from 0 to 3, defaulting to 0.
    const auto readIcon = [&run, &o]() -> bool {
        const QJsonValue icon = o.value("i"_L1);
        if (!icon.isString())
            return false;
        run.icon = qvtHelpHtmlKnownIcon(icon.toString()) ? icon.toString() : u"circle"_s;
        const std::optional<int> tone = helpHtmlReadInt(o, "k"_L1, 0, 0, 3);
        if (!tone)
            return false;
        run.tone = QVTHelpHtmlTone(*tone);
        return true;
    };
    if (o.contains("t"_L1)) {
        const QJsonValue text = o.value("t"_L1);
        const std::optional<int> bits = helpHtmlReadInt(o, "f"_L1, 0, 0, 31);
        const std::optional<int> px = helpHtmlReadInt(o, "px"_L1, 13, 8, 24);
        if (!text.isString() || !bits || !px)
            return std::nullopt;
        run.text = qvtHelpHtmlSafeText(text.toString());
        // The style bits are unpacked in the same order helpHtmlStyleBits packs them.
        run.style = {bool(*bits & 1), bool(*bits & 2), bool(*bits & 4), bool(*bits & 8), bool(*bits & 16), *px};
        return run;
    }
    if (o.contains("b"_L1)) {
        const QJsonValue text = o.value("b"_L1);
        const QJsonValue border = o.value("e"_L1);
        if (!text.isString() || !(border.isUndefined() || border.isBool()) || !readIcon())
            return std::nullopt;
        run.kind = QVTHelpHtmlRun::Kind::button;
        // The label is cut to kHelpHtmlMaxChipText before cleaning, matching the cut the planner
        // applies.
        run.text = qvtHelpHtmlSafeText(QStringView(text.toString()).left(kHelpHtmlMaxChipText));
        run.visibleBorder = border.toBool();
        return run;
    }
    if (o.contains("br"_L1)) {
        run.kind = QVTHelpHtmlRun::Kind::lineBreak;
        return run;
    }
    run.kind = QVTHelpHtmlRun::Kind::icon;
    if (!readIcon())
        return std::nullopt;
    return run;
}

} // namespace

// A new planner per call, since run moves its plan out.
QVTHelpHtmlPlan qvtHelpHtmlPlan(const QList<QVTHelpHtmlNode> &nodes)
{
    return HelpHtmlPlanner().run(nodes);
}

QByteArray qvtHelpHtmlWritePlan(const QVTHelpHtmlPlan &plan)
{
    QJsonObject root{{u"v"_s, kHelpHtmlPlanVersion}};
    // A refused plan is written as the version and the reason only, without blocks.
    if (plan.refused()) {
        root.insert("refused"_L1, helpHtmlRefusalName(plan.refusal));
        return QJsonDocument(root).toJson(QJsonDocument::Compact);
    }
    if (plan.cut)
        root.insert("cut"_L1, true);
    QJsonArray blocks;
    for (const QVTHelpHtmlBlock &block : plan.blocks) {
        if (block.kind == QVTHelpHtmlBlock::Kind::image) {
            blocks.append(QJsonObject{{u"img"_s, block.source}});
            continue;
        }
        QJsonArray runs;
        for (const QVTHelpHtmlRun &run : block.runs)
            runs.append(helpHtmlWriteRun(run));
        blocks.append(QJsonObject{{u"p"_s, runs}});
    }
    root.insert("blocks"_L1, blocks);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<QVTHelpHtmlPlan> qvtHelpHtmlReadPlan(QByteArrayView bytes)
{
    // Oversized input is rejected before any parsing.
    if (bytes.size() > kHelpHtmlMaxOutputBytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    // A missing "v" reads as 0 and fails, and so does any version other than this one.
    if (helpHtmlReadInt(root, "v"_L1, 0, 0, 1000) != kHelpHtmlPlanVersion)
        return std::nullopt;
    QVTHelpHtmlPlan plan;
    // A refusal must be a known name; anything else, including a non-string value, rejects the
    // whole document.
    if (root.contains("refused"_L1)) {
        const QString why = root.value("refused"_L1).toString();
        for (const auto refusal : {QVTHelpHtmlRefusal::bytes, QVTHelpHtmlRefusal::tags}) {
            if (why == helpHtmlRefusalName(refusal)) {
                plan.refusal = refusal;
                return plan;
            }
        }
        return std::nullopt;
    }
    const QJsonValue cut = root.value("cut"_L1);
    const QJsonValue blocks = root.value("blocks"_L1);
    if (!(cut.isUndefined() || cut.isBool()) || !blocks.isArray())
        return std::nullopt;
    plan.cut = cut.toBool();
    qsizetype runs = 0;
    qsizetype text = 0;
    int pictures = 0;
    bool full = false;
    // Every block is validated even after a limit is reached, so one malformed entry anywhere
    // rejects the whole plan.
    for (const QJsonValue &value : blocks.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject o = value.toObject();
        QVTHelpHtmlBlock block;
        if (o.contains("img"_L1)) {
            const QJsonValue source = o.value("img"_L1);
            if (!source.isString())
                return std::nullopt;
            block.kind = QVTHelpHtmlBlock::Kind::image;
            block.source = source.toString();
        } else {
            const QJsonValue pieces = o.value("p"_L1);
            // A paragraph must hold at least one run.
            if (!pieces.isArray() || pieces.toArray().isEmpty())
                return std::nullopt;
            for (const QJsonValue &piece : pieces.toArray()) {
                std::optional<QVTHelpHtmlRun> run = helpHtmlReadRun(piece);
                if (!run)
                    return std::nullopt;
                block.runs.append(std::move(*run));
            }
        }
        if (full) {
            plan.cut = true; // past a limit: what follows is only read
            continue;
        }
        if (block.kind == QVTHelpHtmlBlock::Kind::image) {
            if (pictures >= kHelpHtmlMaxPictures || block.source.size() > kHelpHtmlMaxSource) {
                plan.cut = true; // the text goes on
                continue;
            }
            ++pictures;
        } else {
            // Runs and text are added before the check below, so the block that passes a limit is
            // counted but not kept.
            qsizetype blockText = 0;
            for (const QVTHelpHtmlRun &run : std::as_const(block.runs))
                blockText += run.text.size();
            runs += block.runs.size();
            text += blockText;
        }
        // Images count toward the block limit too; once any limit is passed, later blocks are only
        // validated and then skipped.
        if (plan.blocks.size() >= kHelpHtmlMaxBlocks || runs > kHelpHtmlMaxRuns || text > kHelpHtmlMaxText) {
            full = true;
            plan.cut = true;
            continue;
        }
        plan.blocks.append(std::move(block));
    }
    return plan;
}
