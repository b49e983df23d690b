/*
 * Moves a picture item's properties between the item and the component stream, driven by tables
 * that give each property's name, kind, default and place of storage. Writing walks the tables in
 * order and leaves out what equals its default. Reading takes two steps: ReadValue resolves a
 * stored path to a table row and decodes the value, and Apply or Place later puts it to use. The
 * row pointers held in between stay valid because the tables are built once and never change.
 */
#include "persistence/ImageProperties.h"
#include "base/Exception.h"
#include "boardview/TImage.h"
#include "persistence/TReader.h"
#include "persistence/TWriter.h"
#include "streams/TStream.h"
#include <QVariant>
#include <vector>

namespace {

// The kind decides how a value is encoded and which value types are accepted for it. Object rows
// carry no value themselves, only their members do, and Method rows are read but never written.
enum class Kind { Integer, Boolean, Enum, Set, String, Cursor, Component, Method, Object, Data };

// How the control keeps a property: in its own state, or in its bag of stored values.
enum class Field {
    // Held in StoredProperties under the full path; SetValue keeps no entry for a default value.
    Bag,
    Left,
    Top,
    Width,
    Height,
    AutoSize,
    Center,
    Proportional,
    Stretch,
    Transparent,
    Visible,
    PictureData,
};

} // namespace

struct ImageProperties::Property {
    QString name;
    Kind kind;
    QVariant defaultValue; // none: always written
    Field field = Field::Bag;
    // The declared names of an Enum or Set, in the order in which ReadSet lists the elements.
    QStringList idents = {};
    std::vector<Property> members = {};
};

