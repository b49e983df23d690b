/*
 * Replays the records of an enhanced metafile in document order onto a MetafileCanvas. Each record
 * goes through the group methods in turn until one recognises its type, and that method reads the
 * fields at fixed offsets and calls the canvas. The canvas holds the drawing state, such as the
 * mapping, the selected pen and the clip, while the player holds the table of objects that create
 * records fill and select records read. Records therefore depend on the ones before them and
 * cannot be reordered or played alone. Offsets count from the record's start, where type and size
 * take the first 8 bytes.
 */
#include "metafile/EmfPlayer.h"
#include "codecs/DibDecoder.h"
#include "metafile/MetafileFontMap.h"
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace {

constexpr quint32 kMaxObjects = 65536;
constexpr int kInitialObjects = 1024; // the table grows on demand up to the maximum
// Set in a handle that names a built-in object and not a table slot; the remaining bits are its
// number, so 0x80000005 is stock object 5.
constexpr quint32 kStockObjectFlag = 0x80000000u;

// The record stores the six floats as m11, m12, m21, m22, dx, dy, which is also the order the
// six-argument QTransform constructor takes.
QTransform XForm(const MetafileRecordView& r, qint64 at) {
    return QTransform(r.F32(at), r.F32(at + 4), r.F32(at + 8), r.F32(at + 12), r.F32(at + 16),
                      r.F32(at + 20));
}

} // namespace

// The base transform moves the frame's corner to the origin, scales, then moves to the target's
// corner; in Qt the left factor applies first. With a frame 200 wide at left 50 and a target 100
// wide at left 10, x = 150 goes to 100, then 50, then 60. The floor of 1e-9 keeps an empty frame
// from causing a division by zero. The object count only sets the first size of the table, between
// 1 and kInitialObjects.
EmfPlayer::EmfPlayer(const MetafileDocument& document, QPainter& painter, const QRectF& target)
    : document_(document),
      canvas_(painter, target,
              QTransform::fromTranslate(-document.frameInDevicePixels.left(),
                                        -document.frameInDevicePixels.top()) *
                  QTransform::fromScale(
                      target.width() / std::max(1e-9, document.frameInDevicePixels.width()),
                      target.height() / std::max(1e-9, document.frameInDevicePixels.height())) *
                  QTransform::fromTranslate(target.left(), target.top()),
              document.devicePixelsPerMm),
      objects_(size_t(std::clamp(document.objectCount, 1, kInitialObjects))) {}

void EmfPlayer::Play() {
    // The record views point straight into the document's bytes, so these must stay unchanged
    // while the records play.
    const auto* base = reinterpret_cast<const uchar*>(document_.bytes.constData());
    for (const MetafileRecord& record : document_.records) {
        PlayRecord(EmfRecordType(record.type),
                   MetafileRecordView(base + record.offset, record.size));
    }
}

// A group method returns true for a type of its own even when the record was too short to draw, so
// the || chain stops there. A type that no group knows has no effect.
void EmfPlayer::PlayRecord(EmfRecordType type, const MetafileRecordView& r) {
    // Comments (EMF+ among them) are skipped; what follows them is the drawing itself.
    PlayState(type, r) || PlayObjects(type, r) || PlayDrawing(type, r) ||
        PlayPathsAndClips(type, r) || PlayBitmaps(type, r);
}

bool EmfPlayer::PlayState(EmfRecordType type, const MetafileRecordView& r) {
    switch (type) {
    case EmfRecordType::SetWindowExtEx:
        canvas_.SetWindowExt(QSizeF(r.I32(8), r.I32(12)));
        break;
    case EmfRecordType::SetWindowOrgEx:
        canvas_.SetWindowOrg(r.PointL(8));
        break;
    case EmfRecordType::SetViewportExtEx:
        canvas_.SetViewportExt(QSizeF(r.I32(8), r.I32(12)));
        break;
    case EmfRecordType::SetViewportOrgEx:
        canvas_.SetViewportOrg(r.PointL(8));
        break;
    case EmfRecordType::ScaleViewportExtEx:
        // The four numbers are a numerator and a denominator for x, then the same for y. The
        // window variant below has the same order.
        canvas_.ScaleViewportExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
        break;
    case EmfRecordType::ScaleWindowExtEx:
        canvas_.ScaleWindowExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
        break;
    case EmfRecordType::SetMapMode:
        canvas_.SetMapMode(int(r.U32(8)));
        break;
    case EmfRecordType::SetBkMode:
        canvas_.SetBkMode(int(r.U32(8)));
        break;
    case EmfRecordType::SetPolyFillMode:
        canvas_.SetPolyFillMode(int(r.U32(8)));
        break;
    case EmfRecordType::SetRop2:
        canvas_.SetRop2(int(r.U32(8)));
        break;
    case EmfRecordType::SetStretchBltMode:
        canvas_.SetStretchMode(int(r.U32(8)));
        break;
    case EmfRecordType::SetTextAlign:
        canvas_.SetTextAlign(r.U32(8));
        break;
    case EmfRecordType::SetTextColor:
        canvas_.SetTextColor(r.ColorRef(8));
        break;
    case EmfRecordType::SetBkColor:
        canvas_.SetBkColor(r.ColorRef(8));
        break;
    case EmfRecordType::SetArcDirection:
        canvas_.SetArcDirection(int(r.U32(8)));
        break;
    case EmfRecordType::SetBrushOrgEx:
        canvas_.SetBrushOrigin(r.PointL(8));
        break;
    case EmfRecordType::SetMiterLimit:
        canvas_.SetMiterLimit(r.U32(8));
        break;
    case EmfRecordType::SaveDc:
        canvas_.SaveDC();
        break;
    case EmfRecordType::RestoreDc:
        // Signed, because a negative number counts back from the latest saved state: -1 is the
        // last one.
        canvas_.RestoreDC(r.I32(8));
        break;
    case EmfRecordType::SetWorldTransform:
    case EmfRecordType::ModifyWorldTransform: {
        const QTransform t = XForm(r, 8);
        // The floats may be infinite or not a number, which would spoil the coordinates of
        // everything drawn afterwards, so such a matrix leaves the current transform in place. The
        // 24 bytes are its six floats.
        if (!MetafileCanvas::IsFinite(t) || !r.Fits(8, 24)) {
            break;
        }
        if (type == EmfRecordType::SetWorldTransform) {
            canvas_.SetWorldTransform(t);
        } else {
            // The mode follows the matrix: 8 + 6 * 4 = 32.
            canvas_.ModifyWorldTransform(t, int(r.U32(32)));
        }
        break;
    }
    default:
        return false;
    }
    return true;
}

