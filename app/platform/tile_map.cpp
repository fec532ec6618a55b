/*
 * Draws a pannable, zoomable map widget from web tiles. Web Mercator maps coordinates to world
 * pixels at a zoom. Tiles are fetched by filling a URL template through a disk-cached network
 * manager and are kept decoded in a bounded cache. Painting goes through square chunks of world
 * space holding tiles and polylines pre-drawn for one zoom and pixel ratio: a frame copies the
 * chunks the view meets, then draws markers and a tooltip. A newly loaded tile drops the chunks
 * that show it, and an idle timer draws the chunks around the view in timed slices. TileMapCamera
 * forwards fit and move requests to the view.
 */
#include "tile_map.h"

#include "capped_reply_watch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStandardPaths>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace {

QString &tileMapCacheFolder()
{
    // Set by setDiskCacheFolder; while empty, diskCacheFolder falls back to the platform cache
    // location.
    static QString folder;
    return folder;
}

double tileMapClampLat(double lat)
{
    // Mercator cannot reach the poles: latitudes beyond maxLatitude are pinned to it so tan and
    // cos stay finite.
    return std::clamp(lat, -TileMapMath::maxLatitude, TileMapMath::maxLatitude);
}

// The margin drawn around the view (after the frame), in world pixels.
constexpr int tileMapLayerMargin = 256;

// The side of a chunk of tiles and routes, in world pixels.
constexpr int tileMapChunkSide = 256;

// Chunks kept in memory (256 KB each at a pixel ratio of 1) at least; more
// when the view and its margin need more, with half again to pan back.
constexpr int tileMapMemoryChunks = 48;

// How long one idle pass may draw margin chunks before yielding.
constexpr qint64 tileMapPrefetchBudgetNs = 4'000'000;

quint64 tileMapChunkKey(int cx, int cy)
{
    // Each signed coordinate goes through quint32 so a negative one keeps its bits: cx -1, cy 2
    // gives 0xFFFFFFFF00000002; dropChunksShowing reverses this.
    return (quint64(quint32(cx)) << 32) | quint32(cy);
}

int tileMapFloorDiv(double v, int side)
{
    // floor rather than truncation, so negative positions fall in the right chunk: -10 over 256
    // gives -1, not 0.
    return int(std::floor(v / side));
}

// The room around a marker's picture for its shadow.
constexpr int tileMapSpriteMargin = 4;

// Decoded tiles kept in memory (each costs one unit).
constexpr int tileMapMemoryTiles = 768;

} // namespace

// ---- projection ------------------------------------------------------------------------

QPointF TileMapMath::project(const TileMapCoordinate &c, double zoom)
{
    // The world is tileSize times 2^zoom pixels wide; longitude 0 lands in the middle of it.
    const double scale = tileSize * std::exp2(zoom);
    const double lat = tileMapClampLat(c.lat) * std::numbers::pi / 180.0;
    const double x = (c.lng + 180.0) / 360.0 * scale;
    // Mercator y: the equator gives half the scale, and northern latitudes give smaller y, so
    // north is up.
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * scale;
    return {x, y};
}

TileMapCoordinate TileMapMath::unproject(const QPointF &world, double zoom)
{
    const double scale = tileSize * std::exp2(zoom);
    const double lng = world.x() / scale * 360.0 - 180.0;
    const double n = std::numbers::pi * (1.0 - 2.0 * world.y() / scale);
    // atan(sinh(n)) inverts the Mercator y; x is not wrapped, so a point past the world's edge
    // gives a longitude outside -180 to 180.
    const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {lat, lng};
}

QList<TileMapTile> TileMapMath::tilesCovering(const TileMapCoordinate &center, double zoom, const QSizeF &viewport)
{
    // The tile level is the whole part of the zoom; the 1e-9 keeps a zoom that rounding left just
    // under an integer from dropping a level.
    const int z = std::max(0, int(std::floor(zoom + 1e-9)));
    const double scale = std::exp2(zoom - z); // drawn size of a tile over 256
    const QPointF c = project(center, z);
    // Half the view in level-z world pixels: at zoom 2.5, z is 2 and scale about 1.414, so an
    // 800-pixel view spans about 283 pixels each side of the centre.
    const double halfW = viewport.width() / 2.0 / scale;
    const double halfH = viewport.height() / 2.0 / scale;
    const int count = 1 << z;
    const int x0 = int(std::floor((c.x() - halfW) / tileSize));
    // The 1e-9 keeps a view edge that falls exactly on a tile boundary from adding the next
    // column.
    const int x1 = int(std::floor((c.x() + halfW - 1e-9) / tileSize));
    // Rows are clamped to the world's height, while columns may run past either side and wrap
    // below.
    const int y0 = std::max(0, int(std::floor((c.y() - halfH) / tileSize)));
    const int y1 = std::min(count - 1, int(std::floor((c.y() + halfH - 1e-9) / tileSize)));
    QList<TileMapTile> out;
    for (int y = y0; y <= y1; ++y) {
        // Columns wrap around the date line: with 4 tiles per row, x -1 becomes 3 and x 5 becomes
        // 1.
        for (int x = x0; x <= x1; ++x)
            out.append(TileMapTile{z, ((x % count) + count) % count, y});
    }
    return out;
}

