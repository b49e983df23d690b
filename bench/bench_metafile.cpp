// Playing a metafile of 100,000 line and polygon records against drawing the same
// primitives straight onto the same painter, in the same run. The "ratio" counter is
// playback time over direct time. Then angle arcs of radius 2 * 10^9 with huge angles
// against arcs of radius 200 through the same pixels: the ratio shows their work bounded
// by what shows of them.
#include "graphics/TMetafile.h"
#include "support/LittleEndian.h"
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int Side = 512;
constexpr int RecordPairs = 50000; // a polyline and a polygon each

struct Primitive {
    bool polygon;
    std::vector<QPointF> points;
};

std::vector<Primitive> MakePrimitives() {
    std::vector<Primitive> primitives;
    quint32 seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % Side);
    };
    for (int i = 0; i < RecordPairs; ++i) {
        const QPointF a(next(), next());
        primitives.push_back({false, {a, QPointF(next(), next())}});
        const QPointF c(next() % (Side - 20), next() % (Side - 20));
        primitives.push_back(
            {true, {c, c + QPointF(12, 3), c + QPointF(15, 16), c + QPointF(2, 11)}});
    }
    return primitives;
}

using LittleEndian::Append32;

// Records of an enhanced metafile, a record per call.
struct Records {
    QByteArray bytes;
    int count = 0;
    void Add(quint32 type, const QList<quint32>& words) {
        Append32(bytes, type);
        Append32(bytes, quint32(8 + 4 * words.size()));
        for (quint32 w : words)
            Append32(bytes, w);
        ++count;
    }
};

QByteArray WithHeader(Records r);

// The same primitives as an enhanced metafile: a pen and a brush, then Polyline16 and
// Polygon16 records.
QByteArray MakeMetafile(const std::vector<Primitive>& primitives) {
    Records r;
    r.Add(38, {1, 0, 1, 0, 0x00000000}); // black one-pixel pen
    r.Add(37, {1});
    r.Add(39, {2, 0, 0x0000C0FF, 0}); // solid orange brush
    r.Add(37, {2});
    for (const Primitive& p : primitives) {
        QList<quint32> words{0, 0, 0, 0, quint32(p.points.size())};
        for (const QPointF& pt : p.points)
            words << (quint32(quint16(pt.x())) | (quint32(quint16(pt.y())) << 16));
        r.Add(p.polygon ? 86 : 87, words);
    }
    return WithHeader(r);
}

quint32 FloatBits(double value) {
    const float f = float(value);
    quint32 bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Angle arcs whose circles pass through the picture's middle: of radius 200 with plain
// angles, or of radius 2 * 10^9 with start angles from -2^35 degrees and sweeps of 10^30.
QByteArray MakeArcs(bool huge, int arcs) {
    Records r;
    r.Add(38, {1, 0, 1, 0, 0x00000000});
    r.Add(37, {1});
    const double radius = huge ? 2e9 : 200;
    for (int i = 0; i < arcs; ++i) {
        const double start = huge ? -std::ldexp(1.0, 35) - 1024.0 * i : i % 360;
        const double sweep = huge ? 1e30 : 360;
        r.Add(41, {quint32(Side / 2), quint32(qint32(Side / 2 + radius)), quint32(radius),
                   FloatBits(start), FloatBits(sweep)});
    }
    return WithHeader(r);
}

QByteArray WithHeader(Records r) {
    r.Add(14, {0, 16, 20});
    const QByteArray& records = r.bytes;
    const int count = r.count;
    QByteArray header;
    const quint32 frame = Side * 25; // 0.01 mm at 4 pixels per mm
    for (quint32 w : {1u,
                      88u,
                      0u,
                      0u,
                      quint32(Side - 1),
                      quint32(Side - 1),
                      0u,
                      0u,
                      frame,
                      frame,
                      0x464D4520u,
                      0x10000u,
                      quint32(88 + records.size()),
                      quint32(count + 1),
                      4u,
                      0u,
                      0u,
                      0u,
                      1000u,
                      1000u,
                      250u,
                      250u})
        Append32(header, w);
    return header + records;
}

void DrawDirect(QPainter& painter, const std::vector<Primitive>& primitives) {
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(QColor(255, 192, 0));
    for (const Primitive& p : primitives) {
        if (p.polygon)
            painter.drawPolygon(p.points.data(), int(p.points.size()), Qt::OddEvenFill);
        else
            painter.drawPolyline(p.points.data(), int(p.points.size()));
    }
}

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "bench_metafile";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
}

void BM_MetafileAgainstDirect(benchmark::State& state) {
    EnsureApplication();
    const std::vector<Primitive> primitives = MakePrimitives();
    TMetafile metafile;
    metafile.LoadFromBytes(MakeMetafile(primitives));
    QImage image(Side, Side, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    using Clock = std::chrono::steady_clock;
    const bool clipped = state.range(0) != 0;
    double direct = 0, playback = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        painter.save();
        if (clipped) // the same clip the playback keeps to the picture's rectangle
            painter.setClipRect(image.rect());
        DrawDirect(painter, primitives);
        painter.restore();
        const auto t1 = Clock::now();
        metafile.Draw(painter, image.rect());
        const auto t2 = Clock::now();
        direct += std::chrono::duration<double>(t1 - t0).count();
        playback += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    state.counters["direct_ms"] = 1000 * direct / double(state.iterations());
    state.counters["ratio"] = playback / direct;
}
BENCHMARK(BM_MetafileAgainstDirect)
    ->ArgName("direct_clipped")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

void BM_HugeArcsAgainstSmall(benchmark::State& state) {
    EnsureApplication();
    constexpr int Arcs = 2000;
    TMetafile small, huge;
    small.LoadFromBytes(MakeArcs(false, Arcs));
    huge.LoadFromBytes(MakeArcs(true, Arcs));
    QImage image(Side, Side, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    using Clock = std::chrono::steady_clock;
    double smallTime = 0, hugeTime = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        small.Draw(painter, image.rect());
        const auto t1 = Clock::now();
        huge.Draw(painter, image.rect());
        const auto t2 = Clock::now();
        smallTime += std::chrono::duration<double>(t1 - t0).count();
        hugeTime += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    state.counters["small_ms"] = 1000 * smallTime / double(state.iterations());
    state.counters["ratio"] = hugeTime / smallTime;
}
BENCHMARK(BM_HugeArcsAgainstSmall)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

BENCHMARK_MAIN();
