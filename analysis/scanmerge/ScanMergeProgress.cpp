#include "analysis/scanmerge/ScanMergeData.h"

#include <iostream>

void TScanMergeProgress::Write(const QString& message) const
{
    std::ostream& out = text ? *text : std::cout;
    // Formatted here: the stream's own number format is never changed.
    out << message.toStdString();
    out.flush();
}
