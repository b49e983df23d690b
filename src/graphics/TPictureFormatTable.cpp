/*
 * Keeps the registered formats in one table shared by the whole program and searches it from the
 * newest entry back, so a later registration wins over an earlier one with the same extension or
 * class name. Entries point to their classes without owning them, so a class must outlive its
 * entry.
 */
#include "graphics/TPictureFormatTable.h"
#include <QStringList>

TPictureFormatTable& TPictureFormatTable::Instance() {
    static TPictureFormatTable table;
    return table;
}

void TPictureFormatTable::RegisterFileFormat(const QString& extension, const QString& description,
                                             const TGraphicClass* graphicClass) {
    entries_.push_back(Entry{extension.toLower(), description, graphicClass});
}

const TGraphicClass* TPictureFormatTable::FindByExtension(const QString& extension) const {
    const QString lower = extension.toLower();
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->extension == lower) {
            return it->graphicClass;
        }
    }
    return nullptr;
}

const TGraphicClass* TPictureFormatTable::FindByClassName(const QString& name) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        // Compared exactly, case included, unlike extensions. The class pointer is followed
        // unchecked, so it must not be null.
        if (it->graphicClass->name == name) {
            return it->graphicClass;
        }
    }
    return nullptr;
}

QString TPictureFormatTable::GraphicFilter() const {
    QString descriptions;
    QStringList patterns;
    int taken = 0;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        // A format without an extension has no pattern to offer, but can still be found by class
        // name.
        if (it->extension.isEmpty()) {
            continue;
        }
        if (!descriptions.isEmpty()) {
            descriptions += QLatin1Char('|');
        }
        descriptions += QStringLiteral("%1 (*.%2)|*.%2").arg(it->description, it->extension);
        patterns << QStringLiteral("*.%1").arg(it->extension);
        ++taken;
    }
    // With jpg registered before png, the combined entry lists "*.png;*.jpg" and stands first.
    if (taken > 1) {
        const QString all = patterns.join(QLatin1Char(';'));
        descriptions.prepend(QStringLiteral("%1 (%2)|%2|").arg(QStringLiteral("すべて"), all));
    }
    return descriptions;
}
