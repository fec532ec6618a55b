/*
 * Fetches the help centre's frequently asked questions, shows them as topic cards of expandable
 * questions, and draws each answer natively. HelpCenterTabState loads and keeps the topics and
 * emits changed, which HelpCenterTab::render turns into a loading ring, an error or empty card, or
 * a grid of topic cards holding NativeHelpItem rows. An item builds its answer on its first
 * expansion: HTML goes to HelpHtmlAnswer, which awaits a plan from qvtHelpHtmlPlanInHelper and
 * hands it to HelpHtmlView. The view cuts the plan's blocks into pieces by estimated layout cost
 * and adds one piece per event-loop turn, as HelpHtmlText or QVTHelpHtmlImage, with chips and
 * icons inside the text drawn by HelpHtmlInlineObjects.
 */
#include "backoffice/help_center.h"

#include "backoffice/assistance_elements.h"
#include "backoffice/help_html_process.h"
#include "backoffice/mobile_api_client_support.h"
#include "backoffice/support_ticket_detail_page.h"
#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "frame/article_image.h"
#include "frame/icons.h"
#include "frame/pull_to_refresh.h"
#include "frame/scroll_place.h"
#include "frame/sign_in_kit.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

// ---- records ---------------------------------------------------------------------

HelpItem HelpItem::fromApiJson(const QJsonObject &json)
{
    HelpItem item;
    item.question = qvtString(json.value("question"_L1));
    item.answer_html = qvtString(json.value("answer_html"_L1));
    // When the backend sends no plain text, the HTML itself is passed as the fallback, so
    // answer_text is never blank while answer_html holds something.
    item.answer_text = qvtString(json.value("answer_text"_L1), item.answer_html);
    return item;
}

HelpTopic HelpTopic::fromApiJson(const QJsonObject &json)
{
    HelpTopic topic;
    topic.title = qvtString(json.value("title"_L1));
    for (const QJsonObject &map : qvtMapList(json.value("items"_L1))) {
        HelpItem item = HelpItem::fromApiJson(map);
        // Questions that are blank after trimming are dropped, so a topic may end with no items
        // and is then skipped by loadTopics.
        if (!item.question.trimmed().isEmpty())
            topic.items.append(std::move(item));
    }
    return topic;
}

// ---- state ---------------------------------------------------------------------------

HelpCenterTabState::HelpCenterTabState(QVTMobileApiClient *client, QObject *parent)
    : QObject(parent)
    , m_client(client)
{
}

QCoro::Task<> HelpCenterTabState::loadTopics(bool silent)
{
    QPointer self(this);
    // Every call takes a new ticket; after the await only the call holding the latest ticket may
    // write, so an older reply arriving late is dropped instead of overwriting newer topics.
    const int ticket = ++m_loadTicket;
    std::optional<QList<QJsonObject>> got;
    // Any failure, including a missing client, leaves got empty, which counts as a failed load
    // below.
    try {
        if (!m_client)
            throw std::runtime_error("no client");
        auto pending = fetchHelpCenter(*m_client);
        got = co_await std::move(pending);
    } catch (...) {
        // The page shows its own fixed text, not the backend's message.
    }
    if (!self || ticket != m_loadTicket)
        co_return; // gone, or replaced by a newer load
    // A silent reload that fails while topics are already shown neither marks the page failed nor
    // emits, so the last good topics stay on screen.
    if (silent && !got && !loading && !failed)
        co_return; // the topics shown stay
    QList<HelpTopic> read;
    if (got) {
        for (const QJsonObject &map : *got) {
            HelpTopic topic = HelpTopic::fromApiJson(map);
            // Topics left with no question are not kept, so an all-empty reply ends as the empty
            // card rather than blank topic cards.
            if (!topic.items.isEmpty())
                read.append(std::move(topic));
        }
    }
    // Skipping the emit here matters because render rebuilds every item, which would close the
    // questions the user has open.
    if (silent && got && !loading && !failed && read == topics)
        co_return; // nothing new: the page stays as it is
    loading = false;
    // On failure the old topics are kept in memory, but failed makes render show the error card
    // instead of them.
    failed = !got;
    if (got)
        topics = std::move(read);
    Q_EMIT changed();
}

QCoro::Task<> HelpCenterTabState::refresh()
{
    // A non-silent load: a failed pull-to-refresh shows the error card, and loading is not set
    // again, so the page keeps its content until the reply comes.
    co_await loadTopics();
}

