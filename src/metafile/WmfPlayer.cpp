/*
 * Plays the records of a Windows metafile in file order on a canvas that holds the drawing state.
 * Play strips a record's header and PlayRecord offers the parameters to four handlers until one
 * claims them. Creation records fill an object table that later records address by slot number, so
 * slots must be taken and freed just as the file expects. The character set of the last selected
 * font is kept here, because text records hold bytes that can't be decoded without it. What one
 * record selects or moves holds for those after it.
 */
#include "metafile/WmfPlayer.h"
#include "codecs/DibDecoder.h"
#include "metafile/Bitmap16.h"
#include "metafile/MetafileFontMap.h"
#include <algorithm>

namespace {

// Records name slots by a 16-bit number, so this many slots have the indexes 0 to 65534.
constexpr size_t kMaxObjects = 65535;
constexpr int kInitialObjects = 1024; // the table grows on demand up to the maximum
// A 32-bit size and a 16-bit function number. Parameter offsets in the handlers count from behind
// this header.
constexpr qint64 kRecordHeaderSize = 6;

// Points as Windows metafiles store them: y first.
QPointF PointYX(const MetafileRecordView& r, qint64 at) {
    // The words 5, 10 become the point (10, 5). The values are signed, and a word outside the
    // record reads as 0.
    return QPointF(r.I16(at + 2), r.I16(at));
}

// A rectangle stored bottom, right, top, left.
QRectF BoxBRTL(const MetafileRecordView& r, qint64 at) {
    // The words 40, 30, 20, 10 give left 10, top 20, right 30, bottom 40. Nothing is normalized,
    // so swapped corners yield a negative width or height.
    return QRectF(QPointF(r.I16(at + 6), r.I16(at + 4)), QPointF(r.I16(at + 2), r.I16(at)));
}

} // namespace

// The transform moves the box to the origin, scales it to the target's size and moves it to the
// target's corner; Qt applies the left factor first. With a box at (100, 50) of 200 x 100 and a
// target at (0, 0) of 400 x 200, the point (300, 150) lands on (400, 200). The box must have a
// width and height other than 0, as both are divisors. Dividing units per inch by 25.4 gives units
// per millimetre.
WmfPlayer::WmfPlayer(const MetafileDocument& document, QPainter& painter, const QRectF& target)
    : document_(document),
      canvas_(painter, target,
              QTransform::fromTranslate(-document.boundingBox.left(), -document.boundingBox.top()) *
                  QTransform::fromScale(target.width() / document.boundingBox.width(),
                                        target.height() / document.boundingBox.height()) *
                  QTransform::fromTranslate(target.left(), target.top()),
              QSizeF(document.unitsPerInch / 25.4, document.unitsPerInch / 25.4)),
      objects_(size_t(std::min(document.objectCount, kInitialObjects))) {
    // The file's window maps onto the placeable box, which the viewport stays on.
    canvas_.SetMapMode(MetafileCanvas::MmAnisotropic);
    // Window and viewport start out equal, so coordinates pass through unchanged until a record
    // sets another window. A file that sets a window of twice the box's size is drawn at half
    // scale.
    canvas_.SetWindowOrg(document.boundingBox.topLeft());
    canvas_.SetWindowExt(document.boundingBox.size());
    canvas_.SetViewportOrg(document.boundingBox.topLeft());
    canvas_.SetViewportExt(document.boundingBox.size());
    // Comes last because the viewport has to be on the box before it is held there.
    canvas_.LockViewport();
}

void WmfPlayer::Play() {
    const auto* base = reinterpret_cast<const uchar*>(document_.bytes.constData());
    for (const MetafileRecord& record : document_.records) {
        // The view starts at the parameters and ends with the record, so a handler's reads can't
        // run into the next record.
        const MetafileRecordView params(base + record.offset + kRecordHeaderSize,
                                        record.size - kRecordHeaderSize);
        PlayRecord(WmfFunction(record.type), params);
    }
}

