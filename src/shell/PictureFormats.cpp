/*
 * Fills the shared picture format table with pairs of extension and description, each tied to the
 * class record of the graphic that stands for it. Several extensions may share one class, as wmf
 * and emf do.
 */
#include "shell/PictureFormats.h"
#include "platform/TBitmap.h"
#include "platform/TGIFImage.h"
#include "platform/TIcon.h"
#include "platform/TJPEGImage.h"
#include "platform/TMetafile.h"
#include "platform/TPictureFormatTable.h"
#include "platform/TPngImage.h"
#include "platform/TWICImage.h"

void RegisterPictureFormats() {
    TPictureFormatTable& table = TPictureFormatTable::Instance();
    // Makes a second call harmless, as no entry is added twice. A single entry registered earlier
    // also stops the whole list, so this must run before any other registration.
    if (!table.Entries().empty()) {
        return;
    }
    // The platform's defaults, then the JPEG, GIF and PNG modules, in this order.
    table.RegisterFileFormat(QStringLiteral("wmf"), QStringLiteral("メタファイル"),
                             &TMetafile::Class());
    table.RegisterFileFormat(QStringLiteral("emf"), QStringLiteral("エンハンスメタファイル"),
                             &TMetafile::Class());
    table.RegisterFileFormat(QStringLiteral("ico"), QStringLiteral("アイコン"), &TIcon::Class());
    // Each spelling of an extension needs its own entry; tiff and tif differ only in that.
    table.RegisterFileFormat(QStringLiteral("tiff"), QStringLiteral("TIFF 画像"),
                             &TWICImage::Class());
    table.RegisterFileFormat(QStringLiteral("tif"), QStringLiteral("TIFF 画像"),
                             &TWICImage::Class());
    table.RegisterFileFormat(QStringLiteral("bmp"), QStringLiteral("ビットマップ"),
                             &TBitmap::Class());
    table.RegisterFileFormat(QStringLiteral("jpeg"), QStringLiteral("JPEG イメージファイル"),
                             &TJPEGImage::Class());
    table.RegisterFileFormat(QStringLiteral("jpg"), QStringLiteral("JPEG イメージファイル"),
                             &TJPEGImage::Class());
    table.RegisterFileFormat(QStringLiteral("GIF"), QStringLiteral("GIF 画像"),
                             &TGIFImage::Class());
    table.RegisterFileFormat(QStringLiteral("PNG"), QStringLiteral("Portable Network Graphics"),
                             &TPngImage::Class());
}
