#pragma once
// Writes small enhanced metafiles for the tests, a record per call. The reference device
// has 4 pixels per millimetre, and the frame is given in device pixels.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class EmfWriter {
public:
    explicit EmfWriter(QRect framePixels = QRect(0, 0, 100, 100));

    // Any record: its type and its parameters as 32-bit words or raw bytes.
    EmfWriter& Record(quint32 type, const QList<qint32>& words);
    EmfWriter& RawRecord(quint32 type, const QByteArray& parameters);

    EmfWriter& CreatePen(int handle, quint32 style, int width, QColor color);
    EmfWriter& CreateBrush(int handle, quint32 style, QColor color, quint32 hatch = 0);
    EmfWriter& CreateFont(int handle, int height, const QString& face, int weight = 400,
                          int escapement = 0);
    EmfWriter& Select(quint32 handle) { return Record(37, {qint32(handle)}); }
    EmfWriter& Delete(int handle) { return Record(40, {handle}); }
    EmfWriter& Rectangle(QRect box);
    EmfWriter& Ellipse(QRect box);
    EmfWriter& MoveTo(QPoint p) { return Record(27, {p.x(), p.y()}); }
    EmfWriter& LineTo(QPoint p) { return Record(54, {p.x(), p.y()}); }
    // type: polygon 3, polyline 4 (32-bit points); polygon16 86, polyline16 87
    EmfWriter& Poly(quint32 type, const QList<QPoint>& points);
    EmfWriter& PolyPolygon16(const QList<QList<QPoint>>& polygons);
    EmfWriter& SetMapMode(int mode) { return Record(17, {mode}); }
    EmfWriter& SetWindowExt(int w, int h) { return Record(9, {w, h}); }
    EmfWriter& SetWindowOrg(int x, int y) { return Record(10, {x, y}); }
    EmfWriter& SetViewportExt(int w, int h) { return Record(11, {w, h}); }
    EmfWriter& SetViewportOrg(int x, int y) { return Record(12, {x, y}); }
    EmfWriter& SetBkMode(int mode) { return Record(18, {mode}); }
    EmfWriter& SetTextAlign(int align) { return Record(22, {align}); }
    EmfWriter& SetTextColor(QColor c) { return Record(24, {qint32(ColorRef(c))}); }
    EmfWriter& SetBkColor(QColor c) { return Record(25, {qint32(ColorRef(c))}); }
    EmfWriter& IntersectClip(QRect box);
    EmfWriter& ExcludeClip(QRect box);
    EmfWriter& SaveDC() { return Record(33, {}); }
    EmfWriter& RestoreDC(int which) { return Record(34, {which}); }
    EmfWriter& SetWorldTransform(double m11, double m12, double m21, double m22, double dx,
                                 double dy);
    EmfWriter& ModifyWorldTransform(double m11, double m12, double m21, double m22, double dx,
                                    double dy, int mode);
    EmfWriter& ExtTextOutW(QPoint at, const QString& text, const QList<qint32>& dx = {},
                           quint32 options = 0, QRect box = QRect());
    EmfWriter& StretchDIBits(QRect box, const QImage& image, quint32 rop = 0x00CC0020);
    // A bitmap given as its info (header, masks, colours) and bits, of the source size.
    EmfWriter& StretchDIBits(QRect box, QSize source, const QByteArray& info,
                             const QByteArray& bits, quint32 rop = 0x00CC0020);
    // A bit block transfer without a source bitmap: the brush under a ternary operation.
    EmfWriter& PatBlt(QRect box, quint32 rop);
    // MaskBlt of a picture the size of box with a mask (null: none) under a quaternary code.
    EmfWriter& MaskBlt(QRect box, const QImage& image, const QImage& mask, quint32 rop4);
    // PlgBlt of a whole picture onto the parallelogram of three corners, with a mask or none.
    EmfWriter& PlgBlt(const QList<QPoint>& corners, const QImage& image, const QImage& mask);
    EmfWriter& SetRop2(int mode) { return Record(20, {mode}); }
    EmfWriter& SetBrushOrg(int x, int y) { return Record(13, {x, y}); }
    // A geometric pen (ExtCreatePen) with its style bits: end cap, join and line style.
    EmfWriter& ExtCreatePen(int handle, quint32 style, int width, QColor color);
    // Pattern brushes from a packed bitmap (info and bits): type 93 monochrome, 94 DIB.
    EmfWriter& PatternBrush(quint32 type, int handle, const QByteArray& info,
                            const QByteArray& bits);
    // 8-bit text (EXTTEXTOUTA) in the selected font's character set.
    EmfWriter& ExtTextOutA(QPoint at, const QByteArray& text);
    // A font as CreateFont gives, with its character set.
    EmfWriter& CreateFontWithCharSet(int handle, int height, const QString& face, int charSet,
                                     int escapement = 0);
    // One gradient-filled triangle; colours are 8-bit.
    EmfWriter& GradientTriangle(const QList<QPoint>& corners, const QList<QColor>& colours);
    EmfWriter& Comment(const QByteArray& data);
    EmfWriter& BeginPath() { return Record(59, {}); }
    EmfWriter& EndPath() { return Record(60, {}); }
    EmfWriter& CloseFigure() { return Record(61, {}); }
    EmfWriter& FillPath() { return Record(62, {0, 0, 0, 0}); }
    EmfWriter& StrokePath() { return Record(64, {0, 0, 0, 0}); }

    // Appends the end record and completes the header.
    QByteArray Finish();

    static quint32 ColorRef(QColor c) {
        return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
    }
    static qint32 Float(double value);

private:
    QByteArray bytes_;
    quint32 records_ = 1;
};
