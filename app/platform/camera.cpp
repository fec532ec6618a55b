#include "platform/camera.h"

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

namespace {

CameraFactory &factory()
{
    static CameraFactory f;
    return f;
}

// Paints the latest frame of a sink, fitted inside itself.
class FramePreview : public QWidget
{
public:
    FramePreview(QVideoSink *sink, QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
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
        const QSize shown = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
        p.drawImage(target, m_frame);
    }

private:
    QImage m_frame;
};

class QtCameraDevice : public CameraDevice
{
public:
    using CameraDevice::CameraDevice;

    void start(bool highResolution) override
    {
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull()) {
            QMetaObject::invokeMethod(this, [this] { Q_EMIT failed(); }, Qt::QueuedConnection);
            return;
        }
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
        for (const QSize &s : device.photoResolutions()) {
            if (!highResolution && s.width() > 1920)
                continue;
            if (s.width() * s.height() > best.width() * best.height())
                best = s;
        }
        if (best.isValid())
            m_capture->setResolution(best);
        m_camera->setFlashMode(QCamera::FlashOff);
        connect(m_camera, &QCamera::errorOccurred, this, [this] {
            if (!m_ready)
                Q_EMIT failed();
        });
        connect(m_camera, &QCamera::activeChanged, this, [this](bool active) {
            if (active && !m_ready) {
                m_ready = true;
                Q_EMIT ready();
            }
        });
        connect(m_capture, &QImageCapture::imageCaptured, this, [this](int, const QImage &image) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (image.isNull() || !image.save(&buffer, "JPEG", 92))
                Q_EMIT captureFailed();
            else
                Q_EMIT captured(bytes);
        });
        connect(m_capture, &QImageCapture::errorOccurred, this, [this] { Q_EMIT captureFailed(); });
        m_camera->start();
    }

    QWidget *createPreview(QWidget *parent) override
    {
        if (!m_sink)
            return new QWidget(parent);
        return new FramePreview(m_sink, parent);
    }

    void capture() override
    {
        if (!m_capture || !m_capture->isReadyForCapture()) {
            QMetaObject::invokeMethod(this, [this] { Q_EMIT captureFailed(); }, Qt::QueuedConnection);
            return;
        }
        m_capture->capture();
    }

    void release() override
    {
        if (m_camera)
            m_camera->stop();
        if (m_session)
            m_session->setCamera(nullptr);
    }

private:
    QCamera *m_camera = nullptr;
    QImageCapture *m_capture = nullptr;
    QVideoSink *m_sink = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    bool m_ready = false;
};

} // namespace

CameraDevice *qvtCreateCamera(QObject *parent)
{
    if (factory())
        return factory()(parent);
    return new QtCameraDevice(parent);
}

void qvtSetCameraFactory(CameraFactory f)
{
    factory() = std::move(f);
}
