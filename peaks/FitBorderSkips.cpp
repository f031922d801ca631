#include "peaks/FitBorderSkips.h"

#include <QString>

#include "core/Alerts.h"

// Skipped peaks keep their unfitted positions beside the fitted ones; without
// this line a list would read as fitted throughout.
void LogPeaksSkippedAtTheBorder(int skipped, int offered, int margin, const char* what)
{
    if (skipped <= 0)
        return;
    AppendToLog(QStringLiteral("%1 of %2 %3 were not fitted: they lie within %4 pixels of the image border, where "
                               "the fit box would reach past it\n")
                    .arg(skipped)
                    .arg(offered)
                    .arg(QLatin1String(what))
                    .arg(margin));
}
