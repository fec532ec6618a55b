/*
 * Lays items out left to right in rows, wrapping when the next item would pass the right edge,
 * with gap between items and rowGap between rows. place computes positions and the height used;
 * setGeometry runs it with apply set so that the items move.
 */
#include "frame/flow_layout.h"

#include <QPair>
#include <QRect>

#include <algorithm>

QVTFlowLayout::QVTFlowLayout(Options options, QWidget *parent)
    : QLayout(parent)
    , m_options(options)
{
    setContentsMargins(0, 0, 0, 0);
}

QVTFlowLayout::~QVTFlowLayout()
{
    // The layout owns its items and deletes each one.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

QLayoutItem *QVTFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

void QVTFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

QSize QVTFlowLayout::minimumSize() const
{
    // The largest minimum of any visible item, since any item may end up alone on a row.
    QSize size;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    return size;
}

int QVTFlowLayout::place(const QRect &rect, bool apply) const
{
    int x = rect.x();
    int y = rect.y();
    int rowHeight = 0;
    QList<QPair<QLayoutItem *, QRect>> row;
    const auto endRow = [&] {
        if (apply) {
            for (const auto &[item, at] : std::as_const(row)) {
                QRect r = at;
                // Centring needs the row's final height, known only when the row ends, which is
                // why geometries wait in row until then.
                if (m_options.centreRows)
                    r.moveTop(y + (rowHeight - r.height()) / 2);
                item->setGeometry(r);
            }
        }
        row.clear();
    };
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        QSize hint = item->sizeHint();
        if (m_options.clampWidth)
            hint.setWidth(std::min(hint.width(), rect.width()));
        // Never wraps at the start of a row, so an over-wide item still gets a row. Example: rect
        // x 0, width 100, items 60 and 50, gap 8: the second would end at 118 > 100, so it wraps.
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            endRow();
            x = rect.x();
            y += rowHeight + m_options.rowGap;
            rowHeight = 0;
        }
        row.append({item, QRect(QPoint(x, y), hint)});
        x += hint.width() + m_options.gap;
        rowHeight = std::max(rowHeight, hint.height());
    }
    endRow();
    // The height used, from the rect's top to the bottom of the last row.
    return y + rowHeight - rect.y();
}
