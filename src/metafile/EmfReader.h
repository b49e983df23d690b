#pragma once
// Checks an enhanced metafile and indexes its records: header, signature, device size,
// and a walk from record to record up to the end-of-file record.
#include "metafile/MetafileDocument.h"

class EmfReader {
public:
    // True when the data begin like an enhanced metafile header.
    static bool LooksLikeEmf(const QByteArray& bytes);
    // Throws EInvalidGraphic when the data are no valid enhanced metafile.
    static MetafileDocument Read(const QByteArray& bytes);

    static constexpr qint64 kMinHeaderSize = 88;
};
