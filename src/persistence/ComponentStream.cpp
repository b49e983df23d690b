#include "persistence/ComponentStream.h"
#include "base/Exception.h"
#include "boardview/TImage.h"
#include "persistence/ImageProperties.h"
#include "persistence/TReader.h"
#include "persistence/TWriter.h"

namespace {

QString ClassNameOf(const TImage& item) {
    return QString::fromLatin1(item.metaObject()->className());
}

// "TImage.Picture.Data の読み取り中のエラー : ..." (the item's name when it has one).
QString WrappedMessage(const TImage& item, const QString& path, const QString& message) {
    const QString owner = item.objectName().isEmpty() ? ClassNameOf(item) : item.objectName();
    return QStringLiteral("%1%2%3 の読み取り中のエラー : %4")
        .arg(owner, QStringLiteral("."), path, message);
}

void ReadProperty(TReader& reader, TImage& item, const QString& path) {
    try {
        ImageProperties::Read(reader, item, path);
    } catch (const Exception& failure) {
        throw EReadError(WrappedMessage(item, path, failure.Message()));
    }
}

} // namespace

void ComponentStream::WriteComponent(TStream& stream, const TImage& item) {
    TWriter writer(stream);
    writer.WriteSignature();
    writer.WriteStr(ClassNameOf(item));
    writer.WriteStr(item.objectName());
    ImageProperties::Write(writer, item);
    writer.WriteListEnd();
    writer.WriteListEnd(); // no child components
    writer.Flush();
}

void ComponentStream::ReadComponent(TStream& stream, TImage& item) {
    TReader reader(stream);
    reader.ReadSignature();
    reader.ReadPrefix();
    reader.ReadStr(); // the stored class name is not compared
    item.setObjectName(reader.ReadStr());
    // Every property takes at least two bytes, so the loop ends with the stream.
    for (QString path = reader.ReadStr(); !path.isEmpty(); path = reader.ReadStr()) {
        ReadProperty(reader, item, path);
    }
    // A picture control holds no child components.
    reader.ReadListEnd();
}
