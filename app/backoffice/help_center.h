#pragma once

// The help centre: the frequently asked questions the backend publishes,
// one card per topic in the responsive grid, one expandable entry per
// question whose answer is drawn from its HTML.

#include "backoffice/help_html.h"
#include "frame/theme.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextFormat>
#include <QTextObjectInterface>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QScrollArea;
class QTextDocument;
class QTimer;
class QVBoxLayout;
class QVTMobileApiClient;
class TapWidget;

// ---- answers drawn natively ----------------------------------------------------
//
// The plan of an answer (help_html.h), made by the helper program
// (help_html_process.h), drawn with widgets of our own. Nothing in an answer
// runs or navigates: links are drawn, never opened; scripts are dropped.

// A plain answer text longer than this (UTF-16 code units) is refused.
inline constexpr qsizetype kHelpAnswerTextMaxLength = kHelpHtmlMaxText;

// Neutral: the theme's text colour; the others: the notice colours.
QColor qvtHelpHtmlToneColor(QVTHelpHtmlTone tone, const ThemePalette &palette);
// A chip's border: the tone's colour, or for neutral the divider colour
// with a visible border and the text colour without; 1.2 wide with a
// visible border, 1.0 without.
QColor qvtHelpHtmlChipBorderColor(QVTHelpHtmlTone tone, bool visibleBorder, const ThemePalette &palette);
inline qreal qvtHelpHtmlChipBorderWidth(bool visibleBorder) { return visibleBorder ? 1.2 : 1.0; }
// The size a chip takes in its line (its 2 of margin each side included),
// its text drawn in font; and its text as drawn at that size (cut with an
// ellipsis only past 320 wide).
QSize qvtHelpHtmlChipSize(const QString &text, const QFont &font);
QString qvtHelpHtmlChipShownText(const QString &text, const QFont &font);
// The font of a chip's text in a widget: size 13, medium weight.
QFont qvtHelpHtmlChipFont(const QWidget *context);

// The chips and icons inside an answer's text, drawn by the text's layout
// where they stand in the flow of the words.
class HelpHtmlInlineObjects : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr int kObjectType = QTextFormat::UserObject + 1;
    enum Property { kind = QTextFormat::UserProperty + 1, text, icon, tone, border };
    explicit HelpHtmlInlineObjects(QWidget *owner);
    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;

private:
    QWidget *m_owner;
    QFont m_chipFont;
    QHash<QString, QSizeF> m_chipSizes;
};

