#pragma once
// The items a load has read, watched until they are on the board. Items of a load that
// failed part-way stay off the board until a later load or delete-all destroys them; the
// ones still off the board when the window goes are destroyed with it.
#include <QObject>
#include <QPointer>
#include <vector>

class TImage;

class LoadedItems : public QObject {
    Q_OBJECT
public:
    // The watcher that lives as long as the window, made on first use.
    static LoadedItems& Of(QObject* window);

    void Watch(TImage* item);
    ~LoadedItems() override;

private:
    explicit LoadedItems(QObject* window);

    static constexpr size_t kMinKept = 16;

    std::vector<QPointer<TImage>> items_;
    // The number of items after the last clean-up.
    size_t kept_ = kMinKept;
};
