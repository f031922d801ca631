#include "analysis/alignment/ImageSeriesAlignment.h"
#include "analysis/ui/AnalysisWindows.h"
#include "refinement/ui/RefinementCommands.h"
#include "app/ScriptSimulationWindows.h"
#include "app/services/AppGlobals.h"
#include "app/QuorelApplication.h"
#include "app/CrystalReciprocalLattice.h"
#include "app/DarkLookAtStart.h"
#include "app/MicroscopeSettings.h"
#include "app/window/StackWindowSeams.h"
#include "microscope/ui/MicroscopeWindows.h"
#include "app/floating/ControlWindow.h"
#include "app/floating/FloatingWindows.h"
#include "app/floating/ImageControlWindow.h"
#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/log/LogWindow.h"
#include "core/platform/DarkTheme.h"
#include "core/ui/CoreWindowSeams.h"
#include "crystal/model/AtomTypes.h"
#include "crystal/ui/CrystalWindowSeams.h"
#include "diffraction/ui/DiffractionWindows.h"
#include "image/ui/ImageContextMenu.h"
#include "image/FFTWisdom.h"
#include "imagewindow/dialogs/TImageEditDialog.h"
#include "imagewindow/calculator/TImageCalculator.h"
#include "imagewindow/dialogs/TCreateNewImageDialog.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/ui/InstallOverlays.h"
#include "plots/PlotWindows.h"
#include "reconstruction/ui/ReconstructionCommands.h"
#include "refinement/ui/StructureRefinementCommand.h"
#include "reconstruction/ui/aberration/AberrationCommands.h"
#include "reconstruction/ui/propagation/PropagationCommands.h"
#include "script/ui/TScriptWindow.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/windows/SimulationWindows.h"
#include "view3d/SurfaceWindows.h"
#include "view3d/VolumeWindows.h"
#include "tomography/ui/TBackPropagateTomographyWindow.h"
#include "cif/CifDictionaries.h"
#include "diffraction/ui/QuantifyDiffractionWindows.h"
#include "analysis/ui/symmetry/InstallSymmetryWindows.h"
#include "analysis/ui/gpa/InstallGeometricPhaseAnalysis.h"
#include "analysis/ui/scanmerge/TScanMergeProgressWindow.h"
#include "core/Alerts.h"
#include "core/numerics/Random.h"
#include <QTimer>

int main(int argc, char* argv[])
{
    // Resources are linked in; high-DPI scaling is always on in Qt 6.
    int code = 0;
    {
        // The window layer's handlers behind the headless seams come first.
        InstallCoreWindowSeams();
        InstallImageContextMenu();
        InstallCrystalWindowSeams();
        InstallDiffractionWindowSeams();
        InstallCrystalReciprocalLattice();
        InstallImageWindows();
        InstallImageEditDialog();
        InstallImageCalculator();
        RegisterNewImageCommand(&RunNewImageCommand);
        InstallScriptWindows();
        RegisterNewScriptCommand(&RunNewScriptCommand);
        InstallSurfaceWindows();
        InstallVolumeWindows();
        InstallTomographyWindows();
        InstallPlotWindows();
        InstallQuantifyDiffractionWindows();
        InstallSymmetryWindows();
        InstallGeometricPhaseAnalysis();
        InstallScanDistortionCorrection();
        InstallOverlays();
        InstallAlignmentSeams();
        InstallAnalysisWindows();
        InstallRefinementWindows();
        InstallStructureRefinementCommand();
        InstallStackWindowSeams();
        InstallMicroscopeSeams();
        InstallMicroscopeWindows({&gMicroscopeList, &gDefaultMicroscope, &gReconstructionMicroscope, &SaveDefaultMicroscope});
        InstallSimulationWindows();
        InstallScriptSimulationWindows();
        InstallReconstructionWindows();
        InstallAberrationWindows();
        InstallPropagationWindows();
        // The simulation dialogs reach the phase-plate editor, the defined microscopes
        // and, for the crystal's slice export, the slice count dialog.
        SetMicroscopeDialogRunner(&RunPhasePlateEditorForCell);
        SetMicroscopeListProvider([] { return gMicroscopeList; });
        InstallSliceCountDialog();
        TQuorelApplication app(argc, argv);
        // The dark look, when chosen or asked for by the desktop, before any window.
        ApplyDarkLookAtStart();
        // Element radii and colours of the crystal views; alerts need the application.
        LoadCovalentRadii();
        // Transform plans measured in earlier runs; the settings folder needs the application's name.
        InstallFFTWisdom();
        (new TToolWindow(nullptr))->show();
        CreateSimulationControlWindow()->show();
        (new TInfoWindow(nullptr))->show();
        (new TImageControlWindow(nullptr))->show();
        ShowLogWindow();
        // The CIF dictionaries reach the user's data folder (failed copies are logged).
        for (const QString& line : InstallCifDictionaries())
            AppendToLog(line);
        // Widths and the column now, before a document opens; again once the
        // window system has framed the windows (its title bars are known then).
        ArrangeFloatingWindows();
        QTimer::singleShot(250, &app, &ArrangeFloatingWindows);
        // The empty display window of the start: results and crystal views go there.
        ShowStartupDisplayWindow();
        // Random numbers (the program's own generator and the runtime's) from the clock.
        SeedRandomGenerators();
        // --quit starts and leaves cleanly (smoke tests).
        if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--quit"))
            QTimer::singleShot(0, &app, &TQuorelApplication::quitApplication);
        app.OpenCommandLineFileWhenShown();
        code = app.exec();
    }
    return code;
}
