#pragma once

// The pieces of the kitchen cards: the two action buttons the kitchen and
// delivery screens share, the pulse of a changed line, the delay control and
// the card of one order.

#include "frame/tap_widget.h"
#include "kitchen/preparation_tab.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPainter;
class QRectF;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

// The outlined box of an action in its colour with its icon (a spinner while
// busy); inert while busy.
class PrepActionBox : public TapWidget
{
    Q_OBJECT
public:
    QString icon() const { return m_icon; }
    bool busy() const { return m_busy; }

protected:
    PrepActionBox(const QString &icon, const QString &name, const QColor &color, bool busy,
                  std::function<void()> onTap, QWidget *parent);
    // The box's outline, under the content.
    void paintBox(QPainter &p) const;
    // The icon, or the spinner while busy, in iconRect.
    void paintIcon(QPainter &p, const QRectF &iconRect);

    QString m_icon;
    QColor m_color;
    bool m_busy = false;
};

// A labelled action: the box with the icon and the label.
class PrepActionButton : public PrepActionBox
{
    Q_OBJECT
public:
    PrepActionButton(const QString &icon, const QString &label, const QColor &color, bool busy,
                     std::function<void()> onTap, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // What the box shows at its width: the icon (or spinner) beside the label
    // when both fit; else the label alone (the spinner alone while busy),
    // cut with an ellipsis only when even the label is wider than the box.
    bool showsIcon() const;
    QString shownLabel() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QFont labelFont() const;
    QString m_label;
};

// The same box holding only the icon (or a spinner while busy).
class PrepMiniActionButton : public PrepActionBox
{
    Q_OBJECT
public:
    PrepMiniActionButton(const QString &icon, const QColor &color, bool busy, std::function<void()> onTap,
                         QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

// The pulse of a changed line: behind its content, a layer of the tone colour
// whose opacity runs 0.2 → 0.5 → 0.2 (900 ms each way, eased), without end.
// startedAtMs (ms since the epoch) keeps the phase of one change across
// rebuilds of its card.
class PreparationLineFade : public QWidget
{
    Q_OBJECT
public:
    PreparationLineFade(const QColor &tone, QWidget *content, qint64 startedAtMs, QWidget *parent = nullptr);
    qreal layerOpacity() const { return m_opacity; }
    // The opacity at a point of the 1,800 ms cycle.
    static qreal opacityAt(qint64 msIntoCycle);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_tone;
    qreal m_opacity = 0.2;
    QVariantAnimation *m_animation = nullptr;
};

// The "− 12 min +" stepper of an order waiting for acceptance.
class PrepDelayControl : public QWidget
{
    Q_OBJECT
public:
    PrepDelayControl(int minutes, const QColor &color, bool busy, std::function<void(int step)> onStep,
                     QWidget *parent = nullptr);
    QString valueText() const;
    // What a tap on the minus (-5) or plus (+5) does.
    void step(int delta);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_minutes = 0;
    QColor m_color;
    bool m_busy = false;
    std::function<void(int)> m_onStep;
};

// The card of one order. setModel rebuilds it only when its content changed;
// setElapsed only repaints its chip.
class PrepCard : public QWidget
{
    Q_OBJECT
public:
    PrepCard(PreparationTab *tab, QWidget *parent = nullptr);
    // phone: the compact sizes of a phone window.
    void setModel(const PrepCardModel &model, QHash<qint64, qint64> &fadeStarts, bool phone);
    bool phone() const { return m_phone; }
    const PrepCardModel &model() const { return m_model; }
    void setElapsed(const QString &label);
    QString elapsedText() const { return m_elapsed; }
    QList<QWidget *> actionButtons() const { return m_actions; }
    QList<QWidget *> lineRows() const { return m_lines; }
    QWidget *chip() const { return m_chip; }
    // The highlighted changes the card was last built with.
    QList<qint64> changeIds;
    // The height that shows every line at this width; a shorter card scrolls
    // its lines between the header and the footer.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void rebuild(QHash<qint64, qint64> &fadeStarts);
    QWidget *buildHeader();
    QWidget *buildLine(const PrepShownLine &shown, QHash<qint64, qint64> &fadeStarts, QWidget *parent);
    QWidget *buildFooter();
    QWidget *buildAction(const PrepAction &action);

    QPointer<PreparationTab> m_tab;
    PrepCardModel m_model;
    bool m_built = false;
    bool m_phone = false;
    QString m_elapsed;
    QWidget *m_chip = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QScrollArea *m_linesScroll = nullptr;
    QList<QWidget *> m_actions;
    QList<QWidget *> m_lines;
};