// ---- one question -----------------------------------------------------------------------

namespace {

QLabel *helpCenterText(const QString &text, qreal size, int weight, const QColor &color, QWidget *parent)
{
    QLabel *label = qvtPlainLabel(text, size, weight, color, parent);
    label->setWordWrap(true);
    return label;
}

// The heading row of a question: the question and a chevron.
class HelpCenterHeading : public TapWidget
{
public:
    // The label and the chevron placeholder let mouse events through, so a tap anywhere on the row
    // reaches the TapWidget; the chevron widget draws nothing itself and only reserves the 18 × 18
    // place the heading paints the icon into.
    HelpCenterHeading(const QString &question, QWidget *parent)
        : TapWidget(parent)
    {
        setObjectName(u"helpQuestion"_s);
        setRippleRadius(10);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(8);
        m_label = helpCenterText(question, 13, 700, qvtThemeAt(parent).text, this);
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_label, 1);
        m_chevron = new QWidget(this);
        m_chevron->setFixedSize(18, 18);
        m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_chevron, 0, Qt::AlignVCenter);
        setAccessibleName(question);
    }
    void setOpen(bool open)
    {
        m_open = open;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The icon is painted at the placeholder's geometry in this widget's coordinates, then the
        // ripple on top over the whole row.
        qvtPaintIcon(p, QRectF(m_chevron->geometry()), m_open ? u"chevron-up"_s : u"chevron-down"_s,
                     qvtThemeAt(this).textMuted);
        paintRipple(p, QRectF(rect()));
    }

private:
    QLabel *m_label = nullptr;
    QWidget *m_chevron = nullptr;
    bool m_open = false;
};

} // namespace

