/*
 * Builds a diffraction pattern by collecting cell, microscope and option values into a source
 * record, copying them into the object and then picking the reflections above a threshold from its
 * own copy of the transform. ComputeReflections reads the cell, the limit, the mode and the
 * options, so these must be set before it is called, and the spot size is derived from the
 * shortest reflection it finds. selectedSpot points into the spot vector, so whatever rebuilds or
 * reorders that vector also clears it.
 */
#include "diffraction/TDiffractionPattern.h"

#include <algorithm>
#include <cmath>

#include "crystal/model/CellGeometry.h"
#include "image/TArray.h"
#include "diffraction/ShellOrdering.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

// The three hooks are null until they are assigned from elsewhere.
TPatternOptionsEditor TDiffractionPattern::sOptionsEditor = nullptr;
TPatternContextMenuRunner TDiffractionPattern::sContextMenuRunner = nullptr;
TPatternTableShower TDiffractionPattern::sTableShower = nullptr;

TDiffractionPatternSource PatternSourceOf(const TSimulation& sim, bool structureFactorMode)
{
    // Without a specimen or a microscope the record's defaults stay: an empty reciprocal cell with
    // the identity index matrix, and the default wavelength.
    TDiffractionPatternSource s;
    s.title = sim.mBaseName;
    if (const TSpecimen* specimen = sim.mSpecimen) {
        TCellGeometry cell;
        CrystalCellGeometry(*specimen, cell);
        s.aStar = float(cell.aStar);
        s.bStar = float(cell.bStar);
        s.cosGammaStar = float(cell.cosGammaStar);
        s.sinGammaStar = float(cell.sinGammaStar);
        // The specimen's own limit goes first; the simulation's stands in when that is not
        // positive.
        s.specimenGMax = specimen->gMax > 0 ? specimen->gMax : sim.mGMax;
        CopyMatrix4(s.indexMatrix, specimen->hklTransform);
    }
    if (const TMicroscope* m = sim.mMicroscope) {
        s.wavelength = m->wavelength;
        s.apertureCenterH = m->apertureCenterH;
        s.apertureCenterK = m->apertureCenterK;
        s.innerApertureRadius = m->objectiveApertureInner;
        s.outerApertureRadius = m->objectiveApertureOuter;
    }
    s.laueCircleH = float(sim.mLaueCircle[0]);
    s.laueCircleK = float(sim.mLaueCircle[1]);
    s.structureFactorMode = structureFactorMode;
    s.options = sim.mPatternOptions;
    return s;
}

TDiffractionPatternSource LivePatternSource(const TCellGeometry& cell, float wavelength, float gLimit, double h0,
                                            double k0)
{
    // The index matrix stays the identity, so the crystal indices equal the cell's (h, k, 0), and
    // the aperture radii stay 0.
    TDiffractionPatternSource s;
    s.aStar = float(cell.aStar);
    s.bStar = float(cell.bStar);
    s.cosGammaStar = float(cell.cosGammaStar);
    s.sinGammaStar = float(cell.sinGammaStar);
    s.specimenGMax = gLimit;
    s.wavelength = wavelength;
    s.laueCircleH = float(h0);
    s.laueCircleK = float(k0);
    // ComputeReflections keeps log10(v * 10^6) >= 1, which means v >= 10^-5.
    s.options.minIntensity = 6;
    return s;
}

TDiffractionPattern::TDiffractionPattern(const TArray& source, const TSimulation& simulation, float displayScale,
                                         bool structureFactorMode)
    : TDiffractionPattern(source, PatternSourceOf(simulation, structureFactorMode), displayScale)
{
}

