/*
 * Handles a STEM calculation on both sides of the worker run. PrepareSTEMCommand opens the input
 * dialog on the simulation's own parameters, and its answer decides whether the scan starts.
 * ShowSTEMResults later takes the result out of the simulation and opens windows for what it
 * holds: stacks first, then volumes, the ring volumes with their interactive window, single images
 * and last the note.
 */
#include "simulation/windows/STEMCommands.h"

#include <memory>

#include <QAction>
#include <QFileInfo>

#include "core/Alerts.h"
#include "image/TImage.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"
#include "microscope/TMicroscope.h"
#include "simulation/dialogs/STEMInputDialog.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/stemcbed/TSTEMParameters.h"
#include "simulation/stemcbed/TSTEMResult.h"
#include "simulation/windows/TDisplayWindow.h"
#include "simulation/windows/STEMOutputWindow.h"
#include "simulation/windows/STEMShownImage.h"
#include "simulation/windows/SimulationResultImages.h"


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
    // Created once and kept in the simulation, so a later call opens the dialog on the settings
    // left by the previous one.
    if (!sim->mSTEMParameters)
        sim->mSTEMParameters = std::make_shared<TSTEMParameters>();
    TSTEMParameters& p = *sim->mSTEMParameters;
    // The microscope is copied in again on each call, so changes made to it since the last scan
    // reach the dialog.
    if (sim->mMicroscope)
        p.microscope = *sim->mMicroscope;
    p.simulation = sim;
    const QString title =
        QStringLiteral("Calculate STEM Images for ") + QFileInfo(sim->mDocumentPath).completeBaseName();
    return RunSTEMInputDialog(p, title, &window);
}

void ShowSTEMResults(TDisplayWindow& window)
{
    TSimulation* sim = window.Simulation();
    if (!sim || !sim->mSTEMResult)
        return;
    // Moving the pointer out empties the simulation's slot: a second call returns early, and the
    // data lives until this function ends.
    const std::shared_ptr<TSTEMResult> result = std::move(sim->mSTEMResult);
    for (const TSTEMResultStack& shown : result->stacks) {
        std::vector<std::unique_ptr<TImage>> images;
        QString error;
        for (const TSTEMResultImage& section : shown.sections)
            if (auto image = MakeSTEMShownImage(section, error))
                images.push_back(std::move(image));
        DisplayResultStack(shown.name, std::move(images));
    }
    for (TSTEMResultVolume& shown : result->volumes) {
        if (!shown.voxels)
            continue;
        // The volume takes the computed voxels over: no second copy of them.
        auto* volume = new TImage3D(std::move(shown.voxels), shown.cellAngle);
        volume->SetName(shown.name);
        if (shown.width > 0 && shown.height > 0) {
            volume->SetPhysicalSize(float(shown.width), float(shown.height), float(shown.depth));
            volume->SetUnits(1);
        }
        volume->SetCurrentImage(0);
        TSectionImage* section = volume->Display();
        if (section)
            section->SetName(shown.name);
    }
    if (result->rings && !result->rings->volumes.empty()) {
        // The window shares ownership of the rings, which therefore outlive the result dropped
        // here.
        auto* output = new TSTEMOutputWindow(result->rings, QFileInfo(sim->mDocumentPath).completeBaseName());
        output->setGeometry(180, 180, 970, 684);
        output->show();
    }
    for (const TSTEMResultImage& shown : result->images) {
        QString error;
        std::unique_ptr<TImage> image = MakeSTEMShownImage(shown, error);
        if (!image) {
            ShowAlert(error);
            continue;
        }
        image->Display();
        image.release();  // its window owns it now
    }
    if (!result->note.isEmpty())
        ShowAlert(result->note);
}
