/*
 * Turns backend image addresses into absolute URLs, loads the pictures through one shared loader
 * and paints them. NetworkImageLoader downloads each key once, queues the downloaded bytes and
 * decodes one per event-loop turn at a size bounded by the header and the target box. It keeps
 * results in a byte-costed cache and announces every outcome on finished(key, ok). ArticlePicture
 * and WidthPicture listen to that one signal, filter it by their own key, and otherwise read hits
 * straight from the cache; FittedImage scales a picture per box size and fit, sharing scaled
 * pixmaps across instances.
 */
#include "frame/article_image.h"

#include "client/app_settings.h"
#include "client/wait_latch.h"
#include "frame/icons.h"
#include "frame/theme.h"
#include "platform/capped_reply_watch.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

QString qvtDefaultImageOrigin()
{
    const QUrl base(qvtDefaultApiBaseUrl());
    QString origin = base.scheme() + QStringLiteral("://") + base.host();
    // port() is -1 when the URL names none, and the default port is then left implicit.
    if (base.port() != -1)
        origin += u':' + QString::number(base.port());
    return origin;
}

QString qvtNormalizeImageUrl(const QString &url)
{
    const QString t = url.trimmed();
    if (t.isEmpty())
        return {};
    if (t.startsWith(QLatin1String("http://")) || t.startsWith(QLatin1String("https://")))
        return t;
    // Checked before the single slash, which a protocol-relative address also starts with; such
    // addresses are given https.
    if (t.startsWith(QLatin1String("//")))
        return QStringLiteral("https:") + t;
    if (t.startsWith(u'/'))
        return qvtDefaultImageOrigin() + t;
    // A relative path such as img/x.png, or any other scheme, gives an empty string, which callers
    // treat as having no network picture.
    return {};
}

QString qvtAssetResource(const QString &assetPath)
{
    return QStringLiteral(":/") + assetPath;
}

QImage qvtAssetImage(const QString &assetPath)
{
    // Null images are cached too, so a missing asset is looked up once; the hash is never trimmed.
    static QHash<QString, QImage> cache;
    auto it = cache.constFind(assetPath);
    if (it != cache.cend())
        return *it;
    QImage image(qvtAssetResource(assetPath));
    cache.insert(assetPath, image);
    return image;
}

QString ImageSource::key() const
{
    // One key per address and decoding size: the same URL at 240 and unsized gives keys ending
    // @240 and @full, downloaded and cached separately.
    return url.toString() + u'@' + (decodeSize ? QString::number(*decodeSize) : QStringLiteral("full"));
}

int articlePhotoDecodeSize(qreal devicePixelRatio, double logicalSize)
{
    const qreal ratio = std::clamp<qreal>(devicePixelRatio, 1, 3);
    // E.g. ratio 2 and size 120 give 240; ratio 1.5 and size 101 give 151.5, rounded up to 152;
    // ratio 4 is clamped to 3. The 1e-9 keeps a product a hair above a whole number from gaining a
    // pixel, and size 0 still gives 1.
    return std::max(1, int(std::ceil(ratio * logicalSize - 1e-9)));
}

std::optional<ImageSource> articleNetworkImage(const QString &url, std::optional<int> decodeSize)
{
    const QString normalized = qvtNormalizeImageUrl(url);
    if (normalized.isEmpty())
        return std::nullopt;
    return ImageSource{QUrl(normalized), decodeSize};
}

// ---- loader --------------------------------------------------------------

NetworkImageLoader *NetworkImageLoader::instance()
{
    static QPointer<NetworkImageLoader> loader;
    if (!loader) {
        loader = new NetworkImageLoader(QCoreApplication::instance());
        // Gone at the first step of the application's end, while it still
        // runs its event dispatcher: as a mere child it would go after, and
        // Qt's network thread would keep a download still in flight (its
        // connection and reply are never freed).
        qAddPostRoutine([] { delete loader.data(); });
    }
    return loader;
}

