// The file dialogs list the formats of the table, each dialog with its own
// names, in the order and words users have always seen.

#include <gtest/gtest.h>

#include "formats/FileFormats.h"
#include "ui/DialogHost.h"

namespace {

TEST(FormatFilters, EachDialogListsTheFormatsItHasANameFor)
{
    struct Case {
        const char* context;
        const char* FileFormat::*name;
        const char* shown;
    };
    const Case cases[] = {
        {"Tovel", &FileFormat::openName, "Snapshots (*.sna *.SNA);;Z80 snapshots (*.z80 *.Z80);;zx-state snapshots (*.szx *.SZX);;TR-Dos (*.trd *.TRD);;TR-Dos (*.scl *.SCL);;Hobeta (*.$?);;Tapes (*.tap *.TAP);;TZX tapes (*.tzx *.TZX);;CSW recordings (*.csw *.CSW)"},
        {"Tovel", &FileFormat::saveName, "Snapshot (*.sna *.SNA);;Z80 snapshot (*.z80 *.Z80);;zx-state snapshot (*.szx *.SZX);;Disk A (*.trd *.TRD)"},
        {"OptionsDlg", &FileFormat::driveName, "BetaDisk images (*.trd *.TRD);;SCL files (*.scl *.SCL);;Hobeta files (*.$?)"},
        {"BetaDisk", &FileFormat::diskSaveName, "Betadisk images (*.trd *.TRD)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatFilters(c.context, c.name).toStdString(), c.shown) << c.shown;
}

}  // namespace
