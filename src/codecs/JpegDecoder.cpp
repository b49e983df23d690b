#include "codecs/JpegDecoder.h"
#include "base/Exception.h"
#include "codecs/ExifOrientation.h"
#include "codecs/HugePageImage.h"
#include "codecs/IccTransform.h"
#include <QColor>
#include <QRect>
#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <vector>
// jerror.h after jpeglib.h
#include <jerror.h>

namespace {

// Every scan is a pass over the blocks of the components it holds, even a scan of no data,
// so a crafted file of a few bytes can hold hundreds of passes over a whole picture. A
// decode may make at most kScanPassesPerBlock passes over each block (the encoders' usual
// progressions make 5 to 10; 16 passes over a picture of no data take about as long as a
// baseline decode of it), or kMinScanWork block passes for small pictures, and at
// most kMaxProgressiveScans scans: a file that asks for more counts as damage, refused
// when the scan that would pass the bound starts, before its pass is made.
constexpr int kMaxProgressiveScans = 500;
constexpr qint64 kScanPassesPerBlock = 16;
constexpr qint64 kMinScanWork = qint64(1) << 20;
// Upper bound of the decoder's own working memory (coefficient buffers of progressive
// files); the decoded image itself is bounded by the pixel limit.
constexpr long kMaxDecoderMemory = 1L << 30;
// Rows handed to the decoder per call.
constexpr int kRowBatch = 16;
// Rows converted to sRGB at once, on threads beside the decode.
constexpr int kConvertRows = 256;

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void JumpOnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings (damaged data the decoder works around) and traces are not printed.
void CountWarning(j_common_ptr cinfo, int level) {
    if (level < 0) {
        ++cinfo->err->num_warnings;
    }
}

void PrintNothing(j_common_ptr) {}

// The progress monitor's state: the block passes of the scans started so far. libjpeg
// calls the monitor before each piece of input it takes in, so before the first row of
// every scan, once the scan's header has set its size.
struct ScanWork {
    jpeg_progress_mgr pub{};
    int countedScan = 0;
    qint64 passes = 0;
    qint64 bound = 0;
};

void LimitScans(j_common_ptr cinfo) {
    const auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* work = reinterpret_cast<ScanWork*>(dinfo->progress);
    if (dinfo->progressive_mode && dinfo->input_scan_number > kMaxProgressiveScans) {
        ERREXIT(cinfo, JERR_IMAGE_TOO_BIG);
    }
    if (work->bound == 0) {
        qint64 blocks = 0;
        for (int c = 0; c < dinfo->num_components; ++c) {
            blocks +=
                qint64(dinfo->comp_info[c].width_in_blocks) * dinfo->comp_info[c].height_in_blocks;
        }
        work->bound = std::max(kScanPassesPerBlock * blocks, kMinScanWork);
    }
    if (dinfo->input_scan_number != work->countedScan) {
        work->countedScan = dinfo->input_scan_number;
        work->passes +=
            qint64(dinfo->MCUs_per_row) * dinfo->MCU_rows_in_scan * dinfo->blocks_in_MCU;
        if (work->passes > work->bound) {
            ERREXIT(cinfo, JERR_IMAGE_TOO_BIG);
        }
    }
}

// A decompressor whose failures jump back into RunProtected instead of ending the process.
struct JpegDecompressor {
    JpegDecompressor() {
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = JumpOnError;
        err.pub.emit_message = CountWarning;
        err.pub.output_message = PrintNothing;
        progress.pub.progress_monitor = LimitScans;
    }
    ~JpegDecompressor() { jpeg_destroy_decompress(&cinfo); }
    JpegDecompressor(const JpegDecompressor&) = delete;
    JpegDecompressor& operator=(const JpegDecompressor&) = delete;

    // Creates the decompressor and reads the header from bytes, which must outlive it;
    // keeping the APP1 and APP2 segments for ReadHeader when saveMarkers is set.
    void Open(const QByteArray& bytes, bool saveMarkers = false) {
        jpeg_create_decompress(&cinfo);
        if (saveMarkers) {
            jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
            jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
        }
        cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
        cinfo.progress = &progress.pub;
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                     static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&cinfo, TRUE);
    }