void WmfPlayer::PlayRecord(WmfFunction function, const MetafileRecordView& r) {
    // The chain stops at the first handler that returns true, and a function none of them knows is
    // skipped. A handler must therefore return true for a record it recognizes but can't draw. The
    // last argument is the whole record's length in 16-bit words, with the header added back.
    PlayState(function, r) || PlayObjects(function, r) || PlayDrawing(function, r) ||
        PlayBitmaps(function, r, (r.Size() + kRecordHeaderSize) / 2);
}

bool WmfPlayer::PlayState(WmfFunction function, const MetafileRecordView& r) {
    switch (function) {
    case WmfFunction::SaveDc:
        canvas_.SaveDC();
        break;
    case WmfFunction::RestoreDc:
        // Signed, because GDI takes a negative number as relative: -1 is the most recently saved
        // state.
        canvas_.RestoreDC(r.I16(0));
        break;
    case WmfFunction::SetBkMode:
        canvas_.SetBkMode(r.U16(0));
        break;
    case WmfFunction::SetMapMode:
        canvas_.SetMapMode(r.U16(0));
        break;
    case WmfFunction::SetRop2:
        canvas_.SetRop2(r.U16(0));
        break;
    case WmfFunction::SetPolyFillMode:
        canvas_.SetPolyFillMode(r.U16(0));
        break;
    case WmfFunction::SetStretchBltMode:
        canvas_.SetStretchMode(r.U16(0));
        break;
    case WmfFunction::SetTextCharExtra:
        canvas_.SetTextCharExtra(r.I16(0));
        break;
    case WmfFunction::SetTextAlign:
        canvas_.SetTextAlign(r.U16(0));
        break;
    case WmfFunction::SetBkColor:
        canvas_.SetBkColor(r.ColorRef(0));
        break;
    case WmfFunction::SetTextColor:
        canvas_.SetTextColor(r.ColorRef(0));
        break;
    case WmfFunction::SetWindowOrg:
        canvas_.SetWindowOrg(PointYX(r, 0));
        break;
    case WmfFunction::SetWindowExt: {
        const QPointF e = PointYX(r, 0);
        // The extents are signed. A negative one flips its axis, so the sign has to reach the
        // canvas.
        canvas_.SetWindowExt(QSizeF(e.x(), e.y()));
        break;
    }
    case WmfFunction::SetViewportOrg:
        canvas_.SetViewportOrg(PointYX(r, 0));
        break;
    case WmfFunction::SetViewportExt: {
        const QPointF e = PointYX(r, 0);
        canvas_.SetViewportExt(QSizeF(e.x(), e.y()));
        break;
    }
    case WmfFunction::OffsetWindowOrg:
        canvas_.OffsetWindowOrg(PointYX(r, 0));
        break;
    case WmfFunction::OffsetViewportOrg:
        canvas_.OffsetViewportOrg(PointYX(r, 0));
        break;
    case WmfFunction::ScaleWindowExt:
        // The record stores GDI's arguments last one first. Reading from offset 6 down to 0
        // restores the order: x numerator, x denominator, y numerator, y denominator.
        canvas_.ScaleWindowExt(r.I16(6), r.I16(4), r.I16(2), r.I16(0));
        break;
    case WmfFunction::ScaleViewportExt:
        canvas_.ScaleViewportExt(r.I16(6), r.I16(4), r.I16(2), r.I16(0));
        break;
    case WmfFunction::ExcludeClipRect:
        canvas_.ExcludeClipRect(BoxBRTL(r, 0));
        break;
    case WmfFunction::IntersectClipRect:
        canvas_.IntersectClipRect(BoxBRTL(r, 0));
        break;
    case WmfFunction::OffsetClipRgn:
        canvas_.OffsetClip(PointYX(r, 0));
        break;
    default:
        return false;
    }
    return true;
}

// ---- Objects: each new one takes the lowest free slot ----

void WmfPlayer::AddObject(MetafileObject object) {
    // Later records rely on this order: after slots 0 to 2 are filled and slot 1 is deleted, the
    // next object must land in slot 1. Appending it instead would make following selections hit
    // the wrong object.
    for (MetafileObject& slot : objects_) {
        if (slot.kind == MetafileObject::Kind::None) {
            slot = std::move(object);
            return;
        }
    }
    // With every slot taken, the table grows by one up to the limit; beyond that the object is
    // dropped.
    if (objects_.size() < kMaxObjects) {
        objects_.push_back(std::move(object));
    }
}

