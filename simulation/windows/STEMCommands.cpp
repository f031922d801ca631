#include "simulation/windows/STEMCommands.h"

#include <memory>

#include <QAction>
#include <QFileInfo>

#include "core/Alerts.h"
#include "image/TImage.h"
#include "microscope/TMicroscope.h"
#include "simulation/dialogs/STEMInputDialog.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/stemcbed/TSTEMParameters.h"
#include "simulation/stemcbed/TSTEMResult.h"
#include "simulation/windows/TDisplayWindow.h"
#include "simulation/windows/STEMOutputWindow.h"
#include "simulation/windows/SimulationResultImages.h"

namespace STEMCommandsParts {

std::unique_ptr<TImage> ImageOf(const TSTEMResultImage& shown)
{
    auto image = std::make_unique<TImage>(shown.array, shown.cellAngle);
    if (shown.width > 0 && shown.height > 0) {
        image->SetScale(float(shown.width / shown.array.Width()), float(shown.height / shown.array.Height()));
        image->SetCalibrationUnit(1);
        image->UpdateUnitStrings();
    }
    if (shown.oversample > 1)
        image->Oversample(shown.oversample);
    if (!shown.name.isEmpty())
        image->SetName(shown.name);
    return image;
}

} // namespace STEMCommandsParts

void ConnectSTEMCommand(TDisplayWindow& window)
{
    if (QAction* a = window.FindAction("actionCalculate_STEM_Images"))
        QObject::connect(a, &QAction::triggered, &window, [&window] { window.handleCommand(int('stem')); });
}

bool PrepareSTEMCommand(TDisplayWindow& window)
{
    TSimulation* sim = window.Simulation();
    if (!sim)
        return false;
    if (!sim->mSTEMParameters)
        sim->mSTEMParameters = std::make_shared<TSTEMParameters>();
    TSTEMParameters& p = *sim->mSTEMParameters;
    if (sim->mMicroscope)
        p.microscope = *sim->mMicroscope;
    p.simulation = sim;
    const QString title =
        QStringLiteral("Calculate STEM Images for ") + QFileInfo(sim->mDocumentPath).completeBaseName();
    return RunSTEMInputDialog(p, title, &window);
}

void ShowSTEMResults(TDisplayWindow& window)
{
    using namespace STEMCommandsParts;
    TSimulation* sim = window.Simulation();
    if (!sim || !sim->mSTEMResult)
        return;
    const std::shared_ptr<TSTEMResult> result = std::move(sim->mSTEMResult);
    for (const TSTEMResultStack& shown : result->stacks) {
        std::vector<std::unique_ptr<TImage>> images;
        for (const TSTEMResultImage& section : shown.sections)
            images.push_back(ImageOf(section));
        DisplayResultStack(shown.name, std::move(images));
    }
    if (result->rings && !result->rings->volumes.empty()) {
        auto* output = new TSTEMOutputWindow(result->rings, QStringLiteral("Calculated STEM Images for ") +
                                                                QFileInfo(sim->mDocumentPath).completeBaseName());
        output->move(180, 180);
        output->show();
    }
    for (const TSTEMResultImage& shown : result->images) {
        std::unique_ptr<TImage> image = ImageOf(shown);
        image->Display();
        image.release();  // its window owns it now
    }
    if (!result->note.isEmpty())
        ShowAlert(result->note);
}
