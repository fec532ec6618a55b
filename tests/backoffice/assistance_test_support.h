#pragma once

// Helpers of the support page tests: a task run while the test clicks, an
// image picker that fails, and real picture files.

#include "picture_files.h"
#include "platform/image_picker.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

struct AssistRun
{
    bool done = false;
};

// Starts the task now; done when it has ended.
inline std::shared_ptr<AssistRun> assistStart(QCoro::Task<> task)
{
    auto run = std::make_shared<AssistRun>();
    [](QCoro::Task<> t, std::shared_ptr<AssistRun> r) -> QCoro::Task<> {
        co_await std::move(t);
        r->done = true;
    }(std::move(task), run);
    return run;
}

// A picker whose pick fails.
class AssistFailingPicker : public ImagePicker
{
public:
    int calls = 0;
    QCoro::Task<std::optional<PickedImage>> pickImage(QWidget *, ImagePickSource, std::optional<int>,
                                                      std::optional<int>, std::optional<int>) override
    {
        ++calls;
        throw std::runtime_error("picker broken");
        co_return std::nullopt;
    }
};

// A real picture file in a fresh private directory, written in the format its
// name says (PNG unless it ends ".jpg").
inline PickedImage assistPictureFile(const QString &name, QByteArray *bytes = nullptr)
{
    auto dir = std::make_shared<QTemporaryDir>();
    const QString path = dir->filePath(name);
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(QColor(40, 160, 90));
    image.save(path, name.toLower().endsWith(QStringLiteral(".jpg")) ? "JPG" : "PNG");
    if (bytes) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            *bytes = file.readAll();
    }
    return qvtPickedFile(path, dir);
}
