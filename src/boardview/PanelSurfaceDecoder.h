#pragma once
// Decodes ahead, on every core, the pictures that one paint of the board is about to draw:
// before an item is drawn whose picture still needs decoding, the decodes of it and of the
// items drawn after it start together, as many as fit in the pixel budget, split into
// bands and queued as BandSchedule plans them, and each draw then waits only for its own. An
// item drawn from a scaled copy made for its drawn size needs no decode; one drawn at most
// half its picture's size (its drawn size, through the board's view) decodes only the
// reduced pixels of that size, never banded. Runs
// on the GUI thread; the decodes themselves touch no item or widget.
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

    // Whether whole decodes are split and ordered by BandSchedule (on unless turned off,
    // to measure what the plan gains): off, they are started whole in drawing order.
    static bool BandPlan() { return bandPlan_; }
    static void SetBandPlan(bool on) { bandPlan_ = on; }

private:
    // Where the item's picture is drawn, the part of that which is painted (in the item's
    // coordinates) and the size it is drawn at; false for an item that draws no picture or
    // draws it from a scaled copy it holds.
    bool Request(const TImage* item, QRect& rect, QRect& visible, QSize& drawn) const;

    static inline bool bandPlan_ = true;

    const QList<TImage*>& items_;
    QRect dirty_;
    // Items before this one have had their decodes started.
    qsizetype startedTo_ = 0;
};
