// Construction, copies and the small setters of a reciprocal lattice.
#include "diffraction/TRecipLattice.h"

#include <cmath>

#include "core/ElectronWavelength.h"
#include "core/TObjectInfo.h"
#include "core/platform/DarkTheme.h"
#include "crystal/model/TCrystal.h"
#include "microscope/TMicroscope.h"

namespace {

// The rows are picked by patternKind and filled by position, so their order must follow the
// PatternKind enum and the field order here must match the initialisers.
struct TKindDefaults {
    float maxG;
    bool grayScale, kikuchi, includeHOLZ, showHOLZ, zoneText, ring;
    const char* title;
};

// SAD, ring, kinematical CBED, CBED spots.
constexpr TKindDefaults kKindDefaults[4] = {
    {2.0f, false, true, true, false, true, false, "SAD Pattern"},
    {1.5f, true, false, false, false, false, true, "Ring Pattern"},
    {4.0f, true, false, false, true, true, false, "Kinematical CBED Pattern"},
    {4.0f, false, false, false, true, true, false, ""},
};

} // namespace

// The order matters: the scattering factors and the reciprocal cell come before the reflection
// table, and so do the largest |g| and the smallest structure factor. The table is therefore built
// last. If it cannot be built it stays empty, which HasTable reports.
void TRecipLattice::CommonStart(TCrystal* source, int kind, bool viewDefaults)
{
    fKind = kKind;
    crystal = source;
    if (crystal && !crystal->HasScatteringFactors())
        crystal->LoadScatteringFactors();
    UpdateReciprocalCell();

    // An unknown kind falls back to SAD, which also keeps the index into the defaults within its
    // four rows.
    patternKind = (kind >= kSAD && kind <= kCBEDSpots) ? kind : kSAD;
    const TKindDefaults& d = kKindDefaults[patternKind];
    // The CBED spot kind reaches 4.0 in a crystal view but 3.5 in a simulation.
    maxGVector = (patternKind == kCBEDSpots && !viewDefaults) ? 3.5f : d.maxG;
    // Only SAD and ring patterns of a simulation use the coarser 0.1; both CBED kinds keep 0.01
    // either way.
    minStructureFactor = (patternKind <= kRing && !viewDefaults) ? 0.1f : 0.01f;
    grayScale = d.grayScale;
    drawKikuchiLines = d.kikuchi;
    includeHOLZLines = d.includeHOLZ;
    showHOLZLines = d.showHOLZ;
    showZoneAxisText = d.zoneText;
    isRingPattern = d.ring;
    patternTitle = QString::fromLatin1(d.title);
    SetRect(0, 0, 32767, 32767);
    // Has to follow isRingPattern, which decides the default line colour.
    ApplyDefaultColors();
    needsRedraw = true;
    BuildReflectionTable();
}

TRecipLattice::TRecipLattice(TCrystal* source, int kind)
{
    CommonStart(source, kind, true);
    // A crystal viewed along its zone axis: the pattern keeps an orientation of its
    // own, made for that zone, instead of reading the crystal's view.
    if (crystal && crystal->zoneViewFlag == 1) {
        useStoredOrientation = true;
        TakeCrystalOrientation();
        SetZoneAxisForPane(crystal->zoneAxis);
        // Written back so that the crystal still counts as viewed along its zone, whatever the
        // steps above did to the flag.
        crystal->zoneViewFlag = 1;
    }
}

TRecipLattice::TRecipLattice(TCrystal* source, int kind, bool owns)
{
    ownsCrystal = owns;
    // Only a crystal taken over is turned back, and before anything is derived from it. A borrowed
    // one keeps the orientation its owner gave it.
    if (owns && source)
        source->ResetOrientation();
    CommonStart(source, kind, false);
}

