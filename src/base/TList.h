#pragma once
// An ordered list of references that it does not own. Comparison is by identity; the same
// reference may be held more than once. A bad index fails with EArgumentOutOfRangeException.
//
// Made for lists of a million picture items, which the program appends to, removes from by
// reference, looks up and moves to the front or the back. The entries lie in order in an
// array of slots with free room at both ends; a removed or moved entry leaves a gap behind.
// A Fenwick tree over the slots counts the entries before a slot, and a hash gives each
// reference held once its slot, so that Add, Remove, IndexOf and a Move to either end take
// amortized constant time plus a logarithm. Items and SetItems take constant time while no
// gap lies between the entries and when read one after another, a logarithm otherwise.
// The gaps are closed, in time proportional to the entries, once they outnumber them; an
// end that runs out of room gets more as a vector does, the slots being copied and the
// hash left as it is. A Move to any other place, and looking up or removing a reference
// held more than once, walk the list. (An order-statistic tree would give every Move a
// logarithm too, but take a node allocation per entry and be slower to read in order.)
// Assertions (on in the instrumented builds) check that every index lands on an entry and
// that the counts of entries, gaps and slots agree after every change.
#include "base/Exception.h"
#include <QHash>
#include <QtGlobal>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

template <typename T> class TList {
public:
    int Count() const { return count_; }

    T* Items(int index) const {
        CheckIndex(index);
        return slots_[SlotOf(index)];
    }
    T* operator[](int index) const { return Items(index); }

    void SetItems(int index, T* item) {
        CheckIndex(index);
        const size_t slot = SlotOf(index);
        if (slots_[slot] == item) {
            return;
        }
        T* old = slots_[slot];
        slots_[slot] = item;
        Forget(old);
        Remember(item, slot);
    }

    int Add(T* item) {
        if (tail_ == slots_.size()) {
            Grow(std::min(head_, Room()), Room());
        }
        const size_t slot = tail_++;
        Occupy(slot, item);
        Remember(item, slot);
        CheckCounts();
        return count_ - 1;
    }

    int IndexOf(const T* item) const {
        const auto it = where_.constFind(item);
        if (it == where_.cend()) {
            return -1;
        }
        return IndexOfSlot(it->count == 1 ? SlotOfKey(it->key) : FirstSlotOf(item));
    }

    int Remove(const T* item) {
        const auto it = where_.constFind(item);
        if (it == where_.cend()) {
            return -1;
        }
        const size_t slot = it->count == 1 ? SlotOfKey(it->key) : FirstSlotOf(item);
        const int index = IndexOfSlot(slot);
        Vacate(slot);
        Forget(item);
        Tidy();
        CheckCounts();
        return index;
    }

    void Move(int curIndex, int newIndex) {
        if (curIndex == newIndex) {
            return;
        }
        CheckIndex(newIndex);
        CheckIndex(curIndex);
        if (newIndex != 0 && newIndex != count_ - 1) {
            std::vector<T*> order = Entries();
            T* item = order[size_t(curIndex)];
            order.erase(order.begin() + curIndex);
            order.insert(order.begin() + newIndex, item);
            Fill(order, Room(), Room());
            CheckCounts();
            return;
        }
        const size_t from = SlotOf(curIndex);
        T* item = slots_[from];
        Vacate(from);
        size_t to = 0;
        if (newIndex == 0) {
            if (head_ == 0) {
                Grow(Room(), std::min(slots_.size() - tail_, Room()));
            }
            to = --head_;
        } else {
            if (tail_ == slots_.size()) {
                Grow(std::min(head_, Room()), Room());
            }
            to = tail_++;
        }
        Occupy(to, item);
        Place(item, to);
        Tidy();
        CheckCounts();
    }

    void Clear() {
        slots_ = {};
        live_ = {};
        tree_ = {};
        where_ = {};
        head_ = tail_ = 0;
        base_ = 0;
        count_ = 0;
        gaps_ = 0;
        lastIndex_ = -1;
    }

private:
    // A reference's slot, by its key, while it is held once; with more, its slots are
    // searched.
    struct Where {
        qint64 key = 0;
        int count = 0;
    };
    // The fewest gaps worth closing, and the furthest an in-order read steps over gaps.
    static constexpr int kMinGaps = 64;
    static constexpr int kMaxStep = 64;

    void CheckIndex(int index) const {
        if (index < 0 || index >= Count()) {
            throw EArgumentOutOfRangeException();
        }
    }

    // The entries and gaps fill [head_, tail_) within the slots, the marks and the tree
    // span the slots, the tree counts the entries, and no reference is remembered that is
    // not held.
    void CheckCounts() const {
        Q_ASSERT_X(head_ <= tail_ && tail_ <= slots_.size(), "TList", "span outside the slots");
        Q_ASSERT_X(count_ >= 0 && gaps_ >= 0 && size_t(count_) + size_t(gaps_) == tail_ - head_,
                   "TList", "entries and gaps do not fill their span");
        Q_ASSERT_X(live_.size() == slots_.size() &&
                       tree_.size() == (slots_.empty() ? 0 : slots_.size() + 1),
                   "TList", "marks or tree do not span the slots");
        Q_ASSERT_X(slots_.empty() || Before(slots_.size()) == count_, "TList",
                   "the tree counts other entries");
        Q_ASSERT_X(where_.size() <= qsizetype(count_), "TList", "more references than entries");
    }
    // A slot that holds an entry.
    void CheckEntrySlot(size_t slot) const {
        Q_ASSERT_X(slot >= head_ && slot < tail_ && live_[slot] != 0, "TList",
                   "slot holds no entry");
        static_cast<void>(slot);
    }

    // The free room a rebuild leaves at an end that ran out of it.
    size_t Room() const { return std::max<size_t>(size_t(count_) / 2, 8); }

    size_t SlotOf(int index) const {
        if (gaps_ == 0) {
            CheckEntrySlot(head_ + size_t(index));
            return head_ + size_t(index);
        }
        if (index == lastIndex_) {
            CheckEntrySlot(lastSlot_);
            return lastSlot_;
        }
        size_t slot = 0;
        if (lastIndex_ < 0 || index != lastIndex_ + 1 || !StepFrom(lastSlot_, slot)) {
            slot = FindLive(index);
        }
        CheckEntrySlot(slot);
        lastIndex_ = index;
        lastSlot_ = slot;
        return slot;
    }

    // The next entry's slot after from when it lies within a few slots.
    bool StepFrom(size_t from, size_t& slot) const {
        for (size_t s = from + 1; s < tail_ && s <= from + kMaxStep; ++s) {
            if (live_[s] != 0) {
                slot = s;
                return true;
            }
        }
        return false;
    }

    qint64 KeyOf(size_t slot) const { return qint64(slot) - base_; }
    size_t SlotOfKey(qint64 key) const { return size_t(key + base_); }

    int IndexOfSlot(size_t slot) const { return gaps_ == 0 ? int(slot - head_) : Before(slot); }

    size_t FirstSlotOf(const T* item) const {
        size_t s = head_;
        while (live_[s] == 0 || slots_[s] != item) {
            ++s;
            Q_ASSERT_X(s < tail_, "TList", "a remembered reference is in no slot");
        }
        return s;
    }

    // Fenwick tree over the slots, 1-based: tree_[i] counts the entries in slots
    // [i - lowbit(i), i).
    void Tally(size_t slot, int delta) {
        for (size_t i = slot + 1; i < tree_.size(); i += i & (~i + 1)) {
            tree_[i] += delta;
        }
    }
    // The entries in the slots before slot.
    int Before(size_t slot) const {
        int sum = 0;
        for (size_t i = slot; i > 0; i -= i & (~i + 1)) {
            sum += tree_[i];
        }
        return sum;
    }
    // The slot of the entry at index.
    size_t FindLive(int index) const {
        size_t pos = 0;
        int rest = index + 1;
        const size_t size = tree_.size() - 1;
        for (size_t step = std::bit_floor(size); step != 0; step >>= 1) {
            if (pos + step <= size && tree_[pos + step] < rest) {
                pos += step;
                rest -= tree_[pos];
            }
        }
        return pos;
    }

    void Occupy(size_t slot, T* item) {
        Q_ASSERT_X(slot >= head_ && slot < tail_ && live_[slot] == 0, "TList",
                   "entry put outside the span or on another");
        slots_[slot] = item;
        live_[slot] = 1;
        Tally(slot, 1);
        ++count_;
        lastIndex_ = -1;
    }

    // Empties a slot; gaps at the ends become free room.
    void Vacate(size_t slot) {
        CheckEntrySlot(slot);
        slots_[slot] = nullptr;
        live_[slot] = 0;
        Tally(slot, -1);
        --count_;
        ++gaps_;
        lastIndex_ = -1;
        while (head_ < tail_ && live_[head_] == 0) {
            ++head_;
            --gaps_;
        }
        while (tail_ > head_ && live_[tail_ - 1] == 0) {
            --tail_;
            --gaps_;
        }
    }

    void Tidy() {
        if (gaps_ >= kMinGaps && gaps_ > count_) {
            Fill(Entries(), std::min(head_, Room()), std::min(slots_.size() - tail_, Room()));
        }
    }

    void Remember(T* item, size_t slot) {
        Where& where = where_[item];
        if (where.count++ == 0) {
            where.key = KeyOf(slot);
        }
    }
    void Forget(const T* item) {
        const auto it = where_.find(item);
        Q_ASSERT_X(it != where_.end() && it->count > 0, "TList", "forgetting a reference not held");
        if (--it->count == 0) {
            where_.erase(it);
        } else if (it->count == 1) {
            it->key = KeyOf(FirstSlotOf(item));
        }
    }
    void Place(const T* item, size_t slot) {
        const auto it = where_.find(item);
        Q_ASSERT_X(it != where_.end(), "TList", "placing a reference not held");
        if (it->count == 1) {
            it->key = KeyOf(slot);
        }
    }

    std::vector<T*> Entries() const {
        std::vector<T*> entries;
        entries.reserve(size_t(count_));
        for (size_t s = head_; s < tail_; ++s) {
            if (live_[s] != 0) {
                entries.push_back(slots_[s]);
            }
        }
        return entries;
    }

    // Gives the entries and gaps new free room before and after them. The slots move by
    // the same distance, which the keys' base takes up, so that no key changes.
    void Grow(size_t before, size_t after) {
        const size_t span = tail_ - head_;
        std::vector<T*> grown(before + span + after, nullptr);
        std::vector<std::uint8_t> live(grown.size(), 0);
        std::copy(slots_.begin() + qsizetype(head_), slots_.begin() + qsizetype(tail_),
                  grown.begin() + qsizetype(before));
        std::copy(live_.begin() + qsizetype(head_), live_.begin() + qsizetype(tail_),
                  live.begin() + qsizetype(before));
        slots_ = std::move(grown);
        live_ = std::move(live);
        base_ += qint64(before) - qint64(head_);
        head_ = before;
        tail_ = before + span;
        BuildTree();
    }

    // Lays the entries out again without gaps, with free room before and after them.
    void Fill(const std::vector<T*>& entries, size_t before, size_t after) {
        const size_t size = before + entries.size() + after;
        slots_.assign(size, nullptr);
        live_.assign(size, 0);
        head_ = before;
        tail_ = before + entries.size();
        gaps_ = 0;
        base_ = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            slots_[head_ + i] = entries[i];
            live_[head_ + i] = 1;
            Place(entries[i], head_ + i);
        }
        BuildTree();
    }

    void BuildTree() {
        const size_t size = slots_.size();
        tree_.assign(size + 1, 0);
        for (size_t i = 1; i <= size; ++i) {
            tree_[i] += live_[i - 1];
            const size_t parent = i + (i & (~i + 1));
            if (parent <= size) {
                tree_[parent] += tree_[i];
            }
        }
        lastIndex_ = -1;
    }

    std::vector<T*> slots_;
    std::vector<std::uint8_t> live_;
    std::vector<int> tree_;
    QHash<const T*, Where> where_;
    // The entries and gaps lie in [head_, tail_); the slots outside are free room.
    size_t head_ = 0;
    size_t tail_ = 0;
    // A slot's key is its place less base_.
    qint64 base_ = 0;
    int count_ = 0;
    int gaps_ = 0;
    // The last index looked up past a gap, for reads in order.
    mutable int lastIndex_ = -1;
    mutable size_t lastSlot_ = 0;
};
