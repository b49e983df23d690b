#pragma once
// The main function of a test executable: the program's application object (so failures
// inside handlers reach the failure report) and the picture formats, then the test class.
#include "app/StartUp.h"
#include "controls/TApplication.h"
#include <QTest>

#define PICBOARD_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char** argv) {                                                              \
        PrepareProcess();                                                                          \
        TApplication app(argc, argv);                                                              \
        PrepareApplication();                                                                      \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