std::optional<TileMapMath::Camera> TileMapMath::fit(const QList<TileMapCoordinate> &points, const QSizeF &viewport,
                                                    const QMargins &padding, double minZoom, double maxZoom)
{
    // No points, or padding that leaves no room, give no camera.
    if (points.isEmpty())
        return std::nullopt;
    const double roomW = viewport.width() - padding.left() - padding.right();
    const double roomH = viewport.height() - padding.top() - padding.bottom();
    if (roomW <= 0 || roomH <= 0)
        return std::nullopt;
    // Bounds are taken at zoom 0; at zoom z every span is 2^z times larger.
    QPointF lo = project(points.first(), 0);
    QPointF hi = lo;
    for (const TileMapCoordinate &p : points) {
        const QPointF w = project(p, 0);
        lo = {std::min(lo.x(), w.x()), std::min(lo.y(), w.y())};
        hi = {std::max(hi.x(), w.x()), std::max(hi.y(), w.y())};
    }
    const double spanW = hi.x() - lo.x();
    const double spanH = hi.y() - lo.y();
    double zoom = maxZoom;
    if (spanW > 0 || spanH > 0) {
        // log2(room / span) is the zoom at which the span just fills the room: a span of 10 at
        // zoom 0 in a 640-pixel room gives 6. An axis with no span leaves the choice to the other,
        // and a single point gets maxZoom.
        const double byW = spanW > 0 ? std::log2(roomW / spanW) : maxZoom;
        const double byH = spanH > 0 ? std::log2(roomH / spanH) : maxZoom;
        zoom = std::min({byW, byH, maxZoom});
    }
    // std::clamp needs its low bound not above its high one; when maxZoom is below minZoom,
    // minZoom wins.
    zoom = std::clamp(zoom, minZoom, std::max(minZoom, maxZoom));
    // The centre of the padded room falls on the centre of the points.
    const double scale = std::exp2(zoom);
    const QPointF mid = (lo + hi) / 2.0 * scale;
    // The shift moves the camera off the points' middle: 40 pixels of left padding and none on the
    // right put the centre 20 pixels left of it, so the points sit in the middle of the padded
    // room.
    const QPointF shift((padding.right() - padding.left()) / 2.0, (padding.bottom() - padding.top()) / 2.0);
    return Camera{unproject(mid + shift, zoom), zoom};
}

// ---- camera ----------------------------------------------------------------------------

TileMapCamera::TileMapCamera(QObject *parent)
    : QObject(parent)
{
}

void TileMapCamera::attach(TileMapView *view)
{
    // Not owned; the view creates the camera and attaches itself in its constructor.
    m_view = view;
}

bool TileMapCamera::fitBounds(const QList<TileMapCoordinate> &points, const QMargins &padding, double maxZoom)
{
    // False without a view or when fit finds nothing to frame.
    return m_view && m_view->fitBounds(points, padding, maxZoom);
}

void TileMapCamera::move(const TileMapCoordinate &center, double zoom)
{
    if (m_view)
        m_view->setCamera(center, zoom);
}

// ---- view ------------------------------------------------------------------------------

TileMapView::TileMapView(QWidget *parent)
    : QWidget(parent)
    , m_camera(new TileMapCamera(this))
    , m_http(new QNetworkAccessManager(this))
    , m_tiles(tileMapMemoryTiles)
    , m_scaled(tileMapMemoryTiles / 4)
    , m_chunks(tileMapMemoryChunks)
{
    m_camera->attach(this);
    setMouseTracking(true);
    // The chunks drawn in each frame cover the whole widget, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setCursor(Qt::OpenHandCursor);
    // No cookie jar, no session: tiles are plain public pictures.
    m_http->setCookieJar(nullptr);
    // Tile responses are kept on disk up to 200 MiB, owned by the network manager.
    auto *disk = new QNetworkDiskCache(m_http);
    disk->setCacheDirectory(diskCacheFolder());
    disk->setMaximumCacheSize(200LL * 1024 * 1024);
    m_http->setCache(disk);
    m_prefetchTimer.setSingleShot(true);
    // Interval 0: the prefetch runs once the events already waiting are handled, after the frame
    // that asked for it.
    m_prefetchTimer.setInterval(0);
    connect(&m_prefetchTimer, &QTimer::timeout, this, &TileMapView::prefetchChunks);
    m_tooltipTimer.setSingleShot(true);
    // Only a tapped tooltip expires on its own; a hover tooltip stays until the pointer moves off
    // or leaves.
    connect(&m_tooltipTimer, &QTimer::timeout, this, [this] {
        if (m_tooltipFromTap)
            showTooltip(-1);
    });
}

