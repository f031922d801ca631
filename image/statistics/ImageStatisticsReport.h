#pragma once
// The statistics reports of an image or a volume as the log shows them:
// extremes with their 0-based positions (the first in storage order when
// several pixels share the value), mean, population standard deviation and
// sum. Complex data are measured by their moduli. Mean and deviation are
// rounded to single precision; the sum is (pixel count x mean) in single
// precision, as the reports have always given it.
#include <QString>

class TArray;

struct TImageStatistics {
    bool volume = false; // positions carry z
    float minimum = 0.0f;
    float maximum = 0.0f;
    int minX = 0, minY = 0, minZ = 0;
    int maxX = 0, maxY = 0, maxZ = 0;
    float mean = 0.0f;
    float deviation = 0.0f;
    float sum = 0.0f;
};

// False for an empty array.
bool MeasureArray(TArray& array, TImageStatistics* out);

// "Min = %f at (%d,%d)\nMax = %f at (%d,%d)\n" (with z for a volume).
QString MinMaxReport(const TImageStatistics& s);
// "Mean = %f\nStdv = %.2f\n".
QString MeanDeviationReport(const TImageStatistics& s);
// Both, then "Sum = %.2f\n", in one text.
QString AllStatisticsReport(const TImageStatistics& s);
