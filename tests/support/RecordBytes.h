/*
 * Builds byte strings for component records, to be joined in order by the caller. Most values are
 * a tag byte followed by their content; names, the header and picture blocks carry no tag of their
 * own.
 */
#pragma once
// Pieces of component stream records, built by hand for tests.
#include "support/LittleEndian.h"
#include <QByteArray>

namespace RecordBytes {

inline QByteArray Name(const QByteArray& name) {
    // The length takes one byte, so names and strings must not exceed 255 bytes; "TImage" becomes
    // 6 and its six letters.
    return char(name.size()) + name;
}
inline QByteArray Int8(int v) {
    return QByteArray("\x02", 1) + char(v);
}
inline QByteArray Int16(int v) {
    QByteArray b("\x03", 1);
    LittleEndian::Append16(b, quint32(v));
    return b;
}
inline QByteArray Int32(qint32 v) {
    QByteArray b("\x04", 1);
    LittleEndian::Append32(b, quint32(v));
    return b;
}
inline QByteArray True() {
    return QByteArray("\x09", 1);
}
inline QByteArray False() {
    return QByteArray("\x08", 1);
}
inline QByteArray Ident(const QByteArray& name) {
    return "\x07" + Name(name);
}
inline QByteArray String(const QByteArray& text) {
    return "\x06" + Name(text);
}
inline QByteArray Binary(const QByteArray& bytes) {
    QByteArray b("\x0A", 1);
    // Unlike a string, the length takes four bytes, low byte first.
    LittleEndian::Append32(b, quint32(bytes.size()));
    return b + bytes;
}
inline QByteArray PictureBlock(const QByteArray& className, const QByteArray& data) {
    return Name(className) + data;
}
inline QByteArray Header(const QByteArray& className = "TImage", const QByteArray& name = "") {
    // An empty name still adds its zero length byte.
    return "TPF0" + Name(className) + Name(name);
}
// The two list ends: properties, then child components.
inline QByteArray Ends() {
    // Built by count, since a literal without a length would end at its first zero.
    return QByteArray(2, '\0');
}

} // namespace RecordBytes
