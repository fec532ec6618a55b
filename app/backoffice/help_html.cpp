#include "backoffice/help_html.h"

#include "backoffice/support_ticket_detail_page.h"
#include "client/notices.h"
#include "frame/article_image.h"
#include "frame/flow_layout.h"
#include "frame/icons.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <gumbo.h>

#include <algorithm>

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

QVTHelpHtmlNode helpHtmlNodeFrom(const GumboNode *node)
{
    QVTHelpHtmlNode out;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
        const GumboElement &element = node->v.element;
        out.element = true;
        out.tag = helpHtmlTagName(element);
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto *a = static_cast<const GumboAttribute *>(element.attributes.data[i]);
            out.attributes.append({QString::fromUtf8(a->name).toLower(), QString::fromUtf8(a->value)});
        }
        for (unsigned i = 0; i < element.children.length; ++i) {
            const auto *child = static_cast<const GumboNode *>(element.children.data[i]);
            if (child->type == GUMBO_NODE_COMMENT)
                continue;
            out.children.append(helpHtmlNodeFrom(child));
        }
        return out;
    }
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA)
        out.text = QString::fromUtf8(node->v.text.text);
    return out;
}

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

} // namespace

QList<QVTHelpHtmlNode> qvtHelpHtmlParse(const QString &html)
{
    QList<QVTHelpHtmlNode> nodes;
    if (html.trimmed().isEmpty())
        return nodes;
    const QByteArray utf8 = html.toUtf8();
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    if (!output)
        return nodes;
    if (const GumboNode *body = helpHtmlBody(output->root)) {
        const GumboVector &children = body->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto *child = static_cast<const GumboNode *>(children.data[i]);
            if (child->type != GUMBO_NODE_COMMENT)
                nodes.append(helpHtmlNodeFrom(child));
        }
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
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

    void visit(const QVTHelpHtmlNode &node)
    {
        if (!node.element) {
            addText(node.text);
            return;
        }
        const QString &tag = node.tag;
        if (skipped(tag))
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
        if (line.blank()) {
            for (const auto &w : line.widgets)
                delete w.second;
            return;
        }
        if (line.widgets.isEmpty()) {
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
};

} // namespace

HelpHtmlView::HelpHtmlView(const QString &html, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"helpHtmlView"_s);
    auto *blocks = new QVBoxLayout(this);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(4);
    HelpHtmlBuilder builder(this, blocks);
    builder.build(qvtHelpHtmlParse(html));
}
