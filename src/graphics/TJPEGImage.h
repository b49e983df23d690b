#pragma once
// A JPEG picture. It keeps the compressed bytes exactly as loaded and reads only the header
// when loading; the pixels are decoded when the picture is first drawn. When only a small
// part of it is painted, that part is decoded first and drawn, and the whole picture is
// decoded in the background for later draws, which wait for it only if they need more than
// the part. Both are held in the pixel cache: given back when others need the room,
// decoded again when next drawn. A whole decode may run in bands on several workers.
// Drawn at most half its size on both sides, the picture is decoded reduced instead, by the
// decoder's DCT scaling at 1/2, 1/4 or 1/8 (the smallest still at least the drawn size),
// into pixels of that size held in the cache; drawn larger than that, it is decoded again
// at the next scale, and the larger decode replaces the smaller. A picture with an Exif
// orientation other than 1 is drawn upright: a part is decoded from the stored rectangle
// that shows there and turned; bands are decoded in the stored rows' order and the whole
// picture is turned once they are all done. The board file's data are a signed 32-bit
// little-endian byte count, then the JPEG bytes; a count of zero or less stands for an
// empty picture.
#include "codecs/JpegDecoder.h"
#include "graphics/DecodedPixels.h"
#include "graphics/EncodedGraphic.h"
#include "graphics/TPictureFormatTable.h"
#include <QImage>

class TJPEGImage : public EncodedGraphic {
public:
    static const TGraphicClass& Class();

    TJPEGImage() : EncodedGraphic(DataForm::CountedLenient) {}

    QString ClassName() const override { return Class().name; }
    std::unique_ptr<TGraphic> Clone() const override;
    // Fails with "JPEG エラー #n", n being the decoder's error number.
    void LoadFromBytes(const QByteArray& bytes) override;
    // The upright picture's size: width and height swapped for orientations 5 to 8.
    int Width() const override;
    int Height() const override;
    // The Exif orientation the picture is turned upright by (1 to 8).
    int Orientation() const { return header_.orientation; }
    bool Grayscale() const { return header_.grayscale; }
    bool ProgressiveEncoding() const { return header_.progressive; }
    // Whether the whole picture's pixels are held now.
    bool Decoded() const { return !whole_.Find().isNull(); }
    // Whether the pixels of a part are held now, and which part of the picture that is.
    bool PartDecoded() const { return !part_.Find().isNull(); }
    QRect PartArea() const { return partArea_; }
    // Waits for a decode running in the background, if any.
    void WaitForDecode() const { static_cast<void>(whole_.Wait()); }
    void Draw(QPainter& painter, const QRect& rect) const override;
    qint64 DecodeCost(const QRect& rect, const QRect& visible) const override;
    void DecodeAhead(const QRect& rect, const QRect& visible) const override;
    double BandSkipShare(const QRect& rect, const QRect& visible) const override;
    // The bands decode on the workers, each from its own decoder, into one image with the
    // pixels of a whole decode; a progressive picture is not split.
    std::vector<std::shared_ptr<DecodeJob>>
    DecodeAheadInBands(const QRect& rect, const QRect& visible, const std::vector<double>& edges,
                       const std::vector<char>& continued) const override;

    // Pixels for a draw at drawn device pixels: the reduced decode where one serves, else
    // the whole picture.
    QImage PixelsFor(QSize drawn) const override;
    qint64 ReducedDecodeCost(QSize drawn) const override;
    void DecodeReducedAhead(QSize drawn) const override;
    // The scale denominator (2, 4 or 8) that a draw at drawn decodes at; 1 for a whole decode.
    int DenominatorFor(QSize drawn) const;
    // The denominator of the reduced pixels held now; 0 when none are.
    int ReducedDenominator() const { return reduced_.Find().isNull() ? 0 : reducedDenominator_; }

    // A painted part of at most this share of the picture is decoded on its own first.
    static constexpr int kPartShareDivisor = 4;

private:
    void ClearDecoded() override;
    // The part of the picture that drawing it into rect shows within visible; widened a
    // little for the scaling filter, within the picture.
    QRect SourceArea(const QRect& rect, const QRect& visible) const;
    bool IsSmallPart(const QRect& area) const;
    qint64 WholeBytes() const;
    qint64 PartBytes(const QRect& area) const;
    qint64 DecodeBytes(qint64 pixelBytes) const;
    void StartPart(const QRect& area, DecodeJob::Priority priority) const;
    void StartWholeInBackground() const;
    void DrawPart(QPainter& painter, const QRect& rect, const QImage& part) const;
    // Whether reduced pixels of at least the size of denominator are held or on their way.
    bool ReducedCovers(int denominator) const;
    void StartReduced(int denominator, DecodeJob::Priority priority) const;
    void ClearReduced() const;

    JpegDecoder::Header header_;
    mutable DecodedPixels whole_;
    mutable DecodedPixels part_;
    // The part of the picture that part_ was asked for.
    mutable QRect partArea_;
    // The reduced decode and the denominator it was started at.
    mutable DecodedPixels reduced_;
    mutable int reducedDenominator_ = 0;
};