namespace {

using Property = ImageProperties::Property;

struct CursorName {
    const char* name;
    int value;
};

// The cursor identifiers; the first entry of a value is the one written.
constexpr CursorName kCursorNames[] = {
    {"crDefault", 0},     {"crNone", -1},     {"crArrow", -2},      {"crCross", -3},
    {"crIBeam", -4},      {"crSizeNESW", -6}, {"crSizeNS", -7},     {"crSizeNWSE", -8},
    {"crSizeWE", -9},     {"crUpArrow", -10}, {"crHourGlass", -11}, {"crDrag", -12},
    {"crNoDrop", -13},    {"crHSplit", -14},  {"crVSplit", -15},    {"crMultiDrag", -16},
    {"crSQLWait", -17},   {"crNo", -18},      {"crAppStart", -19},  {"crHelp", -20},
    {"crHandPoint", -21}, {"crSizeAll", -22}, {"crSize", -22},
};

Property Int(const QString& name, QVariant defaultValue, Field field = Field::Bag) {
    return {name, Kind::Integer, std::move(defaultValue), field};
}
Property Bool(const QString& name, bool defaultValue, Field field = Field::Bag) {
    return {name, Kind::Boolean, defaultValue, field};
}
Property Event(const QString& name) {
    return {name, Kind::Method, QVariant()};
}

std::vector<Property> BuildPublished() {
    // An invalid variant, unlike 0 or an empty string, is no default at all: WriteProperty then
    // writes the value whatever it is, as for Left and Width.
    const QVariant none;
    // The order of the rows is the order of the properties in the stream.
    std::vector<Property> list = {
        Int("Tag", 0),
        Bool("AlignWithMargins", false),
        Int("Left", none, Field::Left),
        Int("Top", none, Field::Top),
        Int("Width", none, Field::Width),
        Int("Height", none, Field::Height),
        {"Cursor", Kind::Cursor, 0},
        {"Hint", Kind::String, QString()},
        {"HelpType",
         Kind::Enum,
         QStringLiteral("htContext"),
         Field::Bag,
         {"htKeyword", "htContext"}},
        {"HelpKeyword", Kind::String, QString()},
        Int("HelpContext", 0),
        {"Margins",
         Kind::Object,
         none,
         Field::Bag,
         {},
         {Int("Left", 3), Int("Top", 3), Int("Right", 3), Int("Bottom", 3)}},
        {"CustomHint", Kind::Component, QString()},
        Bool("ParentCustomHint", true),
        {"Align",
         Kind::Enum,
         QStringLiteral("alNone"),
         Field::Bag,
         {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}},
        {"Anchors",
         Kind::Set,
         QStringList{"akLeft", "akTop"},
         Field::Bag,
         {"akLeft", "akTop", "akRight", "akBottom"}},
        Bool("AutoSize", false, Field::AutoSize),
        Bool("Center", false, Field::Center),
        {"Constraints",
         Kind::Object,
         none,
         Field::Bag,
         {},
         {Int("MaxHeight", 0), Int("MaxWidth", 0), Int("MinHeight", 0), Int("MinWidth", 0)}},
        {"DragCursor", Kind::Cursor, -12},
        {"DragKind", Kind::Enum, QStringLiteral("dkDrag"), Field::Bag, {"dkDrag", "dkDock"}},
        {"DragMode",
         Kind::Enum,
         QStringLiteral("dmManual"),
         Field::Bag,
         {"dmManual", "dmAutomatic"}},
        Bool("Enabled", true),
        Bool("IncrementalDisplay", false),
        Bool("ParentShowHint", true),
        {"Picture",
         Kind::Object,
         none,
         Field::Bag,
         {},
         {{"Data", Kind::Data, none, Field::PictureData}}},
        {"PopupMenu", Kind::Component, QString()},
        Bool("Proportional", false, Field::Proportional),
        Bool("ShowHint", false),
        Bool("Stretch", false, Field::Stretch),
        Bool("Transparent", false, Field::Transparent),
        Bool("Visible", true, Field::Visible),
    };
    for (const char* event :
         {"OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock",
          "OnEndDrag", "OnMouseActivate", "OnMouseDown", "OnMouseEnter", "OnMouseLeave",
          "OnMouseMove", "OnMouseUp", "OnProgress", "OnStartDock", "OnStartDrag"}) {
        list.push_back(Event(QString::fromLatin1(event)));
    }
    return list;
}

// The values the control class stores under names of its own, after the published ones.
std::vector<Property> BuildDefined() {
    return {Bool("IsControl", false), Int("ExplicitLeft", 0), Int("ExplicitTop", 0),
            Int("ExplicitWidth", 0), Int("ExplicitHeight", 0)};
}

const std::vector<Property>& Published() {
    // Built on first use and never altered afterwards, since Value and Resolved keep pointers to
    // its rows.
    static const std::vector<Property> list = BuildPublished();
    return list;
}

const std::vector<Property>& Defined() {
    // Kept apart so that these names resolve at the top level only and are written after the
    // published ones under a rule of their own, WritesDefined.
    static const std::vector<Property> list = BuildDefined();
    return list;
}

const Property* Find(const std::vector<Property>& scope, const QString& name) {
    for (const Property& property : scope) {
        if (property.name.compare(name, Qt::CaseInsensitive) == 0) {
            return &property;
        }
    }
    return nullptr;
}

// ---- the control's own state ----

QVariant ValueOf(const TImage& item, const Property& property, const QString& path) {
    switch (property.field) {
    case Field::Left:
        return item.Left();
    case Field::Top:
        return item.Top();
    case Field::Width:
        return item.Width();
    case Field::Height:
        return item.Height();
    case Field::AutoSize:
        return item.AutoSize();
    case Field::Center:
        return item.Center();
    case Field::Proportional:
        return item.Proportional();
    case Field::Stretch:
        return item.Stretch();
    case Field::Transparent:
        return item.Transparent();
    case Field::Visible:
        return item.Visible();
    case Field::PictureData:
    case Field::Bag:
        break;
    }
    // The path, not the bare name, is the key, so the Left of Margins stays apart from the item's
    // own Left; without an entry it gives 3.
    return item.StoredProperties.value(path, property.defaultValue);
}

void SetValue(TImage& item, const Property& property, const QString& path, const QVariant& value) {
    switch (property.field) {
    case Field::Left:
        return item.SetLeft(value.toInt());
    case Field::Top:
        return item.SetTop(value.toInt());
    case Field::Width:
        return item.SetWidth(value.toInt());
    case Field::Height:
        return item.SetHeight(value.toInt());
    case Field::AutoSize:
        return item.SetAutoSize(value.toBool());
    case Field::Center:
        return item.SetCenter(value.toBool());
    case Field::Proportional:
        return item.SetProportional(value.toBool());
    case Field::Stretch:
        return item.SetStretch(value.toBool());
    case Field::Transparent:
        return item.SetTransparent(value.toBool());
    case Field::Visible:
        return item.SetVisible(value.toBool());
    case Field::PictureData:
    case Field::Bag:
        break;
    }
    // Dropping defaults keeps the bag to values that differ, and WritesDefined relies on this: an
    // entry for Align or Anchors means a setting other than the default. Storing alNone over
    // alClient removes the entry.
    if (value == property.defaultValue) {
        item.StoredProperties.remove(path);
    } else {
        item.StoredProperties.insert(path, value);
    }
}

// ---- writing ----

void WriteCursor(TWriter& writer, int cursor) {
    // The first match wins, so -22 goes out as crSizeAll although crSize has the same value. A
    // number without a name, such as -5, is written as an integer, which ReadCursor accepts too.
    for (const CursorName& entry : kCursorNames) {
        if (entry.value == cursor) {
            return writer.WriteIdent(QString::fromLatin1(entry.name));
        }
    }
    writer.WriteInteger(cursor);
}

void WriteValue(TWriter& writer, const Property& property, const QVariant& value) {
    switch (property.kind) {
    case Kind::Integer:
        return writer.WriteInteger(value.toInt());
    case Kind::Boolean:
        return writer.WriteBoolean(value.toBool());
    case Kind::Enum:
    case Kind::Component:
        return writer.WriteIdent(value.toString());
    case Kind::Set:
        return writer.WriteSet(value.toStringList());
    case Kind::String:
        return writer.WriteString(value.toString());
    case Kind::Cursor:
        return WriteCursor(writer, value.toInt());
    case Kind::Method:
    case Kind::Object:
    case Kind::Data:
        return;
    }
}

void WritePictureData(TWriter& writer, const TImage& item, const QString& path) {
    const TPicture& picture = item.Picture();
    // The check comes before the name is written, as an empty picture must leave neither name nor
    // value in the stream.
    if (picture.Graphic() == nullptr) {
        return;
    }
    writer.WriteStr(path);
    const qint64 size = picture.DataBlockSize();
    writer.WriteBinaryHeader(size);
    // The picture bypasses the writer, so the name and header still buffered there must reach the
    // stream first, or they would land behind the block.
    writer.Flush();
    // The picture writes its block straight to the stream, without a copy in between.
    TStream& stream = writer.Stream();
    const qint64 start = stream.Position();
    picture.WriteDataBlock(stream);
    // The header already promises size bytes; a block of another length would make a reader look
    // for the next property in the wrong place, so the save fails here instead.
    if (stream.Position() - start != size) {
        throw EWriteError(QStringLiteral("ストリームへの書き込みエラー"));
    }
}

void WriteProperty(TWriter& writer, const TImage& item, const Property& property,
                   const QString& path) {
    if (property.kind == Kind::Method) {
        return;
    }
    if (property.kind == Kind::Data) {
        return WritePictureData(writer, item, path);
    }
    if (property.kind == Kind::Object) {
        // An object leaves no entry of its own. With Margins.Left at 5 and the other margins at 3,
        // the stream gets the single name Margins.Left and the integer 5.
        for (const Property& member : property.members) {
            WriteProperty(writer, item, member, path + QLatin1Char('.') + member.name);
        }
        return;
    }
    const QVariant value = ValueOf(item, property, path);
    if (property.defaultValue.isValid() && value == property.defaultValue) {
        return;
    }
    writer.WriteStr(path);
    WriteValue(writer, property, value);
}

// The explicit bounds belong to aligned controls and to those anchored otherwise than to
// the left and top; IsControl to forms acting as controls.
bool WritesDefined(const TImage& item, const Property& property) {
    if (!item.StoredProperties.contains(property.name)) {
        return false;
    }
    if (property.name == QLatin1String("IsControl")) {
        return true;
    }
    // Mere presence decides: an ExplicitLeft of 10 goes out when the bag holds Align as alClient,
    // and is left out when the bag has neither Align nor Anchors.
    const QVariant align = item.StoredProperties.value(QStringLiteral("Align"));
    return align.isValid() || item.StoredProperties.contains(QStringLiteral("Anchors"));
}

// ---- reading ----

[[noreturn]] void ThrowInvalidValue() {
    throw EReadError(QStringLiteral("プロパティ値が無効です"));
}

QString MatchIdent(const QStringList& idents, const QString& name) {
    // Gives back the declared spelling, not the stored one, because the later comparison with the
    // default is case-sensitive: ALNONE becomes alNone and so counts as the default.
    for (const QString& ident : idents) {
        if (ident.compare(name, Qt::CaseInsensitive) == 0) {
            return ident;
        }
    }
    ThrowInvalidValue();
}

QVariant ReadSet(TReader& reader, const Property& property) {
    const QStringList stored = reader.ReadSetBody();
    QStringList elements;
    // The elements are gathered in declared order and once each, since lists compare by order: a
    // stored akTop, akLeft becomes akLeft, akTop and equals the default of Anchors.
    for (const QString& ident : property.idents) {
        bool present = false;
        for (const QString& name : stored) {
            present = present || ident.compare(name, Qt::CaseInsensitive) == 0;
        }
        if (present) {
            elements << ident;
        }
    }
    // The loop above passes over names it does not know; this one only checks, and throws on the
    // first of them.
    for (const QString& name : stored) {
        MatchIdent(property.idents, name);
    }
    return elements;
}

QVariant ReadCursor(TReader& reader, TValueType type) {
    if (TReader::IsInteger(type)) {
        return reader.ReadIntegerBody(type);
    }
    if (type != TValueType::vaIdent) {
        ThrowInvalidValue();
    }
    const QString name = reader.ReadStr();
    for (const CursorName& entry : kCursorNames) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            return entry.value;
        }
    }
    ThrowInvalidValue();
}

