#pragma once

// Layout tests and small frame pieces every screen uses.

#include <QColor>
#include <QLabel>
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

// A one-line label in the kit's font that cuts its text with an ellipsis at
// the width it gets (it asks for none); the whole text stays its accessible
// name.
class QVTElidedLabel : public QLabel
{
public:
    QVTElidedLabel(const QString &text, qreal size, int weight, const QColor &color, QWidget *parent,
                   QSizePolicy::Policy vertical = QSizePolicy::Preferred);
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_full;
};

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
