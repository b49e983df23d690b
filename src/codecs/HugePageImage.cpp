#include "codecs/HugePageImage.h"
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__linux__)
namespace {

constexpr size_t kHugePage = size_t(2) << 20;

// One picture's mapping, unmapped or kept for reuse when its last image copy goes.
struct Mapping {
    void* start = nullptr;
    size_t length = 0;
    bool huge = false;
};

// Mappings given back lately, kept for the next pictures of their size or less: decodes
// that follow one another as pictures give back their pixels then reuse memory already
// paged in instead of faulting in fresh pages. At most HugePageImage::kKeptBytes are kept.
class MappingPool {
public:
    static MappingPool& Instance() {
        static MappingPool pool;
        return pool;
    }

    // The shortest kept mapping of length or more, its pages past length given back (the
    // address space past them stays the mapping's).
    Mapping Take(size_t length, bool huge) {
        Mapping found;
        {
            const std::lock_guard lock(mutex_);
            auto best = kept_.end();
            for (auto it = kept_.begin(); it != kept_.end(); ++it) {
                if (it->huge == huge && it->length >= length &&
                    (best == kept_.end() || it->length < best->length)) {
                    best = it;
                }
            }
            if (best == kept_.end()) {
                return {};
            }
            found = *best;
            keptBytes_ -= found.length;
            kept_.erase(best);
        }
        if (found.length > length) {
            madvise(static_cast<char*>(found.start) + length, found.length - length, MADV_DONTNEED);
        }
        return found;
    }

    void Give(const Mapping& mapping) {
        {
            const std::lock_guard lock(mutex_);
            if (keptBytes_ + mapping.length <= size_t(HugePageImage::kKeptBytes)) {
                kept_.push_back(mapping);
                keptBytes_ += mapping.length;
                return;
            }
        }
        munmap(mapping.start, mapping.length);
    }

private:
    std::mutex mutex_;
    std::vector<Mapping> kept_;
    size_t keptBytes_ = 0;
};

void Unmap(void* info) {
    const std::unique_ptr<Mapping> mapping(static_cast<Mapping*>(info));
    MappingPool::Instance().Give(*mapping);
}

// length bytes, whole pages, aligned to alignment (a power of two, a multiple of the page
// size or 0 for none); the slack around the aligned part is given back at once.
Mapping Map(size_t length, size_t alignment) {
    const size_t slack = alignment;
    if (length > std::numeric_limits<size_t>::max() - slack) {
        return {};
    }
    void* mapped =
        mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return {};
    }
    auto* base = static_cast<char*>(mapped);
    char* start = base;
    if (alignment > 0) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(base);
        start = base + ((alignment - at % alignment) % alignment);
        if (start > base) {
            munmap(base, size_t(start - base));
        }
        const size_t after = size_t(base + length + slack - (start + length));
        if (after > 0) {
            munmap(start + length, after);
        }
    }
    return {start, length, alignment > 0};
}

} // namespace
#endif

QImage HugePageImage::Allocate(int width, int height, QImage::Format format) {
#if defined(__linux__)
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (width > 0 && height > 0 && depth > 0 &&
        qint64(width) <= (std::numeric_limits<qint64>::max() / depth - 31)) {
        // QImage's own line alignment: whole 32-bit words.
        const qint64 lineBytes = (qint64(width) * depth + 31) / 32 * 4;
        const qint64 bytes = lineBytes * height;
        if (lineBytes <= std::numeric_limits<int>::max() && bytes / height == lineBytes &&
            bytes >= kMinMappedBytes && bytes <= std::numeric_limits<qsizetype>::max() / 2) {
            const bool huge = bytes >= kMinBytes;
            const size_t page = huge ? kHugePage : size_t(4096);
            const size_t rounded = (size_t(bytes) + page - 1) / page * page;
            Mapping mapping = MappingPool::Instance().Take(rounded, huge);
            if (mapping.start == nullptr) {
                mapping = Map(rounded, huge ? kHugePage : 0);
            }
            if (mapping.start == nullptr) {
                return QImage();
            }
#if defined(MADV_HUGEPAGE)
            // Only advice: without huge pages the memory is used as it is. The last part
            // short of a whole huge page stays in small pages, so that no picture holds
            // more than its own bytes once they are written.
            if (huge) {
                madvise(mapping.start, size_t(bytes) / kHugePage * kHugePage, MADV_HUGEPAGE);
            }
#endif
            auto owned = std::make_unique<Mapping>(mapping);
            QImage image(static_cast<uchar*>(mapping.start), width, height, qsizetype(lineBytes),
                         format, Unmap, owned.get());
            if (image.isNull()) {
                munmap(mapping.start, mapping.length);
                return image;
            }
            static_cast<void>(owned.release()); // the image owns it now, freed by Unmap
            return image;
        }
    }
#endif
    return QImage(width, height, format);
}
