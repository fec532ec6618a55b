// The reports page's building blocks and table kit.

#include "reports/report_table_kit.h"

#include "client/palette.h"
#include "frame/article_image.h"
#include "frame/theme.h"
#include "reports/reports_tab.h"

#include <QFontMetrics>
#include <QHash>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The picture box's shape: every box has the same one, made once.
const QRegion &reportKitImageShape()
{
    // Built on the first call and then kept: a 45 px square with 8 px corners, flattened to a
    // polygon and then to an integer region. Each row clips to this region after moving it to its
    // own box's corner.
    static const QRegion shape = [] {
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, 45, 45), 8, 8);
        return QRegion(path.toFillPolygon().toPolygon());
    }();
    return shape;
}

// The picture box under its picture: every box looks the same in a theme,
// drawn once, then copied.
const QImage &reportKitImageLook(const QColor &border, qreal ratio)
{
    // One image serves every box. It is redrawn only when the border colour or the device pixel
    // ratio differs from the last call, so after a theme change or a move to a screen with another
    // ratio, the next paint rebuilds it and later paints reuse it.
    static QImage look;
    static QColor lookBorder;
    if (look.isNull() || lookBorder != border || look.devicePixelRatio() != ratio) {
        // Allocated in device pixels (45 × ratio, so 90×90 at ratio 2) and tagged with that ratio,
        // so drawImage places it as a 45×45 logical box.
        look = QImage(QSize(45, 45) * ratio, QImage::Format_ARGB32_Premultiplied);
        look.setDevicePixelRatio(ratio);
        look.fill(Qt::transparent);
        QPainter p(&look);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border, 1));
        p.setBrush(KitColor::ink);
        // The half-pixel inset keeps the 1 px border stroke wholly inside the image, so no half of
        // it is cut off at the edges.
        p.drawRoundedRect(QRectF(0, 0, 45, 45).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        lookBorder = border;
    }
    return look;
}

} // namespace

ReportCard::ReportCard(QMargins inset, QWidget *parent)
    : QWidget(parent)
{
    // The inset becomes the layout's margins and the spacing is zero, so children stack edge to
    // edge. The card's look comes only from paintEvent.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset);
    layout->setSpacing(0);
}

void ReportCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The whole widget is filled as a 12 px rounded rectangle in the theme's surface colour.
    // fillPath uses no pen, so there is no border line.
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, qvtThemeAt(this).surface);
}

ReportFilledBox::ReportFilledBox(const QColor &fill, qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_radius(radius)
{
}

void ReportFilledBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    // A negative radius means a pill: half the height, so a 20 px tall box gets fully rounded 10
    // px ends.
    const qreal radius = m_radius < 0 ? height() / 2.0 : m_radius;
    p.drawRoundedRect(QRectF(rect()), radius, radius);
}

ReportSpinner::ReportSpinner(QWidget *parent)
    : ProgressRing(36, 3, parent)
{
    setObjectName(u"reportSpinner"_s);
    setInset(4);
}

QLabel *reportLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    // A ReportTextLabel, so a single plain line is measured and painted through the shared text
    // cache. The colour goes through the WindowText role, which that label's painter reads.
    auto *label = new ReportTextLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

namespace {

// A line laid out once for its text and font.
QStaticText reportKitStaticLine(const QString &text, const QFont &font)
{
    // Prepared with the identity transform and the font, so the layout is done here and drawing
    // only places the finished line.
    QStaticText line(text);
    line.setTextFormat(Qt::PlainText);
    line.setPerformanceHint(QStaticText::AggressiveCaching);
    line.prepare(QTransform(), font);
    return line;
}

// The texts of one font, measured and laid out once: a page shows the same
// few texts in many places ("0.00€", "↑12%", the titles, the labels) and
// again at each rebuild, and measuring or laying out a text shapes it anew.
class ReportKitTexts
{
public:
    // The height is taken once from integer metrics. Widths use the float metrics kept in
    // m_metrics.
    explicit ReportKitTexts(const QFont &font)
        : m_font(font)
        , m_metrics(font)
        , m_height(QFontMetrics(font).height())
    {
    }

    // The texts of a font (a few fonts only: forgotten past 32).
    static ReportKitTexts &of(const QFont &font)
    {
        // Allocated on the heap and never freed. Lookup is a linear scan that compares fonts with
        // QFont's ==.
        static auto *fonts = new std::vector<std::unique_ptr<ReportKitTexts>>; // to the end of the program
        for (const auto &texts : *fonts) {
            if (texts->m_font == font)
                return *texts;
        }
        // When a 33rd font arrives, every entry is dropped, not only the oldest. A reference
        // returned earlier is only good until a later call adds a font, so callers use it within
        // the current call.
        if (fonts->size() >= 32)
            fonts->clear();
        fonts->push_back(std::make_unique<ReportKitTexts>(font));
        return *fonts->back();
    }

    // QFontMetrics::height().
    int height() const { return m_height; }
    // The advance of a text, rounded up (as a label measures it).
    int width(const QString &text) { return entry(text).width; }
    // The text cut with "…" to a width (as QFontMetrics::elidedText cuts it).
    QString elided(const QString &text, int width)
    {
        // A single line that fits is left whole.
        if (entry(text).width <= width && !text.contains(u'\n') && !text.contains(QChar(0x9c)))
            return text;
        // Texts too wide for the width, or holding a newline or the other excluded character, go
        // to QFontMetrics, which does the cutting.
        return QFontMetrics(m_font).elidedText(text, Qt::ElideRight, width);
    }
    QStaticText line(const QString &text)
    {
        // The width is measured when the entry is created. The layout is made only on the first
        // request for a line, so texts that are only measured never get laid out.
        Entry &found = entry(text);
        if (!found.laidOut) {
            found.line = reportKitStaticLine(text, m_font);
            found.laidOut = true;
        }
        return found.line;
    }

private:
    struct Entry
    {
        int width = 0;
        bool laidOut = false;
        QStaticText line;
    };

