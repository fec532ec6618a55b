#include "platform/barcode_scanner_view.h"

#include "platform/barcode_decoder.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

BarcodeScannerView::BarcodeScannerView(QWidget *parent, bool startCamera)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("barcodeScannerView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (startCamera)
        this->startCamera();
}

BarcodeScannerView::~BarcodeScannerView()
{
    if (m_camera)
        m_camera->stop();
}

QString BarcodeScannerView::unavailableText()
{
    return QStringLiteral("Caméra indisponible. Utilisez le lecteur de QR.");
}

void BarcodeScannerView::startCamera()
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        showUnavailable();
        return;
    }
    m_camera = new QCamera(device, this);
    m_session = new QMediaCaptureSession(this);
    m_sink = new QVideoSink(this);
    m_session->setCamera(m_camera);
    m_session->setVideoSink(m_sink);
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &) {
        if (error != QCamera::NoError)
            showUnavailable();
    });
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (!m_unavailable && frame.isValid())
            feedFrame(frame.toImage());
    });
    m_camera->start();
    if (!m_camera->isActive() && m_camera->error() != QCamera::NoError)
        showUnavailable();
}

void BarcodeScannerView::showUnavailable()
{
    if (m_unavailable)
        return;
    m_unavailable = true;
    if (m_camera)
        m_camera->stop();
    update();
    Q_EMIT unavailable();
}

void BarcodeScannerView::feedFrame(const QImage &frame)
{
    if (frame.isNull())
        return;
    m_shown = frame;
    update();
    if (m_busy) {
        ++m_dropped;
        return;
    }
    m_busy = true;
    m_pending = frame;
    // Decoded from the event loop, so that the frame source is never held up
    // by the decoder inside its own signal.
    QMetaObject::invokeMethod(this, &BarcodeScannerView::decodePending, Qt::QueuedConnection);
}

void BarcodeScannerView::decodePending()
{
    const QImage frame = std::exchange(m_pending, QImage());
    const QStringList texts = qvtDecodeBarcodes(frame);
    ++m_decoded;
    m_busy = false;
    if (!texts.isEmpty())
        Q_EMIT barcodesRead(texts);
}

void BarcodeScannerView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_unavailable) {
        p.fillRect(rect(), QColor(0xED, 0xF4, 0xFA));
        p.setPen(QColor(0x1F, 0x30, 0x4F));
        p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextWordWrap, unavailableText());
        return;
    }
    p.fillRect(rect(), Qt::black);
    if (m_shown.isNull())
        return;
    // Cover: scaled to fill, the overflow cut evenly.
    const QSize scaled = m_shown.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_shown);
}