void WmfPlayer::SelectSlot(quint16 index) {
    // An index past the table leaves the selection as it was, and so does an empty slot further
    // down.
    if (index >= objects_.size()) {
        return;
    }
    const MetafileObject& object = objects_[index];
    switch (object.kind) {
    case MetafileObject::Kind::Pen:
        canvas_.SelectPen(object.pen);
        break;
    case MetafileObject::Kind::Brush:
        canvas_.SelectBrush(object.brush);
        break;
    case MetafileObject::Kind::Font:
        canvas_.SelectFont(object.font);
        // PlayTextOut and PlayExtTextOut decode with this value, so it has to change together with
        // the canvas font.
        charSet_ = object.font.charSet;
        break;
    case MetafileObject::Kind::Palette:
        canvas_.SelectPalette(object.palette);
        break;
    case MetafileObject::Kind::Region: // selecting a region makes it the clip
        canvas_.SelectLogicalClipRegion(object.region, MetafileCanvas::RgnCopy);
        break;
    default:
        break;
    }
}

QPainterPath WmfPlayer::ReadRegion(const MetafileRecordView& r) const {
    // Header, then scans: count of x coordinates, top, bottom, the pairs, the count again.
    QPainterPath region;
    const qint64 scans = r.I16(10);
    // The scans start behind a 22-byte header, which has the scan count at offset 10 and the
    // bounding box at 14.
    qint64 at = 22;
    for (qint64 scan = 0; scan < scans && r.Fits(at, 6); ++scan) {
        const qint64 coordinates = r.U16(at);
        const double top = r.I16(at + 2), bottom = r.I16(at + 4);
        // The extra element is the repeated count behind the coordinates. A scan that is cut off
        // ends the loop, and the scans read before it are kept.
        if (!r.Fits(at + 6, coordinates + 1, 2)) {
            break;
        }
        // Coordinates are taken in pairs of left and right; an odd one at the end is ignored. The
        // values 10, 20, 30, 40 give two rectangles, from 10 to 20 and from 30 to 40, both between
        // top and bottom.
        for (qint64 i = 0; i + 1 < coordinates; i += 2) {
            const double left = r.I16(at + 6 + 2 * i), right = r.I16(at + 8 + 2 * i);
            region.addRect(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized());
        }
        // Three leading words, the coordinates and the closing count: a scan with two coordinates
        // takes 12 bytes.
        at += 6 + 2 * coordinates + 2;
    }
    // A region without scans is described by its bounding box alone.
    if (scans == 0) {
        QRectF box(QPointF(r.I16(14), r.I16(16)), QPointF(r.I16(18), r.I16(20)));
        region.addRect(box.normalized());
    }
    // Merges the rectangles into one outline, so that edges shared by neighbouring scans are gone.
    return region.simplified();
}

