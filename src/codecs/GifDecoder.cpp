/*
 * giflib pulls the bytes through a read callback while ReadFrame drives it record by record: skip
 * to the first image, read its descriptor, then take its lines one at a time. Only the part of the
 * frame that lies on the logical screen is stored, with its place given by origin. Colours are
 * resolved through a 256-entry table built beforehand. Failures become exceptions, and GifReader
 * closes the giflib handle on the way out.
 */
#include "codecs/GifDecoder.h"
#include "base/Exception.h"
#include "codecs/HugePageImage.h"
#include <QRect>
#include <algorithm>
#include <array>
#include <cstring>
#include <gif_lib.h>
#include <vector>

namespace {

EInvalidGraphic BadSignature() {
    return EInvalidGraphic(QStringLiteral("GIF のシグネチャが無効です"));
}

EInvalidGraphic InvalidData() {
    return EInvalidGraphic(QStringLiteral("GIF データが無効です"));
}

struct MemorySource {
    const unsigned char* data;
    qint64 size;
    qint64 position;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<MemorySource*>(gif->UserData);
    // Near the end this returns fewer bytes than asked for, which giflib takes as a read error:
    // with 10 bytes left and a length of 255, it copies 10. The position never passes size.
    const qint64 count = std::clamp<qint64>(source->size - source->position, 0, length);
    std::memcpy(out, source->data + source->position, size_t(count));
    source->position += count;
    return int(count);
}

class GifReader {
public:
    explicit GifReader(MemorySource& source) {
        int error = 0;
        // giflib keeps the address of source as UserData, so the source has to outlive this
        // reader; ReadFrame declares it first for that reason.
        gif_ = DGifOpen(&source, ReadFromMemory, &error);
        if (gif_ == nullptr) {
            throw InvalidData();
        }
    }
    ~GifReader() {
        int error = 0;
        DGifCloseFile(gif_, &error);
    }
    GifReader(const GifReader&) = delete;
    GifReader& operator=(const GifReader&) = delete;

    GifFileType* operator->() const { return gif_; }
    GifFileType* get() const { return gif_; }

private:
    GifFileType* gif_ = nullptr;
};

void Check(int result) {
    if (result == GIF_ERROR) {
        throw InvalidData();
    }
}

// Reads the records before the first image; the last graphic control block seen there
// belongs to that image.
GraphicsControlBlock SkipToFirstImage(const GifReader& gif) {
    GraphicsControlBlock control{};
    // The zeroed struct would name index 0 as transparent, so a picture without a control block
    // needs this value.
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    for (;;) { // every record consumes input, so the data's end ends the loop
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        Check(DGifGetRecordType(gif.get(), &type));
        if (type == IMAGE_DESC_RECORD_TYPE) {
            return control;
        }
        if (type != EXTENSION_RECORD_TYPE) {
            throw InvalidData(); // the trailer before any image, or an unknown record
        }
        int code = 0;
        GifByteType* block = nullptr;
        Check(DGifGetExtension(gif.get(), &code, &block));
        // block[0] is the sub-block's length and the data starts one byte later. A control block
        // of another length is skipped, leaving control as it was.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] == 4) {
            DGifExtensionToGCB(4, block + 1, &control);
        }
        // The remaining sub-blocks have to be read up to the terminator, or the next record type
        // would be taken from the middle of the extension.
        while (block != nullptr) {
            Check(DGifGetExtensionNext(gif.get(), &block));
        }
    }
}

// The frame's colours as QRgb; indices beyond the colour map are black, the transparent
// index is fully transparent.
std::array<QRgb, 256> Palette(const ColorMapObject* map, int transparentIndex) {
    std::array<QRgb, 256> palette;
    // Filling all 256 entries means any byte from a line is a valid index, even with a short
    // colour map or none.
    palette.fill(qRgb(0, 0, 0));
    const int count = map != nullptr ? std::clamp(map->ColorCount, 0, 256) : 0;
    for (int i = 0; i < count; ++i) {
        const GifColorType& c = map->Colors[i];
        palette[size_t(i)] = qRgb(c.Red, c.Green, c.Blue);
    }
    if (transparentIndex >= 0 && transparentIndex < 256) {
        palette[size_t(transparentIndex)] = qRgba(0, 0, 0, 0);
    }
    return palette;
}

