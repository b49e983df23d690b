#pragma once
// Holds at most one graphic and tells its owner when the graphic changes.
#include "graphics/TGraphic.h"
#include <functional>
#include <memory>

class TPicture {
public:
    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    TGraphic* Graphic() const { return graphic_.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> graphic);

    int Width() const;
    int Height() const;

    // Chooses the class by the file name's extension and reads the file. On failure the
    // holder keeps what it held and the failure passes to the caller.
    void LoadFromFile(const QString& fileName);
    // Copies the source's graphic as a new graphic of the same class.
    void Assign(const TPicture& source);

    // The picture block of the board file: class name length, class name, graphic data.
    qint64 DataBlockSize() const;
    void WriteDataBlock(TStream& stream) const;
    // The graphic a whole picture block holds, read into a new graphic of its class; none
    // for an unknown class name, which gives an empty picture. Fails with EReadError for a
    // block shorter than its class name, and as the class's ReadData does. Touches no
    // holder and no widget, so it may run on any thread. forDrawing: the graphic is read
    // with ReadDataForDrawing, for a picture drawn soon.
    static std::unique_ptr<TGraphic> GraphicOfDataBlock(QByteArray block, bool forDrawing = false);

    std::function<void()> OnChange;

private:
    void Changed();

    std::unique_ptr<TGraphic> graphic_;
};
