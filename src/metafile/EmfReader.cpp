/*
 * Turns the raw bytes of an enhanced metafile into a MetafileDocument: picture size, device
 * resolution and an index of records by offset. Read tests the signature and the header's fields
 * first, then lets WalkRecords step through the data, starting with the header itself as record 0.
 * A check that fails ends in ThrowInvalidMetafile, so a document that is returned has an index
 * closed by the end-of-file record.
 */
#include "metafile/EmfReader.h"
#include "metafile/EmfRecordType.h"
#include "metafile/MetafileError.h"
#include "metafile/MetafileRecordView.h"
#include <cmath>

namespace {

constexpr quint32 kEmfSignature = 0x464D4520u; // " EMF"
constexpr qint64 kMaxRecords = qint64(1) << 24;
constexpr qint64 kMaxPictureSide = 1 << 16;

int ToPixels(double value) {
    // Checked before rounding, because converting a non-finite or oversized double to int is
    // undefined in C++.
    if (!std::isfinite(value) || value < 0 || value > kMaxPictureSide) {
        ThrowInvalidMetafile();
    }
    return int(std::lround(value));
}

void WalkRecords(const MetafileRecordView& data, MetafileDocument& doc) {
    qint64 offset = 0;
    while (offset + 8 <= data.Size()) {
        const quint32 type = data.U32(offset);
        const qint64 size = data.U32(offset + 4);
        // A size of at least 8 covers the type and size fields and also moves offset forward; a
        // size of 0 would otherwise loop on the same record.
        if (size < 8 || !data.Fits(offset, size)) {
            ThrowInvalidMetafile();
        }
        if (qint64(doc.records.size()) >= kMaxRecords) {
            ThrowInvalidMetafile();
        }
        doc.records.push_back({type, quint32(offset), quint32(size)});
        if (EmfRecordType(type) == EmfRecordType::Eof) {
            return;
        }
        offset += size;
    }
    ThrowInvalidMetafile(); // no end-of-file record inside the data
}

} // namespace

bool EmfReader::LooksLikeEmf(const QByteArray& bytes) {
    const MetafileRecordView data(bytes);
    return data.Fits(0, kMinHeaderSize) && EmfRecordType(data.U32(0)) == EmfRecordType::Header &&
           data.U32(40) == kEmfSignature;
}

MetafileDocument EmfReader::Read(const QByteArray& bytes) {
    const MetafileRecordView data(bytes);
    if (!LooksLikeEmf(bytes)) {
        ThrowInvalidMetafile();
    }
    const qint64 headerSize = data.U32(4);
    if (headerSize < kMinHeaderSize || !data.Fits(0, headerSize)) {
        ThrowInvalidMetafile();
    }

    const QRectF frame = data.RectL(24).normalized(); // 0.01 mm
    const double devicePixelsX = data.I32(72), devicePixelsY = data.I32(76);
    const double deviceMmX = data.I32(80), deviceMmY = data.I32(84);
    if (devicePixelsX <= 0 || devicePixelsY <= 0 || deviceMmX <= 0 || deviceMmY <= 0) {
        ThrowInvalidMetafile();
    }

    MetafileDocument doc;
    doc.kind = MetafileDocument::Kind::Enhanced;
    doc.bytes = bytes;
    doc.devicePixelsPerMm = QSizeF(devicePixelsX / deviceMmX, devicePixelsY / deviceMmY);
    // The frame is in hundredths of a millimetre, hence the 100: 1920 pixels over 480 mm are 4 per
    // mm, so a frame 10000 wide becomes 400 pixels.
    const double scaleX = doc.devicePixelsPerMm.width() / 100.0;
    const double scaleY = doc.devicePixelsPerMm.height() / 100.0;
    doc.frameInDevicePixels = QRectF(frame.left() * scaleX, frame.top() * scaleY,
                                     frame.width() * scaleX, frame.height() * scaleY);
    doc.width = ToPixels(doc.frameInDevicePixels.width());
    doc.height = ToPixels(doc.frameInDevicePixels.height());
    doc.objectCount = data.U16(56);
    WalkRecords(data, doc);
    return doc;
}
