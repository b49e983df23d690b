#pragma once
// The largest picture any reader accepts, in pixels (width * height). Decoders take their
// limit as an argument (DecodeLimits); this is the value the picture classes pass.
#include <QtGlobal>

namespace PixelLimit {
inline constexpr qint64 kMaxPixels = qint64(1) << 28;
}
