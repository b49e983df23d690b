/*
 * Start-up in two steps: PrepareProcess needs no application object, while PrepareApplication
 * needs qApp to exist.
 */
#include "shell/StartUp.h"
#include "shell/PictureFormats.h"
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void PrepareProcess() {
    RegisterPictureFormats();
}

void PrepareApplication() {
    // Debian has no "ＭＳ Ｐゴシック"; IPAPGothic is its proportional, metric-compatible match.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    // Owned by qApp, so it lives as long as the application; if loading fails, it is simply not
    // installed.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    }
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/data/icons/picboard.ico")));
}