// Only the heading is built here; the answer waits for the first expansion, so a long list of
// questions costs no answer parsing until one is opened.
NativeHelpItem::NativeHelpItem(const HelpItem &item, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
{
    setObjectName(u"nativeHelpItem"_s);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    auto *heading = new HelpCenterHeading(item.question, this);
    m_heading = heading;
    heading->setTapAction([this] { toggle(); });
    m_layout->addWidget(heading);
}

void NativeHelpItem::setExpanded(bool expanded)
{
    // Repeated calls with the same state do nothing, so restyle can reopen items without toggling
    // them twice.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    static_cast<HelpCenterHeading *>(m_heading)->setOpen(expanded);
    // The answer is built once: non-blank HTML goes to HelpHtmlAnswer, plain text longer than
    // kHelpAnswerTextMaxLength gets the refusal text, and shorter plain text becomes one paragraph
    // per line.
    if (expanded && !m_answer) {
        auto *box = new QWidget(this);
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(12, 0, 12, 12);
        QWidget *content = nullptr;
        if (!m_item.answer_html.trimmed().isEmpty()) {
            content = new HelpHtmlAnswer(m_item.answer_html, box);
        } else if (m_item.answer_text.size() > kHelpAnswerTextMaxLength) {
            QLabel *text = helpCenterText(qvtHelpAnswerRefusedText(), 13, 400, qvtThemeAt(this).textMuted, box);
            text->setObjectName(u"helpHtmlRefused"_s);
            content = text;
        } else {
            // Plain text, drawn as an answer's text is: its lines as
            // paragraphs, held to the same rules.
            QList<QVTHelpHtmlBlock> paragraphs;
            for (const QString &line : m_item.answer_text.split(u'\n')) {
                QVTHelpHtmlBlock paragraph;
                QVTHelpHtmlRun run;
                run.text = qvtHelpHtmlSafeText(line);
                paragraph.runs.append(run);
                paragraphs.append(paragraph);
            }
            auto *text = new HelpHtmlText(paragraphs, box);
            text->setObjectName(u"helpPlainAnswer"_s);
            content = text;
        }
        l->addWidget(content);
        m_answer = content;
        m_layout->addWidget(box);
    }
    // Later toggles only show or hide the box holding the answer, so an HTML answer is planned and
    // laid out once per item.
    if (m_answer)
        m_answer->parentWidget()->setVisible(expanded);
    // The item's height changes with the answer, so enclosing layouts must ask again.
    updateGeometry();
}

void NativeHelpItem::paintEvent(QPaintEvent *)
{
    const ThemePalette &theme = qvtThemeAt(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.border, 1));
    p.setBrush(theme.background);
    // The half-pixel inset keeps the 1 px border on pixel centres inside the widget, so no edge of
    // the rounded frame is clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// ---- page ---------------------------------------------------------------------------------

HelpCenterTab::HelpCenterTab(QVTMobileApiClient *client, QWidget *parent, bool startNow)
    : QWidget(parent)
{
    setObjectName(u"helpCenterTab"_s);
    m_state = new HelpCenterTabState(client, this);
    const ThemePalette &theme = qvtThemeAt(parent);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The pull callback may run after the tab is gone, so it holds a guarded pointer and does
    // nothing once the tab is deleted.
    QPointer<HelpCenterTab> self(this);
    outer->addWidget(new PullToRefresh(m_scroll, [self]() -> QCoro::Task<> {
        if (self)
            co_await self->refreshFromPull();
    }, this));
    buildContent(theme);
    connect(m_state, &HelpCenterTabState::changed, this, &HelpCenterTab::render);
    // Rendering before any reply shows whatever state the tab starts with, and later changes
    // arrive through the changed connection.
    render();
    // With startNow false the tab is built without fetching, leaving the first load to whoever
    // calls loadTopics.
    if (startNow)
        qvtLaunch(m_state->loadTopics(), "Centre d'aide");
}

// The header card over the body that render() puts in.
void HelpCenterTab::buildContent(const ThemePalette &theme)
{
    // The column holds the header card at index 0, the body that render inserts at index 1, and a
    // trailing stretch that keeps short content at the top.
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(ThemeMetrics::spacing, ThemeMetrics::spacing, ThemeMetrics::spacing,
                                 ThemeMetrics::spacing);
    m_column->setSpacing(14);
    auto *header = new QWidget;
    auto *hl = new QVBoxLayout(header);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(6);
    QLabel *title = helpCenterText(u"Centre d'aide"_s, 22, 800, theme.text, header);
    title->setObjectName(u"helpCenterTitle"_s);
    hl->addWidget(title);
    hl->addWidget(helpCenterText(u"Questions fréquentes par thématiques pour l'assistance technique."_s, 13, 400,
                                 theme.textMuted, header));
    m_column->addWidget(new AssistanceCard(header, 1, content));
    m_column->addStretch(1);
    m_scroll->setWidget(content);
}

// The whole content is rebuilt with the current theme, keeping which questions were open, by their
// position, and the scroll offset; it returns false while loading, as the existing comment notes.
bool HelpCenterTab::restyle()
{
    if (m_state->loading)
        return false; // nothing chosen yet: the page may as well be built anew
    QList<int> open;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i)->expanded())
            open.append(i);
    }
    const int place = m_scroll->verticalScrollBar()->value();
    QWidget *old = m_scroll->takeWidget();
    old->hide();
    old->deleteLater();
    // The body belonged to the old content now being deleted, so render must not try to remove it
    // again.
    m_body = nullptr;
    m_items.clear();
    buildContent(qvtThemeAt(this));
    render();
    // Open questions are matched by position only; since topics are unchanged between the rebuild
    // and render, the same indices name the same questions, and out-of-range ones are ignored.
    for (int i : std::as_const(open)) {
        if (i < m_items.size())
            m_items.at(i)->setExpanded(true);
    }
    // The scroll place is restored after the answers reopen, so the content is tall enough for the
    // old offset.
    qvtRestoreScrollPlace(m_scroll, place);
    return true;
}

// Replaces the body under the header card: the previous body is removed, hidden at once and
// deleted later, and m_items is emptied before the new questions are collected.
void HelpCenterTab::render()
{
    if (m_body) {
        m_column->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
    }
    m_items.clear();
    const ThemePalette &theme = qvtThemeAt(this);
    QWidget *content = m_scroll->widget();
    if (m_state->loading) {
        auto *box = new QWidget(content);
        auto *l = new QVBoxLayout(box);
        l->addWidget(new ProgressRing(28, 3, box), 0, Qt::AlignHCenter);
        m_body = box;
    } else if (m_state->failed || m_state->topics.isEmpty()) {
        const QString text = m_state->failed ? u"Impossible de charger le centre d’aide."_s
                                             : u"Aucune question fréquente disponible pour le moment."_s;
        // The label is made without a parent and handed to the card as its content.
        QLabel *label = helpCenterText(text, 14, 500, theme.textMuted, nullptr);
        label->setObjectName(m_state->failed ? u"helpCenterError"_s : u"helpCenterEmpty"_s);
        m_body = new AssistanceCard(label, 1, content);
    } else {
        QList<AssistanceCard *> cards;
        for (const HelpTopic &topic : m_state->topics) {
            auto *box = new QWidget;
            auto *l = new QVBoxLayout(box);
            l->setContentsMargins(0, 0, 0, 0);
            l->setSpacing(2);
            QLabel *title = helpCenterText(topic.title, 15, 800, theme.text, box);
            title->setObjectName(u"helpTopicTitle"_s);
            l->addWidget(title);
            auto *items = new QVBoxLayout;
            items->setSpacing(8);
            for (const HelpItem &item : topic.items) {
                auto *entry = new NativeHelpItem(item, box);
                m_items.append(entry);
                items->addWidget(entry);
            }
            l->addLayout(items);
            l->addStretch(1);
            cards.append(new AssistanceCard(box, 1));
        }
        // Each topic is one card; the grid gets all of them together and lays them out.
        m_body = new AssistanceResponsiveGrid(cards, content);
    }
    // Index 1 puts the body after the header card and before the stretch added by buildContent.
    m_column->insertWidget(1, m_body);
}

