/*
 * Shows hygiene log photos. A table cell whose log offers a photo opens a dialog holding a
 * HygienePhotoView, which starts with a progress ring and then shows the picture or a failure
 * text. Each fetch reports into the view through a QPointer, so a view deleted while the request
 * runs drops the result. The view's height follows the image's aspect ratio, capped by its maximum
 * height unless it fills the width. The traceability photo resolves a relative path against the
 * base URL's origin and shows the full-width picture in a framed box. Both dialogs delete a view
 * that never got a parent.
 */
#include "haccp/hygiene_photo_cells.h"

#include "client/mobile_api_client.h"
#include "frame/article_image.h"
#include "frame/sign_in_kit.h"
#include "frame/theme.h"
#include "frame/white_site_dialog.h"
#include "haccp/mobile_api_client_haccp.h"
#include "platform/task_launch.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Height of the box while no picture shows (loading or failed): the view's minimum height, its
// height for any width and its size hint's height.
constexpr int photoCellsTextBoxHeight = 60;

// Fetches the photo into the view; a view closed meanwhile drops the result.
QCoro::Task<> photoCellsFetchInto(QPointer<HygienePhotoView> view, QPointer<QVTMobileApiClient> client, qint64 logId)
{
    // Without a client the failure text shows at once and no request is made.
    if (!client) {
        if (view)
            view->setFailed(u"Impossible de charger la photo."_s);
        co_return;
    }
    std::optional<QByteArray> bytes;
    // Any exception from the fetch counts as no result, so the view shows the failure text.
    try {
        auto pending = fetchHygieneLogPhoto(*client, logId);
        bytes = co_await std::move(pending);
    } catch (...) {
        bytes.reset();
    }
    // The QPointer is null once the view was deleted, for example after its dialog closed during
    // the request.
    if (!view)
        co_return;
    if (bytes)
        view->setBytes(*bytes);
    else
        view->setFailed(u"Impossible de charger la photo."_s);
}

QCoro::Task<> photoCellsLoadUrl(QPointer<HygienePhotoView> view, QString url)
{
    std::optional<QImage> image;
    // A URL that articleNetworkImage refuses leaves the image empty, so the view fails without any
    // request.
    if (const std::optional<ImageSource> source = articleNetworkImage(url)) {
        auto pending = NetworkImageLoader::instance()->load(*source);
        image = co_await std::move(pending);
    }
    if (!view)
        co_return;
    // A null image reaches setFailed through setImage.
    view->setImage(image.value_or(QImage()), u"Impossible de charger la photo."_s);
}

} // namespace

TablePhotoCell HygieneLogPhotoCell::cell(QWidget *context) const
{
    TablePhotoCell c;
    c.width = width;
    c.iconColor = iconColor;
    c.borderColor = borderColor;
    if (offersPhoto()) {
        // The cell is copied into the tap handler, and the context is held as a QPointer, so
        // showPhoto gets null if the context was destroyed before the tap.
        const HygieneLogPhotoCell self = *this;
        QPointer<QWidget> where(context);
        c.onTap = [self, where] { self.showPhoto(where); };
    }
    return c;
}

void HygieneLogPhotoCell::showPhoto(QWidget *context) const
{
    qvtLaunch(qvtShowHygieneLogPhoto(context, client, logId), "Photo");
}

// ---- the photo view ----------------------------------------------------------------------

