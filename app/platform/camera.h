#pragma once

// The camera seam: a still-photo camera with a live preview. The program uses
// the QtMultimedia camera of the media module (media_backend.h); tests install
// a twin with qvtSetCameraFactory.

#include <QByteArray>
#include <QObject>

#include <functional>

class QWidget;

class CameraDevice : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts the default camera; ready() or failed() follows.
    virtual void start(bool highResolution) = 0;
    // A widget showing the live preview, fitted inside itself.
    virtual QWidget *createPreview(QWidget *parent) = 0;
    // Takes a still; captured(jpeg bytes) or captureFailed() follows.
    virtual void capture() = 0;
    // Stops the camera and lets the device go. Safe to call twice.
    virtual void release() = 0;

Q_SIGNALS:
    void ready();
    void failed();
    void captured(const QByteArray &jpeg);
    void captureFailed();
};

using CameraFactory = std::function<CameraDevice *(QObject *parent)>;

// A new camera (QtMultimedia unless a factory was installed).
CameraDevice *qvtCreateCamera(QObject *parent);
// Installs a factory (tests); an empty one restores the default.
void qvtSetCameraFactory(CameraFactory factory);
