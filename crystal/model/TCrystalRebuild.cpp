// Bringing a crystal back to a consistent state after its cell, basis atoms
// or space group changed, and taking over another crystal's structure.
#include <cmath>
#include "core/WidgetSeams.h"
#include <cstring>
#include <new>

#include "core/Matrix4.h"
#include "core/TObjectHost.h"
#include "crystal/model/BondList.h"
#include "crystal/model/TCrystal.h"

namespace {

void UpdateTrigonometry(TCrystal& x)
{
    x.cosAlpha = std::cos(x.alpha);
    x.cosBeta = std::cos(x.beta);
    x.cosGamma = std::cos(x.gamma);
    x.sinAlpha = std::sin(x.alpha);
    x.sinBeta = std::sin(x.beta);
    x.sinGamma = std::sin(x.gamma);
    // Three right angles give q = 1 and a volume of a * b * c; three angles of 120 degrees give q
    // = 0. Angles that cannot form a cell make q negative, and the max then yields a zero volume
    // instead of NaN.
    const double q = 1.0 - x.cosAlpha * x.cosAlpha - x.cosBeta * x.cosBeta - x.cosGamma * x.cosGamma
                   + 2.0 * x.cosAlpha * x.cosBeta * x.cosGamma;
    x.volume = x.a * x.b * x.c * std::sqrt(std::max(0.0, q));
}

} // namespace

// The order matters: the trigonometry is renewed before the cell calculations, and the unit cell
// is allocated before it is filled. The view starts over with one cell, zone axis 001, zoom 1 and
// identity orientation.
void TCrystal::Rebuild()
{
    const double zone[4] = {0, 0, 1, 0};
    std::memcpy(zoneAxis, zone, sizeof zone);
    UpdateTrigonometry(*this);
    CalculateReciprocalCell();
    SortBasisByAtomicNumber();
    BuildAtomTypes();
    AllocateUnitCell();
    GenerateUnitCellAtoms();
    SetNumberOfUnitCells(1, 1, 1);
    CalculateCartesianMatrix();
    CalculateMetricTensor();

    // This size serves when there is no host or its rectangle is empty.
    int w = 640, h = 480;
    if (TObjectHost* host = fDrawingArea ? fDrawingArea : fWindow)
        if (const QRect shown = WidgetRect(host->HostWidget()); !shown.isEmpty()) {
            w = shown.width();
            h = shown.height();
        }
    const QRect rect(QPoint(0, 0), QPoint(w, h));
    drawingRect = rect;
    drawingWidth = static_cast<short>(std::min(rect.width(), 32767));
    drawingHeight = static_cast<short>(std::min(rect.height(), 32767));
    SetRect(rect);
    SetZoom(1.0f);

    CalculateViewMatrix(zoneAxis);
    BuildModel();
    // Bonds found on the old atoms no longer apply, so the list, its flag and its window are
    // dropped together.
    if (bondsComputed) {
        ResetBondList(bonds);
        bondsComputed = false;
        ReleaseWindow(bondsWindow);
    }
    ReleaseWindow(siteBrowser);
    ClearMeasurements();
    // Neighbour lists describe the old unit cell.
    neighbourDistancesComputed = false;
    SetIdentityMatrix4(orientation);
    structureChanged = false;
}

// The group is read before the unit cell is sized, since the cell must hold basis x operators.
// Lengths and angles do not change, so the trigonometry is left alone.
void TCrystal::SetSpaceGroup(short number, std::uint8_t settingChoice)
{
    spaceGroup = number;
    spaceGroupSetting = settingChoice;
    ReadSpaceGroup(number);
    if (basisAtomCount > 0)
        AllocateUnitCell();
    else
        ReplaceUnitCellAtoms(nullptr, 0);
    GenerateUnitCellAtoms();
    SetNumberOfUnitCells(1, 1, 1);
    BuildModel();
    SetIdentityMatrix4(orientation);
}

void TCrystal::AdoptStructure(TCrystal& donor)
{
    if (&donor == this)
        return;
    structureChanged = true;
    a = donor.a;
    b = donor.b;
    c = donor.c;
    alpha = donor.alpha;
    beta = donor.beta;
    gamma = donor.gamma;
    // The basis array is moved, not copied. The donor's pointer and count are cleared so that the
    // two crystals never own the same array.
    delete[] basisAtoms;
    basisAtoms = donor.basisAtoms;
    basisAtomCount = donor.basisAtomCount;
    donor.basisAtoms = nullptr;
    donor.basisAtomCount = 0;
    spaceGroup = donor.spaceGroup;
    spaceGroupSetting = donor.spaceGroupSetting;
    hexagonalAxes = donor.hexagonalAxes;
    secondOrigin = donor.secondOrigin;
    centrosymmetric = donor.centrosymmetric;
    operatorCount = std::clamp(donor.operatorCount, 1, int(kMaxSymmetryOperators));
    for (int i = 0; i < operatorCount; ++i) {
        char text[kOperatorTextSize];
        // The local copy is terminated by force, in case the donor's text fills its whole buffer.
        std::memcpy(text, donor.operatorTexts[i], kOperatorTextSize);
        text[kOperatorTextSize - 1] = '\0';
        SetOperatorText(i, text);
    }
    Rebuild();
}

void TCrystal::AdoptUnitCellAsBasis(const TCrystal& source)
{
    if (&source == this)
        return;
    CopyCellFrom(source);
    if (basisAtomCount != source.atomCount) {
        TAtom* basis = source.atomCount > 0 ? new (std::nothrow) TAtom[source.atomCount] : nullptr;
        if (source.atomCount > 0)
            CheckCrystalAllocation(this, basis);
        delete[] basisAtoms;
        basisAtoms = basis;
        basisAtomCount = source.atomCount;
    }
    // The source atoms are already expanded, so only the identity may remain. Two basis atoms
    // under four operators can give 8 cell atoms; keeping the operators would expand those to 32.
    if (spaceGroup > 1) {
        SetIdentityOperatorOnly();
        spaceGroup = 1;
    }
    for (int i = 0; i < basisAtomCount; ++i)
        basisAtoms[i] = source.atoms[i];
    // The unit cell must hold basis x operators before the expansion.
    AllocateUnitCell();
    GenerateUnitCellAtoms();
}
