/*
 * Lets a screen get a photo from a camera dialog or from the image picker, and draws article photo
 * cards. DesktopPhotoDialog starts a CameraDevice when it is built. Its 16:9 area switches between
 * a spinner, an "unavailable" message and the live preview as the camera's ready and failed
 * signals arrive. The dialog closes with a PhotoDialogResult: either a captured JPEG written to a
 * private temporary directory, or a request to choose a file. pickWithCamera shows the dialog,
 * awaits that result and falls through to the ImagePicker when a file was asked for or the source
 * is the gallery. ArticleCardPhoto loads a network image through the shared loader, falls back to
 * ArticlePhotoPlaceholder, and ArticlePhotoCardContent puts such a photo above a caption.
 */
#include "frame/photo_capture.h"

#include "frame/paint_cache.h"
#include "frame/site_buttons.h"
#include "frame/white_site_dialog.h"
#include "platform/camera.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QVariantAnimation>
#include <QVBoxLayout>

// User-facing texts: kStarting sits under the spinner until the camera is ready, kUnavailable
// replaces it once the camera failed, and kCaptureFailed goes in the error label after a capture
// that produced no usable file.
const QString DesktopPhotoDialog::kStarting = QStringLiteral("Autorisez l’accès à la caméra si macOS le demande.");
const QString DesktopPhotoDialog::kUnavailable =
    QStringLiteral("Caméra indisponible. Vérifiez qu’elle est connectée et autorisée.");
const QString DesktopPhotoDialog::kCaptureFailed = QStringLiteral("Impossible de prendre la photo. Réessayez.");

