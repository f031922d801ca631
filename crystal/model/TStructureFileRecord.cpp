/*
 * Holds everything a structure file can describe, from cell and symmetry to microscope settings,
 * together with the atoms, layers and beam lists it owns. Each constructor begins with
 * SetDefaults, so a reader only overwrites what it finds in the text. Atoms and layers can be
 * handed over to a caller through the Take methods, after which the record no longer frees them.
 * Separate helpers number atom types and derive a file type from a suffix.
 */
#include "crystal/model/TStructureFileRecord.h"

#include "crystal/model/LayFile.h"

#include <cstring>
#include <vector>
#include <algorithm>
#include <utility>
#include <unordered_map>

namespace {
void CopyText(char* dst, int size, const char* src)
{
    // Copies at most size - 1 characters and always terminates the result, so a longer text is
    // cut. A null source gives an empty string.
    int n = 0;
    while (src && src[n] && n < size - 1) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = 0;
}
} // namespace

// The owned pointers have to be null before SetDefaults runs, because it deletes what they point
// to before allocating anew.
TStructureFileRecord::TStructureFileRecord(bool isLayered) : atoms(nullptr), layers(nullptr), beamH(nullptr), beamK(nullptr), beamL(nullptr)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            boundingMatrix[i][j] = i == j ? 1.0 : 0.0;
    SetDefaults(isLayered);
}

// Delegating first fills in the defaults, so values missing from the text keep them, and the
// destructor will run even if a reader throws.
TStructureFileRecord::TStructureFileRecord(const QByteArray& text, int type) : TStructureFileRecord(false)
{
    switch (type) {
    case 0: ReadAtFile(text); break;
    case 1: ReadXyzFile(text); break;
    default: break;   // type 3: the defaults
    }
}

TStructureFileRecord::~TStructureFileRecord()
{
    // Pointers given away by TakeAtoms or TakeLayers are null by now, and deleting null does
    // nothing.
    delete atoms;
    delete layers;
    delete[] beamH;
    delete[] beamK;
    delete[] beamL;
}

// Resets every setting and also replaces the owned arrays, so pointers obtained earlier from
// atoms, layers or the beam lists become invalid.
void TStructureFileRecord::SetDefaults(bool isLayered)
{
    layered = isLayered;
    readOk = true;
    SetTitle("Quorel Structure File");
    spaceGroup = 1;
    hexagonalAxes = false;
    spaceGroupSetting = false;
    a = b = c = 4.0f;
    alpha = beta = gamma = 90.0f;
    gMax = 2.0f;
    zoneAsHKL = false;
    const double zone[4] = {0, 0, 1, 0};
    std::memcpy(zoneAxisAsRead, zone, sizeof zone);
    std::memcpy(zoneAxis, zone, sizeof zone);
    numberOfOperators = 1;
    slicesPerCell = 1;
    threeDPotential = 0;
    subSlicing = 0;
    subSliceOption = 0;
    numberOfAtoms = 1;
    numberOfAtomTypes = 1;
    // Readers call this on a fresh record; an earlier array is replaced, not leaked.
    delete atoms;
    // One atom is allocated to match numberOfAtoms and numberOfAtomTypes, both set to 1 above.
    atoms = new TAtomArray(1);
    astigmatism2Fold = 0;
    delete layers;
    layers = isLayered ? new TLayerList : nullptr;
    astigmatism2FoldAngle = 0;
    astigmatism3Fold = astigmatism3FoldAngle = 0;
    aberrationX = aberrationXAngle = 0;
    coma = comaAngle = 0;
    SetMicroscopeName("CM300");
    voltage = 300;
    cs = 0.6f;
    cs5 = 0;
    divergence = 0.2f;
    focusSpread = 20;
    laueCircleH = laueCircleK = 0;
    thicknessStart = thicknessEnd = 100;
    thicknessIncrement = 0;
    storeAmplitudes = false;
    AllocateBeams(0);
    focusStart = focusEnd = -600;
    focusIncrement = 0;
    apertureInner = 0;
    apertureOuter = 2.0f;
    apertureCenterH = apertureCenterK = 0;
    opticAxisH = opticAxisK = 0;
    phaseShift = 0;
    phasePlateInner = phasePlateOuter = 0.01f;
    numberOfArms = 0;
    armWidth = 0.01f;
    armAngle[0] = 0;
    armAngle[1] = 90;
    armAngle[2] = 180;
    armAngle[3] = 270;
    armsOn = 0;
    strongCentralBeam = 0;
    std::memset(operators, 0, sizeof operators);
    CopyText(operators[0], kOperatorTextSize, "x,y,z");
    calculationState = 1;
    vibrationA = vibrationB = vibrationAngle = 0;
    absorptionType = 1;
    absorptionPercentage = 0;
    absorptionParameters[0] = absorptionParameters[1] = absorptionParameters[2] = 0;
    lenzModel = false;
    bounded = 0;
    minimumLensIntensity = 8;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            boundingMatrix[i][j] = i == j ? 1.0 : 0.0;
    const double rows[3][3] = {{0.5, 0.75, 0.75}, {0.5, 0.75, 0.75}, {0.6, 0.6, 0.6}};
    // Only the upper 3x3 part is overwritten; the last row and column keep the identity values set
    // just before.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            boundingMatrix[i][j] = rows[i][j];
    fixedBoundingBox = false;
    // The box takes its edges from the cell, so this must come after a, b and c are set.
    boxA = a;
    boxB = b;
    boxC = c;
    boxRotationX = boxRotationY = 0;
}

