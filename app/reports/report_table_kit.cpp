// The reports page's building blocks and table kit.

#include "reports/report_table_kit.h"

#include "client/palette.h"
#include "frame/article_image.h"
#include "frame/theme.h"
#include "reports/reports_tab.h"

#include <QFontMetrics>
#include <QHash>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The picture box: the picture clipped to the rounded box, then the border.
class ReportKitImageFrame : public QWidget
{
public:
    ReportKitImageFrame(const QString &asset, const QString &url, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"reportImageBox"_s);
        setFixedSize(45, 45);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        ArticleImage *image = qvtArticleImage(this, asset, url, ImageFit::Contain);
        layout->addWidget(image);
        // Every box has the same shape: its region is made once.
        static const QRegion shape = [] {
            QPainterPath path;
            path.addRoundedRect(QRectF(0, 0, 45, 45), 8, 8);
            return QRegion(path.toFillPolygon().toPolygon());
        }();
        setMask(shape);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(qvtThemeAt(this).border, 1));
        p.setBrush(KitColor::ink);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

ReportCard::ReportCard(QMargins inset, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset);
    layout->setSpacing(0);
}

void ReportCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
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
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QSize ReportElidedLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ReportElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QRect box = contentsRect();
    p.drawText(box, int(alignment()) | Qt::TextSingleLine,
               fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
}

QLabel *reportElidedLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new ReportElidedLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

