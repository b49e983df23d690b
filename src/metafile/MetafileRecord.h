#pragma once
// One record of a parsed metafile: its type and where its bytes lie in the metafile data.
// The reader has checked that every record lies wholly inside the data.
#include <QtGlobal>

struct MetafileRecord {
    quint32 type = 0;
    quint32 offset = 0;
    quint32 size = 0;
};
