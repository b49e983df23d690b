#include "codecs/IccTransform.h"
#include <QCryptographicHash>
#include <algorithm>
#include <atomic>
#include <cmath>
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
// Conversions run on the decoding workers; the threads they start beside them are at most
// this many in the whole process at once, so that the process keeps within its bound of
// threads (one worker a core and a few more).
constexpr int kMaxHelperThreads = 2;
std::atomic<int> helperThreads{0};

// Takes one of the helper threads' places, false when all are taken.
bool TakeHelperThread() {
    int taken = helperThreads.load();
    while (taken < kMaxHelperThreads) {
        if (helperThreads.compare_exchange_weak(taken, taken + 1)) {
            return true;
        }
    }
    return false;
}
void GiveBackHelperThread() {
    helperThreads.fetch_sub(1);
}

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

// An RGB profile of three tone curves and a matrix, converted without Little CMS: each
// 8-bit sample to linear light through its curve, one matrix from the profile's primaries
// to sRGB's, and sRGB's curve from a table of 16-bit linear light. Several times as fast as
// the library's general 8-bit path, within a level of it.
struct MatrixShaper {
    // Linear light in 16 bits, the matrix in fixed point of kMatrixBits fraction bits.
    static constexpr int kMatrixBits = 12;
    // Matrices with larger coefficients could overflow the sums; they go through the library.
    static constexpr double kMaxCoefficient = 7.0;
    // sRGB's curve of linear light: a table of kCoarse steps over [0, 1], and one of
    // kFine steps over [0, 1 / kFineShare), where the curve is steep; both stay in the
    // first-level cache.
    static constexpr int kCoarse = 4096;
    static constexpr int kFine = 1024;
    static constexpr int kFineShare = 64;
    quint16 linear[3][256];
    qint32 matrix[3][3];
    uchar coarse[kCoarse + 1];
    uchar fine[kFine];

    // The encoded level of 16-bit linear light.
    uchar Encoded(qint32 value) const {
        constexpr qint32 kFineEnd = 65536 / kFineShare; // 1024: one fine step a unit
        static_assert(kFineEnd == kFine);
        return value < kFineEnd ? fine[value] : coarse[(value * kCoarse + 32768) >> 16];
    }

    // Converts count pixels of B, G, R and a fourth byte (QImage's 32-bit byte order),
    // keeping the fourth.
    void Convert(uchar* pixels, qsizetype count) const {
        const qint32 m00 = matrix[0][0], m01 = matrix[0][1], m02 = matrix[0][2];
        const qint32 m10 = matrix[1][0], m11 = matrix[1][1], m12 = matrix[1][2];
        const qint32 m20 = matrix[2][0], m21 = matrix[2][1], m22 = matrix[2][2];
        constexpr qint32 kHalf = 1 << (kMatrixBits - 1);
        const auto encoded = [this](qint32 sum) {
            return Encoded(std::clamp((sum + kHalf) >> kMatrixBits, 0, 65535));
        };
        for (qsizetype i = 0; i < count; ++i, pixels += 4) {
            const qint32 r = linear[0][pixels[2]];
            const qint32 g = linear[1][pixels[1]];
            const qint32 b = linear[2][pixels[0]];
            const uchar red = encoded(m00 * r + m01 * g + m02 * b);
            const uchar green = encoded(m10 * r + m11 * g + m12 * b);
            const uchar blue = encoded(m20 * r + m21 * g + m22 * b);
            pixels[0] = blue;
            pixels[1] = green;
            pixels[2] = red;
        }
    }
};

