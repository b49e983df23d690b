/*
 * Connects the class name with a factory for default-constructed objects, and copies existing ones
 * through Clone, which hands ownership to the caller.
 */
#include "platform/TMetafile.h"
#include "platform/Exception.h"

// Later calls return the descriptor built by the first.
const TGraphicClass& TMetafile::Class() {
    static const TGraphicClass cls{QStringLiteral("TMetafile"),
                                   [] { return std::make_unique<TMetafile>(); }};
    return cls;
}

std::unique_ptr<TGraphic> TMetafile::Clone() const {
    return std::make_unique<TMetafile>(*this);
}

void TMetafile::LoadFromBytes(const QByteArray&) {
    throw EInvalidGraphic(QStringLiteral("メタファイルが不正です"));
}

void TMetafile::Draw(QPainter&, const QRect&) const {}
void TMetafile::WriteData(TStream&) const {}
void TMetafile::ReadData(QByteArray) {}
