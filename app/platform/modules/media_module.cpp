// The media module (libqvtapp_media.so): the still camera and the live video
// feed on QtMultimedia, and the QR decoder on ZXing; the one place that
// includes either. The library loads it the first time a camera opens or a
// picture is decoded (platform_module.h).

#include "platform/media_backend.h"

#include <QBuffer>
#include <QCamera>
#include <QCameraDevice>
#include <QImage>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

// Defined before the ZXing header, so that a result's text() is a std::string, which fromStdString
// reads as UTF-8.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace {

// Paints the latest frame of a sink, fitted inside itself.
class FramePreview : public QWidget
{
public:
    FramePreview(QVideoSink *sink, QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            // A hidden preview skips the conversion to QImage and keeps the last frame it had.
            if (!isVisible())
                return;
            m_frame = frame.toImage();
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_frame.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fits the frame inside the widget and centres it: a 1920×1080 frame in a 400×400 widget
        // is drawn 400×225 at (0, 87), leaving bands above and below.
        const QSize shown = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
        p.drawImage(target, m_frame);
    }

private:
    QImage m_frame;
};

class QtCamera final : public QObject, public QVTCameraBackend
{
public:
    explicit QtCamera(QVTCameraEvents *events) : m_events(events) {}

    void start(bool highResolution) override
    {
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull()) {
            // Queued so that the failure reaches the events after start() has returned, never from
            // within it.
            QMetaObject::invokeMethod(this, [this] { m_events->cameraFailed(); }, Qt::QueuedConnection);
            return;
        }
        // All four objects are children of this camera and go with it; the session wires camera,
        // capture and sink together.
        m_camera = new QCamera(device, this);
        m_capture = new QImageCapture(this);
        m_sink = new QVideoSink(this);
        m_session = new QMediaCaptureSession(this);
        m_session->setCamera(m_camera);
        m_session->setImageCapture(m_capture);
        m_session->setVideoSink(m_sink);
        m_capture->setFileFormat(QImageCapture::JPEG);
        m_capture->setQuality(highResolution ? QImageCapture::VeryHighQuality : QImageCapture::HighQuality);
        // Picture resolution: the largest the camera offers for a very high
        // resolution, else the largest not above 1920 wide.
        QSize best;
        // An invalid QSize is -1×-1, so its product is 1 and any real resolution beats it. Without
        // high resolution, 3840×2160 is skipped and 1920×1080 wins over 1280×720.
        for (const QSize &s : device.photoResolutions()) {
            if (!highResolution && s.width() > 1920)
                continue;
            if (s.width() * s.height() > best.width() * best.height())
                best = s;
        }
        // When no resolution qualifies (none listed, or all wider than 1920), the capture keeps
        // its own default.
        if (best.isValid())
            m_capture->setResolution(best);
        m_camera->setFlashMode(QCamera::FlashOff);
        // Camera errors count only before the camera first becomes active; later ones are not
        // reported.
        connect(m_camera, &QCamera::errorOccurred, this, [this] {
            if (!m_ready)
                m_events->cameraFailed();
        });
        connect(m_camera, &QCamera::activeChanged, this, [this](bool active) {
            // m_ready makes cameraReady fire once, however often the camera goes active again.
            if (active && !m_ready) {
                m_ready = true;
                m_events->cameraReady();
            }
        });
        connect(m_capture, &QImageCapture::imageCaptured, this, [this](int, const QImage &image) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // The captured picture is encoded again as JPEG at quality 92 into memory; a null
            // image or a failed encode reports a capture failure.
            if (image.isNull() || !image.save(&buffer, "JPEG", 92))
                m_events->cameraCaptureFailed();
            else
                m_events->cameraCaptured(bytes);
        });
        connect(m_capture, &QImageCapture::errorOccurred, this, [this] { m_events->cameraCaptureFailed(); });
        m_camera->start();
    }

    QWidget *createPreview(QWidget *parent) override
    {
        // Before start(), or when no camera was found, there is no sink, so a blank widget stands
        // in.
        if (!m_sink)
            return new QWidget(parent);
        return new FramePreview(m_sink, parent);
    }

    void capture() override
    {
        // Queued, as in start(), so the failure never arrives inside capture() itself.
        if (!m_capture || !m_capture->isReadyForCapture()) {
            QMetaObject::invokeMethod(this, [this] { m_events->cameraCaptureFailed(); }, Qt::QueuedConnection);
            return;
        }
        m_capture->capture();
    }

    // Stops the camera and detaches it from the session; the objects themselves live until this
    // backend is deleted.
    void release() override
    {
        if (m_camera)
            m_camera->stop();
        if (m_session)
            m_session->setCamera(nullptr);
    }

private:
    QVTCameraEvents *m_events;
    QCamera *m_camera = nullptr;
    QImageCapture *m_capture = nullptr;
    QVideoSink *m_sink = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    bool m_ready = false;
};

// The default camera's frames, for a scanner.
class QtVideoFeed final : public QObject, public QVTVideoFeed
{
public:
    explicit QtVideoFeed(QVTVideoFeedEvents *events) : m_events(events) {}
    // Stops the camera on destruction, so no more frames reach the events.
    ~QtVideoFeed() override { stop(); }

    bool start() override
    {
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull())
            return false;
        m_camera = new QCamera(device, this);
        m_session = new QMediaCaptureSession(this);
        m_sink = new QVideoSink(this);
        m_session->setCamera(m_camera);
        m_session->setVideoSink(m_sink);
        connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &) {
            if (error != QCamera::NoError)
                m_events->videoFailed();
        });
        connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            // Invalid frames are dropped; each valid one is converted to a QImage before it is
            // handed on.
            if (frame.isValid())
                m_events->videoFrame(frame.toImage());
        });
        m_camera->start();
        // The camera may still be starting: true when it is active or has reported no error so
        // far, so a later failure arrives through videoFailed.
        return m_camera->isActive() || m_camera->error() == QCamera::NoError;
    }

    void stop() override
    {
        if (m_camera)
            m_camera->stop();
    }

private:
    QVTVideoFeedEvents *m_events;
    QPointer<QCamera> m_camera;
    QMediaCaptureSession *m_session = nullptr;
    QVideoSink *m_sink = nullptr;
};

QStringList decodeBarcodes(const QImage &image)
{
    if (image.isNull())
        return {};
    // The decoder reads luminance: one conversion, done by Qt.
    const QImage gray = image.format() == QImage::Format_Grayscale8
        ? image
        : image.convertToFormat(QImage::Format_Grayscale8);
    // Rows are passed with Qt's stride, since Qt pads each line to 4 bytes: a 101-pixel-wide gray
    // image has 104 bytes per line.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    // Only QR codes are looked for, with the slower searches, rotations and downscaled passes on,
    // trading time for finding more codes.
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setTryDownscale(true);
    QStringList texts;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        // Results that failed to decode are skipped, so the list may be empty.
        if (result.isValid())
            texts.append(QString::fromStdString(result.text()));
    }
    return texts;
}

// Initialised in the table's field order, the interface version first, as the loader reads it.
const QVTMediaModule mediaModule{
    QVTMediaModule::version,
    [](QVTCameraEvents *events) -> QVTCameraBackend * { return new QtCamera(events); },
    [](QVTVideoFeedEvents *events) -> QVTVideoFeed * { return new QtVideoFeed(events); },
    &decodeBarcodes,
};

} // namespace

// The module's one exported symbol, looked up by QVTMediaModule::entry; it hands out the same
// static table on every call.
extern "C" Q_DECL_EXPORT const QVTMediaModule *qvtMediaModuleTable()
{
    return &mediaModule;
}