// ---- Objects ----

MetafileObject* EmfPlayer::ObjectAt(quint32 index) {
    // Null beyond the end of the table. A slot inside it may still be empty, so callers that need
    // a certain kind of object test for it. The pointer holds only until NewObject grows the
    // table.
    return index < objects_.size() ? &objects_[index] : nullptr;
}

MetafileObject* EmfPlayer::NewObject(quint32 index) {
    // Index 0 stands for the metafile itself and cannot be created. The upper limit bounds the
    // memory that a single large index can claim.
    if (index == 0 || index >= kMaxObjects) {
        return nullptr;
    }
    // Index 3000 in a table of 1024 slots grows it to 3001; the slots in between are empty
    // objects.
    if (index >= objects_.size()) {
        objects_.resize(index + 1); // some writers count their handles short
    }
    // A create record may reuse an index, and the new object must not inherit fields it does not
    // set, such as the dashes of an earlier pen.
    objects_[index] = MetafileObject();
    return &objects_[index];
}

void EmfPlayer::SelectStockObject(quint32 index) {
    MetafileBrush brush;
    MetafilePen pen;
    // The numbers are those of the Windows GetStockObject function. The objects are built here on
    // each selection and take no slot in the table.
    switch (index) {
    case 0: // white, light grey, grey, dark grey, black brushes
    case 1:
    case 2:
    case 3:
    case 4: {
        static const int greys[] = {255, 192, 128, 64, 0};
        brush.color = QColor(greys[index], greys[index], greys[index]);
        canvas_.SelectBrush(brush);
        break;
    }
    case 5:
        brush.style = MetafileBrush::Null;
        canvas_.SelectBrush(brush);
        break;
    case 6:
        pen.color = Qt::white;
        canvas_.SelectPen(pen);
        break;
    // The black pen and the DC pen are treated alike: both select a default-constructed pen.
    case 7:
    case 19:
        canvas_.SelectPen(pen);
        break;
    case 8:
        // Style 5 is the null pen, which draws no outline.
        pen.style = 5;
        canvas_.SelectPen(pen);
        break;
    // The stock fonts are not told apart; each of these numbers selects the default font
    // description.
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
        canvas_.SelectFont(MetafileFont());
        break;
    // The DC brush is taken as a default-constructed brush.
    case 18:
        canvas_.SelectBrush(brush);
        break;
    default:
        break;
    }
}

void EmfPlayer::SelectHandle(quint32 index) {
    if (index & kStockObjectFlag) {
        SelectStockObject(index & ~kStockObjectFlag);
        return;
    }
    const MetafileObject* object = ObjectAt(index);
    if (!object) {
        return;
    }
    switch (object->kind) {
    case MetafileObject::Kind::Pen:
        canvas_.SelectPen(object->pen);
        break;
    case MetafileObject::Kind::Brush:
        canvas_.SelectBrush(object->brush);
        break;
    case MetafileObject::Kind::Font:
        canvas_.SelectFont(object->font);
        break;
    // An empty slot leaves the selection as it is, and so does a palette, which has a select
    // record of its own.
    default:
        break;
    }
}