// Copies the settings into a new record without its atoms or layers. A plain member-wise copy
// would leave two records owning the same arrays, and both would delete them. A new plain field
// has to be added to this list by hand, or clones will silently carry its default.
std::unique_ptr<TStructureFileRecord> TStructureFileRecord::CloneSettings() const
{
    auto r = std::make_unique<TStructureFileRecord>(false);
    // The constructor has allocated a default atom; it is removed so that the clone has a null
    // array to match its count of 0.
    delete r->atoms;
    r->atoms = nullptr;
    // Copy the plain fields one by one; the owned pointers stay the clone's own.
    r->layered = layered;
    r->readOk = readOk;
    std::memcpy(r->title, title, sizeof title);
    r->spaceGroup = spaceGroup;
    r->hexagonalAxes = hexagonalAxes;
    r->spaceGroupSetting = spaceGroupSetting;
    r->a = a; r->b = b; r->c = c;
    r->alpha = alpha; r->beta = beta; r->gamma = gamma;
    r->gMax = gMax;
    r->zoneAsHKL = zoneAsHKL;
    std::memcpy(r->zoneAxisAsRead, zoneAxisAsRead, sizeof zoneAxisAsRead);
    std::memcpy(r->zoneAxis, zoneAxis, sizeof zoneAxis);
    r->numberOfOperators = numberOfOperators;
    r->slicesPerCell = slicesPerCell;
    r->threeDPotential = threeDPotential;
    r->subSlicing = subSlicing;
    r->subSliceOption = subSliceOption;
    r->numberOfAtoms = 0;
    r->numberOfAtomTypes = numberOfAtomTypes;
    r->astigmatism2Fold = astigmatism2Fold;
    r->astigmatism2FoldAngle = astigmatism2FoldAngle;
    r->astigmatism3Fold = astigmatism3Fold;
    r->astigmatism3FoldAngle = astigmatism3FoldAngle;
    r->aberrationX = aberrationX;
    r->aberrationXAngle = aberrationXAngle;
    r->coma = coma;
    r->comaAngle = comaAngle;
    std::memcpy(r->microscopeName, microscopeName, sizeof microscopeName);
    r->voltage = voltage;
    r->cs = cs;
    r->cs5 = cs5;
    r->divergence = divergence;
    r->focusSpread = focusSpread;
    r->laueCircleH = laueCircleH;
    r->laueCircleK = laueCircleK;
    r->thicknessStart = thicknessStart;
    r->thicknessEnd = thicknessEnd;
    r->thicknessIncrement = thicknessIncrement;
    r->storeAmplitudes = storeAmplitudes;
    // This sets the clone's beam count and allocates its three arrays, so it must come before the
    // values are copied.
    r->AllocateBeams(numberOfAmplitudeBeams);
    for (int i = 0; i < numberOfAmplitudeBeams; ++i) {
        r->beamH[i] = beamH[i];
        r->beamK[i] = beamK[i];
        r->beamL[i] = beamL[i];
    }
    r->focusStart = focusStart;
    r->focusEnd = focusEnd;
    r->focusIncrement = focusIncrement;
    r->apertureInner = apertureInner;
    r->apertureOuter = apertureOuter;
    r->apertureCenterH = apertureCenterH;
    r->apertureCenterK = apertureCenterK;
    r->opticAxisH = opticAxisH;
    r->opticAxisK = opticAxisK;
    r->phaseShift = phaseShift;
    r->phasePlateInner = phasePlateInner;
    r->phasePlateOuter = phasePlateOuter;
    r->numberOfArms = numberOfArms;
    r->armWidth = armWidth;
    std::memcpy(r->armAngle, armAngle, sizeof armAngle);
    r->armsOn = armsOn;
    r->strongCentralBeam = strongCentralBeam;
    std::memcpy(r->operators, operators, sizeof operators);
    r->calculationState = calculationState;
    r->vibrationA = vibrationA;
    r->vibrationB = vibrationB;
    r->vibrationAngle = vibrationAngle;
    r->absorptionType = absorptionType;
    r->absorptionPercentage = absorptionPercentage;
    std::memcpy(r->absorptionParameters, absorptionParameters, sizeof absorptionParameters);
    r->lenzModel = lenzModel;
    r->bounded = bounded;
    r->minimumLensIntensity = minimumLensIntensity;
    std::memcpy(r->boundingMatrix, boundingMatrix, sizeof boundingMatrix);
    r->fixedBoundingBox = fixedBoundingBox;
    r->boxA = boxA; r->boxB = boxB; r->boxC = boxC;
    r->boxRotationX = boxRotationX;
    r->boxRotationY = boxRotationY;
    return r;
}

