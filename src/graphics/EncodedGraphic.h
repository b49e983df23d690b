#pragma once
// The base of the picture classes that keep the picture file's bytes as loaded and write
// them back unchanged: the board file's data are those bytes, with or without a count in
// front. A picture is empty exactly when it holds no bytes. Subclasses decode the bytes
// (with a decoder from codecs, held to Limits()) and draw them; each one decodes ahead of
// drawing on the workers when a paint asks it to.
#include "codecs/DecodeLimits.h"
#include "graphics/DecodeScheduling.h"
#include "graphics/TGraphic.h"
#include <QByteArray>

class EncodedGraphic : public TGraphic, public DecodeScheduling {
public:
    bool Empty() const final { return bytes_.isEmpty(); }
    const DecodeScheduling* Scheduling() const final { return this; }

    qint64 DataSize() const final;
    void WriteData(TStream& stream) const final;
    // Empty data, or a count of zero, give an empty picture; otherwise the bytes are loaded
    // as by LoadStoredBytes. A count that does not fit the data is a read error.
    void ReadData(QByteArray data) final { Read(data, false); }
    void ReadDataForDrawing(QByteArray data) final { Read(data, true); }

protected:
    // How the board file's data hold the file bytes.
    enum class DataForm {
        ToBlockEnd,     // the bytes up to the end of the block, no count
        Counted,        // a signed 32-bit little-endian count, then the bytes; a negative
                        // count is a read error
        CountedLenient, // the same, but a negative count stands for an empty picture
    };

    explicit EncodedGraphic(DataForm form) : form_(form) {}

    // The limits every decoder of a picture class is held to.
    static DecodeLimits Limits() { return {kMaxPixels}; }

    const QByteArray& Bytes() const { return bytes_; }
    // Keeps bytes as the picture's file bytes once they have been read successfully.
    void SetBytes(const QByteArray& bytes) { bytes_ = bytes; }

    // Reads the file bytes of the board file's data; LoadFromBytes unless the class reads
    // stored pictures differently. forDrawing: the picture is about to be drawn.
    virtual void LoadStoredBytes(const QByteArray& bytes, bool forDrawing) {
        static_cast<void>(forDrawing);
        LoadFromBytes(bytes);
    }
    // Drops everything decoded, for a picture that becomes empty.
    virtual void ClearDecoded() = 0;

private:
    void Clear();
    void Read(const QByteArray& data, bool forDrawing);
    void ReadCounted(const QByteArray& data, bool forDrawing);

    DataForm form_;
    QByteArray bytes_;
};
