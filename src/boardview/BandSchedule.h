#pragma once
// Plans the decodes that one paint starts together: which pictures are split into
// horizontal bands decoded at once on several workers, where the bands meet, and the order
// in which the work is queued, so that the last decode ends as early as a cost model says.
//
// The model: a picture's whole decode costs `cost`; a band from height fraction a to b
// costs cost * ((1 - skip) * (b - a) + skip * b) plus a small fixed part, that is its own
// rows and the reading of every row above it (a JPEG band must read its compressed rows
// to find where it starts). The workers take the queued work in order, each the next piece
// when it is free; the plan queues the dearest pieces first. Of the plans tried (every
// picture whole; some of the dearest pictures split in two at one fraction, or in k bands
// that each cost the same), the one whose modelled end is earliest is taken, the first
// tried among equals. Whole decodes that already end within 5 % of the work shared evenly
// are not split; where no picture costs 5 % of a worker's share, they are queued in drawing
// order without modelling (in time linear in the pictures).
//
// One more plan is tried when every picture can be split: the pictures laid end to end
// across the workers' time, each worker's share the work shared evenly (or the dearest
// picture, if more), a picture that crosses from one worker to the next split in two. Its
// top rows run first on the next worker, and its bottom rows last on this one, going on
// with the decoder of the top rows, which has ended by then (as in McNaughton's schedule
// for work that may be interrupted). Such a plan runs as one chain of pieces per worker.
//
// Every plan covers each picture's rows once: its bands run from the top to the bottom and
// each is queued exactly once (checked by assertions, on in the instrumented builds).
#include <vector>

class BandSchedule {
public:
    struct Picture {
        double cost = 0;
        // The share of a whole decode that reading all rows costs; negative for a picture
        // that is decoded whole.
        double skip = -1;
    };
    struct Piece {
        int picture = 0;
        int band = 0;
    };
    struct Plan {
        // Per picture the band edges as fractions of its height, from 0 to 1; {0, 1} for a
        // picture decoded whole.
        std::vector<std::vector<double>> edges;
        // Per picture and band: whether the band goes on with the decoder of the band above
        // once that has ended, reading no row twice (then it costs only its own rows).
        std::vector<std::vector<char>> continued;
        // Every band of every picture once, in the order to queue them; or, when chains is
        // not empty, in chains: each chain runs its pieces one after another on one worker.
        std::vector<Piece> order;
        std::vector<std::vector<Piece>> chains;
        // The modelled time until the last piece ends.
        double end = 0;
    };

    static Plan Make(const std::vector<Picture>& pictures, int workers);

    // The modelled cost of the band of a picture between two height fractions.
    static double BandCost(const Picture& picture, double top, double bottom);
    // The modelled cost of a band that goes on with the decoder of the band above it.
    static double ContinuedCost(const Picture& picture, double top, double bottom);
    // The edges of k bands of equal modelled cost.
    static std::vector<double> EvenCostEdges(double skip, int k);
};