// The frame row that the n-th stored line holds.
int FrameRow(int line, int height, bool interlaced) {
    if (!interlaced) {
        return line;
    }
    static constexpr int starts[] = {0, 4, 2, 1};
    static constexpr int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int rows =
            height > starts[pass] ? (height - starts[pass] + steps[pass] - 1) / steps[pass] : 0;
        if (line < rows) {
            return starts[pass] + line * steps[pass];
        }
        line -= rows;
    }
    // The passes together hold height rows, so a line from 0 to height - 1 has returned before
    // this.
    return -1;
}

GifDecoder::FirstFrame ReadFrame(const QByteArray& bytes, DecodeLimits limits) {
    MemorySource source{reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(), 0};
    GifReader gif(source);
    const GraphicsControlBlock control = SkipToFirstImage(gif);
    Check(DGifGetImageDesc(gif.get()));
    const GifImageDesc& desc = gif->Image;
    const qint64 left = desc.Left, top = desc.Top, width = desc.Width, height = desc.Height;
    if (!limits.Allows(width, height)) {
        throw InvalidData();
    }
    // A screen of no size takes the frame's extent, as viewers do.
    const qint64 screenWidth = gif->SWidth > 0 ? gif->SWidth : left + width;
    const qint64 screenHeight = gif->SHeight > 0 ? gif->SHeight : top + height;
    // Frame and screen are checked separately because either may be larger than the other.
    if (!limits.Allows(screenWidth, screenHeight)) {
        throw InvalidData();
    }
    GifDecoder::FirstFrame frame;
    frame.screenWidth = int(screenWidth);
    frame.screenHeight = int(screenHeight);
    // A frame 20 wide at column 90 of a screen 100 wide keeps 10 columns. One wholly off the
    // screen gives an empty rectangle, and visible stays a null image.
    const QRect onScreen = QRect(int(left), int(top), int(width), int(height))
                               .intersected(QRect(0, 0, frame.screenWidth, frame.screenHeight));
    frame.origin = onScreen.topLeft();
    const int transparent = control.TransparentColor;
    const auto palette =
        Palette(desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap, transparent);
    if (!onScreen.isEmpty()) {
        frame.visible = HugePageImage::Allocate(onScreen.width(), onScreen.height(),
                                                transparent >= 0 ? QImage::Format_ARGB32
                                                                 : QImage::Format_RGB32);
        if (frame.visible.isNull()) {
            throw InvalidData();
        }
    }
    std::vector<GifPixelType> line(size_t(width), 0);
    for (int n = 0; n < int(height); ++n) {
        // Every line is decoded, even one that is not shown, because the compressed data can only
        // be read in sequence. Damage in a hidden line therefore fails the picture too.
        Check(DGifGetLine(gif.get(), line.data(), int(width)));
        // The stored line becomes a frame row, then a screen row, then a row of visible.
        const int y = int(top) + FrameRow(n, int(height), desc.Interlace) - onScreen.top();
        if (onScreen.isEmpty() || y < 0 || y >= onScreen.height()) {
            continue;
        }
        auto* out = reinterpret_cast<QRgb*>(frame.visible.scanLine(y));
        const GifPixelType* in = line.data() + (onScreen.left() - left);
        for (int x = 0; x < onScreen.width(); ++x) {
            out[x] = palette[in[x]];
        }
    }
    return frame;
}

} // namespace

GifDecoder::FirstFrame GifDecoder::ReadFirstFrame(const QByteArray& bytes, DecodeLimits limits) {
    // giflib reports data shorter than its header differently from a wrong signature.
    if (bytes.size() < 6 || !bytes.startsWith("GIF")) {
        throw BadSignature();
    }
    return ReadFrame(bytes, limits);
}