QVariant ReadComponentReference(TReader& reader, TValueType type) {
    if (type == TValueType::vaNil) {
        // The empty name is the default, so SetValue drops the entry and a nil reference is not
        // written again.
        return QString();
    }
    if (type != TValueType::vaIdent) {
        ThrowInvalidValue();
    }
    return reader.ReadStr();
}

// A stored handler names a method of the stream's root, the item itself, which has none:
// only an unset handler can be read.
void ReadMethod(TValueType type) {
    if (type != TValueType::vaNil) {
        ThrowInvalidValue();
    }
}

QVariant ReadTypedValue(TReader& reader, const Property& property) {
    // The value type is consumed here, so the helpers below get it as an argument and read only
    // the body. No kind is converted to another: an integer for a Boolean property throws.
    const TValueType type = reader.ReadValueType();
    switch (property.kind) {
    case Kind::Integer:
        if (!TReader::IsInteger(type)) {
            ThrowInvalidValue();
        }
        return reader.ReadIntegerBody(type);
    case Kind::Boolean:
        if (type != TValueType::vaTrue && type != TValueType::vaFalse) {
            ThrowInvalidValue();
        }
        return type == TValueType::vaTrue;
    case Kind::Enum:
        if (type != TValueType::vaIdent) {
            ThrowInvalidValue();
        }
        return MatchIdent(property.idents, reader.ReadStr());
    case Kind::Set:
        if (type != TValueType::vaSet) {
            ThrowInvalidValue();
        }
        return ReadSet(reader, property);
    case Kind::String:
        if (!TReader::IsString(type)) {
            ThrowInvalidValue();
        }
        return reader.ReadStringBody(type);
    case Kind::Cursor:
        return ReadCursor(reader, type);
    case Kind::Component:
        return ReadComponentReference(reader, type);
    case Kind::Method:
        ReadMethod(type);
        return QVariant();
    case Kind::Data:
        if (type != TValueType::vaBinary) {
            ThrowInvalidValue();
        }
        return reader.ReadBinaryBody();
    // The name of an object alone, such as Margins, resolves but has no value to read, so it ends
    // in the exception.
    case Kind::Object:
        break;
    }
    ThrowInvalidValue();
}

