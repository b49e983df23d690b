#include "app/StartUp.h"
#include "app/PictureFormats.h"
#include "app/TranslatorContextAlias.h"
#include "codecs/PngDecoder.h"
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void PrepareProcess() {
    RegisterPictureFormats();
}

namespace {

// Qt's own texts (dialog labels and buttons, file type names, dates) in Japanese, as the
// rest of the interface is.
void InstallJapaneseTranslations() {
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(japanese);
    auto* qtbase = new QTranslator(qApp);
    if (!qtbase->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return;
    }
    QApplication::installTranslator(qtbase);
    // Qt 6 asks for the file type names ("Folder", ...) under a context of their own that
    // the Japanese file does not have; the file dialog's context holds the same texts.
    QApplication::installTranslator(
        new TranslatorContextAlias(*qtbase, "QAbstractFileIconProvider", "QFileDialog", qApp));
}

// The window icon, one picture per size, decoded by the program's own PNG reader: reading an
// icon file through Qt would load its image-format plugins (and the libraries they link)
// before the first window shows. The pictures are those of picboard.ico as Qt reads them.
QIcon WindowIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 256}) {
        QFile file(QStringLiteral(":/data/icons/picboard-window-%1.png").arg(size));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QImage image = PngDecoder(file.readAll(), DecodeLimits{qint64(size) * size}).Decode();
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    return icon;
}

} // namespace

void PrepareApplication() {
    // Debian has no "ＭＳ Ｐゴシック"; IPAPGothic is its proportional, metric-compatible match.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    InstallJapaneseTranslations();
    QApplication::setWindowIcon(WindowIcon());
}
