#include "codecs/HugePageImage.h"
#include <cstdlib>
#include <limits>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

void FreePixels(void* pixels) {
    std::free(pixels);
}

} // namespace

QImage HugePageImage::Allocate(int width, int height, QImage::Format format) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (width > 0 && height > 0 && depth > 0 &&
        qint64(width) <= (std::numeric_limits<qint64>::max() / depth - 31)) {
        // QImage's own line alignment: whole 32-bit words.
        const qint64 lineBytes = (qint64(width) * depth + 31) / 32 * 4;
        const qint64 bytes = lineBytes * height;
        if (lineBytes <= std::numeric_limits<int>::max() && bytes / height == lineBytes &&
            bytes >= kMinBytes && bytes <= std::numeric_limits<qsizetype>::max() / 2) {
            const size_t rounded = (size_t(bytes) + kHugePage - 1) / kHugePage * kHugePage;
            void* pixels = std::aligned_alloc(kHugePage, rounded);
            if (pixels == nullptr) {
                return QImage();
            }
            // Only advice: without huge pages the memory is used as it is. The last part
            // short of a whole huge page stays in small pages, so that no picture holds
            // more than its own bytes once they are written.
            const size_t whole = size_t(bytes) / kHugePage * kHugePage;
            madvise(pixels, whole, MADV_HUGEPAGE);
            QImage image(static_cast<uchar*>(pixels), width, height, qsizetype(lineBytes), format,
                         FreePixels, pixels);
            if (image.isNull()) {
                std::free(pixels);
            }
            return image;
        }
    }
#endif
    return QImage(width, height, format);
}
