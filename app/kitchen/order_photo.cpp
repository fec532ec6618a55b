// Order photos: the capture-and-send flow, the size of a stored photo and the
// zoomable preview.

#include "kitchen/order_photo.h"

#include "client/api_exception.h"
#include "client/mobile_api_client.h"
#include "client/order_display.h"
#include "frame/article_image.h"
#include "frame/icons.h"
#include "frame/layout_helpers.h"
#include "frame/photo_capture.h"
#include "frame/white_site_dialog.h"
#include "kitchen/mobile_api_client_kitchen.h"
#include "platform/keyboard_inset.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <exception>
#include <memory>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace {

// A view of the photo that fits it at first and lets the user zoom with the
// wheel and pan by dragging.
class OrderPhotoView : public QGraphicsView
{
public:
    // The scene is parented to the view. Dragging pans, zoom is anchored under the mouse, and the
    // scroll bars stay hidden, so panning is done by dragging only.
    OrderPhotoView(const QPixmap &pixmap, QWidget *parent)
        : QGraphicsView(parent)
    {
        setObjectName(u"orderPhotoView"_s);
        setScene(new QGraphicsScene(this));
        scene()->addPixmap(pixmap)->setTransformationMode(Qt::SmoothTransformation);
        setDragMode(QGraphicsView::ScrollHandDrag);
        setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        setRenderHint(QPainter::SmoothPixmapTransform);
        setBackgroundBrush(Qt::white);
    }

    qreal zoom() const { return m_zoom; }
    // Zoom stays between 1 (the photo fitted) and 6; for example 5.0 × 1.25 = 6.25 is clamped to
    // 6. fit() then applies the new value.
    void zoomBy(qreal factor)
    {
        const qreal next = std::clamp(m_zoom * factor, 1.0, 6.0);
        m_zoom = next;
        fit();
    }

protected:
    // Refitting after each resize keeps the zoom relative to the fitted size rather than to
    // pixels.
    void resizeEvent(QResizeEvent *event) override
    {
        QGraphicsView::resizeEvent(event);
        fit();
    }
    // A positive vertical delta zooms in by 1.25; anything else, zero included, zooms out by 0.8,
    // which is 1/1.25, so one step out undoes one step in.
    void wheelEvent(QWheelEvent *event) override
    {
        zoomBy(event->angleDelta().y() > 0 ? 1.25 : 0.8);
        event->accept();
    }

private:
    // The base scale fits the whole photo in the viewport while keeping its aspect: an 800×400
    // viewport and a 1600×1600 photo give min(0.5, 0.25) = 0.25, then multiplied by the zoom. An
    // empty scene returns early, before any division by a zero width.
    void fit()
    {
        const QRectF bounds = scene()->itemsBoundingRect();
        if (bounds.isEmpty())
            return;
        const qreal base = std::min(viewport()->width() / bounds.width(), viewport()->height() / bounds.height());
        setTransform(QTransform::fromScale(base * m_zoom, base * m_zoom));
    }

    qreal m_zoom = 1.0;
};

QLabel *orderPhotoMessage(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(u"orderPhotoMessage"_s);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(u"#orderPhotoMessage{background:white;color:#1F304F;border-radius:12px;}"_s);
    return label;
}

// The photo area of the preview: the picture once it is loaded, even when
// it comes after the preview opened, and the error only once its load has
// failed (blank white meanwhile).
class OrderPhotoArea : public QWidget
{
public:
    // Fixed at the drawn size. A URL with no network source shows the error, a cached image shows
    // at once, and an image still loading shows a blank message until it finishes. An image
    // neither cached nor loading shows the error straight away, since no load is requested here.
    OrderPhotoArea(const QString &url, const QSize &drawn, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"orderPhotoArea"_s);
        setFixedSize(drawn);
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        const std::optional<ImageSource> source = articleNetworkImage(url);
        NetworkImageLoader *loader = NetworkImageLoader::instance();
        if (!source) {
            showFailure();
            return;
        }
        const QString key = source->key();
        const QImage cached = loader->cached(key);
        if (!cached.isNull()) {
            showPicture(cached);
            return;
        }
        if (!loader->isLoading(key)) {
            showFailure();
            return;
        }
        put(orderPhotoMessage(QString(), this));
        // finished fires for every key, so other keys are ignored. The first matching result drops
        // all of this area's connections to the loader, so only one result is ever shown. An ok
        // result whose cache is still empty also counts as a failure.
        connect(loader, &NetworkImageLoader::finished, this, [this, loader, key](const QString &done, bool ok) {
            if (done != key)
                return;
            disconnect(loader, nullptr, this, nullptr);
            const QImage image = ok ? loader->cached(key) : QImage();
            if (image.isNull())
                showFailure();
            else
                showPicture(image);
        });
    }

