/*
 * Makes small picture files by running external encoders, and pairs each with a reference image
 * that a command-line decoder or renderer produced from the same file. Make writes PNG sources,
 * picks the commands by the kind's name, runs them through Run and loads the reference; a failing
 * step ends the process through qFatal, so a returned Made is complete. Kinds and MissingTools
 * read the same table, which lets a caller check for the tools before calling Make. MaxDifference
 * and DifferingShare then measure how far two images are apart.
 */
#include "support/ToolFixtures.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>

namespace ToolFixtures {

namespace {

// The name is the key that Make and MissingTools compare with, so it must match the strings in
// Make exactly.
struct Kind {
    const char* name;
    QStringList tools;
};

// A new entry also needs its branch in Make. A name with an unknown prefix aborts there, while one
// that starts with a known prefix silently takes that family's last branch: an unlisted webp name
// would be encoded as an animation.
const QList<Kind>& AllKinds() {
    static const QList<Kind> kinds{
        {"webp lossy", {"cwebp", "dwebp"}},
        {"webp lossless alpha", {"cwebp", "dwebp"}},
        {"webp lossy alpha", {"cwebp", "dwebp"}},
        {"webp animated", {"img2webp", "webpmux", "dwebp"}},
        {"avif alpha", {"avifenc", "avifdec"}},
        {"avif opaque", {"avifenc", "avifdec"}},
        {"avif sequence", {"avifenc", "avifdec"}},
        {"heic", {"heif-enc", "heif-convert"}},
        {"heic alpha", {"heif-enc", "heif-convert"}},
        {"svg", {"rsvg-convert"}},
        {"svg view box", {"rsvg-convert"}},
    };
    return kinds;
}

void Run(const QString& program, const QStringList& args) {
    QProcess process;
    // With the channels merged, readAll in the failure message holds the tool's error output as
    // well as its normal output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // The encoders take well under a second on these small pictures; a minute is a margin
    // for a machine that is busy.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qFatal("%s %s failed: %s", qPrintable(program), qPrintable(args.join(' ')),
               process.readAll().constData());
    }
}

// Returns the path it was given, so a call can both write a source picture and name it for the
// encoder's arguments.
QString Save(const QImage& image, const QString& path) {
    if (!image.save(path, "PNG")) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

QImage Load(const QString& path) {
    QImage image(path);
    if (image.isNull()) {
        qFatal("cannot read %s", qPrintable(path));
    }
    return image;
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

// Shapes, a gradient, a stroke and a translucent fill, without text (the two renderers'
// fonts differ).
QByteArray SvgDocument(const QString& sizeAttributes, const QString& viewBox) {
    // Both placeholders are filled in one call. With empty size attributes the root element keeps
    // just its viewBox, which is what the "svg view box" kind relies on.
    return QStringLiteral(
               "<?xml version=\"1.0\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" %1 viewBox=\"%2\">\n"
               " <defs><linearGradient id=\"g\" x1=\"0\" x2=\"1\">"
               "<stop offset=\"0\" stop-color=\"#e03020\"/>"
               "<stop offset=\"1\" stop-color=\"#2040e0\"/></linearGradient></defs>\n"
               " <rect x=\"2\" y=\"2\" width=\"36\" height=\"16\" fill=\"url(#g)\"/>\n"
               " <circle cx=\"45\" cy=\"25\" r=\"12\" fill=\"#20b040\" stroke=\"#000\" "
               "stroke-width=\"2\"/>\n"
               " <path d=\"M4 36 L24 22 L36 38 Z\" fill=\"#f0c020\" fill-opacity=\"0.5\"/>\n"
               "</svg>\n")
        .arg(sizeAttributes, viewBox)
        .toUtf8();
}

} // namespace

QStringList Kinds() {
    QStringList names;
    for (const Kind& kind : AllKinds()) {
        names << QLatin1String(kind.name);
    }
    return names;
}

// An unknown kind gives an empty list, the same answer as a kind whose tools are all found.
QStringList MissingTools(const QString& kind) {
    QStringList missing;
    for (const Kind& known : AllKinds()) {
        if (kind == QLatin1String(known.name)) {
            for (const QString& tool : known.tools) {
                if (QStandardPaths::findExecutable(tool).isEmpty()) {
                    missing << tool;
                }
            }
        }
    }
    return missing;
}

QImage Gradient(int width, int height, bool alpha) {
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Alpha runs from 255 down to 20 and never reaches 0, so colour stays significant in
            // each pixel. At width 40, x = 39 gives 255 - 39 * 235 / 39 = 20. The max keeps a
            // width of 1 from dividing by zero.
            const int a = alpha ? 255 - x * 235 / std::max(1, width - 1) : 255;
            image.setPixel(x, y, qRgba(x * 255 / width, y * 255 / height, 160 - x - y, a));
        }
    }
    return image;
}