    int ErrorNumber() const { return err.pub.msg_code; }

    jpeg_decompress_struct cinfo{};
    JpegErrorManager err{};
    ScanWork progress{};
};

// Runs one step of decoding; false when the decoder failed inside it. The step must not
// create objects with destructors, since a failure jumps over its frames.
template <typename Step> bool RunProtected(JpegDecompressor& decoder, const Step& step) {
    if (setjmp(decoder.err.jump) != 0) {
        return false;
    }
    step();
    return true;
}

// Reads the decoder's next rows into image's rows from decoded on, up to its height, in
// batches, handing every kConvertRows rows read, and the last, to convert (rows
// [converted, decoded)); finishes the decompression once its last row is read. A read that
// gives no row ends it. For a RunProtected step: the counts stay with the caller when the
// decoder fails inside.
template <typename Convert>
void ReadRows(jpeg_decompress_struct& info, QImage& image, int& decoded, int& converted,
              const Convert& convert) {
    JSAMPROW rows[kRowBatch];
    while (decoded < image.height()) {
        const int count = std::min(kRowBatch, image.height() - decoded);
        for (int i = 0; i < count; ++i) {
            rows[i] = image.scanLine(decoded + i);
        }
        const auto read = int(jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(count)));
        if (read == 0) {
            break;
        }
        decoded += read;
        if (decoded - converted >= kConvertRows || decoded == image.height()) {
            convert(converted, decoded);
            converted = decoded;
        }
    }
    if (info.output_scanline == info.output_height) {
        jpeg_finish_decompress(&info);
    }
}

qint64 RoundUp(qint64 value, qint64 multiple) {
    return multiple > 0 ? (value + multiple - 1) / multiple * multiple : value;
}

EInvalidGraphic JpegError(int number) {
    return EInvalidGraphic(QStringLiteral("JPEG エラー #%1").arg(number));
}

// Columns at a crop's inner edges whose pixels may differ from the whole decode's.
constexpr int kCropEdge = 2;

// A cropped decode without the columns at its inner edges, which the whole decode would
// upsample from neighbours that the crop did not decode.
QImage TrimmedToSound(QImage image, int pictureWidth) {
    const int left = image.offset().x();
    const int right = left + image.width();
    const int trimLeft = left > 0 ? kCropEdge : 0;
    const int trimRight = right < pictureWidth ? kCropEdge : 0;
    if (trimLeft == 0 && trimRight == 0) {
        return image;
    }
    // Copied into pixels of their own, as the decode's, given back to the system when freed.
    const int width = image.width() - trimLeft - trimRight;
    QImage sound = HugePageImage::Allocate(width, image.height(), image.format());
    if (sound.isNull()) {
        return sound;
    }
    const size_t pixelBytes = size_t(image.depth() / 8);
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(sound.scanLine(y), image.constScanLine(y) + size_t(trimLeft) * pixelBytes,
                    size_t(width) * pixelBytes);
    }
    sound.setOffset(QPoint(left + trimLeft, image.offset().y()));
    return sound;
}

// Converts decoded CMYK rows to RGB in place. Adobe's files store the inks inverted.
void CmykRowsToRgb(QImage& image, int firstRow, int endRow, bool inverted) {
    for (int y = firstRow; y < endRow; ++y) {
        uchar* cmyk = image.scanLine(y);
        auto* rgb = reinterpret_cast<QRgb*>(cmyk);
        for (int x = 0; x < image.width(); ++x, cmyk += 4) {
            int c = cmyk[0], m = cmyk[1], yellow = cmyk[2], k = cmyk[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                yellow = 255 - yellow;
                k = 255 - k;
            }
            rgb[x] = qRgb(c * k / 255, m * k / 255, yellow * k / 255);
        }
    }
}

// Rows the decoder could not deliver are drawn grey.
void FillRowsGrey(QImage& image, int firstRow) {
    const QColor grey(128, 128, 128);
    for (int y = std::max(firstRow, 0); y < image.height(); ++y) {
        if (image.format() == QImage::Format_Grayscale8) {
            std::fill_n(image.scanLine(y), image.width(), uchar(128));
        } else {
            std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)), image.width(), grey.rgb());
        }
    }
}

