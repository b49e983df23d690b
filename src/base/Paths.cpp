/*
 * Treats paths as text split at "/"; only ExpandFileName, for the working directory, and
 * FileExists ask the system anything.
 */
#include "base/Paths.h"
#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString ExpandFileName(const QString& name) {
    const QString joined =
        name.startsWith(QLatin1Char('/')) ? name : QDir::currentPath() + QLatin1Char('/') + name;
    QStringList parts;
    // "/a/b/../c//d/." gives "/a/c/d": ".." drops b, while the empty part and "." add nothing.
    for (const QString& part : joined.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty()) {
                parts.removeLast();
            }
            continue;
        }
        parts.append(part);
    }
    QString result = QLatin1Char('/') + parts.join(QLatin1Char('/'));
    // A trailing separator stays, as it does for "../": the directory form of the path.
    if (joined.endsWith(QLatin1Char('/')) && !parts.isEmpty()) {
        // Without parts the result is already "/", and another would make "//".
        result += QLatin1Char('/');
    }
    return result;
}

QString ExtractFileDir(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return QString();
    }
    // The separator stays where it is the root's or follows another one.
    if (slash == 0 || path[slash - 1] == QLatin1Char('/')) {
        // "/a" gives "/" and "a//b" gives "a//".
        return path.left(slash + 1);
    }
    return path.left(slash);
}

QString FileExtensionOf(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // In "a.b/c" the dot at 1 lies before the slash at 3, so no extension.
    if (dot < 0 || dot < fileName.lastIndexOf(QLatin1Char('/'))) {
        return QString();
    }
    return fileName.mid(dot + 1);
}

bool FileExists(const QString& name) {
    const QFileInfo info(name);
    // A link whose target is missing counts as not existing.
    return info.exists() && !info.isDir();
}
