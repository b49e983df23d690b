/*
 * Loads a bitmap by checking it without keeping pixels, and decodes later from the stored bytes.
 * Decode builds a self-contained job that Image runs at once and DecodeAhead queues for the
 * workers; both go through decoded_. Draws at a reduced size go through reduced_, which uses the
 * same job and falls back on Image where no copy serves. Transparency is written into the pixels,
 * so decodedTransparent_ records the setting the whole pixels were decoded with, and it must be
 * set before a decode starts.
 */
#include "graphics/TBitmap.h"
#include "base/Exception.h"
#include "codecs/ByteReader.h"
#include "codecs/DibDecoder.h"
#include "graphics/PixelCache.h"
#include <QPainter>
#include <exception>

namespace {

const QString& InvalidBitmap() {
    static const QString message = QStringLiteral("ビットマップイメージが不正です");
    return message;
}

constexpr qint64 kFileHeaderSize = 14;

// The DIB of a bitmap file, after the "BM" file header that says where the pixels start.
DibDecoder FileDib(const QByteArray& bytes, DecodeLimits limits) {
    const ByteReader file(bytes, InvalidBitmap());
    // Comes before any field is read: the offset at bytes 10 to 13 and the slice after the header
    // both rely on these 14 bytes.
    file.Require(file.Has(0, kFileHeaderSize), "file header cut short");
    file.Require(bytes.startsWith("BM"), "no BM signature");
    // Counted from the start of the file, while the decoder is given the DIB alone. The header's
    // 14 bytes therefore come off below: 54 becomes 40.
    const qint64 pixelOffset = file.U32(10);
    const ByteReader dib = file.Slice(kFileHeaderSize, file.Size() - kFileHeaderSize);
    // Some writers leave the offset at zero: the pixels then follow the colour table.
    return DibDecoder(
        dib, pixelOffset == 0 ? DibDecoder::kPixelsAfterColourTable : pixelOffset - kFileHeaderSize,
        DibDecoder::Kind::File, limits);
}

// Compares all 32 bits, alpha included, so a pixel of the same colour with another alpha stays.
// The 0 written is transparent black, which is also valid when premultiplied.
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
    // Throws on a bad file before any member changes, so a failed load leaves the old picture in
    // place.
    const DibDecoder dib = FileDib(bytes, Limits());
    SetBytes(bytes);
    width_ = dib.Width();
    height_ = dib.Height();
    decoded_.Clear();
}

void TBitmap::SetTransparent(bool value) {
    // Setting the same value again keeps the pixels. The comparison needs the old setting, so the
    // base class is called last.
    if (value != Transparent()) {
        decoded_.Clear();
        reduced_.Clear();
    }
    TGraphic::SetTransparent(value);
}

qint64 TBitmap::PixelBytes() const {
    return PixelCache::BytesOf(width_, height_, 4);
}

// Decodes a copy of the bytes with the transparency of now; bytes that loaded decode
// again, and should they fail all the same the picture draws nothing.
std::function<QImage()> TBitmap::Decode() const {
    // The job holds its own bytes and setting and no pointer to the picture, so it can run on a
    // worker while the picture changes or goes away.
    return [bytes = Bytes(), transparent = Transparent()] {
        try {
            const DibDecoder dib = FileDib(bytes, Limits());
            bool alphaUsed = false;
            QImage image = dib.Decode(&alphaUsed);
            if (transparent && !image.isNull()) {
                // QImage counts rows from the top, so the bottom-left pixel is in row height - 1.
                // The key is taken and matched before the conversion below, since premultiplying
                // changes the colour values of partly transparent pixels.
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
            return image;
        } catch (const std::exception&) {
            return QImage();
        }
    };
}

QImage TBitmap::Image() const {
    if (Empty()) {
        return QImage();
    }
    // Drops pixels, and a recorded failure too, that belong to the other transparency setting.
    if (decodedTransparent_ != Transparent()) {
        decoded_.Clear();
    }
    QImage image = decoded_.Wait();
    // Null without a failure means the pixels were never decoded or have been given back, so they
    // are decoded here and now. After a failure the picture stays null instead of trying at every
    // draw.
    if (image.isNull() && !decoded_.Failed()) {
        decodedTransparent_ = Transparent();
        image = decoded_.DecodeNow(PixelBytes(), Decode());
    }
    return image;
}

qint64 TBitmap::DecodeCost(const QRect&, const QRect& visible) const {
    if (Empty() || visible.isEmpty()) {
        return 0;
    }
    // Pixels held or on their way with the other setting do not count, because Image would discard
    // them. The cost is for the whole picture, however little of it is visible.
    const bool current = decodedTransparent_ == Transparent();
    if (current && (decoded_.Pending() || decoded_.Failed() || !decoded_.Find().isNull())) {
        return 0;
    }
    return PixelBytes();
}

void TBitmap::DecodeAhead(const QRect& rect, const QRect& visible) const {
    if (DecodeCost(rect, visible) > 0) {
        // Set before the job starts; otherwise Image would find a mismatch, clear the pending
        // decode and do the work again.
        decodedTransparent_ = Transparent();
        decoded_.Start(PixelBytes(), Decode(), DecodeJob::Priority::Paint);
    }
}

QImage TBitmap::PixelsFor(QSize drawn) const {
    if (Empty()) {
        return Image();
    }
    // Passes decoded_ itself, not a copy, so that the whole pixels can be given back once the
    // reduced copy is made. Image is called only when drawn is over half the size or empty.
    return reduced_.PixelsFor(QSize(width_, height_), drawn, decoded_, PixelBytes(), Decode(),
                              [this] { return Image(); });
}

qint64 TBitmap::ReducedDecodeCost(QSize drawn) const {
    // Passes on the -1 that means no reduced copy serves this size.
    return Empty() ? 0 : reduced_.CostFor(QSize(width_, height_), drawn, decoded_, PixelBytes());
}

void TBitmap::DecodeReducedAhead(QSize drawn) const {
    if (!Empty()) {
        reduced_.StartFor(QSize(width_, height_), drawn, decoded_, PixelBytes(), Decode());
    }
}

void TBitmap::Draw(QPainter& painter, const QRect& rect) const {
    const QImage image = Image();
    if (!image.isNull()) {
        painter.drawImage(rect, image);
    }
}

void TBitmap::ClearDecoded() {
    // The sizes go with the pixels, so that an emptied picture reports 0 x 0.
    width_ = height_ = 0;
    decoded_.Clear();
    reduced_.Clear();
}