    Entry &entry(const QString &text)
    {
        // Every lookup, whether for a width or a line, goes through here, so the table holds each
        // distinct text once per font.
        auto it = m_texts.find(text);
        if (it == m_texts.end()) {
            // At 4096 texts the whole table is dropped and refilled from scratch. An Entry
            // reference must not be kept across a later insert.
            if (m_texts.size() >= 4096)
                m_texts.clear();
            // The float advance is rounded up to match a label's integer width: 41.3 becomes 42.
            it = m_texts.insert(text, Entry{int(std::ceil(m_metrics.horizontalAdvance(text))), false, {}});
        }
        return *it;
    }

    QFont m_font;
    QFontMetricsF m_metrics;
    int m_height;
    QHash<QString, Entry> m_texts;
};

// Where a line of a width goes in a box with an alignment (as QPainter::drawText places it).
QPointF reportKitLinePlace(const QRect &box, Qt::Alignment alignment, qreal width, int lineHeight)
{
    qreal x = box.left();
    if (alignment & Qt::AlignRight)
        x = box.right() + 1 - width;
    else if (alignment & Qt::AlignHCenter)
        x = box.left() + (box.width() - width) / 2;
    // Centred by default: a 20 px box with a 17 px line starts 1.5 px down, which is floored to 1.
    // Only y is floored; x may stay fractional.
    qreal y = box.top() + (box.height() - lineHeight) / 2.0;
    if (alignment & Qt::AlignTop)
        y = box.top();
    else if (alignment & Qt::AlignBottom)
        y = box.bottom() + 1 - lineHeight;
    return {x, std::floor(y)};
}

} // namespace

bool ReportTextLabel::oneLine() const
{
    // Only labels meeting all four conditions take the cached measuring and painting; anything
    // else falls back to QLabel.
    return !wordWrap() && textFormat() == Qt::PlainText && !text().contains(u'\n') && indent() <= 0;
}

QSize ReportTextLabel::sizeHint() const
{
    if (!oneLine())
        return QLabel::sizeHint();
    // The size is kept with the text and font it was measured for (members updated from a const
    // method), so repeated layout passes reuse it until either changes.
    if (m_sizeFor != text() || m_sizeFont != font()) {
        // What QLabel measures for one line of plain text, without laying it out.
        ReportKitTexts &texts = ReportKitTexts::of(font());
        m_textSize = QSize(texts.width(text()), texts.height());
        m_sizeFor = text();
        m_sizeFont = font();
    }
    const QMargins m = contentsMargins();
    // Padding is added the way QLabel adds it: contents margins plus margin() on each side. A 42
    // px text with margin 2 and no contents margins asks for 46 px.
    return m_textSize + QSize(m.left() + m.right() + 2 * margin(), m.top() + m.bottom() + 2 * margin());
}

QSize ReportTextLabel::minimumSizeHint() const
{
    // For a single line the minimum equals the hint, so a layout never squeezes such a label below
    // its full text.
    return oneLine() ? sizeHint() : QLabel::minimumSizeHint();
}

void ReportTextLabel::paintEvent(QPaintEvent *event)
{
    const QString shown = text();
    // Disabled labels, and anything that is not one plain line, are painted by QLabel itself.
    if (!isEnabled() || !oneLine()) {
        QLabel::paintEvent(event);
        return;
    }
    ReportKitTexts &texts = ReportKitTexts::of(font());
    // The laid-out line is fetched again only when the text or font has changed since the last
    // paint.
    if (shown != m_lineFor || font() != m_lineFont) {
        m_line = texts.line(shown);
        m_lineFor = shown;
        m_lineFont = font();
    }
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const qreal width = m_line.size().width();
    // Clipping is set only when the line is wider than the box, so an overlong line is cut at the
    // edge instead of spilling onto neighbours.
    if (width > box.width())
        p.setClipRect(box);
    p.drawStaticText(reportKitLinePlace(box, alignment(), width, texts.height()), m_line);
}

QSize ReportElidedLabel::minimumSizeHint() const
{
    // Width 0 lets a layout shrink the label to nothing (the text is then elided). The height
    // stays that of one line.
    return QSize(0, ReportTextLabel::minimumSizeHint().height());
}

void ReportElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QRect box = contentsRect();
    ReportKitTexts &texts = ReportKitTexts::of(font());
    // The cut text depends on the box width too, so a resize cuts it again. The same text, width
    // and font reuse the last line.
    if (m_shownFor != text() || m_shownWidth != box.width() || m_shownFont != font()) {
        m_shown = texts.line(texts.elided(text(), box.width()));
        m_shownFor = text();
        m_shownWidth = box.width();
        m_shownFont = font();
    }
    // Always clipped here: an elided line can still be wider than a very narrow box.
    p.setClipRect(box);
    p.drawStaticText(reportKitLinePlace(box, alignment(), m_shown.size().width(), texts.height()), m_shown);
}

QLabel *reportElidedLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new ReportElidedLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // Ignored horizontally: the layout gives it any width, and paintEvent elides into whatever it
    // gets.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

void reportTransparentScroll(QScrollArea *scroll)
{
    // The area, its viewport and its content widget all stop filling their backgrounds, so the
    // card's painted surface shows through.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    if (scroll->widget())
        scroll->widget()->setAutoFillBackground(false);
}