bool EmfPlayer::PlayObjects(EmfRecordType type, const MetafileRecordView& r) {
    switch (type) {
    case EmfRecordType::SelectObject:
        SelectHandle(r.U32(8));
        break;
    case EmfRecordType::DeleteObject:
        // Only the slot is emptied. The table keeps its size, so the other indices still name the
        // same objects.
        if (MetafileObject* object = ObjectAt(r.U32(8))) {
            *object = MetafileObject();
        }
        break;
    case EmfRecordType::CreatePen:
        // The size is tested before NewObject runs, so a record that is too short does not wipe
        // the object already held at that index. The other create records follow the same order.
        if (MetafileObject* o = r.Fits(0, 28) ? NewObject(r.U32(8)) : nullptr) {
            o->kind = MetafileObject::Kind::Pen;
            o->pen.style = r.U32(12);
            // The width is stored as a point of which only x counts, so the colour follows at 24
            // and not at 20.
            o->pen.width = r.I32(16);
            o->pen.color = r.ColorRef(24);
        }
        break;
    case EmfRecordType::ExtCreatePen:
        if (MetafileObject* o = r.Fits(0, 52) ? NewObject(r.U32(8)) : nullptr) {
            o->kind = MetafileObject::Kind::Pen;
            // The pen's own description begins at 28, behind the offsets and sizes of an optional
            // pattern bitmap, which is not read here.
            o->pen.style = r.U32(28);
            o->pen.width = r.U32(32);
            o->pen.color = r.ColorRef(40);
            if (r.U32(36) == MetafileBrush::Null) {
                // A pen with a null brush paints nothing, so it becomes a null pen. Only the four
                // low bits, the line style, are replaced: 0x10201 turns into 0x10205.
                o->pen.style = (o->pen.style & ~0xFu) | 5;
            }
            const qint64 entries = r.U32(48);
            // Style 7 is a dash pattern given by the record, one 32-bit length per entry. With
            // more than 16 entries, or entries that run past the record, the pen is still created
            // but its dash list stays empty.
            if ((o->pen.style & 0xF) == 7 && r.Fits(52, entries, 4) && entries <= 16) {
                for (qint64 i = 0; i < entries; ++i) {
                    o->pen.dashes.push_back(r.U32(52 + 4 * i));
                }
            }
        }
        break;
    case EmfRecordType::CreateBrushIndirect:
        if (MetafileObject* o = r.Fits(0, 24) ? NewObject(r.U32(8)) : nullptr) {
            o->kind = MetafileObject::Kind::Brush;
            o->brush.style = r.U32(12);
            o->brush.color = r.ColorRef(16);
            o->brush.hatch = r.U32(20);
        }
        break;
    case EmfRecordType::CreateMonoBrush:
    case EmfRecordType::CreateDibPatternBrushPt:
        if (MetafileObject* o = r.Fits(0, 32) ? NewObject(r.U32(8)) : nullptr) {
            o->kind = MetafileObject::Kind::Brush;
            o->brush.style = MetafileBrush::DibPatternPt;
            o->brush.color = Qt::black;
            // The usage is at 12, the header's offset and size at 16 and 20, those of the bits at
            // 24 and 28. The pattern is decoded here, with the palette selected at this moment, so
            // a later palette change does not alter the brush.
            o->brush.pattern = RecordImage(r, 16, 24, r.U32(12));
            o->brush.monochrome = type == EmfRecordType::CreateMonoBrush;
        }
        break;
    case EmfRecordType::ExtCreateFontIndirectW:
        // The font description starts at 12: 28 bytes of numbers and flags, then a name field of
        // 32 UTF-16 units from 40, which ends at 40 + 64 = 104.
        if (MetafileObject* o = r.Fits(0, 104) ? NewObject(r.U32(8)) : nullptr) {
            o->kind = MetafileObject::Kind::Font;
            MetafileFont& f = o->font;
            f.height = r.I32(12);
            f.width = r.I32(16);
            f.escapement = r.I32(20);
            // The four bytes at 24, the orientation of single characters, are passed over.
            f.weight = r.I32(28);
            f.italic = r.U8(32);
            f.underline = r.U8(33);
            f.strikeOut = r.U8(34);
            f.charSet = r.U8(35);
            f.pitchAndFamily = r.U8(39);
            // The name ends at the first zero in its fixed field, and whatever follows must not
            // become part of it. Without a zero all 32 units are the name.
            f.faceName = r.Utf16(40, 32);
            f.faceName.truncate(f.faceName.indexOf(QChar(0)) < 0 ? 32
                                                                 : f.faceName.indexOf(QChar(0)));
        }
        break;
    case EmfRecordType::CreatePalette:
        if (MetafileObject* o = r.Fits(0, 16) ? NewObject(r.U32(8)) : nullptr) {
            o->kind = MetafileObject::Kind::Palette;
            const qint64 entries = r.U16(14);
            // When the count claims more entries than the record holds, the object is still a
            // palette, but one without colours.
            if (r.Fits(16, entries, 4)) {
                for (qint64 i = 0; i < entries; ++i) {
                    // An entry is four bytes: red, green, blue and a flag byte that is not used.
                    o->palette << qRgb(r.U8(16 + 4 * i), r.U8(17 + 4 * i), r.U8(18 + 4 * i));
                }
            }
        }
        break;
    case EmfRecordType::SelectPalette:
        if (const MetafileObject* o = ObjectAt(r.U32(8));
            o && o->kind == MetafileObject::Kind::Palette) {
            canvas_.SelectPalette(o->palette);
        }
        break;
    default:
        return false;
    }
    return true;
}

// ---- Drawing ----

bool EmfPlayer::ReadPoints(const MetafileRecordView& r, qint64 offset, qint64 count, bool small) {
    const qint64 size = small ? 4 : 8;
    // The count is checked against the record before points_ is resized, so the memory used
    // follows the data really present and not the number claimed.
    if (count < 0 || !r.Fits(offset, count, size)) {
        return false;
    }
    points_.resize(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        // points_ is one buffer used again by each record of this kind, so a pointer into it is
        // good only until the next call.
        points_[size_t(i)] = small ? r.PointS(offset + 4 * i) : r.PointL(offset + 8 * i);
    }
    return true;
}

