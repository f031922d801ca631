/*
 * Holds a wave or a volume and carries the analysis in depth: propagation through a range of focus
 * planes, changes to the voxel values, thinning of peaks, and conversion of peaks into atoms or
 * columns. fVolume is the working volume, fPropagated a separate copy of the values as propagated;
 * while fWorkingIsPropagated is set, fVolume plays both parts. KeepPropagatedValues therefore has
 * to run before voxels of such a volume are changed. UpdateExtrema must come before
 * UpdateValueRange, which turns the stored extrema into the shown range and the limits of the peak
 * search.
 */
#include "tomography/BackPropagation.h"
#include "tomography/VolumeCopies.h"
#include "tomography/VolumeRendering.h"
#include "core/Rounding.h"
#include "core/platform/PhysicalMemory.h"
#include "crystal/model/TAtom.h"
#include "crystal/model/TCrystal.h"
#include "image/CalibrationUnit.h"
#include "image/FiniteValues.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "reconstruction/aberration/WaveFocus.h"
#include "stack/ComplexExtremaAccumulator.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"
#include "tomography/BigBangObject.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>


// sections is a double so that a huge quotient of span and increment can be tested before it is
// converted to an int.
bool BackPropagationFits(int nx, int ny, double sections, QString* message)
{
    const double voxels = double(nx) * ny * sections;
    // The working volume, its as-propagated copy and the wave's transforms.
    const double bytes = 2.0 * voxels * 8.0;
    // 1024 x 1024 pixels in 100 sections are 104857600 voxels. Two complex volumes at 8 bytes a
    // voxel make 1600 MB, and the 209715200 floats of one volume stay below the 32-bit limit
    // tested next. The negated comparison also turns away a section count that is not a number.
    const double memory = double(PhysicalMemoryBytes());
    if (!(sections >= 1.0) || voxels * 2.0 > 2147483647.0 || bytes > memory) {
        *message = QStringLiteral("%1 sections of %2 x %3 pixels need %4 MB, more than the %5 MB of this computer's "
                                  "memory: choose a larger focus increment or fewer planes")
                       .arg(sections, 0, 'f', 0)
                       .arg(nx)
                       .arg(ny)
                       .arg(bytes / 1048576.0, 0, 'f', 0)
                       .arg(memory / 1048576.0, 0, 'f', 0);
        return false;
    }
    return true;
}

std::unique_ptr<TBackPropagation> TBackPropagation::OnWave(const TImage& wave, QString* message)
{
    if (!wave.HasPixels()) {
        *message = QStringLiteral("The wave has no pixels");
        return nullptr;
    }
    std::unique_ptr<TBackPropagation> b(new TBackPropagation);
    b->fWave = std::make_unique<TImage>(wave);
    if (!b->fWave->HasPixels()) {
        *message = QStringLiteral("Not enough memory for a copy of the wave");
        return nullptr;
    }
    // Lengths are kept in Angstrom, hence the factor 10 for nanometres. With another unit the
    // samplings keep their initial values.
    if (wave.GetCalibrationUnit() == kUnitAngstrom) {
        b->samplingX = wave.XScale();
        b->samplingY = wave.YScale();
    } else if (wave.GetCalibrationUnit() == kUnitNanometre) {
        b->samplingX = 10.0f * wave.XScale();
        b->samplingY = 10.0f * wave.YScale();
    }
    b->numSteps = RoundFloatToInt(std::fabs(b->endPlane - b->startPlane) / b->focusIncrement);
    // 0.5 / sampling is the Nyquist frequency, and the coarser direction decides. Samplings of 0.2
    // and 0.25 give 2.5 and 2.0, so gMax becomes 0.5.
    b->gMax = 0.25f * std::min(0.5f / b->samplingX, 0.5f / b->samplingY);
    b->UpdateValueRange();
    return b;
}

