#include "graphics/TBitmap.h"
#include "base/Exception.h"
#include "codecs/ByteReader.h"
#include "codecs/DibDecoder.h"
#include <QPainter>

namespace {

const QString& InvalidBitmap() {
    static const QString message = QStringLiteral("ビットマップイメージが不正です");
    return message;
}

constexpr qint64 kFileHeaderSize = 14;

// The DIB of a bitmap file, after the "BM" file header that says where the pixels start.
DibDecoder FileDib(const QByteArray& bytes, DecodeLimits limits) {
    const ByteReader file(bytes, InvalidBitmap());
    file.Require(file.Has(0, kFileHeaderSize), "file header cut short");
    file.Require(bytes.startsWith("BM"), "no BM signature");
    const qint64 pixelOffset = file.U32(10);
    const ByteReader dib = file.Slice(kFileHeaderSize, file.Size() - kFileHeaderSize);
    // Some writers leave the offset at zero: the pixels then follow the colour table.
    return DibDecoder(
        dib, pixelOffset == 0 ? DibDecoder::kPixelsAfterColourTable : pixelOffset - kFileHeaderSize,
        DibDecoder::Kind::File, limits);
}

void MakeColourTransparent(QImage& image, QRgb key) {
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == key) {
                line[x] = 0;
            }
        }
    }
}

} // namespace

const TGraphicClass& TBitmap::Class() {
    static const TGraphicClass cls{QStringLiteral("TBitmap"),
                                   [] { return std::make_unique<TBitmap>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
    return std::make_unique<TBitmap>(*this);
}

// Checks the headers and the whole pixel data now, so that drawing cannot meet a fault.
void TBitmap::LoadFromBytes(const QByteArray& bytes) {
    const DibDecoder dib = FileDib(bytes, Limits());
    SetBytes(bytes);
    width_ = dib.Width();
    height_ = dib.Height();
    decoded_ = QImage();
}

void TBitmap::SetTransparent(bool value) {
    if (value != Transparent()) {
        decoded_ = QImage();
    }
    TGraphic::SetTransparent(value);
}

const QImage& TBitmap::Image() const {
    if (!Empty() && (decoded_.isNull() || decodedTransparent_ != Transparent())) {
        const DibDecoder dib = FileDib(Bytes(), Limits());
        bool alphaUsed = false;
        QImage image = dib.Decode(&alphaUsed);
        if (Transparent() && !image.isNull()) {
            const QRgb key =
                dib.BitCount() == 1 ? qRgb(255, 255, 255) : image.pixel(0, image.height() - 1);
            MakeColourTransparent(image, key);
        }
        // Opaque and fully transparent pixels read the same in both forms: no conversion.
        if (alphaUsed) {
            image.convertTo(QImage::Format_ARGB32_Premultiplied);
        } else {
            image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        }
        decoded_ = image;
        decodedTransparent_ = Transparent();
    }
    return decoded_;
}

void TBitmap::Draw(QPainter& painter, const QRect& rect) const {
    const QImage& image = Image();
    if (!image.isNull()) {
        painter.drawImage(rect, image);
    }
}

void TBitmap::ClearDecoded() {
    width_ = height_ = 0;
    decoded_ = QImage();
}
