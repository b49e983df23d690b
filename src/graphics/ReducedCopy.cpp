/*
 * Picks, makes and holds the smaller image that a draw needs. Halvings turns the picture and drawn
 * sizes into a level number, and Cost, Start and For all work from that number. Start records the
 * level in halvings_ and hands level_ the job that halves the pixels; For waits for that job or
 * starts one. PixelsFor, CostFor and StartFor wrap these for a picture whose whole pixels sit in a
 * DecodedPixels. The static functions touch no shared state, while halvings_ and level_ must
 * change together, because Covers reads both.
 */
#include "graphics/ReducedCopy.h"
#include "graphics/PixelCache.h"
#include <algorithm>

// Tries one more halving until a side would fall below the drawn one. A 1000 x 800 picture drawn
// at 200 x 150 passes 500 x 400 and 250 x 200, then stops at 125 x 100, so the answer is 2.
int ReducedCopy::Halvings(QSize picture, QSize drawn) {
    if (drawn.isEmpty()) {
        return 0;
    }
    int halvings = 0;
    for (;;) {
        // The comparison of two equal levels ends the loop at 1 x 1, which halves to itself; a 1 x
        // 1 draw would otherwise never leave it.
        const QSize next = LevelSize(picture, halvings + 1);
        if (next.width() < drawn.width() || next.height() < drawn.height() ||
            next == LevelSize(picture, halvings)) {
            break;
        }
        ++halvings;
    }
    return halvings;
}

// Rounds up at every step, just as HalvedOnce does, so the size reckoned here is the size of the
// image made: a side of 5 goes to 3, 2, then 1. Negative sides count as 0.
QSize ReducedCopy::LevelSize(QSize picture, int halvings) {
    int width = std::max(picture.width(), 0);
    int height = std::max(picture.height(), 0);
    for (int i = 0; i < halvings; ++i) {
        width = (width + 1) / 2;
        height = (height + 1) / 2;
    }
    return QSize(width, height);
}