QCoro::Task<> HelpCenterTab::refreshFromPull()
{
    QPointer self(this);
    // m_pulling stays true for the whole refresh; the flag is only cleared if the tab still exists
    // after the await.
    m_pulling = true;
    auto pending = m_state->refresh();
    co_await std::move(pending);
    if (self)
        m_pulling = false;
}

// ---- answers drawn natively ------------------------------------------------------------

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

QColor qvtHelpHtmlChipBorderColor(QVTHelpHtmlTone tone, bool visibleBorder, const ThemePalette &palette)
{
    // A toned chip uses its tone colour for the border; a neutral one uses the theme border when
    // the border is visible and the text colour otherwise.
    if (tone != QVTHelpHtmlTone::neutral)
        return qvtHelpHtmlToneColor(tone, palette);
    return visibleBorder ? palette.border : palette.text;
}

QFont qvtHelpHtmlChipFont(const QWidget *context)
{
    return qvtFontIn(context, 13, 500);
}

namespace {

// A chip's widths: 2 of margin, 7 of inner space, the icon (15), 5, the
// text, 7 of inner space, 2 of margin; the text at most 320 wide.
constexpr qreal kHelpChipTextMax = 320;
// The text starts 29 px from the chip's left edge: left margin 2, inner space 7, icon 15, gap 5.
constexpr qreal kHelpChipTextLeft = 2 + 7 + 15 + 5;

qreal helpChipTextWidth(const QString &text, const QFont &font)
{
    // An empty text takes no width, so an icon-only chip drops the 5 px gap too.
    if (text.isEmpty())
        return 0;
    return std::min<qreal>(QFontMetricsF(font).horizontalAdvance(text), kHelpChipTextMax);
}

} // namespace

// The width of the text comes from the very font the chip draws with, with
// its fractions: a width rounded down cuts the last letters.
QSize qvtHelpHtmlChipSize(const QString &text, const QFont &font)
{
    const QFontMetricsF fm(font);
    // 33 is the width without text: icon 15, two inner spaces of 7 and two margins of 2. A text
    // measuring 40.3 px gives 33 + 5 + 41 = 79; a font 16.8 px high gives a height of 17 + 8 = 25,
    // and any font under 15 px high gives 23.
    int w = 15 + 14 + 4;
    if (!text.isEmpty())
        w += 5 + int(std::ceil(helpChipTextWidth(text, font)));
    const int h = int(std::ceil(std::max<qreal>(15, fm.height()))) + 8;
    return {w, h};
}

QString qvtHelpHtmlChipShownText(const QString &text, const QFont &font)
{
    // A hair of slack: the advance of the whole text and the one of its
    // letters may differ in the last bit.
    const qreal room = qvtHelpHtmlChipSize(text, font).width() - kHelpChipTextLeft - 9;
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, room + 0.01);
}

HelpHtmlInlineObjects::HelpHtmlInlineObjects(QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
    , m_chipFont(qvtHelpHtmlChipFont(owner))
{
}

QSizeF HelpHtmlInlineObjects::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    // Icons take a fixed 19 × 17: the 15 px icon with 2 px on each side.
    if (format.intProperty(kind) != int(QVTHelpHtmlRun::Kind::button))
        return {19, 17};
    // Asked again at each layout: measured once per text.
    const QString chipText = format.stringProperty(text);
    auto found = m_chipSizes.constFind(chipText);
    // Sizes are cached by text alone, which holds because the chip font is fixed when the handler
    // is made.
    if (found == m_chipSizes.cend())
        found = m_chipSizes.insert(chipText, qvtHelpHtmlChipSize(chipText, m_chipFont));
    return *found;
}

