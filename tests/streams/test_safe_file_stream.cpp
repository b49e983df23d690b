// The file stream that replaces the board file: faults injected at its system calls, and
// saves killed part-way by other processes.
#include "base/Exception.h"
#include "streams/FileSystemCalls.h"
#include "streams/SafeFileStream.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kWriteError = QStringLiteral("ストリームへの書き込みエラー");

// Puts the system's calls back whatever a test replaced.
struct CallsRestored {
    ~CallsRestored() { FileSystemCalls::Current() = FileSystemCalls::System(); }
};

int gError = 0;
int FailMakeTemp(char*, int) {
    errno = gError;
    return -1;
}
int FailAllocate(int, int, off_t, off_t) {
    errno = gError;
    return -1;
}
ssize_t FailWrite(int, const void*, size_t, off_t) {
    errno = gError;
    return -1;
}
int FailSync(int) {
    errno = gError;
    return -1;
}
int FailRename(const char*, const char*) {
    errno = gError;
    return -1;
}

void Save(const QString& path, const QByteArray& content) {
    SafeFileStream stream(path);
    stream.Reserve(content.size());
    stream.WriteBuffer(content.constData(), content.size());
    stream.Commit();
}

// A save in a child process that writes part of its content, reports through a pipe and
// waits there until it is killed.
class ChildSave {
public:
    ChildSave(const QString& path, const QByteArray& part) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            try {
                SafeFileStream stream(path);
                stream.WriteBuffer(part.constData(), part.size());
                const char byte = 'w';
                [[maybe_unused]] const ssize_t n = ::write(ready[1], &byte, 1);
                ::pause();
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        started_ = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~ChildSave() { Kill(); }
    ChildSave(const ChildSave&) = delete;
    ChildSave& operator=(const ChildSave&) = delete;

    bool Started() const { return started_; }
    void Kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    bool started_ = false;
};

} // namespace

class SafeFileStreamTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString file_;

    QStringList Files() const {
        return QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        file_ = dir_->filePath(QStringLiteral("ATest.dat"));
    }

    void cleanup() { dir_.reset(); }

    void faultKeepsFormerFile_data() {
        QTest::addColumn<int>("call");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("no room for the new file") << 1 << ENOSPC << false;
        QTest::newRow("no room in place") << 1 << ENOSPC << true;
        QTest::newRow("quota in place") << 1 << EDQUOT << true;
        QTest::newRow("write fails") << 2 << EIO << false;
        QTest::newRow("flush fails") << 3 << EIO << false;
        QTest::newRow("rename refused") << 4 << EACCES << false;
    }
    // Every failure before the content is complete and in place leaves the former file as it
    // was and nothing beside it; in place, a missing room is found before anything is written.
    void faultKeepsFormerFile() {
        QFETCH(int, call);
        QFETCH(int, error);
        QFETCH(bool, inPlace);
        const QByteArray former(5000, 'f');
        WriteFile(file_, former);
        const CallsRestored restored;
        FileSystemCalls& calls = FileSystemCalls::Current();
        gError = error;
        if (inPlace) {
            calls.makeTemp_ = FailMakeTemp;
            gError = EACCES;
        }
        const int wanted = error;
        const auto inject = [&] {
            gError = wanted;
            if (call == 1) {
                calls.allocate_ = FailAllocate;
            } else if (call == 2) {
                calls.write_ = FailWrite;
            } else if (call == 3) {
                calls.sync_ = FailSync;
            } else {
                calls.rename_ = FailRename;
            }
        };
        const QString failure = FailureOf([&] {
            SafeFileStream stream(file_);
            QCOMPARE(stream.InPlace(), inPlace);
            inject();
            const QByteArray content(20000, 'n');
            stream.Reserve(content.size());
            stream.WriteBuffer(content.constData(), content.size());
            stream.Commit();
        });
        QCOMPARE(failure, kWriteError);
        QCOMPARE(ReadFile(file_), former);
        QCOMPARE(Files(), QStringList{"ATest.dat"});
    }

    // In place, the content replaces the former one exactly, however long either was.
    void inPlaceReplacesContent_data() {
        QTest::addColumn<int>("formerSize");
        QTest::addColumn<int>("newSize");
        QTest::newRow("shorter") << 9000 << 10;
        QTest::newRow("longer") << 10 << 9000;
        QTest::newRow("empty") << 10 << 0;
    }
    void inPlaceReplacesContent() {
        QFETCH(int, formerSize);
        QFETCH(int, newSize);
        WriteFile(file_, QByteArray(formerSize, 'f'));
        const CallsRestored restored;
        gError = EACCES;
        FileSystemCalls::Current().makeTemp_ = FailMakeTemp;
        Save(file_, QByteArray(newSize, 'n'));
        QCOMPARE(ReadFile(file_), QByteArray(newSize, 'n'));
        QCOMPARE(Files(), QStringList{"ATest.dat"});
    }

    // With no file before and no new file allowed, nothing can be written.
    void noFileAndNoNewFile() {
        const CallsRestored restored;
        gError = EACCES;
        FileSystemCalls::Current().makeTemp_ = FailMakeTemp;
        QCOMPARE(FailureOf([&] { Save(file_, "x"); }),
                 QStringLiteral("ファイル \"%1\" を作成できません。アクセスが拒否されました。")
                     .arg(file_));
        QVERIFY(Files().isEmpty());
    }

    // A first save killed before its rename leaves no board file; the next one removes
    // the new file it left and makes the board file.
    void killedFirstSaveLeavesNoFile() {
        {
            ChildSave child(file_, QByteArray(3000, 'k'));
            QVERIFY(child.Started());
            QVERIFY(!QFile::exists(file_));
            child.Kill();
        }
        QVERIFY(!QFile::exists(file_));
        QCOMPARE(Files().size(), 1);
        Save(file_, "board");
        QCOMPARE(ReadFile(file_), QByteArray("board"));
        QCOMPARE(Files(), QStringList{"ATest.dat"});
    }

    // Clean-up removes the files of killed saves only: a save still running keeps its new
    // file, and a save started meanwhile fails as with a held board file.
    void cleanUpSparesRunningSaves_data() {
        QTest::addColumn<bool>("fileBefore");
        QTest::newRow("first save") << false;
        QTest::newRow("board file there") << true;
    }
    void cleanUpSparesRunningSaves() {
        QFETCH(bool, fileBefore);
        if (fileBefore) {
            WriteFile(file_, "former");
        }
        {
            ChildSave killed(file_, QByteArray(100, 'k'));
            QVERIFY(killed.Started());
        }
        // Each save cleans up before it starts: two more left by earlier copies.
        WriteFile(dir_->filePath(".ATest.dat.a1b2c3"), "old");
        WriteFile(dir_->filePath(".ATest.dat.d4e5f6"), "old");
        const int before = fileBefore ? 1 : 0;
        QCOMPARE(Files().size(), before + 3);
        ChildSave running(file_, QByteArray(100, 'r'));
        QVERIFY(running.Started());
        QVERIFY(SafeFileStream::RemoveLeftovers(file_));
        QCOMPARE(Files().size(), before + 1);
        QCOMPARE(
            FailureOf([&] { Save(file_, "second"); }),
            QStringLiteral("ファイル \"%1\" を作成できません。"
                           "プロセスはファイルにアクセスできません。別のプロセスが使用中です。")
                .arg(file_));
        QCOMPARE(Files().size(), before + 1);
        running.Kill();
        QVERIFY(!SafeFileStream::RemoveLeftovers(file_));
        QCOMPARE(Files(), fileBefore ? QStringList{"ATest.dat"} : QStringList());
        QCOMPARE(ReadFile(file_), fileBefore ? QByteArray("former") : QByteArray("<missing>"));
    }

    // Within one process too: while a first save writes its new file, a second save of the
    // same file fails at its start, and the first one completes.
    void secondSaveDuringFirstFails() {
        SafeFileStream first(file_);
        first.WriteBuffer("first", 5);
        QCOMPARE(
            FailureOf([&] { Save(file_, "second"); }),
            QStringLiteral("ファイル \"%1\" を作成できません。"
                           "プロセスはファイルにアクセスできません。別のプロセスが使用中です。")
                .arg(file_));
        first.Commit();
        QCOMPARE(ReadFile(file_), QByteArray("first"));
        Save(file_, "second");
        QCOMPARE(ReadFile(file_), QByteArray("second"));
        QCOMPARE(Files(), QStringList{"ATest.dat"});
    }

    // Only names of the new files' form are touched.
    void cleanUpLeavesOtherFiles() {
        const QStringList others = {".ATest.dat.abc", ".ATest.dat.abcdefg", ".BTest.dat.abcdef",
                                    "ATest.dat.abcdef"};
        for (const QString& name : others) {
            WriteFile(dir_->filePath(name), "keep");
        }
        WriteFile(dir_->filePath(".ATest.dat.abcdef"), "leftover");
        QVERIFY(!SafeFileStream::RemoveLeftovers(file_));
        QStringList expected = others;
        expected.sort();
        QStringList found = Files();
        found.sort();
        QCOMPARE(found, expected);
    }
};

PICBOARD_TEST_MAIN(SafeFileStreamTest)
#include "test_safe_file_stream.moc"