QColor reportMutedColor(const QWidget *context)
{
    return qvtThemeAt(context).textMuted;
}

QWidget *reportRule(int thickness, QWidget *parent)
{
    // A square-cornered filled box in the border colour. Only its height is fixed; the layout sets
    // its width.
    auto *rule = new ReportFilledBox(qvtThemeAt(parent).border, 0, parent);
    rule->setFixedHeight(thickness);
    return rule;
}

QWidget *reportSectionTitle(const QString &title, int spaceBelow, QWidget *parent, int bottomPadding,
                            QWidget *trailing)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    // The title is an elided label in the 22 pt, weight 600 font, and takes stretch 1 so it gets
    // the line's spare width.
    QLabel *text = reportElidedLabel(title, qvtFontIn(parent, 22, 600), qvtThemeAt(parent).text, box);
    text->setObjectName(u"reportSectionTitle"_s);
    line->addWidget(text, 1);
    if (trailing) {
        // The title and what stands at its right share a short line: each
        // asks for its whole text and both give way where there is no room.
        text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        trailing->setParent(box);
        line->addWidget(trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    layout->addLayout(line);
    // The order is the title line, the bottom padding, a 2 px rule, then spaceBelow.
    layout->addSpacing(bottomPadding);
    layout->addWidget(reportRule(2, box));
    layout->addSpacing(spaceBelow);
    return box;
}

namespace {

// A badge painted in one widget: the pill, then the text inside it.
class ReportKitBadge : public QWidget
{
public:
    // The text is laid out once, through the shared cache for this font, and kept as a static
    // line.
    ReportKitBadge(const QString &text, const QColor &color, const QFont &font, QWidget *parent)
        : QWidget(parent)
        , m_text(ReportKitTexts::of(font).line(text))
        , m_color(color)
        , m_font(font)
    {
        setAccessibleName(text);
        // Fixed in both directions, so layouts never stretch the pill past its text.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        ReportKitTexts &texts = ReportKitTexts::of(font);
        // Text width plus 6 px each side and height plus 2 px above and below. For example, a 30
        // px text in a 15 px high font gives 42×19; paintEvent removes the same padding.
        m_size = QSize(texts.width(text) + 12, texts.height() + 4);
    }

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(qvtBadgeBackground(m_color));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        p.setFont(m_font);
        p.setPen(m_color);
        // The inner box takes back the padding added in the constructor, so the text starts 6 px
        // in and is centred vertically.
        const QRect inside = rect().adjusted(6, 2, -6, -2);
        p.drawStaticText(reportKitLinePlace(inside, Qt::AlignLeft | Qt::AlignVCenter, m_text.size().width(),
                                            ReportKitTexts::of(m_font).height()),
                         m_text);
    }

private:
    QStaticText m_text;
    QColor m_color;
    QFont m_font;
    QSize m_size;
};

} // namespace

QWidget *reportBadge(const QString &text, const QColor &color, QWidget *parent)
{
    auto *pill = new ReportKitBadge(text, color, qvtFontIn(parent, 12, 700), parent);
    pill->setObjectName(u"reportBadge"_s);
    pill->setProperty("badgeColor", color);
    pill->setProperty("badgeText", text);
    return pill;
}

namespace {

// A line of a list card painted in one widget. Its pieces stand where a
// row of widgets would put them: the picture box, 10 px, the label taking
// what is left, 6 px and the inline badge, 8 px, the custom badge and 5 px,
// the main value, 4 px and the secondary value; each piece as tall as the
// line, a badge or the picture centred in it.
class ReportKitListRow : public QWidget
{
public:
    // The fonts are resolved against the widget's own font, so unset attributes come from it as a
    // label's would. The colours are read from the theme once, here.
    ReportKitListRow(const ReportListRowSpec &spec, QWidget *parent)
        : QWidget(parent)
        , m_spec(spec)
        // The texts' fonts as a label inherits them; the badges' as given.
        , m_labelFont(qvtFontIn(parent, 14, 500).resolve(font()))
        , m_mainFont(qvtFontIn(parent, 13, spec.mainWeight).resolve(font()))
        , m_secondaryFont(qvtFontIn(parent, 13, 700).resolve(font()))
        , m_badgeFont(qvtFontIn(parent, 12, 700))
        , m_labelColor(reportMutedColor(parent))
        , m_text(qvtThemeAt(parent).text)
        , m_border(qvtThemeAt(parent).border)
        , m_muted(qvtThemeAt(parent).textMuted)
    {
        setObjectName(u"reportRow"_s);
        // Whitespace-only badge texts are cleared, so the later isEmpty checks drop both the pill
        // and its spacing.
        if (m_spec.inlineBadgeText.trimmed().isEmpty())
            m_spec.inlineBadgeText.clear();
        if (m_spec.customBadge.trimmed().isEmpty())
            m_spec.customBadge.clear();
        setProperty("inlineBadge", m_spec.inlineBadgeText);
        setProperty("customBadge", m_spec.customBadge);
        setProperty("customBadgeColor", m_spec.customBadgeColor);
        setProperty("secondary", m_spec.secondary);
        // Read as the label, then what the line says of it.
        setAccessibleName(m_spec.label);
        // The description lists the non-empty parts in reading order, such as "badge, value,
        // secondary", joined by commas.
        QStringList spoken;
        for (const QString &part : {m_spec.inlineBadgeText, m_spec.customBadge, m_spec.mainValue, m_spec.secondary}) {
            if (!part.isEmpty())
                spoken << part;
        }
        setAccessibleDescription(spoken.join(u", "_s));

        // A label of several lines is as tall as its lines.
        m_labelHeight = m_spec.label.contains(u'\n')
            ? QFontMetrics(m_labelFont).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, m_spec.label).height()
            : ReportKitTexts::of(m_labelFont).height();
        // Every piece is measured once here; layout and painting only place these sizes.
        m_mainSize = textSize(m_mainFont, m_spec.mainValue);
        if (!m_spec.secondary.isEmpty())
            m_secondarySize = textSize(m_secondaryFont, m_spec.secondary);
        ReportKitTexts &badgeTexts = ReportKitTexts::of(m_badgeFont);
        const int badgeHeight = badgeTexts.height() + 4;
        if (!m_spec.inlineBadgeText.isEmpty())
            m_inlineBadgeSize = QSize(badgeTexts.width(m_spec.inlineBadgeText) + 12, badgeHeight);
        if (!m_spec.customBadge.isEmpty())
            m_customBadgeSize = QSize(badgeTexts.width(m_spec.customBadge) + 12, badgeHeight);
        // The line is as tall as its tallest piece, and a picture forces at least 45 px.
        m_lineHeight = std::max({m_labelHeight, m_mainSize.height(), m_secondarySize.height(),
                                 m_inlineBadgeSize.height(), m_customBadgeSize.height(), m_spec.picture ? 45 : 0});
        if (m_spec.picture) {
            m_picture = new ArticlePicture(m_spec.pictureAsset, m_spec.pictureUrl, this);
            // When the picture changes, only its 45×45 box is repainted, placed for the current
            // width.
            connect(m_picture, &ArticlePicture::changed, this, [this] { update(pieces(width()).picture); });
        }
    }

