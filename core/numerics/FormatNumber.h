#pragma once
// Numbers as the script language and the info window print them: whole
// numbers as integers, others with a precision chosen by their size.
#include <QString>

// True when x prints as a whole number: |x| + 0.5 (double, rounded to float)
// has a fractional part within 1e-9 of one half. Beyond 2^24 nothing is whole
// at float precision, so the integer form never overflows.
bool IsWholeScriptNumber(float x);
// A whole number rounded half away from zero (clamped to the int range).
int RoundScriptNumber(float x);

// Whole: "%d"; else by |x|: below 0.01 "%.4e", below 1 "%f", below 100
// "%.4f", below 10^4 "%.2f", below 10^5 "%.1f", below 10^6 "%.0f", else
// "%.4e". NaN prints as "nan".
QString FormatNumber(float x);
// The same rules with "%e" below 0.0001 instead of "%.4e" below 0.01 (one part
// of a complex number).
QString FormatComplexPart(float x);