bool WmfPlayer::PlayObjects(WmfFunction function, const MetafileRecordView& r) {
    // Creation cases fill this object and break to AddObject at the end; cases that add nothing
    // return before it.
    MetafileObject o;
    switch (function) {
    case WmfFunction::SelectObject:
        SelectSlot(r.U16(0));
        return true;
    case WmfFunction::SelectPalette:
        SelectSlot(r.U16(0));
        return true;
    case WmfFunction::SelectClipRegion:
        // Only a slot that holds a region becomes the clip. For another index, a null handle
        // included, the canvas gets no region.
        if (r.U16(0) < objects_.size() && objects_[r.U16(0)].kind == MetafileObject::Kind::Region) {
            SelectSlot(r.U16(0));
        } else {
            canvas_.SelectClipRegion(std::nullopt, MetafileCanvas::RgnCopy);
        }
        return true;
    case WmfFunction::DeleteObject:
        if (r.U16(0) < objects_.size()) {
            // Resetting the kind to None is what frees the slot for AddObject.
            objects_[r.U16(0)] = MetafileObject();
        }
        return true;
    case WmfFunction::CreatePenIndirect:
        o.kind = MetafileObject::Kind::Pen;
        o.pen.style = r.U16(0);
        // Only the x part of the stored width is used; the y part at offset 4 is passed over,
        // hence the colour at 6.
        o.pen.width = r.I16(2);
        o.pen.color = r.ColorRef(6);
        break;
    case WmfFunction::CreateBrushIndirect:
        o.kind = MetafileObject::Kind::Brush;
        o.brush.style = r.U16(0);
        o.brush.color = r.ColorRef(2);
        o.brush.hatch = r.U16(6);
        break;
    case WmfFunction::DibCreatePatternBrush:
        o.kind = MetafileObject::Kind::Brush;
        o.brush.style = MetafileBrush::DibPatternPt;
        o.brush.color = Qt::black;
        // If no bitmap bytes are there, the pattern stays a null image, yet the brush still takes
        // its slot, which keeps later slot numbers right.
        if (r.Fits(4, 1)) {
            o.brush.pattern = DibDecoder::TryDecodePacked(
                r.Data() + 4, r.Size() - 4, {MetafileCanvas::kMaxBitmapPixels, r.U16(2) == 1});
        }
        break;
    case WmfFunction::CreatePatternBrush: {
        // A device-dependent bitmap: its header, a reserved block, then the rows.
        constexpr qint64 kPatternBitsAt = 32;
        o.kind = MetafileObject::Kind::Brush;
        o.brush.style = MetafileBrush::Pattern;
        o.brush.color = Qt::black;
        o.brush.pattern = Bitmap16::Decode(r, 0, kPatternBitsAt, MetafileCanvas::kMaxBitmapPixels,
                                           Qt::black, Qt::white);
        // The byte at offset 9 is the bitmap's bits per pixel. One-bit patterns are decoded as
        // black and white here and flagged, since their real colours are the text and background
        // colours in force when the brush is used.
        o.brush.monochrome = r.U8(9) == 1;
        break;
    }
    case WmfFunction::CreateFontIndirect: {
        o.kind = MetafileObject::Kind::Font;
        MetafileFont& f = o.font;
        f.height = r.I16(0);
        f.width = r.I16(2);
        f.escapement = r.I16(4);
        f.weight = r.I16(8);
        f.italic = r.U8(10);
        f.underline = r.U8(11);
        f.strikeOut = r.U8(12);
        f.charSet = r.U8(13);
        f.pitchAndFamily = r.U8(17);
        QByteArray face;
        // The name ends at a zero byte, after 32 bytes or at the end of the record, whichever
        // comes first.
        for (qint64 i = 18; i < 18 + 32 && r.Fits(i, 1) && r.U8(i) != 0; ++i) {
            face.append(char(r.U8(i)));
        }
        // Needs charSet, which must be set before: a Japanese face name is stored in the code page
        // of its own font.
        f.faceName = MetafileFontMap::DecodeText(face, f.charSet);
        break;
    }
    case WmfFunction::CreatePalette: {
        o.kind = MetafileObject::Kind::Palette;
        const qint64 entries = r.U16(2);
        // The entry count comes from the file, so it is checked before the loop. If the entries
        // don't fit, an empty palette is stored and the slot is still used.
        if (r.Fits(4, entries, 4)) {
            for (qint64 i = 0; i < entries; ++i) {
                o.palette << qRgb(r.U8(4 + 4 * i), r.U8(5 + 4 * i), r.U8(6 + 4 * i));
            }
        }
        break;
    }
    case WmfFunction::CreateRegion:
        o.kind = MetafileObject::Kind::Region;
        o.region = ReadRegion(r);
        break;
    default:
        return false;
    }
    AddObject(std::move(o));
    return true;
}

// ---- Drawing ----

bool WmfPlayer::ReadPoints(const MetafileRecordView& r, qint64 offset, qint64 count) {
    // Checked before the resize, so a false count can't make the buffer larger than the record
    // could fill. On failure points_ keeps its old contents, and callers must not draw from it.
    if (count < 0 || !r.Fits(offset, count, 4)) {
        return false;
    }
    points_.resize(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        points_[size_t(i)] = r.PointS(offset + 4 * i);
    }
    return true;
}

