// The fuzz targets' steps for peak files: the 2D and 3D peak text files read
// the way the program reads them, the peaks rebuilt into a list, written
// back in every format and the text read again.
#include "fuzz/FuzzTargets.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <memory>
#include <unistd.h>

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
    const QString out = QDir::tempPath() + QStringLiteral("/quorel_fuzz_peaks_%1").arg(getpid());
    TPeakFileGeometry geometry;
    for (int type = 0; type <= 2; ++type)
        (void)TPeakArray(list.get(), nullptr).WritePeaks(out, type, error, &geometry);
    // What was written as text reads back as the same number of peaks.
    std::unique_ptr<TImage> again(ReadPeakListFromTextFile(out + QStringLiteral(".txt"), error));
    if (!again || again->Height() != list->GetCount())
        std::abort();
    for (const char* suffix : {".txt", ".at", ".smp"})
        QFile::remove(out + QLatin1String(suffix));
}

void FuzzPeak3DTextFile(const QString& path)
{
    QString error;
    std::unique_ptr<TListArray<TPeak3D>> peaks(ReadPeak3DListFromTextFile(path, error));
    if (!peaks)
        return;
    const QString out = QDir::tempPath() + QStringLiteral("/quorel_fuzz_peaks3d_%1").arg(getpid());
    (void)WritePeak3DTextFile(*peaks, out, error);
    QFile::remove(out + QStringLiteral(".txt"));
}
