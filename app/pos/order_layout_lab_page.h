#pragma once

// The order editor (page 4): header card with the order's reference, mode
// and status, the "montant total" and "nombre d'articles" cards, the
// catalogue beside the cart, and the quick-action bar with the mode cards.
// It renders from OrderLayoutLabPageState and forwards taps to it.

#include "pos/order_layout_lab_page_state.h"

#include <QWidget>

class OrdersStatCard;
class QBoxLayout;
class QPushButton;
class QScrollArea;

// Widths of the quick-action cards and of the mode cards for a page width.
struct OrderEditorBarWidths
{
    double action = 0;
    double mode = 0;
};
OrderEditorBarWidths qvtOrderEditorBarWidths(double width, bool compact, bool phone, bool mergeShown);

// The header card: logo tile, reference and mode, status and customer chips.
class OrderEditorHeaderCard : public QWidget
{
    Q_OBJECT
public:
    explicit OrderEditorHeaderCard(OrderLayoutLabPageState *state, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {420, 102}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    OrderLayoutLabPageState *m_state;
};

class OrderLayoutLabPage : public QWidget
{
    Q_OBJECT
public:
    explicit OrderLayoutLabPage(OrderLayoutLabPageConfig config, QWidget *parent = nullptr);

    OrderLayoutLabPageState *state() const { return m_state; }
    // A new configuration from the shell.
    void updateConfig(OrderLayoutLabPageConfig config);
    bool canRestartForDesktopUpdate() const { return m_state->canRestartForDesktopUpdate(); }

    QList<QPushButton *> quickActionButtons() const { return m_actions; }
    QList<QPushButton *> modeButtons() const { return m_modes; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void placeForWidth();

    OrderLayoutLabPageState *m_state = nullptr;
    OrderEditorHeaderCard *m_header = nullptr;
    OrdersStatCard *m_totalCard = nullptr;
    OrdersStatCard *m_articlesCard = nullptr;
    QBoxLayout *m_topRow = nullptr;
    QBoxLayout *m_work = nullptr;
    QWidget *m_catalog = nullptr;
    QWidget *m_orderPanel = nullptr;
    QWidget *m_bar = nullptr;
    QList<QPushButton *> m_actions;
    QPushButton *m_mergeButton = nullptr;
    QList<QPushButton *> m_modes;
};
