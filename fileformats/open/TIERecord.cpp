#include "fileformats/open/TIERecord.h"

#include "stack/TImageStack.h"

TIERecord::TIERecord() = default;
TIERecord::~TIERecord() = default;

TIERecord::TIERecord(const TIERecord& other) { *this = other; }

TIERecord& TIERecord::operator=(const TIERecord& other)
{
    if (this == &other)
        return *this;
    folder = other.folder;
    firstFile = other.firstFile;
    baseName = other.baseName;
    suffix = other.suffix;
    digitCode = other.digitCode;
    firstNumber = other.firstNumber;
    increment = other.increment;
    numImages = other.numImages;
    numberRange = other.numberRange;
    width = other.width;
    height = other.height;
    fileKind = other.fileKind;
    rawDataType = other.rawDataType;
    rawHeaderOffset = other.rawHeaderOffset;
    rawSwapBytes = other.rawSwapBytes;
    stack.reset();
    sampling = other.sampling;
    voltage = other.voltage;
    focusStep = other.focusStep;
    useFocusShift = other.useFocusShift;
    method = other.method;
    phaseCorrelationCutoff = other.phaseCorrelationCutoff;
    exportImageShifts = other.exportImageShifts;
    integerPixelShifts = other.integerPixelShifts;
    return *this;
}

TIERecord& ApplicationIERecord()
{
    static TIERecord record;
    return record;
}

QString SeriesFileName(const TIERecord& r, int number)
{
    const int digits = r.digitCode == 1 ? 2 : r.digitCode == 2 ? 3 : 0;
    const bool dot = !r.suffix.isEmpty() && !r.suffix.startsWith(QLatin1Char('.'));
    return r.baseName + QStringLiteral("%1").arg(number, digits, 10, QLatin1Char('0'))
           + (dot ? QStringLiteral(".") : QString()) + r.suffix;
}
