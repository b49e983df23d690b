/*
 * Turns one stored component into a name, a list of values and at most one failure, then replays
 * them onto an item. Read catches what ReadFrom throws, so values gathered before a failure
 * survive it. CheckPicture decodes the last picture block in place, and ApplyTo walks the same
 * list in stored order, decoding the blocks not checked before. Applying moves values and graphics
 * out of the record, so a record can be applied only once.
 */
#include "persistence/ItemRecord.h"
#include "base/Exception.h"
#include "boardview/TImage.h"
#include "graphics/TPicture.h"
#include "persistence/TReader.h"
#include "streams/TStream.h"

namespace {

// "TImage.Picture.Data の読み取り中のエラー : ..." (the item's name when it has one).
EReadError Wrapped(const QString& name, const QString& path, const QString& message) {
    // All parts go in through one arg call, so a name that itself contains %2 stays plain text.
    const QString owner =
        name.isEmpty() ? QString::fromLatin1(TImage::staticMetaObject.className()) : name;
    return EReadError(QStringLiteral("%1%2%3 の読み取り中のエラー : %4")
                          .arg(owner, QStringLiteral("."), path, message));
}

} // namespace

ItemRecord ItemRecord::Read(TStream& stream) {
    ItemRecord record;
    record.start_ = stream.Position();
    // The reader lives inside the try block because its destructor moves the stream back over
    // bytes read ahead but not taken; end_ is right only after that, on failure too.
    try {
        TReader reader(stream);
        record.ReadFrom(reader);
    } catch (...) {
        record.failure_ = std::current_exception();
    }
    record.end_ = stream.Position();
    record.streamSize_ = stream.Size();
    return record;
}

void ItemRecord::ReadFrom(TReader& reader) {
    reader.ReadSignature();
    reader.ReadPrefix();
    reader.ReadStr(); // the stored class name is not compared
    name_ = reader.ReadStr();
    nameRead_ = true;
    // Every property takes at least two bytes, so the loop ends with the stream.
    for (QString path = reader.ReadStr(); !path.isEmpty(); path = reader.ReadStr()) {
        try {
            Property property;
            property.storedPath = path;
            property.value = ImageProperties::ReadValue(reader, path);
            // Added only once its value is complete, so a property that fails half read is not
            // applied.
            properties_.push_back(std::move(property));
        } catch (const Exception& failure) {
            throw Wrapped(name_, path, failure.Message());
        }
    }
    // A picture control holds no child components.
    reader.ReadListEnd();
}

ItemRecord::Property* ItemRecord::LastPicture() {
    for (auto it = properties_.rbegin(); it != properties_.rend(); ++it) {
        if (ImageProperties::IsPictureData(it->value)) {
            return &*it;
        }
    }
    return nullptr;
}

const ItemRecord::Property* ItemRecord::LastPicture() const {
    return const_cast<ItemRecord*>(this)->LastPicture();
}

void ItemRecord::Check(Property& property, bool forDrawing) {
    // Set before decoding, so a block that fails also counts as done and is not decoded again.
    property.checked = true;
    try {
        QByteArray block = property.value.value.toByteArray();
        property.value.value.clear(); // the graphic keeps the only reference to the bytes
        property.graphic = TPicture::GraphicOfDataBlock(std::move(block), forDrawing);
    } catch (...) {
        property.failure = std::current_exception();
    }
}

void ItemRecord::CheckPicture(bool forDrawing) {
    Property* picture = LastPicture();
    if (picture != nullptr && !picture->checked) {
        Check(*picture, forDrawing);
    }
}

bool ItemRecord::Meets(const QRect& area) const {
    if (failure_ != nullptr || area.isEmpty()) {
        return false;
    }
    ImageProperties::Placement placement;
    for (const Property& property : properties_) {
        ImageProperties::Place(property.value, placement);
    }
    // The comparisons are strict, so touching edges do not meet: left 10 and width 105 end at 115,
    // which misses an area starting at 115. The area's sums are taken in 64 bits, as they may pass
    // the int range.
    return placement.visible && placement.width > 0 && placement.height > 0 &&
           placement.left < qint64(area.left()) + area.width() &&
           placement.left + placement.width > area.left() &&
           placement.top < qint64(area.top()) + area.height() &&
           placement.top + placement.height > area.top();
}

qint64 ItemRecord::PictureBytes() const {
    const Property* picture = LastPicture();
    if (picture == nullptr || picture->checked) {
        return 0;
    }
    return picture->value.value.toByteArray().size();
}

void ItemRecord::ApplyProperty(TImage& item, Property& property) const {
    if (!ImageProperties::IsPictureData(property.value)) {
        ImageProperties::Apply(item, std::move(property.value));
        return;
    }
    if (!property.checked) {
        Check(property, false);
    }
    if (property.failure != nullptr) {
        try {
            std::rethrow_exception(property.failure);
        } catch (const Exception& failure) {
            throw Wrapped(item.objectName(), property.storedPath, failure.Message());
        }
    }
    item.Picture().SetGraphic(std::move(property.graphic));
}

void ItemRecord::ApplyTo(TImage& item) {
    if (nameRead_) {
        item.setObjectName(name_);
    }
    for (Property& property : properties_) {
        ApplyProperty(item, property);
    }
    // Raised last, so the values read before the failure are applied first and an earlier picture
    // block's failure takes precedence.
    if (failure_ != nullptr) {
        std::rethrow_exception(failure_);
    }
}
