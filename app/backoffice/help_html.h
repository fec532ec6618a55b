#pragma once

// Help centre answers without widgets: the tree an answer's HTML parses to,
// the rules that read it (tone, icon, element text, visible border, picture
// source), the plan of what an answer draws (paragraphs of text with chips
// and icons in their flow, pictures between them), and the plan written as
// JSON and read back.
//
// The HTML itself is parsed only by the helper program beside the library
// (help_html_parse.h, help_html_helper.cpp): the system parser may abort or
// run away on some inputs, and then only that answer is lost. The program
// reads the helper's output with qvtHelpHtmlReadPlan, which holds whatever
// it reads to the limits below.

#include <QByteArray>
#include <QByteArrayView>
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
// text too: the count can only over-count). On the tree the parser gave:
// its nodes (past them the rest is left out); elements nested deeper than
// the depth limit are drawn as their text.
inline constexpr qsizetype kHelpHtmlMaxBytes = 32 * 1024;
inline constexpr int kHelpHtmlMaxTags = 2000;
inline constexpr int kHelpHtmlMaxDepth = 64;
inline constexpr int kHelpHtmlMaxNodes = 10000;
// What a plan may hold, whoever wrote it (the reader holds any output to
// these). An answer within the input limits cannot come near the counts:
// each paragraph, run or picture needs a tag of its own. Past a limit the
// rest is left out and what came before is drawn.
inline constexpr int kHelpHtmlMaxBlocks = 4 * kHelpHtmlMaxTags;   // paragraphs and pictures
inline constexpr int kHelpHtmlMaxRuns = 8 * kHelpHtmlMaxTags;     // pieces of all paragraphs
inline constexpr int kHelpHtmlMaxPictures = 40;
inline constexpr qsizetype kHelpHtmlMaxText = 2 * kHelpHtmlMaxBytes; // UTF-16 code units of all texts
inline constexpr qsizetype kHelpHtmlMaxChipText = 200;              // a chip's text (drawn on one line)
inline constexpr qsizetype kHelpHtmlMaxSource = kHelpHtmlMaxBytes;  // a picture's source
// What the program reads back from the helper, at most.
inline constexpr qsizetype kHelpHtmlMaxOutputBytes = 1024 * 1024;
// Combining marks kept after one base character (the stream-safe text
// format's bound): the rest are dropped.
inline constexpr int kHelpHtmlMaxMarks = 30;

// Why an answer is not drawn (none: it is). bytes and tags: the input
// limits; helper: the helper program failed on it (crashed, was stopped at
// its time or memory limit, or could not start); unreadable: what it wrote
// does not read as a plan.
enum class QVTHelpHtmlRefusal { none, bytes, tags, helper, unreadable };

// Whether the text itself is within kHelpHtmlMaxBytes and kHelpHtmlMaxTags.
QVTHelpHtmlRefusal qvtHelpHtmlInputRefusal(const QString &html);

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
// Whether name is one of the icons the rules above give.
bool qvtHelpHtmlKnownIcon(const QString &name);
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

// Text as the answer draws it: at most kHelpHtmlMaxMarks combining marks
// after a base character (the others dropped), control characters and the
// characters a text layout reserves for itself (paragraph, line and object
// separators) as spaces, lone surrogates as U+FFFD.
QString qvtHelpHtmlSafeText(QStringView text);

// ---- the plan of an answer -------------------------------------------------------

// The inline formatting in force at a piece of text.
struct QVTHelpHtmlStyle
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool mono = false;
    bool strong = false; // drawn in the text colour (links, headings)
    int px = 13;
    bool operator==(const QVTHelpHtmlStyle &) const = default;
};

// One piece of a paragraph: text in one style, a chip, an icon or a line break.
struct QVTHelpHtmlRun
{
    enum class Kind { text, button, icon, lineBreak };
    Kind kind = Kind::text;
    QString text; // the text, or the chip's text
    QVTHelpHtmlStyle style; // text
    QString icon;           // chips and icons
    QVTHelpHtmlTone tone = QVTHelpHtmlTone::neutral;
    bool visibleBorder = false; // chips
    bool operator==(const QVTHelpHtmlRun &) const = default;
};

struct QVTHelpHtmlBlock
{
    enum class Kind { paragraph, image };
    Kind kind = Kind::paragraph;
    QList<QVTHelpHtmlRun> runs; // paragraph: never empty
    QString source;             // image: its source as written
    bool operator==(const QVTHelpHtmlBlock &) const = default;
};

struct QVTHelpHtmlPlan
{
    QList<QVTHelpHtmlBlock> blocks;
    QVTHelpHtmlRefusal refusal = QVTHelpHtmlRefusal::none;
    bool cut = false; // a limit was met: what followed it is left out
    bool refused() const { return refusal != QVTHelpHtmlRefusal::none; }
    bool operator==(const QVTHelpHtmlPlan &) const = default;
};

// What the nodes draw, walked without recursion. Text keeps its own spacing
// (white space runs as one space, none added around chips or links); a
// paragraph's leading and trailing spaces go.
QVTHelpHtmlPlan qvtHelpHtmlPlan(const QList<QVTHelpHtmlNode> &nodes);

// The plan as the helper writes it (compact JSON), and read back. The reader
// takes any bytes: none when they are over kHelpHtmlMaxOutputBytes or do not
// read as a plan; otherwise a plan within every limit above (cut where one
// was met), its texts through qvtHelpHtmlSafeText, unknown icons as "circle".
QByteArray qvtHelpHtmlWritePlan(const QVTHelpHtmlPlan &plan);
std::optional<QVTHelpHtmlPlan> qvtHelpHtmlReadPlan(QByteArrayView bytes);
