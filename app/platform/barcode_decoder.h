#pragma once

// QR codes in a picture, decoded with ZXing (in the media module,
// media_backend.h, loaded with the first picture).

#include <QImage>
#include <QStringList>

// The texts of the QR codes found in the image, in the decoder's order
// (upright or turned, at any scale the decoder reaches). Runs on the calling
// thread; an empty or null image gives none.
QStringList qvtDecodeBarcodes(const QImage &image);