// The record takes ownership of the array and frees the old one. Passing the array it already
// holds returns early, since the delete would otherwise destroy it. Null is accepted and sets the
// count to 0.
void TStructureFileRecord::ReplaceAtoms(TAtomArray* array)
{
    if (array == atoms)
        return;
    delete atoms;
    atoms = array;
    numberOfAtoms = array ? array->count : 0;
}

// Ownership passes to the caller, who must delete the array. The record is left with a null
// pointer, but numberOfAtoms keeps its value.
TAtomArray* TStructureFileRecord::TakeAtoms()
{
    TAtomArray* a = atoms;
    atoms = nullptr;
    return a;
}

// Hands over the layer list in the same way; a record that is not layered returns null.
TLayerList* TStructureFileRecord::TakeLayers()
{
    TLayerList* l = layers;
    layers = nullptr;
    return l;
}

// Replaces the beam lists with zeroed arrays and discards the old indices. The count is kept in 16
// bits, so 40000 is cut to 32767, and a negative request gives no beams.
void TStructureFileRecord::AllocateBeams(int count)
{
    delete[] beamH;
    delete[] beamK;
    delete[] beamL;
    // Left null when the count is 0, so that a later delete is harmless.
    beamH = beamK = beamL = nullptr;
    numberOfAmplitudeBeams = std::int16_t(count > 0 ? (count > 32767 ? 32767 : count) : 0);
    if (numberOfAmplitudeBeams > 0) {
        beamH = new std::int16_t[size_t(numberOfAmplitudeBeams)]();
        beamK = new std::int16_t[size_t(numberOfAmplitudeBeams)]();
        beamL = new std::int16_t[size_t(numberOfAmplitudeBeams)]();
    }
}

void TStructureFileRecord::SetTitle(const char* text) { CopyText(title, kRecordTitleSize, text); }

void TStructureFileRecord::SetMicroscopeName(const char* text) { CopyText(microscopeName, kMicroscopeNameSize, text); }

// Numbers the types from 1 in order of first appearance, writes each number into its atom and
// returns how many there are. Two silicon sites with B = 0.5 around an oxygen site get 1, 2, 1,
// and the result is 2.
int AssignAtomTypes(TAtom* atoms, int count)
{
    if (!atoms || count < 1)
        return 0;
    // Pairs by (element entry, B at single precision), found through a hash: large
    // structures have as many pairs as sites.
    struct PairHash {
        std::size_t operator()(const std::pair<const char*, std::uint32_t>& p) const
        {
            return std::hash<const void*>()(p.first) * 31u + p.second;
        }
    };
    std::unordered_map<std::pair<const char*, std::uint32_t>, int, PairHash> types;
    // The cap limits the memory reserved up front; the map still grows beyond it when needed.
    types.reserve(std::size_t(std::min(count, 1 << 20)));
    for (int i = 0; i < count; ++i) {
        // Narrowing to float merges B values that differ only beyond single precision. The bits
        // serve as the key, so zero needs a single representation.
        float b = float(atoms[i].b);
        if (b == 0.0f)
            b = 0.0f;   // -0 and +0 are one value
        std::uint32_t bits;
        std::memcpy(&bits, &b, sizeof bits);
        // try_emplace leaves an existing entry alone, so the proposed number, one above the
        // current size, is used only for a new pair. Elements are compared by address, not by
        // their text.
        const auto found = types.try_emplace({atoms[i].element, bits}, int(types.size()) + 1).first;
        atoms[i].type = found->second;
    }
    return int(types.size());
}

// Matches by substring and ignores case, so the order of the tests decides: any suffix containing
// "at", such as "dat", gives 0 before the others are tried. An unknown or empty suffix gives -1.
int StructureFileTypeFromSuffix(const QString& suffix)
{
    const QString s = suffix.toLower();
    if (s.contains(QLatin1String("at")))
        return 0;
    if (s.contains(QLatin1String("xyz")))
        return 1;
    if (s.contains(QLatin1String("cif")))
        return 2;
    if (s.contains(QLatin1String("ems")))
        return 3;
    return -1;
}
