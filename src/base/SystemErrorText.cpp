/*
 * Maps errno values to fixed Japanese sentences in one switch, several values sharing a text, and
 * leaves the rest to the C library.
 */
#include "base/SystemErrorText.h"
#include <cerrno>
#include <cstring>

QString SystemErrorText(int errorNumber) {
    switch (errorNumber) {
    case ENOENT:
        return QStringLiteral("指定されたファイルが見つかりません。");
    case ENOTDIR:
        return QStringLiteral("指定されたパスが見つかりません。");
    case EACCES:
    case EPERM:
        return QStringLiteral("アクセスが拒否されました。");
    // Opening a directory for writing ends here, and reads the same as a refused permission.
    case EISDIR:
        return QStringLiteral("アクセスが拒否されました。");
    case EROFS:
        return QStringLiteral("メディアは書き込み禁止になっています。");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("システムはファイルを開くことができません。");
    case EIO:
        return QStringLiteral("I/O デバイス エラーです。");
    case ENOSPC:
        return QStringLiteral("ディスクに十分な空き領域がありません。");
    case ENAMETOOLONG:
        return QStringLiteral("ファイル名または拡張子が長すぎます。");
    case ELOOP:
        return QStringLiteral(
            "ファイル名、ディレクトリ名、またはボリューム ラベルの構文が間違っています。");
    // On Linux this is the same value as EAGAIN, so EAGAIN needs no case of its own.
    case EWOULDBLOCK:
        return QStringLiteral("プロセスはファイルにアクセスできません。別のプロセスが使用中です。");
    default:
        return QString::fromLocal8Bit(std::strerror(errorNumber));
    }
}
