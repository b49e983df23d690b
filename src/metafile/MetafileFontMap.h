#pragma once
// Maps the Windows face names and character sets that metafiles name to the fonts
// installed here, and decodes 8-bit text in the code page of a character set.
#include <QByteArray>
#include <QFont>
#include <QString>
#include <QStringList>

class MetafileFontMap {
public:
    // The families to try, best first, for a face name and the font's pitch and family byte.
    static QStringList Families(const QString& faceName, int pitchAndFamily, int charSet);
    static QFont::StyleHint StyleHint(int pitchAndFamily);
    static QString DecodeText(const QByteArray& bytes, int charSet);
    // The bytes of one character in the code page of a character set.
    static QByteArray EncodeChar(QChar c, int charSet);
};