void HelpHtmlInlineObjects::drawObject(QPainter *p, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    const ThemePalette &theme = qvtThemeAt(m_owner);
    // The tone property is clamped to 0..3, so any stored value maps onto one of the four tones.
    const auto toneOf = QVTHelpHtmlTone(std::clamp(format.intProperty(tone), 0, 3));
    const QColor toneColor = qvtHelpHtmlToneColor(toneOf, theme);
    const QString iconName = format.stringProperty(icon);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (format.intProperty(kind) != int(QVTHelpHtmlRun::Kind::button)) {
        qvtPaintIcon(*p, QRectF(rect.x() + 2, rect.y() + (rect.height() - 15) / 2.0, 15, 15), iconName, toneColor);
        p->restore();
        return;
    }
    const bool visibleBorder = format.boolProperty(border);
    const qreal bw = qvtHelpHtmlChipBorderWidth(visibleBorder);
    // The chip is inset by the 2 px margins on the left and right, then by half the border width,
    // so the stroke lies wholly inside the object's rectangle.
    const QRectF chip = rect.adjusted(2, 0, -2, 0).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p->setPen(QPen(qvtHelpHtmlChipBorderColor(toneOf, visibleBorder, theme), bw));
    p->setBrush(theme.background);
    p->drawRoundedRect(chip, 8, 8);
    // The icon is vertically centred and placed after the left margin and inner space, matching
    // the layout that qvtHelpHtmlChipSize measured.
    qvtPaintIcon(*p, QRectF(rect.x() + 2 + 7, rect.y() + (rect.height() - 15) / 2.0, 15, 15), iconName, toneColor);
    const QString chipText = format.stringProperty(text);
    if (!chipText.isEmpty()) {
        p->setFont(m_chipFont);
        p->setPen(toneColor);
        const QRectF box(rect.x() + kHelpChipTextLeft, rect.y(), rect.width() - kHelpChipTextLeft - 9, rect.height());
        p->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    qvtHelpHtmlChipShownText(chipText, m_chipFont));
    }
    p->restore();
}

// Builds one QTextDocument from the paragraph blocks, skipping blocks of any other kind; text runs
// become formatted text, line breaks become line separators, and buttons and icons become inline
// objects. The accessible name gathers the text of all runs.
HelpHtmlText::HelpHtmlText(const QList<QVTHelpHtmlBlock> &paragraphs, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"helpHtmlText"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const ThemePalette &theme = qvtThemeAt(this);
    m_document = new QTextDocument(this);
    m_document->setUndoRedoEnabled(false);
    m_document->setDocumentMargin(0);
    m_document->setDefaultFont(qvtFontIn(this, 13));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeft);
    m_document->setDefaultTextOption(option);

    QTextBlockFormat paragraphFormat;
    // Every paragraph gets a 140% line height.
    paragraphFormat.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
    QTextCursor cursor(m_document);
    bool first = true;
    QString accessible;
    for (const QVTHelpHtmlBlock &paragraph : paragraphs) {
        if (paragraph.kind != QVTHelpHtmlBlock::Kind::paragraph)
            continue;
        // A new document already holds one empty block, so the first paragraph formats that block
        // instead of adding one, which would leave a blank line on top.
        if (first)
            cursor.setBlockFormat(paragraphFormat);
        else
            cursor.insertBlock(paragraphFormat);
        first = false;
        for (const QVTHelpHtmlRun &run : paragraph.runs) {
            switch (run.kind) {
            case QVTHelpHtmlRun::Kind::text: {
                QTextCharFormat f;
                QFont font = qvtFontIn(this, run.style.px, run.style.bold ? 700 : 400);
                font.setItalic(run.style.italic);
                font.setUnderline(run.style.underline);
                if (run.style.mono)
                    font.setFamily(u"monospace"_s);
                f.setFont(font);
                // Strong runs use the main text colour; all others are muted.
                f.setForeground(run.style.strong ? theme.text : theme.textMuted);
                cursor.insertText(run.text, f);
                accessible += run.text;
                break;
            }
            case QVTHelpHtmlRun::Kind::lineBreak:
                // A line separator breaks the line inside the same block, so the paragraph's
                // format carries on across the break.
                cursor.insertText(QString(QChar::LineSeparator));
                accessible += u' ';
                break;
            case QVTHelpHtmlRun::Kind::button:
            case QVTHelpHtmlRun::Kind::icon: {
                QTextCharFormat f;
                f.setObjectType(HelpHtmlInlineObjects::kObjectType);
                f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
                f.setProperty(HelpHtmlInlineObjects::kind, int(run.kind));
                f.setProperty(HelpHtmlInlineObjects::text, run.text);
                f.setProperty(HelpHtmlInlineObjects::icon, run.icon);
                f.setProperty(HelpHtmlInlineObjects::tone, int(run.tone));
                f.setProperty(HelpHtmlInlineObjects::border, run.visibleBorder);
                // The object replacement character, with the object type set, makes the document
                // layout ask the registered handler for its size and drawing; the properties set
                // above carry the run to it.
                cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
                m_inlines.append(run);
                accessible += run.text;
                break;
            }
            }
        }
        accessible += u'\n';
    }
    setAccessibleName(accessible.trimmed());
    // The layout is made only now that the text is whole: made before, it
    // would lay the paragraph out again after each piece put in (a
    // paragraph of many chips or runs would cost the square of their count).
    m_document->documentLayout()->registerHandler(HelpHtmlInlineObjects::kObjectType, new HelpHtmlInlineObjects(this));
}

