#include "backoffice/help_center.h"

#include "backoffice/assistance_elements.h"
#include "backoffice/mobile_api_client_support.h"
#include "backoffice/support_ticket_detail_page.h"
#include "client/api_exception.h"
#include "client/json_coercion.h"
#include "client/mobile_api_client.h"
#include "client/notices.h"
#include "frame/article_image.h"
#include "frame/flow_layout.h"
#include "frame/icons.h"
#include "frame/pull_to_refresh.h"
#include "frame/scroll_place.h"
#include "frame/sign_in_kit.h"
#include "frame/tap_widget.h"
#include "frame/theme.h"
#include "platform/task_launch.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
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
    item.answer_text = qvtString(json.value("answer_text"_L1), item.answer_html);
    return item;
}

HelpTopic HelpTopic::fromApiJson(const QJsonObject &json)
{
    HelpTopic topic;
    topic.title = qvtString(json.value("title"_L1));
    for (const QJsonObject &map : qvtMapList(json.value("items"_L1))) {
        HelpItem item = HelpItem::fromApiJson(map);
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
    const int ticket = ++m_loadTicket;
    std::optional<QList<QJsonObject>> got;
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
    if (silent && !got && !loading && !failed)
        co_return; // the topics shown stay
    QList<HelpTopic> read;
    if (got) {
        for (const QJsonObject &map : *got) {
            HelpTopic topic = HelpTopic::fromApiJson(map);
            if (!topic.items.isEmpty())
                read.append(std::move(topic));
        }
    }
    if (silent && got && !loading && !failed && read == topics)
        co_return; // nothing new: the page stays as it is
    loading = false;
    failed = !got;
    if (got)
        topics = std::move(read);
    Q_EMIT changed();
}

QCoro::Task<> HelpCenterTabState::refresh()
{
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
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    static_cast<HelpCenterHeading *>(m_heading)->setOpen(expanded);
    if (expanded && !m_answer) {
        auto *box = new QWidget(this);
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(12, 0, 12, 12);
        QWidget *content = nullptr;
        if (!m_item.answer_html.trimmed().isEmpty()) {
            content = new HelpHtmlView(m_item.answer_html, box);
        } else if (m_item.answer_text.size() > kHelpAnswerTextMaxLength) {
            // Too long to lay out at once: refused as an answer too large to draw.
            QLabel *text = helpCenterText(u"Impossible de charger le centre d’aide."_s, 13, 400,
                                          qvtThemeAt(this).textMuted, box);
            text->setObjectName(u"helpHtmlRefused"_s);
            content = text;
        } else {
            QLabel *text = helpCenterText(m_item.answer_text, 13, 400, qvtThemeAt(this).textMuted, box);
            text->setObjectName(u"helpPlainAnswer"_s);
            content = text;
        }
        l->addWidget(content);
        m_answer = content;
        m_layout->addWidget(box);
    }
    if (m_answer)
        m_answer->parentWidget()->setVisible(expanded);
    updateGeometry();
}

void NativeHelpItem::paintEvent(QPaintEvent *)
{
    const ThemePalette &theme = qvtThemeAt(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.border, 1));
    p.setBrush(theme.background);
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
    QPointer<HelpCenterTab> self(this);
    outer->addWidget(new PullToRefresh(m_scroll, [self]() -> QCoro::Task<> {
        if (self)
            co_await self->refreshFromPull();
    }, this));
    buildContent(theme);
    connect(m_state, &HelpCenterTabState::changed, this, &HelpCenterTab::render);
    render();
    if (startNow)
        qvtLaunch(m_state->loadTopics(), "Centre d'aide");
}

// The header card over the body that render() puts in.
void HelpCenterTab::buildContent(const ThemePalette &theme)
{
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
    m_body = nullptr;
    m_items.clear();
    buildContent(qvtThemeAt(this));
    render();
    for (int i : std::as_const(open)) {
        if (i < m_items.size())
            m_items.at(i)->setExpanded(true);
    }
    qvtRestoreScrollPlace(m_scroll, place);
    return true;
}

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
        m_body = new AssistanceResponsiveGrid(cards, content);
    }
    m_column->insertWidget(1, m_body);
}

