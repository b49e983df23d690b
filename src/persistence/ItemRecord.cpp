/*
 * Reads one record from a stream into a list of values, then replays them on an item later.
 * Reading fills a table of the properties named and a list of small steps that index into it and
 * into the pictures; kept-only values stay in the table. The last picture can be decoded in
 * between, and any picture still undecoded is decoded during the replay. Errors are stored where
 * they occur and rethrown by the replay, so it must come last: it moves graphics and kept values
 * out of the record.
 */
#include "persistence/ItemRecord.h"
#include "base/Exception.h"
#include "boardview/TImage.h"
#include "graphics/TPicture.h"
#include "persistence/TReader.h"
#include "streams/TStream.h"
#include <limits>

namespace {

// "TImage.Picture.Data の読み取り中のエラー : ..." (the item's name when it has one).
EReadError Wrapped(const QString& name, const QString& path, const QString& message) {
    const QString owner =
        name.isEmpty() ? QString::fromLatin1(TImage::staticMetaObject.className()) : name;
    return EReadError(QStringLiteral("%1%2%3 の読み取り中のエラー : %4")
                          .arg(owner, QStringLiteral("."), path, message));
}

} // namespace

ItemRecord ItemRecord::Read(TStream& stream) {
    ItemRecord record;
    record.start_ = stream.Position();
    try {
        TReader reader(stream);
        record.ReadFrom(reader);
    } catch (...) {
        record.failure_ = std::current_exception();
    }
    // The reader is already destroyed here, after a failure too, so the end is wherever reading
    // stopped.
    record.end_ = stream.Position();
    record.streamSize_ = stream.Size();
    return record;
}

void ItemRecord::ReadFrom(TReader& reader) {
    reader.ReadSignature();
    reader.ReadPrefix();
    reader.ReadStr(); // the stored class name is not compared
    name_ = reader.ReadStr();
    // Set only after the name was read: a record failing earlier leaves the item's name alone,
    // while an empty stored name is still applied.
    nameRead_ = true;
    // Every property takes at least two bytes, so the loop ends with the stream.
    for (QString path = reader.ReadStr(); !path.isEmpty(); path = reader.ReadStr()) {
        try {
            Add(path, ImageProperties::ReadValue(reader, path));
        } catch (const Exception& failure) {
            // Only failures of a property's value get its path; one in the signature, names or
            // list end is kept as thrown.
            throw Wrapped(name_, path, failure.Message());
        }
    }
    // A picture control holds no child components.
    reader.ReadListEnd();
}

void ItemRecord::Add(const QString& storedPath, ImageProperties::Value value) {
    // The properties a record can name are few, and a record names one again and again
    // more often than it names many.
    size_t key = keys_.size();
    // Searches from the newest key, so a run of one property ends at the first comparison.
    // Comparing property pointers lets spellings that differ only in case share a key.
    for (size_t i = keys_.size(); i-- > 0;) {
        if (keys_[i].kept.property == value.property) {
            key = i;
            break;
        }
    }
    if (key == keys_.size()) {
        keys_.push_back({ImageProperties::Value{value.property, value.path, QVariant()}});
        Q_ASSERT(keys_.size() <= std::numeric_limits<quint16>::max());
    }
    // A later kept-only value overwrites the earlier one and adds no step, so repeats do not grow
    // the record.
    if (ImageProperties::IsKeptOnly(value)) {
        keys_[key].kept.value = std::move(value.value);
        keys_[key].hasKept = true;
        return;
    }
    Step step{quint16(key), Step::Kind::Integer, 0};
    if (ImageProperties::IsPictureData(value)) {
        // Pictures of one stored path share its text.
        Picture picture;
        picture.storedPath = pictures_.empty() || pictures_.back().storedPath != storedPath
                                 ? storedPath
                                 : pictures_.back().storedPath;
        picture.block = value.value.toByteArray();
        step.kind = Step::Kind::Picture;
        // The step holds an index, not a pointer, because the vector may move its pictures as it
        // grows; the third picture gets 2.
        step.value = qint32(pictures_.size());
        pictures_.push_back(std::move(picture));
    } else if (value.value.typeId() == QMetaType::Bool) {
        step.kind = Step::Kind::Boolean;
        step.value = value.value.toBool() ? 1 : 0;
    } else {
        // Every other value the item itself takes is an integer.
        Q_ASSERT(value.value.typeId() == QMetaType::Int);
        step.value = value.value.toInt();
    }
    steps_.push_back(step);
}

