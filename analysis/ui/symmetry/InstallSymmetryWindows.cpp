/*
 * Registers callbacks through which lower layers open the symmetry windows or change an image's
 * origin without depending on these classes. It must run before those commands are used.
 */
#include "analysis/ui/symmetry/InstallSymmetryWindows.h"

#include "analysis/ui/symmetry/TChangeOriginDialog.h"
#include "analysis/ui/symmetry/TCrystallographicFourierAnalysisWindow.h"
#include "analysis/ui/symmetry/TCrystallographicImageProcessingWindow.h"
#include "analysis/ui/symmetry/TSymTransformWindow.h"
#include "imagewindow/SymmetryCommands.h"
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
    // A document without a crystal opens nothing. The transform window is shown here, whereas the
    // two windows above are only constructed.
    SetSymmetryTransformOpener([](const TSimulationDocument& document) {
        if (document.Crystal())
            (new TSymTransformWindow(*document.Crystal()))->show();
    });
}
