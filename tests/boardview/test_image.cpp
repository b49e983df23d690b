// What a picture control passes on to the picture it shows: its Transparent setting, to
// every picture class but metafiles and icons, which keep their own.
#include "boardview/TImage.h"
#include "graphics/TBitmap.h"
#include "graphics/TGIFImage.h"
#include "graphics/TIcon.h"
#include "graphics/TJPEGImage.h"
#include "graphics/TMetafile.h"
#include "graphics/TPngImage.h"
#include "graphics/TWICImage.h"
#include "support/TestMain.h"
#include <QTest>
#include <functional>
#include <memory>

using MakeGraphic = std::function<std::unique_ptr<TGraphic>()>;
Q_DECLARE_METATYPE(MakeGraphic)

namespace {

template <typename T> MakeGraphic Maker() {
    return [] { return std::make_unique<T>(); };
}

} // namespace

class ImageTest : public QObject {
    Q_OBJECT
private slots:
    void transparencyPassedOn_data() {
        QTest::addColumn<MakeGraphic>("make");
        QTest::addColumn<bool>("passed");
        QTest::newRow("bitmap") << Maker<TBitmap>() << true;
        QTest::newRow("JPEG") << Maker<TJPEGImage>() << true;
        QTest::newRow("PNG") << Maker<TPngImage>() << true;
        QTest::newRow("GIF") << Maker<TGIFImage>() << true;
        QTest::newRow("TIFF") << Maker<TWICImage>() << true;
        QTest::newRow("metafile") << Maker<TMetafile>() << false;
        QTest::newRow("icon") << Maker<TIcon>() << false;
    }
    // Passed when the picture comes and whenever the setting changes; a picture that keeps
    // its own transparency keeps whatever it was given directly.
    void transparencyPassedOn() {
        QFETCH(MakeGraphic, make);
        QFETCH(bool, passed);
        TImage item(nullptr);
        item.SetTransparent(true);
        item.Picture().SetGraphic(make());
        TGraphic* graphic = item.Picture().Graphic();
        QCOMPARE(graphic->Transparent(), passed);
        QCOMPARE(graphic->KeepsOwnTransparency(), !passed);

        graphic->SetTransparent(true);
        item.SetTransparent(false);
        QCOMPARE(graphic->Transparent(), !passed);
        graphic->SetTransparent(false);
        item.SetTransparent(true);
        QCOMPARE(graphic->Transparent(), passed);
    }
};

PICBOARD_TEST_MAIN(ImageTest)
#include "test_image.moc"
