#include "codecs/TiffDecoder.h"
#include "codecs/IccTransform.h"
#include "codecs/TiffFailure.h"
#include "codecs/TiffLayout.h"
#include "codecs/TiffRgbaReader.h"
#include "codecs/TiffSampleReader.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <tiffio.h>

namespace {

// The file as libtiff sees it: a read-only stream over the loaded bytes.
struct MemoryFile {
    const char* data = nullptr;
    toff_t size = 0;
    toff_t position = 0;
};

MemoryFile& FileOf(thandle_t handle) {
    return *static_cast<MemoryFile*>(handle);
}

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t count) {
    MemoryFile& file = FileOf(handle);
    // A seek may have left the position past the end, and the unsigned subtraction below would
    // then wrap. Near the end the count is cut short: at 90 of 100 bytes, a request for 20 copies
    // 10.
    if (count <= 0 || file.position >= file.size) {
        return 0;
    }
    const toff_t n = std::min<toff_t>(toff_t(count), file.size - file.position);
    std::memcpy(buffer, file.data + file.position, size_t(n));
    file.position += n;
    return tmsize_t(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
    return 0;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    MemoryFile& file = FileOf(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) {
        base = file.position;
    } else if (whence == SEEK_END) {
        base = file.size;
    }
    // A sum that would wrap is refused and the position stays where it was.
    if (offset > std::numeric_limits<toff_t>::max() - base) {
        return toff_t(-1);
    }
    file.position = base + offset; // past the end is allowed; reads there give nothing
    return file.position;
}

// The bytes belong to the caller, so there is nothing to release.
int CloseProc(thandle_t) {
    return 0;
}

toff_t SizeProc(thandle_t handle) {
    return FileOf(handle).size;
}

// Zero tells libtiff that the stream cannot be mapped, which leaves ReadProc as the way to the
// bytes.
int MapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// Errors end the read through the calls' results; the texts themselves are not shown.
int SilentHandler(TIFF*, void*, const char*, const char*, va_list) {
    // A nonzero result marks the message as handled, so libtiff does not pass it on to the global
    // handlers.
    return 1;
}

// These handlers are shared by the whole process, so they are cleared once, even when several
// threads decode together. The handlers set in MakeOptions belong to a single open file.
void SilenceGlobalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

using OptionsPtr = std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)>;
using TiffPtr = std::unique_ptr<TIFF, decltype(&TIFFClose)>;

OptionsPtr MakeOptions(DecodeLimits limits) {
    OptionsPtr options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options) {
        FailInvalidTiff();
    }
    // Caps any single allocation by libtiff at four bytes per permitted pixel: a limit of
    // 1,000,000 pixels gives 4,000,000 bytes. A tag claiming a huge strip then fails instead of
    // taking the memory.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(limits.maxPixels * 4));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), SilentHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), SilentHandler, nullptr);
    return options;
}

} // namespace

QImage TiffDecoder::Decode(const QByteArray& bytes, DecodeLimits limits) {
    SilenceGlobalHandlers();
    MemoryFile file{bytes.constData(), toff_t(bytes.size()), 0};
    const OptionsPtr options = MakeOptions(limits);
    // "m": no mapping, so libtiff never works inside the caller's bytes.
    const TiffPtr tiff(TIFFClientOpenExt("picture", "rm", &file, ReadProc, WriteProc, SeekProc,
                                         CloseProc, SizeProc, MapProc, UnmapProc, options.get()),
                       TIFFClose);
    if (!tiff) {
        FailInvalidTiff();
    }
    const qint64 maxPixels = limits.maxPixels;
    const TiffLayout layout = TiffLayout::Read(tiff.get(), limits);
    QImage pixels = layout.throughRgba
                        ? TiffRgbaReader::Read(tiff.get(), layout, bytes.size(), maxPixels)
                        : TiffSampleReader::Read(tiff.get(), layout, bytes.size(), maxPixels);
    // RGB (and palette) colours of an RGB profile are converted to sRGB; CMYK inks were
    // converted by their own profile as they were read.
    if (layout.throughRgba || layout.model != TiffLayout::Model::Cmyk) {
        if (const auto transform =
                IccTransform::ToSrgb(layout.iccProfile, IccTransform::Input::Argb32Premultiplied)) {
            transform->ConvertRows(pixels, 0, pixels.height());
        }
    }
    return pixels;
}
