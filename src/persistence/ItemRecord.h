#pragma once
// One record of the board file, read apart from the item it is meant for: the component's
// name, its stored values, and the failure that ended the reading, if any. The values set
// on the item itself are kept in stored order, of those the item only keeps the last of
// each property, so that a record's memory stays near its size in the stream. Picture blocks stay
// undecoded until CheckPicture, which touches no widget and may run on any thread; ApplyTo then
// gives the item everything, on the GUI thread, and raises the record's first failure just as
// reading the record straight into the item raises it.
#include "graphics/TGraphic.h"
#include "persistence/ImageProperties.h"
#include <QRect>
#include <QString>
#include <deque>
#include <exception>
#include <memory>
#include <vector>

class TImage;
class TReader;
class TStream;

class ItemRecord {
public:
    // Reads one record at the stream's position, leaving the position after it. Never
    // throws: a failure ends the reading and is kept for ApplyTo.
    static ItemRecord Read(TStream& stream);

    // Decodes the record's last picture block, keeping the graphic or the failure. Earlier
    // blocks of the same record (which the program never writes) replace each other, and
    // ApplyTo decodes them one at a time, so a record never holds more than one graphic.
    // forDrawing: the picture is drawn soon, so pixels the check decodes may be kept.
    void CheckPicture(bool forDrawing = false);
    // Whether the item the record makes is shown and meets area, a rectangle of its board,
    // as far as its stored position, size and visibility tell.
    bool Meets(const QRect& area) const;
    // The size of the block CheckPicture decodes; 0 when there is none or it is done.
    qint64 PictureBytes() const;

    // Applies the name and every property in stored order, then fails with the record's
    // failure; a picture block's failure is wrapped with its property path.
    void ApplyTo(TImage& item);

    bool Failed() const { return failure_ != nullptr; }
    // The stream's position after the record, and the stream's size then.
    qint64 End() const { return end_; }
    qint64 StreamSize() const { return streamSize_; }
    // The bytes the record takes in the stream.
    qint64 Bytes() const { return end_ - start_; }

private:
    // A picture block, kept undecoded until it is checked or applied.
    struct Picture {
        QString storedPath; // as stored, for the failure's text
        QByteArray block;
        std::unique_ptr<TGraphic> graphic; // once checked
        std::exception_ptr failure;        // once checked
        bool checked = false;
    };
    // A property the record names, under the path its values are applied with, and the
    // last of its values that are only kept by the item (the others are steps).
    struct Key {
        ImageProperties::Value kept;
        bool hasKept = false;
    };
    // A value set on the item itself, in stored order. Eight bytes, so that a record of
    // many small values takes about as much memory as its bytes in the stream.
    struct Step {
        enum class Kind : quint8 { Integer, Boolean, Picture };
        quint16 key;
        Kind kind;
        qint32 value; // the integer, the boolean, or the index of the picture
    };

    void ReadFrom(TReader& reader);
    void Add(const QString& storedPath, ImageProperties::Value value);
    ImageProperties::Value ValueOf(const Step& step) const;
    void ApplyPicture(TImage& item, Picture& picture) const;
    static void Check(Picture& picture, bool forDrawing);
    Picture* LastPicture();
    const Picture* LastPicture() const;

    QString name_;
    bool nameRead_ = false;
    std::vector<Key> keys_;  // one for each property named, in the order first named
    std::deque<Step> steps_; // grows without copying what it holds
    std::vector<Picture> pictures_;
    std::exception_ptr failure_;
    qint64 start_ = 0;
    qint64 end_ = 0;
    qint64 streamSize_ = 0;
};