TileMapView::~TileMapView()
{
    // Disconnected before abort(), which emits finished at once, so no handler of this view runs
    // while it is being destroyed.
    const auto loading = m_loading;
    m_loading.clear();
    for (QNetworkReply *reply : loading) {
        reply->disconnect(this);
        reply->abort();
    }
}

void TileMapView::setDiskCacheFolder(const QString &folder)
{
    // Affects views built afterwards; a view already built keeps the folder its disk cache was
    // given.
    tileMapCacheFolder() = folder;
}

QString TileMapView::diskCacheFolder()
{
    if (!tileMapCacheFolder().isEmpty())
        return tileMapCacheFolder();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(u"map-tiles"_s);
}

void TileMapView::setUrlTemplate(const QString &urlTemplate)
{
    if (urlTemplate == m_template)
        return;
    m_template = urlTemplate;
    // Another style: every tile is asked afresh.
    const auto loading = m_loading;
    // The handlers of the aborted replies no longer find them in m_loading and drop their results;
    // clearing m_failed lets every tile be asked again.
    m_loading.clear();
    for (QNetworkReply *reply : loading)
        reply->abort();
    m_tiles.clear();
    m_scaled.clear();
    m_failed.clear();
    m_layerDirty = true;
    update();
}

void TileMapView::setZoomBounds(double minZoom, double maxZoom)
{
    m_minZoom = minZoom;
    // The upper bound never falls below the lower one; setCamera then brings the current camera
    // inside the new range.
    m_maxZoom = std::max(minZoom, maxZoom);
    setCamera(m_center, m_zoom);
}

void TileMapView::setCamera(const TileMapCoordinate &center, double zoom)
{
    // Only the latitude is pinned; the longitude is kept as given, wrapping happens when tiles are
    // chosen.
    m_center = {tileMapClampLat(center.lat), center.lng};
    m_zoom = std::clamp(zoom, m_minZoom, m_maxZoom);
    update();
    Q_EMIT cameraChanged();
}

bool TileMapView::fitBounds(const QList<TileMapCoordinate> &points, const QMargins &padding, double maxZoom)
{
    // The tighter of the caller's and the view's maximum zoom applies.
    const auto camera = TileMapMath::fit(points, size(), padding, m_minZoom, std::min(maxZoom, m_maxZoom));
    if (!camera)
        return false;
    setCamera(camera->center, camera->zoom);
    return true;
}

void TileMapView::setPolylines(QList<TileMapPolyline> lines)
{
    m_lines = std::move(lines);
    // New lines invalidate every chunk, since the routes are drawn into them; markers, drawn each
    // frame, do not.
    m_layerDirty = true;
    update();
}

void TileMapView::setMarkers(QList<TileMapMarker> markers)
{
    m_markers = std::move(markers);
    // A tooltip index past the new list's end is dropped.
    if (m_tooltip >= m_markers.size())
        m_tooltip = -1;
    update();
}

QPointF TileMapView::toScreen(const TileMapCoordinate &c) const
{
    // At the current zoom one world pixel is one widget pixel, so the world offset from the centre
    // is the screen offset.
    const QPointF offset = TileMapMath::project(c, m_zoom) - TileMapMath::project(m_center, m_zoom);
    return QPointF(width() / 2.0, height() / 2.0) + offset;
}

TileMapCoordinate TileMapView::fromScreen(const QPointF &p) const
{
    const QPointF world = TileMapMath::project(m_center, m_zoom) + p - QPointF(width() / 2.0, height() / 2.0);
    return TileMapMath::unproject(world, m_zoom);
}

int TileMapView::markerAt(const QPointF &p) const
{
    // Searched from the last marker, the one drawn on top, so it wins a tap on overlapping boxes.
    for (qsizetype i = m_markers.size() - 1; i >= 0; --i) {
        const TileMapMarker &m = m_markers.at(i);
        const QPointF c = toScreen(m.at);
        const QRectF box(c.x() - m.size.width() / 2, c.y() - m.size.height() / 2, m.size.width(), m.size.height());
        if (box.contains(p))
            return int(i);
    }
    return -1;
}

void TileMapView::showTooltip(int marker, int forMs)
{
    // Only a marker with tooltip text can show one; any other index hides the tooltip.
    m_tooltip = marker >= 0 && marker < m_markers.size() && !m_markers.at(marker).tooltip.isEmpty() ? marker : -1;
    // A positive duration marks a tap, whose tooltip the timer hides later; a hover tooltip has no
    // timer.
    m_tooltipFromTap = forMs > 0 && m_tooltip >= 0;
    if (m_tooltipFromTap)
        m_tooltipTimer.start(forMs);
    else
        m_tooltipTimer.stop();
    update();
}