    // The width is everything but the label; the height is the 8 px top, the line, and the 8 px
    // bottom (9 px with a divider). A picture row with a divider is 8 + 45 + 9 = 62 px.
    QSize sizeHint() const override
    {
        // The label takes only what is left: no width of its own.
        return {pieces(0).fixedWidth, 8 + m_lineHeight + bottom()};
    }
    // The minimum equals the hint, so a layout cannot give the row less than its fixed pieces.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        // The divider is the last pixel row, which is why bottom() reserves 9 px instead of 8.
        if (m_spec.divider)
            p.fillRect(QRect(0, height() - 1, width(), 1), m_border);
        // The positions are worked out again from the current width on each paint; only the sizes
        // are stored.
        const Pieces at = pieces(width());
        // The picture is drawn only when the exposed area reaches it. The clip gives the rounded
        // shape, the shared look is laid under it, and the picture is fitted 1 px inside the
        // border.
        if (m_spec.picture && event->rect().intersects(at.picture)) {
            p.save();
            p.setClipRegion(reportKitImageShape().translated(at.picture.topLeft()));
            p.drawImage(at.picture.topLeft(), reportKitImageLook(m_border, devicePixelRatioF()));
            m_picture->paint(p, QRectF(at.picture.adjusted(1, 1, -1, -1)), ImageFit::Contain, m_muted);
            p.restore();
        }
        if (event->rect().intersects(at.label)) {
            // The label text and its font do not change after construction, so the cut line is
            // kept by width alone and only a resize cuts it again.
            if (m_shownWidth != at.label.width()) {
                ReportKitTexts &texts = ReportKitTexts::of(m_labelFont);
                m_shown = texts.line(texts.elided(m_spec.label, at.label.width()));
                m_shownWidth = at.label.width();
            }
            paintLine(p, at.label, m_shown, m_labelFont, textColor(m_labelColor), true);
        }
        if (!at.inlineBadge.isNull())
            paintBadge(p, at.inlineBadge, m_spec.inlineBadgeText, m_spec.inlineBadgeColor);
        if (!at.customBadge.isNull())
            paintBadge(p, at.customBadge, m_spec.customBadge, m_spec.customBadgeColor);
        // The main value uses the spec's colour when valid, otherwise the theme text; a style
        // sheet's colour overrides both.
        paintText(p, at.main, m_spec.mainValue, m_mainFont,
                  textColor(m_spec.mainColor.isValid() ? m_spec.mainColor : m_text));
        if (!at.secondary.isNull())
            paintText(p, at.secondary, m_spec.secondary, m_secondaryFont, textColor(m_text));
    }

