/*
 * Runs the program's window and command installers in one call, clears a list of commands
 * afterwards, and counts visible windows that are not TWindow. A test calls InstallProgramLayers
 * before it triggers actions and RemoveProgramCommands when it is done. The removal covers command
 * registrations and one command rule; it does not touch anything else the installers set up, so
 * that outlasts the test.
 */
#pragma once
// What the menu walks need of the program as it starts: the layers main()
// installs behind the menus, and the windows other than document windows
// that a command may show.
#include <QApplication>
#include <QWidget>

#include "analysis/alignment/ImageSeriesAlignment.h"
#include "analysis/ui/symmetry/InstallSymmetryWindows.h"
#include "analysis/ui/AnalysisWindows.h"
#include "analysis/ui/gpa/InstallGeometricPhaseAnalysis.h"
#include "analysis/ui/scanmerge/TScanMergeProgressWindow.h"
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
#include "tomography/ui/TBackPropagateTomographyWindow.h"
#include "view3d/VolumeWindows.h"
#include "reconstruction/ui/aberration/AberrationCommands.h"
#include "refinement/ui/RefinementCommands.h"
#include "refinement/ui/StructureRefinementCommand.h"
#include "reconstruction/ui/propagation/PropagationCommands.h"

namespace testsupport {

inline void InstallProgramLayers()
{
    InstallImageWindows();
    InstallDiffractionWindowSeams();
    InstallCrystalReciprocalLattice();
    InstallPlotWindows();
    InstallQuantifyDiffractionWindows();
    InstallSymmetryWindows();
    InstallGeometricPhaseAnalysis();
    InstallScanDistortionCorrection();
    InstallViewAsCommands();
    // ChoosePaletteTool in ViewInput.h builds its palette on the first call and keeps it for the
    // process, so the overlays have to be installed before that call.
    InstallOverlays();
    InstallAlignmentSeams();
    InstallAnalysisWindows();
    // The microscope windows get the addresses of the program's globals, so a test that changes
    // those objects changes what the windows are given. The last entry is a callback that does
    // nothing.
    InstallMicroscopeWindows({&gMicroscopeList, &gDefaultMicroscope, &gReconstructionMicroscope, [] {}});
    InstallImageCalculator();
    RegisterNewImageCommand(&RunNewImageCommand);
    InstallVolumeWindows();
    InstallTomographyWindows();
    InstallReconstructionWindows();
    InstallAberrationWindows();
    InstallRefinementWindows();
    InstallStructureRefinementCommand();
    InstallPropagationWindows();
}

// Takes back the application commands those layers registered, so the tests
// that follow in the same program meet the menus without them.
inline void RemoveProgramCommands()
{
    // An empty handler under the same action name takes the place of the installed one. The names
    // are matched as text, so a command that a layer adds later stays registered until its name is
    // listed here too.
    for (const char* action : {"actionDraw_2D_CTF", "actionShowMicroscopes", "actionShowDefaultMicroscope",
                               "actionFindFocusFromImageSeries", "actionImage_Calculator", "actionNew_Image",
                               "actionGerchberg_Saxton", "actionShiske_Filter_Restoration",
                               "actionLow_Resolution_TIE_Method", "actionAlign_Image_Series",
                               "actionLoad_Experimental_Image", "actionLoad_Sigma_Image",
                               "actionExperimental_Image_Front_Image", "actionCompare_2Images",
                               "actionCompare_Image_Simulation", "actionCompare_XW_Amplitude_Simulation",
                               "actionCompare_XW_Phase_Simulation", "actionRefine_Parameters"})
        RegisterApplicationCommand(action, {});
    // This command also has a rule, held apart from its handler, so clearing the handler alone
    // would leave the rule behind.
    SetApplicationCommandRule("actionRefine_Parameters", {});
}

// Visible top-level windows that are not document windows (browsers,
// palettes, lists).
inline int OtherWindowsShown()
{
    int n = 0;
    // Qt lists hidden top-level widgets too, hence the visibility test. One shown TWindow, one
    // shown palette and one hidden dialog give 1.
    for (QWidget* top : QApplication::topLevelWidgets())
        n += top->isVisible() && !dynamic_cast<TWindow*>(top) ? 1 : 0;
    return n;
}

} // namespace testsupport
