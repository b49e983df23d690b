/*
 * Implements a configurable test picture whose bytes arrive either as a file or as stored data.
 * Both ways end in Take, which picks the size parser by content kind and keeps the bytes that
 * WriteData later hands back. Only the stored-data calls, ReadData and WriteData, wait for the
 * configured delay. A class made by ClassOf holds its own copy of the options, so its pictures
 * start alike.
 */
#include "support/FakeGraphic.h"
#include "base/Exception.h"
#include "streams/TStream.h"
#include "support/LittleEndian.h"
#include <QPainter>
#include <QThread>
#include <QtEndian>
#include <deque>

FakeGraphic::FakeGraphic() : FakeGraphic(Options{}) {}

FakeGraphic::FakeGraphic(const QString& className) : FakeGraphic(Options{.className = className}) {}

FakeGraphic::FakeGraphic(Options options) : options_(std::move(options)) {
    // The other kinds stay 0 by 0, and so empty, until bytes are loaded.
    if (options_.content == Content::kAnyBytes) {
        size_ = options_.size;
    }
}

const TGraphicClass& FakeGraphic::ClassOf(Options options) {
    static std::deque<TGraphicClass> classes;
    const QString name = options.className;
    // A deque keeps references to its elements valid when it grows at the end, so classes returned
    // earlier stay usable.
    classes.push_back(TGraphicClass{
        name, [options = std::move(options)] { return std::make_unique<FakeGraphic>(options); }});
    return classes.back();
}

void FakeGraphic::Register(Options options) {
    TPictureFormatTable::Instance().RegisterFileFormat(QString(), options.className,
                                                       &ClassOf(std::move(options)));
}

QByteArray FakeGraphic::DataOfSize(int width, int height, qsizetype total) {
    QByteArray data;
    LittleEndian::Append16(data, quint32(width));
    LittleEndian::Append16(data, quint32(height));
    // A total below 4 still yields the four size bytes; the default 16 adds 12 filler bytes.
    return data + QByteArray(qMax<qsizetype>(total - 4, 0), 'x');
}

QByteArray FakeGraphic::TextBytes(int width, int height, const QColor& colour) {
    return QStringLiteral("TST %1 %2 %3").arg(width).arg(height).arg(colour.name()).toUtf8();
}

std::unique_ptr<TGraphic> FakeGraphic::Clone() const {
    return std::make_unique<FakeGraphic>(*this);
}

void FakeGraphic::Draw(QPainter& painter, const QRect& rect) const {
    ++drawCount;
    painter.fillRect(rect, options_.colour);
}

void FakeGraphic::WriteData(TStream& stream) const {
    Delay();
    stream.WriteBuffer(data_.constData(), data_.size());
}

void FakeGraphic::ReadData(QByteArray data) {
    Delay();
    Take(std::move(data));
}

void FakeGraphic::Delay() const {
    if (options_.delayMs > 0) {
        QThread::msleep(ulong(options_.delayMs));
    }
}

void FakeGraphic::Take(QByteArray data) {
    // The parsers may throw, so the colour is read into a local: a failed load leaves the old
    // size, colour and bytes in place.
    QColor colour = options_.colour;
    switch (options_.content) {
    case Content::kSizeHeader:
        size_ = SizeFromHeader(data);
        break;
    case Content::kText:
        size_ = SizeFromText(data, colour);
        break;
    case Content::kAnyBytes:
        size_ = options_.size;
        break;
    }
    options_.colour = colour;
    data_ = std::move(data);
}

QSize FakeGraphic::SizeFromHeader(const QByteArray& data) const {
    const int offset = data.startsWith("GIF") ? 6 : 0;
    // After a GIF prefix the size sits at bytes 6 to 9, so 10 bytes are needed; otherwise 4 are
    // enough.
    if (data.startsWith("BAD") || data.size() < offset + 4) {
        throw EInvalidGraphic(kUndecodable);
    }
    return QSize(qFromLittleEndian<quint16>(data.constData() + offset),
                 qFromLittleEndian<quint16>(data.constData() + offset + 2));
}

QSize FakeGraphic::SizeFromText(const QByteArray& data, QColor& colour) const {
    const QList<QByteArray> fields = data.simplified().split(' ');
    bool widthOk = false;
    bool heightOk = false;
    // The count is checked before each index, as reading past the list's end is not allowed. Zero
    // passes the test below and gives an empty picture.
    const int width = fields.size() == 4 ? fields[1].toInt(&widthOk) : 0;
    const int height = fields.size() == 4 ? fields[2].toInt(&heightOk) : 0;
    const QColor read = fields.size() == 4 ? QColor(QString::fromLatin1(fields[3])) : QColor();
    if (fields.size() != 4 || fields[0] != "TST" || !widthOk || !heightOk || width < 0 ||
        height < 0 || !read.isValid()) {
        throw EInvalidGraphic(kInvalidText);
    }
    colour = read;
    return QSize(width, height);
}
