/*
 * Frames what ImageProperties::Write produces as one complete record, flushing last so that the
 * stream holds everything before the local writer goes out of scope.
 */
#include "persistence/ComponentStream.h"
#include "boardview/TImage.h"
#include "persistence/ImageProperties.h"
#include "persistence/TWriter.h"

void ComponentStream::WriteComponent(TStream& stream, const TImage& item) {
    TWriter writer(stream);
    writer.WriteSignature();
    writer.WriteStr(QString::fromLatin1(item.metaObject()->className()));
    writer.WriteStr(item.objectName());
    ImageProperties::Write(writer, item);
    writer.WriteListEnd();
    writer.WriteListEnd(); // no child components
    writer.Flush();
}
