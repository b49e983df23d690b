#pragma once
// One record of the board file, read apart from the item it is meant for: the component's
// name, its stored properties in stored order, and the failure that ended the reading, if
// any. Picture blocks stay undecoded until CheckPicture, which touches no widget and may
// run on any thread; ApplyTo then gives the item everything, on the GUI thread, and raises
// the record's first failure just as reading the record straight into the item raises it.
#include "graphics/TGraphic.h"
#include "persistence/ImageProperties.h"
#include <QRect>
#include <QString>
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
    struct Property {
        QString storedPath; // as stored, for the failure's text
        ImageProperties::Value value;
        std::unique_ptr<TGraphic> graphic; // a picture block's, once checked
        std::exception_ptr failure;        // a picture block's, once checked
        bool checked = false;
    };

    void ReadFrom(TReader& reader);
    void ApplyProperty(TImage& item, Property& property) const;
    static void Check(Property& property, bool forDrawing);
    Property* LastPicture();
    const Property* LastPicture() const;

    QString name_;
    bool nameRead_ = false;
    std::vector<Property> properties_;
    std::exception_ptr failure_;
    qint64 start_ = 0;
    qint64 end_ = 0;
    qint64 streamSize_ = 0;
};
