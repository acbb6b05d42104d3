/*
 * Turns pictures into the text of a QR code with ZXing, and text into pictures with libqrencode.
 * read() orders its checks by cost: the file's kind, its size in bytes, the dimensions in the
 * header, and only then the decoding into grey pixels that ZXing searches. draw() paints the
 * module grid into a grey image, and dataUrl() wraps that image as PNG.
 */
#include "OtpQrCode.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <ZXing/ReadBarcode.h>
#include <qrencode.h>

#include <memory>

namespace {

constexpr int kQuietZone = 4;

} // namespace

Result<QString> OtpQrCode::read(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        return Result<QString>::fail(QStringLiteral("%1 is not a file.").arg(info.fileName()));
    }
    if (info.size() > kMaxFileBytes) {
        return Result<QString>::fail(QStringLiteral("%1 is larger than %2 MB, too large for a QR code picture.")
                                         .arg(info.fileName())
                                         .arg(kMaxFileBytes / (1024 * 1024)));
    }
    QImageReader reader(path);
    // The size is read from the header: a picture that claims huge dimensions is refused before it is decoded.
    const QSize size = reader.size();
    if (!reader.canRead()) {
        return Result<QString>::fail(
            QStringLiteral("%1 is not a picture this application can read.").arg(info.fileName()));
    }
    if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide)) {
        return Result<QString>::fail(QStringLiteral("%1 is more than %2 pixels wide or high, too large for a QR "
                                                    "code picture.")
                                         .arg(info.fileName())
                                         .arg(kMaxSide));
    }
    // Converting a null image gives a null image, so the one check below covers a failed decode as
    // well as a failed conversion.
    const QImage image = reader.read().convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull()) {
        return Result<QString>::fail(
            QStringLiteral("%1 could not be read: %2").arg(info.fileName(), reader.errorString()));
    }
    // The view only points at the image's pixels, so image has to outlive it. Qt pads each row to
    // a multiple of 4 bytes (a row 101 pixels wide takes 104), hence the explicit row length.
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                                int(image.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::Result found = ZXing::ReadBarcode(view, hints);
    if (!found.isValid()) {
        return Result<QString>::fail(QStringLiteral("%1 holds no QR code.").arg(info.fileName()));
    }
    // The raw bytes are taken as UTF-8, the encoding draw() writes.
    const ZXing::ByteArray& bytes = found.bytes();
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

QImage OtpQrCode::draw(const QString& text, int scale) {
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library choose the smallest code that holds the text. The result is a C
    // allocation, which the pointer releases with QRcode_free on each return.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code) {
        return {};
    }
    // The margin counts on both sides: a code of 21 modules becomes 29, which at scale 6 is 174
    // pixels.
    const int modules = code->width + 2 * kQuietZone;
    QImage image(modules * scale, modules * scale, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit of each module's byte says whether it is dark.
            if ((code->data[y * code->width + x] & 1) == 0) {
                continue;
            }
            // One module becomes a square of scale by scale black pixels, shifted by the margin:
            // at scale 6, module 0 covers pixels 24 to 29.
            for (int dy = 0; dy < scale; ++dy) {
                uchar* line = image.scanLine((y + kQuietZone) * scale + dy);
                std::fill_n(line + (x + kQuietZone) * scale, scale, uchar(0));
            }
        }
    }
    return image;
}

QString OtpQrCode::dataUrl(const QString& text) {
    const QImage image = draw(text);
    if (image.isNull()) {
        return {};
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}
