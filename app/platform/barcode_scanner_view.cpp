/*
 * Shows the live camera picture and reads QR codes from it. Frames from the media module's video
 * feed arrive in videoFrame and pass through feedFrame, the same entry that fed frames use.
 * feedFrame keeps each frame for painting and queues at most one decodePending on the event loop,
 * and m_busy counts the frames skipped meanwhile. showUnavailable switches the view to the light
 * panel when the module is missing or the feed fails.
 */
#include "platform/barcode_scanner_view.h"

#include "platform/barcode_decoder.h"
#include "platform/platform_module.h"

#include <QPainter>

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
    m_camera.reset();
}

QString BarcodeScannerView::unavailableText()
{
    return QStringLiteral("Caméra indisponible. Utilisez le lecteur de QR.");
}

void BarcodeScannerView::startCamera()
{
    const auto *module = qvtPlatformModule<QVTMediaModule>();
    if (!module) {
        showUnavailable();
        return;
    }
    m_camera.reset(module->createVideoFeed(this));
    if (!m_camera->start())
        showUnavailable();
}

void BarcodeScannerView::videoFrame(const QImage &frame)
{
    if (!m_unavailable)
        feedFrame(frame);
}

void BarcodeScannerView::showUnavailable()
{
    // Repeated failures stop the camera and emit unavailable() only once.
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
    // While a decode is queued, the new frame is still painted, just not decoded.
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
    // Example: a 640x480 frame in a 300x300 view scales to 400x300 and is placed at x = -50, so 50
    // pixels are cut on each side.
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_shown);
}