TDiffractionPattern::TDiffractionPattern(const TArray& source, const TDiffractionPatternSource& from,
                                         float displayScale)
    : transform(std::make_unique<TArray>(source))
{
    fKind = kKind;
    title = from.title;
    width = source.Width();
    height = source.Height();
    halfWidth = width / 2;
    halfHeight = height / 2;
    aStar = from.aStar;
    bStar = from.bStar;
    cosGammaStar = from.cosGammaStar;
    sinGammaStar = from.sinGammaStar;
    specimenGMax = from.specimenGMax;
    CopyMatrix4(indexMatrix, from.indexMatrix);
    SetZoom(displayScale);
    // The options must be in place before the centre is read from them and before the reflections
    // are computed.
    options = from.options;
    sizeOnFirstDraw = true;
    centerX = options.patternCenterX;
    centerY = options.patternCenterY;
    centerHandle = QRect(centerX - 4, centerY - 4, 8, 8);
    SetRect(0, 0, 32767, 32767);
    structureFactorMode = from.structureFactorMode;
    wavelength = from.wavelength;
    apertureCenterH = from.apertureCenterH;
    apertureCenterK = from.apertureCenterK;
    innerApertureRadius = from.innerApertureRadius;
    outerApertureRadius = from.outerApertureRadius;
    laueCircleH = from.laueCircleH;
    laueCircleK = from.laueCircleK;
    // Needs all fields copied above and sets shortestG, which the spot size below is based on.
    ComputeReflections();
    // Spot size from the shortest reflection: the value of the simulation is replaced.
    // Without any reflection but (000) the search's start value would make the central
    // spot thousands of pixels wide; the display limit stands in.
    const float e = options.cameraLength * 10.0f * wavelength;
    const float limit = GLimit();
    // The camera length and wavelength cancel in f / e, leaving g / 2.5. For g = 0.25 that is 0.1,
    // so the angle becomes 0.0002, or 0.001 in structure factor mode.
    const float f = e * (limit > 0 ? std::min(shortestG, limit) : shortestG) / 2.5f;
    // With a zero camera length or wavelength the division is avoided and the angle from the
    // options is kept.
    if (e > 0)
        options.divergenceAngle = (structureFactorMode ? 0.01f : 0.002f) * f / e;
}

// Members are copied one by one, so a field added to the class must be added here too. The
// transform is duplicated and the spots are taken over without a new search.
TDiffractionPattern::TDiffractionPattern(const TDiffractionPattern& other)
    : TObject(other), TListener(), transform(std::make_unique<TArray>(*other.transform)), spots(other.spots)
{
    fKind = kKind;
    title = other.title;
    SetZoom(other.GetOwnZoom());
    aStar = other.aStar, bStar = other.bStar;
    cosGammaStar = other.cosGammaStar, sinGammaStar = other.sinGammaStar;
    specimenGMax = other.specimenGMax;
    options = other.options;
    width = other.width, height = other.height, halfWidth = other.halfWidth, halfHeight = other.halfHeight;
    centerX = other.centerX, centerY = other.centerY;
    centerHandle = other.centerHandle;
    CopyMatrix4(indexMatrix, other.indexMatrix);
    structureFactorMode = other.structureFactorMode;
    wavelength = other.wavelength;
    apertureCenterH = other.apertureCenterH, apertureCenterK = other.apertureCenterK;
    innerApertureRadius = other.innerApertureRadius, outerApertureRadius = other.outerApertureRadius;
    laueCircleH = other.laueCircleH, laueCircleK = other.laueCircleK;
    shortestG = other.shortestG;
    // Each pattern owns its simulation alone, so the copy gets a clone, or none when the other has
    // none.
    if (other.ownSimulation)
        ownSimulation.reset(other.ownSimulation->Clone());
    SetRect(0, 0, 32767, 32767);
    sizeOnFirstDraw = false;
    draggingCenter = false;
    // The other pattern's pointer would refer to a spot in its vector, not in this one.
    selectedSpot = nullptr;
}

// Defined here because the header only forward-declares TArray and TSimulation, and the unique_ptr
// members need the complete types to delete them.
TDiffractionPattern::~TDiffractionPattern() = default;

TObject* TDiffractionPattern::Clone()
{
    auto* copy = new TDiffractionPattern(*this);
    // The copy constructor sets the full 32767 rectangle and clears draggingCenter, so both are
    // set again afterwards. The caller owns the returned object.
    copy->SetRect(GetRect());
    copy->draggingCenter = true;
    return copy;
}

