#pragma once
// Plays the records of a checked placeable Windows metafile onto a painter, into a
// rectangle: the placeable box fills the rectangle, and the file's window maps onto it.
#include "metafile/MetafileCanvas.h"
#include "metafile/MetafileDocument.h"
#include "metafile/MetafileRecordView.h"
#include "metafile/WmfFunction.h"
#include <vector>

class WmfPlayer {
public:
    WmfPlayer(const MetafileDocument& document, QPainter& painter, const QRectF& target);
    void Play();

private:
    // r covers the parameters only (after size and function).
    void PlayRecord(WmfFunction function, const MetafileRecordView& r);
    bool PlayState(WmfFunction function, const MetafileRecordView& r);
    bool PlayObjects(WmfFunction function, const MetafileRecordView& r);
    bool PlayDrawing(WmfFunction function, const MetafileRecordView& r);
    bool PlayBitmaps(WmfFunction function, const MetafileRecordView& r, qint64 recordWords);

    bool ReadPoints(const MetafileRecordView& r, qint64 offset, qint64 count);
    void PlayPolyPolygon(const MetafileRecordView& r);
    void PlayTextOut(const MetafileRecordView& r);
    void PlayExtTextOut(const MetafileRecordView& r);
    void AddObject(MetafileObject object);
    void SelectSlot(quint16 index);
    QPainterPath ReadRegion(const MetafileRecordView& r) const;

    const MetafileDocument& document_;
    MetafileCanvas canvas_;
    std::vector<MetafileObject> objects_;
    std::vector<QPointF> points_;
    std::vector<int> counts_;
    int charSet_ = 1;
};
