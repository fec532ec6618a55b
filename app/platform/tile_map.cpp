#include "tile_map.h"

#include <QDir>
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
    static QString folder;
    return folder;
}

double tileMapClampLat(double lat)
{
    return std::clamp(lat, -TileMapMath::maxLatitude, TileMapMath::maxLatitude);
}

// The margin drawn around the view in the layer of tiles and routes.
constexpr int tileMapLayerMargin = 256;

// The room around a marker's picture for its shadow.
constexpr int tileMapSpriteMargin = 4;

// Decoded tiles kept in memory (each costs one unit).
constexpr int tileMapMemoryTiles = 768;

} // namespace

// ---- projection ------------------------------------------------------------------------

QPointF TileMapMath::project(const TileMapCoordinate &c, double zoom)
{
    const double scale = tileSize * std::exp2(zoom);
    const double lat = tileMapClampLat(c.lat) * std::numbers::pi / 180.0;
    const double x = (c.lng + 180.0) / 360.0 * scale;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * scale;
    return {x, y};
}

TileMapCoordinate TileMapMath::unproject(const QPointF &world, double zoom)
{
    const double scale = tileSize * std::exp2(zoom);
    const double lng = world.x() / scale * 360.0 - 180.0;
    const double n = std::numbers::pi * (1.0 - 2.0 * world.y() / scale);
    const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {lat, lng};
}

QList<TileMapTile> TileMapMath::tilesCovering(const TileMapCoordinate &center, double zoom, const QSizeF &viewport)
{
    const int z = std::max(0, int(std::floor(zoom + 1e-9)));
    const double scale = std::exp2(zoom - z); // drawn size of a tile over 256
    const QPointF c = project(center, z);
    const double halfW = viewport.width() / 2.0 / scale;
    const double halfH = viewport.height() / 2.0 / scale;
    const int count = 1 << z;
    const int x0 = int(std::floor((c.x() - halfW) / tileSize));
    const int x1 = int(std::floor((c.x() + halfW - 1e-9) / tileSize));
    const int y0 = std::max(0, int(std::floor((c.y() - halfH) / tileSize)));
    const int y1 = std::min(count - 1, int(std::floor((c.y() + halfH - 1e-9) / tileSize)));
    QList<TileMapTile> out;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x)
            out.append(TileMapTile{z, ((x % count) + count) % count, y});
    }
    return out;
}

std::optional<TileMapMath::Camera> TileMapMath::fit(const QList<TileMapCoordinate> &points, const QSizeF &viewport,
                                                    const QMargins &padding, double minZoom, double maxZoom)
{
    if (points.isEmpty())
        return std::nullopt;
    const double roomW = viewport.width() - padding.left() - padding.right();
    const double roomH = viewport.height() - padding.top() - padding.bottom();
    if (roomW <= 0 || roomH <= 0)
        return std::nullopt;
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
        const double byW = spanW > 0 ? std::log2(roomW / spanW) : maxZoom;
        const double byH = spanH > 0 ? std::log2(roomH / spanH) : maxZoom;
        zoom = std::min({byW, byH, maxZoom});
    }
    zoom = std::clamp(zoom, minZoom, std::max(minZoom, maxZoom));
    // The centre of the padded room falls on the centre of the points.
    const double scale = std::exp2(zoom);
    const QPointF mid = (lo + hi) / 2.0 * scale;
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
    m_view = view;
}