bool TDiffractionPattern::EnsureSimulation(const TSimulation* current)
{
    if (ownSimulation)
        return true;
    if (!current)
        return false;
    // Clone: a layered simulation stays layered.
    ownSimulation.reset(current->Clone());
    return true;
}

void TDiffractionPattern::Zoom(float factor)
{
    // Zooming scales the camera length, not the object's own zoom, and does nothing while the
    // length is locked.
    if (!options.lockCameraLength)
        options.cameraLength *= factor;
}

float TDiffractionPattern::GLimit() const { return options.limitGMax ? options.maxG : specimenGMax; }

void TDiffractionPattern::ComputeReflections()
{
    spots.clear();
    selectedSpot = nullptr;
    // A start value beyond the expected lengths; if no reflection but (000) is found, shortestG
    // stays at sqrt(1000), about 31.6.
    float shortest2 = 1000.0f;
    const TArray& T = *transform;
    if (!T.IsComplex() || width <= 0 || height <= 0) {
        shortestG = std::sqrt(shortest2);
        return;
    }
    // One normalisation of |F|^2 by N^2 = (W H)^2 for every user of the pattern.
    const double n = double(width) * double(height);
    // In structure factor mode the value is 2 |F| / N, so the cut at 1 keeps |F| / N >= 0.5.
    // Otherwise minIntensity is added to the logarithm: at 6, an intensity of 1 has the value 6.
    const double scale = structureFactorMode ? 4.0 : std::pow(10.0, double(options.minIntensity));
    const float limit = GLimit();
    const float limit2 = limit * limit;
    // The sign loops visit up to four reflections per (i, j): (2, 3) gives (-2, -3), (-2, 3), (2,
    // -3) and (2, 3). An index of 0 gets a single pass, so spots on the axes are not entered
    // twice.
    for (int i = 0; i < halfWidth; ++i)
        for (int j = 0; j < halfHeight; ++j)
            for (int hs = 0; hs < (i == 0 ? 1 : 2); ++hs)
                for (int ks = 0; ks < (j == 0 ? 1 : 2); ++ks) {
                    const int h = hs ? i : -i, k = ks ? j : -j;
                    const float g2 = float(i * i) * aStar * aStar + float(j * j) * bStar * bStar +
                                     2.0f * float(h * k) * aStar * bStar * cosGammaStar;
                    // Written as a negation so that a NaN is dropped too; a reflection exactly at
                    // the limit is left out.
                    if (!(g2 < limit2))
                        continue;
                    // Negative indices wrap to the far end of the transform, where its order keeps
                    // them.
                    const float* F = T.AtWrapped(h, k);
                    const double v = (double(F[0]) * F[0] + double(F[1]) * F[1]) / (n * n) * scale;
                    const double value = structureFactorMode ? std::sqrt(v) : std::log10(v);
                    // Also drops a zero coefficient, whose logarithm is minus infinity, and a NaN.
                    if (!(value >= 1.0))
                        continue;
                    TDiffractionSpot s;
                    s.re = F[0];
                    s.im = F[1];
                    s.value = float(value);
                    s.hk[0] = h;
                    s.hk[1] = k;
                    MultiplyMatrix4Vector(s.hkl, indexMatrix, s.hk);
                    // b* lies along y, and x^2 + y^2 equals the g2 computed above.
                    s.x = float(h) * aStar * sinGammaStar;
                    s.y = float(h) * aStar * cosGammaStar + float(k) * bStar;
                    s.visible = true;
                    spots.push_back(s);
                    // The lower bound keeps (000) from becoming the shortest reflection.
                    if (g2 > 0.00001f && g2 < shortest2)
                        shortest2 = g2;
                }
    SortSpotsByLength();
    shortestG = std::sqrt(shortest2);
}

void TDiffractionPattern::SortSpotsByLength()
{
    // Sorting moves the records, so the pointer would end up at a different reflection.
    selectedSpot = nullptr;
    // Squared lengths order the same way as lengths and need no square root.
    ShellOrder(spots, [](const TDiffractionSpot& a, const TDiffractionSpot& b) {
        return a.LengthSquared() > b.LengthSquared();
    });
}
