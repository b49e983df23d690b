#pragma once
// One picture item as one record of the binary component stream: signature, class name,
// component name, properties up to an empty name, child components up to a zero byte.
class TImage;
class TStream;

class ComponentStream {
public:
    // Writes the item's record at the stream's position and leaves the position after it.
    static void WriteComponent(TStream& stream, const TImage& item);
    // Reads one record into the item and leaves the position exactly at the record's end.
    // Fails with EReadError; failures inside a property carry the property's path.
    static void ReadComponent(TStream& stream, TImage& item);
};
