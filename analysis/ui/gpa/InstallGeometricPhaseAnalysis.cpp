#include "analysis/ui/gpa/InstallGeometricPhaseAnalysis.h"

#include "analysis/ui/gpa/TGeometricPhaseAnalysisWindow.h"
#include "imagewindow/AnalysisWindowOpeners.h"

void InstallGeometricPhaseAnalysis()
{
    SetGeometricPhaseOpener([](const TImage& region) { (new TGeometricPhaseAnalysisWindow(region))->show(); });
}
