/*
 * Owns one graphic and converts it to and from files and stored blocks. The shared format table
 * supplies a class whose create function makes an empty graphic, which then reads its own bytes.
 * Assign and LoadFromFile finish in SetGraphic, so the callback runs once the new graphic is in
 * place. GraphicOfDataBlock changes no picture and leaves installing its result to the caller.
 */
#include "graphics/TPicture.h"
#include "base/Exception.h"
#include "base/Paths.h"
#include "graphics/TPictureFormatTable.h"
#include "streams/FileBytes.h"
#include "streams/TStream.h"

namespace {

[[noreturn]] void FailRead() {
    throw EReadError(QStringLiteral("ストリームからの読み取りエラー"));
}

} // namespace

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
    // The old graphic is destroyed here, so pointers got from Graphic() dangle before the callback
    // runs.
    graphic_ = std::move(graphic);
    Changed();
}

int TPicture::Width() const {
    return graphic_ ? graphic_->Width() : 0;
}
int TPicture::Height() const {
    return graphic_ ? graphic_->Height() : 0;
}

void TPicture::Changed() {
    if (OnChange) {
        OnChange();
    }
}

void TPicture::Assign(const TPicture& source) {
    // The clone is complete before the held graphic is released, so assigning a picture to itself
    // works.
    SetGraphic(source.graphic_ ? source.graphic_->Clone() : nullptr);
}

// Everything that can fail happens on a new graphic; the held one is replaced only at the end.
void TPicture::LoadFromFile(const QString& fileName) {
    const QString extension = FileExtensionOf(fileName);
    const TGraphicClass* graphicClass = TPictureFormatTable::Instance().FindByExtension(extension);
    if (graphicClass == nullptr) {
        throw EInvalidGraphic(
            QStringLiteral("拡張子 .%1 の画像形式は処理できません").arg(extension));
    }
    std::unique_ptr<TGraphic> graphic = graphicClass->create();
    graphic->LoadFromBytes(ReadFileBytes(fileName));
    SetGraphic(std::move(graphic));
}

qint64 TPicture::DataBlockSize() const {
    if (!graphic_) {
        return 1;
    }
    // The 1 is the length byte: "TPngImage" takes 1 + 9 bytes before its data.
    return 1 + graphic_->ClassName().toUtf8().size() + graphic_->DataSize();
}

void TPicture::WriteDataBlock(TStream& stream) const {
    if (!graphic_) {
        const quint8 none = 0;
        stream.WriteBuffer(&none, 1);
        return;
    }
    const QByteArray name = graphic_->ClassName().toUtf8().left(255);
    const quint8 length = quint8(name.size());
    stream.WriteBuffer(&length, 1);
    stream.WriteBuffer(name.constData(), name.size());
    graphic_->WriteData(stream);
}

std::unique_ptr<TGraphic> TPicture::GraphicOfDataBlock(QByteArray block, bool forDrawing) {
    if (block.isEmpty()) {
        FailRead();
    }
    // Through quint8, because a signed char would turn lengths from 128 up negative.
    const qsizetype length = quint8(block.at(0));
    // A length of 9 needs 10 bytes; exactly 10 passes and leaves the class empty data to read.
    if (block.size() < 1 + length) {
        FailRead();
    }
    const QString name = QString::fromUtf8(block.constData() + 1, length);
    const TGraphicClass* graphicClass = TPictureFormatTable::Instance().FindByClassName(name);
    // An unknown class is no failure: the picture becomes empty.
    if (graphicClass == nullptr) {
        return nullptr;
    }
    std::unique_ptr<TGraphic> graphic = graphicClass->create();
    // Dropping the front of an unshared array moves no bytes.
    block.remove(0, 1 + length);
    if (forDrawing) {
        graphic->ReadDataForDrawing(std::move(block));
    } else {
        graphic->ReadData(std::move(block));
    }
    return graphic;
}
