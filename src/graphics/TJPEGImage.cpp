#include "graphics/TJPEGImage.h"
#include "graphics/PixelCache.h"
#include <QPainter>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Source pixels beyond the painted part that the scaling filter may read.
constexpr int kFilterMargin = 2;

// The part of rect that painter paints: its clip, if it has one.
QRect PaintedPart(const QPainter& painter, const QRect& rect) {
    if (!painter.hasClipping()) {
        return rect;
    }
    return rect & painter.clipBoundingRect().toAlignedRect();
}

// Bands are whole groups of this many rows, the tallest block row of a JPEG.
constexpr int kBandRows = 16;

// Waits for the jobs it holds, which use its owner's locals, before they go away.
class BandJobs {
public:
    BandJobs() = default;
    ~BandJobs() {
        for (const std::shared_ptr<DecodeJob>& job : jobs_) {
            job->Wait();
        }
    }
    BandJobs(const BandJobs&) = delete;
    BandJobs& operator=(const BandJobs&) = delete;

    void Add(std::shared_ptr<DecodeJob> job) { jobs_.push_back(std::move(job)); }

private:
    std::vector<std::shared_ptr<DecodeJob>> jobs_;
};

// The whole picture, its bands decoded at once on the decoding workers, this thread taking
// the first. Where any band cannot be decoded as the whole decode would, it decodes whole.
QImage DecodeInBands(const QByteArray& bytes, const JpegDecoder::Header& header, int parts) {
    const int groups = (header.height + kBandRows - 1) / kBandRows;
    const int bands = std::min(parts, groups);
    QImage image(header.width, header.height,
                 header.grayscale ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (bands <= 1 || image.isNull()) {
        return JpegDecoder::Decode(bytes, header);
    }
    uchar* const pixels = image.bits();
    const qsizetype rowBytes = image.bytesPerLine();
    std::vector<char> sound(size_t(bands), 0); // one element per band, each set by one thread
    const auto decodeBand = [&](int band) {
        const int top = std::min(header.height, groups * band / bands * kBandRows);
        const int bottom = std::min(header.height, groups * (band + 1) / bands * kBandRows);
        sound[size_t(band)] =
            bottom > top && JpegDecoder::DecodeRowsInto(bytes, header, top, bottom - top,
                                                        pixels + top * rowBytes, rowBytes);
    };
    {
        BandJobs jobs;
        for (int band = 1; band < bands; ++band) {
            jobs.Add(DecodeJob::Start(
                [&decodeBand, band] {
                    decodeBand(band);
                    return QImage();
                },
                DecodeJob::Priority::Paint));
        }
        decodeBand(0);
    }
    if (std::find(sound.begin(), sound.end(), 0) != sound.end()) {
        return JpegDecoder::Decode(bytes, header);
    }
    return image;
}

} // namespace

