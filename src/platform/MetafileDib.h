#pragma once
// Decodes the device-independent bitmaps that metafile records carry: core and info
// headers, 1 to 32 bits per pixel, colour tables (RGB or palette indices), bit fields,
// RLE4 and RLE8. Every size is checked against the bytes given; failures give a null image.
#include <QImage>
#include <QList>
#include <QRgb>

class MetafileDib {
public:
    struct Source {
        const uchar* info = nullptr; // the BITMAPINFO: header, masks, colour table
        qint64 infoSize = 0;
        const uchar* bits = nullptr;
        qint64 bitsSize = 0;
        bool paletteIndices = false;          // colour table of 16-bit indices into palette
        const QList<QRgb>* palette = nullptr; // the selected logical palette, if any
        bool keepAlpha = false;               // 32-bit pixels carry alpha (alpha blending)
    };

    static QImage Decode(const Source& source);
    // A packed DIB as Windows metafiles carry it: the info, then the bits right after.
    static QImage DecodePacked(const uchar* data, qint64 size, bool paletteIndices,
                               const QList<QRgb>* palette);
    // The size of the info part (header, masks, colour table) of a packed DIB, or -1.
    static qint64 InfoSize(const uchar* data, qint64 size, bool paletteIndices);

    static constexpr qint64 MaxPixels = qint64(1) << 26;
};
