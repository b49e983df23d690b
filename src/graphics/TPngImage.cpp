#include "graphics/TPngImage.h"
#include "codecs/ExifOrientation.h"
#include "codecs/PngDecoder.h"
#include "graphics/PixelCache.h"
#include <QPainter>

const TGraphicClass& TPngImage::Class() {
    static const TGraphicClass cls{QStringLiteral("TPngImage"),
                                   [] { return std::make_unique<TPngImage>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TPngImage::Clone() const {
    return std::make_unique<TPngImage>(*this);
}

namespace {

// Room in the pixel cache taken, without giving anything back, for pixels being decoded:
// given up again when they are handed over or the decode fails.
class FreeRoom {
public:
    explicit FreeRoom(qint64 bytes)
        : key_(PixelCache::Instance().NewKey()),
          taken_(bytes > 0 && PixelCache::Instance().ReserveInFreeRoom(key_, bytes)) {}
    ~FreeRoom() { Release(); }
    FreeRoom(const FreeRoom&) = delete;
    FreeRoom& operator=(const FreeRoom&) = delete;

    bool Taken() const { return taken_; }
    // Gives the room up, for the pixels to take it.
    void Release() {
        if (taken_) {
            PixelCache::Instance().Remove(key_);
            taken_ = false;
        }
    }

private:
    quint64 key_;
    bool taken_;
};

} // namespace

// A picture file is shown right after it is chosen: its pixels are kept from the check.
void TPngImage::LoadFromBytes(const QByteArray& bytes) {
    Load(bytes, Keep::Always);
}

// The whole picture is checked; where the pixels are not kept the check runs row by row and
// the first draw decodes again, so a board being loaded does not hold the pixels of every
// picture at once.
void TPngImage::Load(const QByteArray& bytes, Keep keep) {
    PngDecoder decoder(bytes, Limits());
    const PngDecoder::Header header = decoder.ReadChunks();
    const qint64 pixelBytes = PixelCache::BytesOf(header.width, header.height, 4);
    if (keep == Keep::Always) {
        PixelCache::Instance().MakeRoomFor(pixelBytes);
    }
    FreeRoom room(keep == Keep::InFreeRoom ? pixelBytes : 0);
    QImage pixels;
    if (keep == Keep::Always || room.Taken()) {
        pixels = decoder.Decode();
        // Only a kept decode fails for want of memory: a stored picture is then checked.
        if (pixels.isNull() && (keep == Keep::Always || !decoder.Check())) {
            PngDecoder::FailInvalidContent();
        }
    } else if (!decoder.Check()) {
        PngDecoder::FailInvalidContent();
    }
    const bool keepPixels = !pixels.isNull();
    SetBytes(bytes);
    const QSize upright =
        ExifOrientation::UprightSize(int(header.width), int(header.height), header.orientation);
    width_ = upright.width();
    height_ = upright.height();
    reduced_.Clear();
    if (keepPixels) {
        room.Release();
        pixels_.Set(std::move(pixels));
    } else {
        pixels_.Clear();
    }
}

qint64 TPngImage::PixelBytes() const {
    return PixelCache::BytesOf(width_, height_, 4);
}

// Decodes from a copy of the bytes, which were walked when the picture was loaded.
std::function<QImage()> TPngImage::Decoder() const {
    return [bytes = Bytes()] {
        PngDecoder decoder(bytes, Limits());
        decoder.TrustChunks();
        return decoder.Decode();
    };
}

qint64 TPngImage::DecodeCost(const QRect&, const QRect& visible) const {
    if (Empty() || visible.isEmpty() || pixels_.Pending() || pixels_.Failed() ||
        !pixels_.Find().isNull()) {
        return 0;
    }
    return PixelBytes();
}

void TPngImage::DecodeAhead(const QRect& rect, const QRect& visible) const {
    if (DecodeCost(rect, visible) > 0) {
        pixels_.Start(PixelBytes(), Decoder(), DecodeJob::Priority::Paint);
    }
}

QImage TPngImage::Pixels() const {
    if (Empty()) {
        return QImage();
    }
    QImage pixels = pixels_.Wait();
    if (pixels.isNull() && !pixels_.Failed()) {
        pixels = pixels_.DecodeNow(PixelBytes(), Decoder());
    }
    return pixels;
}

QImage TPngImage::PixelsFor(QSize drawn) const {
    if (Empty()) {
        return Pixels();
    }
    return reduced_.PixelsFor(QSize(width_, height_), drawn, pixels_, PixelBytes(), Decoder(),
                              [this] { return Pixels(); });
}

qint64 TPngImage::ReducedDecodeCost(QSize drawn) const {
    return Empty() ? 0 : reduced_.CostFor(QSize(width_, height_), drawn, pixels_, PixelBytes());
}

void TPngImage::DecodeReducedAhead(QSize drawn) const {
    if (!Empty()) {
        reduced_.StartFor(QSize(width_, height_), drawn, pixels_, PixelBytes(), Decoder());
    }
}

void TPngImage::Draw(QPainter& painter, const QRect& rect) const {
    const QImage pixels = Pixels();
    if (!pixels.isNull()) {
        painter.drawImage(rect, pixels);
    }
}

void TPngImage::ClearDecoded() {
    width_ = height_ = 0;
    pixels_.Clear();
    reduced_.Clear();
}
