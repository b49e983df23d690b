// The canvas's text output: font choice, layout, placement and glyphs.
#include "metafile/MetafileCanvas.h"
#include "metafile/MetafileFontMap.h"
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <algorithm>
#include <cmath>

namespace {

constexpr quint32 kTaUpdateCp = 1;
constexpr quint32 kTaHorizontalMask = 6;
constexpr quint32 kTaRight = 2;
constexpr quint32 kTaCenter = 6;
constexpr quint32 kTaVerticalMask = 24;
constexpr quint32 kTaBottom = 8;
constexpr quint32 kTaBaseline = 24;
constexpr double kTextDesignSize = 64;  // text is laid out at least this large, then scaled
constexpr double kMaxLayoutSize = 4096; // and at most this large, whatever height a font gives
constexpr double kMaxCachedGlyphPixels = 256;
constexpr double kMinVisibleGlyphPixels = 0.5;

// The font of a metafile font at a layout size: the em, or the cell less its internal
// leading when the height is positive.
QFont TextFont(const MetafileFont& f, double size) {
    QFont font;
    font.setFamilies(MetafileFontMap::Families(f.faceName, f.pitchAndFamily, f.charSet));
    font.setStyleHint(MetafileFontMap::StyleHint(f.pitchAndFamily));
    font.setWeight(QFont::Weight(std::clamp(f.weight == 0 ? 400 : f.weight, 1, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    font.setStyleStrategy(QFont::NoAntialias); // as GDI draws metafile text
    font.setPixelSize(std::max(1, int(std::lround(size))));
    if (f.height > 0) {
        const QFontMetricsF cell(font);
        const double ratio = size / std::max(1.0, cell.ascent() + cell.descent());
        font.setPixelSize(std::max(1, int(std::lround(size * ratio))));
    }
    if (f.width > 0) {
        const QFontMetricsF normal(font);
        const double average = std::max(0.1, normal.averageCharWidth());
        const double width = f.width * size / std::abs(double(f.height == 0 ? 16 : f.height));
        font.setStretch(int(std::lround(std::clamp(width / average * 100, 10.0, 1000.0))));
    }
    return font;
}

// Where the first character's baseline starts, relative to the reference point.
QPointF TextOrigin(quint32 align, double advance, const QFontMetricsF& metrics) {
    double x = 0, y = 0;
    switch (align & kTaHorizontalMask) {
    case kTaRight:
        x = -advance;
        break;
    case kTaCenter:
        x = -advance / 2;
        break;
    default:
        break;
    }
    switch (align & kTaVerticalMask) {
    case kTaBaseline:
        break;
    case kTaBottom:
        y = -metrics.descent();
        break;
    default:
        y = metrics.ascent();
    }
    return QPointF(x, y);
}

// The number of glyphs of a font, from its maximum profile.
quint32 GlyphCount(const QRawFont& font) {
    const QByteArray maxp = font.fontTable("maxp");
    return maxp.size() >= 6 ? (quint32(uchar(maxp[4])) << 8) | uchar(maxp[5]) : 0;
}

double UnitLength(const QTransform& t, QPointF unit) {
    return QLineF(t.map(QPointF(0, 0)), t.map(unit)).length();
}

} // namespace

// Text is laid out in a space k times the logical units, then placed on the target.
// It stays upright on the device whatever the mapping flips, turns with its escapement,
// and turns with a rotating world transform.
QTransform MetafileCanvas::TextPlacement(QPointF reference, double k) const {
    const QTransform& t = logicalToTarget_;
    const QPointF at = t.map(reference);
    // in double: a file's escapement may be INT_MIN, which int cannot negate
    const double escapement = -std::fmod(double(state_.font.escapement), 3600.0) / 10.0;
    if (std::abs(t.m12()) > 1e-9 || std::abs(t.m21()) > 1e-9) {
        const QTransform linear(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
        const QTransform upright =
            t.determinant() < 0 ? QTransform::fromScale(1, -1) : QTransform();
        return QTransform::fromScale(1 / k, 1 / k) * QTransform().rotate(escapement) * upright *
               linear * QTransform::fromTranslate(at.x(), at.y());
    }
    // The escapement turns in logical space: a mapping that mirrors one axis turns it back.
    const bool mirrored = t.m11() * t.m22() < 0;
    QTransform place;
    place.translate(at.x(), at.y());
    place.rotate(mirrored ? -escapement : escapement);
    place.scale(UnitLength(t, QPointF(1, 0)) / k, UnitLength(t, QPointF(0, 1)) / k);
    return place;
}

std::vector<double> MetafileCanvas::TextAdvances(const TextRun& run, const QFontMetricsF& metrics,
                                                 const QRawFont& glyphs, double k) const {
    const bool indices = run.options & kEtoGlyphIndex;
    const quint32 count = indices ? GlyphCount(glyphs) : 0;
    std::vector<double> advances(size_t(run.text.size()));
    for (qsizetype i = 0; i < run.text.size(); ++i) {
        double own = 0;
        if (i < qsizetype(run.dx.size())) {
            own = run.dx[size_t(i)] * k;
        } else if (indices) {
            const quint32 index = run.text.at(i).unicode();
            const QList<QPointF> advance =
                index < count ? glyphs.advancesForGlyphIndexes(QList<quint32>{index})
                              : QList<QPointF>();
            own = advance.isEmpty() ? 0 : advance.front().x();
        } else {
            own = metrics.horizontalAdvance(run.text.at(i));
        }
        advances[size_t(i)] = own + state_.charExtra * k;
    }
    return advances;
}

// Glyph indices name glyphs of the font itself: they are drawn as a glyph run of the font
// that stands in for the metafile's.
void MetafileCanvas::DrawGlyphIndices(const TextRun& run, const QRawFont& glyphs, QPointF origin,
                                      const std::vector<double>& advances, double targetEm) {
    if (!glyphs.isValid() || targetEm < kMinVisibleGlyphPixels) {
        return;
    }
    // Indices past the font's glyphs draw nothing.
    const quint32 count = GlyphCount(glyphs);
    QList<quint32> indexes;
    QList<QPointF> positions;
    double x = 0;
    for (qsizetype i = 0; i < run.text.size(); ++i) {
        if (run.text.at(i).unicode() < count) {
            indexes << run.text.at(i).unicode();
            positions << QPointF(x, 0);
        }
        x += advances[size_t(i)];
    }
    if (targetEm > kMaxCachedGlyphPixels) {
        QPainterPath outlines;
        for (qsizetype i = 0; i < indexes.size(); ++i) {
            outlines.addPath(glyphs.pathForGlyph(indexes[i]).translated(origin + positions[i]));
        }
        painter_.fillPath(outlines, state_.textColor);
        return;
    }
    QGlyphRun glyphRun;
    glyphRun.setRawFont(glyphs);
    glyphRun.setGlyphIndexes(indexes);
    glyphRun.setPositions(positions);
    painter_.setPen(state_.textColor);
    painter_.drawGlyphRun(origin, glyphRun);
}

// Glyphs of a few hundred pixels and more are filled as outlines: the glyph cache would
// hold each of them as a bitmap of its full size.
void MetafileCanvas::DrawGlyphs(const TextRun& run, const QFont& font, QPointF origin,
                                const std::vector<double>& advances, double targetEm) {
    if (targetEm < kMinVisibleGlyphPixels) {
        return;
    }
    const bool outlines = targetEm > kMaxCachedGlyphPixels;
    painter_.setFont(font);
    painter_.setPen(state_.textColor);
    auto draw = [&](QPointF at, const QString& text) {
        if (!outlines) {
            painter_.drawText(at, text);
            return;
        }
        QPainterPath glyphs;
        glyphs.addText(at, font, text);
        painter_.fillPath(glyphs, state_.textColor);
    };
    if (run.dx.empty() && state_.charExtra == 0) {
        draw(origin, run.text);
        return;
    }
    double x = origin.x();
    for (qsizetype i = 0; i < run.text.size(); ++i) {
        draw(QPointF(x, origin.y()), QString(run.text.at(i)));
        x += advances[size_t(i)];
    }
}

void MetafileCanvas::TextOut(const TextRun& run) {
    if (inPath_ || DrawsNothing()) {
        return;
    }
    const bool updateCp = state_.textAlign & kTaUpdateCp;
    const QPointF reference = updateCp ? state_.position : run.reference;

    painter_.save();
    painter_.setTransform(logicalToTarget_ * base_);
    if (run.options & kEtoOpaque) {
        painter_.fillRect(run.rect.normalized(), state_.bkColor);
    }
    if (run.options & kEtoClipped) {
        painter_.setClipRect(run.rect.normalized(), Qt::IntersectClip);
    }

    double advanceLogical = 0;
    if (!run.text.isEmpty()) {
        const double height = state_.font.height == 0 ? 16.0 : std::abs(double(state_.font.height));
        const double k = std::min(std::max(1.0, kTextDesignSize / height), kMaxLayoutSize / height);
        const QFont font = TextFont(state_.font, height * k);
        const QFontMetricsF metrics(font);
        const bool indices = run.options & kEtoGlyphIndex;
        const QRawFont glyphs = indices ? QRawFont::fromFont(font) : QRawFont();
        const std::vector<double> advances = TextAdvances(run, metrics, glyphs, k);
        double advance = 0;
        for (double a : advances) {
            advance += a;
        }
        advanceLogical = advance / k;
        const QPointF origin = TextOrigin(state_.textAlign, advance, metrics);
        painter_.setTransform(TextPlacement(reference, k) * base_);
        if (state_.bkMode == 2 && !(run.options & kEtoOpaque)) {
            painter_.fillRect(
                QRectF(origin.x(), origin.y() - metrics.ascent(), advance, metrics.height()),
                state_.bkColor);
        }
        const double scale = std::max(UnitLength(logicalToTarget_, QPointF(1, 0)),
                                      UnitLength(logicalToTarget_, QPointF(0, 1)));
        const int stretch = font.stretch() == 0 ? 100 : font.stretch();
        if (indices) {
            DrawGlyphIndices(run, glyphs, origin, advances, height * scale * stretch / 100.0);
        } else {
            DrawGlyphs(run, font, origin, advances, height * scale * stretch / 100.0);
        }
    }
    painter_.restore();
    MarkDirty();
    if (updateCp) {
        const quint32 h = state_.textAlign & kTaHorizontalMask;
        if (h == kTaRight) {
            state_.position.rx() -= advanceLogical;
        } else if (h != kTaCenter) {
            state_.position.rx() += advanceLogical;
        }
    }
}