QString TileMapView::tileKey(const TileMapTile &tile) const
{
    // The cache and request key, e.g. tile z 3, x 5, y 2 gives "3/5/2".
    return u"%1/%2/%3"_s.arg(tile.z).arg(tile.x).arg(tile.y);
}

QString TileMapView::tileUrl(const TileMapTile &tile) const
{
    QString url = m_template;
    // Every occurrence of each placeholder is replaced: "{z}/{x}/{y}.png" for tile 3/5/2 gives
    // "3/5/2.png".
    url.replace("{z}"_L1, QString::number(tile.z));
    url.replace("{x}"_L1, QString::number(tile.x));
    url.replace("{y}"_L1, QString::number(tile.y));
    return url;
}

QImage TileMapView::cachedTile(const TileMapTile &tile) const
{
    const QImage *image = m_tiles.object(tileKey(tile));
    return image ? *image : QImage();
}

void TileMapView::insertTile(const TileMapTile &tile, const QImage &image)
{
    // The scaled copy of the old picture is dropped so the next paint rescales the new one.
    m_tiles.insert(tileKey(tile), new QImage(image));
    m_scaled.remove(tileKey(tile));
    dropChunksShowing(tile);
    update();
}

void TileMapView::requestTile(const TileMapTile &tile)
{
    if (m_template.isEmpty())
        return;
    const QString key = tileKey(tile);
    // A tile is asked for once: loaded, in flight and failed all skip, and a failure is only
    // retried after a style change clears m_failed.
    if (m_tiles.contains(key) || m_loading.contains(key) || m_failed.contains(key))
        return;
    QNetworkRequest request{QUrl(tileUrl(tile))};
    // PreferCache serves a tile from the disk cache when it is there and goes to the network
    // otherwise.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    // Redirects are followed unless they go from HTTPS to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Qt's own transfer time-out is off; the watch below applies the limits instead.
    request.setTransferTimeout(0);
    QNetworkReply *reply = m_http->get(request);
    m_loading.insert(key, reply);
    // 20 s to connect and to answer, then at most 20 s between two chunks.
    const std::chrono::milliseconds limit(20000);
    auto *watch = new CappedReplyWatch(reply, {limit, limit, limit, true}, maxTileBytes);
    // The style is captured so a reply that finishes after the template changed is not stored
    // under the new style.
    const QString style = m_template;
    connect(reply, &QNetworkReply::finished, this, [this, reply, watch, key, style] {
        reply->deleteLater();
        // A reply no longer recorded under its key was dropped by a style change; its result is
        // ignored.
        if (m_loading.value(key) != reply)
            return;
        m_loading.remove(key);
        if (style != m_template) {
            update(); // the style changed meanwhile
            return;
        }
        onTileReply(reply, watch, key);
    });
}

void TileMapView::onTileReply(QNetworkReply *reply, const CappedReplyWatch *watch, const QString &key)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage image;
    // The image stays null on a network error, a body over the size cap, a status outside 200 to
    // 299, or bytes that do not decode.
    if (reply->error() == QNetworkReply::NoError && !watch->tooLarge() && status >= 200 && status <= 299)
        image.loadFromData(watch->body());
    if (image.isNull()) {
        m_failed.insert(key); // the lower zoom stays in its place
        return;
    }
    m_tiles.insert(key, new QImage(std::move(image)));
    m_scaled.remove(key);
    const QStringList parts = key.split(u'/');
    // The key is split back into z, x and y so that only the chunks showing this tile are redrawn;
    // a key that does not split into three marks them all.
    if (parts.size() == 3)
        dropChunksShowing({parts.at(0).toInt(), parts.at(1).toInt(), parts.at(2).toInt()});
    else
        m_layerDirty = true;
    update();
    Q_EMIT tileLoaded();
}

void TileMapView::zoomAround(const QPointF &anchor, double newZoom)
{
    newZoom = std::clamp(newZoom, m_minZoom, m_maxZoom);
    // The coordinate under the anchor stays under it. Zooming in one level with the anchor 100
    // pixels right of the centre puts the new centre 100 new-zoom pixels right of the old one,
    // halfway to the anchor.
    const TileMapCoordinate under = fromScreen(anchor);
    const QPointF worldUnder = TileMapMath::project(under, newZoom);
    const QPointF centerWorld = worldUnder - (anchor - QPointF(width() / 2.0, height() / 2.0));
    setCamera(TileMapMath::unproject(centerWorld, newZoom), newZoom);
}

void TileMapView::maybeSendReady()
{
    // Sent once, only when the view is visible with a non-empty size.
    if (m_readySent || !isVisible() || width() <= 0 || height() <= 0)
        return;
    m_readySent = true;
    // Emitted from the event loop, so listeners run after the show or resize event is done.
    QPointer<TileMapView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            Q_EMIT self->ready();
    });
}

void TileMapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    maybeSendReady();
}

void TileMapView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    maybeSendReady();
}

// ---- painting --------------------------------------------------------------------------

void TileMapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintMap(painter);
}

bool TileMapView::paintFallback(QPainter &painter, const TileMapTile &tile, const QRectF &target)
{
    // Looks up to six levels up for a loaded ancestor and draws the part of it over this tile: two
    // levels up from 5/13/6 is 3/3/1, and the tile is column 13 − 12 = 1, row 6 − 4 = 2 of its 4
    // by 4 grid.
    for (int up = 1; up <= 6 && tile.z - up >= 0; ++up) {
        const TileMapTile parent{tile.z - up, tile.x >> up, tile.y >> up};
        const QImage *image = m_tiles.object(tileKey(parent));
        if (!image)
            continue;
        const int parts = 1 << up;
        const double w = double(image->width()) / parts;
        const double h = double(image->height()) / parts;
        const QRectF source((tile.x - (parent.x << up)) * w, (tile.y - (parent.y << up)) * h, w, h);
        painter.drawImage(target, *image, source);
        return true;
    }
    return false;
}

void TileMapView::paintTiles(QPainter &painter, const QRect &world)
{
    // The same level choice as tilesCovering; level-z tiles are drawn 2^(zoom − z) times tileSize
    // wide, so at zoom 3.5 they are about 1.41 times tileSize.
    const int z = std::max(0, int(std::floor(m_zoom + 1e-9)));
    const double scale = std::exp2(m_zoom - z);
    const double drawn = TileMapMath::tileSize * scale;
    // Scaled pictures are the drawn size rounded up plus one pixel for the overlap; a new size
    // empties the scaled cache.
    const int side = int(std::ceil(drawn)) + 1;
    if (side != m_scaledSize) {
        m_scaled.clear();
        m_scaledSize = side;
    }
    const int count = 1 << z;
    // Columns are unwrapped world columns (they wrap around the date line);
    // rows stop at the poles.
    const int x0 = int(std::floor(world.left() / drawn));
    // The 1e-9 keeps an area edge that falls exactly on a tile boundary from adding the next
    // column.
    const int x1 = int(std::floor((world.left() + world.width() - 1e-9) / drawn));
    const int y0 = std::max(0, int(std::floor(world.top() / drawn)));
    const int y1 = std::min(count - 1, int(std::floor((world.top() + world.height() - 1e-9) / drawn)));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const TileMapTile tile{z, ((x % count) + count) % count, y};
            // One pixel of overlap hides the seams between scaled tiles; the
            // place is on whole world pixels, the same in every chunk.
            const QRectF target(std::floor(x * drawn) - world.left(), std::floor(y * drawn) - world.top(), side, side);
            const QString key = tileKey(tile);
            // A picture already scaled to this size is copied without any resampling.
            if (const QImage *ready = m_scaled.object(key)) {
                painter.drawImage(target.topLeft(), *ready); // a plain copy: no scaling in the frame
                continue;
            }
            const QImage *image = m_tiles.object(key);
            if (image) {
                // Scaled once per size and kept, in the premultiplied format the chunk images use,
                // so later frames only copy it.
                auto *scaled = new QImage(image->scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                              .convertToFormat(QImage::Format_ARGB32_Premultiplied));
                painter.drawImage(target.topLeft(), *scaled);
                m_scaled.insert(key, scaled);
                continue;
            }
            // A missing tile shows a piece of an ancestor meanwhile; requestTile does nothing when
            // the tile is already loading or failed.
            paintFallback(painter, tile, target);
            requestTile(tile);
        }
    }
}

void TileMapView::checkChunks()
{
    const qreal ratio = devicePixelRatioF();
    // Chunks hold one zoom, one pixel ratio and the current lines; a change to any of these throws
    // them all away.
    if (!m_layerDirty && m_chunksZoom == m_zoom && m_chunksRatio == ratio)
        return;
    m_chunks.clear();
    m_chunksZoom = m_zoom;
    m_chunksRatio = ratio;
    m_layerDirty = false;
    // Lines are projected once per zoom into world pixels; renderChunk shifts them to each chunk's
    // origin.
    m_projectedLines.clear();
    for (const TileMapPolyline &line : std::as_const(m_lines)) {
        QPolygonF polygon;
        polygon.reserve(line.points.size());
        for (const TileMapCoordinate &c : line.points)
            polygon.append(TileMapMath::project(c, m_zoom));
        m_projectedLines.append(polygon);
    }
}

