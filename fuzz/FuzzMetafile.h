#pragma once
// What the metafile fuzz targets and the seed replay share: the offscreen application that
// text drawing needs, and a metafile loaded and played. Failures to load are the reader's
// exceptions, left to the caller.
#include "FuzzDraw.h"
#include "graphics/TMetafile.h"
#include <QByteArray>
#include <QGuiApplication>

inline void FuzzEnsureGuiApplication(const char* name) {
    static int argc = 1;
    static QByteArray stored(name);
    static char* argv[] = {stored.data(), nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
}

// Loads bytes as a metafile (a placeable one's checksum set right first when asked), sets
// loaded once the reader has accepted them, and plays the picture.
inline void FuzzReplayMetafile(QByteArray bytes, bool fixChecksum, bool& loaded) {
    if (fixChecksum) {
        FuzzFixPlaceableChecksum(bytes);
    }
    TMetafile metafile;
    metafile.LoadFromBytes(bytes);
    loaded = true;
    FuzzPlayMetafile(metafile);
}
