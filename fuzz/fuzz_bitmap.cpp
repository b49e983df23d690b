// Feeds arbitrary bytes to the bitmap reader, draws what it accepts and reads its board-file data
// back.
#include "platform/Exception.h"
#include "platform/TBitmap.h"
#include "platform/TMemoryStream.h"
#include <QImage>
#include <QPainter>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBitmap picture;
    try {
        picture.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const Exception&) {
        return 0;
    }
    // Very large accepted pictures are only loaded, not drawn, to keep each run short.
    if (qint64(picture.Width()) * picture.Height() <= (qint64(1) << 22)) {
        picture.SetTransparent(size % 2 == 0);
        QImage canvas(16, 16, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(0);
        QPainter painter(&canvas);
        picture.Draw(painter, canvas.rect());
    }
    TMemoryStream stream;
    picture.WriteData(stream);
    TBitmap back;
    back.ReadData(stream.Bytes());
    return 0;
}