void EmfPlayer::PlayPoly(EmfRecordType type, const MetafileRecordView& r, bool small) {
    // The 16 bytes from 8 to 23 are the record's bounding box, which is not needed; the count
    // follows at 24 and the points at 28.
    const qint64 count = r.U32(24);
    if (!r.Fits(0, 28) || !ReadPoints(r, 28, count, small) || count > INT_MAX) {
        return;
    }
    const QPointF* p = points_.data();
    const int n = int(count);
    switch (type) {
    case EmfRecordType::PolyBezier:
    case EmfRecordType::PolyBezier16:
        canvas_.PolyBezier(p, n);
        break;
    case EmfRecordType::Polygon:
    case EmfRecordType::Polygon16:
        canvas_.Polygon(p, n);
        break;
    case EmfRecordType::Polyline:
    case EmfRecordType::Polyline16:
        canvas_.Polyline(p, n);
        break;
    case EmfRecordType::PolyBezierTo:
    case EmfRecordType::PolyBezierTo16:
        canvas_.PolyBezierTo(p, n);
        break;
    case EmfRecordType::PolylineTo:
    case EmfRecordType::PolylineTo16:
        canvas_.PolylineTo(p, n);
        break;
    case EmfRecordType::PolyDraw:
    case EmfRecordType::PolyDraw16: {
        // PolyDraw has one type byte per point directly behind the points: with 10 small points
        // the types begin at 28 + 40 = 68.
        const qint64 typesAt = 28 + count * (small ? 4 : 8);
        if (r.Fits(typesAt, count)) {
            canvas_.PolyDraw(p, r.Data() + typesAt, n);
        }
        break;
    }
    default:
        break;
    }
}

void EmfPlayer::PlayPolyPoly(EmfRecordType type, const MetafileRecordView& r, bool small) {
    // The counts of the single figures come before all the points. Two figures with small points
    // have their counts at 32 and 36 and their points from 40 on.
    const qint64 polygons = r.U32(24), total = r.U32(28);
    if (!r.Fits(0, 32) || !r.Fits(32, polygons, 4)) {
        return;
    }
    counts_.clear();
    qint64 sum = 0;
    for (qint64 i = 0; i < polygons; ++i) {
        const qint64 count = r.U32(32 + 4 * i);
        sum += count;
        // The canvas walks the points by these counts, so together they must not exceed the total
        // that ReadPoints loads. A smaller sum is accepted, and the points left over are not
        // drawn.
        if (sum > total) {
            return;
        }
        counts_.push_back(int(count));
    }
    if (!ReadPoints(r, 32 + 4 * polygons, total, small)) {
        return;
    }
    if (type == EmfRecordType::PolyPolygon || type == EmfRecordType::PolyPolygon16) {
        canvas_.PolyPolygon(points_.data(), counts_);
    } else {
        canvas_.PolyPolyline(points_.data(), counts_);
    }
}

// One text block (reference point, count, string offset, options, rectangle, advances
// offset) at textAt; its offsets count from the record's start.
void EmfPlayer::PlayText(const MetafileRecordView& r, qint64 textAt, bool wide) {
    // The block is 40 bytes: 8 for the point, 12 for count, string offset and options, 16 for the
    // rectangle and 4 for the offset of the advances.
    if (!r.Fits(textAt, 40)) {
        return;
    }
    MetafileCanvas::TextRun run;
    run.reference = r.PointL(textAt);
    const qint64 chars = r.U32(textAt + 8), offString = r.U32(textAt + 12);
    const qint64 offDx = r.U32(textAt + 36);
    run.options = r.U32(textAt + 16);
    run.rect = r.RectL(textAt + 20);
    if (!r.Fits(offString, chars, wide ? 2 : 1)) {
        return; // a string outside its record draws nothing
    }
    // Text in bytes is decoded by the character set of the font selected now, so the result
    // depends on the select records played before.
    const int charSet = canvas_.Font().charSet;
    if (wide) {
        run.text = r.Utf16(offString, chars);
    } else {
        const QByteArray bytes(reinterpret_cast<const char*>(r.Data() + offString),
                               qsizetype(chars));
        run.text = MetafileFontMap::DecodeText(bytes, charSet);
    }
    // Only the x advance is taken. The fourth character has it at offDx + 24 when advances come in
    // pairs, and at offDx + 12 when they do not.
    const qint64 step = (run.options & 0x2000) ? 8 : 4; // ETO_PDY: x and y advances
    if (offDx != 0 && r.Fits(offDx, chars, step)) {
        // Wide text has one advance per UTF-16 unit. Byte text can be read the same way when
        // decoding gave as many characters as there were bytes.
        if (wide || run.text.size() == chars) {
            for (qint64 i = 0; i < chars; ++i) {
                run.dx.push_back(r.I32(offDx + step * i));
            }
        } else {
            // Advances come one per byte; a multi-byte character takes the sum of its bytes'.
            qint64 byte = 0;
            for (const QChar c : run.text) {
                // Encoding the character again tells how many bytes it came from: a two-byte
                // character with advances 8 and 8 gets 16. The limit on byte keeps the reading
                // inside the advances checked above, should the encoding come out longer than the
                // original string.
                const qsizetype bytes = MetafileFontMap::EncodeChar(c, charSet).size();
                double sum = 0;
                for (qsizetype b = 0; b < bytes && byte < chars; ++b, ++byte) {
                    sum += r.I32(offDx + step * byte);
                }
                run.dx.push_back(sum);
            }
        }
    }
    // Where the advances are absent or do not fit the record, dx stays empty and the text is still
    // drawn.
    canvas_.TextOut(run);
}

