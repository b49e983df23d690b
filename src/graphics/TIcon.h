#pragma once
// An icon picture (ICO): the entry closest to the system's icon size is shown. The file's
// bytes are the board file's data, up to the end of the block.
#include "codecs/IcoDecoder.h"
#include "graphics/ImageGraphic.h"
#include "graphics/TPictureFormatTable.h"

class TIcon : public ImageGraphic {
public:
    static const TGraphicClass& Class();

    TIcon() : ImageGraphic(DataForm::ToBlockEnd, IcoDecoder::Decode) {}

    QString ClassName() const override { return Class().name; }
    std::unique_ptr<TGraphic> Clone() const override;
    // Fails with the icon message.
    void LoadFromBytes(const QByteArray& bytes) override;
    // An icon draws with its own mask or alpha, whatever the control showing it is set to.
    bool KeepsOwnTransparency() const override { return true; }
};
