/*
 * Turns the font data of a metafile into Qt terms. A face name leads to an ordered list of
 * families: the name itself, its known look-alikes, then fallbacks by character set and font
 * style. Text goes the other way round too: the codec chosen from the character set serves both
 * decoding and encoding, so a decoded character can be traced back to the bytes it came from. The
 * functions keep no state between calls.
 */
#include "metafile/MetafileFontMap.h"
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

constexpr int kShiftJisCharSet = 128;

struct Substitute {
    const char* face; // lower case, compared with the face name's start
    // Comma-separated, best first. No space may follow a comma, because Families splits on the
    // comma alone and would keep the space in the name.
    const char* families;
};

// Faces that are common in Windows metafiles and their look-alikes on Linux.
const Substitute Substitutes[] = {
    {"ms gothic", "IPAGothic,Noto Sans CJK JP,VL Gothic,TakaoGothic"},
    {"ms pgothic", "IPAPGothic,Noto Sans CJK JP,VL PGothic,TakaoPGothic"},
    {"ms ui gothic", "IPAPGothic,Noto Sans CJK JP,VL PGothic"},
    {"ms mincho", "IPAMincho,Noto Serif CJK JP,TakaoMincho"},
    {"ms pmincho", "IPAPMincho,Noto Serif CJK JP,TakaoPMincho"},
    {"meiryo", "Noto Sans CJK JP,IPAPGothic,VL PGothic"},
    {"yu gothic", "Noto Sans CJK JP,IPAPGothic"},
    {"yu mincho", "Noto Serif CJK JP,IPAPMincho"},
    {"arial", "Liberation Sans,Arimo,DejaVu Sans"},
    {"helvetica", "Liberation Sans,Arimo,DejaVu Sans"},
    {"tahoma", "DejaVu Sans,Liberation Sans"},
    {"verdana", "DejaVu Sans,Liberation Sans"},
    {"segoe ui", "Noto Sans,DejaVu Sans,Liberation Sans"},
    {"calibri", "Carlito,Liberation Sans,DejaVu Sans"},
    {"times new roman", "Liberation Serif,Tinos,DejaVu Serif"},
    {"cambria", "Caladea,Liberation Serif,DejaVu Serif"},
    {"courier new", "Liberation Mono,Cousine,DejaVu Sans Mono"},
    {"consolas", "Liberation Mono,DejaVu Sans Mono"},
    {"symbol", "Standard Symbols PS,OpenSymbol"},
};

// Japanese face names as Windows spells them in Japanese, and their Latin names.
QString LatinFaceName(const QString& face) {
    static const std::pair<QString, QString> names[] = {
        {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("ms gothic")},
        {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("ms pgothic")},
        {QStringLiteral("ＭＳ 明朝"), QStringLiteral("ms mincho")},
        {QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("ms pmincho")},
        {QStringLiteral("メイリオ"), QStringLiteral("meiryo")},
        {QStringLiteral("游ゴシック"), QStringLiteral("yu gothic")},
        {QStringLiteral("游明朝"), QStringLiteral("yu mincho")},
    };
    for (const auto& [japanese, latin] : names) {
        if (face.startsWith(japanese)) {
            // The rest of the name is kept, so "メイリオ UI" becomes "meiryo ui" and still matches the
            // "meiryo" entry by its start.
            return latin + face.mid(japanese.size()).toLower();
        }
    }
    return face.toLower();
}

// The result goes straight to Qt's converters, which may not know the name; both callers test for
// that. Character sets without a case here, including the default value 1 of MetafileFont, are
// read as windows-1252.
const char* CodecName(int charSet) {
    switch (charSet) {
    case kShiftJisCharSet:
        return "Shift_JIS";
    case 129:
        return "EUC-KR";
    case 134:
        return "GBK";
    case 136:
        return "Big5";
    case 161:
        return "windows-1253";
    case 162:
        return "windows-1254";
    case 177:
        return "windows-1255";
    case 178:
        return "windows-1256";
    case 186:
        return "windows-1257";
    case 204:
        return "windows-1251";
    case 222:
        return "windows-874";
    case 238:
        return "windows-1250";
    default:
        return "windows-1252";
    }
}

} // namespace

QStringList MetafileFontMap::Families(const QString& faceName, int pitchAndFamily, int charSet) {
    QStringList families;
    if (!faceName.isEmpty()) {
        families << faceName;
    }
    const QString latin = LatinFaceName(faceName);
    // The first entry that starts the name ends the search, so "arial narrow" takes the "arial"
    // list. An entry that extends another one would have to stand before it to be reached.
    for (const Substitute& s : Substitutes) {
        if (latin.startsWith(QLatin1String(s.face))) {
            families << QString::fromLatin1(s.families).split(QLatin1Char(','));
            break;
        }
    }
    // Placed ahead of the general fallbacks so that Japanese text meets a font with its glyphs
    // before a Latin one. Names already listed may come up again.
    if (charSet == kShiftJisCharSet) {
        families << QStringLiteral("IPAPGothic") << QStringLiteral("Noto Sans CJK JP");
    }
    const QFont::StyleHint hint = StyleHint(pitchAndFamily);
    if (hint == QFont::Serif) {
        families << QStringLiteral("Liberation Serif") << QStringLiteral("DejaVu Serif");
    } else if (hint == QFont::Monospace) {
        families << QStringLiteral("Liberation Mono") << QStringLiteral("DejaVu Sans Mono");
    }
    // Added for every request, so the list is not empty even for an empty face name.
    families << QStringLiteral("Liberation Sans") << QStringLiteral("DejaVu Sans")
             << QStringLiteral("IPAPGothic");
    return families;
}

QFont::StyleHint MetafileFontMap::StyleHint(int pitchAndFamily) {
    const int family = pitchAndFamily & 0xF0;
    // The low two bits hold the pitch, the high four the family. Fixed pitch is tested first and
    // wins over the family: 0x12 gives Serif, but 0x11 gives Monospace.
    if ((pitchAndFamily & 0x3) == 1 || family == 0x30) {
        return QFont::Monospace;
    }
    switch (family) {
    case 0x10:
        return QFont::Serif;
    case 0x40:
        return QFont::Cursive;
    case 0x50:
        return QFont::Decorative;
    default:
        return QFont::SansSerif;
    }
}

QString MetafileFontMap::DecodeText(const QByteArray& bytes, int charSet) {
    QStringDecoder decoder(CodecName(charSet));
    if (!decoder.isValid()) {
        // Latin-1 maps one byte to one character, so the text still has as many characters as the
        // record has bytes.
        return QString::fromLatin1(bytes);
    }
    // decode() returns a lazy object; storing it in a QString runs the conversion, and hasError()
    // means nothing before that. One bad sequence makes the whole string fall back to Latin-1.
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString::fromLatin1(bytes) : text;
}

QByteArray MetafileFontMap::EncodeChar(QChar c, int charSet) {
    QStringEncoder encoder(CodecName(charSet));
    if (!encoder.isValid()) {
        // Keeps the low byte only, which mirrors the Latin-1 fallback of DecodeText.
        return QByteArray(1, char(c.unicode()));
    }
    QByteArray bytes = encoder.encode(QString(c));
    // At least one byte comes back, so a caller that counts bytes per character moves on with each
    // one.
    return bytes.isEmpty() ? QByteArray(1, '?') : bytes;
}