namespace {

// A box whose height is a ratio of its width.
class AspectBox : public QWidget
{
public:
    // Height-for-width is enabled on the policy and reported by hasHeightForWidth, so layouts size
    // this box from heightForWidth instead of a fixed height.
    AspectBox(qreal ratio, QWidget *parent) : QWidget(parent), m_ratio(ratio)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Height is the width divided by the ratio, rounded: at 16:9 a width of 480 gives 270, and 300
    // gives 168.75, rounded to 169.
    int heightForWidth(int w) const override { return int(std::round(w / m_ratio)); }
    // The default size is the 480-wide case, so 480×270 at 16:9.
    QSize sizeHint() const override { return QSize(480, heightForWidth(480)); }

private:
    qreal m_ratio;
};

// A centred ring spinner.
class Spinner : public QWidget
{
public:
    Spinner(qreal side, const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
    {
        setFixedSize(int(side), int(side));
        // One revolution from 0 to 360 degrees every 900 ms, looped without end (-1). Each value
        // change calls update, so the widget repaints once per animation step.
        m_anim = new QVariantAnimation(this);
        m_anim->setStartValue(0.0);
        m_anim->setEndValue(360.0);
        m_anim->setDuration(900);
        m_anim->setLoopCount(-1);
        connect(m_anim, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    // The animation runs only while the spinner is shown, so a hidden spinner causes no repaints.
    void showEvent(QShowEvent *) override { m_anim->start(); }
    void hideEvent(QHideEvent *) override { m_anim->stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The current animation value is the ring's angle; 2.5 is passed as the stroke width.
        qvtPaintSpinner(p, QRectF(rect()), m_color, 2.5, m_anim->currentValue().toReal());
    }

private:
    QColor m_color;
    QVariantAnimation *m_anim;
};

// Builds a centred, wrapping 14-point label in navy at 70% opacity. HexArgb keeps that alpha in
// the style sheet colour.
QLabel *mutedCentred(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(qvtFontIn(parent, 14));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(qvtAlpha(KitColor::navy, 0.7).name(QColor::HexArgb)));
    return label;
}

} // namespace

// ---- capture dialog ------------------------------------------------------

DesktopPhotoDialog::DesktopPhotoDialog(bool highResolution, QWidget *parent)
    : QWidget(parent), m_highResolution(highResolution)
{
    setObjectName(QStringLiteral("qvtDesktopPhotoDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The stacked layout holds the starting page and the unavailable label first. The preview is
    // added later, once the camera is ready.
    m_area = new AspectBox(16.0 / 9.0, this);
    m_areaStack = new QStackedLayout(m_area);
    m_starting = new QWidget(m_area);
    auto *starting = new QVBoxLayout(m_starting);
    starting->addStretch(1);
    starting->addWidget(new Spinner(26, qvtAlpha(KitColor::navy, 0.7), m_starting), 0, Qt::AlignHCenter);
    starting->addSpacing(12);
    starting->addWidget(mutedCentred(kStarting, m_starting));
    starting->addStretch(1);
    m_unavailable = mutedCentred(kUnavailable, m_area);
    m_areaStack->addWidget(m_starting);
    m_areaStack->addWidget(m_unavailable);
    column->addWidget(m_area);

    // The error label sits under the area and is hidden by refresh while m_error is empty.
    m_errorLabel = new QLabel(this);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(qvtFontIn(this, 14));
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1; margin-top: 8px; margin-bottom: 8px;").arg(KitColor::red.name()));
    column->addWidget(m_errorLabel);

    // The camera's four signals are connected before start is called at the end, so anything start
    // emits is received.
    m_camera = qvtCreateCamera(this);
    QPointer<DesktopPhotoDialog> self(this);
    // The preview widget is created only on the first ready signal and then reused. refresh shows
    // it only once m_ready is also set.
    connect(m_camera, &CameraDevice::ready, this, [this] {
        m_ready = true;
        if (!m_preview) {
            m_preview = m_camera->createPreview(m_area);
            m_areaStack->addWidget(m_preview);
        }
        refresh();
    });
    // After a failure, refresh shows the unavailable label unless the camera has a preview and is
    // ready.
    connect(m_camera, &CameraDevice::failed, this, [this] {
        m_failed = true;
        refresh();
    });
    connect(m_camera, &CameraDevice::captured, this, &DesktopPhotoDialog::onCaptured);
    connect(m_camera, &CameraDevice::captureFailed, this, &DesktopPhotoDialog::onCaptureFailed);
    m_camera->start(m_highResolution);
}

DesktopPhotoDialog::~DesktopPhotoDialog()
{
    // The dialog went (close button, backdrop or result): let the camera go.
    if (m_camera)
        m_camera->release();
}

// Until this runs, m_takeBtn is null and refresh only updates the area and the error label. The
// returned WhiteSiteDialog, with this widget as its child, is what the dialog route displays.
QWidget *DesktopPhotoDialog::buildFrame()
{
    auto *footer = new QWidget;
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_chooseBtn = new OutlineSiteBtn({.label = QStringLiteral("Choisir un fichier"), .color = KitColor::ink,
                                      .onTap = [this] { chooseFile(); }},
                                     footer);
    m_takeBtn = new SolidSiteBtn({.label = QStringLiteral("Prendre la photo")}, footer);
    row->addWidget(m_chooseBtn, 1);
    row->addWidget(m_takeBtn, 1);
    // This refresh gives the new take button its label and, if the camera was already ready, its
    // tap action.
    refresh();
    return new WhiteSiteDialog({.title = QStringLiteral("Prendre une photo"),
                                .child = this,
                                .footer = footer,
                                .maxWidth = 580,
                                .maxHeight = 640});
}

void DesktopPhotoDialog::refresh()
{
    // The preview is shown only when the camera is ready and the preview widget exists. Otherwise
    // the area shows the unavailable label after a failure, and the starting page before that.
    if (m_ready && m_preview)
        m_areaStack->setCurrentWidget(m_preview);
    else
        m_areaStack->setCurrentWidget(m_failed ? static_cast<QWidget *>(m_unavailable) : m_starting);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    if (m_takeBtn) {
        SolidSiteBtn::Props props;
        // The label reads "Capture…" while a capture runs.
        props.label = m_busy ? QStringLiteral("Capture…") : QStringLiteral("Prendre la photo");
        props.background = KitColor::ink;
        props.textColor = KitColor::onInk;
        // Without onTap the button does nothing, so there is no capture before the camera is ready
        // and no second capture while one is running.
        if (m_ready && !m_busy)
            props.onTap = [this] { takePicture(); };
        m_takeBtn->setProps(props);
    }
}

void DesktopPhotoDialog::chooseFile()
{
    // Ignored while a capture is running. Otherwise the dialog closes with fromGallery set and no
    // photo, and pickWithCamera opens the picker.
    if (m_busy)
        return;
    qvtPopDialog(this, QVariant::fromValue(PhotoDialogResult{true, std::nullopt}));
}

void DesktopPhotoDialog::takePicture()
{
    if (!m_ready || m_busy)
        return;
    // m_busy is set before capture is called. onCaptured and onCaptureFailed act only while it is
    // set, so a camera reply that this dialog did not request is dropped.
    m_busy = true;
    m_error.clear();
    refresh();
    m_camera->capture();
}

void DesktopPhotoDialog::onCaptured(const QByteArray &jpeg)
{
    // Writes the JPEG as photo.jpg into a fresh private temporary directory. It counts as a photo
    // only if the file opens, every byte is written and the flush succeeds. The directory object
    // travels in the PickedImage with the path and the bytes.
    if (!m_busy)
        return;
    std::optional<PickedImage> photo;
    if (!jpeg.isEmpty()) {
        if (auto dir = qvtPrivateTempDir(QStringLiteral("quorvante-camera-"))) {
            const QString path = dir->filePath(QStringLiteral("photo.jpg"));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size() && file.flush())
                photo = PickedImage{path, dir, jpeg};
        }
    }
    // m_busy is cleared before either outcome, so refresh gives the take button its action back if
    // the dialog stays open.
    m_busy = false;
    // An empty JPEG, a missing temporary directory or a failed write all end here: the dialog
    // stays open and shows kCaptureFailed.
    if (!photo) {
        m_error = kCaptureFailed;
        refresh();
        return;
    }
    refresh();
    // A photo closes the dialog with fromGallery false.
    qvtPopDialog(this, QVariant::fromValue(PhotoDialogResult{false, photo}));
}

void DesktopPhotoDialog::onCaptureFailed()
{
    if (!m_busy)
        return;
    // The dialog stays open and the user can retry once the button is live again.
    m_busy = false;
    m_error = kCaptureFailed;
    refresh();
}

bool DesktopPhotoPicker::wantsHighResolution(int maxWidth, std::optional<int> maxHeight)
{
    // High resolution is used only for widths above 1280 with no height limit. For example, 1920
    // with no height gives true, 1920 with a height of 1080 gives false, and 1280 gives false.
    return maxWidth > 1280 && !maxHeight;
}

QCoro::Task<std::optional<PickedImage>> DesktopPhotoPicker::pickWithCamera(ImagePicker *picker, QWidget *context,
                                                                           int quality, ImagePickSource source,
                                                                           int maxWidth, std::optional<int> maxHeight)
{
    if (source == ImagePickSource::Camera) {
        const bool high = wantsHighResolution(maxWidth, maxHeight);
        // The builder creates the dialog only when the route asks for it. The resolution is
        // captured in the lambda, and the route gets the frame rather than the dialog body.
        DialogRoute::Builder builder = [high](DialogRoute *) {
            auto *dialog = new DesktopPhotoDialog(high);
            return dialog->buildFrame();
        };
        QCoro::Task<std::optional<QVariant>> shown = qvtShowBlurDialog(context, std::move(builder));
        const std::optional<QVariant> closed = co_await std::move(shown);
        // A dialog dismissed without a PhotoDialogResult yields nullopt, and the picker is not
        // opened.
        if (!closed || !closed->canConvert<PhotoDialogResult>())
            co_return std::nullopt;
        const PhotoDialogResult result = closed->value<PhotoDialogResult>();
        if (!result.fromGallery)
            co_return result.photo;
        // "Choisir un fichier" falls through to the picker as a gallery pick, with the caller's
        // size limits and quality.
        source = ImagePickSource::Gallery;
    }
    // With no picker supplied, the default one from qvtImagePicker is used.
    if (!picker)
        picker = qvtImagePicker();
    QCoro::Task<std::optional<PickedImage>> picked = picker->pickImage(context, source, maxWidth, maxHeight, quality);
    std::optional<PickedImage> image = co_await std::move(picked);
    co_return image;
}

// ---- article photo -------------------------------------------------------

std::optional<ImageSource> articleCardPhotoProvider(const QString &address, std::optional<int> decodeSize)
{
    // The address is trimmed, and the path is compared in lower case, so any case variant of the
    // stock product picture path also yields nullopt. An invalid URL gives an empty path and still
    // goes to articleNetworkImage.
    const QString t = address.trimmed();
    const QUrl url(t);
    const QString path = url.isValid() ? url.path().toLower() : QString();
    if (path.endsWith(QLatin1String("/shared_restaurants/images/product.png")))
        return std::nullopt;
    return articleNetworkImage(t, decodeSize);
}

ArticlePhotoPlaceholder::ArticlePhotoPlaceholder(QWidget *parent) : QWidget(parent)
{
    // Mouse events pass through the placeholder to the widgets underneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ArticlePhotoPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ThemeMode mode = qvtThemeMode();
    const qreal dpr = devicePixelRatioF();
    // Every card of a grid shows the same placeholder: scaled and tinted once
    // per size and theme, blitted after.
    p.drawPixmap(0, 0, qvtCachedPicture(QStringLiteral("article-photo-placeholder:") + QString::number(int(mode)), size(), dpr,
                                        [&](QPainter &pp, const QRectF &box) {
                                            // The light fill is drawn first, so a missing asset or
                                            // an empty size still leaves a tinted box.
                                            pp.fillRect(box, qvtAlpha(KitColor::white, 0.08));
                                            // The target is in device pixels: a 200×112 box at a
                                            // pixel ratio of 2 gives 400×224.
                                            const QSize target = (box.size() * dpr).toSize();
                                            const QImage asset = qvtAssetImage(
                                                QStringLiteral("assets/images/article-photo-placeholder.png"));
                                            if (asset.isNull() || target.isEmpty())
                                                return;
                                            // KeepAspectRatioByExpanding fills the whole target
                                            // and overflows on one side. The premultiplied format
                                            // is what the composition step below paints into.
                                            QImage scaled =
                                                asset.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                                            QPainter tp(&scaled);
                                            // SourceIn keeps the asset's alpha and replaces its
                                            // colour: white at 30% in dark mode, ink at 30%
                                            // otherwise.
                                            tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
                                            tp.fillRect(scaled.rect(), mode == ThemeMode::Dark ? qvtAlpha(KitColor::white, 0.3)
                                                                                               : qvtAlpha(KitColor::ink, 0.3));
                                            tp.end();
                                            // With the pixel ratio set, deviceIndependentSize is
                                            // in logical units and the image is centred. For a
                                            // square asset in that 200×112 box, the result is
                                            // 200×200 logical, drawn at y = (112 − 200) / 2 = −44,
                                            // with the overflow falling outside the box.
                                            scaled.setDevicePixelRatio(dpr);
                                            const QSizeF shown = scaled.deviceIndependentSize();
                                            pp.drawImage(QPointF((box.width() - shown.width()) / 2,
                                                                 (box.height() - shown.height()) / 2),
                                                         scaled);
                                        }));
}

// The placeholder is always created. With no source it simply stays visible and nothing else
// happens.
ArticleCardPhoto::ArticleCardPhoto(const QString &address, std::optional<int> decodeSize, QWidget *parent)
    : QWidget(parent), m_source(articleCardPhotoProvider(address, decodeSize))
{
    m_placeholder = new ArticlePhotoPlaceholder(this);
    if (!m_source)
        return;
    // Hidden while the image loads, and shown again only if the load fails.
    m_placeholder->hide();
    NetworkImageLoader *loader = NetworkImageLoader::instance();
    const QString key = m_source->key();
    // A cached image is used at once, with no connection and no request.
    if (QImage hit = loader->cached(key); !hit.isNull()) {
        m_picture.setImage(hit);
        m_loaded = true;
        return;
    }
    // The loader is shared and reports every key it finishes, so only this card's key counts, and
    // only until one image has loaded.
    connect(loader, &NetworkImageLoader::finished, this, [this, key](const QString &done, bool ok) {
        if (done != key || m_loaded)
            return;
        if (ok) {
            m_picture.setImage(NetworkImageLoader::instance()->cached(key));
            m_loaded = true;
            update();
        } else {
            m_placeholder->show();
        }
    });
    loader->request(*m_source);
}

bool ArticleCardPhoto::showsPlaceholder() const
{
    // isHidden is false until hide is called, so this reports the placeholder even before the card
    // itself is shown.
    return !m_placeholder->isHidden();
}

void ArticleCardPhoto::resizeEvent(QResizeEvent *)
{
    m_placeholder->setGeometry(rect());
}

void ArticleCardPhoto::paintEvent(QPaintEvent *)
{
    // Nothing is painted until the image has loaded; the placeholder child, when visible, covers
    // the card.
    if (!m_loaded)
        return;
    QPainter p(this);
    m_picture.paint(p, QRectF(rect()), ImageFit::Cover);
}

// ---- card body -----------------------------------------------------------

namespace {

// Owns the photo and the overlay as children. The photo fills the 16:9 box, and the overlay is
// raised above it.
class FillBox : public AspectBox
{
public:
    FillBox(QWidget *photo, QWidget *overlay, QWidget *parent) : AspectBox(16.0 / 9.0, parent), m_photo(photo), m_overlay(overlay)
    {
        setObjectName(QStringLiteral("article-photo"));
        if (m_photo)
            m_photo->setParent(this);
        if (m_overlay) {
            m_overlay->setParent(this);
            m_overlay->raise();
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (m_photo)
            m_photo->setGeometry(rect());
        if (m_overlay) {
            // The overlay is inset 6 px on the left, right and top. Its height comes from
            // heightForWidth or its size hint and is capped at height − 6. For example, in a
            // 320×180 box the overlay is 308 wide at (6, 6) and at most 174 high.
            const int h = m_overlay->hasHeightForWidth() ? m_overlay->heightForWidth(width() - 12) : m_overlay->sizeHint().height();
            m_overlay->setGeometry(6, 6, width() - 12, qMin(h, height() - 6));
        }
    }

private:
    QWidget *m_photo;
    QWidget *m_overlay;
};

class Pill : public QWidget
{
public:
    Pill(const ArticlePhotoCardContent::Badge &badge, QWidget *parent) : QWidget(parent), m_badge(badge)
    {
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(qvtFontIn(this, 11));
        // The text width is capped at 160 so long text wraps. The height is at most two lines plus
        // 4, and the width adds 12 for side padding plus 1. A 90-wide text on one line gives 103
        // wide.
        const qreal w = qMin<qreal>(fm.horizontalAdvance(m_badge.pillText), 160);
        const QRectF r = fm.boundingRect(QRectF(0, 0, w + 1, 1e6), Qt::TextWordWrap | Qt::AlignCenter, m_badge.pillText);
        return QSize(int(std::ceil(w)) + 12 + 1, int(std::ceil(qMin(r.height(), 2 * fm.lineSpacing()))) + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_badge.pillColor);
        // The corner radius is at most 20 and at most half the height, so a one-line pill gets
        // fully rounded ends.
        const qreal r = qMin<qreal>(20, height() / 2.0);
        p.drawRoundedRect(QRectF(rect()), r, r);
        p.setFont(qvtFontIn(this, 11));
        p.setPen(m_badge.pillTextColor);
        p.drawText(QRectF(rect()).adjusted(6, 2, -6, -2), Qt::AlignCenter | Qt::TextWordWrap, m_badge.pillText);
    }

private:
    ArticlePhotoCardContent::Badge m_badge;
};

} // namespace

ArticlePhotoCardContent::ArticlePhotoCardContent(Props props, QWidget *parent) : QWidget(parent), m_props(std::move(props))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_photoArea = new FillBox(m_props.photo, m_props.overlay, this);
    column->addWidget(m_photoArea);

    m_captionArea = new QWidget(this);
    m_captionArea->setObjectName(QStringLiteral("article-photo-caption"));
    auto *caption = new QVBoxLayout(m_captionArea);
    caption->setContentsMargins(m_props.captionPadding);
    caption->setSpacing(0);
    caption->addStretch(1);
    auto *text = new PageTitle({.text = m_props.caption,
                                .style = {13, 500, m_props.captionColor, FontRole::Text, 1.3},
                                .textAlign = Qt::AlignHCenter,
                                .maxLines = 2,
                                .ellipsis = true},
                               m_captionArea);
    // desktopTextScale sets a text reduction of 0; otherwise none is set.
    text->setTextReduction(m_props.desktopTextScale ? std::optional<qreal>(0) : std::nullopt);
    caption->addWidget(text);
    if (m_props.badge) {
        caption->addSpacing(5);
        auto *row = new QHBoxLayout;
        row->setSpacing(7);
        row->addStretch(1);
        auto *label = new PageTitle({.text = m_props.badge->label,
                                     .style = {12, 400, m_props.badge->labelColor},
                                     .maxLines = 1,
                                     .ellipsis = true},
                                    m_captionArea);
        label->setTextReduction(std::nullopt);
        row->addWidget(label, 0, Qt::AlignVCenter);
        row->addWidget(new Pill(*m_props.badge, m_captionArea), 0, Qt::AlignVCenter);
        row->addStretch(1);
        caption->addLayout(row);
    } else {
        // Without a badge, the caption area is given a minimum height of 40.
        m_captionArea->setMinimumHeight(40);
    }
    caption->addStretch(1);
    // With expandCaption the caption takes a stretch of 1 and absorbs any extra height. Otherwise
    // it keeps its natural height, and a zero-stretch spacer follows it.
    column->addWidget(m_captionArea, m_props.expandCaption ? 1 : 0);
    if (!m_props.expandCaption)
        column->addStretch(0);
}
