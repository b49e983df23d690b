#pragma once
// Path functions on POSIX paths ("/" separates, the root is "/").
#include <QString>

// The absolute form of a path relative to the working directory of this moment, with
// "." and ".." steps resolved on the text; the parent of the root is the root.
QString ExpandFileName(const QString& name);
// The part of a path before its last "/"; that "/" stays where it is the root's or follows
// another "/".
QString ExtractFileDir(const QString& path);
// The text after the last "." that stands after the last "/"; empty without such a dot.
QString FileExtensionOf(const QString& fileName);
// True for an existing file (a link counts as its target); false for a directory.
bool FileExists(const QString& name);
