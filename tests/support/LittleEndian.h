#pragma once
// Little-endian numbers written into byte strings, for picture files and records built by
// hand: appended at the end, or put over bytes already there. Only the low 16 or 32 bits
// of the value are written, so negative numbers come out in two's complement.
#include <QByteArray>
#include <QtGlobal>

namespace LittleEndian {

inline void Append16(QByteArray& out, quint32 value) {
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

inline void Append32(QByteArray& out, quint32 value) {
    Append16(out, value & 0xFFFF);
    Append16(out, value >> 16);
}

// Overwrites bytes at..at+1; the bytes must already be there.
inline void Put16(QByteArray& out, qsizetype at, quint32 value) {
    if (at < 0 || at + 2 > out.size()) {
        qFatal("LittleEndian::Put16 outside the bytes");
    }
    out[at] = char(value & 0xFF);
    out[at + 1] = char((value >> 8) & 0xFF);
}

// Overwrites bytes at..at+3; the bytes must already be there.
inline void Put32(QByteArray& out, qsizetype at, quint32 value) {
    Put16(out, at, value & 0xFFFF);
    Put16(out, at + 2, value >> 16);
}

} // namespace LittleEndian
