// Measures how closely metafiles are drawn to reference renders made with GDI.
// usage: measure_metafiles FOLDER [OUT] [--refs REFS]
// For every FOLDER/NAME.emf|wmf with a reference REFS/NAME.png (REFS is FOLDER/refs unless
// given), the file is drawn through TMetafile over white at the reference's size, and the share
// of pixels that differ is printed: a pixel differs when no pixel within one pixel of it in the
// other picture is within 20 % in every channel and it does not lie between the colours there
// (so one-pixel offsets and antialiased edges do not count).
// With OUT, each drawing is written there as NAME.png for viewing.
// A reference of one colour is one GDI drew nothing for: it is listed and not measured.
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

bool SingleColour(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] != first) {
                return false;
            }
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
    QStringList args = app.arguments().mid(1);
    QString refs;
    if (const qsizetype at = args.indexOf("--refs"); at >= 0 && at + 1 < args.size()) {
        refs = args.at(at + 1);
        args.remove(at, 2);
    }
    if (args.isEmpty() || args.size() > 2) {
        std::fprintf(stderr, "usage: measure_metafiles FOLDER [OUT] [--refs REFS]\n");
        return 2;
    }
    const QDir folder(args.at(0));
    const QDir references(refs.isEmpty() ? folder.filePath("refs") : refs);
    const QString out = args.size() > 1 ? args.at(1) : QString();
    int measured = 0, within = 0, blank = 0;
    for (const QString& name : folder.entryList({"*.emf", "*.wmf"}, QDir::Files, QDir::Name)) {
        const QImage reference =
            QImage(references.filePath(name + ".png")).convertToFormat(QImage::Format_RGB32);
        if (reference.isNull()) {
            continue;
        }
        if (SingleColour(reference)) {
            ++blank;
            std::printf("  blank    %s  (not measured)\n", qPrintable(name));
            continue;
        }
        QImage ours;
        QString failure;
        try {
            ours = Render(folder.filePath(name), reference.size());
        } catch (const Exception& e) {
            failure = e.Message();
        }
        const double share = ours.isNull() ? 1.0 : DifferingShare(ours, reference);
        ++measured;
        within += share <= kWithin ? 1 : 0;
        std::printf("%7.3f %%  %s%s\n", share * 100, qPrintable(name),
                    failure.isEmpty() ? "" : qPrintable("  (" + failure + ")"));
        if (!out.isEmpty() && !ours.isNull()) {
            ours.save(out + "/" + name + ".png");
        }
    }
    std::printf("%d of %d within %.0f %% (%.1f %%); %d blank references not measured\n", within,
                measured, kWithin * 100, 100.0 * within / std::max(1, measured), blank);
    return 0;
}
