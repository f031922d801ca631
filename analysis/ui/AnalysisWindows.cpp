#include "analysis/ui/AnalysisWindows.h"

#include "analysis/ui/alignment/ImageSeriesAlignmentCommand.h"
#include "analysis/ui/comparison/ComparisonCommands.h"
#include "analysis/ui/maxent/MaxEntCommands.h"
#include "analysis/ui/alignment/TAlignImageSeriesDialog.h"
#include "analysis/ui/phasealign/TPhaseAlignImageStackWindow.h"
#include "app/window/ApplicationCommands.h"
#include "imagewindow/MaxEntCommandSeam.h"

void InstallAnalysisWindows()
{
    RegisterApplicationCommand("actionAlign_Image_Series", [] { DoAlignImageSeries(); });
    SetMaxEntCommands(&MaximumEntropyDeconvolution, &WPOMaximumEntropyDeconvolution);
    RegisterApplicationCommand("actionLoad_Experimental_Image", [] { LoadExperimentalImage(); });
    RegisterApplicationCommand("actionLoad_Sigma_Image", [] { LoadSigmaImage(); });
    RegisterApplicationCommand("actionExperimental_Image_Front_Image", [] { UseFrontImageAsExperimentalImage(); });
    RegisterApplicationCommand("actionCompare_2Images", [] { DoCompareTwoImages(); });
    // The comparisons with a simulation check their rule again: the menu may
    // have been opened before the simulation window closed.
    RegisterApplicationCommand("actionCompare_Image_Simulation", [] {
        if (CanCompareWithSimulation())
            DoCompareImageWithSimulation();
    });
    RegisterApplicationCommand("actionCompare_XW_Amplitude_Simulation", [] {
        if (CanCompareWithSimulation())
            DoCompareWavesWithSimulation(0);
    });
    RegisterApplicationCommand("actionCompare_XW_Phase_Simulation", [] {
        if (CanCompareWithSimulation())
            DoCompareWavesWithSimulation(1);
    });
    // The same commands as codes sent to the application (scripts): no rule is
    // checked first, each reports why it cannot run.
    RegisterApplicationCodeHandler('comp', [] { DoCompareImageWithSimulation(); });
    RegisterApplicationCodeHandler('cxwa', [] { DoCompareWavesWithSimulation(0); });
    RegisterApplicationCodeHandler('cxwp', [] { DoCompareWavesWithSimulation(1); });
    RegisterApplicationCodeHandler('uxpi', [] { UseFrontImageAsExperimentalImage(); });
    SetImageSeriesDialogRunner(&RunAlignImageSeriesDialog);
    InstallPhaseAlignStackWindow();
}
