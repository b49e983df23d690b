#pragma once
// The ordered table of accepted picture formats: extension, description, picture class.
#include "graphics/TGraphic.h"
#include <QString>
#include <functional>
#include <memory>
#include <vector>

struct TGraphicClass {
    QString name; // "TPngImage", ...
    std::function<std::unique_ptr<TGraphic>()> create;
};

class TPictureFormatTable {
public:
    struct Entry {
        QString extension; // lower case, no dot
        QString description;
        const TGraphicClass* graphicClass;
    };

    static TPictureFormatTable& Instance();

    // Appends an entry; the extension is stored in lower case.
    void RegisterFileFormat(const QString& extension, const QString& description,
                            const TGraphicClass* graphicClass);
    // Both lookups walk from the last entry to the first.
    const TGraphicClass* FindByExtension(const QString& extension) const;
    const TGraphicClass* FindByClassName(const QString& name) const;
    // The open dialog's filter text: "すべて (...)|...|desc (*.ext)|*.ext|..."
    QString GraphicFilter() const;

    const std::vector<Entry>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }

private:
    std::vector<Entry> entries_;
};