// Works on a copy, so the caller's volume is not touched by later changes. The focus planes are
// derived from the sections instead of the other way round, as there is no wave to propagate.
std::unique_ptr<TBackPropagation> TBackPropagation::OnVolume(const TImage3D& volume, QString* message)
{
    std::unique_ptr<TBackPropagation> b(new TBackPropagation);
    TImage3D* copy = CopyVolume(volume);
    if (!copy) {
        *message = QStringLiteral("Unable to allocate the 3D volume. You will not be able to  continue. Please close "
                                  "the window");
        return nullptr;
    }
    // The copy shows the quantity the original shows.
    if (volume.GetSectionImage() && copy->GetSectionImage())
        copy->GetSectionImage()->SetComplexDisplayMode(volume.GetSectionImage()->GetComplexDisplayMode());
    b->fVolume.reset(copy);
    // Sections are fence posts and steps the gaps between them: 5 sections have 4 steps. An empty
    // volume gives 0, not -1.
    b->numSteps = std::max(0, volume.Nz() - 1);
    b->samplingX = volume.SamplingX();
    b->samplingY = volume.SamplingY();
    b->samplingZ = volume.SamplingZ();
    if (volume.UnitCode() == kUnitAngstrom) {
        b->focusIncrement = b->samplingZ;
    } else if (volume.UnitCode() == kUnitNanometre) {
        b->samplingX *= 10.0f;
        b->samplingY *= 10.0f;
        b->samplingZ *= 10.0f;
        b->focusIncrement = b->samplingZ;
    } else if (b->numSteps > 0) {
        // Without a length unit the initial plane distance is spread over the steps. This reads
        // startPlane and endPlane, so they may be overwritten only afterwards.
        b->focusIncrement = std::fabs(b->endPlane - b->startPlane) / float(b->numSteps);
    }
    b->startPlane = 0.0f;
    b->endPlane = float(b->numSteps) * b->focusIncrement;
    if (b->samplingX > 0.0f && b->samplingY > 0.0f)
        b->gMax = 0.25f * std::min(0.5f / b->samplingX, 0.5f / b->samplingY);
    b->position = {volume.Nx() * 0.5, volume.Ny() * 0.5, 0.0};
    b->UpdateExtrema();
    b->UpdateValueRange();
    return b;
}

TBackPropagation::~TBackPropagation() = default;

// Ownership passes to this object, and the previous working volume is deleted.
void TBackPropagation::TakeVolume(TImage3D* volume) { fVolume.reset(volume); }

