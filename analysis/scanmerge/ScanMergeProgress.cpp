#include "analysis/scanmerge/ScanMergeData.h"

#include <iostream>

void TScanMergeProgress::Send(const QString& message, bool result) const
{
    if (texts) {
        texts(message, result);
        return;
    }
    std::ostream& out = text ? *text : std::cout;
    // Formatted here: the stream's own number format is never changed.
    out << message.toStdString();
    out.flush();
}