void TileMapView::dropChunksShowing(const TileMapTile &tile)
{
    // Works at the zoom of the chunks in memory; a negative chunk zoom, or a tile of another
    // level, marks every chunk for redraw.
    const int z = std::max(0, int(std::floor(m_chunksZoom + 1e-9)));
    if (m_chunksZoom < 0 || tile.z != z) {
        // Another zoom's tile stands in for missing ones: anything may show it.
        m_layerDirty = true;
        return;
    }
    // For each chunk, the tile rows and unwrapped columns it covers are found as in paintTiles,
    // and it is dropped when one of those columns wraps to the tile's x.
    const double drawn = TileMapMath::tileSize * std::exp2(m_chunksZoom - z);
    const int count = 1 << z;
    const auto keys = m_chunks.keys();
    for (const quint64 key : keys) {
        // Each half goes back through qint32, restoring the sign tileMapChunkKey kept in its bits.
        const int cx = int(qint32(quint32(key >> 32)));
        const int cy = int(qint32(quint32(key)));
        const double left = double(cx) * tileMapChunkSide, top = double(cy) * tileMapChunkSide;
        const int y0 = int(std::floor(top / drawn)), y1 = int(std::floor((top + tileMapChunkSide - 1e-9) / drawn));
        if (tile.y < y0 || tile.y > y1)
            continue;
        const int x0 = int(std::floor(left / drawn)), x1 = int(std::floor((left + tileMapChunkSide - 1e-9) / drawn));
        for (int x = x0; x <= x1; ++x) {
            if (((x % count) + count) % count == tile.x) {
                m_chunks.remove(key);
                break;
            }
        }
    }
}

