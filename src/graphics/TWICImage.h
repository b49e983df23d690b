#pragma once
// A picture read through the system's imaging codecs; here it serves TIFF files, the first
// picture of the file shown with its alpha as it stands. The file's bytes are the board
// file's data, up to the end of the block.
#include "graphics/ImageGraphic.h"
#include "graphics/TPictureFormatTable.h"

class TWICImage : public ImageGraphic {
public:
    static const TGraphicClass& Class();

    TWICImage() : ImageGraphic(DataForm::ToBlockEnd) {}

    QString ClassName() const override { return Class().name; }
    std::unique_ptr<TGraphic> Clone() const override;
    // Decodes every strip now, so a damaged file fails here, with the image message, and
    // not while drawing.
    void LoadFromBytes(const QByteArray& bytes) override;
};
