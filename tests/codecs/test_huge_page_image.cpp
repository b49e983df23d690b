// Pictures allocated for huge pages behave as QImage's own: the same line layout, every
// byte writable, copies detached on writing, freed with their last copy (the ASan build
// checks that) and their memory given back to the system, and null for sizes QImage
// refuses.
#include "codecs/HugePageImage.h"
#include "support/ProcessMemory.h"
#include "support/TestMain.h"
#include <QTest>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class HugePageImageTest : public QObject {
    Q_OBJECT
private slots:
    void layoutAsQImage_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<bool>("large");
        QTest::newRow("small rgb") << 100 << 80 << QImage::Format_RGB32 << false;
        QTest::newRow("12 MP rgb") << 4000 << 3000 << QImage::Format_RGB32 << true;
        QTest::newRow("odd-width grey") << 4001 << 1999 << QImage::Format_Grayscale8 << true;
        QTest::newRow("tall argb") << 3 << 500000 << QImage::Format_ARGB32 << true;
        QTest::newRow("premultiplied")
            << 2500 << 1700 << QImage::Format_ARGB32_Premultiplied << true;
    }
    void layoutAsQImage() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QImage::Format, format);
        QFETCH(bool, large);
        QImage image = HugePageImage::Allocate(width, height, format);
        const QImage plain(width, height, format);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), plain.size());
        QCOMPARE(image.format(), format);
        QCOMPARE(image.bytesPerLine(), plain.bytesPerLine());
        QCOMPARE(image.sizeInBytes(), plain.sizeInBytes());
        QCOMPARE(image.sizeInBytes() >= HugePageImage::kMinBytes, large);
#if defined(__linux__)
        if (large) {
            QCOMPARE(reinterpret_cast<std::uintptr_t>(image.constBits()) % (2u << 20), 0u);
        }
#endif
        std::memset(image.bits(), 0x5a, size_t(image.sizeInBytes()));
        QCOMPARE(image.constBits()[image.sizeInBytes() - 1], uchar(0x5a));
        QImage copy = image;
        copy.bits()[0] = 0x11;
        QCOMPARE(image.constBits()[0], uchar(0x5a));
        QCOMPARE(copy.constBits()[0], uchar(0x11));
    }

#if defined(__linux__)
    // Written whole, a picture just past whole huge pages holds its own bytes, not the
    // huge page its last part lies in.
    void residentMemoryIsThePicturesBytes() {
        QImage image = HugePageImage::Allocate(1024, 1025, QImage::Format_RGB32);
        QVERIFY(!image.isNull());
        const qint64 before = ProcessMemory::Resident();
        std::memset(image.bits(), 1, size_t(image.sizeInBytes()));
        QVERIFY(ProcessMemory::Resident() - before <= image.sizeInBytes() + (qint64(512) << 10));
    }

    // Pictures of a few megabytes, given back among allocations that stay, give their
    // memory back to the system: from malloc they would stay resident in its heap, once a
    // freed mapping of a larger block had raised glibc's threshold for mapping above them.
    void freedPicturesGiveTheirMemoryBack() {
        {
            const QImage larger(1200, 1000, QImage::Format_RGB32); // mapped by malloc, freed
        }
        const qint64 before = ProcessMemory::Resident();
        std::vector<QImage> pictures;
        std::vector<std::unique_ptr<char[]>> staying;
        for (int i = 0; i < 64; ++i) {
            pictures.push_back(HugePageImage::Allocate(800, 600, QImage::Format_RGB32));
            QVERIFY(!pictures.back().isNull());
            std::memset(pictures.back().bits(), 1, size_t(pictures.back().sizeInBytes()));
            staying.push_back(std::make_unique<char[]>(64));
        }
        QVERIFY(ProcessMemory::Resident() - before >= qint64(100) << 20);
        pictures.clear();
        // At most the mappings kept for reuse stay, and a few pages of the process's own.
        QVERIFY(ProcessMemory::Resident() - before < HugePageImage::kKeptBytes + (qint64(4) << 20));
    }
#endif

    void refusedSizesGiveNull_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("no width") << 0 << 4000;
        QTest::newRow("negative height") << 4000 << -1;
        QTest::newRow("past the address space") << (1 << 30) << (1 << 30);
        // A line needs 2^32 bytes, too many for an int, though three lines make only 12 GiB.
        QTest::newRow("line past int") << (1 << 30) << 3;
    }
    void refusedSizesGiveNull() {
        QFETCH(int, width);
        QFETCH(int, height);
        QVERIFY(HugePageImage::Allocate(width, height, QImage::Format_RGB32).isNull());
    }
};

PICBOARD_TEST_MAIN(HugePageImageTest)
#include "test_huge_page_image.moc"
