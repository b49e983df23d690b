#include "graphics/TJPEGImage.h"
#include "codecs/ExifOrientation.h"
#include "codecs/HugePageImage.h"
#include "graphics/PixelCache.h"
#include <QPainter>
#include <algorithm>
#include <cmath>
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

// One picture decoded by jobs of its own, each a horizontal band, into one image.
struct BandedPicture {
    QByteArray bytes;
    JpegDecoder::Header header;
    QImage image;
    uchar* pixels = nullptr;
    // One element per band, each set by the job of that band.
    std::vector<char> sound;
    // The decoder a band leaves for the band below that goes on with it.
    std::vector<std::unique_ptr<JpegDecoder::RowReader>> readers;
};

// Rows are banded in whole groups of kBandRows; the edges are fractions of the height.
std::vector<int> BandTops(const std::vector<double>& edges, int height) {
    const int groups = (height + kBandRows - 1) / kBandRows;
    std::vector<int> tops;
    for (const double edge : edges) {
        const int group = int(std::lround(std::clamp(edge, 0.0, 1.0) * groups));
        tops.push_back(std::min(height, group * kBandRows));
    }
    tops.front() = 0;
    tops.back() = height;
    return tops;
}

// The decoded part of the upright picture that area (upright) shows: the stored rectangle
// that shows there, decoded and turned, its offset in the upright picture's coordinates.
QImage DecodeUprightRegion(const QByteArray& bytes, const JpegDecoder::Header& header,
                           const QRect& area) {
    const QSize stored(header.width, header.height);
    const QImage part = JpegDecoder::DecodeRegion(
        bytes, header, ExifOrientation::StoredRect(area, stored, header.orientation));
    if (header.orientation == 1 || part.isNull()) {
        return part;
    }
    const QRect storedPart(part.offset(), part.size());
    QImage upright = ExifOrientation::Upright(part, header.orientation);
    upright.setOffset(
        ExifOrientation::UprightRect(storedPart, stored, header.orientation).topLeft());
    return upright;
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
    ClearReduced();
}

int TJPEGImage::Width() const {
    return ExifOrientation::UprightSize(header_.width, header_.height, header_.orientation).width();
}

int TJPEGImage::Height() const {
    return ExifOrientation::UprightSize(header_.width, header_.height, header_.orientation)
        .height();
}

// In the upright picture's coordinates; the same as the stored ones where a part may be
// decoded alone, which only an unturned picture is.
QRect TJPEGImage::SourceArea(const QRect& rect, const QRect& visible) const {
    const QRect shown = visible & rect;
    const int width = Width();
    const int height = Height();
    if (shown.isEmpty() || width <= 0 || height <= 0) {
        return QRect();
    }
    const qreal sx = qreal(width) / rect.width();
    const qreal sy = qreal(height) / rect.height();
    const QRectF source((shown.x() - rect.x()) * sx, (shown.y() - rect.y()) * sy,
                        shown.width() * sx, shown.height() * sy);
    const QRect widened = source.toAlignedRect().adjusted(-kFilterMargin, -kFilterMargin,
                                                          kFilterMargin, kFilterMargin);
    return widened & QRect(0, 0, width, height);
}

bool TJPEGImage::IsSmallPart(const QRect& area) const {
    return qint64(area.width()) * area.height() * kPartShareDivisor <=
           qint64(header_.width) * header_.height;
}

qint64 TJPEGImage::WholeBytes() const {
    return PixelCache::BytesOf(header_.width, header_.height, header_.grayscale ? 1 : 4);
}

// A decode holds the decoder's coefficients of the whole picture beside the pixels until
// it ends: the reservation takes their room too, given back when the pixels come.
qint64 TJPEGImage::DecodeBytes(qint64 pixelBytes) const {
    return pixelBytes + header_.coefficientBytes;
}

// The decoder widens the stored columns to whole blocks of at most 32 pixels; a turned part
// is held twice while it is turned.
qint64 TJPEGImage::PartBytes(const QRect& area) const {
    const QRect stored = ExifOrientation::StoredRect(area, QSize(header_.width, header_.height),
                                                     header_.orientation);
    const qint64 bytes = PixelCache::BytesOf(std::min(stored.width() + 64, header_.width),
                                             stored.height(), header_.grayscale ? 1 : 4);
    return header_.orientation == 1 ? bytes : 2 * bytes;
}

