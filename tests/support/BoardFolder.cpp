/*
 * Enters a new "work" subfolder after saving the current directory, which the destructor restores
 * before dir_ is deleted.
 */
#include "support/BoardFolder.h"
#include <QDir>

BoardFolder::BoardFolder() : previous_(QDir::currentPath()) {
    entered_ = dir_.isValid() && QDir(dir_.path()).mkdir(QStringLiteral("work")) &&
               QDir::setCurrent(dir_.filePath(QStringLiteral("work")));
}

BoardFolder::~BoardFolder() {
    QDir::setCurrent(previous_);
}
