/*
 * A null image, or a media module that cannot be obtained, gives an empty list; otherwise the
 * module's decoder does the work.
 */
#include "platform/barcode_decoder.h"

#include "platform/media_backend.h"
#include "platform/platform_module.h"

QStringList qvtDecodeBarcodes(const QImage &image)
{
    if (image.isNull())
        return {};
    const auto *module = qvtPlatformModule<QVTMediaModule>();
    return module ? module->decodeBarcodes(image) : QStringList();
}
