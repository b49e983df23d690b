#pragma once
// Plays the records of a checked enhanced metafile onto a painter, into a rectangle.
// Records it does not know, and records whose counts or offsets do not fit, are skipped.
#include "metafile/EmfRecordType.h"
#include "metafile/MetafileCanvas.h"
#include "metafile/MetafileDocument.h"
#include "metafile/MetafileRecordView.h"
#include <vector>

class EmfPlayer {
public:
    EmfPlayer(const MetafileDocument& document, QPainter& painter, const QRectF& target);
    void Play();

private:
    void PlayRecord(EmfRecordType type, const MetafileRecordView& r);
    bool PlayState(EmfRecordType type, const MetafileRecordView& r);
    bool PlayObjects(EmfRecordType type, const MetafileRecordView& r);
    bool PlayDrawing(EmfRecordType type, const MetafileRecordView& r);
    bool PlayPathsAndClips(EmfRecordType type, const MetafileRecordView& r);
    bool PlayBitmaps(EmfRecordType type, const MetafileRecordView& r);

    // Reads count points (16- or 32-bit) from offset into points_; false when they don't fit.
    bool ReadPoints(const MetafileRecordView& r, qint64 offset, qint64 count, bool small);
    void PlayPoly(EmfRecordType type, const MetafileRecordView& r, bool small);
    void PlayPolyPoly(EmfRecordType type, const MetafileRecordView& r, bool small);
    void PlayText(const MetafileRecordView& r, qint64 textAt, bool wide);
    void PlayPolyText(const MetafileRecordView& r, bool wide);
    void PlaySmallText(const MetafileRecordView& r);
    void PlayGradient(const MetafileRecordView& r);
    void PlaySetDiBits(const MetafileRecordView& r);

    MetafileObject* ObjectAt(quint32 index);
    MetafileObject* NewObject(quint32 index);
    void SelectHandle(quint32 index);
    void SelectStockObject(quint32 index);
    QImage RecordImage(const MetafileRecordView& r, qint64 offBmi, qint64 offBits, quint32 usage,
                       bool keepAlpha = false) const;
    std::optional<QPainterPath> RegionAt(const MetafileRecordView& r, qint64 at, qint64 size) const;

    const MetafileDocument& document_;
    MetafileCanvas canvas_;
    std::vector<MetafileObject> objects_;
    std::vector<QPointF> points_;
    std::vector<int> counts_;
};
