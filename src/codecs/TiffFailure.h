#pragma once
// The TIFF reader's one failure, raised wherever a file turns out unreadable: the
// platform's image message.
#include "base/Exception.h"

[[noreturn]] inline void FailInvalidTiff() {
    throw EInvalidGraphic(QStringLiteral("画像が不正です"));
}