void TJPEGImage::StartPart(const QRect& area, DecodeJob::Priority priority) const {
    partArea_ = area;
    part_.Start(
        DecodeBytes(PartBytes(area)),
        [bytes = Bytes(), header = header_, area] {
            return DecodeUprightRegion(bytes, header, area);
        },
        priority);
}

void TJPEGImage::StartWholeInBackground() const {
    if (whole_.Pending() || !whole_.Find().isNull() || whole_.Failed()) {
        return;
    }
    // Left for the draw that needs it when the budget is taken by other decodes.
    whole_.StartWithinBudget(DecodeBytes(WholeBytes()), [bytes = Bytes(), header = header_] {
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
            DecodeBytes(WholeBytes()),
            [bytes = Bytes(), header = header_] { return JpegDecoder::Decode(bytes, header); },
            DecodeJob::Priority::Paint);
    }
}

// Reading the compressed rows costs more of a decode the more bits a pixel has: measured
// on photographs and noise from 0.3 to 5 bits per pixel, from a quarter to two thirds.
double TJPEGImage::BandSkipShare(const QRect& rect, const QRect& visible) const {
    if (header_.progressive || DecodeCost(rect, visible) == 0 ||
        IsSmallPart(SourceArea(rect, visible))) {
        return -1;
    }
    const double bitsPerPixel =
        8.0 * double(Bytes().size()) / (double(header_.width) * header_.height);
    return std::clamp(0.25 + 0.15 * bitsPerPixel, 0.25, 0.65);
}

