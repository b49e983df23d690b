/*
 * Owns at most one graphic and reports each replacement through OnChange, after the new graphic is
 * in place.
 */
#include "platform/TPicture.h"
#include "platform/Exception.h"
#include "platform/TPictureFormatTable.h"

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
    graphic_ = std::move(graphic);
    Changed();
}

int TPicture::Width() const {
    // A picture without a graphic measures 0 by 0.
    return graphic_ ? graphic_->Width() : 0;
}
int TPicture::Height() const {
    return graphic_ ? graphic_->Height() : 0;
}

void TPicture::Changed() {
    if (OnChange) {
        OnChange();
    }
}

void TPicture::Assign(const TPicture& source) {
    // The clone is made before the old graphic is released, so assigning a picture to itself
    // works.
    SetGraphic(source.graphic_ ? source.graphic_->Clone() : nullptr);
}

void TPicture::LoadFromFile(const QString&) {
    throw EInvalidGraphic(QStringLiteral("not yet"));
}

qint64 TPicture::DataBlockSize() const {
    return 0;
}
void TPicture::WriteDataBlock(TStream&) const {}
void TPicture::ReadDataBlock(QByteArray) {}