// Members not listed here start at their defaults: the selection, the measured pair, the line
// lists, the labels and the selected beams. The selection in particular is a pointer into the
// source's table and would be wrong in the copy.
TRecipLattice::TRecipLattice(const TRecipLattice& source) : TObject(source), TListener()
{
    fKind = kKind;
    // The copy owns its crystal even when the source only borrowed one, so either lattice can be
    // destroyed first.
    crystal = source.crystal ? new TCrystal(*source.crystal) : nullptr;
    ownsCrystal = true;
    if (crystal && !crystal->HasScatteringFactors())
        crystal->LoadScatteringFactors();
    patternTitle = source.patternTitle;
    center = source.center;
    centerHandle = source.centerHandle;
    drawWhiteOnBlack = source.drawWhiteOnBlack;
    patternKind = source.patternKind;
    xaxisH = source.xaxisH, xaxisK = source.xaxisK, xaxisL = source.xaxisL, xaxisSpare = source.xaxisSpare;
    zoneU = source.zoneU, zoneV = source.zoneV, zoneW = source.zoneW, zoneSpare = source.zoneSpare;
    tiltDirectionH = source.tiltDirectionH, tiltDirectionK = source.tiltDirectionK;
    tiltDirectionL = source.tiltDirectionL, tiltDirectionSpare = source.tiltDirectionSpare;
    rotationX = source.rotationX, rotationY = source.rotationY;
    rotationTheta = source.rotationTheta, rotationPhi = source.rotationPhi;
    maxGVector = source.maxGVector;
    shortestZoneG = source.shortestZoneG;
    minStructureFactor = source.minStructureFactor;
    maxStructureFactor = source.maxStructureFactor;
    higherOrderScattering = source.higherOrderScattering;
    diskRadius = source.diskRadius;
    spotColor = source.spotColor, lineColor = source.lineColor, cbedLineColor = source.cbedLineColor;
    textColor = source.textColor, windowColor = source.windowColor;
    // The flags travel with the colours; without them the next ApplyDefaultColors would replace
    // the user's choices by theme colours.
    spotColorSet = source.spotColorSet, lineColorSet = source.lineColorSet;
    cbedLineColorSet = source.cbedLineColorSet, textColorSet = source.textColorSet;
    windowColorSet = source.windowColorSet;
    drawPartialRings = source.drawPartialRings;
    indexDiffractionSpots = source.indexDiffractionSpots;
    showSpotValues = source.showSpotValues;
    includeStructureFactors = source.includeStructureFactors;
    showDSpacings = source.showDSpacings;
    dspacingReciprocaUnits = source.dspacingReciprocaUnits;
    isRingPattern = source.isRingPattern;
    showHOLZLines = source.showHOLZLines;
    drawKikuchiLines = source.drawKikuchiLines;
    includeHOLZLines = source.includeHOLZLines;
    indexKikuchiLines = source.indexKikuchiLines;
    indexHOLZLines = source.indexHOLZLines;
    grayScale = source.grayScale;
    drawArcs = source.drawArcs;
    drawCenterSpot = source.drawCenterSpot;
    drawRightSideCircles = source.drawRightSideCircles;
    showZoneAxisText = source.showZoneAxisText;
    lockCameraLength = source.lockCameraLength;
    lockDiskRadius = source.lockDiskRadius;
    CopyMatrix4(viewMatrix, source.viewMatrix);
    CopyMatrix4(orientation, source.orientation);
    CopyMatrix4(reciprocalMetric, source.reciprocalMetric);
    CopyMatrix4(patternMatrix, source.patternMatrix);
    aStar = source.aStar, bStar = source.bStar, cStar = source.cStar;
    cameraLength = source.cameraLength;
    wavelength = source.wavelength;
    voltage = source.voltage;
    maxExcitationError = source.maxExcitationError;
    reciprocalPerPixel = source.reciprocalPerPixel;
    cbedDiskRadius = source.cbedDiskRadius;
    apertureRect = source.apertureRect;
    paneRect = source.paneRect;
    // These ranges describe the box of indices the copied table covers, so both have to come from
    // the same lattice.
    hMax = source.hMax, kMax = source.kMax, lMax = source.lMax;
    // The table is the source's, entry by entry; its marks belong to the source's drawing.
    reflections = source.reflections;
    useStoredOrientation = false;
    needsRedraw = true;
}

TRecipLattice::~TRecipLattice()
{
    // The crystal's link is cleared only if it points here, since another lattice may have taken
    // its place. This reads the crystal and so has to come before the delete.
    if (crystal && crystal->reciprocalLattice == this)
        crystal->reciprocalLattice = nullptr;
    if (ownsCrystal)
        delete crystal;
}

