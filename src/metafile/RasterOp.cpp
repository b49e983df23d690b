/*
 * Reduces a raster operation to an AND mask and an XOR mask, for one colour pair or for whole
 * images. Of does the bit work, and the three image functions call it for every pixel, differing
 * only in where the pattern, the source and the operation come from. FromBinary brings the
 * two-operand pen modes into the same eight-bit form first.
 */
#include "metafile/RasterOp.h"

namespace {

// All ones when bit index of rop is set.
quint32 Bit(quint8 rop, int index) {
    return ((rop >> index) & 1) ? 0xFFFFFFFFu : 0;
}

} // namespace

quint8 RasterOp::FromBinary(int rop2) {
    if (rop2 < 1 || rop2 > 16) {
        return kPatCopy;
    }
    // The binary code's bit (p * 2 + d) becomes the ternary bits (p * 4 + s * 2 + d).
    const int code = rop2 - 1;
    quint8 rop = 0;
    for (int p = 0; p < 2; ++p) {
        for (int s = 0; s < 2; ++s) {
            for (int d = 0; d < 2; ++d) {
                // Bits are copied for both values of s, so the result ignores the source. Mode 7
                // has code 6 (binary 0110), which sets bits 1, 3, 4 and 6: 0x5A, pattern XOR
                // destination.
                if ((code >> (p * 2 + d)) & 1) {
                    rop = quint8(rop | (1 << (p * 4 + s * 2 + d)));
                }
            }
        }
    }
    return rop;
}

RasterOp::Masks RasterOp::Of(quint8 rop, quint32 pattern, quint32 source) {
    quint32 andMask = 0, xorMask = 0;
    for (int p = 0; p < 2; ++p) {
        for (int s = 0; s < 2; ++s) {
            // Marks the bit positions where pattern and source have this combination. The four
            // terms don't overlap and together cover all 32 bits, so each position is decided by
            // one term.
            const quint32 term = (p ? pattern : ~pattern) & (s ? source : ~source);
            const int index = p * 4 + s * 2;
            // The bit at index is the result for a destination bit of 0, which is what XOR must
            // supply. The next bit is the result for 1; the destination matters only where the two
            // differ. For 0x5A the AND mask is all ones and the XOR mask equals the pattern.
            xorMask |= term & Bit(rop, index);
            andMask |= term & (Bit(rop, index) ^ Bit(rop, index + 1));
        }
    }
    // The top byte is alpha, not colour, and is set to opaque whatever the operation made of it.
    return {andMask | 0xFF000000u, xorMask | 0xFF000000u};
}

void RasterOp::MaskImages(quint8 rop, QRgb pattern, const QImage& source, QImage& andImage,
                          QImage& xorImage) {
    const QImage s = source.convertToFormat(QImage::Format_RGB32);
    andImage = QImage(s.size(), QImage::Format_RGB32);
    xorImage = QImage(s.size(), QImage::Format_RGB32);
    for (int y = 0; y < s.height(); ++y) {
        const auto* in = reinterpret_cast<const quint32*>(s.constScanLine(y));
        auto* a = reinterpret_cast<quint32*>(andImage.scanLine(y));
        auto* x = reinterpret_cast<quint32*>(xorImage.scanLine(y));
        for (int i = 0; i < s.width(); ++i) {
            const Masks m = Of(rop, pattern, in[i]);
            a[i] = m.andMask;
            x[i] = m.xorMask;
        }
    }
}

void RasterOp::MaskedMaskImages(quint8 fore, quint8 back, QRgb pattern, const QImage& source,
                                const QImage& mask, QImage& andImage, QImage& xorImage) {
    const QImage s = source.convertToFormat(QImage::Format_RGB32);
    const QImage m = mask.convertToFormat(QImage::Format_RGB32);
    andImage = QImage(s.size(), QImage::Format_RGB32);
    xorImage = QImage(s.size(), QImage::Format_RGB32);
    for (int y = 0; y < s.height(); ++y) {
        const auto* in = reinterpret_cast<const quint32*>(s.constScanLine(y));
        // A row or column that the mask doesn't reach counts as dark, so those pixels use back.
        const auto* choose =
            y < m.height() ? reinterpret_cast<const quint32*>(m.constScanLine(y)) : nullptr;
        auto* a = reinterpret_cast<quint32*>(andImage.scanLine(y));
        auto* x = reinterpret_cast<quint32*>(xorImage.scanLine(y));
        for (int i = 0; i < s.width(); ++i) {
            const bool light = choose && i < m.width() && qGray(choose[i]) >= 128;
            const Masks masks = Of(light ? fore : back, pattern, in[i]);
            a[i] = masks.andMask;
            x[i] = masks.xorMask;
        }
    }
}

void RasterOp::PatternMaskImages(quint8 rop, const QImage& pattern, QImage& andImage,
                                 QImage& xorImage) {
    const QImage p = pattern.convertToFormat(QImage::Format_RGB32);
    andImage = QImage(p.size(), QImage::Format_RGB32);
    xorImage = QImage(p.size(), QImage::Format_RGB32);
    for (int y = 0; y < p.height(); ++y) {
        const auto* in = reinterpret_cast<const quint32*>(p.constScanLine(y));
        auto* a = reinterpret_cast<quint32*>(andImage.scanLine(y));
        auto* x = reinterpret_cast<quint32*>(xorImage.scanLine(y));
        for (int i = 0; i < p.width(); ++i) {
            // With the source fixed at 0, only the half of the operation for a black source takes
            // part.
            const Masks m = Of(rop, in[i], 0);
            a[i] = m.andMask;
            x[i] = m.xorMask;
        }
    }
}