QCoro::Task<> HelpCenterTab::refreshFromPull()
{
    QPointer self(this);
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

// The width of the text comes from the very font the chip draws with, with
// its fractions: a width rounded down cuts the last letters.
QSize QVTHelpHtmlButton::sizeHint() const
{
    const QFontMetricsF fm(font(), this);
    int w = 15 + 14 + 4;
    if (!m_text.isEmpty())
        w += 5 + int(std::ceil(std::min<qreal>(fm.horizontalAdvance(m_text), 320)));
    const int h = int(std::ceil(std::max<qreal>(15, fm.height()))) + 8;
    return {w, h + 5}; // drawn 5 lower than its place in the line
}

QRectF QVTHelpHtmlButton::textBox() const
{
    return QRectF(2 + 7 + 15 + 5, 5, width() - (2 + 7 + 15 + 5) - 9, height() - 5);
}

QString QVTHelpHtmlButton::shownText() const
{
    // A hair of slack: the advance of the whole text and the one of its
    // letters may differ in the last bit.
    return QFontMetricsF(font(), this).elidedText(m_text, Qt::ElideRight, textBox().width() + 0.01);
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
        p.drawText(textBox(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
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

// One word of a line with chips: painted text, far lighter than a rich label.
class HelpHtmlWord : public QWidget
{
public:
    HelpHtmlWord(const QString &word, const QVTHelpHtmlStyle &style, QWidget *parent)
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
        const QFontMetricsF fm(font, this);
        m_size = QSize(int(std::ceil(fm.horizontalAdvance(word))) + 1, int(fm.height() * 1.4));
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

QLabel *helpHtmlRichLabel(QWidget *host, const QString &html)
{
    auto *label = new QLabel(host);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setOpenExternalLinks(false);
    label->setFont(qvtFontIn(host, 13));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, qvtThemeAt(host).textMuted);
    label->setPalette(pal);
    label->setWordWrap(true);
    label->setObjectName(u"helpHtmlText"_s);
    label->setText(u"<div style=\"line-height:140%\">"_s + html + u"</div>"_s);
    return label;
}

QWidget *helpHtmlLineRow(QWidget *host, const QVTHelpHtmlBlock &block)
{
    auto *row = new QWidget(host);
    row->setObjectName(u"helpHtmlLine"_s);
    auto *flow = new QVTFlowLayout({.gap = 3, .rowGap = 2, .centreRows = true, .clampWidth = true}, row);
    for (const QVTHelpHtmlInline &piece : block.pieces) {
        QWidget *w = nullptr;
        switch (piece.kind) {
        case QVTHelpHtmlInline::Kind::word:
            w = new HelpHtmlWord(piece.text, piece.style, row);
            w->setObjectName(u"helpHtmlWord"_s);
            break;
        case QVTHelpHtmlInline::Kind::button:
            w = new QVTHelpHtmlButton(piece.text, piece.icon, piece.tone, piece.visibleBorder, row);
            break;
        case QVTHelpHtmlInline::Kind::icon:
            w = new QVTHelpHtmlIcon(piece.icon, piece.tone, row);
            break;
        }
        flow->addWidget(w);
    }
    return row;
}

} // namespace

HelpHtmlView::HelpHtmlView(const QString &html, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"helpHtmlView"_s);
    auto *blocks = new QVBoxLayout(this);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(0); // paragraphs have no margins of their own
    const QVTHelpHtmlPlan plan = qvtHelpHtmlPlanAnswer(html, qvtThemeAt(this).text.name());
    m_refusal = plan.refusal;
    if (refused()) {
        QLabel *label = helpCenterText(u"Impossible de charger le centre d’aide."_s, 13, 400, qvtThemeAt(this).textMuted, this);
        label->setObjectName(u"helpHtmlRefused"_s);
        blocks->addWidget(label);
        return;
    }
    for (const QVTHelpHtmlBlock &block : plan.blocks) {
        switch (block.kind) {
        case QVTHelpHtmlBlock::Kind::text:
            blocks->addWidget(helpHtmlRichLabel(this, block.html));
            break;
        case QVTHelpHtmlBlock::Kind::line:
            blocks->addWidget(helpHtmlLineRow(this, block));
            break;
        case QVTHelpHtmlBlock::Kind::image: {
            auto *image = new QVTHelpHtmlImage(block.source, this);
            if (image->url())
                blocks->addWidget(image);
            else
                image->hide();
            break;
        }
        }
    }
}
