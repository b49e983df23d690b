/*
 * Fills the shared format table with the file extensions the program accepts, pairing each with a
 * description and the picture class for it. Extensions for the same kind of file lead to one
 * class, so "tiff" and "tif" both give TWICImage.
 */
#include "app/PictureFormats.h"
#include "graphics/TBitmap.h"
#include "graphics/TGIFImage.h"
#include "graphics/TIcon.h"
#include "graphics/TJPEGImage.h"
#include "graphics/TMetafile.h"
#include "graphics/TPictureFormatTable.h"
#include "graphics/TPngImage.h"
#include "graphics/TWICImage.h"

void RegisterPictureFormats() {
    TPictureFormatTable& table = TPictureFormatTable::Instance();
    // Any entry at all counts as done: a second call adds no duplicates, but a format registered
    // elsewhere beforehand would keep this whole list out.
    if (!table.Entries().empty()) {
        return;
    }
    // The platform's defaults, then the JPEG, GIF and PNG modules, in this order.
    table.RegisterFileFormat(QStringLiteral("wmf"), QStringLiteral("メタファイル"),
                             &TMetafile::Class());
    // Both metafile kinds go to TMetafile, so the extension alone does not tell which kind the
    // class has to read.
    table.RegisterFileFormat(QStringLiteral("emf"), QStringLiteral("エンハンスメタファイル"),
                             &TMetafile::Class());
    table.RegisterFileFormat(QStringLiteral("ico"), QStringLiteral("アイコン"), &TIcon::Class());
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
    // This extension and "PNG" are handed over in capitals, unlike the others.
    table.RegisterFileFormat(QStringLiteral("GIF"), QStringLiteral("GIF 画像"),
                             &TGIFImage::Class());
    table.RegisterFileFormat(QStringLiteral("PNG"), QStringLiteral("Portable Network Graphics"),
                             &TPngImage::Class());
}