struct IccTransform::Handle {
    explicit Handle(cmsHTRANSFORM transform) : transform(transform) {}
    explicit Handle(std::unique_ptr<MatrixShaper> shaper) : shaper(std::move(shaper)) {}
    ~Handle() {
        if (transform != nullptr) {
            cmsDeleteTransform(transform);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    cmsHTRANSFORM transform = nullptr;
    std::unique_ptr<MatrixShaper> shaper;
};

IccTransform::IccTransform(std::unique_ptr<Handle> handle, Input input)
    : handle_(std::move(handle)), input_(input) {}

IccTransform::~IccTransform() = default;

namespace {

// The columns of a matrix-shaper profile's primaries (D50 XYZ) and its three curves; false
// when any is missing.
bool ReadMatrixShaper(cmsHPROFILE profile, double columns[3][3], cmsToneCurve* curves[3]) {
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                          cmsSigBlueColorantTag};
    const cmsTagSignature trcs[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorants[c]));
        curves[c] = static_cast<cmsToneCurve*>(cmsReadTag(profile, trcs[c]));
        if (xyz == nullptr || curves[c] == nullptr) {
            return false;
        }
        columns[0][c] = xyz->X;
        columns[1][c] = xyz->Y;
        columns[2][c] = xyz->Z;
    }
    return true;
}

bool Inverted(const double m[3][3], double inverse[3][3]) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (std::abs(det) < 1e-9) {
        return false;
    }
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The cofactor of (c, r), transposed.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inverse[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    }
    return true;
}

// The fast conversion of a profile of curves and a matrix alone (one with tables of its own,
// which the intents would use, goes through Little CMS).
std::unique_ptr<MatrixShaper> MatrixShaperOf(cmsHPROFILE source) {
    if (!cmsIsMatrixShaper(source) || cmsIsTag(source, cmsSigAToB0Tag) ||
        cmsIsTag(source, cmsSigAToB1Tag) || cmsIsTag(source, cmsSigAToB2Tag)) {
        return nullptr;
    }
    const Profile srgb(cmsCreate_sRGBProfile());
    double from[3][3], to[3][3], toInverse[3][3];
    cmsToneCurve* curves[3] = {};
    cmsToneCurve* srgbCurves[3] = {};
    if (!ReadMatrixShaper(source, from, curves) || !ReadMatrixShaper(srgb.get(), to, srgbCurves) ||
        !Inverted(to, toInverse)) {
        return nullptr;
    }
    auto shaper = std::make_unique<MatrixShaper>();
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            const float value = cmsEvalToneCurveFloat(curves[c], float(v) / 255.0f);
            shaper->linear[c][v] = quint16(std::clamp(int(value * 65535.0f + 0.5f), 0, 65535));
        }
        for (int r = 0; r < 3; ++r) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) {
                sum += toInverse[r][k] * from[k][c];
            }
            if (!(std::abs(sum) <= MatrixShaper::kMaxCoefficient)) {
                return nullptr;
            }
            shaper->matrix[r][c] = qint32(std::lround(sum * (1 << MatrixShaper::kMatrixBits)));
        }
    }
    cmsToneCurve* reversed = cmsReverseToneCurve(srgbCurves[1]);
    if (reversed == nullptr) {
        return nullptr;
    }
    const auto level = [reversed](double linear) {
        const float value = cmsEvalToneCurveFloat(reversed, float(linear));
        return uchar(std::clamp(int(value * 255.0f + 0.5f), 0, 255));
    };
    for (int i = 0; i <= MatrixShaper::kCoarse; ++i) {
        shaper->coarse[i] = level(double(i) / MatrixShaper::kCoarse);
    }
    for (int i = 0; i < MatrixShaper::kFine; ++i) {
        shaper->fine[i] = level(double(i) / 65535.0);
    }
    cmsFreeToneCurve(reversed);
    return shaper;
}