// Paragraphs that follow each other in an answer, drawn as one text: the
// words, chips and icons flow together, keeping the answer's own spacing,
// and a run of text without any break opportunity wraps anywhere. Laid out
// once per width.
class HelpHtmlText : public QWidget
{
    Q_OBJECT
public:
    HelpHtmlText(const QList<QVTHelpHtmlBlock> &paragraphs, QWidget *parent = nullptr);
    QTextDocument *document() const { return m_document; }
    // The text, one line per paragraph; a chip or an icon as U+FFFC.
    QString plainText() const;
    // The chips and icons, in order.
    const QList<QVTHelpHtmlRun> &inlines() const { return m_inlines; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut(int width) const;
    QTextDocument *m_document = nullptr;
    QList<QVTHelpHtmlRun> m_inlines;
    mutable int m_layoutWidth = -1;
    mutable int m_height = 0;
    mutable QHash<int, int> m_heights; // by width, once laid out there
};

// A picture as wide as the answer, radius 8, 6 above and below; nothing at
// all when the source is blank, refused or cannot be loaded. Pictures load
// through the program's picture loader, "data:" ones included.
class QVTHelpHtmlImage : public QWidget
{
    Q_OBJECT
public:
    QVTHelpHtmlImage(const QString &source, QWidget *parent = nullptr);
    QString source() const { return m_source; }
    std::optional<QUrl> url() const { return m_url; }
    bool loaded() const { return !m_image.isNull(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void showImage(const QImage &image);
    QString m_source;
    std::optional<QUrl> m_url;
    QImage m_image;
};

// What laying out a text costs, roughly: its runs and the changes of script
// along it (each begins a piece of its own for the text layout) weigh far
// more than its letters. A text is drawn in pieces of at most
// kHelpHtmlPieceCost, laid out one per turn of the event loop.
inline constexpr int kHelpHtmlPieceCost = 1500;
inline constexpr int kHelpHtmlParagraphCost = 8;
// A text run longer than this (UTF-16 code units) is cut into paragraphs:
// the layout of a run without a break costs the square of its length.
inline constexpr qsizetype kHelpHtmlSliceLength = 1000;
int qvtHelpHtmlLayoutCost(const QVTHelpHtmlRun &run);
// The paragraphs in pieces of at most kHelpHtmlPieceCost each (pictures
// stand alone); a paragraph above it is cut into paragraphs that are not.
QList<QList<QVTHelpHtmlBlock>> qvtHelpHtmlPieces(const QList<QVTHelpHtmlBlock> &blocks);

// A plan drawn: its paragraphs as texts (one per run of paragraphs between
// pictures, in pieces of bounded cost), its pictures between them. The first
// piece is drawn at once, each other one at a later turn of the event loop,
// so that no turn holds the UI thread long.
class HelpHtmlView : public QWidget
{
    Q_OBJECT
public:
    explicit HelpHtmlView(const QVTHelpHtmlPlan &plan, QWidget *parent = nullptr);
    const QVTHelpHtmlPlan &plan() const { return m_plan; }
    // Every piece is drawn.
    bool complete() const { return m_next >= m_pieces.size(); }
    QList<HelpHtmlText *> texts() const;
    // The chips and icons of all its texts, in order.
    QList<QVTHelpHtmlRun> inlines() const;

Q_SIGNALS:
    void completed();

private:
    void addNextPiece();
    QVTHelpHtmlPlan m_plan;
    QList<QList<QVTHelpHtmlBlock>> m_pieces;
    qsizetype m_next = 0;
    QVBoxLayout *m_column = nullptr;
    QTimer *m_more = nullptr;
};

// The text a refused answer shows in its place.
QString qvtHelpAnswerRefusedText();

// An answer from its HTML: the page's loading sign while the helper program
// plans it, then the plan drawn, or, when it is refused, the refusal text
// (the rest of the help centre goes on).
class HelpHtmlAnswer : public QWidget
{
    Q_OBJECT
public:
    explicit HelpHtmlAnswer(const QString &html, QWidget *parent = nullptr);
    bool loading() const { return m_loading; }
    bool refused() const { return m_refusal != QVTHelpHtmlRefusal::none; }
    QVTHelpHtmlRefusal refusal() const { return m_refusal; }
    // The plan drawn (none while loading or when refused).
    HelpHtmlView *view() const { return m_view; }

Q_SIGNALS:
    // The answer is drawn or refused.
    void ready();

private:
    QCoro::Task<> load(QString html);
    void show(const QVTHelpHtmlPlan &plan);
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_spinner = nullptr;
    HelpHtmlView *m_view = nullptr;
    QVTHelpHtmlRefusal m_refusal = QVTHelpHtmlRefusal::none;
    bool m_loading = true;
};

struct HelpItem
{
    QString question;
    QString answer_html;
    QString answer_text; // the HTML when the reply gives no text

    static HelpItem fromApiJson(const QJsonObject &json);
    bool operator==(const HelpItem &) const = default;
};

struct HelpTopic
{
    QString title;
    QList<HelpItem> items; // blank questions dropped

    static HelpTopic fromApiJson(const QJsonObject &json);
    bool operator==(const HelpTopic &) const = default;
};

class HelpCenterTabState : public QObject
{
    Q_OBJECT
public:
    explicit HelpCenterTabState(QVTMobileApiClient *client, QObject *parent = nullptr);

    // Nothing has come back yet.
    bool loading = true;
    bool failed = false;
    QList<HelpTopic> topics; // topics with at least one item

    // Starts a load that becomes the page's; an older load's answer is
    // dropped when it ends.
    // Silent: a failure keeps the topics shown (a failure before any still
    // shows its own), and the same topics again change nothing, so the
    // questions opened stay open.
    QCoro::Task<> loadTopics(bool silent = false);
    // The pull-down: a new load, awaited.
    QCoro::Task<> refresh();

Q_SIGNALS:
    void changed();

private:
    QPointer<QVTMobileApiClient> m_client;
    int m_loadTicket = 0;
};

// One question: its heading toggles the answer, collapsed at first; the
// answer is built the first time it opens.
class NativeHelpItem : public QWidget
{
    Q_OBJECT
public:
    explicit NativeHelpItem(const HelpItem &item, QWidget *parent = nullptr);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }
    // The answer (none until first expanded): the HTML answer (HelpHtmlAnswer),
    // the plain text (HelpHtmlText), or the refusal text (QLabel).
    QWidget *answer() const { return m_answer; }
    TapWidget *heading() const { return m_heading; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    HelpItem m_item;
    TapWidget *m_heading = nullptr;
    QWidget *m_answer = nullptr;
    QVBoxLayout *m_layout = nullptr;
    bool m_expanded = false;
};

class HelpCenterTab : public QWidget
{
    Q_OBJECT
public:
    explicit HelpCenterTab(QVTMobileApiClient *client, QWidget *parent = nullptr, bool startNow = true);
    HelpCenterTabState *state() const { return m_state; }
    // The part under the header: spinner, failure card, empty card or grid.
    QWidget *body() const { return m_body; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // A pull at the top of the list (a strong upward wheel) refreshes; tests
    // and the shell call it directly.
    QCoro::Task<> refreshFromPull();
    bool pulling() const { return m_pulling; }
    // Builds the page again in the palette now in force, the questions open
    // staying open and the scroll place kept; false while it still loads
    // (nothing is open then).
    bool restyle();
    // The questions shown, topic after topic.
    const QList<NativeHelpItem *> &items() const { return m_items; }

private:
    void buildContent(const ThemePalette &theme);
    void render();

    HelpCenterTabState *m_state = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
    QList<NativeHelpItem *> m_items;
    bool m_pulling = false;
};
