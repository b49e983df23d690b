#pragma once
// Decodes ahead, on every core, the pictures that one paint of the board is about to draw:
// before an item is drawn whose picture still needs decoding, the decodes of it and of the
// items drawn after it start together, as many as fit in the pixel budget, split into
// bands and queued as BandSchedule plans them, and each draw then waits only for its own. Runs on
// the GUI thread; the decodes themselves touch no item or widget.
#include <QList>
#include <QRect>

class TImage;

class PanelSurfaceDecoder {
public:
    // items in drawing order, dirty the painted area in the board's coordinates; both must
    // outlive the decoder.
    PanelSurfaceDecoder(const QList<TImage*>& items, const QRect& dirty)
        : items_(items), dirty_(dirty) {}

    // Called before items[index] is drawn.
    void Before(qsizetype index);

private:
    // Where the item's picture is drawn and the part of that which is painted, in the
    // item's coordinates; false for an item that draws no picture.
    bool Request(const TImage* item, QRect& rect, QRect& visible) const;

    const QList<TImage*>& items_;
    QRect dirty_;
    // Items before this one have had their decodes started.
    qsizetype startedTo_ = 0;
};
