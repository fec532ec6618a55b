#pragma once

// A slippy map drawn with QPainter: raster tiles from a URL template with
// {z}, {x} and {y} (256 px tiles fetched at double resolution), in Web
// Mercator, with a polyline layer and a marker layer (markers of a given size
// whose content the caller paints, centred on their point, with a tooltip on
// hover or on tap), a start camera, zoom bounds, drag to pan, wheel and pinch
// zoom, and a camera that fits a set of points.
//
// Tiles are kept decoded in memory and on disk (the program's cache folder);
// while a tile loads, or when it fails, a lower zoom's tile already in memory
// is drawn scaled in its place. Tile requests are plain GETs: no session
// header, no cookie. Their addresses may carry an access token in the query:
// they are never logged.

#include <QCache>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QPolygonF>
#include <QRect>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class CappedReplyWatch;
class QNetworkReply;
class TileMapView;

struct TileMapCoordinate
{
    double lat = 0;
    double lng = 0;
    bool operator==(const TileMapCoordinate &) const = default;
};

struct TileMapPolyline
{
    QList<TileMapCoordinate> points;
    QColor color;
    qreal width = 4;
};

struct TileMapMarker
{
    TileMapCoordinate at;
    QSizeF size;
    // Paints the marker's content into its box (the box is centred on the point).
    std::function<void(QPainter &, const QRectF &)> paint;
    QString tooltip; // empty: none
    // Markers of the same look paint the same: drawn once, then copied
    // (empty: painted at every frame).
    QString look;
};

// One tile of the pyramid.
struct TileMapTile
{
    int z = 0;
    int x = 0;
    int y = 0;
    bool operator==(const TileMapTile &) const = default;
};

// Web Mercator with 256 px tiles.
namespace TileMapMath {
inline constexpr double tileSize = 256;
inline constexpr double maxLatitude = 85.05112878;
// The point in world pixels at a zoom (the world is 256 × 2^zoom wide).
QPointF project(const TileMapCoordinate &c, double zoom);
TileMapCoordinate unproject(const QPointF &world, double zoom);
// The tiles (at the whole zoom under the camera's) that cover a viewport
// centred on a point, rows then columns; x wraps around the world, y is cut.
QList<TileMapTile> tilesCovering(const TileMapCoordinate &center, double zoom, const QSizeF &viewport);
// The camera that shows every point inside the viewport less the padding,
// at most at maxZoom (and within minZoom): none for no point or no room.
struct Camera
{
    TileMapCoordinate center;
    double zoom = 0;
};
std::optional<Camera> fit(const QList<TileMapCoordinate> &points, const QSizeF &viewport, const QMargins &padding,
                          double minZoom, double maxZoom);
} // namespace TileMapMath

// The camera controller of a map view: moves its camera.
class TileMapCamera : public QObject
{
    Q_OBJECT
public:
    explicit TileMapCamera(QObject *parent = nullptr);
    void attach(TileMapView *view);
    TileMapView *view() const { return m_view; }
    // False when no view is attached or nothing could be fitted.
    bool fitBounds(const QList<TileMapCoordinate> &points, const QMargins &padding, double maxZoom);
    void move(const TileMapCoordinate &center, double zoom);

private:
    QPointer<TileMapView> m_view;
};

class TileMapView : public QWidget
{
    Q_OBJECT
public:
    explicit TileMapView(QWidget *parent = nullptr);
    ~TileMapView() override;

    // Where tiles are kept on disk (default: the program's cache folder).
    static void setDiskCacheFolder(const QString &folder);
    static QString diskCacheFolder();

    // {z}, {x}, {y} are replaced; "@2x" tiles are 512 px for 256 px.
    void setUrlTemplate(const QString &urlTemplate);
    QString urlTemplate() const { return m_template; }
    void setZoomBounds(double minZoom, double maxZoom);
    double minZoom() const { return m_minZoom; }
    double maxZoom() const { return m_maxZoom; }
    void setCamera(const TileMapCoordinate &center, double zoom);
    TileMapCoordinate center() const { return m_center; }
    double zoom() const { return m_zoom; }
    bool fitBounds(const QList<TileMapCoordinate> &points, const QMargins &padding, double maxZoom);
    TileMapCamera *camera() const { return m_camera; }

