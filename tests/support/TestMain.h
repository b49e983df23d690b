#pragma once
// The main function of a test executable: the program's application object (so failures
// inside handlers reach the failure report) and the picture formats, then the test class.
#include "app/StartUp.h"
#include "controls/TApplication.h"
#include <QTest>

// How long a test waits for a condition that it then checks. Every wait polls and ends as
// soon as the condition holds, so the margin costs nothing on a quick machine; Qt's own 5 s
// leave too little for the sanitizer builds beside other work, where a whole GUI test of
// many waits took 3 to 4 s with every core busy.
constexpr int kTestWaitMs = 60000;
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, kTestWaitMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, kTestWaitMs)

#define PICBOARD_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char** argv) {                                                              \
        PrepareProcess();                                                                          \
        TApplication app(argc, argv);                                                              \
        PrepareApplication();                                                                      \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
