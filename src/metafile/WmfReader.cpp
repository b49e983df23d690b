/*
 * Turns the bytes of a placeable Windows metafile into a MetafileDocument with the bytes, the box,
 * the pixel size and an index of the records. Read checks from front to back: key, checksum, box,
 * standard header, then the record walk. A failed check goes to ThrowInvalidMetafile, so no partly
 * filled document is returned.
 */
#include "metafile/WmfReader.h"
#include "metafile/MetafileError.h"
#include "metafile/MetafileRecordView.h"
#include "metafile/WmfFunction.h"

namespace {

constexpr qint64 kMaxRecords = qint64(1) << 24;

bool ChecksumMatches(const MetafileRecordView& data) {
    // The checksum is the exclusive or of the ten 16-bit words in bytes 0 to 19; the word at byte
    // 20 holds the expected result.
    quint16 sum = 0;
    for (int word = 0; word < 10; ++word) {
        sum ^= data.U16(2 * word);
    }
    return sum == data.U16(20);
}

void CheckStandardHeader(const MetafileRecordView& data) {
    const qint64 at = WmfReader::kPlaceableHeaderSize;
    const quint16 type = data.U16(at);
    const quint16 headerWords = data.U16(at + 2);
    const quint16 version = data.U16(at + 4);
    if (!data.Fits(at, WmfReader::kStandardHeaderSize) || (type != 1 && type != 2) ||
        headerWords != 9 || (version != 0x0100 && version != 0x0300)) {
        ThrowInvalidMetafile();
    }
}

void WalkRecords(const MetafileRecordView& data, MetafileDocument& doc) {
    qint64 offset = WmfReader::kPlaceableHeaderSize + WmfReader::kStandardHeaderSize;
    while (offset + 6 <= data.Size()) {
        // Sizes count 16-bit words: a field of 5 means 10 bytes and moves offset from 40 to 50.
        // Widening before doubling keeps a huge field from wrapping past the checks below, and a
        // size of zero would never advance.
        const qint64 size = qint64(data.U32(offset)) * 2;
        const quint16 function = data.U16(offset + 4);
        if (size < 6 || !data.Fits(offset, size)) {
            ThrowInvalidMetafile();
        }
        if (qint64(doc.records.size()) >= kMaxRecords) {
            ThrowInvalidMetafile();
        }
        doc.records.push_back({function, quint32(offset), quint32(size)});
        if (WmfFunction(function) == WmfFunction::Eof) {
            return;
        }
        offset += size;
    }
    // Some writers leave the end record out; a walk that ends exactly with the data is
    // still whole.
    if (offset != data.Size()) {
        ThrowInvalidMetafile();
    }
}

} // namespace

bool WmfReader::LooksLikePlaceableWmf(const QByteArray& bytes) {
    const MetafileRecordView data(bytes);
    return data.Fits(0, kPlaceableHeaderSize) && data.U32(0) == kPlaceableKey;
}

MetafileDocument WmfReader::Read(const QByteArray& bytes) {
    const MetafileRecordView data(bytes);
    if (!LooksLikePlaceableWmf(bytes) || !ChecksumMatches(data)) {
        ThrowInvalidMetafile();
    }
    const QRect box(QPoint(data.I16(6), data.I16(8)), QPoint(data.I16(10), data.I16(12)));
    const int unitsPerInch = data.U16(14);
    // The box is right- and bottom-exclusive: its size is the difference of its corners.
    const int boxWidth = box.right() - box.left();
    const int boxHeight = box.bottom() - box.top();
    if (boxWidth == 0 || boxHeight == 0 || unitsPerInch == 0) {
        ThrowInvalidMetafile();
    }
    CheckStandardHeader(data);

    MetafileDocument doc;
    doc.kind = MetafileDocument::Kind::Windows;
    doc.bytes = bytes;
    doc.boundingBox = QRectF(box.left(), box.top(), boxWidth, boxHeight);
    doc.unitsPerInch = unitsPerInch;
    // Rounds to the nearest pixel: 1000 units at 1440 per inch give (96000 + 720) / 1440 = 67. A
    // mirrored box has a negative extent, which boundingBox keeps and the pixel size drops.
    doc.width =
        int((qAbs(qint64(boxWidth)) * kScreenPixelsPerInch + unitsPerInch / 2) / unitsPerInch);
    doc.height =
        int((qAbs(qint64(boxHeight)) * kScreenPixelsPerInch + unitsPerInch / 2) / unitsPerInch);
    doc.objectCount = data.U16(kPlaceableHeaderSize + 10);
    WalkRecords(data, doc);
    return doc;
}
