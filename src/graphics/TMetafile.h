#pragma once
// Enhanced metafiles and placeable Windows metafiles: the data decide which. The file is
// checked and its records indexed once when loaded; drawing plays the records.
#include "graphics/TGraphic.h"
#include "graphics/TPictureFormatTable.h"
#include "metafile/MetafileDocument.h"
#include <memory>

class TMetafile : public TGraphic {
public:
    static const TGraphicClass& Class();

    QString ClassName() const override { return Class().name; }
    std::unique_ptr<TGraphic> Clone() const override;
    void LoadFromBytes(const QByteArray& bytes) override;
    int Width() const override;
    int Height() const override;
    bool Empty() const override { return !document_; }
    // Draws with a transparent background: only what the records draw covers rect.
    void Draw(QPainter& painter, const QRect& rect) const override;
    // Transparent or not, only what the records draw is drawn.
    bool KeepsOwnTransparency() const override { return true; }
    qint64 DataSize() const override;
    void WriteData(TStream& stream) const override;
    void ReadData(QByteArray data) override;

    bool Enhanced() const;

private:
    static std::shared_ptr<const MetafileDocument> Parse(const QByteArray& bytes);

    // Shared between copies: a loaded document never changes.
    std::shared_ptr<const MetafileDocument> document_;
};
