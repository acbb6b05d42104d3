#pragma once

#include "common/Result.h"

#include <QImage>
#include <QString>

// QR codes of one-time-code URIs: read from a picture (a screenshot of a service's set-up page), drawn to move a
// secret to a phone.
namespace OtpQrCode {

// Pictures larger than these are refused before they are decoded: a QR code needs nowhere near as many pixels.
inline constexpr qint64 kMaxFileBytes = 20 * 1024 * 1024;
inline constexpr int kMaxSide = 8000;

// The text of the first QR code in the image file at path. Fails naming the cause: no such file, not a picture,
// too large, or no QR code in it.
Result<QString> read(const QString& path);

// The QR code of text, black on white, each module scale pixels, with the four-module quiet zone; a null image
// when text does not fit in a QR code.
QImage draw(const QString& text, int scale = 6);

// draw() as a PNG data URL for an Image's source; empty when text does not fit.
QString dataUrl(const QString& text);

} // namespace OtpQrCode
