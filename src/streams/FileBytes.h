#pragma once
// A whole file's bytes, read as the picture loader reads a file: opened for reading and
// shared for reading only; fails as opening or reading the file fails.
#include <QByteArray>
#include <QString>

QByteArray ReadFileBytes(const QString& fileName);
