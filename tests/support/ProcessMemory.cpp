/*
 * Reads this process's memory figures from the kernel's status text and resets the recorded peak.
 */
#include "support/ProcessMemory.h"
#include <QByteArray>
#include <QFile>

namespace {

// A size line of the process's status ("VmRSS:   1234 kB"), in bytes.
qint64 StatusBytes(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // Read whole, because files under /proc report a size of 0 and an end-of-file test would stop
    // too early.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            // For "1234 kB" the first word is taken, giving 1234 * 1024 = 1263616 bytes.
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
        }
    }
    return 0;
}

} // namespace

qint64 ProcessMemory::Resident() {
    return StatusBytes("VmRSS");
}

qint64 ProcessMemory::Peak() {
    return StatusBytes("VmHWM");
}

void ProcessMemory::ResetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}
