/*
 * Keeps one holder per window, found again as its direct child, for images that have no parent
 * widget yet. When the holder is destroyed, it deletes the watched images that still have no
 * parent.
 */
#include "persistence/TLoadedItems.h"
#include "platform/TImage.h"
#include <algorithm>

TLoadedItems::TLoadedItems(QObject* window) : QObject(window) {}

TLoadedItems& TLoadedItems::Of(QObject* window) {
    auto* items = window->findChild<TLoadedItems*>(QString(), Qt::FindDirectChildrenOnly);
    return items != nullptr ? *items : *new TLoadedItems(window);
}

void TLoadedItems::Watch(TImage* item) {
    // Items that were destroyed or put on the board need no watching any more.
    std::erase_if(items_, [](const QPointer<TImage>& watched) {
        return watched.isNull() || watched->parentWidget() != nullptr;
    });
    items_.emplace_back(item);
}

TLoadedItems::~TLoadedItems() {
    for (const QPointer<TImage>& item : items_) {
        // An image with a parent widget is left to that parent.
        if (!item.isNull() && item->parentWidget() == nullptr) {
            delete item.data();
        }
    }
}
