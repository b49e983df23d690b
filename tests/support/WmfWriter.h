/*
 * Record calls return the writer itself, so a test can chain them and end with Finish, which
 * returns the file's bytes. Records play back in call order, so an object must be created and
 * selected before the drawing that uses it.
 */
#pragma once
// Writes small placeable Windows metafiles for the tests, a record per call. Parameters are
// given in the order the records store them.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class WmfWriter {
public:
    WmfWriter(QRect boundingBox = QRect(0, 0, 100, 100), int unitsPerInch = 96);

    // Each word is stored as given, so callers put y before x and height before width, as the
    // inline methods here do.
    WmfWriter& Record(quint16 function, const QList<qint16>& words);
    WmfWriter& RawRecord(quint16 function, const QByteArray& parameters);

    WmfWriter& SetWindowOrg(int x, int y) { return Record(0x020B, {qint16(y), qint16(x)}); }
    WmfWriter& SetWindowExt(int w, int h) { return Record(0x020C, {qint16(h), qint16(w)}); }
    WmfWriter& CreatePen(quint16 style, int width, QColor color);
    WmfWriter& CreateBrush(quint16 style, QColor color, quint16 hatch = 0);
    WmfWriter& CreateFont(int height, const QByteArray& face, int charSet = 0);
    // The index is an object table slot: the first object created gets 0, and later ones take the
    // lowest free slot.
    WmfWriter& Select(int index) { return Record(0x012D, {qint16(index)}); }
    WmfWriter& Delete(int index) { return Record(0x01F0, {qint16(index)}); }
    WmfWriter& Rectangle(QRect box);
    WmfWriter& Ellipse(QRect box);
    WmfWriter& Polygon(const QList<QPoint>& points);
    WmfWriter& SetTextColor(QColor c);
    WmfWriter& SetBkColor(QColor c);
    WmfWriter& SetBkMode(int mode) { return Record(0x0102, {qint16(mode)}); }
    WmfWriter& TextOut(QPoint at, const QByteArray& text);
    WmfWriter& IntersectClip(QRect box);
    WmfWriter& StretchDib(QRect box, const QImage& image);
    WmfWriter& PatBlt(QRect box, quint32 rop);
    WmfWriter& MoveTo(QPoint p) { return Record(0x0214, {qint16(p.y()), qint16(p.x())}); }
    WmfWriter& LineTo(QPoint p) { return Record(0x0213, {qint16(p.y()), qint16(p.x())}); }

    // Appends the end record and completes both headers.
    QByteArray Finish();

private:
    QRect box_;
    int unitsPerInch_;
    QByteArray records_;
    // Starts at 3 words, the size of a record without parameters.
    quint32 maxRecordWords_ = 3;
    int objects_ = 0;
};
