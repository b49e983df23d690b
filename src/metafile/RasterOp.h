#pragma once
// The raster operations of GDI as bitwise functions of pattern (P), source (S) and
// destination (D). Any of them can be written, bit by bit, as D' = (D & andMask) ^ xorMask
// with masks that depend on P and S only; the canvas paints the two masks with Qt's AND and
// XOR composition modes, so the destination is never read back.
#include <QImage>
#include <QRgb>

class RasterOp {
public:
    struct Masks {
        quint32 andMask;
        quint32 xorMask;
    };

    static constexpr int kR2Nop = 11;
    static constexpr int kR2CopyPen = 13;
    static constexpr quint8 kSrcCopy = 0xCC;
    static constexpr quint8 kPatCopy = 0xF0;

    // The ternary operation (the index byte of a ternary code) that a binary mode
    // (SetROP2, 1 to 16) stands for, with the pen or brush as the pattern; 0xF0 for other values.
    static quint8 FromBinary(int rop2);
    static bool UsesDestination(quint8 rop) { return ((rop >> 1) & 0x55) != (rop & 0x55); }
    static bool UsesSource(quint8 rop) { return ((rop >> 2) & 0x33) != (rop & 0x33); }
    static bool UsesPattern(quint8 rop) { return ((rop >> 4) & 0x0F) != (rop & 0x0F); }
    static Masks Of(quint8 rop, quint32 pattern, quint32 source);
    // The masks of every pixel of source (converted to RGB32) with one pattern colour.
    static void MaskImages(quint8 rop, QRgb pattern, const QImage& source, QImage& andImage,
                           QImage& xorImage);
    // The same where mask (of the source's size) chooses, per pixel, fore (light mask
    // pixels) or back (dark ones), as MaskBlt does.
    static void MaskedMaskImages(quint8 fore, quint8 back, QRgb pattern, const QImage& source,
                                 const QImage& mask, QImage& andImage, QImage& xorImage);
    // The same with a pattern picture and no source.
    static void PatternMaskImages(quint8 rop, const QImage& pattern, QImage& andImage,
                                  QImage& xorImage);
};