// Checks the input, fits the focus increment to a whole number of steps, propagates the wave into
// a volume and gathers the extrema on the way. The checks before the old volumes are released
// return with the working volume still in place.
bool TBackPropagation::PropagatePhase(QString* message)
{
    if (!fWave) {
        *message = QStringLiteral("There is no wave to propagate");
        return false;
    }
    // Every plane is a transform of the whole wave: one value that is not a
    // number would fill the volume with them.
    if (!ImageValuesFinite(*fWave, message))
        return false;
    const float span = std::fabs(endPlane - startPlane);
    // The comparisons are negated so that a value that is not a number fails them too.
    if (!(focusIncrement > 0.0f) || !std::isfinite(focusIncrement) || !std::isfinite(span) || !(span > 0.0f)) {
        *message = QStringLiteral("The starting and ending planes must differ and the focus increment must be a "
                                  "positive number");
        return false;
    }
    // The size is tested on the unrounded double first; only a ratio that passed is converted to
    // an int. The 1.0 added counts the starting plane.
    const double ratio = double(span) / focusIncrement;
    if (!BackPropagationFits(fWave->Width(), fWave->Height(), std::floor(ratio + 0.5) + 1.0, message))
        return false;
    const int n = RoundFloatToInt(span / focusIncrement);
    if (n < 1) {
        *message = QStringLiteral("The focus increment is larger than twice the distance between the planes");
        return false;
    }
    // The planes stay and the increment gives way: a span of 100 with an increment of 30 rounds to
    // 3 steps, so the increment becomes 33.33 and there are 4 sections.
    numSteps = n;
    focusIncrement = span / float(n);
    // s keeps its sign, because the planes may run downwards; the section spacing is its absolute
    // value.
    const float s = (endPlane - startPlane) / float(n);
    samplingZ = std::fabs(s);
    DeleteCrossSections();
    // A real wave propagates as a complex one of zero phase.
    std::unique_ptr<TImage> complexWave;
    const TImage* wave = fWave.get();
    if (!wave->IsComplex()) {
        complexWave = std::make_unique<TImage>(wave->Width(), wave->Height(), kPixelComplex32, nullptr, 90.0f);
        if (!complexWave->HasPixels()) {
            *message = QStringLiteral("Not enough memory for the wave");
            return false;
        }
        float* c = complexWave->GetData();
        const float* r = wave->GetData();
        for (std::int64_t i = 0; i < std::int64_t(wave->Width()) * wave->Height(); ++i)
            c[2 * i] = r[i];
        complexWave->SyncWithArray();
        // From here wave may point into complexWave, which has to live until the propagation is
        // done.
        wave = complexWave.get();
    }
    TWaveOptics optics;
    optics.kilovolts = voltage;
    optics.samplingX = samplingX;
    optics.samplingY = samplingY;
    const int sections = PropagatedSectionCount(startPlane, endPlane, s, message);
    if (sections < 1)
        return false;
    // A run after a run of the same size writes into the volume it already
    // has: fresh memory of that size costs more than the transforms.
    const auto fits = [&](const std::unique_ptr<TImage3D>& v) {
        // Reuse needs a complex volume of exactly this size with its data allocated. The working
        // volume is tried first, then the kept copy.
        return v && v->IsComplex() && v->GetData() && v->GetData()->IsComplex() && v->GetData()->Data()
            && v->Nx() == wave->Width() && v->Ny() == wave->Height() && v->Nz() == sections;
    };
    std::unique_ptr<TImage3D> volume;
    if (fits(fVolume))
        volume = std::move(fVolume);
    else if (fits(fPropagated))
        volume = std::move(fPropagated);
    // Both members are emptied before a new volume is allocated, so old and new are not held
    // together. A failure after this point leaves no working volume.
    fVolume.reset();
    fPropagated.reset();
    fWorkingIsPropagated = false;
    if (volume) {
        // The peaks of a reused volume belong to the values about to be overwritten.
        volume->DeletePeakList();
    } else {
        volume = std::make_unique<TImage3D>(wave->Width(), wave->Height(), sections, TArray3D::kComplex);
        if (!volume->GetData() || !volume->GetData()->Data()) {
            *message = QStringLiteral("Not enough memory for the back-propagated volume");
            return false;
        }
    }
    // The extrema of each section gathered while it is still in the cache.
    std::vector<TComplexExtremaAccumulator> extrema(static_cast<std::size_t>(sections));
    // Each section has its own accumulator, so the calls for different k share no state. The
    // results are merged below, which saves a second pass over the volume.
    if (!PropagateExitWave(*wave, startPlane, endPlane, s, optics, *volume, message,
                           [&](int k, const float* values) {
                               extrema[std::size_t(k)].Add(values, std::int64_t(wave->Width()) * wave->Height());
                           }))
        return false;
    volume->SetUnits(kUnitAngstrom);
    volume->SetPhysicalSize(volume->Nx() * samplingX, volume->Ny() * samplingY, volume->Nz() * samplingZ);
    volume->SetName(QStringLiteral("Back-propagated ") + fWave->GetName());
    // The working volume is the as-propagated one until something changes
    // it; the copy is made then (KeepPropagatedValues).
    fVolume = std::move(volume);
    fWorkingIsPropagated = true;
    fVolume->ResetSectionImage();
    fVolume->SetCurrentImage(0);
    TComplexExtremaAccumulator all;
    for (const TComplexExtremaAccumulator& e : extrema)
        all.Merge(e);
    // Stored directly in place of a call to UpdateExtrema, and before UpdateValueRange reads it.
    complexExtrema = all.Result();
    UpdateValueRange();
    position.x = fWave->Width() * 0.5;
    position.y = fWave->Height() * 0.5;
    BuildModulusCrossSection(position);
    BuildPhaseCrossSection(position);
    return true;
}

// Splits the working volume from the as-propagated values just before the first change. It returns
// true at once when they are already separate. On false the caller must leave the voxels alone,
// since no copy of them was made.
bool TBackPropagation::KeepPropagatedValues()
{
    if (!fWorkingIsPropagated)
        return true;
    if (!fVolume)
        return false;
    // Any older copy is freed first, so that a third volume is not held during the copying.
    fPropagated.reset();
    TImage3D* copy = CopyVolume(*fVolume);
    if (!copy)
        return false;
    // The copy stands for the values alone; the peaks stay with the working volume.
    copy->DeletePeakList();
    fPropagated.reset(copy);
    fPropagated->SetCurrentImage(0);
    fWorkingIsPropagated = false;
    return true;
}