void WmfPlayer::PlayPolyPolygon(const MetafileRecordView& r) {
    const qint64 polygons = r.U16(0);
    if (!r.Fits(2, polygons, 2)) {
        return;
    }
    counts_.clear();
    // The counts come first, then the points of all polygons in one run. Two polygons of 3 and 4
    // points have counts at offsets 2 and 4 and seven points from offset 6. If the total doesn't
    // fit, none of them is drawn.
    qint64 total = 0;
    for (qint64 i = 0; i < polygons; ++i) {
        counts_.push_back(r.U16(2 + 2 * i));
        total += counts_.back();
    }
    if (ReadPoints(r, 2 + 2 * polygons, total)) {
        canvas_.PolyPolygon(points_.data(), counts_);
    }
}

void WmfPlayer::PlayTextOut(const MetafileRecordView& r) {
    const qint64 length = r.I16(0);
    // The string is padded to an even length, and the position follows it. A length of 5 is padded
    // to 6, so y is at offset 8 and x at 10. The padding byte isn't part of the text.
    const qint64 padded = (length + 1) & ~qint64(1);
    if (length <= 0 || !r.Fits(2, padded + 4)) {
        return;
    }
    MetafileCanvas::TextRun run;
    run.text = MetafileFontMap::DecodeText(
        QByteArray(reinterpret_cast<const char*>(r.Data() + 2), qsizetype(length)), charSet_);
    run.reference = PointYX(r, 2 + padded);
    canvas_.TextOut(run);
}

void WmfPlayer::PlayExtTextOut(const MetafileRecordView& r) {
    MetafileCanvas::TextRun run;
    run.reference = PointYX(r, 0);
    const qint64 length = r.I16(4);
    run.options = r.U16(6);
    qint64 at = 8;
    // The rectangle is present only when one of these options is set. It moves the string from
    // offset 8 to 16, and unlike other boxes here it is stored left, top, right, bottom.
    if (run.options & (MetafileCanvas::kEtoOpaque | MetafileCanvas::kEtoClipped)) {
        run.rect = QRectF(QPointF(r.I16(8), r.I16(10)), QPointF(r.I16(12), r.I16(14)));
        at += 8;
    }
    // A length of 0 goes on to the canvas, because the record may still carry an opaque rectangle
    // to fill.
    if (length < 0 || !r.Fits(at, length)) {
        return;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(r.Data() + at), qsizetype(length));
    run.text = MetafileFontMap::DecodeText(bytes, charSet_);
    const qint64 dxAt = at + ((length + 1) & ~qint64(1));
    // Advances come one per byte; a multi-byte character takes the sum of its bytes'.
    if (run.text.size() == length && r.Fits(dxAt, length, 2)) {
        for (qint64 i = 0; i < length; ++i) {
            run.dx.push_back(r.I16(dxAt + 2 * i));
        }
    } else if (r.Fits(dxAt, length, 2)) {
        qint64 byte = 0;
        for (const QChar c : run.text) {
            // Encoding the character again tells how many bytes, and so how many advances, it
            // used. A two-byte Shift_JIS character with advances 12 and 0 gets 12; the next
            // character starts at the third advance.
            const QByteArray one = MetafileFontMap::EncodeChar(c, charSet_);
            double sum = 0;
            for (qsizetype b = 0; b < one.size() && byte < length; ++b, ++byte) {
                sum += r.I16(dxAt + 2 * byte);
            }
            run.dx.push_back(sum);
        }
    }
    canvas_.TextOut(run);
}

