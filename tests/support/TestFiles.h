#pragma once
// Small file and failure helpers shared by the board-file and stream tests.
#include "base/Exception.h"
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>
#include <functional>

// Writes bytes as the whole content of path; a failed write fails the calling test.
inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The content of path, or "<missing>" when it cannot be opened.
inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The message of the platform failure that action raises, or an empty string when it
// raises none.
inline QString FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}
