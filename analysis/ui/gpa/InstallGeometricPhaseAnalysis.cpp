/*
 * Registers an opener that refuses an unusable region with an alert and otherwise shows a new
 * analysis window, which deletes itself on close, so nothing here keeps the pointer.
 */
#include "analysis/ui/gpa/InstallGeometricPhaseAnalysis.h"

#include "analysis/gpa/GeometricPhaseState.h"
#include "analysis/ui/gpa/TGeometricPhaseAnalysisWindow.h"
#include "core/Alerts.h"
#include "imagewindow/AnalysisWindowOpeners.h"

void InstallGeometricPhaseAnalysis()
{
    SetGeometricPhaseOpener([](const TImage& region) {
        // An image the analysis cannot take opens no window.
        QString message;
        if (!GeometricPhaseImageUsable(region, &message)) {
            ShowAlert(message);
            return;
        }
        (new TGeometricPhaseAnalysisWindow(region))->show();
    });
}
