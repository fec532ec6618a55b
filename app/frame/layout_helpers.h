#pragma once

// Layout tests and small frame pieces every screen uses.

#include <QColor>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

class QBoxLayout;

// A window is compact (phone layout) when its shortest side is below 600.
bool qvtIsPhoneSize(const QSizeF &windowSize);
// The compact test for the window that holds context (its own size when it
// is a window, or has none yet).
bool qvtIsPhone(const QWidget *context);
// The logical size of the window that holds context.
QSizeF qvtWindowSize(const QWidget *context);

// The child with 10 px of space on every side (a new wrapper owns it).
QWidget *qvtPageBody(QWidget *child, QWidget *parent = nullptr);

// The 15 × 15 "Plan de tables" icon: two columns of rounded boxes.
QWidget *qvtBiColumnsGapIcon(const QColor &color, QWidget *parent = nullptr);

// The content of a page built again: the one in slot hidden and deleted
// later, a new one added to layout and put in slot. The new one is shown when
// this ends (at once, not on the layout's next turn), so the page is complete
// once its state's change has been handled.
class QVTRebuiltContent
{
public:
    QVTRebuiltContent(QPointer<QWidget> &slot, QWidget *page, QBoxLayout *layout);
    ~QVTRebuiltContent();
    QVTRebuiltContent(const QVTRebuiltContent &) = delete;
    QVTRebuiltContent &operator=(const QVTRebuiltContent &) = delete;
    QWidget *widget() const { return m_widget; }

private:
    QPointer<QWidget> m_widget;
};
