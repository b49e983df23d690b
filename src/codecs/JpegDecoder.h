#pragma once
// Reads a JPEG held in memory with libjpeg-turbo: the header alone, the whole picture, or
// one rectangle of it.
// Warnings are not printed. Files whose scans would pass over the picture's blocks more
// times than a bound allows (progressive files of hundreds of scans), and decoder working
// memory past a fixed bound, count as damage, met before the work or the memory is spent.
#include "codecs/DecodeLimits.h"
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <memory>

class JpegDecoder {
public:
    struct Header {
        int width = 0;
        int height = 0;
        bool grayscale = false;
        bool progressive = false;
        // The decoder's buffer of the whole picture's coefficients, which a decode of a file
        // of several scans (progressive ones) fills before it gives the first row; 0 for
        // a file of one scan, decoded row by row.
        qint64 coefficientBytes = 0;
        // The Exif orientation (APP1), 1 to 8; 1 where there is none or it is damaged.
        int orientation = 1;
        // The ICC profile of the APP2 chunks put together in order; empty where there is
        // none or its chunks are incomplete.
        QByteArray iccProfile;
    };

    // Fails with "JPEG エラー #n", n being the decoder's error number, when the header is
    // refused or the picture is over the limits.
    static Header ReadHeader(const QByteArray& bytes, DecodeLimits limits);

    // Decodes a file whose header read as header: Grayscale8 for a greyscale file, RGB32
    // otherwise (CMYK converted), turned upright by the orientation. Rows the decoder cannot
    // deliver are grey; a null image means the allocation failed. Every decode below
    // converts the pixels to sRGB where the file has a usable ICC profile.
    static QImage Decode(const QByteArray& bytes, const Header& header);
    // Decodes the rows and columns of region (clipped to the stored picture; not turned by
    // the orientation) as Decode would, and
    // no more rows: those above are skipped without being drawn, those below never read.
    // The columns are widened to the decoder's block boundaries; the image's offset()
    // is its top-left corner in the picture. Null when the region misses the picture or
    // the allocation failed.
    static QImage DecodeRegion(const QByteArray& bytes, const Header& header, QRect region);
    // The stored picture's size decoded at 1/denominator (1, 2, 4 or 8): each side rounded
    // up; not turned by the orientation.
    static QSize ScaledSize(const Header& header, int denominator);
    // Decodes the whole picture reduced to ScaledSize, then turned upright as Decode turns it,
    // by the decoder's scaled inverse DCT
    // (each output pixel the filtered content of its denominator-wide square), in Decode's
    // formats; rows the decoder cannot deliver are grey. Null when the allocation failed.
    static QImage DecodeScaled(const QByteArray& bytes, const Header& header, int denominator);
    // Decodes the whole-width rows [top, top + count) of the stored picture (not turned by
    // the orientation) into rows of rowBytes bytes from pixels, in Decode's format: the
    // pixels of those rows of Decode before it turns them, the rows above being skipped
    // undrawn. false, leaving the rows unspecified, for whatever Decode would handle
    // otherwise: damage the decoder works around, CMYK inks, a progressive file (which a
    // band would decode whole), a size that does not fit.
    static bool DecodeRowsInto(const QByteArray& bytes, const Header& header, int top, int count,
                               uchar* pixels, qsizetype rowBytes);

    // DecodeRowsInto in pieces from one decoder, from the top down: each Read decodes the
    // next rows asked for, skipping undrawn those between, without reading again what the
    // pieces before it read. The pieces may run on different threads one after another.
    // The decoder starts at the first Read. bytes must outlive the reader.
    class RowReader {
    public:
        RowReader(const QByteArray& bytes, const Header& header);
        ~RowReader();
        RowReader(const RowReader&) = delete;
        RowReader& operator=(const RowReader&) = delete;

        // The rows [top, top + count) as DecodeRowsInto gives them; false where it would
        // be, and for rows above those already read. After a false every Read fails.
        bool Read(int top, int count, uchar* pixels, qsizetype rowBytes);

    private:
        struct State;
        bool Start();

        const QByteArray& bytes_;
        Header header_;
        std::unique_ptr<State> state_;
    };
};
