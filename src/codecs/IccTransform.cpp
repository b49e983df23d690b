#include "codecs/IccTransform.h"
#include <QHashFunctions>
#include <algorithm>
#include <deque>
#include <lcms2.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Transforms kept for the profiles met most recently.
constexpr size_t kCachedTransforms = 16;
// A conversion of more pixels than this is split over several threads.
constexpr qsizetype kPixelsPerThread = qsizetype(1) << 20;
constexpr unsigned kMaxThreads = 8;

cmsUInt32Number InputFormat(IccTransform::Input input) {
    switch (input) {
    case IccTransform::Input::Rgb32:
        return TYPE_BGRA_8;
    case IccTransform::Input::Argb32Premultiplied:
        return TYPE_BGRA_8_PREMUL;
    case IccTransform::Input::Cmyk:
        return TYPE_CMYK_8;
    case IccTransform::Input::CmykInverted:
        return TYPE_CMYK_8_REV;
    }
    return TYPE_BGRA_8;
}

bool IsCmyk(IccTransform::Input input) {
    return input == IccTransform::Input::Cmyk || input == IccTransform::Input::CmykInverted;
}

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

} // namespace

struct IccTransform::Handle {
    explicit Handle(cmsHTRANSFORM transform) : transform(transform) {}
    ~Handle() { cmsDeleteTransform(transform); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    cmsHTRANSFORM transform;
};

IccTransform::IccTransform(std::unique_ptr<Handle> handle, Input input)
    : handle_(std::move(handle)), input_(input) {}

IccTransform::~IccTransform() = default;

namespace {

struct CachedTransform {
    QByteArray profile;
    size_t hash = 0;
    IccTransform::Input input{};
    std::shared_ptr<const IccTransform> transform; // null: the profile is not usable
};

std::mutex& CacheMutex() {
    static std::mutex mutex;
    return mutex;
}

std::deque<CachedTransform>& Cache() {
    static std::deque<CachedTransform> cache;
    return cache;
}

} // namespace

std::shared_ptr<const IccTransform> IccTransform::ToSrgb(const QByteArray& profile, Input input) {
    if (profile.isEmpty()) {
        return nullptr;
    }
    const size_t hash = qHash(profile);
    {
        const std::lock_guard<std::mutex> lock(CacheMutex());
        for (const CachedTransform& cached : Cache()) {
            if (cached.hash == hash && cached.input == input && cached.profile == profile) {
                return cached.transform;
            }
        }
    }
    std::shared_ptr<const IccTransform> made;
    const Profile source(
        cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size())));
    if (source) {
        const cmsProfileClassSignature deviceClass = cmsGetDeviceClass(source.get());
        const bool deviceProfile =
            deviceClass == cmsSigInputClass || deviceClass == cmsSigDisplayClass ||
            deviceClass == cmsSigOutputClass || deviceClass == cmsSigColorSpaceClass;
        const cmsColorSpaceSignature space = cmsGetColorSpace(source.get());
        const bool matches = IsCmyk(input) ? space == cmsSigCmykData : space == cmsSigRgbData;
        if (deviceProfile && matches) {
            const Profile srgb(cmsCreate_sRGBProfile());
            const cmsUInt32Number intent =
                cmsIsIntentSupported(source.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)
                    ? INTENT_PERCEPTUAL
                    : INTENT_RELATIVE_COLORIMETRIC;
            const cmsUInt32Number flags = IsCmyk(input) ? 0 : cmsFLAGS_COPY_ALPHA;
            const cmsUInt32Number output =
                input == Input::Argb32Premultiplied ? TYPE_BGRA_8_PREMUL : TYPE_BGRA_8;
            cmsHTRANSFORM transform = cmsCreateTransform(source.get(), InputFormat(input),
                                                         srgb.get(), output, intent, flags);
            if (transform != nullptr) {
                made.reset(new IccTransform(std::make_unique<Handle>(transform), input));
            }
        }
    }
    const std::lock_guard<std::mutex> lock(CacheMutex());
    Cache().push_front(CachedTransform{profile, hash, input, made});
    if (Cache().size() > kCachedTransforms) {
        Cache().pop_back();
    }
    return made;
}

void IccTransform::Convert(uchar* pixels, qsizetype count) const {
    if (count <= 0) {
        return;
    }
    cmsDoTransform(handle_->transform, pixels, pixels, cmsUInt32Number(count));
    if (IsCmyk(input_)) {
        auto* rgb = reinterpret_cast<QRgb*>(pixels);
        for (qsizetype i = 0; i < count; ++i) {
            rgb[i] |= 0xff000000u;
        }
    }
}

void IccTransform::ConvertRows(uchar* pixels, qsizetype rowBytes, int width, int rows) const {
    if (rows <= 0 || width <= 0) {
        return;
    }
    const auto convert = [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            Convert(pixels + qsizetype(y) * rowBytes, width);
        }
    };
    const qsizetype total = qsizetype(width) * rows;
    const unsigned threads = std::clamp<unsigned>(
        unsigned(std::min<qsizetype>(total / kPixelsPerThread, kMaxThreads)), 1,
        std::max(1u, std::min(kMaxThreads, std::thread::hardware_concurrency())));
    if (threads <= 1) {
        convert(0, rows);
        return;
    }
    std::vector<std::thread> workers;
    const int share = (rows + int(threads) - 1) / int(threads);
    for (unsigned t = 1; t < threads; ++t) {
        const int first = std::min(rows, int(t) * share);
        const int end = std::min(rows, first + share);
        try {
            workers.emplace_back(convert, first, end);
        } catch (const std::system_error&) {
            convert(first, end); // no thread to be had: converted here
        }
    }
    convert(0, std::min(rows, share));
    for (std::thread& worker : workers) {
        worker.join();
    }
}

void IccTransform::ConvertRows(QImage& image, int first, int end) const {
    first = std::max(first, 0);
    end = std::min(end, image.height());
    if (end <= first || image.depth() != 32) {
        return;
    }
    ConvertRows(image.scanLine(first), image.bytesPerLine(), image.width(), end - first);
}
