// Measures how closely metafiles are drawn to reference renders made with GDI.
// usage: measure_metafiles FOLDER [OUT]
// For every FOLDER/NAME.emf|wmf with a reference FOLDER/refs/NAME.png, the file is drawn
// through TMetafile over white at the reference's size, and the share of pixels that differ
// is printed: a pixel differs when no pixel within one pixel of it in the other picture is
// within 20 % in every channel and it does not lie between the colours there (so one-pixel
// offsets and antialiased edges do not count).
// With OUT, each drawing is written there as NAME.png for viewing.
// Files whose reference is known to be wrong are measured and marked, and the count is also
// given without them.
#include "base/Exception.h"
#include "graphics/TMetafile.h"
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kTolerance = 51; // 20 % of 255
constexpr double kWithin = 0.02;

// References that Wine's GDI got wrong, judged by looking at them beside the file's records.
// Wine draws the lines of extended pens (EMR_EXTCREATEPEN) with the default pen (black, one
// pixel, solid) whatever their colour, width and style; its playback hands the record's style
// array to ExtCreatePen even for pens without a user style, which looks like the cause.
struct KnownBad {
    const char* name;
    const char* reason;
};
constexpr const char* kDefaultPen = "Wine draws EMR_EXTCREATEPEN pens as the default black "
                                    "one-pixel pen";
constexpr KnownBad kKnownBad[] = {
    {"uemf-test_mm_himetric_ref.emf", "blank reference"},
    {"uemf-test_mm_lometric_ref.emf", "blank reference"},
    {"w2s-symbol-font-tables.wmf", "blank reference"},
    {"e2s-test-182.emf", "black silhouettes: Wine draws EMR_EXTCREATEPEN pens as the default pen"},
    {"e2s-test-000.emf", kDefaultPen},
    {"e2s-test-016.emf", kDefaultPen},
    {"e2s-test-040.emf", kDefaultPen},
    {"e2s-test-120.emf", kDefaultPen},
    {"e2s-test-153.emf", kDefaultPen},
    {"e2s-test-186.emf", kDefaultPen},
    {"ea-EA-test-file-020.emf", kDefaultPen},
};

const char* KnownBadReason(const QString& name) {
    for (const KnownBad& bad : kKnownBad) {
        if (name == QLatin1String(bad.name)) {
            return bad.reason;
        }
    }
    return nullptr;
}

bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= kTolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= kTolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= kTolerance;
}

// Whether some pixel of other within one pixel of (x, y) is near colour, or colour lies
// between the colours there in every channel (an antialiased edge between them).
bool NearAround(const QImage& other, int x, int y, QRgb colour) {
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= other.width() || ny >= other.height()) {
                continue;
            }
            const QRgb there = other.pixel(nx, ny);
            if (Near(there, colour)) {
                return true;
            }
            const int channels[3] = {qRed(there), qGreen(there), qBlue(there)};
            for (int c = 0; c < 3; ++c) {
                low[c] = std::min(low[c], channels[c]);
                high[c] = std::max(high[c], channels[c]);
            }
        }
    }
    const int own[3] = {qRed(colour), qGreen(colour), qBlue(colour)};
    for (int c = 0; c < 3; ++c) {
        if (own[c] < low[c] - kTolerance || own[c] > high[c] + kTolerance) {
            return false;
        }
    }
    return true;
}

double DifferingShare(const QImage& ours, const QImage& reference) {
    qint64 differing = 0;
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            if (!NearAround(reference, x, y, ours.pixel(x, y)) ||
                !NearAround(ours, x, y, reference.pixel(x, y))) {
                ++differing;
            }
        }
    }
    return double(differing) / std::max<qint64>(1, qint64(ours.width()) * ours.height());
}

QImage Render(const QString& path, QSize size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    TMetafile metafile;
    metafile.LoadFromBytes(file.readAll());
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        metafile.Draw(painter, QRect(QPoint(0, 0), size));
    }
    return canvas;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: measure_metafiles FOLDER [OUT]\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    int measured = 0, within = 0, trusted = 0, trustedWithin = 0;
    for (const QString& name : folder.entryList({"*.emf", "*.wmf"}, QDir::Files, QDir::Name)) {
        const QImage reference(folder.filePath("refs/" + name + ".png"));
        if (reference.isNull()) {
            continue;
        }
        QImage ours;
        QString failure;
        try {
            ours = Render(folder.filePath(name), reference.size());
        } catch (const Exception& e) {
            failure = e.Message();
        }
        const double share =
            ours.isNull() ? 1.0
                          : DifferingShare(ours, reference.convertToFormat(QImage::Format_RGB32));
        ++measured;
        within += share <= kWithin ? 1 : 0;
        const char* bad = KnownBadReason(name);
        if (!bad) {
            ++trusted;
            trustedWithin += share <= kWithin ? 1 : 0;
        }
        std::printf("%7.3f %%  %s%s%s\n", share * 100, qPrintable(name),
                    failure.isEmpty() ? "" : qPrintable("  (" + failure + ")"),
                    bad ? qPrintable(QString("  [known-bad reference: ") + bad + "]") : "");
        if (!out.isEmpty() && !ours.isNull()) {
            ours.save(out + "/" + name + ".png");
        }
    }
    std::printf("%d of %d within %.0f %%\n", within, measured, kWithin * 100);
    std::printf("%d of %d within %.0f %% (%.1f %%) leaving out %d known-bad references\n",
                trustedWithin, trusted, kWithin * 100, 100.0 * trustedWithin / std::max(1, trusted),
                measured - trusted);
    return 0;
}
