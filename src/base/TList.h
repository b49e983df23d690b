#pragma once
// An ordered list of references that it does not own. Comparison is by identity.
#include "base/Exception.h"
#include <vector>

template <typename T> class TList {
public:
    int Count() const { return static_cast<int>(items_.size()); }

    T* Items(int index) const {
        CheckIndex(index);
        return items_[static_cast<size_t>(index)];
    }
    T* operator[](int index) const { return Items(index); }

    void SetItems(int index, T* item) {
        CheckIndex(index);
        items_[static_cast<size_t>(index)] = item;
    }

    int Add(T* item) {
        items_.push_back(item);
        return Count() - 1;
    }

    int IndexOf(const T* item) const {
        for (size_t i = 0; i < items_.size(); ++i) {
            if (items_[i] == item) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    int Remove(const T* item) {
        const int index = IndexOf(item);
        if (index >= 0) {
            items_.erase(items_.begin() + index);
        }
        return index;
    }

    void Move(int curIndex, int newIndex) {
        if (curIndex == newIndex) {
            return;
        }
        CheckIndex(newIndex);
        CheckIndex(curIndex);
        T* item = items_[static_cast<size_t>(curIndex)];
        items_.erase(items_.begin() + curIndex);
        items_.insert(items_.begin() + newIndex, item);
    }

    void Clear() {
        items_.clear();
        items_.shrink_to_fit();
    }

private:
    void CheckIndex(int index) const {
        if (index < 0 || index >= Count()) {
            throw EArgumentOutOfRangeException();
        }
    }

    std::vector<T*> items_;
};