QString HelpHtmlText::plainText() const
{
    return m_document->toPlainText();
}

void HelpHtmlText::layOut(int width) const
{
    // Widths below 1 are raised to 1, and only a change from the last laid-out width triggers a
    // new layout.
    width = std::max(width, 1);
    if (width == m_layoutWidth)
        return;

    m_layoutWidth = width;
    m_document->setTextWidth(width);
    m_height = int(std::ceil(m_document->size().height()));
    // Each laid-out width's height is remembered, so heightForWidth can answer from the table
    // without laying the document out again.
    m_heights.insert(width, m_height);
}

int HelpHtmlText::heightForWidth(int width) const
{
    // Layouts ask at several widths in turn: each is laid out once.
    if (const auto known = m_heights.constFind(std::max(width, 1)); known != m_heights.cend())
        return *known;
    layOut(width);
    return m_height;
}

QSize HelpHtmlText::sizeHint() const
{
    // Laid out at the width it has (or a first guess): never at a width of
    // its own choosing, which would cost one more layout.
    const int width = m_layoutWidth > 0 ? m_layoutWidth : (this->width() > 0 ? this->width() : 320);
    layOut(width);
    // The preferred width is capped at 320, so a text laid out wide does not ask its parent for
    // more width than that.
    return {std::min(width, 320), m_height};
}

QSize HelpHtmlText::minimumSizeHint() const
{
    // A zero minimum lets the layout shrink the text freely, since it wraps anywhere when words do
    // not fit.
    return {0, 0};
}

void HelpHtmlText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int before = m_height;
    layOut(width());
    // When the new width changes the height, the parent layout must ask for the height again.
    if (m_height != before)
        updateGeometry();
}