private:
    // Swaps the displayed child: the previous one is removed from the layout, hidden and deleted
    // later, since it may still be in use within the current event.
    void put(QWidget *child)
    {
        if (m_shown) {
            m_layout->removeWidget(m_shown);
            m_shown->hide();
            m_shown->deleteLater();
        }
        m_shown = child;
        m_layout->addWidget(child);
        child->show();
    }
    void showPicture(const QImage &image) { put(new OrderPhotoView(QPixmap::fromImage(image), this)); }
    void showFailure() { put(orderPhotoMessage(u"Impossible de charger la photo."_s, this)); }

    QVBoxLayout *m_layout = nullptr;
    QWidget *m_shown = nullptr;
};

} // namespace

// The type comes from the path alone, through the shared picture helper.
QString qvtOrderPhotoMimeType(const QString &path)
{
    return qvtPictureMimeType(path);
}

// Does nothing when the id is not positive, the owner is gone or the order is already busy. Picks
// through flow.pick when it is set, else through the desktop picker, then converts what was picked
// into a PNG or a JPEG before sending.
QCoro::Task<> qvtCaptureAndSendOrderPhoto(OrderPhotoFlow flow, Order order, ImagePickSource source)
{
    const qint64 id = order.id;
    if (id <= 0 || !flow.owner || flow.isBusy(id))
        co_return;
    std::optional<PickedImage> picked;
    QString pickFailure;
    try {
        if (flow.pick) {
            picked = co_await flow.pick(source);
        } else {
            auto pending = DesktopPhotoPicker::pickWithCamera(flow.picker ? flow.picker : qvtImagePicker(),
                                                              flow.context.data(), 85, source, 1600);
            picked = co_await std::move(pending);
        }
        // Sent with a type named from its name: a PNG or a JPEG.
        if (picked)
            picked = qvtPngOrJpegPicture(*picked, 85);
    } catch (const std::exception &e) {
        // An exception whose text is empty becomes "erreur", so a non-empty pickFailure always
        // means the pick failed.
        pickFailure = QString::fromUtf8(e.what());
        if (pickFailure.isEmpty())
            pickFailure = u"erreur"_s;
    } catch (...) {
        pickFailure = u"erreur"_s;
    }
    // After the pick's await, the owner may be gone or the screen no longer shown; in either case
    // nothing is reported.
    if (!flow.owner || !flow.shown())
        co_return;
    if (!pickFailure.isEmpty()) {
        const QString lower = pickFailure.toLower();
        // A camera failure whose lowercased text contains "camera" or "unavailable" retries once
        // with the gallery; that retry's source is Gallery, so it cannot loop back here.
        if (source == ImagePickSource::Camera && (lower.contains("camera"_L1) || lower.contains("unavailable"_L1))) {
            flow.notice(u"Caméra non disponible ici, ouverture de la galerie."_s);
            co_await qvtCaptureAndSendOrderPhoto(flow, std::move(order), ImagePickSource::Gallery);
        } else {
            flow.notice(u"Erreur photo: "_s + pickFailure);
        }
        co_return;
    }
    // Busy is checked again because another capture may have marked the same order during the
    // pick.
    if (!picked || flow.isBusy(id))
        co_return;
    flow.setBusy(id, true);

    // The fallback stays unless an API exception carries a non-blank message; other exceptions and
    // a missing client keep it.
    QString failure = u"Upload photo impossible."_s;
    std::optional<Order> updated;
    if (flow.client) {
        const QByteArray bytes = picked->bytes;
        const QString type = qvtOrderPhotoMimeType(picked->path);
        try {
            if (flow.kind == OrderPhotoKind::Delivery)
                updated = co_await uploadOrderDeliveryPhoto(*flow.client, bytes, type, id);
            else
                updated = co_await uploadOrderReadyPhoto(*flow.client, bytes, type, id);
        } catch (const QVTApiException &e) {
            if (!e.message.trimmed().isEmpty())
                failure = e.message;
        } catch (...) {
        }
    }
    // With the owner gone, nothing is touched, the busy mark included.
    if (!flow.owner)
        co_return;
    // The answer is stored and announced only while the screen is shown; the busy mark is cleared
    // either way.
    if (flow.shown()) {
        if (updated) {
            flow.store(*updated);
            flow.notice(flow.kind == OrderPhotoKind::Delivery ? u"Photo de livraison enregistrée."_s
                                                              : u"Photo prête enregistrée."_s);
        } else {
            flow.notice(failure);
        }
    }
    flow.setBusy(id, false);
}

