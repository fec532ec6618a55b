#pragma once

// The camera barcode scanner view: the live camera picture, filling the view
// (cover), with every frame decoded for QR codes on the UI loop. One frame is
// decoded at a time; frames that arrive meanwhile are dropped. When no camera
// starts, the view says so on a light panel. Twins and tests hand frames in
// with feedFrame, as the camera would.

#include "platform/media_backend.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <memory>

// The camera is the media module's video feed, loaded when a view starts it.
class BarcodeScannerView : public QWidget, private QVTVideoFeedEvents
{
    Q_OBJECT
public:
    // With startCamera false the view waits for fed frames only.
    explicit BarcodeScannerView(QWidget *parent = nullptr, bool startCamera = true);
    ~BarcodeScannerView() override;

    static QString unavailableText();
    bool cameraUnavailable() const { return m_unavailable; }
    // A frame as the camera delivers it: decoded unless a decode is pending.
    void feedFrame(const QImage &frame);
    // Frames decoded and frames dropped since the view started.
    int decodedFrames() const { return m_decoded; }
    int droppedFrames() const { return m_dropped; }

Q_SIGNALS:
    // The texts of the codes of one frame (never empty).
    void barcodesRead(const QStringList &texts);
    void unavailable();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void startCamera();
    void showUnavailable();
    void decodePending();
    void videoFrame(const QImage &frame) override;
    void videoFailed() override { showUnavailable(); }

    std::unique_ptr<QVTVideoFeed> m_camera;
    QImage m_shown;
    QImage m_pending;
    bool m_busy = false;
    bool m_unavailable = false;
    int m_decoded = 0;
    int m_dropped = 0;
};
