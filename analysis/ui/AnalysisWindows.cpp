#include "analysis/ui/AnalysisWindows.h"

#include "analysis/ui/alignment/ImageSeriesAlignmentCommand.h"
#include "analysis/ui/alignment/TAlignImageSeriesDialog.h"
#include "analysis/ui/phasealign/TPhaseAlignImageStackWindow.h"
#include "app/window/ApplicationCommands.h"

void InstallAnalysisWindows()
{
    RegisterApplicationCommand("actionAlign_Image_Series", [] { DoAlignImageSeries(); });
    SetImageSeriesDialogRunner(&RunAlignImageSeriesDialog);
    InstallPhaseAlignStackWindow();
}
