#pragma once
// What a picture class that decodes its pixels on the decoding workers offers the paint
// that draws it, so that the pictures of one paint decode at once on every core. A picture
// offers it through TGraphic::Scheduling; one that draws without decoding (a metafile)
// offers none. rect is where a draw would put the picture, visible the part of it that is
// painted. None of these may be called during another thread's use of the picture.
//
// A picture that decodes whole gives DecodeCost and DecodeAhead; one whose decode may be
// split into horizontal bands gives BandSkipShare and DecodeAheadInBands as well.
#include <QRect>
#include <QSize>
#include <QtGlobal>
#include <memory>
#include <vector>

class DecodeJob;

class DecodeScheduling {
public:
    // The bytes of pixels that a draw into rect would have to decode first; 0 when none.
    virtual qint64 DecodeCost(const QRect& rect, const QRect& visible) const = 0;
    // Starts that decode on the workers; the draw waits for it.
    virtual void DecodeAhead(const QRect& rect, const QRect& visible) const = 0;

    // For a paint that decodes several pictures at once: the share of the whole decode that
    // DecodeAhead would start which a band of its bottom rows spends reading all rows above
    // it; negative when that decode is not split into bands.
    virtual double BandSkipShare(const QRect& rect, const QRect& visible) const {
        static_cast<void>(rect);
        static_cast<void>(visible);
        return -1;
    }
    // DecodeAhead as horizontal bands between edges (fractions of the height, 0 first and 1
    // last), each a job of its own, returned in band order and not yet queued: the caller
    // queues them in the order it chooses (a band left empty is null). A band whose element
    // of continued is set goes on with the decoder of the band above once that one has
    // ended, reading no row twice; the others start decoders of their own (continued may
    // be empty: none goes on). A draw waits for all of them. Empty when DecodeAhead was
    // done instead.
    virtual std::vector<std::shared_ptr<DecodeJob>>
    DecodeAheadInBands(const QRect& rect, const QRect& visible, const std::vector<double>& edges,
                       const std::vector<char>& continued) const {
        static_cast<void>(edges);
        static_cast<void>(continued);
        DecodeAhead(rect, visible);
        return {};
    }

    // For a draw through TGraphic::PixelsFor at drawn device pixels, at most half the
    // picture's size on both sides: the bytes of the reduced pixels it would have to decode
    // first (0 when none), or -1 when the picture has no reduced pixels for that size and
    // DecodeCost applies.
    virtual qint64 ReducedDecodeCost(QSize drawn) const {
        static_cast<void>(drawn);
        return -1;
    }
    // Starts that decode on the workers; PixelsFor waits for it.
    virtual void DecodeReducedAhead(QSize drawn) const { static_cast<void>(drawn); }

protected:
    DecodeScheduling() = default;
    DecodeScheduling(const DecodeScheduling&) = default;
    DecodeScheduling& operator=(const DecodeScheduling&) = default;
    // Not deleted through this interface: the picture owns it.
    ~DecodeScheduling() = default;
};
