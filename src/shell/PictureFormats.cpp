#include "shell/PictureFormats.h"
#include "platform/TPictureFormatTable.h"

void RegisterPictureFormats() {
    TPictureFormatTable& table = TPictureFormatTable::Instance();
    if (!table.Entries().empty()) {
        return;
    }
}
