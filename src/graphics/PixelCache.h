#pragma once
// The one budget for the decoded pixels of every picture: an LRU set of images by key.
// Pictures keep their file bytes and hand their decoded pixels to the cache; when room is
// needed the pixels drawn least recently are given back, and their picture decodes them
// again from its bytes when next drawn. A single picture larger than the whole budget is
// still held, alone. Safe to use from any thread.
//
// A key may be reserved before its pixels exist (a decode in progress): the reservation
// takes its room at once and is never given back; the decode's Insert fills it, and an
// Insert for a key that was removed meanwhile is dropped.
//
// Assertions (on in the instrumented builds) check that no request asks for negative room
// and that the bytes held and reserved never go negative.
#include <QImage>
#include <list>
#include <mutex>
#include <unordered_map>

class PixelCache {
public:
    static PixelCache& Instance();
    // A quarter of the physical memory, at most 2 GiB.
    static qint64 DefaultBudget();
    // The bytes an image of that size and depth takes.
    static qint64 BytesOf(qint64 width, qint64 height, int bytesPerPixel);

    explicit PixelCache(qint64 budget) : budget_(budget) {}
    PixelCache(const PixelCache&) = delete;
    PixelCache& operator=(const PixelCache&) = delete;

    qint64 Budget() const;
    // Gives back pixels at once until the new budget holds.
    void SetBudget(qint64 bytes);
    // The bytes held and reserved.
    qint64 Used() const;

    // A key no other picture uses.
    quint64 NewKey();
    // The pixels held under key, now the most recently used; null when none are.
    QImage Find(quint64 key);
    bool Holds(quint64 key) const;
    // Makes room for bytes and holds them under key until Insert or Remove.
    void Reserve(quint64 key, qint64 bytes);
    // The same, for work that may wait: only while all reservations stay within the budget.
    bool ReserveWithinBudget(quint64 key, qint64 bytes);
    // The same, only where the bytes fit beside everything held: nothing is given back.
    bool ReserveInFreeRoom(quint64 key, qint64 bytes);
    // Holds image under key, making room for it; replaces what the key held. A key that
    // is neither held nor reserved stays so when fromDecode is set (its picture is gone).
    void Insert(quint64 key, QImage image, bool fromDecode = false);
    void Remove(quint64 key);
    // Gives back pixels until bytes more fit: for a decode whose pixels are inserted later.
    void MakeRoomFor(qint64 bytes);

private:
    struct Entry {
        quint64 key = 0;
        QImage image;
        qint64 bytes = 0;
        bool reserved = false;
    };
    using Entries = std::list<Entry>;

    // Gives back the least recently used images until bytes more fit; returns them so
    // that they are freed outside the lock.
    std::list<Entry> MakeRoom(qint64 bytes);
    void EraseLocked(quint64 key);
    void ReserveLocked(quint64 key, qint64 bytes, std::list<Entry>& freed);
    // The bytes held and reserved are not negative, every reserved byte is held, and every
    // entry has its key.
    void CheckLocked() const;

    mutable std::mutex mutex_;
    qint64 budget_;
    qint64 used_ = 0;
    qint64 reserved_ = 0;
    quint64 nextKey_ = 1;
    // Most recently used first.
    Entries entries_;
    std::unordered_map<quint64, Entries::iterator> byKey_;
};