private:
    struct Pieces
    {
        QRect picture;
        QRect label;
        QRect inlineBadge;
        QRect customBadge;
        QRect main;
        QRect secondary;
        int fixedWidth = 0; // all but the label
    };

    static QSize textSize(const QFont &font, const QString &text)
    {
        ReportKitTexts &texts = ReportKitTexts::of(font);
        return {texts.width(text), texts.height()};
    }

    // 8 px of padding, plus the 1 px divider when there is one.
    int bottom() const { return m_spec.divider ? 9 : 8; }

    // The texts are drawn as the page's labels draw theirs: under a style
    // sheet, in the text colour it gives (the row's own), else in theirs.
    QColor textColor(const QColor &own) const
    {
        // QStyleSheetStyle is the style Qt installs when a style sheet applies. inherits() checks
        // for it by class name.
        return style()->inherits("QStyleSheetStyle") ? palette().color(QPalette::WindowText) : own;
    }

    // Where each piece stands in a row of that width.
    Pieces pieces(int width) const
    {
        Pieces at;
        const int top = 8;
        // Centres a badge or the picture vertically in the line. Integer division drops a half
        // pixel: a 19 px badge in a 45 px line sits 13 px below the top padding.
        const auto centred = [&](int x, QSize size) {
            return QRect(QPoint(x, top + (m_lineHeight - size.height()) / 2), size);
        };
        int before = 0;
        if (m_spec.picture)
            before = 45 + 10;
        int after = 0;
        if (!m_spec.inlineBadgeText.isEmpty())
            after += 6 + m_inlineBadgeSize.width();
        // The 8 px gap before the main value is always counted, even when there are no badges.
        after += 8;
        if (!m_spec.customBadge.isEmpty())
            after += m_customBadgeSize.width() + 5;
        after += m_mainSize.width();
        if (!m_spec.secondary.isEmpty())
            after += 4 + m_secondarySize.width();
        // For example, a picture, a 40 px inline badge, no custom badge, a 50 px main value and a
        // 20 px secondary: 55 + (46 + 8 + 50 + 24) = 183.
        at.fixedWidth = before + after;
        if (m_spec.picture)
            at.picture = centred(0, QSize(45, 45));
        int x = before;
        // The label gets what remains, never less than 0. Below fixedWidth the pieces to its right
        // keep their sizes and run past the right edge.
        const int labelWidth = std::max(0, width - before - after);
        at.label = QRect(x, top, labelWidth, m_lineHeight);
        x += labelWidth;
        if (!m_spec.inlineBadgeText.isEmpty()) {
            at.inlineBadge = centred(x + 6, m_inlineBadgeSize);
            x += 6 + m_inlineBadgeSize.width();
        }
        x += 8;
        if (!m_spec.customBadge.isEmpty()) {
            at.customBadge = centred(x, m_customBadgeSize);
            x += m_customBadgeSize.width() + 5;
        }
        at.main = QRect(x, top, m_mainSize.width(), m_lineHeight);
        x += m_mainSize.width();
        if (!m_spec.secondary.isEmpty())
            at.secondary = QRect(x + 4, top, m_secondarySize.width(), m_lineHeight);
        return at;
    }

    // A line at the left of its box, centred in its height, cut at the box
    // when it is wider (always, for the label).
    void paintLine(QPainter &p, const QRect &box, const QStaticText &line, const QFont &font, const QColor &color,
                   bool clip)
    {
        // The font, pen and clip are saved and restored, so each piece starts from the painter's
        // state left by paintEvent.
        p.save();
        p.setFont(font);
        p.setPen(color);
        const qreal width = line.size().width();
        // The label is always clipped; other texts only when wider than their box.
        if (clip || width > box.width())
            p.setClipRect(box);
        p.drawStaticText(
            reportKitLinePlace(box, Qt::AlignLeft | Qt::AlignVCenter, width, ReportKitTexts::of(font).height()), line);
        p.restore();
    }

    void paintText(QPainter &p, const QRect &box, const QString &text, const QFont &font, const QColor &color)
    {
        // The laid-out line comes from the font's shared cache; after the first paint this is a
        // lookup.
        paintLine(p, box, ReportKitTexts::of(font).line(text), font, color, false);
    }

    void paintBadge(QPainter &p, const QRect &box, const QString &text, const QColor &color)
    {
        // The pill is drawn in its own save/restore, so its empty pen and brush do not carry into
        // the text drawing.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(qvtBadgeBackground(color));
        p.drawRoundedRect(QRectF(box), 6, 6);
        p.restore();
        ReportKitTexts &texts = ReportKitTexts::of(m_badgeFont);
        const QStaticText line = texts.line(text);
        // The same padding (6 px each side, 2 px above and below) that was added when the badge
        // sizes were measured.
        const QRect inside = box.adjusted(6, 2, -6, -2);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(m_badgeFont);
        p.setPen(color);
        p.drawStaticText(
            reportKitLinePlace(inside, Qt::AlignLeft | Qt::AlignVCenter, line.size().width(), texts.height()), line);
        p.restore();
    }

    ReportListRowSpec m_spec;
    QFont m_labelFont;
    QFont m_mainFont;
    QFont m_secondaryFont;
    QFont m_badgeFont;
    QColor m_labelColor;
    QColor m_text;
    QColor m_border;
    QColor m_muted;
    int m_labelHeight = 0;
    int m_lineHeight = 0;
    QSize m_mainSize;
    QSize m_secondarySize;
    QSize m_inlineBadgeSize;
    QSize m_customBadgeSize;
    ArticlePicture *m_picture = nullptr;
    QStaticText m_shown;
    int m_shownWidth = -1;
};

} // namespace

QWidget *reportListRow(const ReportListRowSpec &spec, QWidget *parent)
{
    return new ReportKitListRow(spec, parent);
}

QWidget *reportTableRowCells(const QList<QWidget *> &cells, QWidget *label, QWidget *parent)
{
    // The label gets stretch 30 and each cell 17, and all use Ignored widths, so stretch alone
    // divides the width. This matches the part arithmetic the body rows paint with.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    label->setParent(row);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(label, 30);
    for (QWidget *cell : cells) {
        cell->setParent(row);
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(cell, 17);
    }
    return row;
}

QWidget *reportTableProductHeaderCell(const QString &text, QWidget *parent)
{
    return reportLabel(text, qvtFontIn(parent, 14, 700), qvtThemeAt(parent).text, parent);
}

