#pragma once

// Pictures from the backend: the URL rule, one network image loader with a
// memory cache (its requests never carry the session token), and the article
// image with its fallback chain (network → asset → box glyph).

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "frame/tap_widget.h"

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class CappedReplyWatch;

// An absolute http(s) address for what the backend sends, or "".
QString qvtNormalizeImageUrl(const QString &url);
// The built-in backend origin that "/path" images hang from (scheme, host, port).
QString qvtDefaultImageOrigin();
// The resource path of a program asset ("assets/images/x.png" → ":/assets/images/x.png").
QString qvtAssetResource(const QString &assetPath);
// An asset picture, cached; null when it cannot be loaded.
QImage qvtAssetImage(const QString &assetPath);

// A network picture to load: the address and an optional decoding size (the
// picture is decoded scaled to fit inside size × size, proportions kept).
struct ImageSource {
    QUrl url;
    std::optional<int> decodeSize;
    QString key() const;
};

// The pixel size photos are decoded at: the ratio clamped to 1..3 times the
// logical size, rounded up, at least 1.
int articlePhotoDecodeSize(qreal devicePixelRatio, double logicalSize);

// The image source of an address, or none when it normalises to "".
std::optional<ImageSource> articleNetworkImage(const QString &url, std::optional<int> decodeSize = std::nullopt);

// Loads pictures once and keeps them in memory; several requests of the same
// picture share one download. Plain GETs: no session header, no cookie jar.
//
// A few hundred bytes can declare a picture of many million pixels, so a
// picture is never decoded at the size it declares: its size is read from
// its header first; above maxPixels it is refused (as unreadable), else it
// is decoded scaled down to the size it is shown at (its source's decodeSize,
// or, when the caller names none, the largest screen's size in device
// pixels). Decoding is queued: one picture per turn of the event loop, so
// that many pictures arriving together never hold the UI thread as one.
class NetworkImageLoader : public QObject
{
    Q_OBJECT
public:
    static NetworkImageLoader *instance();
    explicit NetworkImageLoader(QObject *parent = nullptr);

    int timeLimitMs = 20000;  // the connection, the headers, the body: each; tests shorten it
    qint64 maxBytes = 10 * 1024 * 1024; // a larger picture is dropped; tests shorten it
    qint64 maxPixels = 40'000'000; // declared width × height above which a picture is refused
    // The box a picture is decoded to fit when its source names no size
    // (empty: the largest screen's size in device pixels, read at decoding).
    QSize unsizedDecodeBox;

    // The size a picture declaring `declared` is decoded at, for a source of
    // that decodeSize (and the loader's unsized box): scaled down to fit,
    // proportions kept, never up; an invalid size when it is refused.
    QSize decodedSize(QSize declared, std::optional<int> decodeSize) const;

    // Starts loading unless cached or loading; finished() follows (at once
    // from the cache, queued).
    void request(const ImageSource &source);
    // The cached picture of a key, or null.
    QImage cached(const QString &key) const;
    // Whether the picture of a key is being loaded (finished() follows).
    bool isLoading(const QString &key) const { return m_loading.contains(key); }
    // Awaitable form: the picture, or none on any failure.
    QCoro::Task<std::optional<QImage>> load(ImageSource source);
    void clearCache();
    int requestsStarted() const { return m_started; }

Q_SIGNALS:
    void finished(const QString &key, bool ok);

private:
    struct PendingDecode {
        ImageSource source;
        QByteArray bytes;
    };
    void onReply(QNetworkReply *reply, const CappedReplyWatch *watch, const ImageSource &source);
    void decodeNext();
    QImage decode(const PendingDecode &pending) const;
    QNetworkAccessManager *m_nam = nullptr;
    QCache<QString, QImage> m_cache;
    // Downloading (its reply) or downloaded and waiting to be decoded (null).
    QHash<QString, QNetworkReply *> m_loading;
    QList<PendingDecode> m_decodes;
    QTimer *m_decodeTurn = nullptr;
    int m_started = 0;
};

enum class ImageFit { Contain, Cover };

// Draws a picture into a box with a fit, from a per-size cached pixmap.
class FittedImage
{
public:
    void setImage(const QImage &image);
    bool isNull() const { return m_image.isNull(); }
    void paint(QPainter &painter, const QRectF &box, ImageFit fit);

private:
    QImage m_image;
    QPixmap m_scaled;
    QSize m_scaledFor;
    ImageFit m_fitFor = ImageFit::Contain;
};

// The fallback chain of one article picture, without a widget: the network
// picture of the address when there is one, else (or when it fails) the asset
// (blank: the product logo), else the box glyph. Painted lists hold one per
// distinct picture and repaint on changed().
class ArticlePicture : public QObject
{
    Q_OBJECT
public:
    enum class Shows { Nothing, Network, Asset, Glyph };
    explicit ArticlePicture(QObject *parent = nullptr);
    ArticlePicture(const QString &assetPath, const QString &url, QObject *parent = nullptr);
    // A new asset and address: loads them (nothing when both are the same).
    void setSource(const QString &assetPath, const QString &url);
    // Loads an asset and address, the same ones again too.
    void load(const QString &assetPath, const QString &url);
    Shows shows() const { return m_shows; }
    QString effectiveAssetPath() const;
    // Draws what is shown into a box; the glyph in a colour.
    void paint(QPainter &painter, const QRectF &box, ImageFit fit, const QColor &glyphColor);

Q_SIGNALS:
    void changed();

private:
    void fallBackToAsset();
    QString m_assetPath;
    QString m_url;
    bool m_set = false;
    std::optional<ImageSource> m_source;
    Shows m_shows = Shows::Nothing;
    FittedImage m_picture;
};

// A network picture at the full width of its box, its height following its
// proportions; it takes no room until (and unless) it has loaded. A tap
// runs the tap action.
class WidthPicture : public TapWidget
{
    Q_OBJECT
public:
    explicit WidthPicture(QWidget *parent = nullptr);
    void setUrl(const QString &url);
    bool hasPicture() const { return !m_image.isNull(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setImage(const QImage &image);

    QString m_url;
    std::optional<ImageSource> m_source;
    QImage m_image;
};

// An article or product picture with its fallback chain.
class ArticleImage : public QWidget
{
    Q_OBJECT
public:
    using Shows = ArticlePicture::Shows;
    struct Props {
        QString assetPath; // blank: the product logo
        QString url;
        ImageFit fit = ImageFit::Contain;
    };
    explicit ArticleImage(Props props, QWidget *parent = nullptr);
    void setProps(Props props);
    Shows shows() const { return m_picture->shows(); }
    QString effectiveAssetPath() const { return m_picture->effectiveAssetPath(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Props m_props;
    ArticlePicture *m_picture;
};

// An article picture for a screen: the asset it falls back to (blank: the
// product logo), the network address tried first, and how it fits its box.
inline ArticleImage *qvtArticleImage(QWidget *parent, const QString &assetPath, const QString &url,
                                     ImageFit fit = ImageFit::Contain)
{
    return new ArticleImage({assetPath, url, fit}, parent);
}
