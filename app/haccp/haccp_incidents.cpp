/*
 * Builds the day's anomaly dialog. Each anomaly is first turned into plain tile content: a colour
 * and its joined text lines. The tile widget then lays that content out beside a painted badge,
 * inside a painted rounded frame. The dialog builder stacks one tile per anomaly, in the given
 * order, inside a white dialog. The task waits on that dialog until it closes.
 */
#include "haccp/haccp_incidents.h"

#include "frame/theme.h"
#include "frame/white_site_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The tile's box: the colour's 10 % tint inside a 1.5 border of it.
class HaccpIncidentTileFrame : public QWidget
{
public:
    HaccpIncidentTileFrame(const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The rect is inset by 0.75, half the 1.5 pen, so the border's stroke falls wholly inside
        // the widget and is not clipped at its edges.
        path.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
        // The fill is the tile colour at 10 % alpha, drawn before the border so the stroke covers
        // the fill's edge.
        p.fillPath(path, qvtAlpha(m_color, 0.10));
        p.setPen(QPen(m_color, 1.5));
        p.drawPath(path);
    }

private:
    QColor m_color;
};

// The small badge at the tile's left: a filled circle with a white mark.
class HaccpIncidentBadge : public QWidget
{
public:
    HaccpIncidentBadge(const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(rect()));
        // The white mark on the 28 × 28 disc is a round-capped stroke on the centre line x = 14,
        // from y 8 to 16, and a dot below it at y 20.5.
        p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 8), QPointF(14, 16));
        p.drawPoint(QPointF(14, 20.5));
    }

private:
    QColor m_color;
};

QLabel *haccpIncidentLabel(const QString &text, int weight, const QColor &color, QWidget *parent)
{
    QLabel *label = qvtPlainLabel(text, 14, weight, color, parent);
    // The colour is also written as a style rule in ARGB hex, so a faded colour such as the
    // details' 70 % navy keeps its alpha.
    label->setStyleSheet(u"color:%1;"_s.arg(color.name(QColor::HexArgb)));
    label->setObjectName(u"haccpIncidentLine"_s);
    // Word wrap lets a long module label or error text make the tile taller rather than wider.
    label->setWordWrap(true);
    return label;
}

} // namespace

HaccpIncidentTileContent haccpIncidentTileContent(const QVTHygieneOverviewAnomaly &anomaly)
{
    HaccpIncidentTileContent c;
    // Only the exact tone "danger" gives red; any other value, the empty one included, gives
    // amber.
    c.color = anomaly.status_tone == "danger"_L1 ? KitColor::red : KitColor::amber;
    c.title = anomaly.module_label;
    if (!anomaly.checkpoint.isEmpty())
        c.title += u" · "_s + anomaly.checkpoint;
    // Both parts are joined even when one is empty, so an empty error text still leaves a trailing
    // " · ".
    c.status = anomaly.status_label + u" · "_s + anomaly.error_text;
    QStringList details;
    if (!anomaly.observed_display.isEmpty())
        details << anomaly.observed_display;
    if (!anomaly.operator_short.isEmpty())
        details << anomaly.operator_short;
    // With a time and an operator this gives "time · operator"; with only one, that one alone;
    // with neither, an empty string, which the tile reads as no third line.
    c.details = details.join(u" · "_s);
    return c;
}

QWidget *haccpIncidentTile(const QVTHygieneOverviewAnomaly &anomaly, QWidget *parent)
{
    const HaccpIncidentTileContent c = haccpIncidentTileContent(anomaly);
    auto *tile = new HaccpIncidentTileFrame(c.color, parent);
    tile->setObjectName(u"haccpIncidentTile"_s);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    // AlignTop keeps the badge level with the title when the lines wrap over several rows.
    row->addWidget(new HaccpIncidentBadge(c.color, tile), 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(haccpIncidentLabel(c.title, 700, KitColor::navy, tile));
    lines->addWidget(haccpIncidentLabel(c.status, 400, KitColor::navy, tile));
    if (!c.details.isEmpty())
        lines->addWidget(haccpIncidentLabel(c.details, 400, qvtAlpha(KitColor::navy, 0.7), tile));
    row->addLayout(lines, 1);
    return tile;
}

QCoro::Task<> qvtShowHaccpIncidents(QWidget *context, QList<QVTHygieneOverviewAnomaly> anomalies)
{
    // No anomalies: returns at once without opening any dialog.
    if (anomalies.isEmpty())
        co_return;
    // The list is captured by value, so the builder keeps its own copy of the anomalies whenever
    // it runs.
    auto shown = qvtShowBlurDialog(context, [anomalies](DialogRoute *route) -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(u"haccpIncidentsBody"_s);
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        for (const QVTHygieneOverviewAnomaly &anomaly : anomalies)
            column->addWidget(haccpIncidentTile(anomaly, body));
        WhiteSiteDialog::Props props;
        props.title = u"Anomalies sanitaires du jour"_s;
        props.maxWidth = 580;
        props.maxHeight = 680;
        props.child = body;
        return new WhiteSiteDialog(props, route);
    });
    // Completes only once the dialog has been closed.
    co_await std::move(shown);
}
