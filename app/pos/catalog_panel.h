#pragma once

// The catalogue beside the cart: search, back button and a grid of the
// sections and articles embedded in the order; a tap on an article adds it.
// Card widgets are kept by identity and reused from one search to the next;
// the photos of the whole catalogue are preloaded, three at a time, at the
// size the cards draw them.

#include "client/catalog_records.h"
#include "frame/article_image.h"
#include "frame/tap_widget.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class OrderLayoutLabPageState;
class QLineEdit;
class QScrollArea;

// Tile width and columns of the grid for the width it lays out in.
struct OrderCatalogGridMetrics
{
    double tileWidth = 0;
    int columns = 2;
    bool operator==(const OrderCatalogGridMetrics &) const = default;
};
// cardMargin: the horizontal margin of the card style (left + right).
OrderCatalogGridMetrics orderCatalogGridMetrics(double width, double cardMargin = 8);
// The metrics of a panel of that width (the grid has 10 of padding each side).
OrderCatalogGridMetrics qvtCatalogPanelGridMetrics(double panelWidth);
// The grid's maximum height: 800 without a panel height, else height − 65, at least 160.
double qvtCatalogMaxGridHeight(std::optional<double> panelHeight);
// "8.50€".
QString qvtCatalogPriceText(double price);

// A section card: its photo and name, or its name over a coloured bar.
class CatalogRayonCard : public TapWidget
{
    Q_OBJECT
public:
    CatalogRayonCard(const CatalogRayon &rayon, bool showPhoto, int decodeSize, std::function<void()> onTap,
                     QWidget *parent = nullptr);
    bool sameAs(const CatalogRayon &rayon, bool showPhoto, int decodeSize) const;
    const CatalogRayon &rayon() const { return m_rayon; }
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    CatalogRayon m_rayon;
    bool m_showPhoto;
    int m_decodeSize;
};

// An article card: photo, name, price and stock pill, or a plain tile.
class CatalogProductCard : public TapWidget
{
    Q_OBJECT
public:
    CatalogProductCard(const CatalogProduct &product, bool showPhoto, int decodeSize, std::function<void()> onTap,
                       QWidget *parent = nullptr);
    bool sameAs(const CatalogProduct &product, bool showPhoto, int decodeSize) const;
    const CatalogProduct &product() const { return m_product; }
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    CatalogProduct m_product;
    bool m_showPhoto;
    int m_decodeSize;
};

// The grid: the visible sections, then the visible articles, in rows of
// `columns` tiles; 10 between tiles and rows, a row as tall as its tallest.
// Cards are built only for the rows near the part its scroll area shows.
class OrderCatalogGrid : public QWidget
{
    Q_OBJECT
public:
    struct Data
    {
        int columns = 2;
        double tileWidth = 0;
        int decodeSize = 1;
        QList<CatalogRayon> rayons;
        QList<CatalogProduct> products;
        bool showProductPhotos = true;
        bool showRayonPhotos = false;
    };
    explicit OrderCatalogGrid(QWidget *parent = nullptr);
    void setActions(std::function<void(qint64)> onRayonTap, std::function<void(const CatalogProduct &)> onProductTap);
    void setData(Data data);
    // The shown cards in grid order, by identity ("catalog-rayon-3", "catalog-article-12");
    // a card is built once its row comes near the view.
    QStringList shownIdentities() const { return m_shown; }
    QWidget *card(const QString &identity) const { return m_cards.value(identity); }
    int cardsBuilt() const { return m_built; }
    QSize sizeHint() const override { return {400, m_contentHeight}; }

    // The part of the grid its scroll area shows: the cards are built down to
    // there (the rows of a screen below on idle passes), not further.
    void setVisibleRect(const QRect &rect);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Lays the rows out from the top, building the shown ones and at most
    // marginRows of the margin's.
    void relayout(int marginRows = 0);
    QWidget *ensureCard(const QString &identity);
    std::function<void(qint64)> m_onRayonTap;
    std::function<void(const CatalogProduct &)> m_onProductTap;
    Data m_data;
    QHash<QString, QWidget *> m_cards;
    QHash<QString, qsizetype> m_rayonOf;   // identity → index in the data
    QHash<QString, qsizetype> m_productOf; // identity → index in the data
    QHash<QWidget *, QPair<int, int>> m_heights; // card → (width, height)
    QStringList m_shown;
    QRect m_visible;
    int m_laidOutTo = 0; // the bottom of the rows laid out exactly
    QTimer m_marginFill;
    int m_contentHeight = 0;
    int m_built = 0;
};

// Loads the photos of a URL list into the image cache at a decode size, at
// most three at once, each once while it stays in the list; the backend's
// stock product picture is never loaded.
class CatalogImagePreloader : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxActive = 3;
    explicit CatalogImagePreloader(QObject *parent = nullptr);
    // A new configuration: the queue is updated only when the size or the list changed.
    void setSources(int decodeSize, const QStringList &urls);
    int activeCount() const { return m_active; }
    qsizetype pendingCount() const { return m_pending.size(); }
    qsizetype knownCount() const { return m_known.size(); }

private:
    void updateQueue();
    void runPass();
    QCoro::Task<> loadOne(ImageSource source);

    std::optional<int> m_decodeSize;
    QStringList m_urls;
    QSet<QString> m_known;
    QList<ImageSource> m_pending;
    int m_active = 0;
    bool m_scheduled = false;
};

// The panel card for the editor state: follows its changes by itself.
class CatalogPanel : public QWidget
{
    Q_OBJECT
public:
    CatalogPanel(OrderLayoutLabPageState *state, QWidget *parent = nullptr);
    OrderCatalogGrid *grid() const { return m_grid; }
    QLineEdit *searchField() const { return m_search; }
    TapWidget *backButton() const { return m_back; }
    CatalogImagePreloader *preloader() const { return m_preloader; }
    // The device pixel ratio used for the decode size (none: the screen's).
    void setPixelRatioForTests(std::optional<qreal> ratio);
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The grid's part shown by the scroll area, told to the grid.
    void tellGridItsView();
    QPointer<OrderLayoutLabPageState> m_state;
    TapWidget *m_back = nullptr;
    QLineEdit *m_search = nullptr;
    QScrollArea *m_scroll = nullptr;
    OrderCatalogGrid *m_grid = nullptr;
    CatalogImagePreloader *m_preloader = nullptr;
    std::optional<qint64> m_shownRayon;
    std::optional<qreal> m_ratio;
    int m_renderedWidth = -1;
};

// The panel placed by the order editor.
QWidget *buildCatalogPanel(OrderLayoutLabPageState *state, QWidget *parent);
