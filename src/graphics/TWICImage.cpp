#include "graphics/TWICImage.h"
#include "codecs/TiffDecoder.h"
#include "streams/TStream.h"
#include <QPainter>

const TGraphicClass& TWICImage::Class() {
    static const TGraphicClass cls{QStringLiteral("TWICImage"),
                                   [] { return std::make_unique<TWICImage>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TWICImage::Clone() const {
    return std::make_unique<TWICImage>(*this);
}

// Decoding at load checks every strip, so a damaged file fails here and not while drawing.
void TWICImage::LoadFromBytes(const QByteArray& bytes) {
    QImage image = TiffDecoder::Decode(bytes);
    bytes_ = bytes;
    image_ = std::move(image);
}

void TWICImage::Draw(QPainter& painter, const QRect& rect) const {
    if (!image_.isNull()) {
        painter.drawImage(rect, image_);
    }
}

void TWICImage::WriteData(TStream& stream) const {
    stream.WriteBuffer(bytes_.constData(), bytes_.size());
}

void TWICImage::ReadData(QByteArray data) {
    if (data.isEmpty()) {
        bytes_.clear();
        image_ = QImage();
        return;
    }
    LoadFromBytes(data);
}
