#pragma once

// Help centre answers without widgets: the HTML parsed with gumbo into a
// small tree, the rules that read it (tone, icon, element text, visible
// border, picture source), and the plan of what an answer draws (blocks of
// rich text, lines of words and chips, pictures). Every bound of an answer
// is here, so the fuzz target reaches all of them without a screen.

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

// One node of a parsed answer: an element (tag lower-cased, attributes in
// source order) or a text.
struct QVTHelpHtmlNode
{
    bool element = false;
    QString tag;
    QList<QPair<QString, QString>> attributes;
    QString text; // text nodes
    QList<QVTHelpHtmlNode> children;

    bool hasAttribute(const QString &name) const;
    QString attribute(const QString &name) const;
};

// What an answer may hold. Before parsing, from the text itself: its UTF-8
// bytes (what the parser reads) and its possible start tags, each "<"
// followed by an ASCII letter wherever it stands (inside comments and raw
// text too: the count can only over-count). While parsing: the parser's own
// allocations and time (it has shapes that cost far more than their size,
// so it is stopped there). On the tree the parser gave: its nodes; elements
// nested deeper than the depth limit are drawn as their text. While drawing:
// the widgets made, the blocks they stand in (each block of rich text is
// laid out on its own, the costliest widget of an answer) and the length of
// each block of rich text.
inline constexpr qsizetype kHelpHtmlMaxBytes = 32 * 1024;
inline constexpr int kHelpHtmlMaxTags = 2000;
inline constexpr qsizetype kHelpHtmlMaxParseBytes = 32 * 1024 * 1024; // all the parser allocates
inline constexpr int kHelpHtmlParseBudgetMs = 20; // of the thread's processor time
inline constexpr int kHelpHtmlMaxDepth = 64;
inline constexpr int kHelpHtmlMaxNodes = 10000;
inline constexpr int kHelpHtmlMaxWidgets = 1500; // words of the lines with chips included
inline constexpr int kHelpHtmlMaxBlocks = 100;    // blocks of rich text, lines and pictures
inline constexpr qsizetype kHelpHtmlMaxRichText = 64 * 1024; // UTF-16 code units of one block

// Why an answer is not drawn (none: it is).
enum class QVTHelpHtmlRefusal { none, bytes, tags, parser, nodes, widgets, richText };

// Whether the text itself is within kHelpHtmlMaxBytes and kHelpHtmlMaxTags.
QVTHelpHtmlRefusal qvtHelpHtmlInputRefusal(const QString &html);

// The body's nodes of an HTML text (an empty list for a blank one). A text
// refused by qvtHelpHtmlInputRefusal, one the parser cannot read within its
// budget (kHelpHtmlMaxParseBytes, budgetMs of time), or one giving over
// kHelpHtmlMaxNodes nodes gives an empty list and sets refused (and why).
QList<QVTHelpHtmlNode> qvtHelpHtmlParse(const QString &html, bool *refused = nullptr,
                                        QVTHelpHtmlRefusal *why = nullptr, int budgetMs = kHelpHtmlParseBudgetMs);

// The node written back as HTML (attributes as name="value").
QString qvtHelpHtmlOuter(const QVTHelpHtmlNode &node);
// The children written back as HTML.
QString qvtHelpHtmlInner(const QVTHelpHtmlNode &node);
// "name value" per attribute joined by spaces, a space, the inner HTML; all
// lower-cased. The tone and icon rules search it.
QString qvtHelpHtmlRaw(const QVTHelpHtmlNode &node);

enum class QVTHelpHtmlTone { neutral, success, warning, danger };
// "danger", then "warning", then "success" found in the raw text; else neutral.
QVTHelpHtmlTone qvtHelpHtmlTone(const QString &raw);
QVTHelpHtmlTone qvtHelpHtmlTone(const QVTHelpHtmlNode &node);
// The Feather icon an element stands for (sixteen rules in order; "circle"
// when none holds).
QString qvtHelpHtmlFeatherIcon(const QString &raw);
QString qvtHelpHtmlFeatherIcon(const QVTHelpHtmlNode &node);
// The text content, white space runs as one space, trimmed (a text node: its text).
QString qvtHelpHtmlElementText(const QVTHelpHtmlNode &node);
// Whether the "style" sets a visible "border" (not "border-top" and the like).
bool qvtHelpHtmlHasVisibleBorder(const QString &style);
bool qvtHelpHtmlHasVisibleBorder(const QVTHelpHtmlNode &node);
// An "img"'s source: "src" when present (even empty), else "data-src", else "".
QString qvtHelpHtmlImageSource(const QVTHelpHtmlNode &node);
// Where a picture loads from: an http(s) address as is; a scheme-relative
// one ("//host/…") with the origin's scheme; a relative one against the web
// origin; a "data:" one (an image type) as is. Any other scheme (file:,
// qrc:…) or a blank source: none.
std::optional<QUrl> qvtHelpHtmlImageUrl(const QString &source, const QString &origin);

// ---- the plan of an answer -------------------------------------------------------

// The inline formatting in force at a word.
struct QVTHelpHtmlStyle
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool mono = false;
    bool strong = false; // drawn in the text colour (links, headings)
    int px = 13;
};

// One piece of a line that holds chips: a word, a chip or an icon.
struct QVTHelpHtmlInline
{
    enum class Kind { word, button, icon };
    Kind kind = Kind::word;
    QString text; // the word, or the chip's text
    QVTHelpHtmlStyle style; // words
    QString icon;
    QVTHelpHtmlTone tone = QVTHelpHtmlTone::neutral;
    bool visibleBorder = false;
};

struct QVTHelpHtmlBlock
{
    enum class Kind { text, line, image };
    Kind kind = Kind::text;
    QString html;                    // text: rich text (inline formatting only)
    QList<QVTHelpHtmlInline> pieces; // line: words, chips and icons in order
    QString source;                  // image: its source as written
};

struct QVTHelpHtmlPlan
{
    QList<QVTHelpHtmlBlock> blocks;
    int widgets = 0; // what drawing it makes
    QVTHelpHtmlRefusal refusal = QVTHelpHtmlRefusal::none;
    bool refused() const { return refusal != QVTHelpHtmlRefusal::none; }
};

// What the nodes draw, walked without recursion; links and headings are
// coloured with strongColor (a CSS colour). Past kHelpHtmlMaxWidgets widgets,
// kHelpHtmlMaxBlocks blocks or a block of rich text over kHelpHtmlMaxRichText,
// the walk stops: no blocks, refused (widgets, or richText).
QVTHelpHtmlPlan qvtHelpHtmlPlan(const QList<QVTHelpHtmlNode> &nodes, const QString &strongColor);
// The whole road from the text: parsed, then planned.
QVTHelpHtmlPlan qvtHelpHtmlPlanAnswer(const QString &html, const QString &strongColor,
                                      int budgetMs = kHelpHtmlParseBudgetMs);
