#include "form/LoadedItems.h"
#include "boardview/TImage.h"
#include <algorithm>

LoadedItems::LoadedItems(QObject* window) : QObject(window) {}

LoadedItems& LoadedItems::Of(QObject* window) {
    auto* items = window->findChild<LoadedItems*>(QString(), Qt::FindDirectChildrenOnly);
    return items != nullptr ? *items : *new LoadedItems(window);
}

void LoadedItems::Watch(TImage* item) {
    // Items that were destroyed or put on the board need no watching any more. They are
    // dropped whenever the list has doubled since, so each item costs the same however many
    // a load reads.
    if (items_.size() >= 2 * kept_) {
        std::erase_if(items_, [](const QPointer<TImage>& watched) {
            return watched.isNull() || watched->parentWidget() != nullptr;
        });
        kept_ = std::max<size_t>(items_.size(), kMinKept);
    }
    items_.emplace_back(item);
}

LoadedItems::~LoadedItems() {
    for (const QPointer<TImage>& item : items_) {
        if (!item.isNull() && item->parentWidget() == nullptr) {
            delete item.data();
        }
    }
}
