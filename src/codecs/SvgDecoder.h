#pragma once
// Renders an SVG document held in memory with Qt SVG into 8-bit RGBA pixels: at the size
// its root element's width and height give (CSS pixels, 96 per inch), or else with its
// view box's proportions and 512 pixels on the longer side.
//
// Rendering is bounded before it starts. The document is walked first: it must be
// well-formed XML, nest at most kMaxDepth deep (elements and use references together), and
// count at most kMaxElements elements once every use reference is expanded; cyclic
// references, pictures that name other files and pictures in the document other than
// base64 PNG, JPEG or GIF are refused. The given size is held to
// the limits; the render itself has at most kMaxRenderPixels pixels and at most
// kMaxPixelWork pixels times expanded elements, and a larger size is rendered smaller with
// the same proportions.
#include "codecs/DecodeLimits.h"
#include <QByteArray>
#include <QImage>

class SvgDecoder {
public:
    static constexpr int kMaxDepth = 256;
    static constexpr qint64 kMaxElements = qint64(1) << 20;
    static constexpr qint64 kMaxRenderPixels = qint64(1) << 24;
    static constexpr qint64 kMaxPixelWork = qint64(1) << 32;

    // The rendered pixels, RGBA8888 (not premultiplied). Fails with EInvalidGraphic
    // "SVG 画像が不正です (REASON)", REASON being Qt's XML reader's message, the bound the
    // document is over, or Qt SVG's refusal. Needs a QGuiApplication for text.
    static QImage Decode(const QByteArray& bytes, DecodeLimits limits);
};