// Rebuilds a full value from a step: property and path come from its key, and a Boolean step
// holding 1 becomes true.
ImageProperties::Value ItemRecord::ValueOf(const Step& step) const {
    ImageProperties::Value value = keys_[step.key].kept;
    value.value =
        step.kind == Step::Kind::Boolean ? QVariant(step.value != 0) : QVariant(step.value);
    return value;
}

ItemRecord::Picture* ItemRecord::LastPicture() {
    return pictures_.empty() ? nullptr : &pictures_.back();
}

const ItemRecord::Picture* ItemRecord::LastPicture() const {
    return pictures_.empty() ? nullptr : &pictures_.back();
}

void ItemRecord::Check(Picture& picture, bool forDrawing) {
    picture.checked = true;
    try {
        // The graphic keeps the only reference to the bytes.
        picture.graphic = TPicture::GraphicOfDataBlock(std::move(picture.block), forDrawing);
    } catch (...) {
        // Kept rather than thrown, since the check may run on another thread than the one applying
        // the record.
        picture.failure = std::current_exception();
    }
    picture.block = QByteArray();
}

void ItemRecord::CheckPicture(bool forDrawing) {
    Picture* picture = LastPicture();
    // The first check gives the block away, so a second would decode empty bytes.
    if (picture != nullptr && !picture->checked) {
        Check(*picture, forDrawing);
    }
}

bool ItemRecord::Meets(const QRect& area) const {
    if (failure_ != nullptr || area.isEmpty()) {
        return false;
    }
    ImageProperties::Placement placement;
    for (const Step& step : steps_) {
        if (step.kind != Step::Kind::Picture) {
            ImageProperties::Place(ValueOf(step), placement);
        }
    }
    // Edges that only touch do not meet: with an area from 0 of width 100, an item at left 100 is
    // outside and one at 99 inside. The sums are 64-bit, so extreme stored positions cannot
    // overflow.
    return placement.visible && placement.width > 0 && placement.height > 0 &&
           placement.left < qint64(area.left()) + area.width() &&
           placement.left + placement.width > area.left() &&
           placement.top < qint64(area.top()) + area.height() &&
           placement.top + placement.height > area.top();
}

qint64 ItemRecord::PictureBytes() const {
    const Picture* picture = LastPicture();
    if (picture == nullptr || picture->checked) {
        return 0;
    }
    return picture->block.size();
}

void ItemRecord::ApplyPicture(TImage& item, Picture& picture) const {
    if (!picture.checked) {
        Check(picture, false);
    }
    if (picture.failure != nullptr) {
        try {
            std::rethrow_exception(picture.failure);
        } catch (const Exception& failure) {
            // The item already bears the record's name here, as ApplyTo sets it first.
            throw Wrapped(item.objectName(), picture.storedPath, failure.Message());
        }
    }
    item.Picture().SetGraphic(std::move(picture.graphic));
}

// The values the item only keeps touch nothing else, so they may go before the steps.
void ItemRecord::ApplyTo(TImage& item) {
    if (nameRead_) {
        item.setObjectName(name_);
    }
    for (Key& key : keys_) {
        if (key.hasKept) {
            ImageProperties::Apply(item, std::move(key.kept));
        }
    }
    for (const Step& step : steps_) {
        if (step.kind == Step::Kind::Picture) {
            // A picture failure leaves the loop at once, so later steps are not applied and it
            // takes precedence over the reading failure, which came later in the stream.
            ApplyPicture(item, pictures_[size_t(step.value)]);
        } else {
            ImageProperties::Apply(item, ValueOf(step));
        }
    }
    if (failure_ != nullptr) {
        std::rethrow_exception(failure_);
    }
}
