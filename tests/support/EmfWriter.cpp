/*
 * Builds an enhanced metafile in memory, record by record. The constructor lays down the header,
 * the drawing calls translate their arguments into 32-bit words and trailing bytes, and RawRecord
 * appends them to bytes_ and counts them in records_. Calls return the writer, so they can be
 * chained, and their order is the playback order. Finish comes last, because it adds the closing
 * record and fills in the totals. Offsets inside a record count from its start, including the 8
 * bytes of type and size.
 */
#include "support/EmfWriter.h"
#include "support/DibWriter.h"
#include "support/LittleEndian.h"
#include <QtEndian>
#include <cstring>

namespace {
using LittleEndian::Put32;
QByteArray Words(const QList<qint32>& words) {
    QByteArray out(words.size() * 4, '\0');
    for (qsizetype i = 0; i < words.size(); ++i)
        Put32(out, 4 * i, quint32(words[i]));
    return out;
}
} // namespace

qint32 EmfWriter::Float(double value) {
    const float f = float(value);
    qint32 bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Bytes 48 and 52, for file size and record count, stay zero until Finish knows them.
EmfWriter::EmfWriter(QRect framePixels) {
    bytes_ = QByteArray(88, '\0');
    Put32(bytes_, 0, 1);
    Put32(bytes_, 4, 88);
    const QRect f = framePixels;
    const QList<qint32> bounds{f.left(), f.top(), f.right(), f.bottom()};
    // Bounds are inclusive pixels, the frame is in hundredths of a millimetre. The device set
    // below has 1000 pixels on 250 mm, 0.25 mm each, hence the factor 25: a 100 x 50 picture at
    // the origin has bounds 0, 0, 99, 49 and frame 0, 0, 2500, 1250. Changing the device size
    // means changing the factor.
    const QList<qint32> frame{f.left() * 25, f.top() * 25, (f.left() + f.width()) * 25,
                              (f.top() + f.height()) * 25};
    for (int i = 0; i < 4; ++i) {
        Put32(bytes_, 8 + 4 * i, quint32(bounds[i]));
        Put32(bytes_, 24 + 4 * i, quint32(frame[i]));
    }
    Put32(bytes_, 40, 0x464D4520u);
    Put32(bytes_, 44, 0x10000);
    Put32(bytes_, 56, 16); // handles
    Put32(bytes_, 72, 1000);
    Put32(bytes_, 76, 1000);
    Put32(bytes_, 80, 250);
    Put32(bytes_, 84, 250);
}

// Pads the parameters to a multiple of four, as records must be, and counts the padding in the
// size: 5 bytes become 8 and the record 16.
EmfWriter& EmfWriter::RawRecord(quint32 type, const QByteArray& parameters) {
    QByteArray record(8, '\0');
    QByteArray padded = parameters;
    while (padded.size() % 4)
        padded.append('\0');
    Put32(record, 0, type);
    Put32(record, 4, quint32(8 + padded.size()));
    bytes_ += record + padded;
    ++records_;
    return *this;
}

EmfWriter& EmfWriter::Record(quint32 type, const QList<qint32>& words) {
    return RawRecord(type, Words(words));
}

// The zero after width is the unused y of the pen's width, which the format stores as a point.
EmfWriter& EmfWriter::CreatePen(int handle, quint32 style, int width, QColor color) {
    return Record(38, {handle, qint32(style), width, 0, qint32(ColorRef(color))});
}

EmfWriter& EmfWriter::CreateBrush(int handle, quint32 style, QColor color, quint32 hatch) {
    return Record(39, {handle, qint32(style), qint32(ColorRef(color)), qint32(hatch)});
}

// Escapement is written twice, as the text line's angle and as that of the characters.
EmfWriter& EmfWriter::CreateFont(int handle, int height, const QString& face, int weight,
                                 int escapement) {
    QByteArray p = Words({handle, height, 0, escapement, escapement, weight, 0, 0});
    // The seventh word holds four single-byte fields, the character set last. Faces starting with
    // U+FF2D, a fullwidth M, get 128, Shift-JIS; others get 1, the default set.
    p[24 + 3] = char(face.startsWith(QChar(0xFF2D)) ? 128 : 1); // charset
    // The name field has 32 UTF-16 units; copying at most 31 keeps a terminating zero.
    QByteArray name(64, '\0');
    for (qsizetype i = 0; i < face.size() && i < 31; ++i) {
        name[2 * i] = char(face.at(i).unicode() & 0xFF);
        name[2 * i + 1] = char(face.at(i).unicode() >> 8);
    }
    return RawRecord(82, p + name);
}

// Right and bottom are computed as left + width and top + height because QRect::right() is one
// less: a box at 10 of width 20 ends at 30, not 29. The other box records do the same.
EmfWriter& EmfWriter::Rectangle(QRect box) {
    return Record(43, {box.left(), box.top(), box.left() + box.width(), box.top() + box.height()});
}

EmfWriter& EmfWriter::Ellipse(QRect box) {
    return Record(42, {box.left(), box.top(), box.left() + box.width(), box.top() + box.height()});
}

EmfWriter& EmfWriter::Poly(quint32 type, const QList<QPoint>& points) {
    // Types from 85 up store a point as two 16-bit values, lower ones as two 32-bit values. In the
    // short form coordinates must fit -32768 to 32767; negative ones keep their two's complement
    // bits.
    const bool small = type >= 85;
    QList<qint32> words{0, 0, 0, 0, qint32(points.size())};
    QByteArray p = Words(words);
    for (const QPoint& pt : points) {
        if (small) {
            QByteArray two(4, '\0');
            const quint16 x = qToLittleEndian(quint16(pt.x())),
                          y = qToLittleEndian(quint16(pt.y()));
            std::memcpy(two.data(), &x, 2);
            std::memcpy(two.data() + 2, &y, 2);
            p += two;
        } else {
            p += Words({pt.x(), pt.y()});
        }
    }
    return RawRecord(type, p);
}

// All the counts come before the first point: polygons of 3 and 4 points give the words 2, 7, 3,
// 4. A point is one word with x in the low half; masking x stops a negative one from overwriting
// y, so (-1, 2) becomes 0x0002FFFF.
EmfWriter& EmfWriter::PolyPolygon16(const QList<QList<QPoint>>& polygons) {
    QList<qint32> words{0, 0, 0, 0, qint32(polygons.size())};
    qint32 total = 0;
    for (const auto& polygon : polygons)
        total += qint32(polygon.size());
    words << total;
    for (const auto& polygon : polygons)
        words << qint32(polygon.size());
    QByteArray p = Words(words);
    for (const auto& polygon : polygons)
        for (const QPoint& pt : polygon)
            p += Words({qint32((pt.x() & 0xFFFF) | (pt.y() << 16))});
    return RawRecord(91, p);
}

EmfWriter& EmfWriter::IntersectClip(QRect box) {
    return Record(30, {box.left(), box.top(), box.left() + box.width(), box.top() + box.height()});
}

EmfWriter& EmfWriter::ExcludeClip(QRect box) {
    return Record(29, {box.left(), box.top(), box.left() + box.width(), box.top() + box.height()});
}

EmfWriter& EmfWriter::SetWorldTransform(double m11, double m12, double m21, double m22, double dx,
                                        double dy) {
    return Record(35, {Float(m11), Float(m12), Float(m21), Float(m22), Float(dx), Float(dy)});
}

// Has the same six floats as SetWorldTransform, followed by the integer mode that tells how to
// combine them with the current transform.
EmfWriter& EmfWriter::ModifyWorldTransform(double m11, double m12, double m21, double m22,
                                           double dx, double dy, int mode) {
    return Record(36, {Float(m11), Float(m12), Float(m21), Float(m22), Float(dx), Float(dy), mode});
}

EmfWriter& EmfWriter::ExtTextOutW(QPoint at, const QString& text, const QList<qint32>& dx,
                                  quint32 options, QRect box) {
    // Record layout: bounds, graphics mode, scales, then the text block; string and
    // advances follow at offsets from the record's start.
    const qint32 offString = 76;
    // The string is padded here and not left to RawRecord, because the advances after it must
    // start on a word: 3 characters take 6 bytes, padded to 8, which puts the advances at 76 + 8 =
    // 84. Without advances their offset is 0.
    const qint32 stringBytes = qint32((text.size() * 2 + 3) & ~3);
    const qint32 offDx = dx.isEmpty() ? 0 : offString + stringBytes;
    QList<qint32> words{0,         0,
                        0,         0,
                        1,         Float(1),
                        Float(1),  at.x(),
                        at.y(),    qint32(text.size()),
                        offString, qint32(options)};
    words << box.left() << box.top() << box.left() + box.width() << box.top() + box.height()
          << offDx;
    QByteArray p = Words(words);
    QByteArray chars(stringBytes, '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        chars[2 * i] = char(text.at(i).unicode() & 0xFF);
        chars[2 * i + 1] = char(text.at(i).unicode() >> 8);
    }
    return RawRecord(84, p + chars + Words(dx));
}

EmfWriter& EmfWriter::StretchDIBits(QRect box, const QImage& image, quint32 rop) {
    return StretchDIBits(box, image.size(), DibWriter::InfoHeader(image), DibWriter::Bits(image),
                         rop);
}

// Takes header and pixels as separate bytes, so a test can supply bitmaps that DibWriter does not
// make. The fixed part is 8 bytes plus 18 words, 80 in all; with a 40-byte header the pixels start
// at 120.
EmfWriter& EmfWriter::StretchDIBits(QRect box, QSize source, const QByteArray& info,
                                    const QByteArray& bits, quint32 rop) {
    const qint32 offBmi = 80, offBits = 80 + qint32(info.size());
    QList<qint32> words{0,
                        0,
                        0,
                        0,
                        box.left(),
                        box.top(),
                        0,
                        0,
                        source.width(),
                        source.height(),
                        offBmi,
                        qint32(info.size()),
                        offBits,
                        qint32(bits.size()),
                        0,
                        qint32(rop),
                        box.width(),
                        box.height()};
    return RawRecord(81, Words(words) + info + bits);
}

EmfWriter& EmfWriter::PatBlt(QRect box, quint32 rop) {
    // bounds, destination, rop, source origin, source transform, colour, usage, and no bitmap
    QList<qint32> words{0,           0, 0, 0, box.left(), box.top(), box.width(), box.height(),
                        qint32(rop), 0, 0};
    // The source transform is the identity, and the zero bitmap offsets and sizes that follow mark
    // the record as having no source.
    words << Float(1) << Float(0) << Float(0) << Float(1) << Float(0) << Float(0);
    words << 0 << 0 << 0 << 0 << 0 << 0;
    return Record(76, words);
}

namespace {
// The offsets, sizes and bytes of a bitmap (info then bits) placed at offset, or nothing.
struct PlacedBitmap {
    QList<qint32> words; // offset of info, its size, offset of bits, their size
    QByteArray bytes;
};
// A null image yields zero offsets and no bytes, so callers can append the result without testing
// for it. Otherwise the pixels follow the header directly.
PlacedBitmap Place(const QImage& image, qint32 offset) {
    if (image.isNull()) {
        return {{0, 0, 0, 0}, {}};
    }
    const QByteArray info = DibWriter::InfoHeader(image), bits = DibWriter::Bits(image);
    return {{offset, qint32(info.size()), offset + qint32(info.size()), qint32(bits.size())},
            info + bits};
}
} // namespace

EmfWriter& EmfWriter::MaskBlt(QRect box, const QImage& image, const QImage& mask, quint32 rop4) {
    // The 8 bytes of type and size plus 30 words; adding a word below means changing this. The
    // mask comes after the source: a 2 x 2 source takes 40 + 16 bytes, so the mask starts at 184.
    constexpr qint32 kFixed = 128;
    const PlacedBitmap source = Place(image, kFixed);
    const PlacedBitmap maskBits = Place(mask, kFixed + qint32(source.bytes.size()));
    QList<qint32> words{0, 0, 0, 0, box.left(), box.top(), box.width(), box.height(), qint32(rop4),
                        0, 0};
    words << Float(1) << Float(0) << Float(0) << Float(1) << Float(0) << Float(0) << 0 << 0;
    words << source.words << 0 << 0 << 0 << maskBits.words;
    return RawRecord(78, Words(words) + source.bytes + maskBits.bytes);
}

EmfWriter& EmfWriter::PlgBlt(const QList<QPoint>& corners, const QImage& image,
                             const QImage& mask) {
    // Counts 8 bytes plus 33 words, six of them from corners, so exactly three corners are needed
    // for the offsets to be right.
    constexpr qint32 kFixed = 140;
    const PlacedBitmap source = Place(image, kFixed);
    const PlacedBitmap maskBits = Place(mask, kFixed + qint32(source.bytes.size()));
    QList<qint32> words{0, 0, 0, 0};
    for (const QPoint& p : corners) {
        words << p.x() << p.y();
    }
    words << 0 << 0 << image.width() << image.height();
    words << Float(1) << Float(0) << Float(0) << Float(1) << Float(0) << Float(0) << 0 << 0;
    words << source.words << 0 << 0 << 0 << maskBits.words;
    return RawRecord(79, Words(words) + source.bytes + maskBits.bytes);
}

EmfWriter& EmfWriter::ExtCreatePen(int handle, quint32 style, int width, QColor color) {
    // handle, bitmap offsets and sizes (none), style, width, brush style, colour, hatch, entries
    return Record(95, {handle, 0, 0, 0, 0, qint32(style), width, 0, qint32(ColorRef(color)), 0, 0});
}

// The brush records that carry a bitmap share this layout, so the caller picks one by type. The
// bitmap starts after 8 bytes and 6 words, at 32.
EmfWriter& EmfWriter::PatternBrush(quint32 type, int handle, const QByteArray& info,
                                   const QByteArray& bits) {
    const qint32 offBmi = 32, offBits = 32 + qint32(info.size());
    return RawRecord(type,
                     Words({handle, 0, offBmi, qint32(info.size()), offBits, qint32(bits.size())}) +
                         info + bits);
}

// Text goes in as raw bytes, one count per byte, and RawRecord's padding stays outside that count.
// There are no advances, so their offset is 0.
EmfWriter& EmfWriter::ExtTextOutA(QPoint at, const QByteArray& text) {
    const qint32 offString = 76;
    const QList<qint32> words{
        0,         0, 0, 0, 1, Float(1), Float(1), at.x(), at.y(), qint32(text.size()),
        offString, 0, 0, 0, 0, 0,        0};
    return RawRecord(83, Words(words) + text);
}

EmfWriter& EmfWriter::CreateFontWithCharSet(int handle, int height, const QString& face,
                                            int charSet, int escapement) {
    // CreateFont's parameters are 32 bytes plus the 64-byte name and need no padding, so the byte
    // can be found from the end of bytes_. That holds only until another record is appended.
    CreateFont(handle, height, face, 400, escapement);
    // The character set is byte 27 of the font's parameters, after the record's 8 bytes.
    bytes_[bytes_.size() - 64 - 32 + 24 + 3] = char(charSet);
    return *this;
}

// Writes one triangle over vertices 0, 1 and 2, so at least three corners are needed, each with a
// colour.
EmfWriter& EmfWriter::GradientTriangle(const QList<QPoint>& corners, const QList<QColor>& colours) {
    QList<qint32> words{0, 0, 0, 0, qint32(corners.size()), 1, 2};
    for (qsizetype i = 0; i < corners.size(); ++i) {
        const QColor c = colours[i];
        // Colour channels are 16 bits wide with the 8-bit value in the upper byte, two channels to
        // a word: red 255 and green 16 give 0x1000FF00. Blue shares its word with an alpha of 0.
        words << corners[i].x() << corners[i].y() << ((c.green() << 24) | (c.red() << 8))
              << (c.blue() << 8);
    }
    words << 0 << 1 << 2;
    return Record(118, words);
}

// The leading word keeps the true length, which padding would otherwise hide: 5 bytes give a count
// of 5 in a record of 20 bytes.
EmfWriter& EmfWriter::Comment(const QByteArray& data) {
    return RawRecord(70, Words({qint32(data.size())}) + data);
}

// Adds the end record first, so that both totals include it. Its last word repeats its own size,
// 20 bytes. A second call would append another end record.
QByteArray EmfWriter::Finish() {
    Record(14, {0, 16, 20});
    Put32(bytes_, 48, quint32(bytes_.size()));
    Put32(bytes_, 52, records_);
    return bytes_;
}
