#include "analysis/ui/AnalysisWindows.h"

#include "analysis/ui/alignment/ImageSeriesAlignmentCommand.h"
#include "app/window/ApplicationCommands.h"

void InstallAnalysisWindows()
{
    RegisterApplicationCommand("actionAlign_Image_Series", [] { DoAlignImageSeries(); });
}
