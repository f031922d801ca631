/*
 * Calculates the magnetic vector potential of a simulation's specimen twice, as a projected map
 * and as a volume, and shows each in a window. ShowMagneticVectorPotential checks the specimen and
 * the sampling and then runs ShowMap and ShowVolume with the same moment direction and in-plane
 * sampling. Each helper allocates its array, fills it, wraps it in an image and displays that. An
 * image that got no window is deleted again and reported as an error.
 */
#include "simulation/windows/MagneticPotentialStep.h"

#include "simulation/engine/PotentialDriver.h"

#include <memory>
#include <new>

#include "image/TArray.h"
#include "image/TImage.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/magnetic/SpecimenMagnetic.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"

namespace magnetic_step {

// The projected map as an image of the cell a x b in Angstrom, the right way up.
bool ShowMap(TSpecimen& specimen, int w, int h, const QString& name, QString& error)
{
    TArray map(w, h, TArray::kReal);
    if (!map.HasData()) {
        error = QStringLiteral("Failed to allocate requested memory");
        return false;
    }
    if (!CalculateProjectedMagneticVectorPotential(specimen, kMagneticMomentDirection, map, error))
        return false;
    auto image = std::make_unique<TImage>(map, 90.0f);
    // Cell edge over pixel count gives the length of one pixel: 4 Angstrom over 256 columns is
    // 0.015625. The scale has to be in place before AdjustSampling and the unit strings use it.
    image->SetScale(float(specimen.a) / float(w), float(specimen.b) / float(h));
    image->SetCalibrationUnit(1);
    image->UpdateUnitStrings();
    image->AdjustSampling();
    image->FlipVertical();
    image->SetName(QStringLiteral("Projected Magnetic Vector Potential of ") + name);
    // From here the unique_ptr no longer owns the image: a displayed one stays alive with its
    // window, so the failure branch below has to delete it by hand.
    TImage* shown = image.release();
    shown->Display();
    if (!shown->GetWindow()) {
        delete shown; // nobody could show it
        error = QStringLiteral("The magnetic vector potential could not be shown");
        return false;
    }
    return true;
}

// The volume over the cell a x b x c.
bool ShowVolume(TSpecimen& specimen, int w, int h, int d, const QString& name, QString& error)
{
    std::unique_ptr<TArray3D> volume;
    // A volume grows with w x h x d and may not fit in memory, so a failed allocation is caught
    // and turned into the message below instead of leaving the command as an exception.
    try {
        volume = std::make_unique<TArray3D>(w, h, d, TArray3D::kReal);
    } catch (const std::bad_alloc&) {
        volume.reset();
    }
    if (!volume || !volume->Data()) {
        error = QStringLiteral("Failed to allocate requested memory");
        return false;
    }
    if (!CalculateMagneticVectorPotentialVolume(specimen, kMagneticMomentDirection, *volume, error))
        return false;
    auto image = std::make_unique<TImage3D>(*volume);
    // Frees the calculated array before the display needs memory of its own. The image must
    // therefore not refer to the array after its construction.
    volume.reset();
    image->SetPhysicalSize(float(specimen.a), float(specimen.b), float(specimen.c));
    image->SetUnits(1);
    const QString title = QStringLiteral("Magnetic Vector Potential of ") + name;
    image->SetName(title);
    // The section image carries a name of its own, so the title is set on both.
    if (TSectionImage* section = image->GetSectionImage())
        section->SetName(title);
    TImage3D* shown = image.release();
    TSectionImage* section = shown->Display();
    // Either a missing section or a section without a window counts as failure. Deleting the
    // volume image is then up to this function, as ownership was released above.
    if (!section || !section->GetWindow()) {
        delete shown;
        error = QStringLiteral("The magnetic vector potential could not be shown");
        return false;
    }
    return true;
}

} // namespace magnetic_step

bool ShowMagneticVectorPotential(TSimulation& sim, QString& error)
{
    TSpecimen* specimen = sim.mSpecimen;
    if (!specimen) {
        error = QStringLiteral("The simulation has no specimen");
        return false;
    }
    // The volume has the depth the potential calculation cuts into slices: whole
    // thickness steps.
    const int w = sim.mSamplingWidth, h = sim.mSamplingHeight,
              d = std::max(1, AdjustedVolumeDepth(int(sim.mSamplingDepth), sim.mThicknessSlices));
    if (w <= 0 || h <= 0) {
        // A message left by the sampling step says more than the general text, so it is preferred
        // when there is one.
        error = sim.mSamplingMessage.isEmpty() ? QStringLiteral("The simulation has no sampling") : sim.mSamplingMessage;
        return false;
    }
    const QString name = sim.mBaseName.isEmpty() ? QStringLiteral("the specimen") : sim.mBaseName;
    // The map comes first and the volume is calculated only if it succeeded. When the volume
    // fails, the map already shown stays open although the result is false.
    return magnetic_step::ShowMap(*specimen, w, h, name, error) &&
           magnetic_step::ShowVolume(*specimen, w, h, d, name, error);
}
