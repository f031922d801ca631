#include "image/statistics/ImageStatisticsReport.h"

#include "image/TArray.h"

bool MeasureArray(TArray& array, TImageStatistics* out)
{
    if (!out || array.Width() <= 0 || array.Height() <= 0)
        return false;
    TImageStatistics s;
    s.minimum = array.FindMinimum(&s.minX, &s.minY);
    s.maximum = array.FindMaximum(&s.maxX, &s.maxY);
    s.mean = float(array.GetMean());
    s.deviation = float(array.GetStandardDeviation());
    s.sum = float(array.Width()) * float(array.Height()) * s.mean;
    *out = s;
    return true;
}

QString MinMaxReport(const TImageStatistics& s)
{
    if (s.volume)
        return QString::asprintf("Min = %f at (%d,%d,%d)\nMax = %f at (%d,%d,%d)\n", double(s.minimum), s.minX,
                                 s.minY, s.minZ, double(s.maximum), s.maxX, s.maxY, s.maxZ);
    return QString::asprintf("Min = %f at (%d,%d)\nMax = %f at (%d,%d)\n", double(s.minimum), s.minX, s.minY,
                             double(s.maximum), s.maxX, s.maxY);
}

QString MeanDeviationReport(const TImageStatistics& s)
{
    return QString::asprintf("Mean = %f\nStdv = %.2f\n", double(s.mean), double(s.deviation));
}

QString AllStatisticsReport(const TImageStatistics& s)
{
    return MinMaxReport(s) + MeanDeviationReport(s) + QString::asprintf("Sum = %.2f\n", double(s.sum));
}