bool WmfPlayer::PlayDrawing(WmfFunction function, const MetafileRecordView& r) {
    switch (function) {
    case WmfFunction::MoveTo:
        canvas_.MoveTo(PointYX(r, 0));
        break;
    case WmfFunction::LineTo:
        canvas_.LineTo(PointYX(r, 0));
        break;
    case WmfFunction::Polygon:
    case WmfFunction::Polyline:
        // A negative count is rejected by ReadPoints. The record is still reported as handled.
        if (ReadPoints(r, 2, r.I16(0))) {
            if (function == WmfFunction::Polygon) {
                canvas_.Polygon(points_.data(), int(points_.size()));
            } else {
                canvas_.Polyline(points_.data(), int(points_.size()));
            }
        }
        break;
    case WmfFunction::PolyPolygon:
        PlayPolyPolygon(r);
        break;
    case WmfFunction::Rectangle:
        canvas_.Rectangle(BoxBRTL(r, 0));
        break;
    case WmfFunction::Ellipse:
        canvas_.Ellipse(BoxBRTL(r, 0));
        break;
    case WmfFunction::RoundRect:
        // The corner ellipse comes first, height before width, and the box follows at offset 4.
        canvas_.RoundRect(BoxBRTL(r, 4), QSizeF(r.I16(2), r.I16(0)));
        break;
    case WmfFunction::Arc:
        // Stored in reverse: the end point at 0, the start point at 4, the box at 8. Pie and Chord
        // share this layout.
        canvas_.Arc(BoxBRTL(r, 8), PointYX(r, 4), PointYX(r, 0));
        break;
    case WmfFunction::Pie:
        canvas_.Pie(BoxBRTL(r, 8), PointYX(r, 4), PointYX(r, 0));
        break;
    case WmfFunction::Chord:
        canvas_.Chord(BoxBRTL(r, 8), PointYX(r, 4), PointYX(r, 0));
        break;
    case WmfFunction::SetPixel:
        canvas_.SetPixel(PointYX(r, 4), r.ColorRef(0));
        break;
    case WmfFunction::TextOut:
        PlayTextOut(r);
        break;
    case WmfFunction::ExtTextOut:
        PlayExtTextOut(r);
        break;
    case WmfFunction::FillRegion:
    case WmfFunction::FrameRegion:
    case WmfFunction::PaintRegion: {
        const quint16 region = r.U16(0);
        // Both the region and the brush come from the table, so each index needs a range check and
        // a kind check. A record that fails either one draws nothing.
        if (region >= objects_.size() || objects_[region].kind != MetafileObject::Kind::Region) {
            break;
        }
        if (function == WmfFunction::PaintRegion) {
            // PaintRegion names no brush and uses the one selected on the canvas.
            canvas_.FillRegion(objects_[region].region, canvas_.Brush());
            break;
        }
        const quint16 brush = r.U16(2);
        if (brush >= objects_.size() || objects_[brush].kind != MetafileObject::Kind::Brush) {
            break;
        }
        if (function == WmfFunction::FillRegion) {
            canvas_.FillRegion(objects_[region].region, objects_[brush].brush);
        } else {
            // The frame's thickness is stored height first, so the width is at offset 6.
            canvas_.FrameRegion(objects_[region].region, objects_[brush].brush,
                                QSizeF(r.I16(6), r.I16(4)));
        }
        break;
    }
    default:
        return false;
    }
    return true;
}

// ---- Bitmaps ----