QImage TileMapView::renderChunk(int cx, int cy)
{
    const QRect world(cx * tileMapChunkSide, cy * tileMapChunkSide, tileMapChunkSide, tileMapChunkSide);
    // Drawn at the device pixel ratio so chunks stay sharp on dense screens while their logical
    // size stays tileMapChunkSide.
    QImage image(QSize(tileMapChunkSide, tileMapChunkSide) * m_chunksRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(m_chunksRatio);
    // Areas no tile covers show the window colour.
    image.fill(palette().color(QPalette::Window));
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    paintTiles(p, world);
    // Each segment near the chunk is drawn alone with round caps: together
    // they make the round joins of the whole line, and the rasteriser walks
    // a few points at a time instead of the whole line for each band of
    // rows. A translucent line is drawn opaque on a clear scratch picture,
    // then laid over the chunk once at its opacity: where its segments
    // overlap it is not darker, and the blend is one copy.
    QImage scratch;
    for (qsizetype i = 0; i < m_projectedLines.size() && i < m_lines.size(); ++i) {
        const QPolygonF &points = m_projectedLines.at(i);
        const TileMapPolyline &line = m_lines.at(i);
        // Half the pen width plus 2 pixels for antialiasing: a 6-pixel line reaches 5 pixels
        // around each segment.
        const double reach = line.width / 2 + 2;
        const QRectF inside(0, 0, tileMapChunkSide, tileMapChunkSide);
        QList<QLineF> segments;
        QRectF box;
        for (qsizetype k = 0; k + 1 < points.size(); ++k) {
            const QLineF segment(points.at(k) - QPointF(world.topLeft()), points.at(k + 1) - QPointF(world.topLeft()));
            const QRectF bounds = QRectF(segment.p1(), segment.p2()).normalized().adjusted(-reach, -reach, reach, reach);
            if (!bounds.intersects(inside))
                continue;
            segments.append(segment);
            // The union of the kept segments' bounds limits the scratch area to clear and blend.
            box |= bounds;
        }
        if (segments.isEmpty())
            continue;
        QColor opaque = line.color;
        opaque.setAlpha(255);
        const QPen pen(opaque, line.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        // An opaque line is drawn straight onto the chunk; overlapping segments cannot darken it.
        if (line.color.alpha() == 255) {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(pen);
            for (const QLineF &segment : std::as_const(segments))
                p.drawLine(segment);
            continue;
        }
        // Only the area the segments touch is cleared and blended, not the whole scratch picture.
        const QRect area = box.toAlignedRect() & inside.toRect();
        if (area.isEmpty())
            continue;
        // The scratch picture is made once per chunk and reused by each translucent line.
        if (scratch.isNull()) {
            scratch = QImage(image.size(), QImage::Format_ARGB32_Premultiplied);
            scratch.setDevicePixelRatio(m_chunksRatio);
        }
        QPainter sp(&scratch);
        // Source mode makes the fill replace the previous line's pixels with transparency instead
        // of blending over them.
        sp.setCompositionMode(QPainter::CompositionMode_Source);
        sp.fillRect(area, Qt::transparent);
        sp.setCompositionMode(QPainter::CompositionMode_SourceOver);
        sp.setRenderHint(QPainter::Antialiasing, true);
        sp.setPen(pen);
        for (const QLineF &segment : std::as_const(segments))
            sp.drawLine(segment);
        sp.end();
        p.setOpacity(line.color.alphaF());
        // The source rectangle is in the scratch picture's device pixels, hence the scaling by the
        // ratio.
        p.drawImage(area.topLeft(), scratch, QRectF(QPointF(area.topLeft()) * m_chunksRatio, QSizeF(area.size()) * m_chunksRatio));
        p.setOpacity(1);
    }
    p.end();
    return image;
}

const QImage &TileMapView::chunk(int cx, int cy)
{
    const quint64 key = tileMapChunkKey(cx, cy);
    // The returned reference lives in the cache, and a later insert may evict it, so callers use
    // it at once.
    if (const QImage *ready = m_chunks.object(key))
        return *ready;
    auto *made = new QImage(renderChunk(cx, cy));
    m_chunks.insert(key, made);
    return *made;
}

void TileMapView::prefetchChunks()
{
    checkChunks();
    // The area is the view plus the layer margin on every side, in world pixels at the current
    // zoom.
    const QPointF centerWorld = TileMapMath::project(m_center, m_zoom);
    const QRectF around = QRectF(centerWorld - QPointF(width() / 2.0, height() / 2.0), QSizeF(size()))
                              .adjusted(-tileMapLayerMargin, -tileMapLayerMargin, tileMapLayerMargin, tileMapLayerMargin);
    QElapsedTimer spent;
    spent.start();
    const int cy1 = tileMapFloorDiv(around.bottom() - 1e-6, tileMapChunkSide);
    const int cx1 = tileMapFloorDiv(around.right() - 1e-6, tileMapChunkSide);
    for (int cy = tileMapFloorDiv(around.top(), tileMapChunkSide); cy <= cy1; ++cy) {
        for (int cx = tileMapFloorDiv(around.left(), tileMapChunkSide); cx <= cx1; ++cx) {
            if (m_chunks.contains(tileMapChunkKey(cx, cy)))
                continue;
            // Once 4 ms have passed the pass stops and restarts itself after the waiting events,
            // so the margin never holds up input or frames for long.
            if (spent.nsecsElapsed() > tileMapPrefetchBudgetNs) {
                m_prefetchTimer.start(); // the rest after the events waiting
                return;
            }
            chunk(cx, cy);
        }
    }
}

void TileMapView::paintMap(QPainter &painter)
{
    // Tiles and routes come from chunks drawn once for the zoom: a frame at
    // rest, during a pan or back over a place seen is a few copies; only
    // chunks of the view never drawn are drawn now, the margin around it
    // once the frame is out.
    checkChunks();
    const QPointF centerWorld = TileMapMath::project(m_center, m_zoom);
    const QRectF viewWorld(centerWorld - QPointF(width() / 2.0, height() / 2.0), QSizeF(size()));
    // The origin is rounded so every chunk lands on whole widget pixels.
    const QPoint origin(qRound(viewWorld.left()), qRound(viewWorld.top()));
    bool marginMissing = false;
    // The chunks met by the view (its right and bottom edges are outside it).
    const int cy0 = tileMapFloorDiv(viewWorld.top(), tileMapChunkSide);
    const int cy1 = tileMapFloorDiv(viewWorld.bottom() - 1e-6, tileMapChunkSide);
    const int cx0 = tileMapFloorDiv(viewWorld.left(), tileMapChunkSide);
    const int cx1 = tileMapFloorDiv(viewWorld.right() - 1e-6, tileMapChunkSide);
    // The margin in whole chunks, rounded up: a 256-pixel margin with 256-pixel chunks is one.
    const int margin = (tileMapLayerMargin + tileMapChunkSide - 1) / tileMapChunkSide;
    // A 1000 by 700 view starting on a chunk edge meets 4 by 3 chunks; with a margin chunk on each
    // side that is 6 by 5 = 30, and half again gives 45, so the floor of 48 stays.
    const int needed = (cx1 - cx0 + 1 + 2 * margin) * (cy1 - cy0 + 1 + 2 * margin);
    m_chunks.setMaxCost(std::max(tileMapMemoryChunks, needed * 3 / 2));
    for (int cy = cy0; cy <= cy1; ++cy) {
        for (int cx = cx0; cx <= cx1; ++cx)
            painter.drawImage(QPoint(cx * tileMapChunkSide, cy * tileMapChunkSide) - origin, chunk(cx, cy));
    }
    // Only checks whether the margin is complete; drawing it is left to the prefetch timer so this
    // frame is not held up.
    for (int cy = cy0 - margin; cy <= cy1 + margin && !marginMissing; ++cy) {
        for (int cx = cx0 - margin; cx <= cx1 + margin; ++cx) {
            if (!m_chunks.contains(tileMapChunkKey(cx, cy))) {
                marginMissing = true;
                break;
            }
        }
    }
    if (marginMissing && !m_prefetchTimer.isActive())
        m_prefetchTimer.start();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Markers up to 80 pixels outside the widget are still drawn, so large ones cut by the edge
    // show in part.
    const QRectF visible = QRectF(rect()).adjusted(-80, -80, 80, 80);
    for (const TileMapMarker &m : std::as_const(m_markers)) {
        const QPointF c = toScreen(m.at);
        if (!visible.contains(c) || !m.paint)
            continue;
        const QRectF box(c.x() - m.size.width() / 2, c.y() - m.size.height() / 2, m.size.width(), m.size.height());
        // A marker with no look is painted every frame; one with a look is painted once into a
        // sprite shared by every marker of that look.
        if (m.look.isEmpty()) {
            painter.save();
            m.paint(painter, box);
            painter.restore();
            continue;
        }
        auto sprite = m_sprites.constFind(m.look);
        if (sprite == m_sprites.constEnd()) {
            // Past 1024 looks the sprite cache is emptied at once rather than trimmed.
            if (m_sprites.size() > 1024)
                m_sprites.clear();
            const qreal ratio = devicePixelRatioF();
            QImage image((QSizeF(m.size.width() + 2 * tileMapSpriteMargin, m.size.height() + 2 * tileMapSpriteMargin)
                          * ratio).toSize(),
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            m.paint(p, QRectF(QPointF(tileMapSpriteMargin, tileMapSpriteMargin), m.size));
            p.end();
            sprite = m_sprites.insert(m.look, image);
        }
        // The sprite carries a shadow margin, so it is placed that far up and left of the marker's
        // box.
        painter.drawImage(QPoint(qRound(box.left()) - tileMapSpriteMargin, qRound(box.top()) - tileMapSpriteMargin),
                          *sprite);
    }
    if (m_tooltip >= 0 && m_tooltip < m_markers.size()) {
        const TileMapMarker &m = m_markers.at(m_tooltip);
        const QPointF c = toScreen(m.at);
        const QFontMetricsF metrics(font());
        // The text wraps at 320 pixels; the bubble adds 8 pixels of padding at the sides and 5 at
        // the top and bottom.
        const QRectF textBox = metrics.boundingRect(QRectF(0, 0, 320, 1000), Qt::TextWordWrap, m.tooltip);
        QRectF bubble(0, 0, textBox.width() + 16, textBox.height() + 10);
        // The bubble sits 8 pixels above the top of the marker's box.
        bubble.moveCenter(QPointF(c.x(), c.y() - m.size.height() / 2 - 8 - bubble.height() / 2));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x11, 0x19, 0x29, 235));
        painter.drawRoundedRect(bubble, 6, 6);
        painter.setPen(Qt::white);
        painter.drawText(bubble.adjusted(8, 5, -8, -5), Qt::TextWordWrap, m.tooltip);
    }
}

// ---- gestures ----------------------------------------------------------------------------

void TileMapView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    m_moved = false;
    // The press point stays fixed to tell a tap from a drag; the last point gives each move's
    // delta.
    m_pressAt = m_lastAt = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void TileMapView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        // Hover: the marker's tooltip at once (a tapped one keeps its time).
        const int hit = markerAt(event->position());
        // A hover does not replace a tapped tooltip until that one times out.
        if (!m_tooltipFromTap && hit != m_tooltip)
            showTooltip(hit);
        return;
    }
    const QPointF delta = event->position() - m_lastAt;
    m_lastAt = event->position();
    // More than 3 pixels from the press point, measured as a Manhattan distance, turns the press
    // into a drag, so its release is not a tap.
    if ((event->position() - m_pressAt).manhattanLength() > 3)
        m_moved = true;
    // The centre moves against the pointer: dragging 10 pixels right moves it 10 world pixels
    // left, so the map follows the pointer.
    const QPointF centerWorld = TileMapMath::project(m_center, m_zoom) - delta;
    setCamera(TileMapMath::unproject(centerWorld, m_zoom), m_zoom);
}

void TileMapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
    if (!m_moved) {
        const int hit = markerAt(event->position());
        // A tap on a marker shows its tooltip for tapTooltipMs; a tap elsewhere hides the tooltip.
        showTooltip(hit, hit >= 0 ? tapTooltipMs : 0);
    }
}

void TileMapView::leaveEvent(QEvent *event)
{
    // A tapped tooltip outlives the pointer leaving; its timer hides it.
    if (!m_tooltipFromTap)
        showTooltip(-1);
    QWidget::leaveEvent(event);
}

void TileMapView::wheelEvent(QWheelEvent *event)
{
    // One wheel notch of 120 units is half a zoom level; high-resolution wheels send fractions of
    // a notch.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomAround(event->position(), m_zoom + steps * 0.5);
    event->accept();
}

bool TileMapView::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture value is a relative change of scale; log2(1 + v) turns it into zoom
            // levels, so v = 1 doubles the scale, one level.
            zoomAround(gesture->position(), m_zoom + std::log2(1.0 + gesture->value()));
            return true;
        }
    }
    return QWidget::event(event);
}