// Refreshes what depends on the voxels, extrema before range. fVolume must exist, as it is used
// without a test.
void TBackPropagation::AfterValuesChanged()
{
    fVolume->ResetSectionImage();
    UpdateExtrema();
    UpdateValueRange();
    BuildModulusCrossSection(position);
    BuildPhaseCrossSection(position);
}

// Keeps the number of steps and moves the ending plane: a start of -50 with 5 steps of 10 ends at
// 0.
void TBackPropagation::StartingPlaneEdited(float start, float increment)
{
    startPlane = start;
    focusIncrement = increment;
    endPlane = start + float(numSteps) * increment;
}

// Keeps the number of steps and stretches the increment: from 0 to 100 in 4 steps gives 25. The
// absolute value keeps the increment from turning negative when the planes run downwards.
void TBackPropagation::EndingPlaneEdited(float end, float start)
{
    if (numSteps > 0)
        focusIncrement = std::fabs((end - start) / float(numSteps));
    endPlane = end;
}

// The section count of the existing volume fixes the number of steps, so a new increment moves the
// ending plane. A zero or non-finite increment is refused and leaves increment and planes as they
// were.
bool TBackPropagation::FocusIncrementEdited(float increment, float start)
{
    if (!fVolume)
        return false;
    numSteps = std::max(0, fVolume->Nz() - 1);
    if (increment == 0.0f || !std::isfinite(increment))
        return false;
    focusIncrement = increment;
    endPlane = start + float(numSteps) * increment;
    return true;
}

// Fills only the set of extrema that matches the kind of volume. UpdateValueRange chooses between
// the two by the same IsComplex test, so the flag must be right before either runs.
void TBackPropagation::UpdateExtrema()
{
    if (!fVolume || !fVolume->GetData())
        return;
    if (fVolume->IsComplex())
        fVolume->GetData()->ComplexExtrema(complexExtrema);
    else
        fVolume->GetData()->Extrema(realExtrema);
}

void TBackPropagation::UpdateValueRange()
{
    // Starting from the present range means that it survives when there is nothing to read, or
    // when the display mode lies outside 1 to 5.
    double lo = minDisplayValue, hi = maxDisplayValue;
    if (fVolume) {
        if (fVolume->IsComplex()) {
            const int mode = fVolume->GetSectionImage() ? fVolume->GetSectionImage()->GetComplexDisplayMode() : 1;
            if (mode >= 1 && mode <= 5) {
                // Display modes count from 1 here, but ComplexDisplayRange counts from 0.
                const TVolumeRange r = ComplexDisplayRange(complexExtrema, mode - 1);
                lo = r.minimum, hi = r.maximum;
            }
        } else {
            lo = realExtrema[0];
            hi = realExtrema[1];
        }
    } else if (fWave) {
        if (fWave->IsComplex()) {
            const int mode = fWave->GetComplexDisplayMode();
            if (mode >= 1 && mode <= 5) {
                lo = fWave->GetComplexMinimum(mode);
                hi = fWave->GetComplexMaximum(mode);
            }
        } else if (TArray* a = fWave->GetArray()) {
            lo = a->GetMinimum();
            hi = a->GetMaximum();
        }
    }
    minDisplayValue = float(lo);
    maxDisplayValue = float(hi);
    // The default search keeps the top fifth of the shown range.
    maxPeakValue = float(1.01 * hi);
    // The upper limit above is stretched by 1 percent, so a maximum of 10 gives 10.1 and the
    // highest voxel lies inside the search range.
    minPeakValue = float(hi - kPeakSearchRangeFraction * (hi - lo));
}

void TBackPropagation::ZeroNegativePhase(bool scattered)
{
    // The copy is requested last, so its memory is spent only when there is a complex volume to
    // change.
    if (!fVolume || !fVolume->IsComplex() || !fVolume->GetData() || !KeepPropagatedValues())
        return;
    ClearPeakList();
    float* d = fVolume->GetData()->Data();
    const std::int64_t n = fVolume->GetData()->Count();
    for (std::int64_t i = 0; i < n; ++i) {
        // For the scattered wave the phase is taken after subtracting 1 from the real part. A
        // value of 1 - 0.1i then has phase -pi/2 and is cleared, though its own phase is only
        // about -0.1.
        const float re = scattered ? d[2 * i] - 1.0f : d[2 * i];
        const float phase = std::atan2(d[2 * i + 1], re);
        // atan2 returns -pi for a negative real part with a negative zero as imaginary part. The
        // scattered test leaves that case out, so such a real value is not cleared for the sign of
        // its zero. The other test ignores phases down to -1e-5.
        if (scattered ? (phase < 0.0f && phase > -float(M_PI)) : phase < -1e-5f)
            d[2 * i] = d[2 * i + 1] = 0.0f;
    }
    fVolume->ResetSectionImage();
}

