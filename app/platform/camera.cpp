/*
 * Hands out camera devices. qvtCreateCamera uses the factory installed with qvtSetCameraFactory
 * when one is set, and otherwise builds a ModuleCameraDevice. That device wraps the media module's
 * camera backend, forwards start, preview, capture and release to it, and turns the backend's
 * callbacks into CameraDevice signals. Without the module it reports failure or returns an empty
 * preview widget instead.
 */
#include "platform/camera.h"

#include "platform/media_backend.h"
#include "platform/platform_module.h"

#include <QMetaObject>
#include <QWidget>

#include <memory>

namespace {

CameraFactory &factory()
{
    static CameraFactory f;
    return f;
}

// The QtMultimedia camera of the media module, loaded with the first camera.
class ModuleCameraDevice final : public CameraDevice, private QVTCameraEvents
{
public:
    explicit ModuleCameraDevice(QObject *parent) : CameraDevice(parent)
    {
        if (const auto *module = qvtPlatformModule<QVTMediaModule>())
            m_backend.reset(module->createCamera(this));
    }
    ~ModuleCameraDevice() override { m_backend.reset(); }

    void start(bool highResolution) override
    {
        if (m_backend)
            m_backend->start(highResolution);
        else // no media module: no camera
            QMetaObject::invokeMethod(this, [this] { Q_EMIT failed(); }, Qt::QueuedConnection);
    }
    QWidget *createPreview(QWidget *parent) override
    {
        return m_backend ? m_backend->createPreview(parent) : new QWidget(parent);
    }
    void capture() override
    {
        if (m_backend)
            m_backend->capture();
        else
            QMetaObject::invokeMethod(this, [this] { Q_EMIT captureFailed(); }, Qt::QueuedConnection);
    }
    void release() override
    {
        if (m_backend)
            m_backend->release();
    }

private:
    void cameraReady() override { Q_EMIT ready(); }
    void cameraFailed() override { Q_EMIT failed(); }
    void cameraCaptured(const QByteArray &jpeg) override { Q_EMIT captured(jpeg); }
    void cameraCaptureFailed() override { Q_EMIT captureFailed(); }

    std::unique_ptr<QVTCameraBackend> m_backend;
};

} // namespace

CameraDevice *qvtCreateCamera(QObject *parent)
{
    if (factory())
        return factory()(parent);
    return new ModuleCameraDevice(parent);
}

void qvtSetCameraFactory(CameraFactory f)
{
    factory() = std::move(f);
}
