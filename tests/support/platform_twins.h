#pragma once

// Test twins of the platform seams: a camera the test drives and an image
// picker that records what it was asked.

#include "platform/camera.h"
#include "platform/image_picker.h"

#include <QLabel>
#include <QPointer>

// A camera that does what the test says: ready or failing at start, and a
// capture the test answers with answerCapture().
class CameraTwin : public CameraDevice
{
public:
    enum class Start { Ready, Fail, Silent };
    inline static Start startMode = Start::Ready;
    inline static QPointer<CameraTwin> last;

    explicit CameraTwin(QObject *parent) : CameraDevice(parent) { last = this; }
    ~CameraTwin() override { ++destroyed; }

    inline static int destroyed = 0;
    bool highResolution = false;
    int captures = 0;
    int releases = 0;

    void start(bool high) override
    {
        highResolution = high;
        if (startMode == Start::Ready)
            QMetaObject::invokeMethod(this, [this] { Q_EMIT ready(); }, Qt::QueuedConnection);
        else if (startMode == Start::Fail)
            QMetaObject::invokeMethod(this, [this] { Q_EMIT failed(); }, Qt::QueuedConnection);
    }
    QWidget *createPreview(QWidget *parent) override { return new QLabel(QStringLiteral("aperçu"), parent); }
    void capture() override { ++captures; }
    void release() override { ++releases; }
    void answerCapture(const QByteArray &jpeg)
    {
        if (jpeg.isEmpty())
            Q_EMIT captureFailed();
        else
            Q_EMIT captured(jpeg);
    }

    static void install()
    {
        qvtSetCameraFactory([](QObject *parent) { return new CameraTwin(parent); });
    }
};

// An image picker that answers a fixed path and records each request.
class ImagePickerTwin : public ImagePicker
{
public:
    struct Call {
        ImagePickSource source;
        std::optional<int> maxWidth;
        std::optional<int> maxHeight;
        std::optional<int> quality;
    };
    QList<Call> calls;
    std::optional<PickedImage> answer;

    QCoro::Task<std::optional<PickedImage>> pickImage(QWidget *, ImagePickSource source, std::optional<int> maxWidth,
                                                      std::optional<int> maxHeight, std::optional<int> quality) override
    {
        calls.append({source, maxWidth, maxHeight, quality});
        co_return answer;
    }
};