    void setPolylines(QList<TileMapPolyline> lines);
    const QList<TileMapPolyline> &polylines() const { return m_lines; }
    void setMarkers(QList<TileMapMarker> markers);
    const QList<TileMapMarker> &markers() const { return m_markers; }

    QPointF toScreen(const TileMapCoordinate &c) const;
    TileMapCoordinate fromScreen(const QPointF &p) const;
    // The top-most marker under a point, or -1.
    int markerAt(const QPointF &p) const;
    // The marker whose tooltip shows, or -1.
    int tooltipMarker() const { return m_tooltip; }
    void showTooltip(int marker, int forMs = 0);
    int tapTooltipMs = 4000;

    // The tile's picture when it is in memory (null otherwise).
    QImage cachedTile(const TileMapTile &tile) const;
    // Puts a decoded tile in memory (a tile known beforehand).
    void insertTile(const TileMapTile &tile, const QImage &image);
    // Loads the tile unless it is in memory, loading or failed.
    void requestTile(const TileMapTile &tile);
    int tilesLoading() const { return int(m_loading.size()); }
    // A tile's largest body: a bigger one (announced or arriving) is stopped
    // and the tile counts as failed. A 512 px tile weighs well under 1 MB.
    qint64 maxTileBytes = 4 * 1024 * 1024;
    int tilesFailed() const { return int(m_failed.size()); }
    bool isReady() const { return m_readySent; }
    // Paints one frame into a painter (the paint event's work).
    void paintMap(QPainter &painter);

Q_SIGNALS:
    // Once, when the view first has a size on screen.
    void ready();
    void cameraChanged();
    void tileLoaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString tileKey(const TileMapTile &tile) const;
    QString tileUrl(const TileMapTile &tile) const;
    void onTileReply(QNetworkReply *reply, const CappedReplyWatch *watch, const QString &key);
    void zoomAround(const QPointF &anchor, double newZoom);
    void maybeSendReady();
    // The tiles over a rectangle of world pixels at the camera's zoom, its
    // top left at the painter's origin.
    void paintTiles(QPainter &painter, const QRect &world);
    // The chunk cache: dropped when the zoom, the pixel ratio, the routes or
    // the style change.
    void checkChunks();
    const QImage &chunk(int cx, int cy);
    QImage renderChunk(int cx, int cy);
    // The chunks of the view and its margin not drawn yet, a few per call.
    void prefetchChunks();
    void dropChunksShowing(const TileMapTile &tile);
    bool paintFallback(QPainter &painter, const TileMapTile &tile, const QRectF &target);

    TileMapCamera *m_camera = nullptr;
    QNetworkAccessManager *m_http = nullptr;
    QString m_template;
    TileMapCoordinate m_center{48.8566, 2.3522};
    double m_zoom = 13;
    double m_minZoom = 3;
    double m_maxZoom = 19;
    QList<TileMapPolyline> m_lines;
    QList<TileMapMarker> m_markers;
    QCache<QString, QImage> m_tiles;
    // Tiles scaled to the size they are drawn at now (a zoom change drops them).
    QCache<QString, QImage> m_scaled;
    int m_scaledSize = 0;
    // Tiles and routes drawn in square chunks of world pixels at the zoom
    // drawn, kept across camera moves: a frame copies the chunks it shows and
    // draws only those missing; the margin around the view is drawn after
    // the frame, when the event loop is idle.
    QCache<quint64, QImage> m_chunks;
    double m_chunksZoom = -1;
    qreal m_chunksRatio = 0;
    bool m_layerDirty = true;
    // The routes in world pixels at m_chunksZoom.
    QList<QPolygonF> m_projectedLines;
    QTimer m_prefetchTimer;
    // Marker pictures by look, with a margin for their shadows.
    QHash<QString, QImage> m_sprites;
    QHash<QString, QNetworkReply *> m_loading;
    QSet<QString> m_failed;
    bool m_readySent = false;
    bool m_dragging = false;
    bool m_moved = false;
    QPointF m_pressAt;
    QPointF m_lastAt;
    int m_tooltip = -1;
    bool m_tooltipFromTap = false;
    QTimer m_tooltipTimer;
};
