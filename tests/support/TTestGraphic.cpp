/*
 * Implements a test picture described by one line of text: a marker, width, height and colour.
 * Bytes produces that line, LoadFromBytes parses it back, and Draw fills the target rectangle with
 * the colour read.
 */
#include "support/TTestGraphic.h"
#include "base/Exception.h"
#include <QPainter>

const TGraphicClass& TTestGraphic::Class() {
    // One shared object, so each call returns the same address.
    static const TGraphicClass cls{QStringLiteral("TTestGraphic"),
                                   [] { return std::make_unique<TTestGraphic>(); }};
    return cls;
}

QByteArray TTestGraphic::Bytes(int width, int height, const QColor& color) {
    return QStringLiteral("TST %1 %2 %3").arg(width).arg(height).arg(color.name()).toUtf8();
}

std::unique_ptr<TGraphic> TTestGraphic::Clone() const {
    return std::make_unique<TTestGraphic>(*this);
}

void TTestGraphic::LoadFromBytes(const QByteArray& bytes) {
    // Runs of white space count as one separator and the ends are trimmed, so a trailing newline
    // does no harm.
    const QList<QByteArray> fields = bytes.simplified().split(' ');
    bool widthOk = false;
    bool heightOk = false;
    const int width = fields.size() == 4 ? fields[1].toInt(&widthOk) : 0;
    const int height = fields.size() == 4 ? fields[2].toInt(&heightOk) : 0;
    const QColor color = fields.size() == 4 ? QColor(QString::fromLatin1(fields[3])) : QColor();
    if (fields.size() != 4 || fields[0] != "TST" || !widthOk || !heightOk || width < 0 ||
        height < 0 || !color.isValid()) {
        throw EInvalidGraphic(InvalidMessage);
    }
    // Set only once all checks have passed, so a refused load keeps the previous picture.
    width_ = width;
    height_ = height;
    color_ = color;
}

void TTestGraphic::Draw(QPainter& painter, const QRect& rect) const {
    painter.fillRect(rect, color_);
}