struct CachedTransform {
    QByteArray digest; // SHA-256 of the profile: the cache keeps no profile alive
    qsizetype size = 0;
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
    const QByteArray digest = QCryptographicHash::hash(profile, QCryptographicHash::Sha256);
    {
        const std::lock_guard<std::mutex> lock(CacheMutex());
        for (const CachedTransform& cached : Cache()) {
            if (cached.digest == digest && cached.size == profile.size() && cached.input == input) {
                return cached.transform;
            }
        }
    }
    std::shared_ptr<const IccTransform> made;
    const Profile source(
        cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size())));
    if (source) {
        // Held as numbers: a damaged profile's signatures need not be of the enumerations.
        const cmsUInt32Number deviceClass = cmsGetDeviceClass(source.get());
        const bool deviceProfile =
            deviceClass == cmsSigInputClass || deviceClass == cmsSigDisplayClass ||
            deviceClass == cmsSigOutputClass || deviceClass == cmsSigColorSpaceClass;
        const cmsUInt32Number space = cmsGetColorSpace(source.get());
        const bool matches = IsCmyk(input) ? space == cmsSigCmykData : space == cmsSigRgbData;
        if (deviceProfile && matches) {
            std::unique_ptr<MatrixShaper> shaper =
                IsCmyk(input) ? nullptr : MatrixShaperOf(source.get());
            if (shaper) {
                made.reset(new IccTransform(std::make_unique<Handle>(std::move(shaper)), input));
            }
        }
        if (!made && deviceProfile && matches) {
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
    Cache().push_front(CachedTransform{digest, profile.size(), input, made});
    if (Cache().size() > kCachedTransforms) {
        Cache().pop_back();
    }
    return made;
}

void IccTransform::Convert(uchar* pixels, qsizetype count) const {
    if (count <= 0) {
        return;
    }
    if (const MatrixShaper* shaper = handle_->shaper.get()) {
        if (input_ != Input::Argb32Premultiplied) {
            shaper->Convert(pixels, count);
            return;
        }
        // Premultiplied: the colour of a partly transparent pixel is converted unmultiplied.
        auto* argb = reinterpret_cast<QRgb*>(pixels);
        for (qsizetype i = 0; i < count; ++i) {
            const int alpha = qAlpha(argb[i]);
            if (alpha == 255) {
                shaper->Convert(pixels + 4 * i, 1);
            } else if (alpha != 0) {
                QRgb plain = qUnpremultiply(argb[i]);
                shaper->Convert(reinterpret_cast<uchar*>(&plain), 1);
                argb[i] = qPremultiply(plain);
            }
        }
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
    std::vector<std::pair<int, int>> here{{0, std::min(rows, share)}};
    for (unsigned t = 1; t < threads; ++t) {
        const int first = std::min(rows, int(t) * share);
        const int end = std::min(rows, first + share);
        if (!TakeHelperThread()) {
            here.emplace_back(first, end); // no thread to be had: converted here
            continue;
        }
        try {
            workers.emplace_back(convert, first, end);
        } catch (const std::system_error&) {
            GiveBackHelperThread();
            here.emplace_back(first, end);
        }
    }
    for (const auto& [first, end] : here) {
        convert(first, end);
    }
    for (std::thread& worker : workers) {
        worker.join();
        GiveBackHelperThread();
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

IccTransform::Background::Background(std::shared_ptr<const IccTransform> transform)
    : transform_(std::move(transform)) {}

void IccTransform::Background::ConvertRows(QImage& image, int first, int end) {
    first = std::max(first, 0);
    end = std::min(end, image.height());
    if (!transform_ || end <= first || image.depth() != 32) {
        return;
    }
    uchar* const pixels = image.scanLine(first);
    const qsizetype rowBytes = image.bytesPerLine();
    const int width = image.width();
    const int rows = end - first;
    const IccTransform* transform = transform_.get();
    const auto convert = [transform, pixels, rowBytes, width, rows] {
        for (int y = 0; y < rows; ++y) {
            transform->Convert(pixels + qsizetype(y) * rowBytes, width);
        }
    };
    // A place among the helper threads, this conversion's own or a new one; else the rows
    // are converted here.
    if (threads_.size() < places_) {
        // one of its places is free
    } else if (TakeHelperThread()) {
        ++places_;
    } else if (!threads_.empty()) {
        threads_.front().join();
        threads_.pop_front();
    } else {
        convert();
        return;
    }
    try {
        threads_.emplace_back(convert);
    } catch (const std::system_error&) {
        convert();
    }
}

void IccTransform::Background::Finish() {
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
    for (; places_ > 0; --places_) {
        GiveBackHelperThread();
    }
}
