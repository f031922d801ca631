/*
 * Copies a record's file description, imaging parameters and alignment options from one object to
 * another. Copy construction goes through the assignment operator, so both kinds of copy follow
 * the same list, and a field added to the record must be added there too. The image stack is not
 * carried over.
 */
#include "analysis/alignment/TIERecord.h"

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
    width = other.width;
    height = other.height;
    fileKind = other.fileKind;
    rawDataType = other.rawDataType;
    rawHeaderOffset = other.rawHeaderOffset;
    rawSwapBytes = other.rawSwapBytes;
    // A copy starts without a stack. This is also why the self-assignment test comes first:
    // without it, a record assigned to itself would drop its own.
    stack.reset();
    sampling = other.sampling;
    voltage = other.voltage;
    focusStep = other.focusStep;
    method = other.method;
    phaseCorrelationCutoff = other.phaseCorrelationCutoff;
    exportImageShifts = other.exportImageShifts;
    integerPixelShifts = other.integerPixelShifts;
    return *this;
}
