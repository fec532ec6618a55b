/*
 * Small shared pieces: the compact-window test, a padded page wrapper, an eliding label, a painted
 * two-column icon and a scope object for rebuilding a page's content. QVTElidedLabel keeps its
 * full text and elides it again on every resize. QVTRebuiltContent swaps in a new content widget
 * when constructed and shows it only when it goes out of scope.
 */
#include "frame/layout_helpers.h"

#include "frame/theme.h"

#include <QPainter>
#include <QResizeEvent>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QWidget>

QVTElidedLabel::QVTElidedLabel(const QString &text, qreal size, int weight, const QColor &color, QWidget *parent,
                               QSizePolicy::Policy vertical)
    : QLabel(parent)
    , m_full(text)
{
    setFont(qvtFont(size, weight));
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
    setMinimumWidth(1);
    // Horizontally Ignored, so the label neither asks for its text width nor is held to it; the
    // layout may give it any width, and resizeEvent cuts the text to fit.
    setSizePolicy(QSizePolicy::Ignored, vertical);
    setAccessibleName(text);
    setText(text);
}

void QVTElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // Elision always starts from the stored full text, not the shown one, so widening the label
    // after a narrow resize brings the cut characters back.
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width()));
}

bool qvtIsPhoneSize(const QSizeF &windowSize)
{
    return qMin(windowSize.width(), windowSize.height()) < ThemeMetrics::compactBreakpoint;
}

QSizeF qvtWindowSize(const QWidget *context)
{
    if (!context)
        return {};
    const QWidget *window = context->window();
    // window() is the top-level ancestor, or context itself when it has no parent.
    return window ? QSizeF(window->size()) : QSizeF(context->size());
}

bool qvtIsPhone(const QWidget *context)
{
    return qvtIsPhoneSize(qvtWindowSize(context));
}

QWidget *qvtPageBody(QWidget *child, QWidget *parent)
{
    auto *body = new QWidget(parent);
    body->setObjectName(QStringLiteral("qvtPageBody"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    return body;
}

namespace {

const char kColumnsGapPath[] =
    "M6 1v3H1V1zM1 0a1 1 0 0 0-1 1v3a1 1 0 0 0 1 1h5a1 1 0 0 0 1-1V1a1 1 0 0 0-1-1zm14 12v3h-5v-3zm-5-1a1 1 0 0 "
    "0-1 1v3a1 1 0 0 0 1 1h5a1 1 0 0 0 1-1v-3a1 1 0 0 0-1-1zM6 8v7H1V8zM1 7a1 1 0 0 0-1 1v7a1 1 0 0 0 1 1h5a1 1 0 "
    "0 0 1-1V8a1 1 0 0 0-1-1zm14-6v7h-5V1zm-5-1a1 1 0 0 0-1 1v7a1 1 0 0 0 1 1h5a1 1 0 0 0 1-1V1a1 1 0 0 0-1-1z";

class ColumnsGapIcon : public QWidget
{
public:
    ColumnsGapIcon(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
    {
        setFixedSize(15, 15);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal dpr = devicePixelRatioF();
        // The pixmap is rebuilt only on the first paint, or when the widget moves to a screen with
        // another pixel ratio.
        if (m_cache.isNull() || m_cacheDpr != dpr) {
            const QString hex = m_color.name(QColor::HexRgb);
            // The same path is both stroked at 0.65 and filled, which thickens the shapes
            // slightly. The colour goes in as #rrggbb, and its alpha is applied through the
            // painter's opacity.
            const QString svg = QStringLiteral(
                "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">"
                "<path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"0.65\"/>"
                "<path d=\"%1\" fill=\"%2\"/></svg>")
                                    .arg(QLatin1String(kColumnsGapPath), hex);
            // At ratio 2 the image is 30 × 30 device pixels, and it paints as 15 × 15 logical
            // pixels once the ratio is set on the pixmap.
            QImage image(QSize(15, 15) * dpr, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setOpacity(m_color.alphaF());
            QSvgRenderer(svg.toUtf8()).render(&p, QRectF(0, 0, image.width(), image.height()));
            p.end();
            m_cache = QPixmap::fromImage(image);
            m_cache.setDevicePixelRatio(dpr);
            m_cacheDpr = dpr;
        }
        QPainter(this).drawPixmap(0, 0, m_cache);
    }

private:
    QColor m_color;
    QPixmap m_cache;
    qreal m_cacheDpr = 0;
};

} // namespace

QWidget *qvtBiColumnsGapIcon(const QColor &color, QWidget *parent)
{
    return new ColumnsGapIcon(color, parent);
}

QVTRebuiltContent::QVTRebuiltContent(QPointer<QWidget> &slot, QWidget *page, QBoxLayout *layout)
{
    // The old content is hidden at once but deleted only when control returns to the event loop,
    // so code still running inside it is not cut off.
    if (slot) {
        slot->hide();
        slot->deleteLater();
    }
    // A child added to a page that is already shown stays hidden until shown, so widgets built
    // into it while this object lives appear together when the destructor shows it.
    m_widget = new QWidget(page);
    slot = m_widget;
    layout->addWidget(m_widget);
}

QVTRebuiltContent::~QVTRebuiltContent()
{
    if (m_widget)
        m_widget->show();
}
