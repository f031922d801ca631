// The files a focal-series reconstruction reads: the MAL file of a series
// (the microscope's reader, then the reconstruction's record filled from it)
// and the reconstruction parameter file of an earlier run.
#include "fuzz/FuzzTargets.h"

#include "fileformats/open/TIERecord.h"
#include "image/TImage.h"
#include "microscope/FocusSearchRecord.h"
#include "microscope/MALInputFile.h"
#include "reconstruction/aberration/AberrationFile.h"
#include "reconstruction/focalseries/MalFile.h"
#include "reconstruction/focalseries/ReconstructionParameterFile.h"

void FuzzMALFile(const QString& path)
{
    TFocusSearchRecord record;
    TMALInput input;
    QString error;
    (void)ReadMALInputFile(path, record, input, error);
    // The reconstruction's reading: the record's arrays sized by the file's count.
    TIERecord series;
    (void)ReadMalFile(path, series, &error);
    (void)series.SequenceCount();
    (void)SeriesFileName(series, series.firstNumber);
}

void FuzzReconstructionParameterFile(const QString& path)
{
    TIERecord record;
    QString error;
    const bool read = ReadReconstructionParameterFile(path, record, &error);
    // What was read is written again as the next run would write it.
    if (read)
        (void)ReconstructionParametersText(record, nullptr);
}

void FuzzAberrationFile(const QString& path)
{
    TAberrationFileValues values;
    const TAberrationFileRead read = ReadAberrationFile(path, values);
    // What was read is written again as the correction window saves it.
    if (read.linesRead > 0)
        (void)AberrationFileText(values);
}