// A blank URL or one with no network source gives none, and a cached image gives its size at once.
// Otherwise the image is requested and its completion awaited.
QCoro::Task<std::optional<QSize>> qvtResolveNetworkImageSize(QString url, std::chrono::milliseconds limit)
{
    const std::optional<ImageSource> source = articleNetworkImage(url.trimmed());
    if (url.trimmed().isEmpty() || !source)
        co_return std::nullopt;
    NetworkImageLoader *loader = NetworkImageLoader::instance();
    const QString key = source->key();
    const QImage cached = loader->cached(key);
    if (!cached.isNull())
        co_return cached.size();
    // The listener lives as long as each wait; a foreign key waits again for
    // what is left of the limit.
    QElapsedTimer clock;
    clock.start();
    loader->request(*source);
    // Each wait gets only what is left of the limit: with 4000 ms, a different key finishing at
    // 1500 ms leads to a new wait of 2500 ms. A timeout, a failed load or an empty cache gives
    // none.
    while (true) {
        const std::chrono::milliseconds left = limit - std::chrono::milliseconds(clock.elapsed());
        if (left.count() <= 0)
            co_return std::nullopt;
        const auto got = co_await qCoro(loader, &NetworkImageLoader::finished, left);
        if (!got)
            co_return std::nullopt;
        if (std::get<0>(*got) != key)
            continue;
        if (!std::get<1>(*got))
            co_return std::nullopt;
        const QImage image = loader->cached(key);
        if (image.isNull())
            co_return std::nullopt;
        co_return image.size();
    }
}

// a and b cap the drawn box. For a ready photo in a 1000×800 window, a = min(820, 860) = 820 and b
// = min(496, 500) = 496; a 1600×1200 photo scales by min(0.5125, 0.413) to about 661×496. With no
// size known, the box is min(a, 520) × min(b, 320), here 520×320.
QSizeF qvtOrderPhotoPreviewSize(OrderPhotoKind kind, const QSizeF &window, std::optional<QSize> photo)
{
    const bool delivery = kind == OrderPhotoKind::Delivery;
    const qreal a = std::min((delivery ? 0.86 : 0.82) * window.width(), 860.0);
    const qreal b = std::min((delivery ? 0.66 : 0.62) * window.height(), delivery ? 560.0 : 500.0);
    if (!photo || photo->width() <= 0 || photo->height() <= 0)
        return {std::min(a, 520.0), std::min(b, 320.0)};
    const qreal s = std::min(a / photo->width(), b / photo->height());
    return {photo->width() * s, photo->height() * s};
}

// Compact: full width at the bottom, and only a ready photo is lifted by the keyboard inset. For
// an 800-high window, an inset of 300 and content 600 high, h = min(600, 500) = 500 and y = 0.
// Otherwise the panel is centred, with at least 20 px at each side and 24 px above and below.
QRect qvtOrderPhotoPanelBox(OrderPhotoKind kind, bool compact, const QSize &window, const QSize &content,
                            int keyboardInset)
{
    if (compact) {
        // The bottom safe-area inset of a desktop window is 0.
        const int lift = kind == OrderPhotoKind::Ready ? std::clamp(keyboardInset, 0, window.height()) : 0;
        const int h = std::clamp(content.height(), 0, window.height() - lift);
        return {0, window.height() - lift - h, window.width(), h};
    }
    const int w = std::clamp(content.width(), 0, std::max(0, window.width() - 40));
    const int h = std::clamp(content.height(), 0, std::max(0, window.height() - 48));
    return {(window.width() - w) / 2, (window.height() - h) / 2, w, h};
}

// "" gives "#", "12" gives "#12", and "#12" is kept as it is.
QString qvtOrderPhotoReferenceSign(const Order &order)
{
    const QString reference = qvtOrderDisplayReference(order).trimmed();
    if (reference.isEmpty())
        return u"#"_s;
    return reference.startsWith(u'#') ? reference : u"#"_s + reference;
}