void reportTransparentScroll(QScrollArea *scroll)
{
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
    QLabel *text = reportElidedLabel(title, qvtFontIn(parent, 22, 600), qvtThemeAt(parent).text, box);
    text->setObjectName(u"reportSectionTitle"_s);
    line->addWidget(text, 1);
    if (trailing) {
        trailing->setParent(box);
        line->addWidget(trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    layout->addLayout(line);
    layout->addSpacing(bottomPadding);
    layout->addWidget(reportRule(2, box));
    layout->addSpacing(spaceBelow);
    return box;
}

QWidget *reportBadge(const QString &text, const QColor &color, QWidget *parent)
{
    auto *pill = new ReportFilledBox(qvtBadgeBackground(color), 6, parent);
    pill->setObjectName(u"reportBadge"_s);
    pill->setProperty("badgeColor", color);
    pill->setProperty("badgeText", text);
    auto *layout = new QHBoxLayout(pill);
    layout->setContentsMargins(6, 2, 6, 2);
    QLabel *label = reportLabel(text, qvtFontIn(parent, 12, 700), color, pill);
    layout->addWidget(label);
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

QWidget *reportImageBox(const QString &assetPath, const QString &imageUrl, QWidget *parent)
{
    return new ReportKitImageFrame(assetPath, imageUrl, parent);
}

QWidget *reportTableRowCells(const QList<QWidget *> &cells, QWidget *label, QWidget *parent)
{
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
    QSize size(const QFont &font, const QString &text)
    {
        if (!m_metrics || font != m_font) {
            m_font = font;
            m_metrics.emplace(font);
            m_widths.clear();
        }
        if (m_widths.size() > 4096)
            m_widths.clear();
        auto it = m_widths.constFind(text);
        if (it == m_widths.constEnd())
            it = m_widths.insert(text, m_metrics->horizontalAdvance(text));
        return {*it, m_metrics->height()};
    }

private:
    QFont m_font;
    std::optional<QFontMetrics> m_metrics;
    QHash<QString, int> m_widths;
};

// A value cell painted in one widget: the trend badge (when any) and the
// text at the right of the column; wrapped, the badge sits over the text.
class ReportKitValueCell : public QWidget
{
public:
    ReportKitValueCell(const ReportTrend &trend, const QString &text, QWidget *parent, bool wrap)
        : QWidget(parent)
        , m_text(text)
        , m_badge(ReportsTab::trendText(trend))
        , m_tone(ReportsTab::trendTone(trend))
        , m_wrap(wrap)
    {
        // The cells of a table share their parent: its fonts are looked up once.
        static QPointer<QWidget> fontsOf;
        static QFont font;
        static QFont badgeFont;
        static QColor color;
        if (!parent || fontsOf != parent) {
            font = qvtFontIn(parent, 13, 700);
            badgeFont = qvtFontIn(parent, 12, 700);
            color = qvtThemeAt(parent).text;
            fontsOf = parent;
        }
        m_font = font;
        m_badgeFont = badgeFont;
        m_color = color;
        setObjectName(u"reportValueCell"_s);
        setProperty("cellText", text);
        setAccessibleName(m_badge.isEmpty() ? text : m_badge + u" "_s + text);
        static ReportKitTextWidths textWidths;
        static ReportKitTextWidths badgeWidths;
        m_textSize = textWidths.size(m_font, text);
        if (!m_badge.isEmpty()) {
            const QSize badge = badgeWidths.size(m_badgeFont, m_badge);
            m_badgeSize = QSize(badge.width() + 12, badge.height() + 4);
        }
    }

    QSize sizeHint() const override
    {
        if (m_badge.isEmpty())
            return m_textSize;
        if (m_wrap)
            return {std::max(m_textSize.width(), m_badgeSize.width()), m_badgeSize.height() + 2 + m_textSize.height()};
        return {m_badgeSize.width() + 5 + m_textSize.width(), std::max(m_badgeSize.height(), m_textSize.height())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int right = width();
        QRect textBox;
        QRect badgeBox;
        if (m_badge.isEmpty()) {
            textBox = QRect(right - m_textSize.width(), (height() - m_textSize.height()) / 2, m_textSize.width(),
                            m_textSize.height());
        } else if (m_wrap) {
            const int top = (height() - (m_badgeSize.height() + 2 + m_textSize.height())) / 2;
            badgeBox = QRect(QPoint(right - m_badgeSize.width(), top), m_badgeSize);
            textBox = QRect(right - m_textSize.width(), top + m_badgeSize.height() + 2, m_textSize.width(),
                            m_textSize.height());
        } else {
            textBox = QRect(right - m_textSize.width(), (height() - m_textSize.height()) / 2, m_textSize.width(),
                            m_textSize.height());
            badgeBox = QRect(QPoint(textBox.left() - 5 - m_badgeSize.width(), (height() - m_badgeSize.height()) / 2),
                             m_badgeSize);
        }
        if (!badgeBox.isNull()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(qvtBadgeBackground(m_tone));
            p.drawRoundedRect(QRectF(badgeBox), 6, 6);
            p.setFont(m_badgeFont);
            p.setPen(m_tone);
            p.drawText(badgeBox.adjusted(6, 2, -6, -2), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_badge);
        }
        p.setFont(m_font);
        p.setPen(m_color);
        p.drawText(textBox, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    }

private:
    QString m_text;
    QString m_badge;
    QColor m_tone;
    bool m_wrap;
    QFont m_font;
    QFont m_badgeFont;
    QColor m_color;
    QSize m_textSize;
    QSize m_badgeSize;
};

} // namespace

QWidget *reportTableValueCell(const ReportTrend &trend, const QString &text, QWidget *parent, bool wrap)
{
    return new ReportKitValueCell(trend, text, parent, wrap);
}

namespace {

// The label of a table row, painted: at most two lines, wrapped at words,
// in the muted colour.
class ReportKitRowText : public QWidget
{
public:
    ReportKitRowText(const QString &text, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
        , m_font(qvtFontIn(parent, 14, 500))
        , m_color(reportMutedColor(parent))
    {
        setObjectName(u"reportRowLabel"_s);
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        const QFontMetrics metrics(m_font);
        m_lineHeight = metrics.lineSpacing();
        m_oneLineWidth = metrics.horizontalAdvance(text);
    }

    QString text() const { return m_text; }

    QSize sizeHint() const override { return {m_oneLineWidth, m_lineHeight * 2 + 2}; }
    QSize minimumSizeHint() const override { return {0, m_lineHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(m_font);
        p.setPen(m_color);
        const int lines = m_oneLineWidth <= width() ? 1 : 2;
        const int h = std::min(height(), lines * m_lineHeight);
        p.setClipRect(rect());
        p.drawText(QRect(0, (height() - h) / 2, width(), h), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    int m_lineHeight = 0;
    int m_oneLineWidth = 0;
};

} // namespace

QWidget *reportTableRowLabel(const QString &text, QWidget *leading, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (leading) {
        leading->setParent(box);
        layout->addWidget(leading, 0, Qt::AlignVCenter);
        layout->addSpacing(10);
    }
    layout->addWidget(new ReportKitRowText(text, box), 1);
    return box;
}

QWidget *reportTableHeader(QWidget *headerRow, QWidget *parent)
{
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

void reportTableAddBodyRows(QList<QWidget *> &rows, const QList<QWidget *> &bodies, int minHeight)
{
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        QWidget *body = bodies.at(i);
        auto *wrapper = new QWidget(body->parentWidget());
        auto *layout = new QVBoxLayout(wrapper);
        layout->setContentsMargins(0, 5, 0, 5);
        layout->setSpacing(0);
        body->setParent(wrapper);
        if (minHeight > 0)
            body->setMinimumHeight(minHeight);
        layout->addWidget(body);
        rows.append(wrapper);
        if (i + 1 < bodies.size())
            rows.append(reportRule(1, body->parentWidget()));
    }
}

QWidget *reportTableEmpty(const QString &text, QWidget *parent)
{
    QLabel *label = reportLabel(text, qvtFontIn(parent, 14, 700), qvtThemeAt(parent).text, parent);
    label->setObjectName(u"reportTableEmpty"_s);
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
        setWidgetResizable(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setWidget(table);
        reportTransparentScroll(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        relayout(cardWidth ? *cardWidth : 740);
    }

    int tableWidth() const { return m_table->width(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        relayout(viewport()->width());
    }

private:
    void relayout(int inside)
    {
        const int w = ReportsTab::tableWidth(m_cardWidth, inside, m_columns);
        m_table->setFixedWidth(w);
        m_table->adjustSize();
        const int h = m_table->sizeHint().height();
        m_table->setFixedHeight(h);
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
    auto *card = new ReportCard(QMargins(12, 12, 12, 0), parent);
    card->layout()->addWidget(reportSectionTitle(title, 5, card, 4));
    // Made inside the card's window: moving the rows in then stays within one
    // window (moving a widget to another window walks that window's whole
    // focus chain, once per row).
    auto *table = new QWidget(card);
    auto *layout = new QVBoxLayout(table);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget *row : rows) {
        row->setParent(table);
        layout->addWidget(row);
    }
    card->layout()->addWidget(new ReportKitTableScroll(table, cardWidth, metricColumns, card));
    return card;
}