struct Resolved {
    const Property* property;
    QString path; // with the declared spelling
};

Resolved Resolve(const QString& storedPath) {
    // Splitting keeps empty parts, so an empty path or one ending in a dot gives an empty name,
    // which no row has, and is refused. It also gives at least one part, so property is never null
    // at the end.
    const QStringList segments = storedPath.split(QLatin1Char('.'));
    const std::vector<Property>* scope = &Published();
    const Property* property = nullptr;
    QString path;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (property != nullptr) {
            if (property->kind != Kind::Object) {
                throw EReadError(QStringLiteral("プロパティのパスが無効です"));
            }
            scope = &property->members;
            path += QLatin1Char('.');
        }
        property = Find(*scope, segments[i]);
        // Comparing the addresses tells whether this is still the top level; Margins.ExplicitLeft
        // therefore fails.
        if (property == nullptr && scope == &Published()) {
            property = Find(Defined(), segments[i]);
        }
        if (property == nullptr) {
            throw EReadError(QStringLiteral("プロパティ %1 は存在しません").arg(storedPath));
        }
        // Building the path from the rows turns margins.LEFT into Margins.Left, the key under
        // which ValueOf looks.
        path += property->name;
    }
    return {property, path};
}

} // namespace

void ImageProperties::Write(TWriter& writer, const TImage& item) {
    for (const Property& property : Published()) {
        WriteProperty(writer, item, property, property.name);
    }
    for (const Property& property : Defined()) {
        if (WritesDefined(item, property)) {
            writer.WriteStr(property.name);
            WriteValue(writer, property, item.StoredProperties.value(property.name));
        }
    }
}

