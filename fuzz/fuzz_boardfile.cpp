// Whole board files the whole way: records are read into fresh picture items until the end,
// as a load does, each drawn, written and read back. Every input must load or fail with the
// reader's own failure; a record that does not come back the same aborts.
#include "FuzzBoard.h"
#include "app/PictureFormats.h"
#include "base/Exception.h"
#include <QApplication>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(*argc, *argv);
    RegisterPictureFormats();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        FuzzBoardRoad(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const EReadError&) {
        // the reader's own failure ends the load
    }
    return 0;
}