namespace {

// The mean of four premultiplied pixels, each channel rounded, two channels at a time.
inline QRgb Mean(QRgb a, QRgb b, QRgb c, QRgb d) {
    // Each channel gets a 16-bit lane. Four channels and the rounding 2 add up to at most 4 * 255
    // + 2 = 1022, so no lane carries into the next. Values 0, 0, 1, 1 give (2 + 2) >> 2 = 1. The
    // shift drops bits of the upper lane into the lower one's top, which the mask on return
    // removes.
    constexpr quint32 kLanes = 0x00FF00FF;
    const quint32 low =
        ((a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + 0x00020002) >> 2;
    const quint32 high = (((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) +
                          ((d >> 8) & kLanes) + 0x00020002) >>
                         2;
    return (low & kLanes) | ((high & kLanes) << 8);
}

// Reads the scan lines as 32-bit premultiplied pixels, so image must already have that format;
// Halved sees to it.
QImage HalvedOnce(const QImage& image) {
    const int width = image.width();
    const int height = image.height();
    QImage out((width + 1) / 2, (height + 1) / 2, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) {
        return out;
    }
    for (int y = 0; y < out.height(); ++y) {
        const auto* upper = reinterpret_cast<const QRgb*>(image.constScanLine(2 * y));
        const auto* lower =
            reinterpret_cast<const QRgb*>(image.constScanLine(std::min(2 * y + 1, height - 1)));
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int left = 2 * x;
            // In a row 5 wide the last x is 2: left is 4 and right is held at 4, which keeps the
            // read inside the row.
            const int right = std::min(left + 1, width - 1);
            row[x] = Mean(upper[left], upper[right], lower[left], lower[right]);
        }
    }
    return out;
}

} // namespace

QImage ReducedCopy::Halved(const QImage& image, int halvings) {
    QImage level = image.format() == QImage::Format_ARGB32_Premultiplied
                       ? image
                       : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A failed conversion or allocation leaves level null, which ends the loop and reaches the
    // caller as null.
    for (int i = 0; i < halvings && !level.isNull(); ++i) {
        level = HalvedOnce(level);
    }
    return level;
}

// More halvings make a smaller copy: a copy of fewer serves a draw that asks for more.
bool ReducedCopy::Covers(int halvings) const {
    // A job still pending counts as covering, so a second draw waits for it instead of starting
    // another; halvings_ at 0 means there is nothing to wait for.
    return halvings_ != 0 && halvings_ <= halvings && (level_.Pending() || !level_.Find().isNull());
}

qint64 ReducedCopy::StartBytes(QSize picture, int halvings, bool wholeHeld,
                               qint64 wholeBytes) const {
    const QSize size = LevelSize(picture, halvings);
    const qint64 levelBytes = PixelCache::BytesOf(size.width(), size.height(), 4);
    // Without the whole pixels, both images exist at once while the copy is made. With wholeBytes
    // at 3,200,000 and a level of 200,000, that is 3,400,000.
    return wholeHeld ? levelBytes : wholeBytes + levelBytes;
}

qint64 ReducedCopy::Cost(QSize picture, QSize drawn, bool wholeHeld, qint64 wholeBytes) const {
    const int halvings = Halvings(picture, drawn);
    if (halvings == 0) {
        return -1;
    }
    // A failure counts for the level that failed alone: the same level costs nothing, as it is not
    // tried again, while another level may still be made.
    if (Covers(halvings) || (level_.Failed() && halvings_ == halvings)) {
        return 0;
    }
    return StartBytes(picture, halvings, wholeHeld, wholeBytes);
}

void ReducedCopy::Start(QSize picture, QSize drawn, const QImage& whole, qint64 wholeBytes,
                        std::function<QImage()> decode) const {
    const int halvings = Halvings(picture, drawn);
    if (halvings == 0) {
        return;
    }
    halvings_ = halvings;
    // The job captures whole, decode and halvings by value. It can then run on a worker after the
    // cache has given the whole pixels back or halvings_ has moved on.
    level_.Start(
        StartBytes(picture, halvings, !whole.isNull(), wholeBytes),
        [whole, decode = std::move(decode), halvings] {
            return Halved(whole.isNull() ? decode() : whole, halvings);
        },
        DecodeJob::Priority::Paint);
}

QImage ReducedCopy::For(QSize picture, QSize drawn, const QImage& whole, qint64 wholeBytes,
                        std::function<QImage()> decode) const {
    const int halvings = Halvings(picture, drawn);
    if (halvings == 0) {
        return QImage();
    }
    if (Covers(halvings)) {
        // The wait can still end in null, so the code goes on to the failure check rather than
        // returning.
        const QImage held = level_.Wait();
        if (!held.isNull()) {
            return held;
        }
    }
    // Stops a picture that cannot be reduced to this level from being decoded afresh at each draw.
    if (level_.Failed() && halvings_ == halvings) {
        return QImage();
    }
    Start(picture, drawn, whole, wholeBytes, std::move(decode));
    return level_.Wait();
}

void ReducedCopy::Clear() {
    level_.Clear();
    halvings_ = 0;
}

QImage ReducedCopy::PixelsFor(QSize picture, QSize drawn, DecodedPixels& whole, qint64 wholeBytes,
                              std::function<QImage()> decode,
                              const std::function<QImage()>& wholeImage) const {
    if (Halvings(picture, drawn) == 0) {
        return wholeImage();
    }
    // The whole pixels are dropped only after the copy exists; if it could not be made they stay,
    // and the caller gets null.
    const QImage level = For(picture, drawn, whole.Find(), wholeBytes, std::move(decode));
    if (!level.isNull()) {
        whole.Clear();
    }
    return level;
}

qint64 ReducedCopy::CostFor(QSize picture, QSize drawn, const DecodedPixels& whole,
                            qint64 wholeBytes) const {
    return Cost(picture, drawn, !whole.Find().isNull(), wholeBytes);
}

void ReducedCopy::StartFor(QSize picture, QSize drawn, const DecodedPixels& whole,
                           qint64 wholeBytes, std::function<QImage()> decode) const {
    // Skips both 0, where nothing is left to do, and -1, where no copy serves.
    if (CostFor(picture, drawn, whole, wholeBytes) > 0) {
        Start(picture, drawn, whole.Find(), wholeBytes, std::move(decode));
    }
}
