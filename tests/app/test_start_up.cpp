// What start-up prepares and what it leaves for later: the first window shows without Qt's
// image-format or icon-engine plugins and without building the open-picture dialog, and
// the window icon it sets instead is picboard.ico's own pictures, as Qt reads that file.
#include "controls/TOpenPictureDialog.h"
#include "form/TForm1.h"
#include "support/TestMain.h"
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QTest>
#include <memory>

namespace {

// The shared objects of Qt's plugin folders of those kinds that this process has mapped.
QStringList MappedPlugins() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return {QStringLiteral("<no /proc/self/maps>")};
    }
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (line.contains("/imageformats/") || line.contains("/iconengines/")) {
            const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
            if (!found.contains(path)) {
                found << path;
            }
        }
    }
    return found;
}

bool AnyFileDialog() {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (qobject_cast<QFileDialog*>(widget) != nullptr) {
            return true;
        }
    }
    return false;
}

struct FormDeleter {
    void operator()(TForm1* form) const { delete form; }
};

} // namespace

class TestStartUp : public QObject {
    Q_OBJECT

private slots:
    // Runs first, before anything in this process reads a picture through Qt.
    void firstWindowNeedsNoPluginsNorDialog() {
        TForm1* made = nullptr;
        new TForm1(made);
        std::unique_ptr<TForm1, FormDeleter> form(made);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->repaint();
        QCOMPARE(MappedPlugins(), QStringList());
        QVERIFY(!AnyFileDialog());
        // The dialog is made, with the filter, when it is first needed.
        QFileDialog* dialog = form->OpenPictureDialog1->Dialog();
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->parentWidget(), form.get());
        QCOMPARE(dialog->nameFilters().size(), form->OpenPictureDialog1->FilterTexts().size());
        QVERIFY(AnyFileDialog());
    }

    void windowIconIsTheIconFile() {
        const QString path = qEnvironmentVariable("PICBOARD_TEST_DATA") +
                             QStringLiteral("/../../data/icons/picboard.ico");
        QVERIFY2(QFile::exists(path), qPrintable(path));
        const QIcon file(path);
        const QIcon shown = QApplication::windowIcon();
        QCOMPARE(shown.availableSizes(), file.availableSizes());
        // The sizes of the file, and sizes between and beyond them that are scaled.
        for (const int size : {16, 20, 24, 32, 40, 48, 64, 256, 300}) {
            const QImage want = file.pixmap(QSize(size, size)).toImage();
            const QImage got = shown.pixmap(QSize(size, size)).toImage();
            QVERIFY2(!want.isNull(), qPrintable(QString::number(size)));
            QVERIFY2(got == want, qPrintable(QString::number(size)));
        }
    }
};

PICBOARD_TEST_MAIN(TestStartUp)
#include "test_start_up.moc"