// Switches the working volume between the as-propagated values and those with 1 subtracted. The
// scattered version is made afresh from fPropagated each time, so repeated calls do not subtract
// twice and earlier changes to the working volume are discarded.
bool TBackPropagation::AnalyzeScatteredWave(bool scattered)
{
    if (fWorkingIsPropagated && scattered && !KeepPropagatedValues())
        return false;
    if (!fWorkingIsPropagated && !scattered && fPropagated) {
        // Back to the as-propagated values: the kept copy becomes the working volume.
        if (fVolume && fVolume->GetSectionImage() && fPropagated->GetSectionImage())
            fPropagated->GetSectionImage()->SetComplexDisplayMode(fVolume->GetSectionImage()->GetComplexDisplayMode());
        // Moving the copy back avoids another allocation. fPropagated is empty afterwards, which
        // the flag records.
        fVolume = std::move(fPropagated);
        fWorkingIsPropagated = true;
    }
    if (fWorkingIsPropagated) {
        if (!fVolume)
            return false;
        ClearPeakList();
        AfterValuesChanged();
        return true;
    }
    if (!fPropagated)
        return false;
    TImage3D* copy = CopyVolume(*fPropagated);
    if (!copy)
        return false;
    if (scattered && copy->GetData())
        *copy->GetData() -= 1.0f;
    // The display mode has to be carried over while the old working volume still exists; the reset
    // below deletes it.
    if (fVolume && fVolume->GetSectionImage() && copy->GetSectionImage())
        copy->GetSectionImage()->SetComplexDisplayMode(fVolume->GetSectionImage()->GetComplexDisplayMode());
    fVolume.reset(copy);
    AfterValuesChanged();
    return true;
}

// Replaces the complex values by their intensity, in place. The flag is cleared before the extrema
// are taken, so they go to realExtrema. The phase section is dropped and not rebuilt, which is why
// AfterValuesChanged is not used here.
bool TBackPropagation::SquareModulus()
{
    if (!fVolume || !fVolume->GetData() || !KeepPropagatedValues())
        return false;
    ClearPeakList();
    fVolume->GetData()->Intensity();
    fVolume->SetComplex(false);
    fVolume->ResetSectionImage();
    fPhaseSection.reset();
    UpdateExtrema();
    UpdateValueRange();
    BuildModulusCrossSection(position);
    return true;
}

// Thins the peak list so that close neighbours give way to the higher one. Positions are in voxels
// and are scaled by the samplings, so radius is a length in the same unit. Every pair may be
// compared, so the time grows with the square of the peak count.
void TBackPropagation::KeepHighestPeaks(float radius)
{
    TListArray<TPeak3D>* peaks = PeakList();
    if (!peaks || !(radius > 0.0f))
        return;
    std::vector<TPeak3D> all;
    // Copies are taken because the list itself is replaced at the end.
    peaks->ForEach([&](const TPeak3D* p) { all.push_back(*p); });
    std::vector<bool> dropped(all.size(), false);
    const double r2 = double(radius) * radius;
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = 0; j < all.size() && !dropped[i]; ++j) {
            // A dropped peak no longer drops others. With heights 3, 2, 1 in list order, 1 apart
            // on a line, and radius 1.5, the 2 falls to the 3, but the 1 stays because it is 2
            // away from the 3.
            if (i == j || dropped[j])
                continue;
            const double dx = (all[i].x - all[j].x) * samplingX, dy = (all[i].y - all[j].y) * samplingY,
                         dz = (all[i].z - all[j].z) * samplingZ;
            // The lower of two close peaks goes (the later one of two equal).
            if (dx * dx + dy * dy + dz * dz < r2 && (all[j].value > all[i].value || (all[j].value == all[i].value && j < i)))
                dropped[i] = true;
        }
    auto* kept = new TListArray<TPeak3D>();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!dropped[i])
            kept->AppendNode(new TPeak3D(all[i]));
    fVolume->SetPeakList(kept);
}

