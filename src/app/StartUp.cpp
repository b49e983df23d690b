#include "app/StartUp.h"
#include "app/PictureFormats.h"
#include "app/TranslatorContextAlias.h"
#include <QApplication>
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

} // namespace

void PrepareApplication() {
    // Debian has no "ＭＳ Ｐゴシック"; IPAPGothic is its proportional, metric-compatible match.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    InstallJapaneseTranslations();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/data/icons/picboard.ico")));
}