QWidget *reportTableValueHeaderCell(const QString &text, QWidget *parent)
{
    QLabel *label = reportLabel(text, qvtFontIn(parent, 13, 700), qvtThemeAt(parent).text, parent);
    // Right-aligned to stand over the right-aligned values of the body cells.
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

namespace {

// The widths of texts in one font, remembered: the cells of a page repeat
// few texts ("0.00€", "0%", "↑100%") and measuring shapes a text anew each
// time. Forgets everything when the font changes or the list grows long.
class ReportKitTextWidths
{
public:
    // Works with one font at a time: a call with a different font drops all stored widths and
    // makes new metrics.
    QSize size(const QFont &font, const QString &text)
    {
        if (!m_metrics || font != m_font) {
            m_font = font;
            m_metrics.emplace(font);
            m_widths.clear();
        }
        // Once more than 4096 widths are held, the table is cleared and refilled as texts come.
        if (m_widths.size() > 4096)
            m_widths.clear();
        auto it = m_widths.constFind(text);
        if (it == m_widths.constEnd())
            it = m_widths.insert(text, m_metrics->horizontalAdvance(text));
        // The width is an integer advance, and the height is the font's height, the same for every
        // text.
        return {*it, m_metrics->height()};
    }

private:
    QFont m_font;
    std::optional<QFontMetrics> m_metrics;
    QHash<QString, int> m_widths;
};

// What a value cell shows: the trend badge (when any) and the text at the
// right of its column; wrapped, the badge sits over the text.
struct ReportKitCellLook
{
    QString text;
    QString badge;
    QColor tone;
    QSize textSize;
    QSize badgeSize;

    // Without a badge, only the text. Wrapped, the badge is stacked over the text with a 2 px gap.
    // Otherwise they sit side by side 5 px apart. A 40×19 badge and a 50×17 text give 50×38
    // wrapped and 95×19 inline.
    QSize size(bool wrap) const
    {
        if (badge.isEmpty())
            return textSize;
        if (wrap)
            return {std::max(textSize.width(), badgeSize.width()), badgeSize.height() + 2 + textSize.height()};
        return {badgeSize.width() + 5 + textSize.width(), std::max(badgeSize.height(), textSize.height())};
    }

    void paint(QPainter &p, const QRect &column, bool wrap, const QFont &font, const QFont &badgeFont,
               const QColor &color) const
    {
        // Everything is aligned to the column's right edge, one past its last pixel.
        const int right = column.right() + 1;
        const int top = column.top();
        const int height = column.height();
        QRect textBox;
        QRect badgeBox;
        if (badge.isEmpty()) {
            textBox = QRect(right - textSize.width(), top + (height - textSize.height()) / 2, textSize.width(),
                            textSize.height());
        } else if (wrap) {
            // The stacked block is centred: in a 50 px column, a 38 px block starts 6 px down, and
            // the text sits 2 px below the badge.
            const int y = top + (height - (badgeSize.height() + 2 + textSize.height())) / 2;
            badgeBox = QRect(QPoint(right - badgeSize.width(), y), badgeSize);
            textBox = QRect(right - textSize.width(), y + badgeSize.height() + 2, textSize.width(), textSize.height());
        } else {
            textBox = QRect(right - textSize.width(), top + (height - textSize.height()) / 2, textSize.width(),
                            textSize.height());
            // Inline, the text keeps the right edge and the badge sits 5 px to its left, both
            // centred vertically.
            badgeBox = QRect(QPoint(textBox.left() - 5 - badgeSize.width(), top + (height - badgeSize.height()) / 2),
                             badgeSize);
        }
        // A default QRect is null, so this is true only when a badge box was set above.
        if (!badgeBox.isNull()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(qvtBadgeBackground(tone));
            p.drawRoundedRect(QRectF(badgeBox), 6, 6);
            p.setFont(badgeFont);
            p.setPen(tone);
            // The cell texts are drawn with drawText, not the shared static-line cache used by the
            // list rows.
            p.drawText(badgeBox.adjusted(6, 2, -6, -2), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, badge);
        }
        p.setFont(font);
        p.setPen(color);
        p.drawText(textBox, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
};

// What the rows of the tables share, looked up once per theme and screen.
struct ReportKitRowStyle
{
    QFont labelFont;
    QFont valueFont;
    QFont badgeFont;
    QColor labelColor;
    QColor valueColor;
    QColor border;
    int lineHeight = 0;

    // One style is shared by every table row and returned by reference, so callers copy what they
    // keep.
    static const ReportKitRowStyle &of(const QWidget *context)
    {
        // A QPointer becomes null when its widget is destroyed, so a new widget later found at the
        // same address still causes a fresh lookup.
        static QPointer<const QWidget> lookedUpFor;
        static ReportKitRowStyle style;
        static QColor text;
        // The fonts and colours follow the theme: looked up again when the
        // context changes, or when its theme does.
        const ThemePalette &theme = qvtThemeAt(context);
        // A null context always causes a lookup. A theme change is noticed by the text or border
        // colour differing from what was stored.
        if (!context || lookedUpFor != context || text != theme.text || style.border != theme.border) {
            style.labelFont = qvtFontIn(context, 14, 500);
            style.valueFont = qvtFontIn(context, 13, 700);
            style.badgeFont = qvtFontIn(context, 12, 700);
            style.labelColor = reportMutedColor(context);
            style.valueColor = theme.text;
            style.border = theme.border;
            // The label font's line spacing is the row's line height, used for the label's one or
            // two lines.
            style.lineHeight = QFontMetrics(style.labelFont).lineSpacing();
            text = theme.text;
            lookedUpFor = context;
        }
        return style;
    }
};

// A body row of a table painted in one widget: the leading picture or disc,
// the label (at most two lines, wrapped at words), the value cells in their
// columns, the rule below. Its room: the label 30 parts, each cell 17.
class ReportKitTableRow : public QWidget
{
public:
    // There are at least as many columns as cells. Extra columns are only empty room in the row.
    ReportKitTableRow(const QString &label, const ReportTableRowLeading &leading, const QList<ReportTableCell> &cells,
                      int columns, const ReportTableRowLayout &layout, QWidget *parent)
        : QWidget(parent)
        , m_label(label)
        , m_leading(leading)
        , m_columns(std::max<int>(columns, int(cells.size())))
        , m_layout(layout)
    {
        // The shared style is copied into members, so this row keeps its look when the shared
        // style is looked up again for another context.
        const ReportKitRowStyle &style = ReportKitRowStyle::of(parent);
        m_labelFont = style.labelFont;
        m_valueFont = style.valueFont;
        m_badgeFont = style.badgeFont;
        m_labelColor = style.labelColor;
        m_valueColor = style.valueColor;
        m_border = style.border;
        m_lineHeight = style.lineHeight;
        // One static width table per role (label, value, badge), so each holds to a single font
        // and keeps its widths across rows and rebuilds.
        static ReportKitTextWidths labelWidths;
        static ReportKitTextWidths textWidths;
        static ReportKitTextWidths badgeWidths;
        m_labelWidth = labelWidths.size(m_labelFont, label).width();
        QStringList spoken{label};
        for (const ReportTableCell &cell : cells) {
            ReportKitCellLook look;
            look.text = cell.text;
            // The trend gives the badge text and its colour. An empty text means the cell has no
            // badge.
            look.badge = ReportsTab::trendText(cell.trend);
            look.tone = ReportsTab::trendTone(cell.trend);
            look.textSize = textWidths.size(m_valueFont, cell.text);
            if (!look.badge.isEmpty()) {
                const QSize badge = badgeWidths.size(m_badgeFont, look.badge);
                // The same 12 px and 4 px padding as the other badges, which paint() takes back
                // when placing the badge text.
                look.badgeSize = QSize(badge.width() + 12, badge.height() + 4);
            }
            // Each cell is spoken as the badge then the text, or the text alone.
            spoken << (look.badge.isEmpty() ? cell.text : look.badge + u" "_s + cell.text);
            m_cells.append(look);
        }
        setAccessibleName(label);
        // mid(1) drops the label, which is already the accessible name.
        setAccessibleDescription(spoken.mid(1).join(u", "_s));
        // The width is left to the layout; the height is fixed just below from the measured
        // contents.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        if (m_leading.kind == ReportTableRowLeading::Kind::Picture) {
            m_picture = new ArticlePicture(m_leading.asset, m_leading.url, this);
            connect(m_picture, &ArticlePicture::changed, this, qOverload<>(&QWidget::update));
        }
        // The height is fixed once from the measured label, leading item and cells; nothing later
        // changes it.
        setFixedHeight(sizeHint().height());
    }

    QString label() const { return m_label; }

    QSize sizeHint() const override
    {
        // Room for two label lines plus 2 px. A picture needs 45, a disc 10, and each cell its own
        // height.
        int inner = m_lineHeight * 2 + 2;
        if (m_leading.kind == ReportTableRowLeading::Kind::Picture)
            inner = std::max(inner, 45);
        else if (m_leading.kind == ReportTableRowLeading::Kind::Disc)
            inner = std::max(inner, 10);
        for (const ReportKitCellLook &cell : m_cells)
            inner = std::max(inner, cell.size(m_layout.wrap).height());
        inner = std::max(inner, m_layout.minHeight);
        // The width hint is the label's one-line width. With an 18 px line, a picture and a rule:
        // inner = max(38, 45) = 45, so the height is 5 + 45 + 5 + 1 = 56.
        return {m_labelWidth, 5 + inner + 5 + (m_layout.ruleBelow ? 1 : 0)};
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        // The reverse of sizeHint: 5 px above and below, and the rule's pixel when there is one.
        const int inner = height() - 10 - (m_layout.ruleBelow ? 1 : 0);
        const QRect body(0, 5, width(), inner);
        // The columns as a box layout gives them: 30 parts, then 17 each.
        const int parts = 30 + 17 * m_columns;
        // The multiplication is done in 64 bits and truncated. At width 740 with 3 columns (81
        // parts), the label ends at 274 and the first cell spans 274 to 429, so neighbouring
        // columns touch with no gap.
        const auto edge = [&](int partsBefore) { return int(qint64(width()) * partsBefore / parts); };
        const QRect labelColumn(0, body.top(), edge(30), body.height());
        // Each column is painted only when the exposed area reaches it.
        if (event->rect().intersects(labelColumn))
            paintLabel(p, labelColumn);
        for (qsizetype i = 0; i < m_cells.size(); ++i) {
            const int left = edge(30 + 17 * int(i));
            const QRect column(left, body.top(), edge(30 + 17 * int(i + 1)) - left, body.height());
            if (event->rect().intersects(column))
                m_cells.at(i).paint(p, column, m_layout.wrap, m_valueFont, m_badgeFont, m_valueColor);
        }
        if (m_layout.ruleBelow)
            p.fillRect(QRect(0, height() - 1, width(), 1), m_border);
    }

private:
    void paintLabel(QPainter &p, const QRect &column)
    {
        int x = column.left();
        const int middle = column.center().y();
        if (m_leading.kind == ReportTableRowLeading::Kind::Picture) {
            // The 45 px box is centred on the column's middle (22 px above it). Its border and
            // fill are drawn on each paint, and the picture is clipped to the rounded path.
            const QRectF box(x, middle - 22, 45, 45);
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(qvtThemeAt(this).border, 1));
            p.setBrush(KitColor::ink);
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            QPainterPath shape;
            shape.addRoundedRect(box, 8, 8);
            p.setClipPath(shape);
            m_picture->paint(p, box.adjusted(1, 1, -1, -1), ImageFit::Contain, qvtThemeAt(this).textMuted);
            p.restore();
            // The label text starts after the picture and a 10 px gap; after a disc, after 10 + 10
            // px.
            x += 45 + 10;
        } else if (m_leading.kind == ReportTableRowLeading::Kind::Disc) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(m_leading.disc);
            p.drawEllipse(QRectF(x, middle - 5, 10, 10));
            p.restore();
            x += 10 + 10;
        }
        const QRect textBox(x, column.top(), std::max(0, column.right() + 1 - x), column.height());
        p.setFont(m_labelFont);
        p.setPen(m_labelColor);
        // The label is one line when its one-line width fits the text box, otherwise two. This
        // sets the height of the block that is centred.
        const int lines = m_labelWidth <= textBox.width() ? 1 : 2;
        // With an 18 px line in a 45 px column, two lines give a 36 px block starting 4 px down.
        // The clip keeps any wrapped text within the column.
        const int h = std::min(textBox.height(), lines * m_lineHeight);
        p.save();
        p.setClipRect(textBox);
        p.drawText(QRect(textBox.left(), textBox.top() + (textBox.height() - h) / 2, textBox.width(), h),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_label);
        p.restore();
    }

    QString m_label;
    ReportTableRowLeading m_leading;
    int m_columns;
    ReportTableRowLayout m_layout;
    QList<ReportKitCellLook> m_cells;
    ArticlePicture *m_picture = nullptr;
    QFont m_labelFont;
    QFont m_valueFont;
    QFont m_badgeFont;
    QColor m_labelColor;
    QColor m_valueColor;
    QColor m_border;
    int m_lineHeight = 0;
    int m_labelWidth = 0;
};

} // namespace

