#include "graphics/TIcon.h"
#include "codecs/IcoDecoder.h"
#include "streams/TStream.h"
#include <QPainter>

const TGraphicClass& TIcon::Class() {
    static const TGraphicClass cls{QStringLiteral("TIcon"),
                                   [] { return std::make_unique<TIcon>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TIcon::Clone() const {
    return std::make_unique<TIcon>(*this);
}

void TIcon::LoadFromBytes(const QByteArray& bytes) {
    QImage image = IcoDecoder::Decode(bytes);
    bytes_ = bytes;
    image_ = std::move(image);
}

void TIcon::Draw(QPainter& painter, const QRect& rect) const {
    if (!image_.isNull()) {
        painter.drawImage(rect, image_);
    }
}

void TIcon::WriteData(TStream& stream) const {
    stream.WriteBuffer(bytes_.constData(), bytes_.size());
}

void TIcon::ReadData(QByteArray data) {
    if (data.isEmpty()) {
        bytes_.clear();
        image_ = QImage();
        return;
    }
    LoadFromBytes(data);
}
