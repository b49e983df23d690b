#pragma once
// One picture item written as one record of the binary component stream: signature, class
// name, component name, properties up to an empty name, child components up to a zero byte.
// ItemRecord reads such a record back.
class TImage;
class TStream;

class ComponentStream {
public:
    // Writes the item's record at the stream's position and leaves the position after it.
    static void WriteComponent(TStream& stream, const TImage& item);
};