std::vector<std::shared_ptr<DecodeJob>>
TJPEGImage::DecodeAheadInBands(const QRect& rect, const QRect& visible,
                               const std::vector<double>& edges,
                               const std::vector<char>& continued) const {
    auto banded = std::make_shared<BandedPicture>();
    if (edges.size() >= 2 && BandSkipShare(rect, visible) >= 0) {
        banded->image = HugePageImage::Allocate(header_.width, header_.height,
                                                header_.grayscale ? QImage::Format_Grayscale8
                                                                  : QImage::Format_RGB32);
    }
    if (banded->image.isNull()) {
        DecodeAhead(rect, visible);
        return {};
    }
    banded->bytes = Bytes();
    banded->header = header_;
    banded->pixels = banded->image.bits();
    const std::vector<int> tops = BandTops(edges, header_.height);
    const size_t bands = tops.size() - 1;
    banded->sound.assign(bands, 1);
    banded->readers.resize(bands);
    std::vector<std::shared_ptr<DecodeJob>> jobs(bands);
    // The last band that left a decoder, and its job.
    size_t aboveBand = 0;
    std::shared_ptr<DecodeJob> above;
    for (size_t band = 0; band < bands; ++band) {
        const int top = tops[band];
        const int count = tops[band + 1] - top;
        // An empty band passes the decoder above it on to the band below.
        const bool goesOn = band > 0 && band < continued.size() && continued[band] != 0;
        if (count <= 0) {
            if (!goesOn) {
                above = nullptr;
            }
            continue;
        }
        std::shared_ptr<DecodeJob> from = goesOn ? above : nullptr;
        jobs[band] = std::make_shared<DecodeJob>([banded, band, top, count, from, aboveBand] {
            std::unique_ptr<JpegDecoder::RowReader> reader;
            bool soundAbove = true;
            if (from) {
                // Work taken up here might be the band below, waiting for this one.
                from->Wait(DecodeJob::WhileWaiting::Block);
                reader = std::move(banded->readers[aboveBand]);
                soundAbove = banded->sound[aboveBand] != 0;
            }
            if (!reader) {
                reader = std::make_unique<JpegDecoder::RowReader>(banded->bytes, banded->header);
            }
            const qsizetype rowBytes = banded->image.bytesPerLine();
            banded->sound[band] =
                soundAbove && reader->Read(top, count, banded->pixels + top * rowBytes, rowBytes);
            banded->readers[band] = std::move(reader);
            return QImage();
        });
        above = jobs[band];
        aboveBand = band;
    }
    // Gathered by the first draw that waits; where a band could not be decoded as the
    // whole decode would, the picture is decoded whole.
    whole_.StartOnWait(WholeBytes(), [banded, jobs] {
        for (const std::shared_ptr<DecodeJob>& job : jobs) {
            if (job) {
                job->Wait();
            }
        }
        if (std::find(banded->sound.begin(), banded->sound.end(), 0) != banded->sound.end()) {
            return JpegDecoder::Decode(banded->bytes, banded->header);
        }
        return ExifOrientation::Upright(std::move(banded->image), banded->header.orientation);
    });
    return jobs;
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
        whole = whole_.DecodeNow(DecodeBytes(WholeBytes()), [bytes = Bytes(), header = header_] {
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
    const qreal sx = qreal(rect.width()) / Width();
    const qreal sy = qreal(rect.height()) / Height();
    const QRectF target(rect.x() + part.offset().x() * sx, rect.y() + part.offset().y() * sy,
                        part.width() * sx, part.height() * sy);
    painter.drawImage(target, part, QRectF(part.rect()));
}

void TJPEGImage::ClearDecoded() {
    header_ = JpegDecoder::Header();
    whole_.Clear();
    part_.Clear();
    partArea_ = QRect();
    ClearReduced();
}

// Sizes as drawn: upright.
int TJPEGImage::DenominatorFor(QSize drawn) const {
    if (drawn.isEmpty() || 2 * qint64(drawn.width()) > Width() ||
        2 * qint64(drawn.height()) > Height()) {
        return 1;
    }
    for (const int denominator : {8, 4, 2}) {
        const QSize stored = JpegDecoder::ScaledSize(header_, denominator);
        const QSize scaled =
            ExifOrientation::UprightSize(stored.width(), stored.height(), header_.orientation);
        if (scaled.width() >= drawn.width() && scaled.height() >= drawn.height()) {
            return denominator;
        }
    }
    return 1;
}

// A smaller denominator decodes a larger picture, which serves every draw a larger one does.
bool TJPEGImage::ReducedCovers(int denominator) const {
    return reducedDenominator_ != 0 && reducedDenominator_ <= denominator &&
           (reduced_.Pending() || !reduced_.Find().isNull());
}

void TJPEGImage::StartReduced(int denominator, DecodeJob::Priority priority) const {
    const QSize size = JpegDecoder::ScaledSize(header_, denominator);
    reducedDenominator_ = denominator;
    // A turned picture is held twice while it is turned.
    const qint64 copies = header_.orientation == 1 ? 1 : 2;
    reduced_.Start(
        copies * DecodeBytes(
                     PixelCache::BytesOf(size.width(), size.height(), header_.grayscale ? 1 : 4)),
        [bytes = Bytes(), header = header_, denominator] {
            return JpegDecoder::DecodeScaled(bytes, header, denominator);
        },
        priority);
}

void TJPEGImage::ClearReduced() const {
    reduced_.Clear();
    reducedDenominator_ = 0;
}

qint64 TJPEGImage::ReducedDecodeCost(QSize drawn) const {
    const int denominator = DenominatorFor(drawn);
    if (denominator == 1) {
        return -1;
    }
    if (Empty() || ReducedCovers(denominator) ||
        (reduced_.Failed() && reducedDenominator_ == denominator)) {
        return 0;
    }
    const QSize size = JpegDecoder::ScaledSize(header_, denominator);
    return DecodeBytes(PixelCache::BytesOf(size.width(), size.height(), header_.grayscale ? 1 : 4));
}

void TJPEGImage::DecodeReducedAhead(QSize drawn) const {
    if (ReducedDecodeCost(drawn) > 0) {
        StartReduced(DenominatorFor(drawn), DecodeJob::Priority::Paint);
    }
}

QImage TJPEGImage::PixelsFor(QSize drawn) const {
    if (Empty()) {
        return QImage();
    }
    const int denominator = DenominatorFor(drawn);
    if (denominator == 1) {
        QImage whole = whole_.Wait();
        if (whole.isNull() && !whole_.Failed()) {
            whole =
                whole_.DecodeNow(DecodeBytes(WholeBytes()), [bytes = Bytes(), header = header_] {
                    return JpegDecoder::Decode(bytes, header);
                });
        }
        if (!whole.isNull()) {
            part_.Clear();
            partArea_ = QRect();
            ClearReduced();
        }
        return whole;
    }
    if (ReducedCovers(denominator)) {
        const QImage held = reduced_.Wait();
        if (!held.isNull()) {
            return held;
        }
    }
    if (reduced_.Failed() && reducedDenominator_ == denominator) {
        return QImage();
    }
    StartReduced(denominator, DecodeJob::Priority::Paint);
    return reduced_.Wait();
}
