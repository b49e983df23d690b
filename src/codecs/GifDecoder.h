#pragma once
// Reads the first frame of a GIF held in memory with giflib, as it lies on the logical
// screen: its transparent colour fully transparent, the part off the screen cut away.
#include "codecs/DecodeLimits.h"
#include <QByteArray>
#include <QImage>
#include <QPoint>

class GifDecoder {
public:
    struct FirstFrame {
        int screenWidth = 0;
        int screenHeight = 0;
        QImage visible; // the part of the frame on the screen; null when none is
        QPoint origin;  // where that part lies on the screen
    };

    // Fails with "GIF のシグネチャが無効です" for data not starting "GIF", and with
    // "GIF データが無効です" for damage further in or a screen or frame over the limits.
    static FirstFrame ReadFirstFrame(const QByteArray& bytes, DecodeLimits limits);
};
