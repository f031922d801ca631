// Names of the files an aligned series leaves, by the series' file kind.
#include <gtest/gtest.h>

#include "analysis/alignment/AlignedSeriesFiles.h"
#include "fileformats/open/TIERecord.h"

namespace aligned_series_files_test {

// One record goes through the naming functions, with the number derived as firstNumber + index *
// increment: index 1 gives 5 + 3 = 8 and index 2 gives 5 + 6 = 11.
TEST(AlignedSeriesFiles, NamesFollowTheSeriesNumbersAndKind)
{
    TIERecord r;
    r.baseName = "a";
    r.fileExtension = ".dm3";
    r.numberDigits = 1;
    r.firstNumber = 5;
    r.increment = 3;
    // Kind 6 must yield an empty name, the one case without a file to save.
    const struct {
        int kind;
        const char* saved;
    } kinds[] = {{0, "aaligned_08.dm3"}, {1, "aaligned_08.tif"}, {2, "aaligned_08"}, {3, "aaligned_08"},
                 {4, "aaligned_08"},     {5, "aaligned_08.dm3"}, {7, "aaligned_08.dm3"}, {6, ""}};
    for (const auto& k : kinds) {
        r.fileFormat = k.kind;
        EXPECT_EQ(AlignedSaveName(r, 1), QString::fromLatin1(k.saved)) << k.kind;
    }
    EXPECT_EQ(AlignedDisplayName(r, 2), QStringLiteral("a11.dm3"));
    // With numberDigits 0 the number 2 stays unpadded, whereas numberDigits 1 gave 08 above.
    r.numberDigits = 0;
    r.firstNumber = 0;
    r.increment = 1;
    EXPECT_EQ(AlignedExportName("run_", r, 2), QStringLiteral("run_2.raw"));
}

} // namespace aligned_series_files_test
