#pragma once
// Writes TIFF fixtures through libtiff: any bit depth, sample format and colour model, in
// strips or tiles, contiguous or in separate planes, either byte order.
#include <QByteArray>
#include <QVector>
#include <optional>
#include <utility>
#include <vector>

namespace TiffWriter {

struct Content {
    quint32 width = 1;
    quint32 height = 1;
    int bitsPerSample = 8;
    int samplesPerPixel = 1;
    int sampleFormat = 1; // SAMPLEFORMAT_*
    int photometric = 1;  // PHOTOMETRIC_*
    int orientation = 1;
    bool separatePlanes = false;
    bool bigEndian = false;
    int compression = 1;      // COMPRESSION_*
    quint32 rowsPerStrip = 0; // 0: one strip
    quint32 tileWidth = 0;    // with tileLength, tiles instead of strips
    quint32 tileLength = 0;
    std::vector<quint16> extraSamples;                    // EXTRASAMPLE_* of the last samples
    std::optional<std::pair<double, double>> sampleRange; // SMin/SMaxSampleValue
    QVector<quint16> colourMap; // red, green, blue tables of 2^bits entries each
    QByteArray iccProfile;      // tag 34675 where not empty
    // The raw bits of every sample (floats as their IEEE bits), pixels in rows top first,
    // samples of a pixel together.
    std::vector<quint64> samples;
};

QByteArray Tiff(const Content& content);

// The IEEE bits of value as a 16-, 32- or 64-bit float, and as TIFF's 24-bit float.
quint64 FloatBits(double value, int bits);

} // namespace TiffWriter