// Chooses the output colour space of the picture's own: grey, CMYK (converted afterwards)
// or 32-bit RGB in QImage's byte order.
void ChooseOutput(jpeg_decompress_struct& info, bool& cmyk, bool& inverted) {
    if (info.jpeg_color_space == JCS_GRAYSCALE) {
        info.out_color_space = JCS_GRAYSCALE;
    } else if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        info.out_color_space = JCS_CMYK;
        cmyk = true;
        inverted = info.saw_Adobe_marker != 0;
    } else {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        info.out_color_space = JCS_EXT_BGRX;
#else
        info.out_color_space = JCS_EXT_XRGB;
#endif
    }
}

// Opens the stream, chooses its output colour space and scale (1/denominator) and starts
// decompressing.
bool StartDecompress(JpegDecompressor& decoder, const QByteArray& bytes, bool& cmyk, bool& inverted,
                     int denominator = 1) {
    return RunProtected(decoder, [&] {
        decoder.Open(bytes);
        ChooseOutput(decoder.cinfo, cmyk, inverted);
        decoder.cinfo.scale_num = 1;
        decoder.cinfo.scale_denom = static_cast<unsigned>(denominator);
        jpeg_start_decompress(&decoder.cinfo);
    });
}

// The orientation of the first Exif APP1 segment.
int OrientationOf(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr;
         marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 &&
            std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
            return ExifOrientation::FromApp1(marker->data, qsizetype(marker->data_length));
        }
    }
    return 1;
}

// The ICC profile carried in APP2 "ICC_PROFILE" chunks, each numbered 1 to n of n: put
// together in their numbers' order, or empty when a chunk is missing, repeated or numbered
// inconsistently.
QByteArray IccProfileOf(const jpeg_decompress_struct& info) {
    constexpr unsigned kHeader = 14; // "ICC_PROFILE\0", chunk number, chunk count
    std::vector<const jpeg_marker_struct*> chunks;
    int count = 0;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr;
         marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 2 || marker->data_length < kHeader ||
            std::memcmp(marker->data, "ICC_PROFILE\0", 12) != 0) {
            continue;
        }
        const int number = marker->data[12];
        const int total = marker->data[13];
        if (total == 0 || number == 0 || number > total || (count != 0 && total != count)) {
            return QByteArray();
        }
        if (count == 0) {
            count = total;
            chunks.assign(size_t(count), nullptr);
        }
        if (chunks[size_t(number - 1)] != nullptr) {
            return QByteArray();
        }
        chunks[size_t(number - 1)] = marker;
    }
    QByteArray profile;
    for (const jpeg_marker_struct* chunk : chunks) {
        if (chunk == nullptr) {
            return QByteArray();
        }
        profile.append(reinterpret_cast<const char*>(chunk->data) + kHeader,
                       qsizetype(chunk->data_length - kHeader));
    }
    return profile;
}

// The conversion to sRGB of the pixels a decode gives, or null when they stay as stored.
std::shared_ptr<const IccTransform> TransformOf(const JpegDecoder::Header& header, bool cmyk,
                                                bool inverted) {
    if (header.iccProfile.isEmpty() || header.grayscale) {
        return nullptr;
    }
    using Input = IccTransform::Input;
    return IccTransform::ToSrgb(
        header.iccProfile, cmyk ? (inverted ? Input::CmykInverted : Input::Cmyk) : Input::Rgb32);
}

} // namespace

