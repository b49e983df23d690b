#pragma once
// Checks a placeable Windows metafile and indexes its records: the placeable header with
// its key and checksum, the standard header, and a walk up to the end record.
#include "metafile/MetafileDocument.h"

class WmfReader {
public:
    static bool LooksLikePlaceableWmf(const QByteArray& bytes);
    // Throws EInvalidGraphic when the data are no valid placeable Windows metafile.
    static MetafileDocument Read(const QByteArray& bytes);

    static constexpr quint32 kPlaceableKey = 0x9AC6CDD7u;
    static constexpr qint64 kPlaceableHeaderSize = 22;
    static constexpr qint64 kStandardHeaderSize = 18;
    static constexpr int kScreenPixelsPerInch = 96;
};
