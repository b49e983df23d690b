#pragma once
// A bounds-checked little-endian view of one record's bytes. Reads outside the record give
// zero; callers check Fits() for every count and offset before they rely on what they read.
#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QtGlobal>
#include <cstring>

class MetafileRecordView {
public:
    MetafileRecordView(const uchar* data, qint64 size) : data_(data), size_(size) {}
    explicit MetafileRecordView(const QByteArray& bytes)
        : MetafileRecordView(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size()) {}

    qint64 Size() const { return size_; }
    const uchar* Data() const { return data_; }

    // True when count elements of elementSize bytes from offset lie inside the record;
    // 64-bit arithmetic, so no count a file gives can overflow it.
    bool Fits(qint64 offset, qint64 count, qint64 elementSize = 1) const {
        if (offset < 0 || count < 0 || elementSize < 0 || offset > size_) {
            return false;
        }
        if (elementSize != 0 && count > (size_ - offset) / elementSize) {
            return false;
        }
        return true;
    }

    quint8 U8(qint64 at) const { return Fits(at, 1) ? data_[at] : 0; }
    quint16 U16(qint64 at) const {
        return Fits(at, 2) ? quint16(data_[at] | (data_[at + 1] << 8)) : 0;
    }
    qint16 I16(qint64 at) const { return qint16(U16(at)); }
    quint32 U32(qint64 at) const {
        if (!Fits(at, 4)) {
            return 0;
        }
        return quint32(data_[at]) | (quint32(data_[at + 1]) << 8) | (quint32(data_[at + 2]) << 16) |
               (quint32(data_[at + 3]) << 24);
    }
    qint32 I32(qint64 at) const { return qint32(U32(at)); }
    float F32(qint64 at) const {
        const quint32 bits = U32(at);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // A COLORREF: red, green and blue bytes.
    QColor ColorRef(qint64 at) const { return QColor(U8(at), U8(at + 1), U8(at + 2)); }
    // The ternary raster operation in the third byte of a raster operation code.
    quint32 TernaryRop(qint64 at) const { return (U32(at) >> 16) & 0xFF; }

    // A RECTL (left, top, right, bottom as int32) or a 16-bit RECT in the same order.
    QRectF RectL(qint64 at) const {
        return QRectF(QPointF(I32(at), I32(at + 4)), QPointF(I32(at + 8), I32(at + 12)));
    }
    QPointF PointL(qint64 at) const { return QPointF(I32(at), I32(at + 4)); }
    QPointF PointS(qint64 at) const { return QPointF(I16(at), I16(at + 2)); }

    // count UTF-16 code units from offset, or an empty string when they do not fit.
    QString Utf16(qint64 at, qint64 count) const {
        if (!Fits(at, count, 2)) {
            return {};
        }
        QString text(int(count), Qt::Uninitialized);
        for (qint64 i = 0; i < count; ++i) {
            text[int(i)] = QChar(U16(at + 2 * i));
        }
        return text;
    }

private:
    const uchar* data_;
    qint64 size_;
};