void HelpHtmlText::paintEvent(QPaintEvent *event)
{
    // Paint can come before any resize, so the document is laid out at the current width first.
    layOut(width());
    QPainter p(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(event->rect());
    context.palette = palette();
    // The default text colour is muted; runs with their own foreground override it.
    context.palette.setColor(QPalette::Text, qvtThemeAt(this).textMuted);
    p.setClipRect(event->rect());
    m_document->documentLayout()->draw(&p, context);
}

// ---- pictures ------------------------------------------------------------------------

QVTHelpHtmlImage::QVTHelpHtmlImage(const QString &source, QWidget *parent)
    : QWidget(parent)
    , m_source(source)
    , m_url(qvtHelpHtmlImageUrl(source, qvtSupportWebOrigin()))
{
    setObjectName(u"helpHtmlImage"_s);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A source that gives no URL leaves the widget without an image and so with a height of 0;
    // HelpHtmlView hides such pictures.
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
    // The loader reports every finished image, so only this key's success is taken, and the
    // guarded pointer drops reports arriving after the widget is gone.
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
    // The height keeps the image's aspect ratio plus 12 px: a 600 × 400 image at 300 px wide gives
    // 200 + 12 = 212; no image gives 0.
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
    // The image is drawn 6 px below the top and 6 px above the bottom, the 12 px that
    // heightForWidth adds.
    const QRectF box(0, 6, width(), height() - 12);
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    p.setClipPath(clip);
    p.drawImage(box, m_image);
}

// ---- the answer -----------------------------------------------------------------------

int qvtHelpHtmlLayoutCost(const QVTHelpHtmlRun &run)
{
    // The estimate is 4 per non-text run; a text run costs 4, plus one per 8 characters, plus one
    // each time the script or direction changes among characters with a script of their own.
    // "Hello" costs 4 + 0 + 1 = 5, the one for leaving the starting Common script.
    if (run.kind != QVTHelpHtmlRun::Kind::text)
        return 4;
    int cost = 4 + int(run.text.size() / 8);
    QChar::Script last = QChar::Script_Common;
    bool rtl = false;
    for (qsizetype i = 0; i < run.text.size(); ++i) {
        char32_t cp = run.text.at(i).unicode();
        // A surrogate pair is joined into one code point and the index moves past its low half, so
        // the character is counted once with its real script.
        if (run.text.at(i).isHighSurrogate() && i + 1 < run.text.size() && run.text.at(i + 1).isLowSurrogate())
            cp = QChar::surrogateToUcs4(run.text.at(i), run.text.at(++i));
        const QChar::Script script = QChar::script(cp);
        if (script == QChar::Script_Common || script == QChar::Script_Inherited)
            continue;
        const QChar::Direction d = QChar::direction(cp);
        const bool r = d == QChar::DirR || d == QChar::DirAL;
        if (script != last || r != rtl)
            ++cost;
        last = script;
        rtl = r;
    }
    return cost;
}

// Packs the blocks into pieces whose estimated cost stays within kHelpHtmlPieceCost. An image is
// always a piece of its own, and long text runs are sliced so one run cannot make a piece too
// costly to lay out.
QList<QList<QVTHelpHtmlBlock>> qvtHelpHtmlPieces(const QList<QVTHelpHtmlBlock> &blocks)
{
    QList<QList<QVTHelpHtmlBlock>> pieces;
    QList<QVTHelpHtmlBlock> piece;
    int pieceCost = 0;
    const auto close = [&] {
        if (!piece.isEmpty())
            pieces.append(std::move(piece));
        piece = {};
        pieceCost = 0;
    };
    for (const QVTHelpHtmlBlock &block : blocks) {
        if (block.kind == QVTHelpHtmlBlock::Kind::image) {
            close();
            pieces.append({block});
            continue;
        }
        // The paragraph, cut where it grows past a piece's cost: a text run
        // at a space when there is one in its second half. A paragraph
        // costs a little of its own.
        QVTHelpHtmlBlock part;
        int partCost = kHelpHtmlParagraphCost;
        const auto take = [&](const QVTHelpHtmlRun &run, int cost) {
            // A piece is closed only when it already holds something, so a single run costlier
            // than the whole budget still goes alone into an empty piece instead of looping.
            if (pieceCost + partCost + cost > kHelpHtmlPieceCost && !(part.runs.isEmpty() && piece.isEmpty())) {
                // The part built so far goes into the closing piece as its own paragraph; the rest
                // of the same paragraph starts a new paragraph in the next piece.
                if (!part.runs.isEmpty()) {
                    piece.append(std::move(part));
                    pieceCost += partCost;
                    part = {};
                    partCost = kHelpHtmlParagraphCost;
                }
                close();
            }
            part.runs.append(run);
            partCost += cost;
        };
        for (const QVTHelpHtmlRun &run : block.runs) {
            const int cost = qvtHelpHtmlLayoutCost(run);
            // Runs that are cheap and short, and all buttons, icons and line breaks, are taken
            // whole.
            if ((cost <= kHelpHtmlPieceCost / 2 && run.text.size() <= kHelpHtmlSliceLength)
                || run.kind != QVTHelpHtmlRun::Kind::text) {
                take(run, cost);
                continue;
            }
            // A long text: in slices each well within a piece, and of a
            // length whose layout stays cheap when it has no break.
            const qsizetype slices = std::max<qsizetype>(cost / (kHelpHtmlPieceCost / 4) + 1,
                                                         run.text.size() / kHelpHtmlSliceLength + 1);
            const qsizetype length = run.text.size() / slices + 1;
            for (qsizetype at = 0; at < run.text.size();) {
                qsizetype end = std::min(run.text.size(), at + length);
                if (end < run.text.size()) {
                    // The slice ends after the last space when that space lies in its second half;
                    // otherwise, if the cut would split a surrogate pair, the cut moves one
                    // character on.
                    const qsizetype space = run.text.lastIndexOf(u' ', end);
                    if (space > at + length / 2)
                        end = space + 1;
                    else if (run.text.at(end - 1).isHighSurrogate())
                        ++end;
                }
                // Each slice copies the run, so it keeps the run's style, tone and kind.
                QVTHelpHtmlRun slice = run;
                slice.text = run.text.mid(at, end - at);
                take(slice, qvtHelpHtmlLayoutCost(slice));
                at = end;
            }
        }
        // Whatever remains of the paragraph goes into the current piece, which may take the next
        // block too.
        if (!part.runs.isEmpty()) {
            piece.append(std::move(part));
            pieceCost += partCost;
        }
    }
    close();
    return pieces;
}

HelpHtmlView::HelpHtmlView(const QVTHelpHtmlPlan &plan, QWidget *parent)
    : QWidget(parent)
    , m_plan(plan)
    , m_pieces(qvtHelpHtmlPieces(plan.blocks))
{
    setObjectName(u"helpHtmlView"_s);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0); // paragraphs have no margins of their own
    m_more = new QTimer(this);
    m_more->setSingleShot(true);
    m_more->setInterval(0);
    connect(m_more, &QTimer::timeout, this, &HelpHtmlView::addNextPiece);
    // The first piece is added at once, so the answer shows some text without waiting for the
    // event loop.
    addNextPiece();
}

