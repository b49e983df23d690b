#pragma once
// The one failure of the metafile readers.
#include "base/Exception.h"

[[noreturn]] inline void ThrowInvalidMetafile() {
    throw EInvalidGraphic(QStringLiteral("メタファイルが不正です"));
}