NetworkImageLoader::NetworkImageLoader(QObject *parent)
    : QObject(parent)
    , m_nam(new QNetworkAccessManager(this))
    , m_decodeTurn(new QTimer(this))
{
    // Picture requests carry no session: no cookies, no token header.
    m_nam->setCookieJar(nullptr);
    // Redirects are followed, except those from https to http.
    m_nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_cache.setMaxCost(64 * 1024 * 1024); // bytes of decoded pictures
    // One decoding per turn: the timer fires once the loop has handled what
    // was waiting (input, painting, other timers).
    m_decodeTurn->setSingleShot(true);
    m_decodeTurn->setInterval(0);
    connect(m_decodeTurn, &QTimer::timeout, this, &NetworkImageLoader::decodeNext);
}

namespace {

// The largest screen, in device pixels: no picture is shown larger.
QSize largestScreenBox()
{
    QSize box;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Each screen is scaled by its ratio to device pixels, and the box takes the widest and
        // the tallest side across all screens, which may come from different screens.
        for (const QScreen *screen : QGuiApplication::screens())
            box = box.expandedTo((QSizeF(screen->size()) * screen->devicePixelRatio()).toSize());
    }
    // Without a GUI application, or with no screens, a 2048 square is used.
    return box.isEmpty() ? QSize(2048, 2048) : box;
}

} // namespace

QSize NetworkImageLoader::decodedSize(QSize declared, std::optional<int> decodeSize) const
{
    // Multiplied in 64 bits so sides near the int range cannot overflow: 8000 × 6000 is 48 million
    // pixels, above the default 40 million, and is refused. An unreadable header gives an empty
    // size and is refused too; the default QSize returned is invalid, which decode tests.
    if (declared.isEmpty() || qint64(declared.width()) * declared.height() > maxPixels)
        return {};
    QSize box;
    if (decodeSize && *decodeSize > 0)
        box = QSize(*decodeSize, *decodeSize);
    else
        box = unsizedDecodeBox.isEmpty() ? largestScreenBox() : unsizedDecodeBox;
    // Never scaled up: 100 × 80 in a 240 box stays 100 × 80.
    if (declared.width() <= box.width() && declared.height() <= box.height())
        return declared;
    // E.g. 4000 × 3000 in a 240 box gives 240 × 180; a 50000 × 1 strip scales to 240 × 0, which
    // expandedTo raises to 240 × 1.
    return declared.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage NetworkImageLoader::cached(const QString &key) const
{
    // The cache keeps ownership; the QImage returned shares the data and stays valid if the entry
    // is evicted later.
    if (QImage *hit = m_cache.object(key))
        return *hit;
    return {};
}

void NetworkImageLoader::clearCache()
{
    m_cache.clear();
}

void NetworkImageLoader::request(const ImageSource &source)
{
    const QString key = source.key();
    if (m_cache.contains(key)) {
        // Queued even on a hit, so finished never reaches listeners before request has returned;
        // listeners filter by key.
        QMetaObject::invokeMethod(this, [this, key] { Q_EMIT finished(key, true); }, Qt::QueuedConnection);
        return;
    }
    // A key that is downloading or waiting to be decoded starts nothing more; the single finished
    // of the first request serves both.
    if (m_loading.contains(key))
        return;
    QNetworkRequest req(source.url);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Qt's own transfer timeout is turned off; the watch below applies timeLimitMs to each of its
    // three limits and stops at maxBytes.
    req.setTransferTimeout(0);
    QNetworkReply *reply = m_nam->get(req);
    // Counts real downloads only: cache hits and joined requests return above.
    ++m_started;
    m_loading.insert(key, reply);
    const std::chrono::milliseconds limit(timeLimitMs);
    auto *watch = new CappedReplyWatch(reply, {limit, limit, limit}, maxBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, watch, source] { onReply(reply, watch, source); });
}