bool TileMapCamera::fitBounds(const QList<TileMapCoordinate> &points, const QMargins &padding, double maxZoom)
{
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
{
    m_camera->attach(this);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setCursor(Qt::OpenHandCursor);
    // No cookie jar, no session: tiles are plain public pictures.
    m_http->setCookieJar(nullptr);
    auto *disk = new QNetworkDiskCache(m_http);
    disk->setCacheDirectory(diskCacheFolder());
    disk->setMaximumCacheSize(200LL * 1024 * 1024);
    m_http->setCache(disk);
    m_tooltipTimer.setSingleShot(true);
    connect(&m_tooltipTimer, &QTimer::timeout, this, [this] {
        if (m_tooltipFromTap)
            showTooltip(-1);
    });
}

TileMapView::~TileMapView()
{
    const auto loading = m_loading;
    m_loading.clear();
    for (QNetworkReply *reply : loading) {
        reply->disconnect(this);
        reply->abort();
    }
}

void TileMapView::setDiskCacheFolder(const QString &folder)
{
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
    m_maxZoom = std::max(minZoom, maxZoom);
    setCamera(m_center, m_zoom);
}

void TileMapView::setCamera(const TileMapCoordinate &center, double zoom)
{
    m_center = {tileMapClampLat(center.lat), center.lng};
    m_zoom = std::clamp(zoom, m_minZoom, m_maxZoom);
    update();
    Q_EMIT cameraChanged();
}

bool TileMapView::fitBounds(const QList<TileMapCoordinate> &points, const QMargins &padding, double maxZoom)
{
    const auto camera = TileMapMath::fit(points, size(), padding, m_minZoom, std::min(maxZoom, m_maxZoom));
    if (!camera)
        return false;
    setCamera(camera->center, camera->zoom);
    return true;
}

void TileMapView::setPolylines(QList<TileMapPolyline> lines)
{
    m_lines = std::move(lines);
    m_layerDirty = true;
    update();
}

void TileMapView::setMarkers(QList<TileMapMarker> markers)
{
    m_markers = std::move(markers);
    if (m_tooltip >= m_markers.size())
        m_tooltip = -1;
    update();
}

QPointF TileMapView::toScreen(const TileMapCoordinate &c) const
{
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
    m_tooltip = marker >= 0 && marker < m_markers.size() && !m_markers.at(marker).tooltip.isEmpty() ? marker : -1;
    m_tooltipFromTap = forMs > 0 && m_tooltip >= 0;
    if (m_tooltipFromTap)
        m_tooltipTimer.start(forMs);
    else
        m_tooltipTimer.stop();
    update();
}

QString TileMapView::tileKey(const TileMapTile &tile) const
{
    return u"%1/%2/%3"_s.arg(tile.z).arg(tile.x).arg(tile.y);
}

QString TileMapView::tileUrl(const TileMapTile &tile) const
{
    QString url = m_template;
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
    m_tiles.insert(tileKey(tile), new QImage(image));
    m_scaled.remove(tileKey(tile));
    m_layerDirty = true;
    update();
}

void TileMapView::requestTile(const TileMapTile &tile)
{
    if (m_template.isEmpty())
        return;
    const QString key = tileKey(tile);
    if (m_tiles.contains(key) || m_loading.contains(key) || m_failed.contains(key))
        return;
    QNetworkRequest request{QUrl(tileUrl(tile))};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(20000);
    QNetworkReply *reply = m_http->get(request);
    m_loading.insert(key, reply);
    const QString style = m_template;
    connect(reply, &QNetworkReply::finished, this, [this, reply, key, style] {
        reply->deleteLater();
        if (m_loading.value(key) != reply)
            return;
        m_loading.remove(key);
        if (style != m_template) {
            update(); // the style changed meanwhile
            return;
        }
        onTileReply(reply, key);
    });
}

void TileMapView::onTileReply(QNetworkReply *reply, const QString &key)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage image;
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299)
        image.loadFromData(reply->readAll());
    if (image.isNull()) {
        m_failed.insert(key); // the lower zoom stays in its place
        return;
    }
    m_tiles.insert(key, new QImage(std::move(image)));
    m_scaled.remove(key);
    m_layerDirty = true;
    update();
    Q_EMIT tileLoaded();
}

void TileMapView::zoomAround(const QPointF &anchor, double newZoom)
{
    newZoom = std::clamp(newZoom, m_minZoom, m_maxZoom);
    const TileMapCoordinate under = fromScreen(anchor);
    const QPointF worldUnder = TileMapMath::project(under, newZoom);
    const QPointF centerWorld = worldUnder - (anchor - QPointF(width() / 2.0, height() / 2.0));
    setCamera(TileMapMath::unproject(centerWorld, newZoom), newZoom);
}

