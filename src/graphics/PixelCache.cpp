/*
 * Holds decoded images by key within a byte budget and drops the least recently used when room is
 * needed. The list runs from the latest used entry to the oldest, and the map points into it. A
 * decode reserves its bytes first, and Insert later puts the image in place of the reservation.
 * Methods that touch this state hold the mutex; the Locked helpers and MakeRoom expect their
 * caller to hold it.
 */
#include "graphics/PixelCache.h"
#include <algorithm>
#include <unistd.h>

PixelCache& PixelCache::Instance() {
    static PixelCache cache(DefaultBudget());
    return cache;
}

qint64 PixelCache::DefaultBudget() {
    constexpr qint64 kMaxBudget = qint64(2) << 30;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        return kMaxBudget;
    }
    // A quarter of physical memory, at most 2 GiB: 4 GiB of memory gives 1 GiB, 16 GiB gives 2
    // GiB.
    return std::min(kMaxBudget, qint64(pages) / 4 * pageSize);
}

qint64 PixelCache::BytesOf(qint64 width, qint64 height, int bytesPerPixel) {
    return std::max<qint64>(width, 0) * std::max<qint64>(height, 0) * bytesPerPixel;
}

qint64 PixelCache::Budget() const {
    const std::lock_guard lock(mutex_);
    return budget_;
}

void PixelCache::SetBudget(qint64 bytes) {
    Q_ASSERT_X(bytes >= 0, "PixelCache::SetBudget", "negative budget");
    // Declared before the lock, so it is destroyed after the unlock: the dropped images are freed
    // without holding up other threads.
    std::list<Entry> freed;
    const std::lock_guard lock(mutex_);
    budget_ = bytes;
    freed = MakeRoom(0);
}

qint64 PixelCache::Used() const {
    const std::lock_guard lock(mutex_);
    return used_;
}

quint64 PixelCache::NewKey() {
    const std::lock_guard lock(mutex_);
    return nextKey_++;
}

QImage PixelCache::Find(quint64 key) {
    const std::lock_guard lock(mutex_);
    const auto found = byKey_.find(key);
    if (found == byKey_.end()) {
        return QImage();
    }
    // Moves the entry to the front as the latest used; splice keeps the map's iterators valid. A
    // reserved entry gives a null image.
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->image;
}

bool PixelCache::Holds(quint64 key) const {
    const std::lock_guard lock(mutex_);
    const auto found = byKey_.find(key);
    return found != byKey_.end() && !found->second->reserved;
}

void PixelCache::Reserve(quint64 key, qint64 bytes) {
    std::list<Entry> freed;
    const std::lock_guard lock(mutex_);
    ReserveLocked(key, bytes, freed);
}

bool PixelCache::ReserveWithinBudget(quint64 key, qint64 bytes) {
    std::list<Entry> freed;
    const std::lock_guard lock(mutex_);
    // Only reservations count here, since images can be dropped for the new one. With a budget of
    // 100, 90 used and 30 of it reserved, 40 more pass here, but ReserveInFreeRoom refuses them
    // because 90 + 40 exceeds 100.
    if (reserved_ + bytes > budget_) {
        return false;
    }
    ReserveLocked(key, bytes, freed);
    return true;
}

bool PixelCache::ReserveInFreeRoom(quint64 key, qint64 bytes) {
    std::list<Entry> freed;
    const std::lock_guard lock(mutex_);
    if (used_ + bytes > budget_) {
        return false;
    }
    ReserveLocked(key, bytes, freed);
    return true;
}

void PixelCache::ReserveLocked(quint64 key, qint64 bytes, std::list<Entry>& freed) {
    Q_ASSERT_X(bytes >= 0, "PixelCache::Reserve", "negative room asked for");
    // The key's earlier entry goes first, so that its bytes are not counted twice.
    EraseLocked(key);
    freed = MakeRoom(bytes);
    entries_.push_front(Entry{key, QImage(), bytes, true});
    byKey_[key] = entries_.begin();
    used_ += bytes;
    reserved_ += bytes;
    CheckLocked();
}

void PixelCache::Insert(quint64 key, QImage image, bool fromDecode) {
    std::list<Entry> freed;
    const qint64 bytes = image.sizeInBytes();
    const std::lock_guard lock(mutex_);
    const bool known = byKey_.contains(key);
    // The key was removed while the decode ran, so its pixels are no longer wanted. They go into
    // the freed list, to be released after the unlock.
    if (fromDecode && !known) {
        freed.push_back(Entry{key, std::move(image), 0, false});
        return;
    }
    EraseLocked(key);
    // A null image leaves no entry, so a decode without pixels still gives its reservation back.
    if (image.isNull()) {
        return;
    }
    freed = MakeRoom(bytes);
    entries_.push_front(Entry{key, std::move(image), bytes, false});
    byKey_[key] = entries_.begin();
    used_ += bytes;
    CheckLocked();
}

void PixelCache::Remove(quint64 key) {
    const std::lock_guard lock(mutex_);
    EraseLocked(key);
}

void PixelCache::MakeRoomFor(qint64 bytes) {
    std::list<Entry> freed;
    const std::lock_guard lock(mutex_);
    freed = MakeRoom(bytes);
}

void PixelCache::EraseLocked(quint64 key) {
    const auto found = byKey_.find(key);
    if (found == byKey_.end()) {
        return;
    }
    used_ -= found->second->bytes;
    if (found->second->reserved) {
        reserved_ -= found->second->bytes;
    }
    entries_.erase(found->second);
    byKey_.erase(found);
    CheckLocked();
}

std::list<PixelCache::Entry> PixelCache::MakeRoom(qint64 bytes) {
    Q_ASSERT_X(bytes >= 0, "PixelCache::MakeRoom", "negative room asked for");
    std::list<Entry> freed;
    auto it = entries_.end();
    // Walks from the oldest entry to the newest. Reservations are passed over, so the total may
    // stay above the budget when they alone fill it.
    while (used_ + bytes > budget_ && it != entries_.begin()) {
        --it;
        if (it->reserved) {
            continue;
        }
        used_ -= it->bytes;
        byKey_.erase(it->key);
        // Taken before the splice, because afterwards the iterator belongs to the freed list. The
        // next decrement then reaches the entry before the removed one.
        const auto next = std::next(it);
        freed.splice(freed.end(), entries_, it);
        it = next;
    }
    CheckLocked();
    return freed;
}

void PixelCache::CheckLocked() const {
    Q_ASSERT_X(reserved_ >= 0 && used_ >= reserved_, "PixelCache", "negative bytes held");
    Q_ASSERT_X(byKey_.size() == entries_.size(), "PixelCache", "an entry without its key");
}
