#pragma once
// The stored properties of a picture control as a component stream carries them: the
// published properties in published order (ancestors first) with their kinds and
// defaults, then the values the control class defines under names of its own.
#include <QString>

class TImage;
class TReader;
class TWriter;

class ImageProperties {
public:
    // Writes every property whose value differs from its default, in order; position and
    // size always. Handlers are never written.
    static void Write(TWriter& writer, const TImage& item);
    // Looks the stored name or dotted path up on the item, ignoring case, then reads its
    // value and applies it. Failures are not wrapped here.
    static void Read(TReader& reader, TImage& item, const QString& path);
};
