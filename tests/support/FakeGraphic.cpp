#include "support/FakeGraphic.h"
#include "base/Exception.h"
#include "streams/TStream.h"
#include <QPainter>
#include <QtEndian>
#include <deque>

void FakeGraphic::Register(const QString& className) {
    static std::deque<TGraphicClass> classes;
    classes.push_back(
        TGraphicClass{className, [className] { return std::make_unique<FakeGraphic>(className); }});
    TPictureFormatTable::Instance().RegisterFileFormat(QString(), className, &classes.back());
}

QByteArray FakeGraphic::DataOfSize(int width, int height, qsizetype total) {
    QByteArray data(qMax<qsizetype>(total, 4), 'x');
    qToLittleEndian(quint16(width), data.data());
    qToLittleEndian(quint16(height), data.data() + 2);
    return data;
}

std::unique_ptr<TGraphic> FakeGraphic::Clone() const {
    return std::make_unique<FakeGraphic>(*this);
}

void FakeGraphic::Draw(QPainter& painter, const QRect& rect) const {
    painter.fillRect(rect, Qt::red);
}

void FakeGraphic::WriteData(TStream& stream) const {
    stream.WriteBuffer(data_.constData(), data_.size());
}

void FakeGraphic::ReadData(QByteArray data) {
    if (data.startsWith("BAD") || data.size() < 4) {
        throw EInvalidGraphic(QStringLiteral("fake picture cannot be decoded"));
    }
    const int offset = data.startsWith("GIF") ? 6 : 0;
    if (data.size() < offset + 4) {
        throw EInvalidGraphic(QStringLiteral("fake picture cannot be decoded"));
    }
    width_ = qFromLittleEndian<quint16>(data.constData() + offset);
    height_ = qFromLittleEndian<quint16>(data.constData() + offset + 2);
    data_ = std::move(data);
}