const TGraphicClass& TJPEGImage::Class() {
    static const TGraphicClass cls{QStringLiteral("TJPEGImage"),
                                   [] { return std::make_unique<TJPEGImage>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
    return std::make_unique<TJPEGImage>(*this);
}

void TJPEGImage::LoadFromBytes(const QByteArray& bytes) {
    const JpegDecoder::Header header = JpegDecoder::ReadHeader(bytes, Limits());
    SetBytes(bytes);
    header_ = header;
    whole_.Clear();
    part_.Clear();
    partArea_ = QRect();
}

QRect TJPEGImage::SourceArea(const QRect& rect, const QRect& visible) const {
    const QRect shown = visible & rect;
    if (shown.isEmpty() || header_.width <= 0 || header_.height <= 0) {
        return QRect();
    }
    const qreal sx = qreal(header_.width) / rect.width();
    const qreal sy = qreal(header_.height) / rect.height();
    const QRectF source((shown.x() - rect.x()) * sx, (shown.y() - rect.y()) * sy,
                        shown.width() * sx, shown.height() * sy);
    const QRect widened = source.toAlignedRect().adjusted(-kFilterMargin, -kFilterMargin,
                                                          kFilterMargin, kFilterMargin);
    return widened & QRect(0, 0, header_.width, header_.height);
}

bool TJPEGImage::IsSmallPart(const QRect& area) const {
    return qint64(area.width()) * area.height() * kPartShareDivisor <=
           qint64(header_.width) * header_.height;
}

qint64 TJPEGImage::WholeBytes() const {
    return PixelCache::BytesOf(header_.width, header_.height, header_.grayscale ? 1 : 4);
}

// The decoder widens the columns to whole blocks of at most 32 pixels.
qint64 TJPEGImage::PartBytes(const QRect& area) const {
    return PixelCache::BytesOf(std::min(area.width() + 64, header_.width), area.height(),
                               header_.grayscale ? 1 : 4);
}

void TJPEGImage::StartPart(const QRect& area, DecodeJob::Priority priority) const {
    partArea_ = area;
    part_.Start(
        PartBytes(area),
        [bytes = Bytes(), header = header_, area] {
            return JpegDecoder::DecodeRegion(bytes, header, area);
        },
        priority);
}

void TJPEGImage::StartWholeInBackground() const {
    if (whole_.Pending() || !whole_.Find().isNull() || whole_.Failed()) {
        return;
    }
    // Left for the draw that needs it when the budget is taken by other decodes.
    whole_.StartWithinBudget(WholeBytes(), [bytes = Bytes(), header = header_] {
        return JpegDecoder::Decode(bytes, header);
    });
}

qint64 TJPEGImage::DecodeCost(const QRect& rect, const QRect& visible) const {
    const QRect area = SourceArea(rect, visible);
    if (Empty() || area.isEmpty() || whole_.Pending() || whole_.Failed() ||
        !whole_.Find().isNull()) {
        return 0;
    }
    if (!IsSmallPart(area)) {
        return WholeBytes();
    }
    if (partArea_.contains(area) && (part_.Pending() || !part_.Find().isNull())) {
        return 0;
    }
    return PartBytes(area);
}

void TJPEGImage::DecodeAhead(const QRect& rect, const QRect& visible) const {
    if (DecodeCost(rect, visible) == 0) {
        return;
    }
    const QRect area = SourceArea(rect, visible);
    if (IsSmallPart(area)) {
        StartPart(area, DecodeJob::Priority::Paint);
    } else {
        whole_.Start(
            WholeBytes(),
            [bytes = Bytes(), header = header_] { return JpegDecoder::Decode(bytes, header); },
            DecodeJob::Priority::Paint);
    }
}

void TJPEGImage::DecodeAheadInParts(const QRect& rect, const QRect& visible, int parts) const {
    if (parts <= 1 || header_.progressive || DecodeCost(rect, visible) == 0 ||
        IsSmallPart(SourceArea(rect, visible))) {
        DecodeAhead(rect, visible);
        return;
    }
    whole_.Start(
        WholeBytes(),
        [bytes = Bytes(), header = header_, parts] { return DecodeInBands(bytes, header, parts); },
        DecodeJob::Priority::Paint);
}

void TJPEGImage::Draw(QPainter& painter, const QRect& rect) const {
    const QRect area = SourceArea(rect, PaintedPart(painter, rect));
    if (Empty() || area.isEmpty()) {
        return;
    }
    QImage whole = whole_.Find();
    if (whole.isNull() && partArea_.contains(area) && !whole_.Failed()) {
        const QImage part = part_.Wait();
        if (!part.isNull()) {
            DrawPart(painter, rect, part);
            StartWholeInBackground();
            return;
        }
    }
    if (whole.isNull()) {
        whole = whole_.Wait();
    }
    if (whole.isNull() && !whole_.Failed()) {
        if (IsSmallPart(area)) {
            StartPart(area, DecodeJob::Priority::Paint);
            const QImage part = part_.Wait();
            if (!part.isNull()) {
                DrawPart(painter, rect, part);
                StartWholeInBackground();
            }
            return;
        }
        whole = whole_.DecodeNow(WholeBytes(), [bytes = Bytes(), header = header_] {
            return JpegDecoder::Decode(bytes, header);
        });
    }
    if (!whole.isNull()) {
        part_.Clear();
        partArea_ = QRect();
        painter.drawImage(rect, whole);
    }
}

void TJPEGImage::DrawPart(QPainter& painter, const QRect& rect, const QImage& part) const {
    const qreal sx = qreal(rect.width()) / header_.width;
    const qreal sy = qreal(rect.height()) / header_.height;
    const QRectF target(rect.x() + part.offset().x() * sx, rect.y() + part.offset().y() * sy,
                        part.width() * sx, part.height() * sy);
    painter.drawImage(target, part, QRectF(part.rect()));
}

void TJPEGImage::ClearDecoded() {
    header_ = JpegDecoder::Header();
    whole_.Clear();
    part_.Clear();
    partArea_ = QRect();
}
