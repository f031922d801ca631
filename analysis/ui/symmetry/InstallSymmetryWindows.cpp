#include "analysis/ui/symmetry/InstallSymmetryWindows.h"

#include <QFileInfo>

#include "analysis/ui/symmetry/TChangeOriginDialog.h"
#include "analysis/ui/symmetry/TCrystallographicFourierAnalysisWindow.h"
#include "analysis/ui/symmetry/TCrystallographicImageProcessingWindow.h"
#include "analysis/ui/symmetry/TSymTransformWindow.h"
#include "core/DefaultFolder.h"
#include "imagewindow/SymmetryCommands.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/SymmetryTransformSeam.h"
#include "simulation/engine/TSimulationDocument.h"

void InstallSymmetryWindows()
{
    SetCrystallographicProcessor([](TImage* copy, bool processingWindow) {
        if (processingWindow)
            new TCrystallographicImageProcessingWindow(copy);
        else
            new TCrystallographicFourierAnalysisWindow(copy);
    });
    SetImageOriginChanger([](TImage& image) { return ChangeImageOrigin(&image); });
    SetSymmetryTransformOpener([](const TSimulationDocument& document) {
        if (!document.Crystal())
            return;
        // The export's microscope line: the document's microscope, or the defaults.
        TTransformExportSettings settings;
        if (const TMicroscope* m = document.Microscope()) {
            settings.microscopeName = QString::fromStdString(m->name);
            settings.csMillimetres = double(m->cs3) * 1e-7;
            settings.focusSpread = m->focusSpread;
            settings.divergenceMrad = double(m->divergence) * 1000.0;
            settings.voltage = m->voltage;
        }
        const QString folder = document.path.isEmpty() ? gDefaultImageFolder : QFileInfo(document.path).absolutePath();
        (new TSymTransformWindow(*document.Crystal(), settings, folder))->show();
    });
}