QWidget *reportTableBodyRow(const QString &label, const ReportTableRowLeading &leading,
                            const QList<ReportTableCell> &cells, int columns, QWidget *parent,
                            const ReportTableRowLayout &layout)
{
    return new ReportKitTableRow(label, leading, cells, columns, layout, parent);
}

QWidget *reportTableHeader(QWidget *headerRow, QWidget *parent)
{
    // The header row, a 6 px gap, then a 2 px rule, with no margins, so it lines up with the body
    // rows below.
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    headerRow->setParent(box);
    layout->addWidget(headerRow);
    layout->addSpacing(6);
    layout->addWidget(reportRule(2, box));
    return box;
}

QWidget *reportTableEmpty(const QString &text, QWidget *parent)
{
    QLabel *label = reportLabel(text, qvtFontIn(parent, 14, 700), qvtThemeAt(parent).text, parent);
    label->setObjectName(u"reportTableEmpty"_s);
    // 8 px above and below give the empty message some room in the card.
    label->setContentsMargins(0, 8, 0, 8);
    return label;
}

namespace {

// The box of the rows: it follows the width of its viewport, never below the
// table's least width, and scrolls sideways beyond.
class ReportKitTableScroll : public QScrollArea
{
public:
    ReportKitTableScroll(QWidget *table, std::optional<int> cardWidth, int metricColumns, QWidget *parent)
        : QScrollArea(parent)
        , m_table(table)
        , m_cardWidth(cardWidth)
        , m_columns(metricColumns)
    {
        setObjectName(u"reportTableBox"_s);
        setFrameShape(QFrame::NoFrame);
        // Not widget-resizable: the table's width and height are set explicitly by relayout.
        setWidgetResizable(false);
        // Never scrolls vertically; the area's height is fixed to the table's.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setWidget(table);
        reportTransparentScroll(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The first layout, before any resize, uses the card width when given, otherwise 740, as
        // the room inside.
        relayout(cardWidth ? *cardWidth : 740);
    }

    int tableWidth() const { return m_table->width(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        // Each resize lays the table out again for the viewport's new width.
        relayout(viewport()->width());
    }

private:
    void relayout(int inside)
    {
        // The table's width comes from ReportsTab::tableWidth for the card width, the room inside
        // and the number of metric columns.
        const int w = ReportsTab::tableWidth(m_cardWidth, inside, m_columns);
        m_table->setFixedWidth(w);
        // adjustSize lets the fixed-height rows settle before the height is read from the table's
        // size hint and fixed.
        m_table->adjustSize();
        const int h = m_table->sizeHint().height();
        m_table->setFixedHeight(h);
        // When the table is wider than the viewport, the area grows by the scroll bar's height, so
        // the bar sits below the last row instead of over it.
        const int bar = w > viewport()->width() ? horizontalScrollBar()->sizeHint().height() : 0;
        setFixedHeight(h + bar);
    }

    QWidget *m_table;
    std::optional<int> m_cardWidth;
    int m_columns;
};

} // namespace

QWidget *reportTableCard(const QList<QWidget *> &rows, const QString &title, QWidget *parent,
                         std::optional<int> cardWidth, int metricColumns)
{
    // 12 px insets on three sides; the bottom gets 0.
    auto *card = new ReportCard(QMargins(12, 12, 12, 0), parent);
    // The title with 4 px of padding above its rule and 5 px below it.
    card->layout()->addWidget(reportSectionTitle(title, 5, card, 4));
    // Made inside the card's window: moving the rows in then stays within one
    // window (moving a widget to another window walks that window's whole
    // focus chain, once per row).
    auto *table = new QWidget(card);
    auto *layout = new QVBoxLayout(table);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget *row : rows) {
        // Each row is re-parented into the table and stacked with no spacing, in the order given.
        row->setParent(table);
        layout->addWidget(row);
    }
    // The table goes into the sideways scroll box, which sets the table's size and its own height.
    card->layout()->addWidget(new ReportKitTableScroll(table, cardWidth, metricColumns, card));
    return card;
}
