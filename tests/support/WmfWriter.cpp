/*
 * Builds the metafile in two stages. Drawing calls arrange their parameters as 16-bit words and
 * pass through RawRecord, which appends them to one buffer and tracks the largest record. Finish
 * then closes the buffer with the end record and puts both headers in front, since their sizes and
 * counts are known just then.
 */
#include "support/WmfWriter.h"
#include "support/DibWriter.h"
#include "support/LittleEndian.h"
#include <QtEndian>
#include <cstring>

namespace {
using LittleEndian::Append16;
using LittleEndian::Append32;
QByteArray ColorBytes(QColor c) {
    QByteArray out;
    out.append(char(c.red())).append(char(c.green())).append(char(c.blue())).append('\0');
    return out;
}
// A rectangle as the records store it: bottom, right, top, left.
QList<qint16> Brtl(QRect box) {
    // Adds the height and width because QRect's own bottom() and right() are one less. QRect(10,
    // 20, 30, 40) gives 60, 40, 20, 10.
    return {qint16(box.top() + box.height()), qint16(box.left() + box.width()), qint16(box.top()),
            qint16(box.left())};
}
} // namespace

WmfWriter::WmfWriter(QRect boundingBox, int unitsPerInch)
    : box_(boundingBox), unitsPerInch_(unitsPerInch) {}

WmfWriter& WmfWriter::RawRecord(quint16 function, const QByteArray& parameters) {
    QByteArray padded = parameters;
    if (padded.size() % 2)
        padded.append('\0');
    // Sizes count 16-bit words, hence the padding above. The 3 covers the size field (two words)
    // and the function (one): 5 parameter bytes are padded to 6 and give 6 words.
    const quint32 words = quint32(3 + padded.size() / 2);
    Append32(records_, words);
    Append16(records_, function);
    records_ += padded;
    maxRecordWords_ = std::max(maxRecordWords_, words);
    return *this;
}

WmfWriter& WmfWriter::Record(quint16 function, const QList<qint16>& words) {
    QByteArray p;
    for (qint16 w : words)
        Append16(p, quint16(w));
    return RawRecord(function, p);
}

WmfWriter& WmfWriter::CreatePen(quint16 style, int width, QColor color) {
    QByteArray p;
    Append16(p, style);
    Append16(p, quint16(width));
    Append16(p, 0);
    // Counts creations for the header. Delete doesn't lower it, and a creation sent directly
    // through Record or RawRecord isn't counted.
    ++objects_;
    return RawRecord(0x02FA, p + ColorBytes(color));
}

WmfWriter& WmfWriter::CreateBrush(quint16 style, QColor color, quint16 hatch) {
    QByteArray p;
    Append16(p, style);
    p += ColorBytes(color);
    Append16(p, hatch);
    ++objects_;
    return RawRecord(0x02FC, p);
}

WmfWriter& WmfWriter::CreateFont(int height, const QByteArray& face, int charSet) {
    QByteArray p;
    for (qint16 w : {qint16(height), qint16(0), qint16(0), qint16(0), qint16(400)})
        Append16(p, quint16(w));
    p.append(QByteArray(8, '\0'));
    // The character set is byte 13 of the font: five words take bytes 0 to 9, and three style
    // flags come before it.
    p[13] = char(charSet);
    // Cut to 31 bytes so that the 32-byte name field still ends in a zero.
    QByteArray name = face.left(31);
    name.append(QByteArray(32 - name.size(), '\0'));
    ++objects_;
    return RawRecord(0x02FB, p + name);
}

WmfWriter& WmfWriter::Rectangle(QRect box) {
    return Record(0x041B, Brtl(box));
}
WmfWriter& WmfWriter::Ellipse(QRect box) {
    return Record(0x0418, Brtl(box));
}
WmfWriter& WmfWriter::IntersectClip(QRect box) {
    return Record(0x0416, Brtl(box));
}

WmfWriter& WmfWriter::Polygon(const QList<QPoint>& points) {
    QList<qint16> words{qint16(points.size())};
    for (const QPoint& p : points)
        words << qint16(p.x()) << qint16(p.y());
    return Record(0x0324, words);
}

WmfWriter& WmfWriter::SetTextColor(QColor c) {
    return RawRecord(0x0209, ColorBytes(c));
}

WmfWriter& WmfWriter::SetBkColor(QColor c) {
    return RawRecord(0x0201, ColorBytes(c));
}

WmfWriter& WmfWriter::TextOut(QPoint at, const QByteArray& text) {
    QByteArray p;
    Append16(p, quint16(text.size()));
    p += text;
    // The length above counts the text without this padding, which keeps y and x on word
    // boundaries: "abc" stores 3, then four bytes.
    if (p.size() % 2)
        p.append('\0');
    Append16(p, quint16(at.y()));
    Append16(p, quint16(at.x()));
    return RawRecord(0x0521, p);
}

WmfWriter& WmfWriter::StretchDib(QRect box, const QImage& image) {
    QByteArray p;
    Append32(p, 0x00CC0020);
    // The source is the whole image from (0, 0); the target box follows, sizes before position.
    for (int w :
         {0, image.height(), image.width(), 0, 0, box.height(), box.width(), box.top(), box.left()})
        Append16(p, quint16(w));
    return RawRecord(0x0F43, p + DibWriter::Packed(image));
}

WmfWriter& WmfWriter::PatBlt(QRect box, quint32 rop) {
    // A 32-bit value goes low word first.
    return Record(0x061D, {qint16(rop & 0xFFFF), qint16(rop >> 16), qint16(box.height()),
                           qint16(box.width()), qint16(box.top()), qint16(box.left())});
}

QByteArray WmfWriter::Finish() {
    // Comes first so that the sizes below include it. It also changes the buffer, so call Finish
    // once.
    Record(0x0000, {});
    QByteArray out;
    Append32(out, 0x9AC6CDD7u);
    Append16(out, 0);
    for (int v : {box_.left(), box_.top(), box_.left() + box_.width(), box_.top() + box_.height()})
        Append16(out, quint16(v));
    Append16(out, quint16(unitsPerInch_));
    Append32(out, 0);
    quint16 sum = 0;
    // The checksum is the XOR of the ten words, 20 bytes, written so far.
    for (int i = 0; i < 10; ++i)
        sum ^= qFromLittleEndian<quint16>(out.constData() + 2 * i);
    Append16(out, sum);
    Append16(out, 1);      // in memory
    Append16(out, 9);      // header words
    Append16(out, 0x0300); // version
    // Size in words without the placeable header: with nothing but the end record, (18 + 6) / 2 =
    // 12.
    Append32(out, quint32((18 + records_.size()) / 2));
    Append16(out, quint16(objects_));
    Append32(out, maxRecordWords_);
    Append16(out, 0);
    return out + records_;
}
