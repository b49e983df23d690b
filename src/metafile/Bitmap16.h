#pragma once
// The device-dependent bitmaps of old Windows metafile records (Bitmap16): a 10-byte header
// (type, width, height, bytes per row, planes, bits per pixel) and top-down rows. They have
// no colour table: one-bit bitmaps take the colours the drawing gives for 0 and 1 bits.
#include "metafile/MetafileRecordView.h"
#include <QColor>
#include <QImage>

class Bitmap16 {
public:
    static constexpr qint64 kHeaderSize = 10;

    // The bitmap whose header is at headerAt and whose rows start at bitsAt, or a null image
    // when it does not fit the record, is larger than maxPixels or has an unknown layout.
    static QImage Decode(const MetafileRecordView& r, qint64 headerAt, qint64 bitsAt,
                         qint64 maxPixels, QColor zeroBits, QColor oneBits);
};
