#pragma once

// The screen elements shared by the tickets page, a ticket's conversation and
// the help centre: a card with a column span, its header, column labels, a
// ticket's title, tone badges, a select field, the responsive card grid and
// the tone rules of ticket statuses and priorities. None keeps data of its own.

#include "backoffice/support_tickets.h"
#include "client/notices.h"
#include "frame/tap_widget.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

// ---- tones ------------------------------------------------------------------

// "closed" → success; "waiting_client", "waiting_support" → warning; else danger.
QVTNoticeTone qvtAssistanceStatusTone(const QString &status);
// "urgent", "high" → danger; "low" → success; else warning.
QVTNoticeTone qvtAssistancePriorityTone(const QString &priority);
// Green, amber, red.
QColor qvtAssistanceToneColor(QVTNoticeTone tone);

// ---- elements ----------------------------------------------------------------

// A card: its content on the surface colour, outlined, radius 18, margin 14.
class AssistanceCard : public QFrame
{
    Q_OBJECT
public:
    explicit AssistanceCard(QWidget *content, int span = 1, QWidget *parent = nullptr);
    int span() const { return m_span; }
    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *m_content = nullptr;
    int m_span = 1;
};

// A title taking the free width, a note at the right, a rule under them.
class AssistanceCardHeader : public QWidget
{
    Q_OBJECT
public:
    AssistanceCardHeader(const QString &title, const QString &note, QWidget *parent = nullptr);
    QLabel *noteLabel() const { return m_note; }
    void setNote(const QString &note);

private:
    QLabel *m_note = nullptr;
};

// A column head of the ticket list.
class AssistanceColumnLabel : public QLabel
{
    Q_OBJECT
public:
    explicit AssistanceColumnLabel(const QString &text, QWidget *parent = nullptr);
};

// A ticket's subject over "code • last activity".
class AssistanceTicketTitle : public QWidget
{
    Q_OBJECT
public:
    explicit AssistanceTicketTitle(const QVTSupportTicket &ticket, QWidget *parent = nullptr);
};

// A pill holding a label in a colour over a background.
class AssistanceBadge : public QWidget
{
    Q_OBJECT
public:
    AssistanceBadge(const QString &label, const QColor &color, const QColor &background, QWidget *parent = nullptr);
    // A badge in a tone: the tone's colour over itself at 12 %.
    static AssistanceBadge *toned(const QString &label, QVTNoticeTone tone, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QColor color() const { return m_color; }
    QColor background() const { return m_background; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    QColor m_color;
    QColor m_background;
};

// A read-only field that looks like a text input, with a chevron; a tap runs
// the action.
class AssistanceSelectField : public TapWidget
{
    Q_OBJECT
public:
    AssistanceSelectField(const QString &label, const QString &value, std::function<void()> onTap,
                          QWidget *parent = nullptr);
    void setValueText(const QString &value);
    QString valueText() const { return m_value; }
    QString label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    QString m_value;
};

// Opens the modal select picker on the options (in order) with the current
// value marked; the callback gets the chosen value, nothing on a dismissal.
QCoro::Task<> qvtOpenAssistanceSelect(QWidget *context, QVTSupportLabels options, QString current,
                                      std::function<void(const QString &)> onChosen);

// ---- the grid ------------------------------------------------------------------

// 1 below 620, 2 below 1060, else 3.
int qvtAssistanceGridColumns(int width);

// Where the cards go at a width: one rectangle per card, the empty boxes that
// fill the last row, and the whole height. Heights come from each card's
// height at its width.
struct AssistanceGridPlacement
{
    int columns = 1;
    bool flow = false;
    QList<QRect> cards;
    QList<QRect> fillers;
    int height = 0;
};
AssistanceGridPlacement qvtAssistanceGridPlace(int width, const QList<int> &spans,
                                               const std::function<int(int index, int width)> &heightAt);

// The cards in 1 to 3 columns, 14 apart; rows of span-1 cards share the
// height of their tallest and the last row is filled up with empty boxes;
// any other span makes the cards flow through wrapping rows.
class AssistanceResponsiveGrid : public QWidget
{
    Q_OBJECT
public:
    explicit AssistanceResponsiveGrid(QList<AssistanceCard *> cards, QWidget *parent = nullptr);
    const QList<AssistanceCard *> &cards() const { return m_cards; }
    // The placement of the last layout.
    const AssistanceGridPlacement &placement() const { return m_placement; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    AssistanceGridPlacement place(int width) const;
    void relayout();

    QList<AssistanceCard *> m_cards;
    AssistanceGridPlacement m_placement;
};