JpegDecoder::Header JpegDecoder::ReadHeader(const QByteArray& bytes, DecodeLimits limits) {
    JpegDecompressor decoder;
    if (!RunProtected(decoder, [&] { decoder.Open(bytes, true); })) {
        throw JpegError(decoder.ErrorNumber());
    }
    const jpeg_decompress_struct& info = decoder.cinfo;
    if (qint64(info.image_width) * info.image_height > limits.maxPixels) {
        throw JpegError(JERR_IMAGE_TOO_BIG);
    }
    Header header;
    header.width = static_cast<int>(info.image_width);
    header.height = static_cast<int>(info.image_height);
    header.grayscale = info.jpeg_color_space == JCS_GRAYSCALE;
    header.progressive = info.progressive_mode != 0;
    header.orientation = OrientationOf(info);
    header.iccProfile = IccProfileOf(info);
    // As libjpeg sizes it: whole block rows and columns of each component's MCUs, 64
    // coefficients of 16 bits a block.
    if (info.progressive_mode || info.comps_in_scan < info.num_components) {
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info& component = info.comp_info[c];
            const qint64 columns = RoundUp(component.width_in_blocks, component.h_samp_factor);
            const qint64 rows = RoundUp(component.height_in_blocks, component.v_samp_factor);
            header.coefficientBytes += columns * rows * DCTSIZE2 * qint64(sizeof(JCOEF));
        }
    }
    return header;
}

QImage JpegDecoder::Decode(const QByteArray& bytes, const Header& header) {
    return ExifOrientation::Upright(
        DecodeRegion(bytes, header, QRect(0, 0, header.width, header.height)), header.orientation);
}

QImage JpegDecoder::DecodeRegion(const QByteArray& bytes, const Header& header, QRect region) {
    region &= QRect(0, 0, header.width, header.height);
    if (region.isEmpty()) {
        return QImage();
    }
    JpegDecompressor decoder;
    jpeg_decompress_struct& info = decoder.cinfo;
    bool cmyk = false;
    bool inverted = false;
    const bool started = StartDecompress(decoder, bytes, cmyk, inverted);
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    const bool fits = started && int(info.output_width) == header.width &&
                      int(info.output_height) == header.height &&
                      info.output_components == (grey ? 1 : 4);
    // Only whole block columns can be decoded: the decoder moves the left edge left and
    // widens the columns to match. Its outermost columns inside the picture are upsampled
    // without their neighbours, so the columns asked for lie kCropEdge further in.
    const QRect wanted =
        region.adjusted(-kCropEdge, 0, kCropEdge, 0) & QRect(0, 0, header.width, header.height);
    auto left = static_cast<JDIMENSION>(wanted.left());
    auto width = static_cast<JDIMENSION>(wanted.width());
    const bool whole = wanted.width() == header.width;
    const bool cropped =
        fits && (whole || RunProtected(decoder, [&] { jpeg_crop_scanline(&info, &left, &width); }));
    if (!cropped) {
        left = static_cast<JDIMENSION>(wanted.left());
        width = static_cast<JDIMENSION>(wanted.width());
    }
    QImage image = HugePageImage::Allocate(int(width), region.height(),
                                           grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull()) {
        return image;
    }
    image.setOffset(QPoint(int(left), region.top()));
    const std::shared_ptr<const IccTransform> transform = TransformOf(header, cmyk, inverted);
    // CMYK rows and rows of a profile are converted as they come, those of a profile on
    // threads of their own while the rows below are decoded.
    IccTransform::Background background(transform);
    const auto convertRows = [&](int first, int end) {
        if (transform) {
            background.ConvertRows(image, first, end);
        } else if (cmyk) {
            CmykRowsToRgb(image, first, end, inverted);
        }
    };
    int converted = 0;
    int decodedRows = 0;
    if (cropped) {
        RunProtected(decoder, [&] {
            if (region.top() > 0 &&
                jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(region.top())) !=
                    static_cast<JDIMENSION>(region.top())) {
                return;
            }
            ReadRows(info, image, decodedRows, converted, convertRows);
        });
    }
    convertRows(converted, decodedRows);
    background.Finish();
    FillRowsGrey(image, decodedRows);
    return TrimmedToSound(std::move(image), header.width);
}

QSize JpegDecoder::ScaledSize(const Header& header, int denominator) {
    const int d = std::max(denominator, 1);
    return QSize((header.width + d - 1) / d, (header.height + d - 1) / d);
}

