#pragma once
// What the menu walks need of the program as it starts: the layers main()
// installs behind the menus, and the windows other than document windows
// that a command may show.
#include <QApplication>
#include <QWidget>

#include "analysis/alignment/ImageSeriesAlignment.h"
#include "analysis/ui/AnalysisWindows.h"
#include "app/MicroscopeSettings.h"
#include "app/QuorelApplication.h"
#include "app/CrystalReciprocalLattice.h"
#include "app/ViewAs.h"
#include "app/window/ApplicationCommands.h"
#include "app/window/TWindow.h"
#include "diffraction/ui/DiffractionWindows.h"
#include "diffraction/ui/QuantifyDiffractionWindows.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/calculator/TImageCalculator.h"
#include "imagewindow/dialogs/TCreateNewImageDialog.h"
#include "microscope/ui/MicroscopeWindows.h"
#include "overlays/ui/InstallOverlays.h"
#include "plots/PlotWindows.h"
#include "reconstruction/ui/ReconstructionCommands.h"
#include "reconstruction/ui/aberration/AberrationCommands.h"

namespace testsupport {

inline void InstallProgramLayers()
{
    InstallImageWindows();
    InstallDiffractionWindowSeams();
    InstallCrystalReciprocalLattice();
    InstallPlotWindows();
    InstallQuantifyDiffractionWindows();
    InstallViewAsCommands();
    InstallOverlays();
    InstallAlignmentSeams();
    InstallAnalysisWindows();
    InstallMicroscopeWindows({&gMicroscopeList, &gDefaultMicroscope, &gReconstructionMicroscope, [] {}});
    InstallImageCalculator();
    RegisterNewImageCommand(&RunNewImageCommand);
    InstallReconstructionWindows();
    InstallAberrationWindows();
}

// Takes back the application commands those layers registered, so the tests
// that follow in the same program meet the menus without them.
inline void RemoveProgramCommands()
{
    for (const char* action : {"actionDraw_2D_CTF", "actionShowMicroscopes", "actionShowDefaultMicroscope",
                               "actionFindFocusFromImageSeries", "actionImage_Calculator", "actionNew_Image",
                               "actionGerchberg_Saxton", "actionShiske_Filter_Restoration",
                               "actionLow_Resolution_TIE_Method", "actionAlign_Image_Series"})
        RegisterApplicationCommand(action, {});
}

// Visible top-level windows that are not document windows (browsers,
// palettes, lists).
inline int OtherWindowsShown()
{
    int n = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        n += top->isVisible() && !dynamic_cast<TWindow*>(top) ? 1 : 0;
    return n;
}

} // namespace testsupport