TListArray<TPeak3D>* TBackPropagation::PeakList() const { return fVolume ? fVolume->GetPeakList() : nullptr; }

void TBackPropagation::ClearPeakList()
{
    if (fVolume)
        fVolume->DeletePeakList();
}

// The volume's own extent, not the sampling fields, which the user may have
// edited since the volume was made.
float TBackPropagation::VoxelWidth() const
{
    // An extent of 51.2 over 256 voxels gives 0.2, whatever samplingX says by now. Without an
    // extent the sampling field has to serve.
    return fVolume && fVolume->PhysicalX() > 0 ? fVolume->PhysicalX() / float(fVolume->Nx()) : samplingX;
}

float TBackPropagation::VoxelHeight() const
{
    return fVolume && fVolume->PhysicalY() > 0 ? fVolume->PhysicalY() / float(fVolume->Ny()) : samplingY;
}

// Places one atom at each peak, with the origin at the middle voxel. The caller owns the crystal;
// null means no peaks or no memory.
TCrystal* TBackPropagation::CreateModel() const
{
    TListArray<TPeak3D>* peaks = PeakList();
    if (!peaks || peaks->GetCount() == 0 || !fVolume)
        return nullptr;
    const int nx = fVolume->Nx(), ny = fVolume->Ny(), nz = fVolume->Nz();
    const int hx = nx / 2, hy = ny / 2, hz = nz / 2;
    const float sx = VoxelWidth(), sy = VoxelHeight();
    // The section spacing: |end - start| over the steps between the sections.
    const float sz = nz > 1 ? std::fabs(endPlane - startPlane) / float(nz - 1) : samplingZ;
    const int count = peaks->GetCount();
    auto* atoms = new (std::nothrow) TAtom[std::size_t(count)];
    if (!atoms)
        return nullptr;
    int i = 0;
    peaks->ForEach([&](const TPeak3D* p) {
        TAtom& a = atoms[i++];
        a.SetElement(8);
        // With 256 voxels of 0.2, a peak at x = 138 lands at (138 - 128) * 0.2 = 2.
        a.x = (p->x - hx) * double(sx);
        a.y = (p->y - hy) * double(sy);
        a.z = (p->z - hz) * double(sz);
    });
    auto* crystal = new TCrystal(atoms, count);
    crystal->drawUnitCellOutline = false;
    crystal->SetName(QStringLiteral("Peak Model"));
    return crystal;
}

std::unique_ptr<TBigBangObject> TBackPropagation::CreateColumnObject(float intensityRange, float ellipsoidRadius,
                                                                    QString* message) const
{
    TListArray<TPeak3D>* peaks = PeakList();
    if (!peaks || !fVolume) {
        *message = QStringLiteral("There are no peaks to build columns at");
        return nullptr;
    }
    // The modulus is formed in a copy, so the working volume keeps its complex values.
    std::unique_ptr<TImage3D> modulus(CopyVolume(*fVolume));
    if (!modulus) {
        *message = QStringLiteral("Not enough memory for a copy of the volume");
        return nullptr;
    }
    if (modulus->IsComplex()) {
        modulus->GetData()->Modulus();
        modulus->SetComplex(false);
    }
    auto object = std::make_unique<TBigBangObject>(*peaks, fVolume->Nx() * VoxelWidth(), fVolume->Ny() * VoxelHeight(),
                                                   std::fabs(endPlane - startPlane));
    // intensityRange is a percentage: 10 is passed on as 0.1. If the building fails, the object is
    // freed on return.
    if (!object->BuildColumnsFromMaxima(*modulus, intensityRange / 100.0f, ellipsoidRadius, message))
        return nullptr;
    return object;
}

bool TBackPropagation::Save(const QString& path, QString* message) const
{
    // The volume from PropagatedVolume() comes first; the working volume is written only when
    // there is none.
    const TImage3D* volume = PropagatedVolume() ? PropagatedVolume() : fVolume.get();
    if (!volume) {
        *message = QStringLiteral("There is no back-propagated volume to save");
        return false;
    }
    if (!volume->SaveAsMRC(path)) {
        *message = QStringLiteral("The volume could not be written to %1").arg(path);
        return false;
    }
    return true;
}