bool WmfPlayer::PlayBitmaps(WmfFunction function, const MetafileRecordView& r, qint64 recordWords) {
    // Takes everything from the given offset to the record's end as a packed bitmap: header,
    // colours and pixels. An offset at or past the end gives a null image. paletteIndices says
    // that the colour table holds indexes into the selected palette instead of colours.
    auto dibAt = [&](qint64 at, bool paletteIndices) {
        if (!r.Fits(at, 1)) {
            return QImage();
        }
        return DibDecoder::TryDecodePacked(r.Data() + at, r.Size() - at,
                                           canvas_.DibOptions(paletteIndices));
    };
    // Device-dependent bitmaps: 0 bits in the text colour, 1 bits in the background colour.
    auto ddbAt = [&](qint64 at) {
        return Bitmap16::Decode(r, at, at + Bitmap16::kHeaderSize, MetafileCanvas::kMaxBitmapPixels,
                                canvas_.TextColor(), canvas_.BkColor());
    };
    // A blit without a bitmap is told by its length: the function's high byte counts its
    // parameter words, plus the three words of the record header.
    const bool noBitmap = recordWords == (quint16(function) >> 8) + 3;
    switch (function) {
    case WmfFunction::PatBlt:
        // Stored as operation, height, width, y, x, so the rectangle is read from the highest
        // offset down.
        canvas_.PatBlt(QRectF(r.I16(10), r.I16(8), r.I16(6), r.I16(4)), r.TernaryRop(0));
        break;
    case WmfFunction::StretchDib: {
        const QRectF source(r.I16(12), r.I16(10), r.I16(8), r.I16(6));
        const QRectF box(r.I16(20), r.I16(18), r.I16(16), r.I16(14));
        const QImage image = dibAt(22, r.U16(4) == 1);
        // The record counts source rows from the bottom, while QImage counts from the top. In an
        // image of 100 rows, a source at 10 with a height of 20 starts at row 70. If the source
        // reaches beyond the image the result is negative, and the stored value is used as it is.
        const double top = image.height() - source.top() - source.height();
        canvas_.DrawImage(
            box, image,
            QRectF(source.left(), top < 0 ? source.top() : top, source.width(), source.height()),
            r.TernaryRop(0));
        break;
    }
    case WmfFunction::DibStretchBlt:
        if (noBitmap) {
            // Without a bitmap a reserved word stands before the destination, so its fields lie
            // two bytes further on than in the form below.
            canvas_.PatBlt(QRectF(r.I16(20), r.I16(18), r.I16(16), r.I16(14)), r.TernaryRop(0));
        } else {
            const QImage image = dibAt(20, false);
            canvas_.DrawImage(QRectF(r.I16(18), r.I16(16), r.I16(14), r.I16(12)), image,
                              QRectF(r.I16(10), r.I16(8), r.I16(6), r.I16(4)), r.TernaryRop(0));
        }
        break;
    case WmfFunction::StretchBlt:
        if (noBitmap) {
            canvas_.PatBlt(QRectF(r.I16(20), r.I16(18), r.I16(16), r.I16(14)), r.TernaryRop(0));
        } else {
            canvas_.DrawImage(QRectF(r.I16(18), r.I16(16), r.I16(14), r.I16(12)), ddbAt(20),
                              QRectF(r.I16(10), r.I16(8), r.I16(6), r.I16(4)), r.TernaryRop(0));
        }
        break;
    case WmfFunction::BitBlt:
        if (noBitmap) {
            canvas_.PatBlt(QRectF(r.I16(16), r.I16(14), r.I16(12), r.I16(10)), r.TernaryRop(0));
        } else {
            const QSizeF size(r.I16(10), r.I16(8));
            canvas_.DrawImage(QRectF(QPointF(r.I16(14), r.I16(12)), size), ddbAt(14),
                              QRectF(QPointF(r.I16(6), r.I16(4)), size), r.TernaryRop(0));
        }
        break;
    case WmfFunction::DibBitBlt:
        if (noBitmap) {
            canvas_.PatBlt(QRectF(r.I16(16), r.I16(14), r.I16(12), r.I16(10)), r.TernaryRop(0));
        } else {
            const QImage image = dibAt(16, false);
            // The record has a single size, used for source and destination alike, so nothing is
            // scaled in logical units.
            const QSizeF size(r.I16(10), r.I16(8));
            canvas_.DrawImage(QRectF(QPointF(r.I16(14), r.I16(12)), size), image,
                              QRectF(QPointF(r.I16(6), r.I16(4)), size), r.TernaryRop(0));
        }
        break;
    case WmfFunction::SetDibToDev: {
        const QImage image = dibAt(18, r.U16(0) == 1);
        const QSizeF size(r.I16(12), r.I16(10));
        // This record has no raster operation of its own; 0xCC is the plain copy of the source.
        canvas_.DrawImage(QRectF(QPointF(r.I16(16), r.I16(14)), size), image,
                          QRectF(QPointF(r.I16(8), r.I16(6)), size), 0xCC);
        break;
    }
    default:
        return false;
    }
    return true;
}
