#pragma once
// A metafile as the readers leave it: its bytes, the checked record index, and what the
// header says about its size. Playback uses it as it stands and never parses again.
#include "metafile/MetafileRecord.h"
#include <QByteArray>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <vector>

struct MetafileDocument {
    enum class Kind { Enhanced, Windows };

    Kind kind = Kind::Enhanced;
    QByteArray bytes;
    std::vector<MetafileRecord> records;
    int width = 0;  // pixels
    int height = 0; // pixels
    int objectCount = 0;

    // Enhanced: the frame in reference-device pixels, and that device's pixels per mm.
    QRectF frameInDevicePixels;
    QSizeF devicePixelsPerMm;

    // Windows: the bounding box in metafile units, where records start; the placeable
    // header's units per inch.
    QRectF boundingBox;
    int unitsPerInch = 0;
};
