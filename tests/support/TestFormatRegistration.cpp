/*
 * The table is copied in the initializer, before the extra format is added, so the copy lacks it.
 * Overlapping registrations must end in reverse order, or an older copy wipes out a newer state.
 */
#include "support/TestFormatRegistration.h"

TestFormatRegistration::TestFormatRegistration(const QString& extension, const QString& description,
                                               const TGraphicClass* graphicClass)
    : saved_(TPictureFormatTable::Instance().Entries()) {
    TPictureFormatTable::Instance().RegisterFileFormat(extension, description, graphicClass);
}

TestFormatRegistration::~TestFormatRegistration() {
    TPictureFormatTable& table = TPictureFormatTable::Instance();
    table.Clear();
    for (const TPictureFormatTable::Entry& entry : saved_) {
        table.RegisterFileFormat(entry.extension, entry.description, entry.graphicClass);
    }
}
