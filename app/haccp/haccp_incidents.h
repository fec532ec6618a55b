#pragma once

// The day's hygiene anomalies in one dialog ("Anomalies sanitaires du
// jour"): one tile per anomaly of the last dashboard record, in its order.
// The dialog loads nothing and is not refreshed while open.

#include "haccp/hygiene_overview.h"

#include <QCoro/QCoroTask>

#include <QColor>
#include <QList>
#include <QStringList>

class QWidget;

// What a tile shows: its colour (red for the tone "danger", amber for any
// other) and its two or three lines.
struct HaccpIncidentTileContent
{
    QColor color;
    QString title;   // module label, then " · " and the checkpoint when there is one
    QString status;  // status label " · " error text, always both
    QString details; // observation time and operator joined by " · "; empty: no third line
};

HaccpIncidentTileContent haccpIncidentTileContent(const QVTHygieneOverviewAnomaly &anomaly);
// The tile of one anomaly: a small badge in the tile's colour beside the
// lines, a 1.5 border in that colour on a 10 % tint of it. It does nothing
// when tapped.
QWidget *haccpIncidentTile(const QVTHygieneOverviewAnomaly &anomaly, QWidget *parent = nullptr);
// Shows the dialog over the context's window (the backdrop closes it) and
// completes when it is closed; an empty list shows nothing.
QCoro::Task<> qvtShowHaccpIncidents(QWidget *context, QList<QVTHygieneOverviewAnomaly> anomalies);
