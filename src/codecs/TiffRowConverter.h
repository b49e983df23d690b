#pragma once
// Converts runs of TIFF pixels, as libtiff decodes them, into premultiplied ARGB through the
// picture's colour model: grey (min-is-black or min-is-white), palette, RGB and CMYK, each
// with or without associated or unassociated alpha. CMYK of 8-bit inks without alpha goes
// through the file's CMYK profile where it has a usable one.
#include "codecs/TiffLayout.h"
#include "codecs/TiffSampleUnpacker.h"
#include <QRgb>
#include <memory>
#include <vector>

class IccTransform;

class TiffRowConverter {
public:
    explicit TiffRowConverter(const TiffLayout& layout);

    // count pixels starting at pixel first of the row. Contiguous samples come from
    // planes[0]; separate planes from planes[sample] for the samples the model uses.
    void Convert(const uchar* const* planes, quint64 first, int count, QRgb* out);

    // count pixels from the start of each of rows stored rows, into out (count a row): row r
    // of every plane starts rowBytes * r bytes after its pointer. Rows that are whole runs of
    // packed pixels (count is the row's width and no bits pad it) go as one run.
    void ConvertRows(const uchar* const* planes, quint64 rowBytes, quint64 rowWidth, int rows,
                     int count, QRgb* out);

    // The samples whose planes Convert reads.
    const std::vector<int>& UsedSamples() const { return used_; }

private:
    bool ConvertPlainRgb(const uchar* const* planes, quint64 first, int count, QRgb* out) const;
    // Levels of count pixels from pixel first of rows rows, rowBytes apart, into levels_.
    void Unpack(const uchar* const* planes, quint64 first, int count, int rows = 1,
                quint64 rowBytes = 0);
    // The colours of the count pixels of levels_.
    void Paint(int count, QRgb* out) const;
    QRgb Colour(const uchar* levels, quint64 pixel) const;

    TiffLayout layout_;
    TiffSampleUnpacker unpacker_;
    std::vector<int> used_;               // colour samples, then alpha
    std::vector<uchar> levels_;           // used_.size() levels per pixel
    std::vector<const uchar*> rowPlanes_; // by sample number, for ConvertRows' rows
    std::vector<QRgb> palette_;           // palette model: opaque colour of every index
    std::shared_ptr<const IccTransform> cmykProfile_;
    const uchar* indexRow_ = nullptr;
    quint64 indexFirst_ = 0;
    int indexStep_ = 1;
};