HygienePhotoView::HygienePhotoView(int maxHeight, QWidget *parent)
    : QWidget(parent)
    , m_maxHeight(maxHeight)
{
    setObjectName(u"hygienePhotoView"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The ring shows from construction until a picture or a failure replaces it.
    m_ring = new ProgressRing(28, 3, this);
    layout->addWidget(m_ring, 0, Qt::AlignCenter);
    m_text = new QLabel(this);
    m_text->setObjectName(u"hygienePhotoText"_s);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setFont(qvtFont(13, 500));
    m_text->setStyleSheet(u"color:%1;"_s.arg(qvtAlpha(KitColor::navy, 0.7).name(QColor::HexArgb)));
    m_text->hide();
    layout->addWidget(m_text, 0, Qt::AlignCenter);
    setMinimumHeight(photoCellsTextBoxHeight);
}

void HygienePhotoView::setFillWidth(bool fill)
{
    // The traceability picture's box stays empty while it loads.
    m_fillWidth = fill;
    // Only the loading state still shows the ring; a picture or failure has already hidden it.
    if (fill && m_shows == Shows::Loading)
        m_ring->hide();
    updateGeometry();
    update();
}

void HygienePhotoView::setBytes(const QByteArray &bytes)
{
    QImage image;
    // Empty or unreadable bytes leave the image null, so setImage shows the read-failure text.
    if (!bytes.isEmpty())
        image.loadFromData(bytes);
    setImage(image, u"Impossible de lire la photo."_s);
}

void HygienePhotoView::setImage(const QImage &image, const QString &failureText)
{
    if (image.isNull()) {
        setFailed(failureText);
        return;
    }
    m_image = image;
    m_shows = Shows::Picture;
    m_ring->hide();
    m_text->hide();
    updateGeometry();
    update();
}

void HygienePhotoView::setFailed(const QString &text)
{
    m_image = QImage();
    m_shows = Shows::Failed;
    showText(text);
}

void HygienePhotoView::showText(const QString &text)
{
    m_ring->hide();
    m_text->setText(text);
    m_text->show();
    updateGeometry();
    update();
}

QString HygienePhotoView::text() const
{
    // isVisible stays false until the widget's ancestors are shown, so the Failed check keeps the
    // text readable before the dialog appears.
    return m_text->isVisible() || m_shows == Shows::Failed ? m_text->text() : QString();
}

int HygienePhotoView::heightForWidth(int width) const
{
    // Also guards the ratio below against division by zero.
    if (m_shows != Shows::Picture || m_image.isNull() || m_image.width() <= 0)
        return photoCellsTextBoxHeight;
    const qreal ratio = qreal(m_image.height()) / m_image.width();
    if (m_fillWidth)
        return std::max(1, int(std::ceil(width * ratio)));
    // The width is clamped to the image's own width so the picture is never enlarged. Example: a
    // 1000x1000 image at width 900 with maxHeight 480 gives w = 900, then min(480, 900) = 480. In
    // fill mode an 800x600 image at width 700 gives ceil(700 × 0.75) = 525, with no cap.
    const qreal w = std::min<qreal>(width, m_image.width());
    return std::max(1, std::min(m_maxHeight, int(std::ceil(w * ratio))));
}

QSize HygienePhotoView::sizeHint() const
{
    if (m_shows != Shows::Picture)
        return {320, photoCellsTextBoxHeight};
    // Fill mode asks for 700 wide; otherwise the image's width, at most 640.
    const int w = m_fillWidth ? 700 : std::min(640, m_image.width());
    return {w, heightForWidth(w)};
}

void HygienePhotoView::paintEvent(QPaintEvent *)
{
    if (m_shows != Shows::Picture || m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF box = size();
    // In fill mode the height is left nearly unbounded so the scaled height follows the box width
    // alone; otherwise the image fits inside the box.
    QSizeF drawn = QSizeF(m_image.size()).scaled(m_fillWidth ? QSizeF(box.width(), 1e9) : box, Qt::KeepAspectRatio);
    // Outside fill mode the picture is never drawn larger than its natural size.
    if (!m_fillWidth && drawn.width() > m_image.width())
        drawn = m_image.size();
    // Centred horizontally; vertically centred except in fill mode, where it is drawn from the
    // top.
    const QRectF target(QPointF((box.width() - drawn.width()) / 2, m_fillWidth ? 0 : (box.height() - drawn.height()) / 2),
                        drawn);
    p.drawImage(target, m_image);
}

// ---- dialogs ---------------------------------------------------------------------------------

QCoro::Task<> qvtShowHygieneLogPhoto(QWidget *context, QPointer<QVTMobileApiClient> client, qint64 logId)
{
    QPointer<QWidget> where(context);
    // The request starts at the tap, before the dialog is on screen.
    QPointer<HygienePhotoView> view(new HygienePhotoView(480));
    // The fetch writes into the view through its QPointer even if the dialog never opens.
    qvtLaunch(photoCellsFetchInto(view, client, logId), "Photo");
    // With the context gone the view has no parent, so it is deleted here, and the fetch then
    // finds a null pointer.
    if (!where) {
        delete view.data();
        co_return;
    }
    auto pending = qvtShowBlurDialog(where, [view](DialogRoute *route) -> QWidget * {
        WhiteSiteDialog::Props props;
        props.title = u"Photo"_s;
        props.maxWidth = 680;
        props.maxHeight = 640;
        // The dialog takes the view as its child, which gives it a parent.
        props.child = view.data();
        return new WhiteSiteDialog(props, route);
    });
    // A view still without a parent after the dialog finished was never adopted, so it is deleted
    // here.
    co_await std::move(pending);
    // A dialog that never opened left the view to us.
    if (view && !view->parent())
        delete view.data();
}

QString qvtResolveHygienePhotoUrl(const QString &photoUrl, const QString &baseUrl)
{
    // The base URL's path and query are dropped: only scheme, host and any explicit port are kept,
    // and a slash is added when the photo path lacks one.
    const QString url = photoUrl.trimmed();
    if (url.isEmpty())
        return {};
    // Absolute http or https URLs, matched case-insensitively, pass through unchanged.
    if (url.startsWith("http://"_L1, Qt::CaseInsensitive) || url.startsWith("https://"_L1, Qt::CaseInsensitive))
        return url;
    const QUrl base(baseUrl);
    QString origin = base.scheme() + u"://"_s + base.host();
    // QUrl reports -1 when the base has no explicit port, and then no port is appended.
    if (base.port() != -1)
        origin += u':' + QString::number(base.port());
    return origin + (url.startsWith(u'/') ? QString() : u"/"_s) + url;
}

namespace {

// The white box with a 1-wide border that holds the traceability picture.
class PhotoCellsFramedBox : public QWidget
{
public:
    PhotoCellsFramedBox(HygienePhotoView *view, QColor border, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_border(border)
    {
        setObjectName(u"tracabilitePhotoBox"_s);
        auto *layout = new QVBoxLayout(this);
        // One-pixel margins keep the view inside the painted border.
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(view);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset puts the 1-wide pen on pixel centres.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(path, Qt::white);
        p.setPen(QPen(m_border, 1));
        p.drawPath(path);
    }

private:
    QColor m_border;
};

} // namespace

QCoro::Task<> qvtOpenTracabilitePhoto(QWidget *context, QString photoUrl, QString baseUrl, QColor borderColor,
                                      QColor mutedColor)
{
    Q_UNUSED(mutedColor);
    const QString url = qvtResolveHygienePhotoUrl(photoUrl, baseUrl);
    QPointer<QWidget> where(context);
    // An empty or unresolvable photo URL, or a vanished context, opens nothing.
    if (url.isEmpty() || !where)
        co_return;
    // The maximum height goes unused, since fill mode ignores it in heightForWidth.
    QPointer<HygienePhotoView> view(new HygienePhotoView(100000));
    // Setting fill mode while still loading hides the ring, so the box stays empty until the
    // picture arrives.
    view->setFillWidth(true);
    qvtLaunch(photoCellsLoadUrl(view, url), "Photo");
    auto pending = qvtShowBlurDialog(where, [view, borderColor](DialogRoute *route) -> QWidget * {
        WhiteSiteDialog::Props props;
        props.title = u"Photo traçabilité"_s;
        props.maxWidth = 760;
        props.maxHeight = 900;
        // The framed box becomes the view's parent.
        props.child = new PhotoCellsFramedBox(view.data(), borderColor);
        return new WhiteSiteDialog(props, route);
    });
    co_await std::move(pending);
    // A view never adopted by a dialog is deleted here.
    if (view && !view->parent())
        delete view.data();
}
