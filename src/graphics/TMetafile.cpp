/*
 * Tells from the bytes which kind of metafile they hold, keeps the parsed document and plays it
 * with the player for that kind. Files and board file blocks both go through Parse, and the
 * document is assigned only after parsing succeeds, so a throw leaves the previous one in place. A
 * null document stands for the empty picture.
 */
#include "graphics/TMetafile.h"
#include "metafile/EmfPlayer.h"
#include "metafile/EmfReader.h"
#include "metafile/MetafileError.h"
#include "metafile/WmfPlayer.h"
#include "metafile/WmfReader.h"
#include "streams/TStream.h"
#include <QPainter>
#include <QtEndian>

const TGraphicClass& TMetafile::Class() {
    static const TGraphicClass cls{QStringLiteral("TMetafile"),
                                   [] { return std::make_unique<TMetafile>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TMetafile::Clone() const {
    return std::make_unique<TMetafile>(*this);
}

std::shared_ptr<const MetafileDocument> TMetafile::Parse(const QByteArray& bytes) {
    if (EmfReader::LooksLikeEmf(bytes)) {
        return std::make_shared<const MetafileDocument>(EmfReader::Read(bytes));
    }
    if (WmfReader::LooksLikePlaceableWmf(bytes)) {
        return std::make_shared<const MetafileDocument>(WmfReader::Read(bytes));
    }
    ThrowInvalidMetafile();
}

void TMetafile::LoadFromBytes(const QByteArray& bytes) {
    document_ = Parse(bytes);
}

int TMetafile::Width() const {
    return document_ ? document_->width : 0;
}
int TMetafile::Height() const {
    return document_ ? document_->height : 0;
}

bool TMetafile::Enhanced() const {
    return document_ && document_->kind == MetafileDocument::Kind::Enhanced;
}

void TMetafile::Draw(QPainter& painter, const QRect& rect) const {
    if (!document_ || rect.isEmpty()) {
        return;
    }
    if (document_->kind == MetafileDocument::Kind::Enhanced) {
        EmfPlayer(*document_, painter, rect).Play();
    } else {
        WmfPlayer(*document_, painter, rect).Play();
    }
}

qint64 TMetafile::DataSize() const {
    // The count covers its own four bytes: a 100-byte document gives 104, an empty picture 4.
    return 4 + (document_ ? document_->bytes.size() : 0);
}

void TMetafile::WriteData(TStream& stream) const {
    const qint64 size = DataSize();
    const qint32 length = qToLittleEndian(qint32(size));
    stream.WriteBuffer(&length, sizeof length);
    if (document_) {
        stream.WriteBuffer(document_->bytes.constData(), document_->bytes.size());
    }
}

void TMetafile::ReadData(QByteArray data) {
    if (data.size() < 4) {
        ThrowInvalidMetafile();
    }
    const qint64 length = qFromLittleEndian<qint32>(data.constData());
    // The count includes itself, so 4 or less, negative values too, leaves no document to parse
    // and empties the picture.
    if (length <= 4) {
        document_.reset();
        return;
    }
    if (length > data.size()) {
        ThrowInvalidMetafile();
    }
    // Bytes past the count are ignored: with a count of 104 in 110 bytes of data, the 100 bytes
    // from offset 4 are parsed.
    document_ = Parse(data.mid(4, length - 4));
}
