// Whole board files: records are read into fresh picture items until the end, as a load
// does. Every input must load or fail with the reader's own failure.
#include "app/PictureFormats.h"
#include "base/Exception.h"
#include "boardview/TImage.h"
#include "persistence/ComponentStream.h"
#include "streams/TMemoryStream.h"
#include <QApplication>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(*argc, *argv);
    RegisterPictureFormats();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    while (stream.Position() < stream.Size()) {
        const qint64 start = stream.Position();
        TImage item;
        try {
            ComponentStream::ReadComponent(stream, item);
        } catch (const EReadError&) {
            break;
        }
        if (stream.Position() <= start) {
            std::abort(); // a record that takes no bytes would loop forever
        }
    }
    return 0;
}
