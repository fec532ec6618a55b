/*
 * Turns an answer's HTML into the QVTHelpHtmlNode tree with gumbo, and plans it, inside the helper
 * process. qvtHelpHtmlParse checks the input limits, parses the UTF-8 bytes, finds the body and
 * hands it to HelpHtmlConversion, which copies the parser's tree one list of children at a time
 * with an explicit stack, counting each node made against kHelpHtmlMaxNodes. The gumbo output is
 * freed before returning, so nothing in the result points into it. qvtHelpHtmlPlanAnswer turns a
 * refusal into a refused plan with no blocks and otherwise passes the nodes to qvtHelpHtmlPlan.
 */
#include "backoffice/help_html_parse.h"

#include <gumbo.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

QString helpHtmlTagName(const GumboElement &element)
{
    // Known tags take gumbo's normalized name; an unknown tag's name comes from its source text,
    // which gumbo_tag_from_original_text narrows to the bare name, so "<My-Widget class=x>" gives
    // "my-widget".
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromUtf8(gumbo_normalized_tagname(element.tag)).toLower();
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

bool helpHtmlTextNode(const GumboNode *n)
{
    // White space and CDATA nodes are taken as text too, so their characters reach the plan like
    // any other text.
    return n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA;
}

bool helpHtmlElementNode(const GumboNode *n)
{
    // Template elements are copied as elements; they carry the same element payload that the
    // conversion reads.
    return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

// The parser's tree as our nodes, without recursion: an element at the depth
// limit becomes its text; past the node limit the rest is left out.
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
        // Each entry is one parsed element whose children are still to be made, and the list they
        // go into; taking from the back means later siblings' subtrees are made before earlier
        // ones'.
        std::vector<Pending> pending{{body, &out, 0}};
        while (!pending.empty() && !m_overflowed) {
            const Pending at = pending.back();
            pending.pop_back();
            const GumboVector &kids = at.from->v.element.children;
            for (unsigned i = 0; i < kids.length && !m_overflowed; ++i) {
                const auto *child = static_cast<const GumboNode *>(kids.data[i]);
                // Comments take no node and no count; any other child costs one count, and the
                // first one past the limit stops the walk, keeping what was made so far.
                if (child->type == GUMBO_NODE_COMMENT || !count())
                    continue;
                QVTHelpHtmlNode node;
                if (helpHtmlElementNode(child)) {
                    // The nodes under such an element are still counted, one by one, while
                    // flattened gathers their text.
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
                // A child of any other kind still goes in, as an empty text node, so the list
                // keeps one entry per non-comment child and the second loop's index stays in step.
                at.to->append(std::move(node));
            }
            // The list is complete: its elements stay where they are while
            // their own children are made.
            for (unsigned i = 0, made = 0; i < kids.length && !m_overflowed; ++i) {
                const auto *child = static_cast<const GumboNode *>(kids.data[i]);
                // Comments are skipped here exactly as in the first loop, so made always indexes
                // the node built from this child.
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
        // The flag sticks: once set, every later count fails and both walks stop.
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
            // The root was counted by the caller; each node under it costs one count, and at the
            // limit the text gathered so far is returned.
            if (n != root && !count())
                break;
            if (helpHtmlTextNode(n)) {
                text += QString::fromUtf8(n->v.text.text);
                continue;
            }
            if (n->type != GUMBO_NODE_ELEMENT)
                continue;
            const GumboTag tag = n->v.element.tag;
            // A script or style element costs its own count, but neither its text nor its children
            // are taken.
            if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE)
                continue;
            const GumboVector &kids = n->v.element.children;
            // Pushed last to first so the stack pops them in document order.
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
    // gumbo's root is the html element; the body is sought among its direct children, and a
    // missing root or body gives no nodes.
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

} // namespace

QList<QVTHelpHtmlNode> qvtHelpHtmlParse(const QString &html, QVTHelpHtmlRefusal *why)
{
    const QVTHelpHtmlRefusal refusal = qvtHelpHtmlInputRefusal(html);
    QList<QVTHelpHtmlNode> nodes;
    // Text over the limits, or blank text, never reaches the parser: the list stays empty, and why
    // carries the refusal (none for blank text).
    if (refusal == QVTHelpHtmlRefusal::none && !html.trimmed().isEmpty()) {
        const QByteArray utf8 = html.toUtf8();
        GumboOptions options = kGumboDefaultOptions;
        options.max_errors = 0; // of no use here, and each one copies the open elements
        GumboOutput *output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
        // A null output leaves the list empty with no refusal.
        if (output) {
            if (const GumboNode *body = helpHtmlBody(output->root))
                HelpHtmlConversion().run(body, nodes);
            // Freed only after the conversion, whose QStrings hold their own copies of the
            // parser's text.
            gumbo_destroy_output(&options, output);
        }
    }
    if (why)
        *why = refusal;
    return nodes;
}

QVTHelpHtmlPlan qvtHelpHtmlPlanAnswer(const QString &html)
{
    QVTHelpHtmlRefusal why = QVTHelpHtmlRefusal::none;
    const QList<QVTHelpHtmlNode> nodes = qvtHelpHtmlParse(html, &why);
    // A refusal yields a plan with no blocks that carries only the reason.
    if (why != QVTHelpHtmlRefusal::none) {
        QVTHelpHtmlPlan plan;
        plan.refusal = why;
        return plan;
    }
    return qvtHelpHtmlPlan(nodes);
}