void EmfPlayer::PlayPolyText(const MetafileRecordView& r, bool wide) {
    const qint64 strings = r.U32(36);
    // The text blocks stand one after another from 40, each 40 bytes long, so the third begins at
    // 120. All of them must fit before the first is drawn.
    if (!r.Fits(40, strings, 40)) {
        return;
    }
    for (qint64 i = 0; i < strings; ++i) {
        // A block whose string lies outside the record is skipped by itself, and the ones after it
        // are still drawn.
        PlayText(r, 40 + 40 * i, wide);
    }
}

void EmfPlayer::PlaySmallText(const MetafileRecordView& r) {
    constexpr quint32 kNoRect = 0x100;
    constexpr quint32 kSmallChars = 0x200;
    MetafileCanvas::TextRun run;
    run.reference = r.PointL(8);
    const qint64 chars = r.U32(16);
    run.options = r.U32(20);
    qint64 at = 36;
    // The rectangle is optional and pushes the characters back: they start at 52 with it and at 36
    // without it.
    if (!(run.options & kNoRect)) {
        run.rect = r.RectL(at);
        at += 16;
    }
    const bool small = run.options & kSmallChars;
    if (!r.Fits(at, chars, small ? 1 : 2)) {
        return;
    }
    if (small) {
        run.text = MetafileFontMap::DecodeText(
            QByteArray(reinterpret_cast<const char*>(r.Data() + at), qsizetype(chars)),
            canvas_.Font().charSet);
    } else {
        run.text = r.Utf16(at, chars);
    }
    // These two flags only describe how this record is laid out. They have done their work by now
    // and are not passed on as text options.
    run.options &= ~(kNoRect | kSmallChars);
    canvas_.TextOut(run);
}

bool EmfPlayer::PlayDrawing(EmfRecordType type, const MetafileRecordView& r) {
    switch (type) {
    case EmfRecordType::PolyBezier:
    case EmfRecordType::Polygon:
    case EmfRecordType::Polyline:
    case EmfRecordType::PolyBezierTo:
    case EmfRecordType::PolylineTo:
    case EmfRecordType::PolyDraw:
        PlayPoly(type, r, false);
        break;
    case EmfRecordType::PolyBezier16:
    case EmfRecordType::Polygon16:
    case EmfRecordType::Polyline16:
    case EmfRecordType::PolyBezierTo16:
    case EmfRecordType::PolylineTo16:
    case EmfRecordType::PolyDraw16:
        // Same layout as above, except that a point takes 4 bytes and not 8.
        PlayPoly(type, r, true);
        break;
    case EmfRecordType::PolyPolyline:
    case EmfRecordType::PolyPolygon:
        PlayPolyPoly(type, r, false);
        break;
    case EmfRecordType::PolyPolyline16:
    case EmfRecordType::PolyPolygon16:
        PlayPolyPoly(type, r, true);
        break;
    case EmfRecordType::MoveToEx:
        canvas_.MoveTo(r.PointL(8));
        break;
    case EmfRecordType::LineTo:
        canvas_.LineTo(r.PointL(8));
        break;
    case EmfRecordType::Rectangle:
        canvas_.Rectangle(r.RectL(8));
        break;
    case EmfRecordType::Ellipse:
        canvas_.Ellipse(r.RectL(8));
        break;
    case EmfRecordType::RoundRect:
        canvas_.RoundRect(r.RectL(8), QSizeF(r.I32(24), r.I32(28)));
        break;
    case EmfRecordType::Arc:
        // The box holds the whole ellipse; the two points give the directions from its centre in
        // which the arc starts and ends. ArcTo, Chord and Pie share this layout.
        canvas_.Arc(r.RectL(8), r.PointL(24), r.PointL(32));
        break;
    case EmfRecordType::ArcTo:
        canvas_.ArcTo(r.RectL(8), r.PointL(24), r.PointL(32));
        break;
    case EmfRecordType::Chord:
        canvas_.Chord(r.RectL(8), r.PointL(24), r.PointL(32));
        break;
    case EmfRecordType::Pie:
        canvas_.Pie(r.RectL(8), r.PointL(24), r.PointL(32));
        break;
    case EmfRecordType::AngleArc:
        // Centre, radius, start angle and sweep angle; the angles are floats in degrees.
        canvas_.AngleArc(r.PointL(8), r.U32(16), r.F32(20), r.F32(24));
        break;
    case EmfRecordType::SetPixelV:
        canvas_.SetPixel(r.PointL(8), r.ColorRef(16));
        break;
    case EmfRecordType::ExtTextOutW:
    case EmfRecordType::ExtTextOutA:
        // The text block follows the bounding box, the graphics mode and two scale factors: 8 + 16
        // + 4 + 8 = 36.
        PlayText(r, 36, type == EmfRecordType::ExtTextOutW);
        break;
    case EmfRecordType::PolyTextOutA:
    case EmfRecordType::PolyTextOutW:
        PlayPolyText(r, type == EmfRecordType::PolyTextOutW);
        break;
    case EmfRecordType::SmallTextOut:
        PlaySmallText(r);
        break;
    default:
        return false;
    }
    return true;
}