TObject* TRecipLattice::Clone()
{
    // A clone also carries the name record, which a plain copy leaves behind.
    auto* copy = new TRecipLattice(*this);
    if (const TObjectInfo* info = GetInfo())
        copy->CreateInfo(info->GetName());
    return copy;
}

void TRecipLattice::UpdateReciprocalCell()
{
    if (!crystal)
        return;
    // The inverse of the direct metric tensor gives g squared directly from the indices (h, k, l).
    InvertMatrix4(crystal->metricTensor, reciprocalMetric);
    const double V = crystal->volume;
    // A cell without volume keeps the previous axis lengths instead of dividing by zero.
    if (V > 0) {
        // The length is bc sin(alpha) / V, without a factor of 2 pi: a cubic cell of 4 A gives 4 x
        // 4 / 64 = 0.25 1/A.
        aStar = float(crystal->b * crystal->c * crystal->sinAlpha / V);
        bStar = float(crystal->c * crystal->a * crystal->sinBeta / V);
        cStar = float(crystal->a * crystal->b * crystal->sinGamma / V);
    }
}

// Can be repeated after a change of theme, because the set flags protect the user's colours and
// are not altered here.
void TRecipLattice::ApplyDefaultColors()
{
    const bool dark = IsDarkLookOn();
    const TRGBAColor fg = dark ? TRGBAColor{1, 1, 1, 1} : TRGBAColor{0, 0, 0, 1};
    const TRGBAColor bg = dark ? TRGBAColor{0, 0, 0, 1} : TRGBAColor{1, 1, 1, 1};
    if (!spotColorSet)
        spotColor = fg;
    if (!textColorSet)
        textColor = fg;
    if (!windowColorSet)
        windowColor = bg;
    // Rings are themselves lines and take the foreground colour; in the other patterns the lines
    // are green to stand out from the spots.
    if (!lineColorSet)
        lineColor = isRingPattern ? fg : TRGBAColor{0, 1, 0, 1};
    if (!cbedLineColorSet)
        cbedLineColor = TRGBAColor{1, 0, 0, 1};
}

void TRecipLattice::SetTitle(const QString& text) { patternTitle = text.left(255); }

bool TRecipLattice::SetVoltage(float kilovolts)
{
    const double lambda = ElectronWavelength(kilovolts, kAnalysisWavelengthCoefficient);
    // The comparison is written so that NaN is refused as well. Nothing has been stored yet, so a
    // refused voltage leaves the old pair of voltage and wavelength intact.
    if (!(kilovolts > 0.0f) || !std::isfinite(lambda))
        return false;
    voltage = kilovolts;
    wavelength = float(lambda);
    needsRedraw = true;
    return true;
}

void TRecipLattice::SetMicroscope(const TMicroscope* microscope)
{
    if (!microscope)
        return;
    // The microscope's own wavelength, not one recomputed with the pattern's
    // coefficient; a microscope without a usable one leaves both as they were.
    if (microscope->voltage > 0.0f && microscope->wavelength > 0.0f && std::isfinite(microscope->wavelength)) {
        voltage = microscope->voltage;
        wavelength = microscope->wavelength;
        needsRedraw = true;
    }
    // Taken even when the voltage and wavelength were not. The factor turns radians into mrad:
    // 0.0003 becomes 0.3.
    diskRadius = microscope->divergence * 1000.0f;
}

void TRecipLattice::SetCenter(int x, int y)
{
    center = QPoint(x, y);
    // The handle starts 4 pixels left of and above the centre: for x = 100 it covers the pixels 96
    // to 103.
    centerHandle = QRect(x - 4, y - 4, 8, 8);
}

void TRecipLattice::Offset(int dx, int dy)
{
    TObject::Offset(dx, dy);
    // The centre is moved by the same step rather than derived from the rectangle, because
    // SetCenter can place it anywhere within the area.
    center += QPoint(dx, dy);
    centerHandle = QRect(center.x() - 4, center.y() - 4, 8, 8);
}
