#pragma once
// Reads one record of a board file into an item as a load does: the record read apart from
// the item, its picture checked, then everything applied to the item.
#include "persistence/ItemRecord.h"

// Leaves the stream's position at the record's end; fails with the record's first failure.
inline void ReadRecord(TStream& stream, TImage& item) {
    ItemRecord record = ItemRecord::Read(stream);
    record.CheckPicture();
    record.ApplyTo(item);
}