// The folder must exist. All files made here start with name, so calls that share a folder need
// different names or they overwrite each other's files.
Made Make(const QString& kind, const QString& folder, const QString& name) {
    const QDir dir(folder);
    const QString source = Save(Gradient(40, 30, false), dir.filePath(name + "-src.png"));
    const QString sourceAlpha = Save(Gradient(40, 30, true), dir.filePath(name + "-srca.png"));
    // Turned by half a circle, the second frame has its opaque side on the right, so a decoder
    // that returns the wrong frame differs clearly from the reference.
    const QString second =
        Save(Gradient(40, 30, true).mirrored(true, true), dir.filePath(name + "-src2.png"));
    const QString reference = dir.filePath(name + "-ref.png");
    Made made;
    // The two multi-frame kinds are encoded from the translucent sources although their names do
    // not say alpha, and the SVG leaves its background unpainted.
    made.alpha = kind.contains(QLatin1String("alpha")) || kind == QLatin1String("webp animated") ||
                 kind == QLatin1String("avif sequence") || kind.startsWith(QLatin1String("svg"));
    if (kind.startsWith(QLatin1String("webp"))) {
        made.file = dir.filePath(name + ".webp");
        if (kind == QLatin1String("webp lossy")) {
            Run("cwebp", {"-quiet", "-q", "90", source, "-o", made.file});
        } else if (kind == QLatin1String("webp lossless alpha")) {
            Run("cwebp", {"-quiet", "-lossless", "-exact", sourceAlpha, "-o", made.file});
        } else if (kind == QLatin1String("webp lossy alpha")) {
            Run("cwebp", {"-quiet", "-q", "90", "-alpha_q", "100", sourceAlpha, "-o", made.file});
        } else {
            // The options apply to the picture after them: the first frame is lossless, the second
            // lossy.
            Run("img2webp", {"-lossless", sourceAlpha, "-lossy", second, "-o", made.file});
        }
        // dwebp does not decode animations, so the first frame is taken out into a file of its
        // own; webpmux counts frames from 1.
        QString decoded = made.file;
        if (kind == QLatin1String("webp animated")) {
            decoded = dir.filePath(name + "-frame1.webp");
            Run("webpmux", {"-get", "frame", "1", made.file, "-o", decoded});
        }
        Run("dwebp", {"-quiet", decoded, "-o", reference});
    } else if (kind.startsWith(QLatin1String("avif"))) {
        made.file = dir.filePath(name + ".avif");
        QStringList args{"-s", "10", "-j", "1"};
        if (kind == QLatin1String("avif opaque")) {
            args << source;
        } else {
            args << sourceAlpha;
        }
        // A second input makes avifenc write a sequence instead of a still picture.
        if (kind == QLatin1String("avif sequence")) {
            args << second;
        }
        Run("avifenc", args << made.file);
        Run("avifdec", {"-j", "1", "--depth", "8", made.file, reference});
    } else if (kind.startsWith(QLatin1String("heic"))) {
        made.file = dir.filePath(name + ".heic");
        Run("heif-enc",
            {"-q", "90", kind == QLatin1String("heic") ? source : sourceAlpha, "-o", made.file});
        Run("heif-convert", {made.file, reference});
    } else if (kind.startsWith(QLatin1String("svg"))) {
        made.file = dir.filePath(name + ".svg");
        made.vector = true;
        // The unsized kind has only the 60 to 40 proportion of its view box: 512 * 40 / 60 =
        // 341.3, hence the height of 341 below.
        const bool sized = kind == QLatin1String("svg");
        Write(made.file,
              SvgDocument(sized ? QStringLiteral("width=\"60\" height=\"40\"") : "", "0 0 60 40"));
        // Without a size of its own the picture takes 512 pixels on its longer side.
        const QStringList size =
            sized ? QStringList{"-w", "60", "-h", "40"} : QStringList{"-w", "512", "-h", "341"};
        Run("rsvg-convert", QStringList(size) << "-o" << reference << made.file);
    } else {
        qFatal("no fixture kind %s", qPrintable(kind));
    }
    made.reference = Load(reference);
    return made;
}

int MaxDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return -1;
    }
    // This format fixes the byte order as red, green, blue, alpha with colour not multiplied by
    // alpha, so images of different formats compare byte by byte.
    const QImage left = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage right = b.convertToFormat(QImage::Format_RGBA8888);
    int largest = 0;
    for (int y = 0; y < left.height(); ++y) {
        const uchar* l = left.constScanLine(y);
        const uchar* r = right.constScanLine(y);
        for (int x = 0; x < left.width() * 4; x += 4) {
            largest = std::max(largest, std::abs(l[x + 3] - r[x + 3]));
            // Colour is skipped only where both pixels are fully transparent. Reds 10 and 200 with
            // alpha 0 on both sides count as 0; with alpha 5 on one side they count as 190.
            if (l[x + 3] != 0 || r[x + 3] != 0) {
                for (int c = 0; c < 3; ++c) {
                    largest = std::max(largest, std::abs(l[x + c] - r[x + c]));
                }
            }
        }
    }
    return largest;
}

double DifferingShare(const QImage& a, const QImage& b) {
    // Null images are turned away here too, which keeps the division at the end from having a zero
    // pixel count.
    if (a.size() != b.size() || a.isNull()) {
        return 1;
    }
    const QImage left = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage right = b.convertToFormat(QImage::Format_RGBA8888);
    qint64 differing = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const uchar* l = left.constScanLine(y) + x * 4;
            const uchar* r = right.constScanLine(y) + x * 4;
            for (int c = 0; c < 4; ++c) {
                // One channel is enough, and the break counts the pixel once. A difference of
                // exactly 32 still passes; 24 such pixels in a 60 by 40 picture give 24 / 2400 =
                // 0.01. Unlike MaxDifference, this also compares colour under zero alpha.
                if (std::abs(l[c] - r[c]) > 32) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return double(differing) / (double(left.width()) * left.height());
}

} // namespace ToolFixtures