// The photo's size is awaited first, for up to sizeLimit. Both the guard and the widget are
// checked afterwards, because either may have been destroyed during that wait.
QCoro::Task<> qvtOpenOrderPhotoPreview(QPointer<QObject> guard, QWidget *context, OrderPhotoKind kind, Order order,
                                       std::chrono::milliseconds sizeLimit)
{
    QPointer<QWidget> where(context);
    const bool delivery = kind == OrderPhotoKind::Delivery;
    const QString url = (delivery ? order.photo_delivery_url : order.photo_ready_url).trimmed();
    const std::optional<QSize> size = co_await qvtResolveNetworkImageSize(url, sizeLimit);
    if (!guard || !where)
        co_return;
    const QString title = (delivery ? u"Photo livraison "_s : u"Photo de sécurité "_s) + qvtOrderPhotoReferenceSign(order);
    // The window's size is used when there is one, else the widget's own.
    const QSizeF window = where->window() ? QSizeF(where->window()->size()) : QSizeF(where->size());
    const QSize drawn = qvtOrderPhotoPreviewSize(kind, window, size).toSize();
    const bool compact = qvtIsPhone(where);
    const bool empty = url.isEmpty();

    // The keyboard inset the ready photo's compact panel stands on, moved in 150 ms.
    auto lift = std::make_shared<int>(compact && !delivery ? qvtKeyboardInset(where) : 0);
    // Only the ready photo sets a blur of 10 and an overlay with alpha 61 (0.24 × 255, truncated);
    // the delivery preview keeps the dialog's defaults.
    BlurDialogOptions options;
    if (!delivery) {
        options.blurSigma = 10;
        options.overlayColor = QColor(5, 10, 20, int(0.24 * 255));
    }
    // The geometry is recomputed on each relayout and reads the shared lift, so as the animation
    // changes lift the panel moves with it.
    options.geometry = [kind, compact, lift](const QSize &window, const QWidget *content) {
        const QSize hint = content->sizeHint().expandedTo(content->minimumSizeHint());
        return qvtOrderPhotoPanelBox(kind, compact, window, hint, *lift);
    };
    // The builder captures by value; the lift pointer is shared between the geometry, the
    // animation and the keyboard listener.
    auto pending = qvtShowBlurDialog(where, [=](DialogRoute *route) -> QWidget * {
        auto *panel = new QFrame(route);
        panel->setObjectName(u"orderPhotoPanel"_s);
        // Compact: the ready photo's panel rounds its top corners only. The
        // border stays on a compact panel and on the delivery preview.
        const int bottomRadius = compact && !delivery ? 0 : 14;
        const bool border = compact || delivery;
        panel->setStyleSheet(u"#orderPhotoPanel{background:white;border-top-left-radius:14px;"
                             "border-top-right-radius:14px;border-bottom-left-radius:%1px;"
                             "border-bottom-right-radius:%1px;border:%2;}"_s
                                 .arg(bottomRadius)
                                 .arg(border ? u"1px solid rgba(31,48,79,20)"_s : u"none"_s));
        // On each keyboard change, the panel is animated from the current lift to the new inset
        // over 150 ms, and each step writes lift and relays out. The change is skipped when the
        // lift already matches the inset and no animation is running.
        if (compact && !delivery) {
            auto *move = new QVariantAnimation(panel);
            move->setDuration(150);
            move->setEasingCurve(QEasingCurve::OutCubic);
            QObject::connect(move, &QVariantAnimation::valueChanged, route, [route, lift](const QVariant &v) {
                *lift = v.toInt();
                route->relayout();
            });
            qvtFollowKeyboardInset(panel, [panel, move, lift] {
                const int inset = qvtKeyboardInset(panel);
                if (inset == *lift && move->state() != QAbstractAnimation::Running)
                    return;
                move->stop();
                move->setStartValue(*lift);
                move->setEndValue(inset);
                move->start();
            });
        }
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(10);
        auto *titleRow = new QHBoxLayout;
        auto *titleLabel = new QLabel(title, panel);
        titleLabel->setObjectName(u"orderPhotoTitle"_s);
        QFont font = titleLabel->font();
        font.setBold(true);
        font.setPixelSize(18);
        titleLabel->setFont(font);
        titleLabel->setStyleSheet(u"color:#1F304F;"_s);
        titleRow->addWidget(titleLabel, 1);
        auto *close = new QToolButton(panel);
        close->setObjectName(u"orderPhotoClose"_s);
        close->setIcon(QIcon(qvtIconPixmap(u"x"_s, QColor(0x1F, 0x30, 0x4F), 18)));
        close->setFixedSize(34, 34);
        close->setStyleSheet(u"QToolButton{border-radius:17px;background:rgba(31,48,79,20);}"_s);
        // Closing pops the dialog's route.
        QObject::connect(close, &QToolButton::clicked, route, [route] { route->pop(); });
        titleRow->addWidget(close);
        column->addLayout(titleRow);
        QWidget *photo = nullptr;
        // A blank URL shows "Photo introuvable." at the drawn size, and no load is started.
        if (empty) {
            photo = orderPhotoMessage(u"Photo introuvable."_s, panel);
            photo->setFixedSize(drawn);
        } else {
            photo = new OrderPhotoArea(url, drawn, panel);
        }
        column->addWidget(photo, 0, Qt::AlignHCenter);
        // For a ready photo the title's minimum width is max(min(drawn width, min(0.82 × window
        // width, 860)), 300) − 46: a 661-wide drawing in a 1000-wide window gives 615, and a
        // 200-wide drawing gives 254.
        if (!delivery)
            titleLabel->setMinimumWidth(std::max(std::min(drawn.width(), int(std::min(0.82 * window.width(), 860.0))), 300) - 46);
        return panel;
    }, options);
    // The coroutine finishes only when the dialog's pending task does.
    co_await std::move(pending);
}
