// The application object: the default title, the closing "." of a report, and the report
// itself for a failing handler.
#include "base/Exception.h"
#include "controls/TApplication.h"
#include "controls/TButton.h"
#include "support/ModalWatcher.h"
#include "support/TestMain.h"
#include <QMessageBox>
#include <QTest>

// Compares two static text functions of the application object with tables, then clicks a real
// TButton whose handler throws. An ordinary exception has to come up as one error box, while
// EAbort has to pass without a trace. The order in the click tests matters: the watcher that
// answers the box is set before the click, since the box is modal and waits for an answer.
class ApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void defaultTitle_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/bin/picboard"
                               << "picboard";
        // Everything from the first dot on is dropped, not just the last suffix. The first letter
        // stays as it is and the rest goes to lower case.
        QTest::newRow("dots and case") << "/opt/ABC.Def.exe"
                                       << "Abc";
        QTest::newRow("mixed case") << "PicBoard"
                                    << "Picboard";
        QTest::newRow("one letter") << "x"
                                    << "x";
    }
    void defaultTitle() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(TApplication::DefaultTitle(path), title);
    }

    void reportText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ends in dot") << "Done."
                                     << "Done.";
        QTest::newRow("ends in paren") << "Failed (x)"
                                       << "Failed (x)";
        QTest::newRow("japanese su") << "引数が範囲外です"
                                     << "引数が範囲外です.";
        // Only a closing "." counts as one here: the Japanese full stop still gets another behind
        // it, while the ASCII endings in this table are left alone.
        QTest::newRow("japanese maru") << "できません。"
                                       << "できません。.";
        QTest::newRow("ends in blank") << "開けません。 x "
                                       << "開けません。 x ";
        QTest::newRow("ends in comma") << "a,"
                                       << "a,";
        QTest::newRow("empty") << ""
                               << "";
        // The last character takes two UTF-16 units, and the dot has to follow the whole pair.
        QTest::newRow("astral") << QString::fromUcs4(U"顔😀") << QString::fromUcs4(U"顔😀.");
    }
    void reportText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(TApplication::ReportText(message), shown);
    }

    // A failure inside an event handler is shown in an error box, and the loop goes on.
    void failingHandlerIsReported() {
        QWidget window;
        auto* button = new TButton(QStringLiteral("x"), &window);
        int clicks = 0;
        button->OnClick = [&clicks](QObject*) {
            ++clicks;
            throw EReadError(QStringLiteral("ストリーム形式が無効です"));
        };
        window.show();
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Title, text and icon are copied while the box is open, because it may be gone once
        // accept has closed it.
        ModalWatcher::WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            QCOMPARE(box->buttons().size(), 1);
            box->accept();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        // Waits for the text, so the report may also come up after the click has returned.
        QTRY_COMPARE(text, QStringLiteral("ストリーム形式が無効です."));
        QCOMPARE(title, Application->Title());
        QCOMPARE(icon, QMessageBox::Critical);
        // The program goes on: the next click runs the handler again.
        ModalWatcher::AcceptNextMessageBox(nullptr, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(clicks, 2);
    }

    void abortIsSilent() {
        QWidget window;
        auto* button = new TButton(QStringLiteral("x"), &window);
        bool ran = false;
        button->OnClick = [&ran](QObject*) {
            ran = true;
            throw EAbort();
        };
        window.show();
        QTest::mouseClick(button, Qt::LeftButton);
        // Without this check, a handler that was not called would pass for a silent one.
        QVERIFY(ran);
        // Leaves time for a box that comes up late.
        QTest::qWait(50);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
};

PICBOARD_TEST_MAIN(ApplicationTest)
#include "test_application.moc"
