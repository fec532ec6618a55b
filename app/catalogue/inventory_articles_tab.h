#pragma once

// The Articles page: a header, an error line, and the catalogue as cards —
// the top-level rayons, or the open rayon's sub-rayons followed by its
// articles — in a grid of 2 (phone) or 4 columns. The grid builds cards only
// for the cells near the visible part of its scroll area.

#include "catalogue/inventory_articles_state.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <tuple>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVTMobileApiClient;
class QVTCardActionButton;
class LabelWithParent;
class QVTLongPressDragController;
class InventoryArticlesList;

// ---- pure rules of the page --------------------------------------------------

// The shadow under a dragged card's picture: black at 38 % on a dark
// interface, #0F172A at 20 % otherwise.
QColor inventoryDragShadowColor(bool dark);
// The count line of a text rayon card: "3 articles", "1 article".
QString inventoryArticlesCountText(qint64 count);

struct InventoryGridMetrics
{
    int columns = 4;
    double cardWidth = 0;
    double rayonHeight = 0;
};
// Card width and rayon card height for the available width.
InventoryGridMetrics inventoryGridMetrics(double availableWidth, bool phone, bool imageMode,
                                          qreal textScale = 0.9);
// Cell boxes: the rayon cards first, then the article cards, row by row;
// a row as high as its tallest cell (rayon cards at least the rayon height),
// 10 between cells and around the grid.
QList<QRectF> inventoryGridCells(const InventoryGridMetrics &metrics, int rayonCount,
                                 const QList<double> &articleHeights);

// ---- the grid ------------------------------------------------------------------

class InventoryGrid : public QWidget
{
    Q_OBJECT
public:
    struct Data {
        InventoryGridMetrics metrics;
        QList<InventoryRayon> rayons;
        QList<InventoryArticle> articles;
        bool imageMode = false;
        int decodeSize = 1;
        QString origin;
        QString emptyText;
        bool dark = false;
        // The cards drawn as drop targets under a drag.
        std::optional<qint64> highlightRayonId;
        std::optional<qint64> highlightArticleId;
    };
    explicit InventoryGrid(QWidget *parent = nullptr);
    void setActions(std::function<void(const InventoryRayon &)> onRayonTap) { m_onRayonTap = std::move(onRayonTap); }
    // Told of every card built (a rayon or an article, its id), for drags.
    void setCardBuilt(std::function<void(QWidget *card, bool rayon, qint64 id)> onBuilt) { m_onCardBuilt = std::move(onBuilt); }
    // The controls laid over an article card's photo (the card takes them).
    void setArticleOverlay(std::function<QWidget *(const InventoryArticle &)> build) { m_articleOverlay = std::move(build); }
    void setData(Data data);
    // The part of the grid shown by its scroll area: cards are built there
    // (and one screen around), dropped elsewhere.
    void setVisibleRect(const QRect &rect);
    const Data &data() const { return m_data; }
    const QList<QRectF> &cells() const { return m_cells; }
    // The cards built now, by key ("inventory-rayon-3", "inventory-article-12");
    // a draggable card is named "rayon-drag-3" / "article-drag-12" and holds
    // its drop zone "rayon-target-3" / "article-target-12".
    QWidget *card(const QString &name) const { return m_cards.value(name); }
    int builtCount() const { return int(m_cards.size()); }
    int totalBuilt() const { return m_totalBuilt; }
    // The height of an article card of that width (caption of two lines).
    int articleCardHeight(int width);
    QSize sizeHint() const override { return {400, m_contentHeight}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    // Builds the shown cards, and at most marginBudget of the margin's (the
    // rest on an idle pass); drops the cards out of the margin, at once when
    // no handler of theirs can be running (a scroll, an idle pass).
    // With dataChanged, a card that shows something else now is built again.
    void syncCards(int marginBudget = 0, bool dropAtOnce = false, bool dataChanged = false);
    QWidget *buildCard(int index);
    QString cardName(int index) const;
    // What a card shows: one that shows something else is built again.
    struct CardLook {
        double cardWidth = 0;
        bool imageMode = false;
        bool dark = false;
        int decodeSize = 1;
        QString origin;
        bool rayon = false;
        qint64 id = 0;
        QString name;
        QString image;
        QString border;
        QString price;
        QString stockLabel;
        QString stockClass;
        QString stockMode;
        qint64 count = 0; // a rayon's articles, an article's stock
        bool isVirtual = false;
        bool operator==(const CardLook &) const = default;
    };
    CardLook cardLook(int index) const;

    Data m_data;
    QList<QRectF> m_cells;
    // What the cells were laid out for: columns, card width, rayon height,
    // rayon and article counts, article height.
    using CellsLayout = std::tuple<int, double, double, int, int, double>;
    std::optional<CellsLayout> m_cellsLayout;
    // The first cell of each article id, filled only when an id is met twice.
    QHash<qint64, int> m_firstArticleCell;
    QHash<QString, QWidget *> m_cards;
    QHash<QString, CardLook> m_looks; // card name → what it shows
    bool m_showedEmpty = false;       // the empty text was drawn
    std::function<void(QWidget *, bool, qint64)> m_onCardBuilt;
    QRect m_visible;
    int m_contentHeight = 0;
    int m_totalBuilt = 0;
    QHash<int, int> m_articleHeights; // width → height
    QTimer m_marginFill;
    std::function<void(const InventoryRayon &)> m_onRayonTap;
    std::function<QWidget *(const InventoryArticle &)> m_articleOverlay;
};

// ---- the page ---------------------------------------------------------------------

class InventoryArticlesSiteTab : public QWidget
{
    Q_OBJECT
public:
    // Builds its state and starts its first load.
    InventoryArticlesSiteTab(QVTMobileApiClient *apiClient, qint64 entreprise, QWidget *parent = nullptr);

    InventoryArticlesSiteTabState *state() const { return m_state; }
    InventoryGrid *grid() const { return m_grid; }
    QVTLongPressDragController *drag() const { return m_drag; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The list view (shown while the state's listView is on).
    InventoryArticlesList *articlesList() const { return m_list; }
    // The header's title as shown.
    QString titleText() const;
    // A blocking load: the spinner replaces the content.
    bool showsSpinner() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void refreshGridVisibleRect();
    void registerCard(QWidget *card, bool rayon, qint64 id);

    QPointer<QVTMobileApiClient> m_client;
    InventoryArticlesSiteTabState *m_state = nullptr;
    QVTCardActionButton *m_back = nullptr;
    LabelWithParent *m_title = nullptr;
    QVTCardActionButton *m_refresh = nullptr;
    QVTCardActionButton *m_addArticle = nullptr;
    QVTCardActionButton *m_addRayon = nullptr;
    QWidget *m_headerLine = nullptr;
    QLabel *m_error = nullptr;
    QStackedLayout *m_content = nullptr;
    QWidget *m_spinner = nullptr;
    QScrollArea *m_scroll = nullptr;
    InventoryGrid *m_grid = nullptr;
    QVTLongPressDragController *m_drag = nullptr;
    QVTCardActionButton *m_viewSwitch = nullptr;
    InventoryArticlesList *m_list = nullptr;
};