// ---- Paths, clipping and regions ----

std::optional<QPainterPath> EmfPlayer::RegionAt(const MetafileRecordView& r, qint64 at,
                                                qint64 size) const {
    // RGNDATA: a 32-byte header (size, type, rectangle count, ...), then the rectangles.
    if (size < 32 || !r.Fits(at, size)) {
        return std::nullopt;
    }
    const qint64 count = r.U32(at + 8);
    // The rectangles must lie inside the record and also inside the size given for the region:
    // three of them need 32 + 48 = 80 bytes. A count of 0 passes and gives an empty region, which
    // callers can tell from the nullopt of unreadable data.
    if (!r.Fits(at + 32, count, 16) || 32 + count * 16 > size) {
        return std::nullopt;
    }
    QPainterPath region;
    for (qint64 i = 0; i < count; ++i) {
        // Edges may be stored the wrong way round, which would give a negative width or height.
        region.addRect(r.RectL(at + 32 + 16 * i).normalized());
    }
    // Touching rectangles merge into one outline, without edges running through the inside of the
    // region.
    return region.simplified();
}

bool EmfPlayer::PlayPathsAndClips(EmfRecordType type, const MetafileRecordView& r) {
    switch (type) {
    case EmfRecordType::BeginPath:
        canvas_.BeginPath();
        break;
    case EmfRecordType::EndPath:
        canvas_.EndPath();
        break;
    case EmfRecordType::AbortPath:
        canvas_.AbortPath();
        break;
    case EmfRecordType::CloseFigure:
        canvas_.CloseFigure();
        break;
    case EmfRecordType::FillPath:
        canvas_.FillPath();
        break;
    case EmfRecordType::StrokePath:
        canvas_.StrokePath();
        break;
    case EmfRecordType::StrokeAndFillPath:
        canvas_.StrokeAndFillPath();
        break;
    case EmfRecordType::SelectClipPath:
        canvas_.SelectClipPath(int(r.U32(8)));
        break;
    case EmfRecordType::IntersectClipRect:
        canvas_.IntersectClipRect(r.RectL(8));
        break;
    case EmfRecordType::ExcludeClipRect:
        canvas_.ExcludeClipRect(r.RectL(8));
        break;
    case EmfRecordType::OffsetClipRgn:
        canvas_.OffsetClip(r.PointL(8));
        break;
    case EmfRecordType::ExtSelectClipRgn: {
        const qint64 size = r.U32(8);
        const int mode = int(r.U32(12));
        // No region data is a request of its own and reaches the canvas as nullopt. Data that
        // cannot be read must not look the same, so in that case the clip is left alone.
        if (size == 0) {
            canvas_.SelectClipRegion(std::nullopt, mode);
        } else if (auto region = RegionAt(r, 16, size)) {
            canvas_.SelectClipRegion(region, mode);
        }
        break;
    }
    case EmfRecordType::FillRgn:
    case EmfRecordType::FrameRgn:
    case EmfRecordType::PaintRgn: {
        // The region's size is at 24 in each of the three records. PaintRgn has its data right
        // behind it, FillRgn puts a brush index in between, and FrameRgn a brush index and the
        // frame's width and height.
        const qint64 at = type == EmfRecordType::FillRgn    ? 32
                          : type == EmfRecordType::FrameRgn ? 40
                                                            : 28;
        const auto region = RegionAt(r, at, r.U32(24));
        if (!region) {
            break;
        }
        if (type == EmfRecordType::PaintRgn) {
            // This record names no brush and uses the one selected in the canvas.
            canvas_.FillRegion(*region, canvas_.Brush());
            break;
        }
        const MetafileObject* o = ObjectAt(r.U32(28));
        // Without a usable brush nothing is drawn; the selected brush does not step in.
        if (!o || o->kind != MetafileObject::Kind::Brush) {
            break;
        }
        if (type == EmfRecordType::FillRgn) {
            canvas_.FillRegion(*region, o->brush);
        } else {
            canvas_.FrameRegion(*region, o->brush, QSizeF(r.I32(32), r.I32(36)));
        }
        break;
    }
    default:
        return false;
    }
    return true;
}

// ---- Bitmaps ----

QImage EmfPlayer::RecordImage(const MetafileRecordView& r, qint64 offBmi, qint64 offBits,
                              quint32 usage, bool keepAlpha) const {
    // offBmi and offBits are places in the record where an offset and a size stand side by side.
    // The offsets read there count from the record's start, like the fixed ones.
    const qint64 bmi = r.U32(offBmi), bmiSize = r.U32(offBmi + 4);
    const qint64 bits = r.U32(offBits), bitsSize = r.U32(offBits + 4);
    if (bmiSize == 0 || !r.Fits(bmi, bmiSize) || !r.Fits(bits, bitsSize)) {
        return {};
    }
    // Usage 1 means that the colour table holds indices into the selected palette and not colours,
    // which is why the canvas supplies the decoding options.
    return DibDecoder::TryDecode(r.Data() + bmi, bmiSize, r.Data() + bits, bitsSize,
                                 canvas_.DibOptions(usage == 1, keepAlpha));
}

