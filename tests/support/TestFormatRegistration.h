#pragma once
// Registers an extra picture format for as long as it lives, then puts the table back as
// it was.
#include "graphics/TPictureFormatTable.h"
#include <vector>

class TestFormatRegistration {
public:
    TestFormatRegistration(const QString& extension, const QString& description,
                           const TGraphicClass* graphicClass);
    ~TestFormatRegistration();
    TestFormatRegistration(const TestFormatRegistration&) = delete;
    TestFormatRegistration& operator=(const TestFormatRegistration&) = delete;

private:
    std::vector<TPictureFormatTable::Entry> saved_;
};
