#pragma once
// Pictures of the formats a drop converts, made at test time by those formats' own tools
// (cwebp, img2webp, avifenc, heif-enc; SVG written here) from small pictures, with the
// same tools' decodings (dwebp, webpmux, avifdec, heif-convert, rsvg-convert) as
// references. Each kind names the tools it needs, so a test can skip with their names where
// one is missing (scripts/deps.sh installs them all).
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace ToolFixtures {

struct Made {
    QString file;        // the picture file, in the folder given
    QImage reference;    // its decoding by the format's own tool
    bool alpha = false;  // whether the picture has an alpha channel
    bool vector = false; // an SVG: compared by the share of differing pixels
};

// Every kind Make knows: "webp lossy", "webp lossless alpha", "webp lossy alpha",
// "webp animated", "avif alpha", "avif opaque", "avif sequence", "heic", "heic alpha",
// "svg", "svg view box".
QStringList Kinds();
// The tools a kind needs that are not on the path.
QStringList MissingTools(const QString& kind);
// Makes a picture of kind in folder; the file name is NAME.EXT. Aborts the test program
// where a tool fails.
Made Make(const QString& kind, const QString& folder, const QString& name);

// A gradient in every channel, with alpha falling from left to right when asked.
QImage Gradient(int width, int height, bool alpha);
// The largest difference in any channel (colour where alpha is 0 ignored); -1 for
// different sizes.
int MaxDifference(const QImage& a, const QImage& b);
// The share of pixels differing by more than 32 in any channel; 1 for different sizes.
double DifferingShare(const QImage& a, const QImage& b);

} // namespace ToolFixtures