void NetworkImageLoader::onReply(QNetworkReply *reply, const CappedReplyWatch *watch, const ImageSource &source)
{
    const QString key = source.key();
    // Deleted later on every path, after the body has been taken from the watch below.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0, where no HTTP status is set, counts as success alongside 2xx; a body cut at
    // maxBytes fails even without a network error.
    const bool ok = reply->error() == QNetworkReply::NoError && !watch->tooLarge()
                    && (status == 0 || (status >= 200 && status < 300));
    if (!ok) {
        // Removed on failure, so a later request downloads again.
        m_loading.remove(key);
        Q_EMIT finished(key, false);
        return;
    }
    // Still loading until decoded: a request meanwhile waits for this one.
    m_loading.insert(key, nullptr);
    m_decodes.append(PendingDecode{source, watch->body()});
    // Armed only when idle; a turn already due picks up the appended decode, and decodeNext
    // re-arms for the rest.
    if (!m_decodeTurn->isActive())
        m_decodeTurn->start();
}

QImage NetworkImageLoader::decode(const PendingDecode &pending) const
{
    // A local copy, since QBuffer needs a non-const array.
    QByteArray bytes = pending.bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The header only, so far: the size it declares, as shown (a quarter
    // turn of the camera's orientation swaps the sides).
    QSize declared = reader.size();
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    if (turned)
        declared.transpose();
    // Worked case: a header of 3000 × 4000 with a quarter turn is shown as 4000 × 3000, targeted
    // at 240 × 180 for size 240, handed to the decoder as 180 × 240, and read as 240 × 180 after
    // the turn.
    QSize target = decodedSize(declared, pending.source.decodeSize);
    if (!target.isValid())
        return {}; // no size, or too many pixels: refused unread
    if (target != declared) {
        if (turned)
            target.transpose(); // the decoder scales before it turns
        reader.setScaledSize(target);
    }
    return reader.read();
}

void NetworkImageLoader::decodeNext()
{
    if (m_decodes.isEmpty())
        return;
    const PendingDecode pending = m_decodes.takeFirst();
    const QString key = pending.source.key();
    // Cleared before decoding, so after a failed decode a later request downloads again.
    m_loading.remove(key);
    const QImage image = decode(pending);
    const bool ok = !image.isNull();
    if (ok)
        m_cache.insert(key, new QImage(image), int(qMin<qsizetype>(image.sizeInBytes(), INT_MAX)));
    // The next one a turn later, armed only now: armed before this decoding,
    // it would be due before the timers that fell due during it, and run
    // ahead of them.
    if (!m_decodes.isEmpty() && !m_decodeTurn->isActive())
        m_decodeTurn->start();
    Q_EMIT finished(key, ok);
}

QCoro::Task<std::optional<QImage>> NetworkImageLoader::load(ImageSource source)
{
    const QString key = source.key();
    // A hit returns at once, touching neither the network nor the signal.
    if (QImage hit = cached(key); !hit.isNull())
        co_return hit;
    QPointer<NetworkImageLoader> self(this);
    // Released by this picture's end, or by the loader's: a wait on the
    // loader's own signal would never end if the loader went first.
    QVTLatch latch;
    bool ok = false;
    // Connected before request so no finished for this key is missed; with the latch as context
    // both connections end with it, and ok lives in the coroutine frame, which outlives the wait.
    connect(this, &NetworkImageLoader::finished, &latch, [&](const QString &doneKey, bool loaded) {
        if (doneKey != key)
            return;
        ok = loaded;
        latch.release();
    });
    connect(this, &QObject::destroyed, &latch, &QVTLatch::release);
    request(source);
    co_await qvtWaitFor(latch);
    // self is null when the loader was destroyed during the wait; the latch was then released by
    // destroyed, not by finished.
    if (!self || !ok)
        co_return std::nullopt;
    // Read back from the cache, since finished carries only the key and the outcome.
    co_return cached(key);
}

// ---- painting ------------------------------------------------------------

void FittedImage::setImage(const QImage &image)
{
    m_image = image;
    // Clearing the pixmap and its size makes the next paint scale the new picture.
    m_scaled = QPixmap();
    m_scaledFor = QSize();
}

void FittedImage::paint(QPainter &painter, const QRectF &box, ImageFit fit)
{
    if (m_image.isNull() || box.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The box in device pixels: 100 × 50 at ratio 2 is scaled to 200 × 100.
    const QSize target = (box.size() * dpr).toSize();
    if (m_scaledFor != target || m_fitFor != fit || m_scaled.isNull()) {
        // Lists show the same picture in many boxes of one size: it is
        // scaled once for all of them.
        // Kept to the end of the program (a pixmap outlives no application).
        static auto *shared = new QCache<QString, QPixmap>(256);
        // The image's cacheKey, device size, fit and ratio name one scaled pixmap, so equal images
        // in equal boxes share it.
        const QString key = QString::number(m_image.cacheKey()) + u':' + QString::number(target.width()) + u'x'
            + QString::number(target.height()) + (fit == ImageFit::Cover ? u'c' : u'f') + QString::number(dpr);
        if (const QPixmap *ready = shared->object(key)) {
            m_scaled = *ready;
        } else {
            // Cover fills the box and overflows on one side, cut off by the clip below; Contain
            // fits inside, leaving margins.
            const Qt::AspectRatioMode mode = fit == ImageFit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio;
            m_scaled = QPixmap::fromImage(m_image.scaled(target, mode, Qt::SmoothTransformation));
            m_scaled.setDevicePixelRatio(dpr);
            shared->insert(key, new QPixmap(m_scaled));
        }
        m_scaledFor = target;
        m_fitFor = fit;
    }
    // The pixmap's logical size, centred on the box, so a Cover overflow is split equally between
    // both sides.
    const QSizeF shown = m_scaled.deviceIndependentSize();
    const QPointF topLeft(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2);
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.drawPixmap(topLeft, m_scaled);
    painter.restore();
}

// ---- article picture -----------------------------------------------------

ArticlePicture::ArticlePicture(QObject *parent) : QObject(parent)
{
    connect(NetworkImageLoader::instance(), &NetworkImageLoader::finished, this, [this](const QString &key, bool ok) {
        // The loader's signal covers every picture: only this key counts, and only while nothing
        // is shown, so a late result cannot replace an asset fallback or a picture already taken
        // from the cache.
        if (!m_source || key != m_source->key() || m_shows != Shows::Nothing)
            return;
        if (ok) {
            // On success the picture is read back from the loader's cache.
            m_picture.setImage(NetworkImageLoader::instance()->cached(key));
            m_shows = Shows::Network;
            Q_EMIT changed();
        } else {
            fallBackToAsset();
        }
    });
}

ArticlePicture::ArticlePicture(const QString &assetPath, const QString &url, QObject *parent)
    : ArticlePicture(parent)
{
    setSource(assetPath, url);
}

QString ArticlePicture::effectiveAssetPath() const
{
    const QString asset = m_assetPath.trimmed();
    return asset.isEmpty() ? QStringLiteral("assets/images/logo-quorvante.png") : asset;
}

void ArticlePicture::fallBackToAsset()
{
    const QImage asset = qvtAssetImage(effectiveAssetPath());
    m_picture.setImage(asset);
    // An asset that cannot be loaded leaves the glyph.
    m_shows = asset.isNull() ? Shows::Glyph : Shows::Asset;
    Q_EMIT changed();
}

void ArticlePicture::setSource(const QString &assetPath, const QString &url)
{
    // m_set makes the first call load even when both arguments match the empty members.
    if (m_set && assetPath == m_assetPath && url == m_url)
        return;
    load(assetPath, url);
}

void ArticlePicture::load(const QString &assetPath, const QString &url)
{
    m_set = true;
    m_assetPath = assetPath;
    m_url = url;
    // No decoding size is given, so the loader decodes to its unsized box.
    m_source = articleNetworkImage(m_url);
    // Reset before anything loads, so nothing stale is painted while the new address is pending.
    m_shows = Shows::Nothing;
    m_picture.setImage({});
    if (!m_source) {
        fallBackToAsset();
        return;
    }
    NetworkImageLoader *loader = NetworkImageLoader::instance();
    // A cached picture is shown at once; otherwise the constructor's finished handler takes the
    // outcome.
    if (QImage hit = loader->cached(m_source->key()); !hit.isNull()) {
        m_picture.setImage(hit);
        m_shows = Shows::Network;
        Q_EMIT changed();
        return;
    }
    loader->request(*m_source);
}

void ArticlePicture::paint(QPainter &painter, const QRectF &box, ImageFit fit, const QColor &glyphColor)
{
    // In the Nothing state, while the download is pending, nothing is drawn.
    if (m_shows == Shows::Network || m_shows == Shows::Asset) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        m_picture.paint(painter, box, fit);
        painter.restore();
    } else if (m_shows == Shows::Glyph) {
        // An 18 × 18 icon centred on the box.
        const QRectF glyph(box.center().x() - 9, box.center().y() - 9, 18, 18);
        qvtPaintIcon(painter, glyph, qvtFeatherName(0xE925), glyphColor);
    }
}

// ---- article image -------------------------------------------------------

ArticleImage::ArticleImage(Props props, QWidget *parent)
    : QWidget(parent)
    , m_props(props)
    , m_picture(new ArticlePicture(this))
{
    // Every change of what the picture shows repaints the widget.
    connect(m_picture, &ArticlePicture::changed, this, qOverload<>(&QWidget::update));
    m_picture->load(m_props.assetPath, m_props.url);
}

void ArticleImage::setProps(Props props)
{
    m_props = std::move(props);
    // The same props load again, as a new picture would.
    m_picture->load(m_props.assetPath, m_props.url);
    update();
}

void ArticleImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_picture->paint(p, QRectF(rect()), m_props.fit, qvtThemeAt(this).textMuted);
}

