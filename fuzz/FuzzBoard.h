#pragma once
// A whole board file read as a load reads it: records into fresh picture items until the
// end. A record's failure passes out; a record that takes no bytes, which would make a
// load loop for ever, throws std::logic_error. Shared by the board-file fuzz target and the
// unit test that replays its seeds.
#include "boardview/TImage.h"
#include "persistence/ComponentStream.h"
#include "streams/TMemoryStream.h"
#include <QByteArray>
#include <stdexcept>

inline void FuzzReadRecords(const QByteArray& bytes) {
    TMemoryStream stream(bytes);
    while (stream.Position() < stream.Size()) {
        const qint64 start = stream.Position();
        TImage item;
        ComponentStream::ReadComponent(stream, item);
        if (stream.Position() <= start) {
            throw std::logic_error("a board record that takes no bytes");
        }
    }
}
