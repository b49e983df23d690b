#pragma once
// The stored properties of a picture control as a component stream carries them: the
// published properties in published order (ancestors first) with their kinds and
// defaults, then the values the control class defines under names of its own.
#include <QString>
#include <QVariant>

class TImage;
class TReader;
class TWriter;

class ImageProperties {
public:
    struct Property;
    // A stored property read from a record and not applied yet: the property it names, its
    // path in the declared spelling and its value. A picture block is kept undecoded.
    struct Value {
        const Property* property = nullptr;
        QString path;
        QVariant value;
    };

    // Writes every property whose value differs from its default, in order; position and
    // size always. Handlers are never written.
    static void Write(TWriter& writer, const TImage& item);
    // Looks the stored name or dotted path up, ignoring case, and reads its value, touching
    // no item. Failures are not wrapped here.
    static Value ReadValue(TReader& reader, const QString& path);
    // Whether the value is a picture block, which its caller decodes into a graphic itself.
    static bool IsPictureData(const Value& value);
    // Applies a value that is not a picture block to the item.
    static void Apply(TImage& item, Value value);
    // Whether applying the value only keeps it under its path, for the item to write back,
    // and touches nothing else: of such values of one path, applying the last alone gives
    // the same item, in whatever order among the other values.
    static bool IsKeptOnly(const Value& value);

    // Where a new item given stored values lies on its board, from its stored position,
    // size and visibility alone: a size that its picture changes later is not known here.
    struct Placement {
        qint64 left = 0;
        qint64 top = 0;
        qint64 width = 105; // a new item's size
        qint64 height = 105;
        bool visible = true;
    };
    // Updates the placement with one stored value; other values change nothing.
    static void Place(const Value& value, Placement& placement);
};
