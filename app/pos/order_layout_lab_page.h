#pragma once

// The order editor (page 4): header card with the order's reference, mode
// and status, the "montant total" and "nombre d'articles" cards, the
// catalogue beside the cart, and the quick-action bar with the mode cards.
// It renders from OrderLayoutLabPageState and forwards taps to it.

#include "frame/theme.h"
#include "pos/order_layout_lab_page_state.h"

#include <QHash>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class ArticlePicture;
class OrderModeCard;
class OrdersStatCard;
class QScrollArea;

// The catalogue side of the editor, built once per page by the screen that
// provides it (unset: an empty card holds its place). Beside or above the
// cart it gets the work area's height; on a phone, where the whole page
// scrolls, it is given the height its layout asks for.
using OrderCatalogPanelFactory = std::function<QWidget *(OrderLayoutLabPageState *state, QWidget *parent)>;
void qvtSetOrderCatalogPanelFactory(OrderCatalogPanelFactory factory);

// Widths of the quick-action cards and of the mode cards for a page width.
struct OrderEditorBarWidths
{
    double action = 0;
    double mode = 0;
};
OrderEditorBarWidths qvtOrderEditorBarWidths(double width, bool compact, bool phone, bool mergeShown);

// One card of the quick-action bar: an icon in a tappable area; while busy
// a small spinner takes the icon's place and taps do nothing.
class OrderQuickActionCard : public QPushButton
{
    Q_OBJECT
public:
    explicit OrderQuickActionCard(const QString &icon, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    bool m_busy = false;
    qreal m_angle = 0;
    QTimer m_spin;
};

// The header card: logo tile, reference and mode, status and customer chips.
class OrderEditorHeaderCard : public QWidget
{
    Q_OBJECT
public:
    explicit OrderEditorHeaderCard(OrderLayoutLabPageState *state, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {420, 102}; }
    // The logo tile's picture: the order's logo URL, else its logo asset (or the mode's).
    ArticlePicture *logo() const { return m_logo; }
    // The status as drawn: in upper case, cut only where it is wider than
    // half the card.
    QString shownStatus() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void followOrder();

    QFont statusFont() const;
    int statusWidth() const;
    OrderLayoutLabPageState *m_state;
    ArticlePicture *m_logo;
};

class OrderLayoutLabPage : public QWidget
{
    Q_OBJECT
public:
    explicit OrderLayoutLabPage(OrderLayoutLabPageConfig config, QWidget *parent = nullptr);
    ~OrderLayoutLabPage() override;

    OrderLayoutLabPageState *state() const { return m_state; }
    // A new configuration from the shell.
    void updateConfig(OrderLayoutLabPageConfig config);
    bool canRestartForDesktopUpdate() const { return m_state->canRestartForDesktopUpdate(); }
    // The theme changed: the page's widgets are built again from the state
    // (which stays, with its work in flight) in the new palette; the scroll
    // places and the field being typed in are kept. Always true.
    bool restyle();

    QList<QPushButton *> quickActionButtons() const { return m_actions; }
    QList<OrderModeCard *> modeButtons() const { return m_modes; }

    // How the page is laid out for the space it has.
    enum class Arrangement { Wide, Compact, Phone };
    Arrangement arrangement() const { return m_arrangement.value_or(Arrangement::Wide); }
    QWidget *catalogPanel() const { return m_catalog; }
    QWidget *orderPanel() const { return m_orderPanel; }
    // The height of the quick-action bar.
    int actionBarHeight() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Keeps m_scrollPlaces up to date with the named scroll areas of the parts.
    void followScrollPlaces();
    void buildParts();
    void render();
    void arrange();
    void fitBodyHeight();
    void placeForWidth();
    int contentWidth() const;

    OrderLayoutLabPageState *m_state = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    OrderEditorHeaderCard *m_header = nullptr;
    OrdersStatCard *m_totalCard = nullptr;
    OrdersStatCard *m_articlesCard = nullptr;
    QWidget *m_catalog = nullptr;
    QWidget *m_orderPanel = nullptr;
    QScrollArea *m_barScroll = nullptr;
    QWidget *m_barRow = nullptr;
    QList<QPushButton *> m_actions;
    OrderQuickActionCard *m_printButton = nullptr;
    OrderQuickActionCard *m_refundButton = nullptr;
    QPushButton *m_mergeButton = nullptr;
    QList<OrderModeCard *> m_modes;
    std::optional<Arrangement> m_arrangement;
    bool m_placing = false;
    // The theme the parts were built in, and where their scroll areas stood
    // in it (by area name and "|v" or "|h").
    ThemeMode m_builtMode = ThemeMode::Dark;
    QHash<QString, int> m_scrollPlaces;
};