QImage JpegDecoder::DecodeScaled(const QByteArray& bytes, const Header& header, int denominator) {
    if (denominator <= 1) {
        return Decode(bytes, header);
    }
    const QSize size = ScaledSize(header, denominator);
    JpegDecompressor decoder;
    jpeg_decompress_struct& info = decoder.cinfo;
    bool cmyk = false;
    bool inverted = false;
    const bool started = StartDecompress(decoder, bytes, cmyk, inverted, denominator);
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    const bool fits = started && int(info.output_width) == size.width() &&
                      int(info.output_height) == size.height() &&
                      info.output_components == (grey ? 1 : 4);
    QImage image = HugePageImage::Allocate(size.width(), size.height(),
                                           grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull()) {
        return image;
    }
    // CMYK rows and rows of a profile are converted as they come.
    const std::shared_ptr<const IccTransform> transform = TransformOf(header, cmyk, inverted);
    const auto convertRows = [&](int first, int end) {
        if (transform) {
            transform->ConvertRows(image, first, end);
        } else if (cmyk) {
            CmykRowsToRgb(image, first, end, inverted);
        }
    };
    int converted = 0;
    int decodedRows = 0;
    if (fits) {
        RunProtected(decoder, [&] { ReadRows(info, image, decodedRows, converted, convertRows); });
    }
    convertRows(converted, decodedRows);
    FillRowsGrey(image, decodedRows);
    return ExifOrientation::Upright(std::move(image), header.orientation);
}

bool JpegDecoder::DecodeRowsInto(const QByteArray& bytes, const Header& header, int top, int count,
                                 uchar* pixels, qsizetype rowBytes) {
    RowReader reader(bytes, header);
    return reader.Read(top, count, pixels, rowBytes);
}

struct JpegDecoder::RowReader::State {
    JpegDecompressor decoder;
    std::shared_ptr<const IccTransform> transform;
    bool started = false;
    bool failed = false;
};

JpegDecoder::RowReader::RowReader(const QByteArray& bytes, const Header& header)
    : bytes_(bytes), header_(header), state_(std::make_unique<State>()) {}

JpegDecoder::RowReader::~RowReader() = default;

bool JpegDecoder::RowReader::Start() {
    jpeg_decompress_struct& info = state_->decoder.cinfo;
    bool cmyk = false;
    bool inverted = false;
    state_->started = true;
    const bool started = StartDecompress(state_->decoder, bytes_, cmyk, inverted);
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    state_->transform = TransformOf(header_, cmyk, inverted);
    return started && !cmyk && !info.progressive_mode && grey == header_.grayscale &&
           int(info.output_width) == header_.width && int(info.output_height) == header_.height &&
           info.output_components == (grey ? 1 : 4);
}

bool JpegDecoder::RowReader::Read(int top, int count, uchar* pixels, qsizetype rowBytes) {
    if (state_->failed || header_.progressive || top < 0 || count <= 0 ||
        count > header_.height - top ||
        rowBytes < qsizetype(header_.width) * (header_.grayscale ? 1 : 4)) {
        state_->failed = true;
        return false;
    }
    if (!state_->started && !Start()) {
        state_->failed = true;
        return false;
    }
    JpegDecompressor& decoder = state_->decoder;
    jpeg_decompress_struct& info = decoder.cinfo;
    if (JDIMENSION(top) < info.output_scanline) {
        state_->failed = true;
        return false;
    }
    int decodedRows = 0;
    const bool read = RunProtected(decoder, [&] {
        const JDIMENSION skip = JDIMENSION(top) - info.output_scanline;
        if (skip > 0 && jpeg_skip_scanlines(&info, skip) != skip) {
            return;
        }
        JSAMPROW rows[kRowBatch];
        while (decodedRows < count) {
            const int batch = std::min(kRowBatch, count - decodedRows);
            for (int i = 0; i < batch; ++i) {
                rows[i] = pixels + (decodedRows + i) * rowBytes;
            }
            const auto got = int(jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(batch)));
            if (got == 0) {
                return;
            }
            decodedRows += got;
        }
    });
    state_->failed = !read || decodedRows != count || decoder.err.pub.num_warnings != 0;
    if (!state_->failed && state_->transform) {
        state_->transform->ConvertRows(pixels, rowBytes, header_.width, count);
    }
    return !state_->failed;
}