bool EmfPlayer::PlayBitmaps(EmfRecordType type, const MetafileRecordView& r) {
    switch (type) {
    case EmfRecordType::BitBlt:
    case EmfRecordType::StretchBlt:
    case EmfRecordType::AlphaBlend: {
        // StretchBlt and AlphaBlend add the width and height of the source at 100 and 104, which
        // makes their fixed part 8 bytes longer.
        if (!r.Fits(0, type == EmfRecordType::BitBlt ? 100 : 108)) {
            break;
        }
        const QRectF box(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
        // AlphaBlend has blend settings at 40 where the others have a raster operation, so it is
        // drawn as a plain copy, 0xCC, of an image decoded with its alpha kept.
        const quint32 rop = type == EmfRecordType::AlphaBlend ? 0xCC : r.TernaryRop(40);
        // BitBlt does not scale, so its source is as large as its destination.
        const QSizeF source =
            type == EmfRecordType::BitBlt ? box.size() : QSizeF(r.I32(100), r.I32(104));
        if (r.U32(88) == 0) { // no source bitmap: a pattern fill
            canvas_.PatBlt(box, rop);
            break;
        }
        const QImage image = RecordImage(r, 84, 92, r.U32(80), type == EmfRecordType::AlphaBlend);
        canvas_.DrawImage(box, image, QRectF(QPointF(r.I32(44), r.I32(48)), source), rop);
        break;
    }
    case EmfRecordType::MaskBlt: {
        if (!r.Fits(0, 128) || r.U32(88) == 0) {
            break;
        }
        const QRectF box(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
        const QImage image = RecordImage(r, 84, 92, r.U32(80));
        // The mask is optional: a header size of 0 stands for none and passes a null image on.
        const QImage mask = r.U32(116) == 0 ? QImage() : RecordImage(r, 112, 120, 0);
        // The raster operation is passed on whole, since this record packs two into it, one for
        // set and one for clear mask bits.
        canvas_.DrawMaskedImage(box, image, QRectF(QPointF(r.I32(44), r.I32(48)), box.size()), mask,
                                QPointF(r.I32(100), r.I32(104)), r.U32(40));
        break;
    }
    case EmfRecordType::PlgBlt: {
        if (!r.Fits(0, 140) || r.U32(100) == 0) {
            break;
        }
        // Three corners are enough, because the fourth of a parallelogram follows from them.
        const QPolygonF corners({r.PointL(24), r.PointL(32), r.PointL(40)});
        // The corners and the transform take more room than the fields of a MaskBlt, so the usage
        // and the bitmap offsets stand 12 bytes further on.
        const QImage image = RecordImage(r, 96, 104, r.U32(92));
        const QImage mask = r.U32(128) == 0 ? QImage() : RecordImage(r, 124, 132, 0);
        canvas_.DrawImageInParallelogram(corners, image,
                                         QRectF(r.I32(48), r.I32(52), r.I32(56), r.I32(60)), mask,
                                         QPointF(r.I32(112), r.I32(116)));
        break;
    }
    case EmfRecordType::TransparentBlt: {
        if (!r.Fits(0, 108) || r.U32(88) == 0) {
            break;
        }
        // The pixels need an alpha channel before some of them can be made transparent. If
        // decoding failed, the image is null with a height of 0 and the loop does not run.
        QImage image = RecordImage(r, 84, 92, r.U32(80)).convertToFormat(QImage::Format_ARGB32);
        const QRgb transparent = r.ColorRef(40).rgb();
        for (int y = 0; y < image.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // QColor::rgb() always has full alpha, so the pixel's own alpha is forced to full
                // as well and only the colours are compared.
                if ((line[x] | 0xFF000000u) == transparent) {
                    line[x] = 0;
                }
            }
        }
        canvas_.DrawImage(QRectF(r.I32(24), r.I32(28), r.I32(32), r.I32(36)), image,
                          QRectF(r.I32(44), r.I32(48), r.I32(100), r.I32(104)), 0xCC);
        break;
    }
    case EmfRecordType::GradientFill:
        PlayGradient(r);
        break;
    case EmfRecordType::SetDiBitsToDevice:
        PlaySetDiBits(r);
        break;
    case EmfRecordType::StretchDiBits: {
        if (!r.Fits(0, 80)) {
            break;
        }
        const QImage image = RecordImage(r, 48, 56, r.U32(64));
        const QRectF source(r.I32(32), r.I32(36), r.I32(40), r.I32(44));
        // The size of the destination stands at the end of the fixed part, away from its position
        // at 24.
        const QSizeF size(r.I32(72), r.I32(76));
        const quint32 rop = r.TernaryRop(68);
        // Source rows count from the bottom of a bottom-up bitmap.
        const double top = image.height() - source.top() - source.height();
        // In an image of 100 rows, a source at y = 10 with height 30 starts at row 100 - 10 - 30 =
        // 60 from the top. Where this would be negative, the stored y is used as it is.
        const QRectF fromTop(source.left(), top < 0 ? source.top() : top, source.width(),
                             source.height());
        canvas_.DrawImage(QRectF(QPointF(r.I32(24), r.I32(28)), size), image, fromTop, rop);
        break;
    }
    default:
        return false;
    }
    return true;
}

void EmfPlayer::PlayGradient(const MetafileRecordView& r) {
    // Vertices of 16 bytes (x, y, 16-bit red, green, blue, alpha), then rectangles of two
    // vertex indices or triangles of three.
    const qint64 vertices = r.U32(24), shapes = r.U32(28);
    const quint32 mode = r.U32(32);
    // Mode 2 is triangles; the other modes are rectangles given by two opposite corners.
    const qint64 perShape = mode == 2 ? 3 : 2;
    // The index table begins where the vertices end, so both are checked in turn: 4 vertices and 2
    // rectangles need 64 bytes from 36 and 16 bytes from 100.
    if (!r.Fits(36, vertices, 16) || !r.Fits(36 + 16 * vertices, shapes, 4 * perShape)) {
        return;
    }
    auto vertex = [&](qint64 i) { return r.PointL(36 + 16 * i); };
    auto color = [&](qint64 i) {
        const qint64 at = 36 + 16 * i + 8;
        // Only the upper byte of each 16-bit channel is used, so 0xFF00 becomes 255. The alpha
        // value is not read.
        return QColor(r.U16(at) >> 8, r.U16(at + 2) >> 8, r.U16(at + 4) >> 8);
    };
    const qint64 indices = 36 + 16 * vertices;
    for (qint64 s = 0; s < shapes; ++s) {
        qint64 index[3] = {0, 0, 0};
        bool valid = true;
        for (qint64 k = 0; k < perShape; ++k) {
            index[k] = r.U32(indices + 4 * (s * perShape + k));
            // An index past the vertex table drops this shape only, and the remaining ones are
            // still drawn.
            valid = valid && index[k] < vertices;
        }
        if (!valid) {
            continue;
        }
        if (mode == 2) {
            canvas_.GradientTriangle(
                QPolygonF({vertex(index[0]), vertex(index[1]), vertex(index[2])}), color(index[0]),
                color(index[1]), color(index[2]));
        } else {
            // Mode 1 runs the colours from top to bottom, otherwise they run from left to right.
            canvas_.GradientRect(QRectF(vertex(index[0]), vertex(index[1])), color(index[0]),
                                 color(index[1]), mode == 1);
        }
    }
}

// The bits may hold only a band of the bitmap's scan lines, counted from its bottom;
// the part of the source rectangle inside the band is copied unscaled.
void EmfPlayer::PlaySetDiBits(const MetafileRecordView& r) {
    if (!r.Fits(0, 76)) {
        return;
    }
    const qint64 bmi = r.U32(48), bmiSize = r.U32(52), bits = r.U32(56), bitsSize = r.U32(60);
    if (bmiSize < 40 || !r.Fits(bmi, bmiSize) || !r.Fits(bits, bitsSize)) {
        return; // core headers do not occur in this record
    }
    // Widened before the sign is removed, because the absolute value of INT_MIN does not fit an
    // int.
    const qint64 fullHeight = std::abs(qint64(r.I32(bmi + 8)));
    // start is the band's lowest scan line, counted from the bottom. The number of lines is cut to
    // the bitmap's height, so the band height computed below fits its type.
    const qint64 start = r.U32(68), scans = std::min<qint64>(r.U32(72), fullHeight);
    if (scans <= 0 || start >= fullHeight) {
        return;
    }
    // A copy, because the height in the header is about to change and the document's bytes must
    // stay as they are.
    QByteArray info(reinterpret_cast<const char*>(r.Data() + bmi), qsizetype(bmiSize));
    // scans may be 2^31 (a height of INT_MIN), which only the negative side holds
    const qint32 bandHeight = qint32(r.I32(bmi + 8) < 0 ? -scans : scans);
    // The height is at byte 8 of the header. With the band's height there, the decoder expects
    // just the rows present; the sign is kept because it tells the order of the rows.
    qToLittleEndian(bandHeight, info.data() + 8);
    const QImage band =
        DibDecoder::TryDecode(reinterpret_cast<const uchar*>(info.constData()), info.size(),
                              r.Data() + bits, bitsSize, canvas_.DibOptions(r.U32(64) == 1));
    if (band.isNull()) {
        return;
    }
    const double width = r.I32(40), height = r.I32(44);
    const QRectF wanted(r.I32(32), double(fullHeight) - r.I32(36) - height, width, height);
    const QRectF bandRect(0, double(fullHeight - start - scans), band.width(), double(scans));
    const QRectF part = wanted.intersected(bandRect);
    if (part.isEmpty()) {
        return;
    }
    // The destination moves by as much as was cut off at the left and top, so the part lands where
    // it would in the whole picture: 10 rows lower in the example.
    const QPointF dest(r.I32(24) + (part.left() - wanted.left()),
                       r.I32(28) + (part.top() - wanted.top()));
    // The band image has its own row 0, so rows 60 to 80 of the bitmap become its rows 0 to 20.
    canvas_.DrawImage(QRectF(dest, part.size()), band, part.translated(0, -bandRect.top()), 0xCC);
}