void TileMapView::maybeSendReady()
{
    if (m_readySent || !isVisible() || width() <= 0 || height() <= 0)
        return;
    m_readySent = true;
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

void TileMapView::paintTiles(QPainter &painter, const TileMapCoordinate &center, const QSizeF &area)
{
    const int z = std::max(0, int(std::floor(m_zoom + 1e-9)));
    const double scale = std::exp2(m_zoom - z);
    const double drawn = TileMapMath::tileSize * scale;
    const QPointF centerWorld = TileMapMath::project(center, z);
    const QPointF origin = QPointF(area.width() / 2.0, area.height() / 2.0) - centerWorld * scale;
    const QList<TileMapTile> tiles = TileMapMath::tilesCovering(center, m_zoom, area);
    const int side = int(std::ceil(drawn)) + 1;
    if (side != m_scaledSize) {
        m_scaled.clear();
        m_scaledSize = side;
    }
    // Columns keep their place across the date line: recompute the unwrapped x.
    const int firstX = int(std::floor((centerWorld.x() - area.width() / 2.0 / scale) / TileMapMath::tileSize));
    int column = 0;
    int lastRow = tiles.isEmpty() ? 0 : tiles.first().y;
    for (const TileMapTile &tile : tiles) {
        if (tile.y != lastRow) {
            lastRow = tile.y;
            column = 0;
        }
        const int unwrappedX = firstX + column++;
        // One pixel of overlap hides the seams between scaled tiles.
        const QRectF target(std::floor(origin.x() + unwrappedX * drawn), std::floor(origin.y() + tile.y * drawn),
                            side, side);
        const QString key = tileKey(tile);
        if (const QImage *ready = m_scaled.object(key)) {
            painter.drawImage(target.topLeft(), *ready); // a plain copy: no scaling in the frame
            continue;
        }
        const QImage *image = m_tiles.object(key);
        if (image) {
            auto *scaled = new QImage(image->scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                          .convertToFormat(QImage::Format_ARGB32_Premultiplied));
            painter.drawImage(target.topLeft(), *scaled);
            m_scaled.insert(key, scaled);
            continue;
        }
        paintFallback(painter, tile, target);
        requestTile(tile);
    }
}

void TileMapView::rebuildLayer(const QRectF &viewWorld)
{
    // The view and a margin around it, on whole world pixels.
    const QRectF world(std::floor(viewWorld.left()) - tileMapLayerMargin, std::floor(viewWorld.top()) - tileMapLayerMargin,
                       width() + 2 * tileMapLayerMargin, height() + 2 * tileMapLayerMargin);
    const qreal ratio = devicePixelRatioF();
    m_layer = QImage((world.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_layer.setDevicePixelRatio(ratio);
    m_layer.fill(palette().color(QPalette::Window));
    QPainter p(&m_layer);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    paintTiles(p, TileMapMath::unproject(world.center(), m_zoom), world.size());
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const TileMapPolyline &line : std::as_const(m_lines)) {
        if (line.points.size() < 2)
            continue;
        QPolygonF polygon;
        polygon.reserve(line.points.size());
        for (const TileMapCoordinate &c : line.points)
            polygon.append(TileMapMath::project(c, m_zoom) - world.topLeft());
        p.setPen(QPen(line.color, line.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(polygon);
    }
    m_layerWorld = world;
    m_layerZoom = m_zoom;
    m_layerDirty = false;
}

void TileMapView::paintMap(QPainter &painter)
{
    // Tiles and routes come from a layer drawn once for the camera (and a
    // margin around it): a frame at rest or during a small pan is one copy.
    const QPointF centerWorld = TileMapMath::project(m_center, m_zoom);
    const QRectF viewWorld(centerWorld - QPointF(width() / 2.0, height() / 2.0), QSizeF(size()));
    if (m_layerDirty || m_layer.isNull() || m_layerZoom != m_zoom || !m_layerWorld.contains(viewWorld)
        || m_layerWorld.width() != width() + 2 * tileMapLayerMargin
        || m_layerWorld.height() != height() + 2 * tileMapLayerMargin || m_layer.devicePixelRatio() != devicePixelRatioF())
        rebuildLayer(viewWorld);
    painter.drawImage(QPoint(qRound(m_layerWorld.left() - viewWorld.left()), qRound(m_layerWorld.top() - viewWorld.top())),
                      m_layer);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF visible = QRectF(rect()).adjusted(-80, -80, 80, 80);
    for (const TileMapMarker &m : std::as_const(m_markers)) {
        const QPointF c = toScreen(m.at);
        if (!visible.contains(c) || !m.paint)
            continue;
        const QRectF box(c.x() - m.size.width() / 2, c.y() - m.size.height() / 2, m.size.width(), m.size.height());
        if (m.look.isEmpty()) {
            painter.save();
            m.paint(painter, box);
            painter.restore();
            continue;
        }
        auto sprite = m_sprites.constFind(m.look);
        if (sprite == m_sprites.constEnd()) {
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
        painter.drawImage(QPoint(qRound(box.left()) - tileMapSpriteMargin, qRound(box.top()) - tileMapSpriteMargin),
                          *sprite);
    }
    if (m_tooltip >= 0 && m_tooltip < m_markers.size()) {
        const TileMapMarker &m = m_markers.at(m_tooltip);
        const QPointF c = toScreen(m.at);
        const QFontMetricsF metrics(font());
        const QRectF textBox = metrics.boundingRect(QRectF(0, 0, 320, 1000), Qt::TextWordWrap, m.tooltip);
        QRectF bubble(0, 0, textBox.width() + 16, textBox.height() + 10);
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
    m_pressAt = m_lastAt = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void TileMapView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        // Hover: the marker's tooltip at once (a tapped one keeps its time).
        const int hit = markerAt(event->position());
        if (!m_tooltipFromTap && hit != m_tooltip)
            showTooltip(hit);
        return;
    }
    const QPointF delta = event->position() - m_lastAt;
    m_lastAt = event->position();
    if ((event->position() - m_pressAt).manhattanLength() > 3)
        m_moved = true;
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
        showTooltip(hit, hit >= 0 ? tapTooltipMs : 0);
    }
}

void TileMapView::leaveEvent(QEvent *event)
{
    if (!m_tooltipFromTap)
        showTooltip(-1);
    QWidget::leaveEvent(event);
}

void TileMapView::wheelEvent(QWheelEvent *event)
{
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
            zoomAround(gesture->position(), m_zoom + std::log2(1.0 + gesture->value()));
            return true;
        }
    }
    return QWidget::event(event);
}
