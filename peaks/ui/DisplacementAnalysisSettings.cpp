/*
 * Returns one shared settings object, built with its defaults on first use.
 */
#include "peaks/ui/DisplacementAnalysisSettings.h"

TDisplacementAnalysisSettings& DisplacementAnalysisSettings()
{
    static TDisplacementAnalysisSettings settings;
    return settings;
}