ImageProperties::Value ImageProperties::ReadValue(TReader& reader, const QString& storedPath) {
    // The caller has read the name and the stream stands at the value. An unknown name throws
    // before any of the value is consumed.
    Resolved resolved = Resolve(storedPath);
    QVariant value = ReadTypedValue(reader, *resolved.property);
    return Value{resolved.property, std::move(resolved.path), std::move(value)};
}

bool ImageProperties::IsPictureData(const Value& value) {
    return value.property != nullptr && value.property->kind == Kind::Data;
}

bool ImageProperties::IsKeptOnly(const Value& value) {
    return value.property != nullptr && value.property->field == Field::Bag;
}

void ImageProperties::Apply(TImage& item, Value value) {
    // The value must have a property, and picture blocks must be sorted out beforehand with
    // IsPictureData: where assertions are off, SetValue would put the whole block into
    // StoredProperties under Picture.Data.
    Q_ASSERT_X(!IsPictureData(value), "ImageProperties::Apply", "a picture block");
    if (value.property->kind != Kind::Method) {
        SetValue(item, *value.property, value.path, value.value);
    }
}

// Collects bounds and visibility without touching an item. Members not named keep what the caller
// put there, a later value replaces an earlier one, and Margins.Left falls to the default branch
// because its field is Bag.
void ImageProperties::Place(const Value& value, Placement& placement) {
    if (value.property == nullptr) {
        return;
    }
    switch (value.property->field) {
    case Field::Left:
        placement.left = value.value.toInt();
        break;
    case Field::Top:
        placement.top = value.value.toInt();
        break;
    case Field::Width:
        placement.width = value.value.toInt();
        break;
    case Field::Height:
        placement.height = value.value.toInt();
        break;
    case Field::Visible:
        placement.visible = value.value.toBool();
        break;
    default:
        break;
    }
}