void HelpHtmlView::addNextPiece()
{
    // Pictures do not end the loop, since they cost nothing until loaded; the first text piece
    // added ends this turn.
    while (!complete()) {
        const QList<QVTHelpHtmlBlock> &piece = m_pieces.at(m_next++);
        if (piece.size() == 1 && piece.first().kind == QVTHelpHtmlBlock::Kind::image) {
            // A picture costs nothing until it arrives: the next piece at once.
            auto *image = new QVTHelpHtmlImage(piece.first().source, this);
            // A picture whose source gives no URL is made but hidden and left out of the column.
            if (image->url())
                m_column->addWidget(image);
            else
                image->hide();
            continue;
        }
        m_column->addWidget(new HelpHtmlText(piece, this));
        break;
    }
    if (complete())
        Q_EMIT completed();
    else
        m_more->start(); // after this piece is laid out and painted
}

QList<HelpHtmlText *> HelpHtmlView::texts() const
{
    // Only direct children are searched, which are the text pieces the view added itself.
    return findChildren<HelpHtmlText *>(Qt::FindDirectChildrenOnly);
}

QList<QVTHelpHtmlRun> HelpHtmlView::inlines() const
{
    QList<QVTHelpHtmlRun> all;
    for (HelpHtmlText *text : texts())
        all += text->inlines();
    return all;
}

QString qvtHelpAnswerRefusedText()
{
    return u"Cette réponse ne peut pas être affichée."_s;
}

HelpHtmlAnswer::HelpHtmlAnswer(const QString &html, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"helpHtmlAnswer"_s);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_spinner = new ProgressRing(28, 3, this);
    m_layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    // Planning starts from the constructor, and the spinner stays until show replaces it.
    qvtLaunch(load(html), "Réponse du centre d'aide");
}

QCoro::Task<> HelpHtmlAnswer::load(QString html)
{
    QPointer self(this);
    // The guarded pointer is checked after the await, so a reply for an answer deleted meanwhile
    // is dropped.
    const QVTHelpHtmlPlan plan = co_await qvtHelpHtmlPlanInHelper(std::move(html), self.data());
    if (!self)
        co_return;
    show(plan);
}

void HelpHtmlAnswer::show(const QVTHelpHtmlPlan &plan)
{
    // The spinner is deleted right away, since it would otherwise sit beside the new content in
    // the same layout.
    delete m_spinner;
    m_spinner = nullptr;
    m_loading = false;
    m_refusal = plan.refusal;
    if (plan.refused()) {
        QLabel *label = helpCenterText(qvtHelpAnswerRefusedText(), 13, 400, qvtThemeAt(this).textMuted, this);
        label->setObjectName(u"helpHtmlRefused"_s);
        m_layout->addWidget(label);
    } else {
        m_view = new HelpHtmlView(plan, this);
        m_layout->addWidget(m_view);
    }
    // ready is emitted whether the answer was refused or shown.
    Q_EMIT ready();
}
