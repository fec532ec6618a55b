#pragma once

// Between the camera seams (camera.cpp, barcode_scanner_view.cpp, the QR
// decoder) and the media module (libqvtapp_media.so,
// modules/media_module.cpp), the one place that includes QtMultimedia and
// ZXing. Loaded the first time a camera opens or a picture is decoded.

#include <QByteArray>
#include <QImage>
#include <QStringList>

class QWidget;

// What a still camera reports (to its device, which outlives it).
class QVTCameraEvents
{
public:
    virtual void cameraReady() = 0;
    virtual void cameraFailed() = 0;
    virtual void cameraCaptured(const QByteArray &jpeg) = 0;
    virtual void cameraCaptureFailed() = 0;

protected:
    ~QVTCameraEvents() = default;
};

// A still camera: CameraDevice's operations.
class QVTCameraBackend
{
public:
    virtual ~QVTCameraBackend() = default;
    virtual void start(bool highResolution) = 0;
    virtual QWidget *createPreview(QWidget *parent) = 0;
    virtual void capture() = 0;
    virtual void release() = 0;
};

// What a live video feed reports.
class QVTVideoFeedEvents
{
public:
    // A frame (valid), on the UI thread.
    virtual void videoFrame(const QImage &frame) = 0;
    virtual void videoFailed() = 0;

protected:
    ~QVTVideoFeedEvents() = default;
};

// The default camera's frames as pictures.
class QVTVideoFeed
{
public:
    virtual ~QVTVideoFeed() = default;
    // Starts the camera; false when it cannot (no camera, or it failed at once).
    virtual bool start() = 0;
    virtual void stop() = 0;
};

struct QVTMediaModule
{
    static constexpr const char *fileStem = "qvtapp_media";
    static constexpr const char *entry = "qvtMediaModuleTable";
    static constexpr int version = 1; // see platform_module.h
    int interfaceVersion;
    QVTCameraBackend *(*createCamera)(QVTCameraEvents *events);
    QVTVideoFeed *(*createVideoFeed)(QVTVideoFeedEvents *events);
    // The texts of the QR codes in a picture (see barcode_decoder.h).
    QStringList (*decodeBarcodes)(const QImage &image);
};
