// The fuzz targets' steps for peak files: the 2D and 3D peak text files read
// the way the program reads them, the peaks rebuilt into a list, formatted in
// every peak format (in memory: the file writes are tested elsewhere) and the
// text parsed again.
#include "fuzz/FuzzTargets.h"

#include <cstdlib>
#include <memory>

#include "image/TImage.h"
#include "peaks/PeakFiles.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"
#include "stack/TImage3D.h"

void FuzzPeakTextFile(const QString& path)
{
    QString error;
    std::unique_ptr<TImage> table(ReadPeakListFromTextFile(path, error));
    if (!table)
        return;
    std::unique_ptr<TPeakList> list(PeakListFromTable(*table));
    const TPeakArray array(list.get(), nullptr);
    const TPeakFileGeometry geometry;
    for (int type = 1; type <= 2; ++type)
        (void)array.PeakFileBytes(type, geometry);
    // The text of the peaks parses back to as many peaks.
    std::unique_ptr<TImage> again(ParsePeakListText(array.PeakFileBytes(0, geometry), path, error));
    if (!again || again->Height() != list->GetCount())
        std::abort();
}

void FuzzPeak3DTextFile(const QString& path)
{
    QString error;
    std::unique_ptr<TListArray<TPeak3D>> peaks(ReadPeak3DListFromTextFile(path, error));
    if (!peaks)
        return;
    std::unique_ptr<TListArray<TPeak3D>> again(ParsePeak3DListText(Peak3DTextBytes(*peaks), path, error));
    if (!again || again->GetCount() != peaks->GetCount())
        std::abort();
}
