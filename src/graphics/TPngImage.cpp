#include "graphics/TPngImage.h"
#include "codecs/PngDecoder.h"
#include <QPainter>

const TGraphicClass& TPngImage::Class() {
    static const TGraphicClass cls{QStringLiteral("TPngImage"),
                                   [] { return std::make_unique<TPngImage>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TPngImage::Clone() const {
    return std::make_unique<TPngImage>(*this);
}

// A picture file is shown right after it is chosen: its pixels are kept from the check.
void TPngImage::LoadFromBytes(const QByteArray& bytes) {
    Load(bytes, true);
}

// The whole picture is checked; with keepPixels the decoded pixels stay, otherwise the
// check runs row by row and the first draw decodes again, so a board being loaded does not
// hold the pixels of every picture at once.
void TPngImage::Load(const QByteArray& bytes, bool keepPixels) {
    PngDecoder decoder(bytes, Limits());
    const PngDecoder::Header header = decoder.ReadChunks();
    QImage pixels;
    if (keepPixels) {
        pixels = decoder.Decode();
        if (pixels.isNull()) {
            PngDecoder::FailInvalidContent();
        }
    } else if (!decoder.Check()) {
        PngDecoder::FailInvalidContent();
    }
    SetBytes(bytes);
    width_ = int(header.width);
    height_ = int(header.height);
    pixels_ = std::move(pixels);
    decodeTried_ = keepPixels;
}

void TPngImage::Draw(QPainter& painter, const QRect& rect) const {
    if (!decodeTried_ && !Empty()) {
        decodeTried_ = true;
        PngDecoder decoder(Bytes(), Limits());
        decoder.TrustChunks(); // walked when the picture was loaded
        pixels_ = decoder.Decode();
    }
    if (!pixels_.isNull()) {
        painter.drawImage(rect, pixels_);
    }
}

void TPngImage::ClearDecoded() {
    width_ = height_ = 0;
    pixels_ = QImage();
    decodeTried_ = false;
}