// ---- WidthPicture ----------------------------------------------------------------------

WidthPicture::WidthPicture(QWidget *parent)
    : TapWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Hidden until its picture arrives; a failure sets a null image, which keeps it hidden.
    connect(NetworkImageLoader::instance(), &NetworkImageLoader::finished, this, [this](const QString &key, bool ok) {
        if (!m_source || key != m_source->key())
            return;
        setImage(ok ? NetworkImageLoader::instance()->cached(key) : QImage());
    });
    hide();
}

void WidthPicture::setUrl(const QString &url)
{
    // The same address does nothing, so a repeated call neither clears nor reloads.
    if (url == m_url)
        return;
    m_url = url;
    m_source = articleNetworkImage(url);
    // Cleared and hidden first; with no usable address it stays that way.
    setImage(QImage());
    if (!m_source)
        return;
    const QImage hit = NetworkImageLoader::instance()->cached(m_source->key());
    if (!hit.isNull())
        setImage(hit);
    else
        NetworkImageLoader::instance()->request(*m_source);
}

int WidthPicture::heightForWidth(int width) const
{
    if (m_image.isNull() || m_image.width() <= 0)
        return 0;
    // E.g. an 800 × 600 picture at width 400 asks for height 300.
    return int(qreal(width) * m_image.height() / m_image.width());
}

void WidthPicture::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect()), m_image);
}

void WidthPicture::resizeEvent(QResizeEvent *event)
{
    TapWidget::resizeEvent(event);
    // The vertical policy is Fixed, so the height is set again here whenever a new width changes
    // what it should be.
    if (!m_image.isNull() && height() != heightForWidth(width()))
        setFixedHeight(heightForWidth(width()));
}

void WidthPicture::setImage(const QImage &image)
{
    m_image = image;
    // A null image hides the widget, so it takes no room.
    setVisible(!image.isNull());
    if (!image.isNull())
        setFixedHeight(std::max(1, heightForWidth(std::max(1, width()))));
    updateGeometry();
    update();
}
