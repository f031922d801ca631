#include "simulation/windows/DisplayLiveControl.h"

#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "crystal/model/TCrystal.h"
#include "diffraction/TDiffractionPattern.h"
#include "image/ImageEventSeams.h"
#include "microscope/ui/MicroscopeWindows.h"
#include "microscope/ui/TLiveMicroscopeControlWindow.h"
#include "simulation/engine/ExitWaveOutputSettings.h"
#include "simulation/engine/LiveArrays.h"
#include "simulation/engine/LiveImage.h"
#include "simulation/engine/SimulatedRecords.h"
#include "simulation/engine/TSImage.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/windows/SimulationResults.h"
#include "simulation/windows/TDisplayWindow.h"
#include "simulation/windows/TSimulationControlWindow.h"

#include <QScreen>
#include <algorithm>

namespace DisplayLiveControlHelpers {

TLiveBinding BindingFor(TSImage* image)
{
    TLiveBinding b;
    TLiveImage* live = image->Live();
    TSimulation* sim = live ? live->Simulation() : nullptr;
    if (!sim || !image->LiveMicroscope())
        return b;
    b.microscope = image->LiveMicroscope();
    b.title = image->GetName();
    b.currentTitle = [image] { return image->GetName(); };
    b.infoKind = image->GetInfo() ? image->GetInfo()->GetKind() : kRecordImage;
    b.layeredSimulation = sim->mLayered;
    b.thickness = live->Thickness();
    b.sliceThickness = sim->mSliceThickness;
    b.tilt = {sim->mLaueCircle[0], sim->mLaueCircle[1], sim->mLaueCircle[2], sim->mLaueCircle[3]};
    if (sim->mSpecimen)
        CrystalCellGeometry(*sim->mSpecimen, b.cell);
    // The image outlives no binding: its destructor unbinds the window first.
    b.recompute = [image](const TMicroscope&, QString& error) { return image->RecalculateForMicroscope(error); };
    b.setThickness = [image](double t, QString& error) { return image->RecalculateForThickness(float(t), error); };
    b.setTilt = [image](const TLiveTiltRecord& r, QString& error) {
        const double record[4] = {r.h0, r.k0, r.tilt, r.azimuth};
        return image->RecalculateForTilt(record, error);
    };
    b.spectrum = [image]() -> const TArray* {
        TSimulation* s = image->Live() ? image->Live()->Simulation() : nullptr;
        TLiveArrays* arrays = s ? s->LiveArrays() : nullptr;
        return arrays ? &arrays->spectrum : nullptr;
    };
    return b;
}

// Binds the one live window to a picture that has its live copy: the copy
// takes the exit-wave output options, and a new window sits right of the
// front display window, on the screen.
void BindLiveWindow(TSImage* image)
{
    if (!image->Live())
        return;
    // Live exit waves are limited and their phases ranged as the palette shows them.
    const TExitWaveOutputSettings& settings = ExitWaveOutputSettings();
    image->Live()->SetOptions({settings.bandLimited, settings.bandLimit, settings.phaseZeroToTwoPi});
    const bool fresh = TLiveMicroscopeControlWindow::Current() == nullptr;
    TWindow* live = ShowLiveMicroscopeControl(BindingFor(image));
    if (TDisplayWindow* front = FrontDisplayWindow(); live && fresh && front && front->screen()) {
        const QRect at = front->geometry(), screen = front->screen()->availableGeometry();
        live->move(std::min(screen.right() + 1 - live->frameGeometry().width(), at.left() + at.width()), at.top());
    }
}

// Makes the picture's live copy from `sim` when it has none, then opens the
// window the way every caller does. Without a simulation nothing happens.
bool Show(TSImage* image, TSimulation* sim, QString& error)
{
    if (!image->Live()) {
        if (!sim)
            return true;
        if (!image->PrepareLive(*sim, error))
            return false;
    }
    return ShowLiveMicroscopeControlWindow(image, error);
}

void ShowFromContextMenu(TImage* image)
{
    auto* simage = dynamic_cast<TSImage*>(image);
    if (!simage)
        return;
    auto* window = dynamic_cast<TDisplayWindow*>(image->GetWindow());
    TSimulation* sim = window ? window->Simulation() : CurrentSimulation();
    QString error;
    if (!Show(simage, sim, error))
        ShowAlert(error);
}

// The list's first object when it is a diffraction pattern without a
// simulation of its own: 'Live' gives it a copy of the current one.
TDiffractionPattern* PatternWithoutSimulation(const TDisplayObjectList* list)
{
    auto* pattern = dynamic_cast<TDiffractionPattern*>(list ? list->GetHead() : nullptr);
    return pattern && !pattern->OwnSimulation() ? pattern : nullptr;
}

} // namespace DisplayLiveControlHelpers

bool CanRunDisplayLiveControl(const TDisplayObjectList* list)
{
    if (!list)
        return false;
    if (DisplayLiveControlHelpers::PatternWithoutSimulation(list) && CurrentSimulation())
        return true;
    TObject* selected = list->FindSelected();
    return selected && selected->GetType() == 'simg'
           && !(selected->GetInfo() && selected->GetInfo()->GetKind() == kRecordPotential);
}

bool RunDisplayLiveControl(TDisplayWindow& window, QString& error)
{
    TDisplayObjectList* list = window.DisplayObjects();
    auto* image = dynamic_cast<TSImage*>(list ? list->FindSelected() : nullptr);
    if (TDiffractionPattern* pattern = DisplayLiveControlHelpers::PatternWithoutSimulation(list)) {
        const bool given = pattern->EnsureSimulation(CurrentSimulation());
        if (!image) {
            if (!given)
                error = QStringLiteral("No simulation is open");
            return given;
        }
    }
    if (!image) {
        error = QStringLiteral("Select a simulated image first");
        return false;
    }
    if (window.IsCalculating()) {
        error = QStringLiteral("The simulation is being calculated");
        return false;
    }
    return DisplayLiveControlHelpers::Show(image, window.Simulation(), error);
}

void InstallDisplayLiveControl()
{
    TSImageSeams seams = SImageSeams();
    seams.currentSimulation = [] { return CurrentSimulation(); };
    seams.showLiveControl = &DisplayLiveControlHelpers::BindLiveWindow;
    seams.imageGoing = [](TSImage* image) { LiveMicroscopeImageDeleted(image->LiveMicroscope()); };
    // An overlay without its own tile counts takes the control palette's "# Unit Cells".
    seams.paletteUnitCells = [](int& nx, int& ny) {
        TSimulationControlWindow* palette = SimulationControlWindow();
        if (!palette)
            return false;
        palette->ReadUnitCells(nx, ny);
        return true;
    };
    SetSImageSeams(seams);
    TImageEventHooks hooks = ImageEventHooks();
    hooks.showLiveMicroscopeControl = &DisplayLiveControlHelpers::ShowFromContextMenu;
    SetImageEventHooks(hooks);
}
